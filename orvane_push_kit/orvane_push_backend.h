#pragma once
// What the notification-settings screens need of an app: reading and saving
// the user's notification preferences.

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

namespace orvane_push_kit {

using Json = nlohmann::ordered_json;

class OrvanePushBackend {
public:
    virtual ~OrvanePushBackend() = default;
    // The preference document.
    virtual QCoro::Task<Json> prefs() = 0;
    // Saves `changes` (a map) with the interface language code.
    virtual QCoro::Task<void> savePrefs(Json changes, QString languageCode) = 0;
};

} // namespace orvane_push_kit
