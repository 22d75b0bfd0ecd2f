#pragma once
// Push notifications and notification actions. The desktop has no push
// channel: sign-out and background delivery have nothing to do, and the
// pending route is set by the desktop notifier and the application root.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelto {

class PushService {
public:
    static PushService &I();

    // Called by sign-out before the session is cleared.
    QCoro::Task<void> unregister();

    // Where a tapped notification asks the app to go, until the home shell
    // takes it: {"conversation_id": id}, or a call payload with "call" true.
    framework::Observable<std::optional<nlohmann::ordered_json>> &pendingRoute() { return pendingRoute_; }

private:
    PushService() = default;
    framework::Observable<std::optional<nlohmann::ordered_json>> pendingRoute_;
};

// What the notification service hands over when the user acts on a notification.
struct NotificationResponse {
    std::optional<QString> actionId;
    std::optional<QString> input;    // typed into the notification's reply field
    std::optional<QString> payload;  // a JSON object with at least "conversation_id"
};

// Sends a quick reply ("reply") or a read mark ("read") straight to the chat
// server; anything else does nothing. Never fails. A reply the server did not
// take is not dropped quietly: the running engine's outbox takes it over, or,
// when the engine does not run for that sign-in, the user is told.
QCoro::Task<void> handleNotificationAction(NotificationResponse response);
// Starts handleNotificationAction without waiting for it.
void notificationActionBackground(NotificationResponse response);
// Remote push messages in the background: nothing to do on the desktop.
QCoro::Task<void> firebaseBackgroundHandler(nlohmann::ordered_json message);

} // namespace zelto
