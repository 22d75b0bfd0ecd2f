#pragma once
// What the devserver keeps across restarts, so that a client signed in
// before a restart stays signed in after it: the demo session's token and
// back-office cookie, the accounts made by sign-up (their passwords only as
// hashes) and the servers' ports. One JSON file, readable by its owner only,
// replaced whole on each write.

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <string>

namespace devserver {

struct DemoState {
    using Json = nlohmann::ordered_json;

    QString token;
    QString cookie;
    std::map<std::string, quint16> ports;  // by server name ("chat", "revave", ...)
    Json accounts = Json::array();         // accounts made by sign-up

    // The file under the user's data folder of the devserver.
    static QString defaultPath();
    // Reads `path`. A missing file gives an empty state and true; an
    // unreadable or malformed one gives false and `error` (the caller then
    // starts clean). Values of the wrong kind are left out.
    bool load(const QString &path, QString &error);
    // Writes `path` (mode 0600, its folder 0700, the old file replaced only
    // once the new one is complete); false and `error` when it cannot.
    bool save(const QString &path, QString &error) const;
};

} // namespace devserver
