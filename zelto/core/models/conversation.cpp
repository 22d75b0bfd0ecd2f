/*
 * Reads a conversation map into typed fields and keeps the map itself as `raw`, then derives kind,
 * names, avatar and flow from the two together. Writing lays the typed fields over `raw`, so
 * members without a field of their own survive being cached and read again. writeOverlay is the
 * single list of those fields; toJson merges it as a map and appendJson merges it as text, so a
 * change to one merge must be matched in the other. copyWith changes fields but leaves `raw`
 * alone, so a method that reads `raw` still sees the received value.
 */
#include "zelto/core/models/conversation.h"

#include "zelto/core/models/member_writers.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace zelto {

using fields::at;
using fields::firstPresent;

namespace {

// The other user of a conversation map counts as a group when it says so or
// carries a negative id.
bool otherUserIsGroup(const Json &other) {
    return asBool(at(other, "is_group")) || asInt(at(other, "id")) < 0;
}

} // namespace

QString groupPhotoFrom(const Json &m) {
    const Json &group = asMap(at(m, "group"));
    const Json &other = asMap(at(m, "other_user"));
    QString s = fields::firstTrimmed({&at(m, "group_photo_url"), &at(m, "group_photo_media_url"),
                                      &at(group, "group_photo_url"), &at(group, "group_photo_media_url"),
                                      &at(group, "avatar_url"), &at(other, "group_photo_url"),
                                      &at(other, "group_photo_media_url")});
    // The other user's avatar is accepted only when that user stands for a group. Without the test
    // a direct chat would take a person's portrait for a group photo.
    if (s.isEmpty() && otherUserIsGroup(other)) s = fields::firstTrimmed({&at(other, "avatar_url")});
    return s;
}

// The conversation's own member comes first, then the nested group. The other user's names count
// only when otherUserIsGroup holds, for example with id -5, so a person's name does not pass for a
// group's.
QString groupNameFrom(const Json &m) {
    const Json &group = asMap(at(m, "group"));
    QString s = fields::firstTrimmed({&at(m, "group_name"), &at(group, "group_name"), &at(group, "name")});
    if (s.isEmpty()) {
        const Json &other = asMap(at(m, "other_user"));
        if (otherUserIsGroup(other)) s = fields::firstTrimmed({&at(other, "group_name"), &at(other, "name")});
    }
    return s;
}

// Languages other than Japanese and Portuguese count as English. If the preferred label is
// missing, the order is English, Portuguese, Japanese: a Japanese user with only a "pt" label gets
// that one. The preferred language may be looked up twice, which does not alter the result.
QString pickServerLabel(const Json &labels) {
    if (!labels.is_object() || labels.empty()) return QString();
    const QString c = AppLang::current();
    const char *preferred = c == QLatin1String("ja") ? "ja" : c == QLatin1String("pt") ? "pt" : "en";
    return fields::firstTrimmed(
        {&at(labels, preferred), &at(labels, "en"), &at(labels, "pt"), &at(labels, "ja")});
}

// A finished status decides before anything else. After that a portal thread goes by the pending
// flag and ignores the assignee, while a website chat goes by the assignee. Status "open" with
// assignee 0 is "pending" for a website chat, but "active" for a portal thread that is not
// flagged.
QString siteFlowBucket(const QString &status, qint64 assigneeId, bool pending, bool portal) {
    const QString s = status.toLower();
    if (s == QLatin1String("archived")) return QStringLiteral("archived");
    if (s == QLatin1String("resolved") || s == QLatin1String("closed")) return QStringLiteral("resolved");
    if (portal) return pending ? QStringLiteral("pending") : QStringLiteral("active");
    return assigneeId < 1 ? QStringLiteral("pending") : QStringLiteral("active");
}

// The texts given to tr stand in the order Portuguese, Japanese, English, here and in the rest of
// the file.
QString selfMemoTitle() { return tr("Eu (memo)", "自分（メモ）", "Me (notes)"); }

QString selfMemoSubtitle() {
    return tr("Só você vê esta conversa", "このトークはあなただけに表示されます", "Only you can see this chat");
}

QString selfMemoBadge() { return tr("memo", "メモ", "notes"); }

QString selfMemoEmpty() {
    return tr("Anote ideias, guarde fotos, arquivos, áudios e links ou encaminhe mensagens para cá. Só você vê, "
              "em todos os seus aparelhos.",
              "アイデアのメモや、写真・ファイル・音声・リンクの保存、メッセージの転送に使えます。あなただけが、"
              "すべての端末で見られます。",
              "Jot down ideas, keep photos, files, voice notes and links, or forward messages here. Only you can "
              "see it, on all your devices.");
}

Conversation Conversation::fromJson(const Json &m) { return fromJson(fields::share(m)); }

Conversation Conversation::fromJson(Json &&m) { return fromJson(fields::share(std::move(m))); }

Conversation Conversation::fromJson(JsonPtr p) {
    // A null pointer or a value that is not a map is replaced by the empty map. This keeps `raw`
    // non-null, which the methods below rely on when they dereference it unchecked.
    if (!p || !p->is_object()) p = fields::emptyMap();
    const Json &m = *p;
    Conversation c;
    c.id = asInt(firstPresent(m, {"id", "conversation_id"}));
    c.type = asStr(at(m, "type"), QStringLiteral("direct"));
    c.source = asStr(at(m, "source"));
    c.name = asStr(at(m, "name"));
    if (c.name.isEmpty()) c.name = groupNameFrom(m);
    if (const Json &other = at(m, "other_user"); other.is_object()) c.otherUser = ChatUser::fromJson(other, true);
    c.lastMessageAt = asStr(firstPresent(m, {"last_message_at", "updated_at"}));
    c.lastMessagePreview = asStr(firstPresent(m, {"last_message_preview", "last_message"}));
    c.unreadCount = asInt(at(m, "unread_count"));
    c.muted = asBool(at(m, "muted"));
    c.isParticipant = asBool(at(m, "is_participant"), true);
    c.otherLastReadMessageId = asInt(at(m, "other_last_read_message_id"));
    c.siteStatus = asStr(at(m, "site_status"));
    c.threadId = asInt(at(m, "thread_id"));

    const Json &assignee = asMap(at(m, "assignee"));
    // The conversation's own member wins over the nested assignee. Null counts as missing, so the
    // nested id is tried then, and with neither the field stays unset, which differs from a stored
    // 0.
    if (const Json &v = at(m, "assigned_user_id"); !v.is_null())
        c.assignedUserId = asInt(v);
    else if (const Json &aid = at(assignee, "id"); !aid.is_null())
        c.assignedUserId = asInt(aid);
    c.assignedUserName = asStr(fields::present(m, "assigned_user_name") ? at(m, "assigned_user_name")
                                                                          : at(assignee, "name"));
    c.assigneeAvatar =
        asStr(fields::present(m, "assignee_avatar") ? at(m, "assignee_avatar") : at(assignee, "avatar_url"));
    c.departmentName = asStr(at(m, "department_name"));
    c.groupPhotoUrl = groupPhotoFrom(m);
    if (at(m, "context").is_object()) c.context = ChatContext{fields::member(p, "context")};
    if (const Json &v = at(m, "visitor"); v.is_object()) c.visitor = v;
    // This has to come last: `m` refers to the map that `p` holds, and the context above is taken
    // through `p`, which is empty after the move.
    c.raw = std::move(p);
    return c;
}

// Empty texts and zeros are written too, so that a field that was cleared overrides the older
// value in `raw`. Only the other user is left out when unset, and then the member in `raw`, if
// there is one, stays as received.
template <typename Out>
void Conversation::writeOverlay(Out &out) const {
    out.put("id", id);
    out.put("type", type);
    out.put("source", source);
    out.put("name", name);
    if (otherUser) out.putRecord("other_user", *otherUser);
    out.put("last_message_at", lastMessageAt);
    out.put("last_message_preview", lastMessagePreview);
    out.put("unread_count", unreadCount);
    out.put("muted", muted);
    out.put("site_status", siteStatus);
    out.put("assigned_user_id", fields::optionalInt(assignedUserId));
    out.put("assigned_user_name", assignedUserName);
    out.put("assignee_avatar", assigneeAvatar);
    out.put("group_photo_url", groupPhotoUrl);
}

Json Conversation::overlay() const {
    Json over = Json::object();
    JsonMembers members{over};
    writeOverlay(members);
    return over;
}

Json Conversation::toJson() const {
    Json over = overlay();
    if (raw->empty()) return over;

    // The merge works on a copy, because `raw` must stay as received. Assigning by key replaces a
    // member that exists and adds one that does not.
    Json out = *raw;
    for (auto it = over.begin(); it != over.end(); ++it) out[it.key()] = std::move(it.value());
    return out;
}

// Makes the merge in three steps: the fields' texts go to a side buffer, the members of `raw` are
// walked with the modelled values swapped in, and the modelled members not met on the way are
// added. With `raw` {"id":7,"x":1}, the id's text comes from the field, x from `raw`, and "type"
// and the others follow.
void Conversation::appendJson(std::string &out) const {
    // The modelled members' texts first, each with its place.
    std::string over;
    std::vector<TextMembers::Span> spans;
    // writeOverlay puts at most 14 members, so the list does not have to grow.
    spans.reserve(16);
    TextMembers members{over, &spans};
    writeOverlay(members);
    // A span holds offsets, not pointers, because the buffer may move while it grows. From 5 to 8
    // means three characters. The views made here are valid only once writeOverlay has finished
    // and `over` no longer changes.
    const auto text = [&over](const TextMembers::Span &s) { return std::string_view(over).substr(s.from, s.to - s.from); };
    // With nothing to merge, the side buffer is already the full member list, commas and keys
    // included, and only lacks its braces.
    if (raw->empty()) {
        out += '{';
        out += over;
        out += '}';
        return;
    }
    // The members of `raw` in their order, each modelled one with its own
    // value, then the modelled ones `raw` lacks: the merge toJson makes.
    std::vector<bool> written(spans.size(), false);
    out += '{';
    bool first = true;
    // Writes the comma, the key and the colon; the caller must append the value right after. Both
    // loops share `first`, so the comma is right even where the second loop continues the list of
    // the first.
    const auto member = [&](std::string_view key) {
        if (!first) out += ',';
        first = false;
        appendDumpString(out, key);
        out += ':';
    };
    for (auto it = raw->begin(); it != raw->end(); ++it) {
        const std::string &key = it.key();
        const auto mine = std::find_if(spans.cbegin(), spans.cend(), [&key](const TextMembers::Span &s) { return s.key == key; });
        member(key);
        if (mine == spans.cend()) {
            appendDump(out, it.value());
            continue;
        }
        // The mark keeps the last loop from writing this member a second time, which would put a
        // duplicate key in the text.
        written[std::size_t(mine - spans.cbegin())] = true;
        out += text(*mine);
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (written[i]) continue;
        member(spans[i].key);
        out += text(spans[i]);
    }
    out += '}';
}

// An unset entry means "keep", so it cannot express "no assignee"; clearAssignee does that and
// wins over a given id. It resets the id only: the assignee's name and avatar change through their
// own entries, where an empty text clears them.
Conversation Conversation::copyWith(const Changes &ch) const {
    Conversation c = *this;
    if (ch.clearAssignee)
        c.assignedUserId.reset();
    else if (ch.assignedUserId)
        c.assignedUserId = ch.assignedUserId;
    if (ch.assignedUserName) c.assignedUserName = *ch.assignedUserName;
    if (ch.assigneeAvatar) c.assigneeAvatar = *ch.assigneeAvatar;
    if (ch.lastMessageAt) c.lastMessageAt = *ch.lastMessageAt;
    if (ch.lastMessagePreview) c.lastMessagePreview = *ch.lastMessagePreview;
    if (ch.muted) c.muted = *ch.muted;
    if (ch.otherUser) c.otherUser = ch.otherUser;
    if (ch.siteStatus) c.siteStatus = *ch.siteStatus;
    if (ch.unreadCount) c.unreadCount = *ch.unreadCount;
    return c;
}

bool Conversation::isSelf() const { return type == QLatin1String("self") || asBool(at(*raw, "is_self")); }

// A group shows itself by its type, by a group name where no other user was read, or by the flag
// in `raw`. The second test needs otherUser to be unset, so a group name alone does not turn a
// chat with a person into a group.
bool Conversation::isGroup() const {
    if (type == QLatin1String("group")) return true;
    if (!otherUser && fields::present(*raw, "group_name")) return true;
    return asBool(at(*raw, "is_group"));
}

// The type alone is not enough, since a map without a type reads as "direct" and may still be
// flagged as a group.
bool Conversation::isDirect() const { return type == QLatin1String("direct") && !isGroup(); }

// The result is a reference, not a copy, so it must not be kept longer than the map it comes from.
const Json &Conversation::external() const { return asMap(at(*raw, "external")); }

bool Conversation::isExternal() const { return !external().empty(); }

// Any kind but "site" makes a portal thread, including a missing kind, as long as the external map
// has members.
bool Conversation::isPortal() const { return isExternal() && externalKind() != QLatin1String("site"); }

QString Conversation::externalKind() const { return asStr(at(external(), "kind")); }
QString Conversation::externalParty() const { return asStr(at(external(), "party")); }
QString Conversation::externalPerson() const { return asStr(at(external(), "person")).trimmed(); }
QString Conversation::externalDisplayName() const { return asStr(at(external(), "display_name")).trimmed(); }
QString Conversation::externalRoleLabel() const { return pickServerLabel(asMap(at(external(), "role_labels"))); }
qint64 Conversation::externalAssigneeId() const { return asInt(at(external(), "assigned_user_id")); }
bool Conversation::hasHandoffGroup() const { return asBool(at(external(), "has_group")); }
QString Conversation::portalUrl() const { return asStr(at(external(), "portal_url")); }

QString Conversation::groupNameNested() const { return groupNameFrom(*raw); }

std::optional<qint64> Conversation::counterpartId() const {
    if (isGroup() || isSelf() || !otherUser) return std::nullopt;
    return otherUser->id;
}

QString Conversation::avatarUrl() const {
    if (isGroup()) return groupPhotoUrl;
    return otherUser ? otherUser->avatarUrl : QString();
}

// The self memo uses its user's id, not the conversation's, so the seed follows the person.
// avatarName makes the same choice for the name.
qint64 Conversation::avatarSeed() const {
    if (isSelf() && otherUser) return otherUser->id;
    return id;
}

QString Conversation::avatarName() const {
    if (isSelf() && otherUser && !otherUser->name.isEmpty()) return otherUser->name;
    return displayName();
}

// The self memo comes first, so a name stored with it is not shown. A context conversation then
// prefers its record's title and falls through when that is empty. The general word at the end
// keeps the result from being empty for want of a name in the data.
QString Conversation::displayName() const {
    if (isSelf()) return selfMemoTitle();
    if (context && isContext()) {
        QString t = context->title();
        if (!t.isEmpty()) return t;
    }
    if (!name.isEmpty()) return name;
    if (otherUser && !otherUser->name.isEmpty()) return otherUser->name;
    if (QString g = groupNameFrom(*raw); !g.isEmpty()) return g;
    return isGroup() ? tr("Grupo", "グループ", "Group") : tr("Conversa", "トーク", "Conversation");
}

// The field is asked before the map because copyWith may have changed it while `raw` still holds
// the earlier status.
QString Conversation::flowStatus() const {
    if (!siteStatus.isEmpty()) return siteStatus;
    const Json &ext = external();
    if (QString s = asStr(at(ext, "site_status")); !s.isEmpty()) return s;
    return asStr(at(ext, "status"));
}

// An assignee below 1 counts as none, so assignedUserId 0 with an external assignee 12 is judged
// as 12. Without `pendingIds` no thread is pending, and a portal thread is then "active" unless
// its status is a finished one.
QString Conversation::flowBucket(const QSet<qint64> *pendingIds) const {
    const qint64 assignee = assignedUserId && *assignedUserId >= 1 ? *assignedUserId : externalAssigneeId();
    const bool portal = isPortal();
    const bool pending = portal && pendingIds && pendingIds->contains(id);
    return siteFlowBucket(flowStatus(), assignee, pending, portal);
}

// The tab named in the map is taken only if it is one of the four known; otherwise it is derived.
// The order of the tests matters: an external thread that is also a group lands in "context",
// because the group test comes last. A context record is enough for that tab, even when the source
// does not say "context".
QString Conversation::listTab() const {
    const QString tab = asStr(at(*raw, "list_tab"));
    if (tab == QLatin1String("site") || tab == QLatin1String("context") || tab == QLatin1String("groups") ||
        tab == QLatin1String("chats"))
        return tab;
    if (isSite()) return QStringLiteral("site");
    const bool ext = isExternal();
    if (ext && externalKind() == QLatin1String("site")) return QStringLiteral("site");
    if (isContext()) return QStringLiteral("context");
    if (ext || context) return QStringLiteral("context");
    return isGroup() ? QStringLiteral("groups") : QStringLiteral("chats");
}

} // namespace zelto
