#pragma once
// The system's notification service behind platform::Notifications.

#include "platform/notifications.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

namespace platform {

#ifdef Q_OS_WIN

// Toasts of the Win32 layer, registered under the application user model id
// with the COM activator that brings clicks back.
class SystemNotifications final : public Notifications {
public:
    QCoro::Task<Result> initialize(Registration registration, ClickHandler onClick) override;
    QCoro::Task<Result> show(Note note) override;
    QCoro::Task<void> cancel(qint64 id) override;
    std::optional<QString> takeLaunchPayload() override;

private:
    bool ready_ = false;
};

#else

// org.freedesktop.Notifications on a D-Bus connection (the session bus unless
// told otherwise). A click is the "default" action of a shown notification.
class DBusNotifications : public QObject, public Notifications {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus());

    QCoro::Task<Result> initialize(Registration registration, ClickHandler onClick) override;
    QCoro::Task<Result> show(Note note) override;
    QCoro::Task<void> cancel(qint64 id) override;
    // Nothing on this system: a click never starts the program.
    std::optional<QString> takeLaunchPayload() override { return std::nullopt; }

private slots:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

private:
    QDBusConnection bus_;
    Registration registration_;
    ClickHandler onClick_;
    bool connected_ = false;
    bool markup_ = false;            // the service reads markup in bodies
    QHash<qint64, uint> serverIds_;  // caller's id -> the service's id
    QHash<uint, QString> payloads_;  // the service's id -> payload
};

class SystemNotifications final : public DBusNotifications {};

#endif

} // namespace platform
