#include "runner/desktop_calls.h"

#include "framework/method_channel.h"

namespace runner {

namespace {

// The handler's coroutine owns its share of the ports: a call that waits for
// the chooser outlives nothing it uses.
QCoro::Task<QVariant> answerDesktopCall(std::shared_ptr<DesktopPorts> ports, QString method, QVariant arguments) {
    co_return co_await HandleDesktopCall(*ports, std::move(method), std::move(arguments));
}

} // namespace

QCoro::Task<QVariant> HandleDesktopCall(DesktopPorts &ports, QString method, QVariant arguments) {
    if (method == u"setUnreadBadge") {
        int count = arguments.metaType() == QMetaType::fromType<int>() ? arguments.toInt() : 0;
        if (count < 0) count = 0;
        ports.showBadge(count);
        co_return QVariant(true);
    }
    if (method == u"flashTaskbar") co_return QVariant(ports.flash());
    if (method == u"openWith") {
        if (arguments.metaType() != QMetaType::fromType<QString>())
            throw framework::PlatformException(QStringLiteral("invalid_path"), QStringLiteral("Missing file path"));
        QString path = arguments.toString();
        // Text that has no UTF-8 form (an unpaired surrogate) is no path.
        if (!path.isValidUtf16())
            throw framework::PlatformException(QStringLiteral("invalid_path"), QStringLiteral("Invalid file path"));
        const bool opened = co_await ports.openWith(std::move(path));
        co_return QVariant(opened);
    }
    throw framework::MissingPluginException(method, QString::fromLatin1(kDesktopChannel));
}

DesktopChannel::DesktopChannel(std::shared_ptr<DesktopPorts> ports) {
    framework::MethodChannel(QString::fromLatin1(kDesktopChannel))
        .setMethodCallHandler([ports = std::move(ports)](const QString &method, const QVariant &arguments) {
            return answerDesktopCall(ports, method, arguments);
        });
}

DesktopChannel::~DesktopChannel() { framework::MethodChannel(QString::fromLatin1(kDesktopChannel)).setMethodCallHandler({}); }

} // namespace runner
