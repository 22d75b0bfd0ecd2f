#pragma once
// What the settings' notifications tab hands to the push kit's screens: the
// notification types of the back office (product "zelto") and the opening of
// the system's notification settings.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelto {

inline const QString kNotificationPrefsPath = QStringLiteral("api/mobile/notification_prefs.php");

// The types document in `lang`; failures, a 2xx answer holding "ok": false
// among them, arrive as ApiException.
QCoro::Task<Json> loadNotificationTypes(QString lang);
// Applies the general switch (when given) and the changed types; the document
// after it. Failures arrive as for the load.
QCoro::Task<Json> applyNotificationTypes(std::optional<bool> general, Json changes, QString lang);
// Opens the system's notification settings; when nothing opens, a toast says where to find them.
void openSystemNotificationSettings();

} // namespace zelto
