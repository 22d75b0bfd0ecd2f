/*
 * Converts loosely shaped JSON maps into Message records and back, and derives further values from
 * a record, such as its list key, attachment type, preview address and AI runtime label. fromJson
 * accepts several key names and both flat and nested forms, and settles them into one set of
 * fields; toJson writes those fields under names that fromJson reads. copyWith depends on this
 * pairing, since it edits the map from toJson and reads it again. The attachment tests build on
 * each other, image before video before audio. Sender decorations leave through noteDecorations
 * and are not kept in the record.
 */
#include "zelto/core/models/message.h"

#include "zelto/core/avatar_ring.h"

#include <QRegularExpression>

#include <cmath>

namespace zelto {

using json_fields::at;
using json_fields::firstPresent;
using json_fields::has;

namespace {

// The text of the first source that is not empty ("null" counts as empty).
QString nonEmptyStr(const Json &v) { return asStr(v); }

// An empty string is not null, so it ends the search. The sources are pointers because an
// initializer list cannot hold references, and the static null outlives the call, so returning a
// reference to it is valid.
const Json &firstOf(std::initializer_list<const Json *> values) {
    static const Json none;
    for (const Json *v : values)
        if (!v->is_null()) return *v;
    return none;
}

// Gives the raw map fields one shape: a null, a list or a string becomes an empty map.
Json copyMap(const Json &v) { return v.is_object() ? v : Json::object(); }

// Works on the raw entry because ReadReceipt does not keep the is_bot, is_relay and is_hidden
// flags; after conversion only the id tests could still be made. Ids of zero or less and the two
// fixed ids are refused.
bool keptReader(const Json &e) {
    const qint64 uid = asInt(firstPresent(e, {"user_id", "id"}));
    if (uid <= 0 || uid == 79 || uid == 80) return false;
    return !asBool(at(e, "is_bot")) && !asBool(at(e, "is_relay")) && !asBool(at(e, "is_hidden"));
}

// Folds a list that may mix maps and plain strings into one Reaction per emoji, in order of first
// appearance. For example, a map with emoji "+1" and count 2 followed by the string "+1" gives one
// entry with count 3.
QList<Reaction> mergeReactions(const Json &list) {
    QList<Reaction> out;
    if (!list.is_array()) return out;
    // The returned pointer leads into out, so it must be used before the next push_back, which may
    // move the elements. The branches below either update through it or append.
    const auto find = [&out](const QString &emoji) -> Reaction * {
        for (auto &r : out)
            if (r.emoji == emoji) return &r;
        return nullptr;
    };
    for (const Json &e : list) {
        if (e.is_object()) {
            QString emoji = asStr(firstPresent(e, {"emoji", "reaction"}));
            if (emoji.isEmpty()) continue;
            Reaction r;
            // A map without a count stands for one reaction.
            r.count = asInt(at(e, "count"), 1);
            r.mine = asBool(firstPresent(e, {"mine", "is_mine", "selected"}));
            const Json &ids = at(e, "user_ids");
            if (ids.is_array())
                for (const Json &id : ids) r.userIds.push_back(asInt(id));
            if (Reaction *earlier = find(emoji)) {
                earlier->count += r.count;
                earlier->mine = earlier->mine || r.mine;
                earlier->userIds += r.userIds;
            } else {
                r.emoji = std::move(emoji);
                out.push_back(std::move(r));
            }
        } else if (e.is_string() && !e.get_ref<const std::string &>().empty()) {
            // A bare string names no user, so it adds one to the count and leaves mine and userIds
            // alone.
            const QString emoji = asStr(e);
            if (Reaction *earlier = find(emoji)) {
                earlier->count += 1;
            } else {
                Reaction r;
                r.emoji = emoji;
                r.count = 1;
                out.push_back(std::move(r));
            }
        }
    }
    return out;
}

Json readersJson(const QList<ReadReceipt> &list) {
    Json out = Json::array();
    for (const auto &r : list) out.push_back(r.toJson());
    return out;
}

Json reactionsJson(const QList<Reaction> &list) {
    Json out = Json::array();
    for (const auto &r : list) out.push_back(r.toJson());
    return out;
}

// An empty map is written as null, which copyMap turns back into an empty map on reading.
Json mapOrNull(const Json &m) { return m.is_object() && !m.empty() ? m : Json(nullptr); }

bool endsWithAny(const QString &name, std::initializer_list<const char *> exts) {
    for (const char *e : exts)
        if (name.endsWith(QLatin1String(e), Qt::CaseInsensitive)) return true;
    return false;
}

bool hasModelExt(const QString &n) { return endsWithAny(n, {".dxf", ".glb"}); }
bool hasImageExt(const QString &n) {
    return endsWithAny(n, {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".avif", ".heic"});
}
bool hasAudioExt(const QString &n) {
    return endsWithAny(n, {".mp3", ".m4a", ".aac", ".wav", ".ogg", ".opus", ".oga", ".flac", ".amr", ".caf", ".weba"});
}
bool hasVideoExt(const QString &n) {
    return endsWithAny(n, {".mp4", ".webm", ".mov", ".m4v", ".ogv", ".3gp", ".3g2", ".mkv", ".avi"});
}

// Matches the bare kind or the kind followed by a slash: "image" and "image/png" both match
// "image", while "images" does not. The caller must lower the case first. The size test comes
// before the index to keep it in range.
bool kindIs(const QString &lowerKind, const char *kind) {
    const QLatin1String k(kind);
    return lowerKind == k || (lowerKind.startsWith(k) && lowerKind.size() > k.size() && lowerKind[k.size()] == u'/');
}

} // namespace

// Fields without a parameter keep the defaults from the class, such as an empty source and an
// unset localId. Unlike fromJson, it reports no decorations and stores replyTo as given, even when
// it is not a map.
Message::Message(qint64 id_, qint64 conversationId_, qint64 senderId_, QString senderName_, QString senderAvatarUrl_,
                 QString body_, QString createdAt_, bool isMine_, QString clientMsgId_, QString sendState_,
                 qint64 replyToMessageId_, Json replyTo_)
    : id(id_), conversationId(conversationId_), senderId(senderId_), senderName(std::move(senderName_)),
      senderAvatarUrl(std::move(senderAvatarUrl_)), body(std::move(body_)), createdAt(std::move(createdAt_)),
      isMine(isMine_), replyToMessageId(replyToMessageId_), replyTo(std::move(replyTo_)),
      clientMsgId(std::move(clientMsgId_)), sendState(std::move(sendState_)) {}

Message Message::fromJson(const Json &m, qint64 fallbackConversationId) {
    Message msg;
    const Json &attachment = asMap(at(m, "attachment"));
    const Json &media = asMap(at(m, "media"));
    const Json &sender = asMap(at(m, "sender"));

    // Read ahead of the other fields because both noteDecorations calls below need it.
    msg.senderId = asInt(firstPresent(m, {"sender_id", "sender_user_id", "user_id"}));

    // Sender decorations feed the avatar-ring registry only.
    noteDecorations(msg.senderId, m, "sender_");
    if (!sender.empty()) {
        // The nested sender holds these names without the "sender_" prefix, so the two decoration
        // keys alone are copied into a small map for a second call.
        Json decorations = Json::object();
        for (const char *key : {"avatar_decoration", "avatar_ring"}) {
            const auto it = sender.find(key);
            if (it != sender.end()) decorations[key] = *it;
        }
        if (!decorations.empty()) noteDecorations(msg.senderId, decorations);
    }

    // localId stays unset when the key is missing, so toJson can tell "no local id" from an id of
    // 0.
    const Json &localId = at(m, "_local_id");
    if (!localId.is_null()) msg.localId = asInt(localId);
    msg.id = asInt(firstPresent(m, {"id", "message_id"}));
    msg.conversationId = asInt(firstPresent(m, {"conversation_id", "chat_id"}), fallbackConversationId);
    msg.senderName = asStr(firstOf({&at(m, "sender_name"), &at(sender, "name")}));
    msg.senderAvatarUrl = asStr(firstOf({&at(m, "sender_avatar_url"), &at(sender, "avatar_url")}));
    msg.body = asStr(firstPresent(m, {"body", "content", "message"}));
    msg.source = asStr(at(m, "source"));
    msg.createdAt = asStr(firstPresent(m, {"created_at", "timestamp", "sent_at"}));
    msg.isMine = asBool(firstPresent(m, {"is_mine", "mine"}));

    // Two kinds of fallback are used from here on. firstOf moves on from null alone, while
    // nonEmptyStr followed by an isEmpty test also moves on from an empty string: an empty
    // attachment_name gives way to the nested name, but an empty attachment_mime hides the nested
    // mime.
    msg.attachmentUrl = nonEmptyStr(at(m, "attachment_url"));
    if (msg.attachmentUrl.isEmpty()) msg.attachmentUrl = asStr(firstOf({&at(attachment, "url"), &at(media, "url")}));
    msg.attachmentThumbnailUrl =
        asStr(firstOf({&at(m, "attachment_thumbnail_url"), &at(attachment, "thumbnail_url")}));
    msg.attachmentPreview = asStr(firstOf({&at(m, "attachment_preview"), &at(attachment, "preview")}));
    msg.attachmentPath = nonEmptyStr(at(m, "attachment_path"));
    if (msg.attachmentPath.isEmpty()) msg.attachmentPath = nonEmptyStr(at(attachment, "path"));
    if (msg.attachmentPath.isEmpty()) msg.attachmentPath = asStr(at(media, "path"));
    msg.attachmentName = nonEmptyStr(at(m, "attachment_name"));
    if (msg.attachmentName.isEmpty()) msg.attachmentName = asStr(at(attachment, "name"));
    msg.attachmentKind = nonEmptyStr(at(m, "attachment_kind"));
    if (msg.attachmentKind.isEmpty()) msg.attachmentKind = asStr(at(attachment, "kind"));
    msg.attachmentMime = asStr(firstOf({&at(m, "attachment_mime"), &at(attachment, "mime")}));
    msg.attachmentSize = asInt(firstOf({&at(m, "attachment_size_bytes"), &at(attachment, "size_bytes")}));
    msg.attachmentMediaRaw = copyMap(at(m, "attachment_media"));
    // The scan result is read from the nested map alone, and toJson writes it back in that same
    // place.
    msg.attachmentScanRaw = copyMap(at(attachment, "scan"));
    msg.mediaType = nonEmptyStr(at(m, "media_type"));
    if (msg.mediaType.isEmpty()) msg.mediaType = asStr(at(media, "type"));
    msg.mediaId = nonEmptyStr(at(m, "media_id"));
    if (msg.mediaId.isEmpty()) msg.mediaId = asStr(at(media, "id"));
    msg.mediaAlt = nonEmptyStr(at(m, "media_alt"));
    if (msg.mediaAlt.isEmpty()) msg.mediaAlt = asStr(at(media, "alt"));
    msg.locationRaw = copyMap(at(m, "location"));

    msg.replyToMessageId = asInt(firstPresent(m, {"reply_to_message_id", "reply_to_id"}));
    msg.replyTo = copyMap(at(m, "reply_to"));
    // A quote may also arrive in flat form and is then rebuilt as a map: reply_to_id 41 with
    // reply_to_text "ok" becomes id 41 and body "ok". A non-empty reply_to map wins over it.
    if (msg.replyTo.empty()) {
        const QString text = asStr(at(m, "reply_to_text"));
        if (!text.isEmpty()) msg.replyTo = Json{{"id", asInt(at(m, "reply_to_id"))}, {"body", utf8(text)}};
    }
    const Json &mentions = at(m, "mentions");
    if (mentions.is_array()) msg.mentions = mentions;

    // When read_positions is there, it feeds both reader lists: reads takes every map in it,
    // readPositions just those that keptReader accepts. Without it, reads comes from the "reads"
    // key and readPositions stays empty.
    const Json &readSource = has(m, "read_positions") ? at(m, "read_positions") : at(m, "reads");
    qint64 readerMaps = 0;
    if (readSource.is_array()) {
        for (const Json &e : readSource) {
            if (!e.is_object()) continue;
            ++readerMaps;
            msg.reads.push_back(ReadReceipt::fromJson(e));
        }
    }
    // The number of maps stands in for a missing read_count, and it includes readers that
    // keptReader drops. Three maps in read_positions, one of them with user id 79, give a
    // readCount of 3 but two readPositions.
    msg.readCount = asInt(at(m, "read_count"), readerMaps);
    const Json &positions = at(m, "read_positions");
    if (positions.is_array())
        for (const Json &e : positions)
            if (e.is_object() && keptReader(e)) msg.readPositions.push_back(ReadReceipt::fromJson(e));
    msg.readPositionCount = asInt(at(m, "read_position_count"));
    // An explicit flag wins, even when it is false and there are readers. The fallback needs
    // readCount, so it must come after it.
    msg.seenByOthers = has(m, "seen_by_others") ? asBool(at(m, "seen_by_others")) : msg.readCount > 0;
    msg.reactions = mergeReactions(at(m, "reactions"));

    msg.notification = copyMap(at(m, "notification"));
    msg.socialPost = copyMap(at(m, "social_post"));
    // Kept in whatever shape it came, because toolActivity() parses and checks it on each call.
    msg.toolActivityRaw = at(m, "tool_activity");
    const Json &rich = at(m, "rich");
    // Only a map is stored. Copies of the message then share this one payload instead of
    // duplicating it.
    if (rich.is_object()) msg.richRaw = SharedJson(rich);
    msg.aiRuntime = copyMap(at(m, "ai_runtime"));
    // toJson writes "_pinned" alone, so dropping that name here would lose the pin in stored
    // messages and in copyWith.
    msg.isPinned = asBool(firstPresent(m, {"is_pinned", "_pinned"}));
    msg.displayKind = asStr(at(m, "display_kind"));
    msg.displayLabels = copyMap(at(m, "display_labels"));
    msg.externalSender = copyMap(at(m, "external_sender"));

    msg.clientMsgId = asStr(at(m, "client_msg_id"));
    // A map without a send state counts as sent, so it does not show up as pending or failed.
    msg.sendState = asStr(at(m, "_send_state"), QStringLiteral("sent"));
    msg.localAttachmentPath = asStr(at(m, "_local_path"));
    msg.sendAttempts = asInt(at(m, "_attempts"));
    msg.lastSendError = asStr(at(m, "_error"));
    msg.deleted = asBool(firstPresent(m, {"deleted", "deleted_for_everyone"}));
    msg.deletedText = asStr(at(m, "deleted_text"));
    msg.deleteAllUntil = asInt(at(m, "delete_all_until"));
    msg.pretranslation = copyMap(at(m, "pretranslation"));
    if (asStr(at(m, "attachment_status")) == u"missing_legacy") msg.legacyAttachment = copyMap(at(m, "legacy_attachment"));
    msg.senderIsAgent = asBool(at(m, "sender_is_agent"));
    return msg;
}

// A new field must be written here and read in fromJson, otherwise the local store and every
// copyWith silently reset it to its default. Values left out below are those whose default
// fromJson restores from a missing key.
Json Message::toJson() const {
    Json out = Json::object();
    if (localId) out["_local_id"] = *localId;
    out["id"] = id;
    out["conversation_id"] = conversationId;
    out["sender_id"] = senderId;
    out["sender_name"] = utf8(senderName);
    out["sender_avatar_url"] = utf8(senderAvatarUrl);
    out["body"] = utf8(body);
    out["source"] = utf8(source);
    out["created_at"] = utf8(createdAt);
    out["is_mine"] = isMine;
    out["attachment_url"] = utf8(attachmentUrl);
    if (!attachmentThumbnailUrl.isEmpty()) out["attachment_thumbnail_url"] = utf8(attachmentThumbnailUrl);
    if (!attachmentPreview.isEmpty()) out["attachment_preview"] = utf8(attachmentPreview);
    out["attachment_path"] = utf8(attachmentPath);
    out["attachment_name"] = utf8(attachmentName);
    out["attachment_kind"] = utf8(attachmentKind);
    out["attachment_mime"] = utf8(attachmentMime);
    out["attachment_size_bytes"] = attachmentSize;
    out["attachment_media"] = mapOrNull(attachmentMediaRaw);
    if (attachmentScanRaw.is_object() && !attachmentScanRaw.empty()) out["attachment"] = Json{{"scan", attachmentScanRaw}};
    out["media_type"] = utf8(mediaType);
    out["media_id"] = utf8(mediaId);
    out["media_alt"] = utf8(mediaAlt);
    if (locationRaw.is_object() && !locationRaw.empty()) out["location"] = locationRaw;
    out["reply_to_message_id"] = replyToMessageId;
    out["reply_to"] = mapOrNull(replyTo);
    out["mentions"] = mentions.is_array() ? mentions : Json::array();
    out["reads"] = readersJson(reads);
    out["read_count"] = readCount;
    out["read_positions"] = readersJson(readPositions);
    out["read_position_count"] = readPositionCount;
    out["seen_by_others"] = seenByOthers;
    out["reactions"] = reactionsJson(reactions);
    out["notification"] = mapOrNull(notification);
    if (socialPost.is_object() && !socialPost.empty()) out["social_post"] = socialPost;
    out["tool_activity"] = toolActivityRaw;
    if (richRaw) out["rich"] = *richRaw;
    out["ai_runtime"] = mapOrNull(aiRuntime);
    out["_pinned"] = isPinned;
    if (!displayKind.isEmpty()) out["display_kind"] = utf8(displayKind);
    if (displayLabels.is_object() && !displayLabels.empty()) out["display_labels"] = displayLabels;
    if (externalSender.is_object() && !externalSender.empty()) out["external_sender"] = externalSender;
    out["client_msg_id"] = utf8(clientMsgId);
    out["_send_state"] = utf8(sendState);
    out["_local_path"] = utf8(localAttachmentPath);
    out["_attempts"] = sendAttempts;
    out["_error"] = utf8(lastSendError);
    if (deleted) out["deleted"] = true;
    if (!deletedText.isEmpty()) out["deleted_text"] = utf8(deletedText);
    if (deleteAllUntil > 0) out["delete_all_until"] = deleteAllUntil;
    if (pretranslation.is_object() && !pretranslation.empty()) out["pretranslation"] = pretranslation;
    // The status inside the map is repeated at the top level because fromJson keeps
    // legacy_attachment only when attachment_status is "missing_legacy".
    if (legacyAttachment.is_object() && !legacyAttachment.empty()) {
        out["attachment_status"] = utf8(asStr(at(legacyAttachment, "status")));
        out["legacy_attachment"] = legacyAttachment;
    }
    if (senderIsAgent) out["sender_is_agent"] = true;
    return out;
}

std::string Message::encodeUtf8() const { return safeDump(toJson()); }

QString Message::encode() const { return QString::fromStdString(encodeUtf8()); }

// Since the edited map passes through fromJson, new values get the same treatment as received
// ones: reactions are merged by emoji and read positions are filtered by keptReader. Counts are
// not recomputed, so a caller that replaces readPositions must also pass readPositionCount and
// seenByOthers if they change.
Message Message::copyWith(const MessageChanges &c) const {
    Json m = toJson();
    // An unset rich keeps the payload, while a set one holding a JSON null removes it, because
    // fromJson stores only maps.
    if (c.rich) m["rich"] = *c.rich;
    if (c.body) m["body"] = utf8(*c.body);
    if (c.attachmentMedia) m["attachment_media"] = *c.attachmentMedia;
    if (c.sendState) m["_send_state"] = utf8(*c.sendState);
    if (c.sendAttempts) m["_attempts"] = *c.sendAttempts;
    if (c.lastSendError) m["_error"] = utf8(*c.lastSendError);
    if (c.reactions) m["reactions"] = reactionsJson(*c.reactions);
    if (c.isPinned) m["_pinned"] = *c.isPinned;
    if (c.readPositions) m["read_positions"] = readersJson(*c.readPositions);
    if (c.readPositionCount) m["read_position_count"] = *c.readPositionCount;
    if (c.seenByOthers) m["seen_by_others"] = *c.seenByOthers;
    return fromJson(m, conversationId);
}

// An unsent message with clientMsgId "x7" and id 0 has the key "c:x7"; once it has id 512 the key
// is "m:512". The key therefore changes when the id arrives, and the prefixes keep the two kinds
// of id from colliding.
QString Message::key() const {
    if (!clientMsgId.isEmpty() && id < 1) return QStringLiteral("c:") + clientMsgId;
    return QStringLiteral("m:") + QString::number(id);
}

// The local path counts too, so a file that has no server address yet is already an attachment.
// attachmentPath and mediaId alone do not count.
bool Message::hasAttachment() const {
    return !attachmentUrl.isEmpty() || !attachmentName.isEmpty() || !localAttachmentPath.isEmpty();
}

bool Message::isImage() const {
    if (!hasAttachment()) return false;
    // Must come before the MIME test: a drawing such as "plan.dxf" may carry the type
    // image/vnd.dxf, which would otherwise make it an image.
    if (hasModelExt(attachmentName)) return false;
    const QString kind = attachmentKind.toLower();
    if (kindIs(kind, "image")) return true;
    if (attachmentMime.startsWith(QLatin1String("image/"))) return true;
    // The file name decides last, when neither kind nor MIME type says image.
    return hasImageExt(attachmentName);
}

// Relies on isImage having the first say, so a message is not both. It must not call isAudio,
// which calls it in turn and would recurse without end.
bool Message::isVideo() const {
    if (!hasAttachment() || isImage()) return false;
    const QString kind = attachmentKind.toLower();
    // Audio signs are checked before video ones, because audio may sit in a container with a video
    // type: "note.ogg" sent as video/ogg is left for isAudio to accept.
    if (kindIs(kind, "audio") || hasAudioExt(attachmentName)) return false;
    if (kindIs(kind, "video") || attachmentMime.startsWith(QLatin1String("video/"))) return true;
    return hasVideoExt(attachmentName);
}

// Comes last in the chain, so at most one of the three tests holds. An attachment that fails them
// all is some other file.
bool Message::isAudio() const {
    if (!hasAttachment() || isImage() || isVideo()) return false;
    const QString kind = attachmentKind.toLower();
    if (kindIs(kind, "audio") || attachmentMime.startsWith(QLatin1String("audio/"))) return true;
    return hasAudioExt(attachmentName);
}

// A message that does have an attachment is not missing one, whatever the legacy map says.
bool Message::isLegacyMissing() const {
    return !hasAttachment() && asStr(at(legacyAttachment, "status")) == u"missing_legacy";
}

std::optional<Json> Message::rich() const {
    if (!richRaw || !richRaw->is_object()) return std::nullopt;
    return *richRaw;
}

// Gives 0 when there is no payload, so 0 alone does not prove that one exists.
qint64 Message::richRev() const {
    if (!richRaw) return 0;
    return asInt(at(*richRaw, "rev"));
}

// The thumbnail is used only for a plain still image that has one; every other case returns
// attachmentUrl, which may itself be empty.
QString Message::attachmentPreviewUrl() const {
    if (!isImage() || isPackMediaRef(mediaType, attachmentUrl)) return attachmentUrl;
    // Needed although isImage was true: kind "video" with MIME type "image/jpeg" passes isImage
    // through its MIME type.
    if (attachmentKind.toLower().startsWith(QLatin1String("video"))) return attachmentUrl;
    const QString mime = attachmentMime.toLower();
    if (mime.startsWith(QLatin1String("video/")) || mime == u"image/gif") return attachmentUrl;
    if (attachmentName.toLower().endsWith(QLatin1String(".gif"))) return attachmentUrl;
    return attachmentThumbnailUrl.isEmpty() ? attachmentUrl : attachmentThumbnailUrl;
}

// Builds up to four parts in the order route, provider, orchestrator, model, and joins those that
// are filled and not repeated. With provider "local" and model "opus-4_1", the provider gets its
// fixed display name and the model becomes "Opus 4 1".
QString Message::aiRuntimeLabel() const {
    if (!aiRuntime.is_object() || aiRuntime.empty()) return QString();
    static const QRegularExpression claudePrefix(QStringLiteral("^claude[-_\\s]*"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dashes(QStringLiteral("[-_]+"));
    static const QRegularExpression words(QStringLiteral("\\b(sonnet|opus|haiku|glm|gpt|oss|cortex)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ownAssistant(QStringLiteral("^(local|tivra)\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);

    QString model = asStr(at(aiRuntime, "model"));
    model.remove(claudePrefix);
    // Has to run before the word search: an underscore counts as a word character, so \b would not
    // find "opus" in "opus_4".
    model.replace(dashes, QStringLiteral(" "));
    QString titled;
    qsizetype last = 0;
    // Copies the text between matches unchanged and recases each match, so "OSS" becomes "Oss".
    // The offsets refer to model, which must not change until the loop and the tail copy after it
    // are done.
    for (auto it = words.globalMatch(model); it.hasNext();) {
        const auto w = it.next();
        titled += QStringView(model).mid(last, w.capturedStart() - last);
        const QString word = w.captured();
        titled += word.left(1).toUpper() + word.mid(1).toLower();
        last = w.capturedEnd();
    }
    titled += QStringView(model).mid(last);
    model = titled.trimmed();

    QString provider = asStr(at(aiRuntime, "provider")).trimmed();
    QString route;
    // The match covers a whole first word, so "localhost" does not qualify. The route is not read
    // in this case and stays out of the label.
    if (ownAssistant.match(provider).hasMatch())
        provider = QStringLiteral("TIVRA");
    else
        route = asStr(at(aiRuntime, "route")).trimmed();
    QString orchestrator;
    // The orchestrator is a last resort, shown only when neither route nor provider has text.
    if (route.isEmpty() && provider.isEmpty()) orchestrator = asStr(at(aiRuntime, "orchestrator")).trimmed();

    QStringList parts;
    for (const QString &p : {route, provider, orchestrator, model}) {
        if (p.isEmpty()) continue;
        // Compares whole parts without regard to case: route "Edge" and provider "edge" leave a
        // single "Edge".
        if (parts.contains(p, Qt::CaseInsensitive)) continue;
        parts << p;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

// The range is chosen on the unrounded seconds: 1234 ms gives "1.2s", 42400 ms gives "42s" and
// 125000 ms gives "2m05s". A missing or non-positive duration gives an empty string.
QString Message::aiRuntimeDuration() const {
    const qint64 ms = asInt(at(aiRuntime, "duration_ms"));
    if (ms < 1) return QString();
    const double s = double(ms) / 1000.0;
    if (s < 10) return QString::number(std::round(s * 10) / 10, 'f', 1) + u's';
    if (s < 60) return QString::number(qint64(std::round(s))) + u's';
    const qint64 total = qint64(std::round(s));
    // Seconds are padded to two digits. There is no hour part, so one hour reads "60m00s".
    return QStringLiteral("%1m%2s").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Goes from cheap to costly tests. Plain copies of a message share the payload and end at the
// pointer test, as do two messages without one; copyWith builds a new payload, so its result needs
// the later tests.
bool sameRich(const Message &a, const Message &b) {
    if (a.richRaw.get() == b.richRaw.get()) return true;
    if (!a.richRaw || !b.richRaw) return false;
    if (a.richRev() != b.richRev()) return false;
    // An equal revision is not taken as proof of equal content, so the full text is compared.
    return safeDump(*a.richRaw) == safeDump(*b.richRaw);
}

} // namespace zelto
