/*
 * Loads and saves the notification types over the API, and opens the system's notification page.
 * The load and the apply are coroutines that _notificationsTab hands to the types screen as
 * callbacks. Both use the same path, one with GET and one with POST, and pass the answer through
 * requireOk.
 */
#include "zelto/screens/settings/settings_notify.h"

#include "zelto/core/api.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include <QDesktopServices>
#include <QUrl>

namespace zelto {

QCoro::Task<Json> loadNotificationTypes(QString lang) {
    Api::GetOptions options;
    options.query = Json{{"product", "zelto"}, {"ui_lang", lang.toStdString()}};
    auto request = Api::I().revaveGet(kNotificationPrefsPath, std::move(options));
    co_return requireOk(co_await std::move(request));  // a 2xx answer with "ok": false is a refusal
}

QCoro::Task<Json> applyNotificationTypes(std::optional<bool> general, Json changes, QString lang) {
    Json body = {{"product", "zelto"}, {"lang", lang.toStdString()}};
    if (general) body["general"] = *general;
    // An empty or non-object changes value is left out, so {} with general set to false sends just
    // general beside product and lang.
    if (changes.is_object() && !changes.empty()) body["changes"] = std::move(changes);
    Api::PostOptions options;
    options.json = std::move(body);
    auto request = Api::I().revavePost(kNotificationPrefsPath, std::move(options));
    co_return requireOk(co_await std::move(request));  // a 2xx answer with "ok": false is a refusal
}

void openSystemNotificationSettings() {
    bool opened = false;
    try {
        opened = QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:notifications")));
    } catch (...) {
        opened = false;
    }
    if (!opened)
        toast(zelto::tr("Abra Configurações › Sistema › Notificações › ZELTO.", "設定 › システム › 通知 › ZELTO を開いてください。",
                        "Open Settings › System › Notifications › ZELTO."));
}

} // namespace zelto
