#pragma once
// The signed-in mail user as the service's "me" describes it.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

struct Me {
    // Per mailbox address (lower case): its identity details ("color", "kind", ...).
    std::map<QString, Json> accountIdentities;
    QString email;
    QString displayName;
    QString initials;
    QString signature;
    QString assistantName = QStringLiteral("Qeli");
    QString assistantIcon;
    QString assistantAvatarUrl;
    bool aiEnabled = false;
    bool autoTranslate = false;
    bool hasAvatar = false;
    bool chatEnabled = false;
    QStringList accounts;
    QStringList readOnlyAccounts;  // lower case
    QString activeAccount;
    bool singleInbox = false;
    bool free = false;

    // Reads the reply tolerantly; anything that is not a map reads as an empty one.
    static Me fromJson(const Json &reply);
    bool isReadOnly() const;
    QString shownName() const;
};

} // namespace ormail_kit
