#pragma once
// What the notification-settings screen needs of its host: reading and saving
// the user's notification preferences. The kit declares it; each host (the
// chat app, the mail kit) implements it over its own server.

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

namespace orvane_push_kit {

using Json = nlohmann::ordered_json;

class OrvanePushBackend {
public:
    virtual ~OrvanePushBackend() = default;
    // The whole preference document; every failure is thrown.
    virtual QCoro::Task<Json> prefs() = 0;
    // Saves `changes` ({category key: {channel: flag}}) with the language code
    // ("pt", "ja" or "en"); the whole document after the change.
    virtual QCoro::Task<Json> savePrefs(Json changes, QString lang) = 0;
};

} // namespace orvane_push_kit
