#pragma once
// Named method channels between the runner and the application library.
// A channel is a name in one process-wide registry: any MethodChannel object
// with the same name reaches the same handler. Calls carry a method name and
// QVariant arguments and answer asynchronously.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace framework {

// The channel has no handler, or the handler does not know the method.
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString &method, const QString &channel);
    const QString &method() const { return method_; }
    const QString &channel() const { return channel_; }

private:
    QString method_;
    QString channel_;
};

// An error answered by a handler: a code, a message and optional details.
class PlatformException : public std::runtime_error {
public:
    explicit PlatformException(QString code, QString message = {}, QVariant details = {});
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const QVariant &details() const { return details_; }

private:
    QString code_;
    QString message_;
    QVariant details_;
};

class MethodChannel {
public:
    // Answers one call. It returns the result, or throws: PlatformException for
    // a refusal, MissingPluginException for a method it does not handle.
    using Handler = std::function<QCoro::Task<QVariant>(const QString &method, const QVariant &arguments)>;

    explicit MethodChannel(QString name);

    const QString &name() const { return name_; }

    // Installs the handler of this channel name, replacing any earlier one; an
    // empty handler removes it.
    void setMethodCallHandler(Handler handler) const;
    bool hasHandler() const;

    // Calls `method` on the channel's handler. Throws MissingPluginException
    // when the channel has no handler, and whatever the handler throws.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

private:
    QString name_;
};

} // namespace framework
