#pragma once
// Desktop notifications: set up once with the program's registration, show a
// notification (id, title, body and a payload handed back on a click),
// withdraw one, and tell whether a click on a notification started the
// program. Linux speaks org.freedesktop.Notifications over D-Bus
// (notifications_linux.cpp); Windows shows toasts through the Win32 layer
// (notifications_win.cpp, platform/win32/toast_layer.h). Tests install a fake.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

class Notifications {
public:
    struct Registration {
        QString appName;
        QString appUserModelId;  // Windows: the toasts' application user model id
        QString activatorId;     // Windows: the COM activator's GUID
    };
    struct Note {
        qint64 id = 0;           // the caller's id; showing the same id again replaces it
        QString title;
        QString body;            // plain text
        QString payload;         // handed back on a click
    };
    // What an operation ended with; `error` says why when not ok.
    struct Result {
        bool ok = true;
        QString error;
    };
    using ClickHandler = std::function<void(const QString &payload)>;

    virtual ~Notifications() = default;

    // The service in force: the system's unless a test installed another.
    static Notifications &I();
    // Installs `notifications` process-wide; nullptr restores the system's.
    // The caller keeps ownership and uninstalls before destroying it.
    static void install(Notifications *notifications);

    // Connects to the system's notification service; `onClick` gets the
    // payload of a clicked notification from then on.
    virtual QCoro::Task<Result> initialize(Registration registration, ClickHandler onClick) = 0;
    virtual QCoro::Task<Result> show(Note note) = 0;
    // Withdraws the shown notification with this id; nothing when none is shown.
    virtual QCoro::Task<void> cancel(qint64 id) = 0;
    // The payload of the notification whose click started the program, once.
    virtual std::optional<QString> takeLaunchPayload() = 0;
};

// Text for a notification service that reads a little markup in the body:
// "&", "<", ">", quotes and apostrophes become entities.
QString escapeNotificationMarkup(const QString &text);

} // namespace platform
