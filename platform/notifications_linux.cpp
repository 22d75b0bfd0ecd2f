/*
 * Shows, replaces and withdraws desktop notifications by asynchronous D-Bus calls and routes
 * clicks back to one handler. initialize must succeed first, since show refuses to work until the
 * signals are connected. Two hashes carry the state: the caller's id leads to the service's id,
 * which leads to the payload. show fills both, while cancel and the closing signal empty both. The
 * service's signals carry only its own ids, so a click is looked up by payload.
 */
#include "platform/notifications_system.h"

#ifndef Q_OS_WIN

#include <QCoro/QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace platform {

namespace {
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage notifyCall(const QString &method) {
    return QDBusMessage::createMethodCall(DBusNotifications::kService, DBusNotifications::kPath, kNotifyInterface,
                                          method);
}
} // namespace

DBusNotifications::DBusNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

QCoro::Task<Notifications::Result> DBusNotifications::initialize(Registration registration, ClickHandler onClick) {
    // The object may be destroyed while the call is awaited, so no member is touched afterwards
    // until this pointer has been checked.
    QPointer<DBusNotifications> self(this);
    if (!bus_.isConnected()) co_return Result{false, QStringLiteral("no D-Bus session bus")};
    QDBusPendingReply<QStringList> reply = co_await bus_.asyncCall(notifyCall(QStringLiteral("GetCapabilities")));
    if (!self) co_return Result{false, QStringLiteral("gone")};
    if (reply.isError()) co_return Result{false, reply.error().message()};
    // Stored only after the service has answered, so a failed repeat leaves the earlier
    // registration and handler in force.
    registration_ = std::move(registration);
    onClick_ = std::move(onClick);
    markup_ = reply.value().contains(QStringLiteral("body-markup"));
    // A repeated initialize replaces the registration, handler and markup flag but keeps the
    // existing signal connections.
    if (!connected_) {
        bus_.connect(kService, kPath, kNotifyInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kNotifyInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onClosed(uint, uint)));
        connected_ = true;
    }
    co_return Result{};
}

QCoro::Task<Notifications::Result> DBusNotifications::show(Note note) {
    QPointer<DBusNotifications> self(this);
    if (!connected_) co_return Result{false, QStringLiteral("not initialised")};
    QDBusMessage call = notifyCall(QStringLiteral("Notify"));
    // 0 asks the service for a new notification; any other value names the one to replace.
    const uint replaces = serverIds_.value(note.id, 0);
    const QVariantMap hints{{QStringLiteral("category"), QStringLiteral("im.received")},
                            {QStringLiteral("desktop-entry"), registration_.appName.toLower()}};
    // Arguments go in the order Notify expects. Actions are pairs of key and label, so "default"
    // with an empty label makes the body clickable, and -1 leaves the display time to the service.
    call << registration_.appName << replaces << QString() << note.title
         << (markup_ ? escapeNotificationMarkup(note.body) : note.body)
         << QStringList{QStringLiteral("default"), QString()} << hints << -1;
    QDBusPendingReply<uint> reply = co_await bus_.asyncCall(call);
    if (!self) co_return Result{false, QStringLiteral("gone")};
    if (reply.isError()) co_return Result{false, reply.error().message()};
    const uint serverId = reply.value();
    // The service may answer a replacement with a new id. If note 7 was shown as 12 and comes back
    // as 15, the payload of 12 goes and 7 then leads to 15.
    if (replaces != 0 && replaces != serverId) payloads_.remove(replaces);
    serverIds_.insert(note.id, serverId);
    payloads_.insert(serverId, note.payload);
    co_return Result{};
}

QCoro::Task<void> DBusNotifications::cancel(qint64 id) {
    QPointer<DBusNotifications> self(this);
    const auto it = serverIds_.constFind(id);
    if (it == serverIds_.constEnd()) co_return;
    // Copied out because removing the entry invalidates the iterator. Both entries go before the
    // call, so the closing signal that follows finds nothing left to clean up.
    const uint serverId = *it;
    serverIds_.remove(id);
    payloads_.remove(serverId);
    QDBusMessage call = notifyCall(QStringLiteral("CloseNotification"));
    call << serverId;
    // A notification the service already dropped answers an error: nothing to withdraw then.
    co_await bus_.asyncCall(call);
    Q_UNUSED(self);
}

void DBusNotifications::onActionInvoked(uint serverId, const QString &actionKey) {
    if (actionKey != QLatin1String("default")) return;
    const auto it = payloads_.constFind(serverId);
    if (it == payloads_.constEnd()) return;  // another program's notification
    // A copy, because the handler may call show or cancel, which change the hash the iterator
    // points into.
    const QString payload = *it;
    if (onClick_) onClick_(payload);
}

void DBusNotifications::onClosed(uint serverId, uint reason) {
    Q_UNUSED(reason);
    // The signal also arrives for other programs' notifications; those have no payload here and
    // are left alone.
    if (!payloads_.remove(serverId)) return;
    for (auto it = serverIds_.begin(); it != serverIds_.end(); ++it)
        if (*it == serverId) {
            serverIds_.erase(it);
            break;
        }
}

} // namespace platform

#endif
