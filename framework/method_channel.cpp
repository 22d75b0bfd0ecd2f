/*
 * Routes calls by channel name through one process-wide table. Channel objects hold just their
 * name, so a handler set through one is reached through another and outlives both. The table has
 * no lock, so installing and calling belong on one thread.
 */
#include "framework/method_channel.h"

#include <QHash>

namespace framework {

namespace {
QHash<QString, MethodChannel::Handler> &handlers() {
    static QHash<QString, MethodChannel::Handler> registry;
    return registry;
}
} // namespace

MissingPluginException::MissingPluginException(const QString &method, const QString &channel)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString()),
      method_(method),
      channel_(channel) {}

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error(QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MethodChannel::MethodChannel(QString name) : name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (handler)
        handlers().insert(name_, std::move(handler));
    else
        handlers().remove(name_);
}

bool MethodChannel::hasHandler() const { return handlers().contains(name_); }

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    // Copies: the handler may replace itself, and this channel object may go
    // away while the call is under way.
    const QString channel = name_;
    // An absent name gives an empty function, which the next line turns into the exception.
    const Handler handler = handlers().value(channel);
    if (!handler) throw MissingPluginException(method, channel);
    co_return co_await handler(method, arguments);
}

} // namespace framework
