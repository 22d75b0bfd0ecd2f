#pragma once
// Small pieces the demo's answer files share.

#include "testing/fake_server.h"

#include <string>

namespace devserver {

// A form field of the request, else the query value of that name.
inline QString formField(const testing_support::RecordedRequest &request, const char *name) {
    for (const auto &f : request.form)
        if (f.first == QLatin1String(name)) return f.second;
    return request.queryValue(QString::fromLatin1(name));
}

// A 200 answer with "ok": true added to `body`.
inline testing_support::FakeResponse ok(nlohmann::ordered_json body = nlohmann::ordered_json::object()) {
    body["ok"] = true;
    return testing_support::FakeResponse::json(body);
}

// The list's preview of a conversation whose newest message was taken back
// for everyone, in the server's three languages.
inline constexpr const char *kDeletedPreview = "🚫 Mensagem apagada · メッセージは削除されました · Message deleted";

// The list's preview of a conversation whose newest message is `message`, as
// the server gives it: the message's text, else its file's name, else the
// title of its card or the name of a file it lost; the deleted line when it
// was taken back.
inline std::string previewOf(const nlohmann::ordered_json &message) {
    if (!message.is_object()) return {};
    const auto deleted = message.find("deleted");
    if (deleted != message.end() && deleted->is_boolean() && deleted->get<bool>()) return kDeletedPreview;
    for (const char *where : {"/body", "/attachment_name", "/notification/title", "/legacy_attachment/name", "/media_alt"}) {
        const nlohmann::ordered_json::json_pointer at(where);
        if (message.contains(at) && message[at].is_string() && !message[at].get<std::string>().empty()) return message[at].get<std::string>();
    }
    return {};
}

// A message taken back for everyone, as the server then gives it: marked
// deleted, with nothing left of its text, file, media, place, reactions or
// quote (a deleted voice note has no player to draw).
inline nlohmann::ordered_json deletedForm(nlohmann::ordered_json message) {
    for (const char *key : {"body", "attachment_url", "attachment_name", "attachment_kind", "attachment_mime",
                            "attachment_thumbnail_url", "attachment_preview", "attachment_path", "media_type", "media_id", "media_alt"})
        if (message.contains(key)) message[key] = "";
    for (const char *key : {"attachment_media", "attachment", "location", "reply_to"})
        if (message.contains(key)) message[key] = nullptr;
    if (message.contains("attachment_size_bytes")) message["attachment_size_bytes"] = 0;
    if (message.contains("reactions")) message["reactions"] = nlohmann::ordered_json::array();
    if (message.contains("reply_to_message_id")) message["reply_to_message_id"] = 0;
    message["body"] = "";
    message["deleted"] = true;
    return message;
}

} // namespace devserver
