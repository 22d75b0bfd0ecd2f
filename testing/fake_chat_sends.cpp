/*
 * Answers the chat's send and upload requests and keeps the resulting messages in memory. answer()
 * lets `intercept` reply first, then collects the fields of a message and gives them to store(),
 * which adds the id, sender and time. A chunked upload gathers its bytes in uploads_ from
 * "upload_begin" on, and "upload_finish" turns it into a stored message. byClientId_ and
 * byFilePath_ hold positions in stored_, so its entries must not be removed or reordered.
 */
#include "testing/fake_chat_sends.h"

#include "framework/clock.h"

#include <QUrl>

namespace testing_support {

namespace {

FakeResponse ok(Json body) {
    body["ok"] = true;
    return FakeResponse::json(body);
}

// Wall time shifted to nine hours ahead of UTC, whatever the machine's zone: 20:00:00 UTC becomes
// 05:00:00 of the next day. The text itself carries no offset.
QString serverStamp() {
    return framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The address of an uploaded file: its client id and name, each encoded, so
// that neither can reach another path or a query.
std::string fileAddress(const QString &clientId, const QString &name) {
    return "/files/" + QUrl::toPercentEncoding(clientId).toStdString() + "/" + QUrl::toPercentEncoding(name).toStdString();
}

// Malformed text or any JSON other than an array becomes an empty array, so "mentions" is always
// an array.
Json idsOf(const QString &jsonText) {
    const Json j = Json::parse(jsonText.toStdString(), nullptr, false);
    return j.is_array() ? j : Json::array();
}

} // namespace

const QStringList &FakeChatSends::actions() {
    static const QStringList list = {"send_message", "send_media", "send_attachment", "upload_begin",
                                     "upload_chunk", "upload_finish", "media_policy"};
    return list;
}

// Looks in the form, then the multipart text parts, then the query. A form field that is present
// but empty still wins, and a part with a file name is passed over.
QString FakeChatSends::field(const RecordedRequest &request, const QString &name) {
    for (const auto &f : request.form)
        if (f.first == name) return f.second;
    for (const auto &p : request.parts)
        if (p.name == name && p.fileName.isEmpty()) return QString::fromUtf8(p.bytes);
    return request.queryValue(name);
}

Json FakeChatSends::replyToOf(const Json &message) {
    // A missing, null or non-string value becomes an empty string, so the reply always has all
    // four keys.
    const auto text = [&](const char *key) {
        const auto it = message.find(key);
        return it != message.end() && it->is_string() ? *it : Json("");
    };
    return Json{{"id", message.value("id", Json(0))}, {"sender_name", text("sender_name")}, {"body", text("body")},
                {"attachment_name", text("attachment_name")}};
}

// The pointer leads into stored_ and may dangle once another message is stored.
const FakeChatSends::Stored *FakeChatSends::fileAt(const QString &path) const {
    const auto it = byFilePath_.constFind(path);
    return it == byFilePath_.constEnd() ? nullptr : &stored_[*it];
}

void FakeChatSends::addReplyTo(Json &fields, const RecordedRequest &r, qint64 conversationId) const {
    const qint64 reply = field(r, QStringLiteral("reply_to_message_id")).toLongLong();
    if (reply <= 0) return;
    fields["reply_to_message_id"] = reply;
    std::optional<Json> target;
    // The replied message has to be in the same conversation; an id from another one does not
    // match.
    for (const Stored &s : stored_)
        if (s.message.value("id", 0LL) == reply && s.message.value("conversation_id", 0LL) == conversationId) target = s.message;
    if (!target && findMessage) target = findMessage(conversationId, reply);
    // For an unknown target the id stays but "reply_to" goes. The erase matters for
    // "upload_finish", which comes through here twice: first with the request's conversation, then
    // with the upload's, and a match from the first must not survive.
    if (target) fields["reply_to"] = replyToOf(*target);
    else fields.erase("reply_to");
}

// An empty client id counts as unknown, so messages sent without one are each stored anew.
std::optional<Json> FakeChatSends::find(const QString &clientId) const {
    const auto it = byClientId_.constFind(clientId);
    if (clientId.isEmpty() || it == byClientId_.constEnd()) return std::nullopt;
    return stored_[*it].message;
}

Json FakeChatSends::store(qint64 conversationId, const QString &clientId, const Json &fields, QByteArray bytes) {
    // A repeat gets the first copy unchanged: its new fields and bytes are dropped, and onCreated
    // is not called.
    if (auto known = find(clientId)) {
        ++repeats_;
        return *known;
    }
    Json m = Json::object();
    m["id"] = nextId_++;
    m["conversation_id"] = conversationId;
    m["sender_id"] = senderId;
    m["sender_name"] = senderName.toStdString();
    m["created_at"] = serverStamp().toStdString();
    m["is_mine"] = true;
    if (deleteWindowSeconds) m["delete_all_until"] = framework::Clock::I().wallNow().toSecsSinceEpoch() + *deleteWindowSeconds;
    m["client_msg_id"] = clientId.toStdString();
    // Copied last, so a key given in `fields` replaces the value set above.
    for (auto it = fields.begin(); it != fields.end(); ++it) m[it.key()] = it.value();
    // Taken before the push_back below, the size is the position the message is about to get.
    byClientId_.insert(clientId, stored_.size());
    // Keyed by the decoded form, as fileAt() is asked: "/files/c1/a%20b.png" is found as
    // "/files/c1/a b.png".
    if (const auto url = m.find("attachment_url"); url != m.end() && url->is_string())
        byFilePath_.insert(QUrl::fromPercentEncoding(QByteArray::fromStdString(url->get<std::string>())), stored_.size());
    stored_.push_back({m, clientId, std::move(bytes)});
    // Called after storing, so the callback can already look the message and its file up.
    if (onCreated) onCreated(m);
    return m;
}

std::optional<FakeResponse> FakeChatSends::answer(const RecordedRequest &r) {
    const QString action = r.queryValue(QStringLiteral("action"));
    if (!actions().contains(action)) return std::nullopt;
    // An answer given here ends the request with nothing stored; none lets it go on as usual.
    if (intercept)
        if (auto scripted = intercept(action, r)) return scripted;

    if (action == QLatin1String("media_policy")) {
        Json body = Json::object();
        if (videoLimitBytes) body["video_original_limit_bytes"] = *videoLimitBytes;
        return ok(body);
    }
    const qint64 conv = field(r, QStringLiteral("conversation_id")).toLongLong();
    const QString cid = field(r, QStringLiteral("client_msg_id"));
    const QString body = field(r, QStringLiteral("body"));
    Json common = Json::object();
    common["body"] = body.toStdString();
    addReplyTo(common, r, conv);
    common["mentions"] = idsOf(field(r, QStringLiteral("mentions")));

    if (action == QLatin1String("send_message")) return ok(Json{{"message", store(conv, cid, common, {})}});
    if (action == QLatin1String("send_media")) {
        common["media_type"] = "gif";
        common["media_id"] = field(r, QStringLiteral("media_id")).toStdString();
        return ok(Json{{"message", store(conv, cid, common, {})}});
    }
    if (action == QLatin1String("send_attachment")) {
        QByteArray bytes;
        QString name = field(r, QStringLiteral("attachment_name")), mime;
        // The type comes from the file part but the name from its own field. Without a "file" part
        // the attachment is empty, with size 0.
        for (const auto &p : r.parts)
            if (p.name == QLatin1String("file")) {
                bytes = p.bytes;
                mime = p.contentType;
            }
        common["attachment_name"] = name.toStdString();
        common["attachment_mime"] = mime.toStdString();
        common["attachment_size_bytes"] = bytes.size();
        common["attachment_url"] = fileAddress(cid, name);
        return ok(Json{{"message", store(conv, cid, common, bytes)}});
    }
    if (action == QLatin1String("upload_begin")) {
        // A message already stored under this client id is returned at once, with no upload
        // opened. The repeat is counted here because store() is not reached.
        if (auto known = find(cid)) {
            ++repeats_;
            return ok(Json{{"done", true}, {"message", *known}});
        }
        const QString id = QStringLiteral("up-%1").arg(++uploadSeq_);
        Upload u;
        u.clientId = cid;
        u.conversationId = conv;
        u.name = field(r, QStringLiteral("name"));
        u.mime = field(r, QStringLiteral("mime"));
        u.size = field(r, QStringLiteral("size")).toLongLong();
        uploads_.insert(id, u);
        return ok(Json{{"upload_id", id.toStdString()}, {"chunk_size", chunkSize}, {"received", 0}});
    }
    const QString uploadId = field(r, QStringLiteral("upload_id"));
    auto it = uploads_.find(uploadId);
    // A finished upload is erased, so a second "upload_finish" gets this 404 too. A client that
    // missed the first answer can begin again with its client id and receive the stored message.
    if (it == uploads_.end()) return FakeResponse::json(Json{{"ok", false}, {"error", "unknown_upload"}}, 404);
    if (action == QLatin1String("upload_chunk")) {
        // A part may go over bytes already held (the client resynced backwards); a gap is refused.
        const qint64 offset = field(r, QStringLiteral("offset")).toLongLong();
        // "received" tells the client where to resume: with 100 bytes held, offset 150 is refused
        // and 100 is returned.
        if (offset < 0 || offset > it->bytes.size())
            return FakeResponse::json(Json{{"ok", false}, {"received", it->bytes.size()}}, 409);
        // Everything from the offset on is replaced: with 100 bytes held, 50 bytes at offset 60
        // leave 110.
        it->bytes.truncate(offset);
        for (const auto &p : r.parts)
            if (p.name == QLatin1String("chunk")) it->bytes += p.bytes;
        return ok(Json{{"received", it->bytes.size()}});
    }
    // upload_finish
    if (it->bytes.size() != it->size)
        return FakeResponse::json(Json{{"ok", false}, {"error", "incomplete"}, {"received", it->bytes.size()}}, 409);
    common["mentions"] = idsOf(field(r, QStringLiteral("mentions")));
    addReplyTo(common, r, it->conversationId);  // the conversation is the upload's
    common["attachment_name"] = it->name.toStdString();
    common["attachment_mime"] = it->mime.toStdString();
    common["attachment_size_bytes"] = it->size;
    common["attachment_url"] = fileAddress(it->clientId, it->name);
    // Copied because erasing ends the life of the entry `it` points to, while store() still needs
    // its ids and bytes.
    const Upload done = *it;
    uploads_.erase(it);
    return ok(Json{{"message", store(done.conversationId, done.clientId, common, done.bytes)}});
}

} // namespace testing_support
