/*
 * Flattens chat users, conversations, tasks and calendar events into JSON maps, so that a test
 * compares two records with one equality check. text and opt convert the single values, and the
 * conversation's map nests the one of its other user. For users and conversations the map also
 * holds results of getters, so building it runs those getters too; a test that expects no
 * exception can call describe just for that.
 */
#pragma once
// Every field and derived value of a record as one JSON map, so that two
// records compare field by field and a failure names the field.

#include "zelto/core/models/calendar_event.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/task_item.h"

#include <QSet>

namespace record_test {

using zelto::Json;

// A null and an empty QString both become "", so a map does not tell them apart.
inline Json text(const QString &s) { return s.toStdString(); }
// An unset value becomes null and so differs from 0, false or an empty text.
inline Json opt(const std::optional<qint64> &v) { return v ? Json(*v) : Json(nullptr); }
inline Json opt(const std::optional<bool> &v) { return v ? Json(*v) : Json(nullptr); }
inline Json opt(const std::optional<QString> &v) { return v ? text(*v) : Json(nullptr); }

// `withLastSeen` false leaves out the one field the user's own map omits.
inline Json describe(const zelto::ChatUser &u, bool withLastSeen = true) {
    // Starts as an object, so a user without labels gives {} rather than null.
    Json labels = Json::object();
    for (auto it = u.roleLabels.cbegin(); it != u.roleLabels.cend(); ++it)
        labels[it.key().toStdString()] = it.value().toStdString();
    // The entries from presenceState on are computed by getters; the role label is asked for in
    // two fixed languages. A field added to ChatUser needs an entry here, or two users that differ
    // in it compare as equal.
    Json d = {{"id", u.id},
              {"name", text(u.name)},
              {"email", text(u.email)},
              {"avatarUrl", text(u.avatarUrl)},
              {"role", text(u.role)},
              {"presence", text(u.presence)},
              {"manualPresence", text(u.manualPresence)},
              {"isBot", u.isBot},
              {"isAgent", u.isAgent},
              {"isCallTest", u.isCallTest},
              {"isAiAgent", opt(u.isAiAgent)},
              {"isPhoneRelay", u.isPhoneRelay},
              {"isGuest", u.isGuest},
              {"roleLabels", labels},
              {"departmentName", text(u.departmentName)},
              {"phone", text(u.phone)},
              {"agentIcon", text(u.agentIcon)},
              {"agentSpecialty", text(u.agentSpecialty)},
              {"conversationId", u.conversationId},
              {"contactScope", text(u.contactScope)},
              {"contactStatus", text(u.contactStatus)},
              {"contactHandle", text(u.contactHandle)},
              {"companyName", text(u.companyName)},
              {"avatarRing", text(u.avatarRing)},
              {"presenceState", opt(u.presenceState())},
              {"roleLabelJa", text(u.roleLabel(QStringLiteral("ja")))},
              {"roleLabelPt", text(u.roleLabel(QStringLiteral("pt")))},
              {"isPersonal", u.isPersonal()}};
    // Added separately, so that without the flag the key is missing altogether. Both sides of a
    // comparison need the same flag, since a key on one side makes the maps unequal.
    if (withLastSeen) d["lastSeenAt"] = text(u.lastSeenAt);
    return d;
}

// pending holds conversation ids and is handed to flowBucket; two records compare meaningfully
// when both get the same set.
inline Json describe(const zelto::Conversation &c, const QSet<qint64> &pending = {}) {
    // Stays null without a context, which keeps that case apart from a context whose texts are
    // empty.
    Json ctx = nullptr;
    if (c.context) {
        ctx = {{"id", c.context->id()},           {"type", text(c.context->type())},
               {"title", text(c.context->title())}, {"code", text(c.context->code())},
               {"entityUrl", text(c.context->entityUrl())}, {"sector", text(c.context->sector())},
               {"participantCount", c.context->participantCount()}};
    }
    // Stored fields come first, getters from isSelf on. The bucket appears twice, once with no set
    // and once with the caller's, so a record whose bucket depends on the pending ids shows it as
    // a difference between two entries.
    return {{"id", c.id},
            {"type", text(c.type)},
            {"source", text(c.source)},
            {"name", text(c.name)},
            {"otherUser", c.otherUser ? describe(*c.otherUser, false) : Json(nullptr)},
            {"lastMessageAt", text(c.lastMessageAt)},
            {"lastMessagePreview", text(c.lastMessagePreview)},
            {"unreadCount", c.unreadCount},
            {"muted", c.muted},
            {"isParticipant", c.isParticipant},
            {"otherLastReadMessageId", c.otherLastReadMessageId},
            {"siteStatus", text(c.siteStatus)},
            {"threadId", c.threadId},
            {"assignedUserId", opt(c.assignedUserId)},
            {"assignedUserName", text(c.assignedUserName)},
            {"assigneeAvatar", text(c.assigneeAvatar)},
            {"departmentName", text(c.departmentName)},
            {"groupPhotoUrl", text(c.groupPhotoUrl)},
            {"context", ctx},
            {"visitor", c.visitor},
            {"isSelf", c.isSelf()},
            {"isGroup", c.isGroup()},
            {"isDirect", c.isDirect()},
            {"isSite", c.isSite()},
            {"isContext", c.isContext()},
            {"isExternal", c.isExternal()},
            {"isPortal", c.isPortal()},
            {"externalKind", text(c.externalKind())},
            {"externalParty", text(c.externalParty())},
            {"externalPerson", text(c.externalPerson())},
            {"externalDisplayName", text(c.externalDisplayName())},
            {"externalRoleLabel", text(c.externalRoleLabel())},
            {"externalAssigneeId", c.externalAssigneeId()},
            {"hasHandoffGroup", c.hasHandoffGroup()},
            {"portalUrl", text(c.portalUrl())},
            {"groupNameNested", text(c.groupNameNested())},
            {"counterpartId", opt(c.counterpartId())},
            {"avatarUrl", text(c.avatarUrl())},
            {"avatarSeed", c.avatarSeed()},
            {"avatarName", text(c.avatarName())},
            {"displayName", text(c.displayName())},
            {"flowStatus", text(c.flowStatus())},
            {"flowBucket", text(c.flowBucket())},
            {"flowBucketPending", text(c.flowBucket(&pending))},
            {"listTab", text(c.listTab())}};
}

// The id is text here, unlike that of users and conversations, and the two user ids are null when
// unset.
inline Json describe(const zelto::TaskItem &t) {
    return {{"id", text(t.id)},
            {"title", text(t.title)},
            {"description", text(t.description)},
            {"status", text(t.status)},
            {"dueDate", text(t.dueDate)},
            {"siteUrl", text(t.siteUrl)},
            {"priority", text(t.priority)},
            {"kind", text(t.kind)},
            {"assignedUserName", text(t.assignedUserName)},
            {"startAt", text(t.startAt)},
            {"updatedAt", text(t.updatedAt)},
            {"assignedUserId", opt(t.assignedUserId)},
            {"createdByUserId", opt(t.createdByUserId)}};
}

inline Json describe(const zelto::CalendarEvent &e) {
    return {{"id", text(e.id)},
            {"title", text(e.title)},
            {"description", text(e.description)},
            {"dateKey", text(e.dateKey)},
            {"time", text(e.time)},
            {"siteUrl", text(e.siteUrl)},
            {"assignedUserName", text(e.assignedUserName)},
            {"endTime", text(e.endTime)},
            {"location", text(e.location)},
            {"typeLabel", text(e.typeLabel)},
            {"isMine", e.isMine},
            {"assignedUserId", opt(e.assignedUserId)},
            {"createdByUserId", opt(e.createdByUserId)}};
}

// The keys of a map, in order.
inline std::vector<std::string> keysOf(const Json &m) {
    // Keeps the map's own iteration order and sorts nothing, because a caller compares key
    // positions. m has to be an object or null: null gives an empty list, while key() on an
    // array's iterator throws.
    std::vector<std::string> out;
    for (auto it = m.begin(); it != m.end(); ++it) out.push_back(it.key());
    return out;
}

} // namespace record_test
