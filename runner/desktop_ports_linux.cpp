#include "runner/desktop_calls.h"

#ifndef Q_OS_WIN

#include "runner/badge_icon.h"
#include "runner/portal_response.h"

#include <QApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusObjectPath>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>

#include <atomic>

namespace runner {

Q_LOGGING_CATEGORY(lcDesktopPorts, "zelto-desktop")

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

// The docks and panels that draw the launcher-entry count themselves.
bool dockListens(const QDBusConnection &bus) {
    const QDBusConnectionInterface *names = bus.interface();
    if (!names) return false;
    for (const char *name : {"com.canonical.Unity", "org.kde.plasmashell", "net.launchpad.plank"})
        if (names->isServiceRegistered(QString::fromLatin1(name)).value()) return true;
    return false;
}

QString launcherUri() {
    QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.isEmpty()) desktopFile = QStringLiteral("zelto");
    if (!desktopFile.endsWith(u".desktop")) desktopFile += QStringLiteral(".desktop");
    return QStringLiteral("application://") + desktopFile;
}

QIcon badgedIcon(const QIcon &base, int count) {
    QPixmap pixmap = base.pixmap(64, 64);
    if (pixmap.isNull()) {
        pixmap = QPixmap(64, 64);
        pixmap.fill(Qt::transparent);
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(28, 28, 36, 36), DrawBadgeIcon(count));
    return QIcon(pixmap);
}

// The object path of the request the portal makes for `token` of this connection.
QString requestPath(const QDBusConnection &bus, const QString &token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

} // namespace

SystemDesktopPorts::SystemDesktopPorts(QWidget *window) : window_(window) {
    if (window) baseIcon_ = window->windowIcon();
}

SystemDesktopPorts::~SystemDesktopPorts() = default;

void SystemDesktopPorts::showBadge(int count) {
    bool docked = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage update = QDBusMessage::createSignal(
            QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(qHash(launcherUri())),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
        update << launcherUri()
               << QVariantMap{{QStringLiteral("count"), qint64(count)}, {QStringLiteral("count-visible"), count > 0}};
        if (!bus.send(update)) qCDebug(lcDesktopPorts).noquote() << "zelto-desktop badge:" << bus.lastError().message();
        docked = dockListens(bus);
    }
    if (!window_) return;
    window_->setWindowIcon(docked || count <= 0 ? baseIcon_ : badgedIcon(baseIcon_, count));
}

bool SystemDesktopPorts::flash() {
    QWidget *w = window_;
    if (!w || !w->isVisible() || w->isActiveWindow()) return false;
    QApplication::alert(w, 0);
    return true;
}

QCoro::Task<bool> SystemDesktopPorts::openWith(QString path) {
    // The portal takes the open file, so it needs no access of its own to the path.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) co_return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;

    static std::atomic<int> requests{0};
    const QString token = QStringLiteral("zelto_open_%1").arg(++requests);
    // Listening before the call: the answer can come before the call's reply.
    auto response = std::make_unique<PortalResponse>();
    QString expected = requestPath(bus, token);
    bus.connect(kPortalService, expected, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                response.get(), SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                       QStringLiteral("OpenFile"));
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(file.handle()))
         << QVariantMap{{QStringLiteral("ask"), true}, {QStringLiteral("handle_token"), token}};
    std::optional<uint> code;
    QObject::connect(response.get(), &PortalResponse::answered, response.get(), [&code](uint c) { code = c; });
    const QDBusMessage reply = co_await bus.asyncCall(call);
    file.close();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcDesktopPorts).noquote() << "zelto-desktop open-with:" << reply.errorMessage();
        co_return false;
    }
    // An older portal names its request itself.
    const QString actual = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!actual.isEmpty() && actual != expected) {
        bus.connect(kPortalService, actual, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    response.get(), SLOT(onResponse(uint, QVariantMap)));
    }
    if (!code) code = co_await qCoro(response.get(), &PortalResponse::answered);
    co_return code && *code == 0;
}

} // namespace runner

#endif
