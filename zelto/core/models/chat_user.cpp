/*
 * Reads a person's map, with its alternate member names, into a flat record and writes it back.
 * One member list, writeMembers, feeds both the map of toJson and the text of appendJson, so a
 * member added there reaches both outputs. The remaining methods derive a presence state, a role
 * label or a changed copy from the fields alone.
 */
#include "zelto/core/models/chat_user.h"

#include "zelto/core/models/member_writers.h"
#include "zelto/core/models/record_fields.h"
#include "zelto/core/avatar_ring.h"

namespace zelto {

using fields::at;
using fields::firstPresent;

namespace {

// The decoration is taken when it normalizes to something, otherwise the plain ring. The chosen
// value is normalized again for the result, so the raw text of the map is not what is stored.
QString avatarRingOf(const Json &m) {
    const Json &decoration = at(m, "avatar_decoration");
    const Json &chosen = normalizeAvatarRing(decoration).isEmpty() ? at(m, "avatar_ring") : decoration;
    return normalizeAvatarRing(chosen);
}

} // namespace

// " Online " gives "available", and a word without a mapping, such as "busy", only loses its
// capitals and outer blanks. Applying it twice changes nothing, so a presence written by
// writeMembers reads back the same.
QString ChatUser::clientManualPresence(const QString &v) {
    const QString s = v.toLower().trimmed();
    if (s == QLatin1String("online")) return QStringLiteral("available");
    if (s == QLatin1String("offline")) return QStringLiteral("invisible");
    return s;
}

QString ChatUser::clientManualPresence(const Json &v) { return clientManualPresence(asStr(v)); }

ChatUser ChatUser::fromJson(const Json &m, bool note) {
    ChatUser u;
    u.id = asInt(firstPresent(m, {"id", "user_id"}));
    // The registry call takes the id, so the id has to be read first.
    if (note) noteDecorations(u.id, m);

    u.name = asStr(firstPresent(m, {"name", "full_name", "display_name"}));
    u.email = asStr(at(m, "email"));
    u.avatarUrl = asStr(firstPresent(m, {"avatar_url", "avatar", "avatarUrl"}));
    u.role = asStr(at(m, "role"));
    u.presence = asStr(firstPresent(m, {"presence", "status"}));
    const QString manualStatus = asStr(at(m, "manual_status"));
    u.manualPresence =
        clientManualPresence(manualStatus.isEmpty() ? asStr(at(m, "manual_presence")) : manualStatus);
    // Either the flag or the role is enough, and the role counts in any letter case.
    u.isBot = asBool(at(m, "is_bot")) || u.role.toUpper() == QLatin1String("BOT");
    u.isAgent = asBool(at(m, "is_agent"));
    u.isCallTest = asBool(at(m, "is_call_test"));
    // Three states are kept: an absent or null member leaves the field unset, while an explicit
    // false is stored and written back as false.
    if (const Json &ai = at(m, "is_ai_agent"); !ai.is_null()) u.isAiAgent = asBool(ai);
    u.isPhoneRelay = asBool(at(m, "is_phone_relay"));
    u.isGuest = asBool(at(m, "is_guest"));
    const Json &labels = asMap(at(m, "role_labels"));
    for (auto it = labels.begin(); it != labels.end(); ++it)
        u.roleLabels.insert(QString::fromStdString(it.key()), asStr(it.value()));
    u.departmentName = asStr(at(m, "department_name"));
    u.phone = asStr(at(m, "phone"));
    u.agentIcon = asStr(at(m, "agent_icon"));
    u.agentSpecialty = asStr(at(m, "agent_specialty"));
    u.lastSeenAt = asStr(firstPresent(m, {"last_seen_at", "presence_updated_at"}));
    u.conversationId = asInt(at(m, "conversation_id"));
    u.contactScope = asStr(at(m, "contact_scope"));
    u.contactStatus = asStr(at(m, "contact_status"));
    u.contactHandle = asStr(firstPresent(m, {"contact_handle", "handle"}));
    u.companyName = asStr(at(m, "company_name"));
    u.avatarRing = avatarRingOf(m);
    return u;
}

// Writes the members only, without the enclosing braces, so the same body suits a map and a text.
// Members behind a condition are left out altogether instead of being written empty or false.
template <typename Out>
void ChatUser::writeMembers(Out &out) const {
    out.put("id", id);
    out.put("name", name);
    out.put("email", email);
    out.put("avatar_url", avatarUrl);
    out.put("role", role);
    out.put("presence", presence);
    out.put("manual_presence", manualPresence);
    out.put("is_bot", isBot);
    if (isAgent) out.put("is_agent", true);
    if (isCallTest) out.put("is_call_test", true);
    if (isAiAgent) out.put("is_ai_agent", *isAiAgent);
    if (isPhoneRelay) out.put("is_phone_relay", true);
    out.put("is_guest", isGuest);
    out.put("role_labels", roleLabels);
    out.put("department_name", departmentName);
    out.put("phone", phone);
    out.put("agent_icon", agentIcon);
    out.put("agent_specialty", agentSpecialty);
    out.put("conversation_id", conversationId);
    if (!contactScope.isEmpty()) out.put("contact_scope", contactScope);
    if (!contactStatus.isEmpty()) out.put("contact_status", contactStatus);
    if (!contactHandle.isEmpty()) out.put("contact_handle", contactHandle);
    if (!companyName.isEmpty()) out.put("company_name", companyName);
    // One field holds both kinds of ring, and its value decides the member name, so at most one of
    // the two is written. avatarRingOf looks under both names when the map is read again.
    if (!avatarRing.isEmpty()) out.put(isAvatarDecoration(avatarRing) ? "avatar_decoration" : "avatar_ring", avatarRing);
}
// The template's body stands in this file only. A further kind of writer used from another file
// needs its own line here, or the program does not link.
template void ChatUser::writeMembers(JsonMembers &) const;
template void ChatUser::writeMembers(TextMembers &) const;

Json ChatUser::toJson() const {
    Json out = Json::object();
    JsonMembers members{out};
    writeMembers(members);
    return out;
}

void ChatUser::appendJson(std::string &out) const {
    out += '{';
    TextMembers members{out};
    writeMembers(members);
    out += '}';
}

// An unset change keeps the old value, while a set but empty text clears the field. The manual
// presence is stored as given, so the caller passes it already in the client's form.
ChatUser ChatUser::copyWith(const Changes &c) const {
    ChatUser u = *this;
    if (c.presence) u.presence = *c.presence;
    if (c.manualPresence) u.manualPresence = *c.manualPresence;
    if (c.avatarRing) u.avatarRing = *c.avatarRing;
    return u;
}

// Capitals are ignored, but blanks are not trimmed. Words not listed count as offline, so
// "invisible" gives "offline".
std::optional<QString> ChatUser::presenceState() const {
    const QString p = presence.toLower();
    if (p.isEmpty()) return std::nullopt;
    if (p == QLatin1String("online") || p == QLatin1String("available")) return QStringLiteral("online");
    if (p == QLatin1String("away") || p == QLatin1String("ausente")) return QStringLiteral("away");
    if (p == QLatin1String("busy")) return QStringLiteral("busy");
    return QStringLiteral("offline");
}

// With "ja" the keys tried are "jp", "en", "pt". The first key that exists ends the search even if
// its label is empty; with none of them the result is empty.
QString ChatUser::roleLabel(const QString &langCode) const {
    const QString key = langCode == QLatin1String("ja") ? QStringLiteral("jp") : langCode;
    for (const QString &k : {key, QStringLiteral("en"), QStringLiteral("pt")}) {
        const auto it = roleLabels.constFind(k);
        if (it != roleLabels.cend()) return it.value();
    }
    return QString();
}

} // namespace zelto
