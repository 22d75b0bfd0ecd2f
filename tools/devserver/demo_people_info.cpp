/*
 * Answers requests about people, group photos and shared content in the demo, working from the
 * bootstrap data and from messages fetched through a callback. An action that is not handled here
 * gives no value, which lets the caller try elsewhere. Uploaded photos go into an in-memory table,
 * and the address returned by the upload is later resolved by the GET handler from that same
 * table. Replies share two small builders, one for success and one for refusals.
 */
#include "tools/devserver/demo_people_info.h"

#include "tools/devserver/demo_replies.h"

#include <QHash>
#include <QRegularExpression>

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;

namespace {

// Shared by the upload and the GET handler. It lives until the process ends, and entries are only
// added, which the token numbering relies on.
QHash<QString, QByteArray> &groupPhotos() {
    static QHash<QString, QByteArray> photos;
    return photos;
}

// Puts "ok" first in the output, since ordered_json keeps insertion order. Setting it in the body
// as well stops the copy loop from replacing it with another value.
FakeResponse peopleOk(Json body = Json::object()) {
    body["ok"] = true;
    Json out{{"ok", true}};
    for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
    return FakeResponse::json(out);
}

FakeResponse peopleRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// The three lists are searched in this order and the first match wins; the current user is tried
// last. A null result means the id is unknown.
Json demoUser(const Json &bootstrap, qint64 id) {
    for (const char *list : {"contacts", "personal_contacts", "agents"})
        for (const Json &u : bootstrap.value(list, Json::array()))
            if (u.is_object() && u.value("id", Json(0)).get<qint64>() == id) return u;
    const Json me = bootstrap.value("current_user", Json::object());
    if (me.is_object() && me.value("id", Json(0)).get<qint64>() == id) return me;
    return Json();
}

// The first of the three keys that holds a string decides, even if that string is empty.
std::string messageText(const Json &m) {
    for (const char *key : {"body", "text", "message"})
        if (m.contains(key) && m[key].is_string()) return m[key].get<std::string>();
    return {};
}

} // namespace

std::optional<FakeResponse> demoGroupPhoto(const testing_support::RecordedRequest &request) {
    static const QString prefix = QStringLiteral("/demo/group-photos/");
    if (request.method != QLatin1String("GET") || !request.path.startsWith(prefix)) return std::nullopt;
    // "/demo/group-photos/gp1.jpg" becomes "gp1", the key used at upload.
    QString token = request.path.mid(prefix.size());
    token.chop(4);  // ".jpg"
    const auto it = groupPhotos().constFind(token);
    if (it == groupPhotos().constEnd()) return FakeResponse::text("not found", 404);
    return FakeResponse::text(*it, 200, "image/jpeg");
}

std::optional<FakeResponse> demoPeopleInfo(const QString &action, const testing_support::RecordedRequest &request,
                                           const Json &bootstrap, const DemoMessagesOf &messagesOf) {
    if (action == u"user_profile") {
        const Json user = demoUser(bootstrap, formField(request, "user_id").toLongLong());
        if (user.is_null()) return peopleRefusal(404, "not_found", "Not found.");
        Json profile = user;
        if (!profile.contains("phone")) profile["phone"] = "+81 3-1234-5678";
        return peopleOk(Json{{"user", profile}});
    }
    if (action == u"upload_group_photo") {
        for (const auto &part : request.parts) {
            if (part.name != QLatin1String("file") || part.bytes.isEmpty()) continue;
            // The first upload gets gp1 and the next gp2; numbering by size stays unique only
            // while no photo is removed.
            const QString token = QStringLiteral("gp%1").arg(groupPhotos().size() + 1);
            groupPhotos().insert(token, part.bytes);
            return peopleOk(Json{{"group_photo", token.toStdString()},
                                 {"group_photo_url", "/demo/group-photos/" + token.toStdString() + ".jpg"}});
        }
        return peopleRefusal(422, "no_file", "Choose a picture.");
    }
    if (action == u"group_invite_link") {
        const QString id = formField(request, "conversation_id");
        return peopleOk(Json{{"invite_url", "https://chat.zelto.test/join/demo-" + id.toStdString()}});
    }
    if (action == u"conversation_media" || action == u"conversation_links") {
        const qint64 id = formField(request, "conversation_id").toLongLong();
        const Json messages = messagesOf(id);
        Json items = Json::array();
        static const QRegularExpression links(QStringLiteral("https?://[^\\s<>\"]+"));
        for (const Json &m : messages) {
            if (!m.is_object()) continue;
            if (action == u"conversation_media") {
                // A missing, null or empty attachment address leaves the message out.
                if (m.value("attachment_url", Json("")).is_string() && !m.value("attachment_url", Json("")).get<std::string>().empty())
                    items.push_back(m);
                continue;
            }
            // One message can give several items: two links in its text become two entries with
            // the same created_at.
            auto it = links.globalMatch(QString::fromStdString(messageText(m)));
            while (it.hasNext())
                items.push_back(Json{{"url", it.next().captured(0).toStdString()}, {"created_at", m.value("created_at", Json(""))}});
        }
        if (action == u"conversation_links") {
            // Trims from the end, so five links with a limit of 3 keep the first three. A missing
            // or zero limit keeps them all.
            const int limit = formField(request, "limit").toInt();
            while (limit > 0 && int(items.size()) > limit) items.erase(items.end() - 1);
        }
        return peopleOk(Json{{"items", items}});
    }
    return std::nullopt;
}

} // namespace devserver
