#pragma once
// The account's notification preferences on the back office, for the
// notification-settings screens, and the system notification permission
// (which desktops do not ask for).

#include "zelto/core/models/json_read.h"

#include "orvane_push_kit/orvane_push_backend.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelto {

class ZeltoAccountNotifyBackend : public orvane_push_kit::OrvanePushBackend {
public:
    static inline const QString kPath = QStringLiteral("api/mobile/zelto_notify_prefs.php");

    // The preference document of the account; failures, a 2xx answer holding
    // "ok": false among them, reach the caller.
    QCoro::Task<Json> prefs() override;
    // Saves `changes` ({"changes": ..., "lang": ...}); the server's answer.
    // Failures reach the caller as for prefs.
    QCoro::Task<Json> savePrefs(Json changes, QString lang) override;
};

// The system's notification permission status: none on the desktop.
QCoro::Task<std::optional<QString>> zeltoPushPermission();
// Asks the system for notification permission: nothing to ask on the desktop.
QCoro::Task<void> zeltoRequestPushPermission();

} // namespace zelto
