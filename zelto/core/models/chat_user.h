#pragma once
// A person or agent known to the chat client: the signed-in user, the other
// user of a direct conversation, contacts, agents, members.

#include "zelto/core/models/json_read.h"

#include <QMap>
#include <QString>

#include <optional>
#include <string>

namespace zelto {

struct ChatUser {
    qint64 id = 0;
    QString name;
    QString email;
    QString avatarUrl;
    QString role;
    QString presence;
    QString manualPresence;
    bool isBot = false;
    bool isAgent = false;
    bool isCallTest = false;
    std::optional<bool> isAiAgent;
    bool isPhoneRelay = false;
    bool isGuest = false;
    QMap<QString, QString> roleLabels;
    QString departmentName;
    QString phone;
    QString agentIcon;
    QString agentSpecialty;
    QString lastSeenAt;
    qint64 conversationId = 0;
    QString contactScope;
    QString contactStatus;
    QString contactHandle;
    QString companyName;
    QString avatarRing;

    // Reads a server map. With `note` the map's avatar decoration, custom
    // status and banner are recorded in the avatar-ring registry first.
    static ChatUser fromJson(const Json &m, bool note = true);
    Json toJson() const;
    // Appends the JSON text of toJson (as Json::dump writes it), without
    // building the map.
    void appendJson(std::string &out) const;
    // The members of toJson in its order, to a writer of member_writers.h.
    template <typename Out>
    void writeMembers(Out &out) const;

    struct Changes {
        std::optional<QString> presence = std::nullopt;
        std::optional<QString> manualPresence = std::nullopt;
        std::optional<QString> avatarRing = std::nullopt;
    };
    ChatUser copyWith(const Changes &c) const;

    // The manual presence in the client's form ("online" -> "available",
    // "offline" -> "invisible"), lower-cased and trimmed.
    static QString clientManualPresence(const Json &v);
    static QString clientManualPresence(const QString &v);

    // "online", "away", "busy" or "offline"; none for an empty presence.
    std::optional<QString> presenceState() const;
    // The role label in `langCode` ("ja" reads "jp"), else English, else Portuguese.
    QString roleLabel(const QString &langCode) const;
    bool isPersonal() const { return contactScope == QLatin1String("personal"); }
};

} // namespace zelto
