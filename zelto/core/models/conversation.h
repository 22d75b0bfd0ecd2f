#pragma once
// One entry of the conversation list: a direct chat, a group, the self memo,
// a website visitor chat, a portal thread or a business-context conversation.
// The whole server map travels along in `raw`; most derived values read it.

#include "zelto/core/models/chat_context.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/record_fields.h"

#include <QSet>
#include <QString>

#include <optional>
#include <string>

namespace zelto {

struct Conversation {
    qint64 id = 0;
    QString type = QStringLiteral("direct");
    QString source;
    QString name;
    std::optional<ChatUser> otherUser;
    QString lastMessageAt;
    QString lastMessagePreview;
    qint64 unreadCount = 0;
    bool muted = false;
    bool isParticipant = true;
    qint64 otherLastReadMessageId = 0;
    QString siteStatus;
    qint64 threadId = 0;
    std::optional<qint64> assignedUserId;
    QString assignedUserName;
    QString assigneeAvatar;
    QString departmentName;
    QString groupPhotoUrl;
    std::optional<ChatContext> context;
    Json visitor = Json::object();
    // The map the record was read from, as received; never null.
    JsonPtr raw = fields::emptyMap();

    // Reads a server or cache map (anything else reads as an empty map). The
    // record keeps the map: the first form copies it, the others take it over
    // without a copy (prefer them for whole lists).
    static Conversation fromJson(const Json &m);
    static Conversation fromJson(Json &&m);
    static Conversation fromJson(JsonPtr m);

    // The map for the cache and the merge: `raw` with the modelled fields
    // written over it (or those alone when `raw` is empty).
    Json toJson() const;
    // Appends the JSON text of toJson (as Json::dump writes it) to `out`,
    // without building the merged map.
    void appendJson(std::string &out) const;
    // The modelled fields alone, as toJson writes them over `raw`.
    Json overlay() const;
    // The members of overlay in its order, to a writer of member_writers.h.
    template <typename Out>
    void writeOverlay(Out &out) const;

    struct Changes {
        std::optional<qint64> assignedUserId = std::nullopt;
        std::optional<QString> assignedUserName = std::nullopt;
        std::optional<QString> assigneeAvatar = std::nullopt;
        std::optional<QString> lastMessageAt = std::nullopt;
        std::optional<QString> lastMessagePreview = std::nullopt;
        std::optional<bool> muted = std::nullopt;
        std::optional<ChatUser> otherUser = std::nullopt;
        std::optional<QString> siteStatus = std::nullopt;
        std::optional<qint64> unreadCount = std::nullopt;
        // Sets `assignedUserId` back to none (a transfer leaves no assignee).
        bool clearAssignee = false;
    };
    Conversation copyWith(const Changes &c) const;

    // Kinds.
    bool isSelf() const;
    bool isGroup() const;
    bool isDirect() const;
    bool isSite() const { return source == QLatin1String("site"); }
    bool isContext() const { return source == QLatin1String("context"); }

    // The outside party of a website or portal conversation.
    const Json &external() const;
    bool isExternal() const;
    bool isPortal() const;
    QString externalKind() const;
    QString externalParty() const;
    QString externalPerson() const;
    QString externalDisplayName() const;
    QString externalRoleLabel() const;
    qint64 externalAssigneeId() const;
    bool hasHandoffGroup() const;
    QString portalUrl() const;

    // Names and avatars.
    QString groupNameNested() const;
    std::optional<qint64> counterpartId() const;
    QString avatarUrl() const;
    qint64 avatarSeed() const;
    QString avatarName() const;
    QString displayName() const;

    // Flow of website and portal conversations.
    QString flowStatus() const;
    // "pending", "active", "resolved" or "archived"; `pendingIds` are the
    // conversations the visitor queue marks pending (portal threads only).
    QString flowBucket(const QSet<qint64> *pendingIds = nullptr) const;
    // "site", "context", "groups" or "chats".
    QString listTab() const;
};

// The group's photo address out of a conversation map.
QString groupPhotoFrom(const Json &m);
// The group's name out of a conversation map.
QString groupNameFrom(const Json &m);
// The label for the current language out of a map of texts by language code.
QString pickServerLabel(const Json &labels);
// The flow bucket of a website or portal conversation.
QString siteFlowBucket(const QString &status, qint64 assigneeId, bool pending, bool portal);

QString selfMemoTitle();
QString selfMemoSubtitle();
QString selfMemoBadge();
QString selfMemoEmpty();

} // namespace zelto
