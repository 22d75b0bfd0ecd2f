/*
 * Answers the settings-page requests by testing path and method in turn, and returns nullopt when
 * no pair matches, so the caller can try elsewhere. The photo flag lives in the caller's
 * `settings`, which the avatar branches change in place. The CardDAV state is kept in this object,
 * so a save or sync shows in the next read.
 */
#include "testing/fake_mail_settings_pages.h"

namespace testing_support {

std::optional<FakeResponse> FakeMailSettingsPages::answer(const QString &path, const RecordedRequest &request, Json &settings) {
    const bool post = request.method == QLatin1String("POST");
    const bool get = request.method == QLatin1String("GET");
    // A missing or non-object body becomes an empty object, because value() throws on any other
    // JSON type.
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (post && path == QLatin1String("avatar")) {
        for (const RecordedPart &p : request.parts)
            if (p.name == QLatin1String("avatar") && !p.bytes.isEmpty()) {
                settings["hasAvatar"] = true;
                return FakeResponse::json(Json{{"ok", true}});
            }
        return FakeResponse::json(Json{{"ok", false}, {"error", "no_file"}, {"message", "No photo was sent."}}, 400);
    }
    if (post && path == QLatin1String("avatar/remove")) {
        settings["hasAvatar"] = false;
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (get && path == QLatin1String("carddav")) return FakeResponse::json(cardDav_);
    if (post && path == QLatin1String("carddav/save")) {
        cardDav_["url"] = body.value("url", "");
        cardDav_["user"] = body.value("user", "");
        // Only the flag is kept, not the password; an empty password leaves an earlier
        // "configured" as it was.
        if (!body.value("password", std::string()).empty()) cardDav_["configured"] = true;
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (post && path == QLatin1String("carddav/sync")) {
        cardDav_["lastSync"] = syncTime_;
        Json reply{{"ok", true}};
        if (pulled_) reply["pulled"] = *pulled_;
        return FakeResponse::json(reply);
    }
    if (get && path == QLatin1String("backup/preview")) return FakeResponse::json(preview_);
    if (get && path == QLatin1String("backup")) {
        FakeResponse r;
        r.headers = {{"Content-Type", "application/zip"}};
        if (backup_.announceLength) r.headers.append({"Content-Length", QByteArray::number(backup_.bytes.size())});
        const int n = std::max(1, backup_.chunks);
        // Rounds up so that n chunks cover every byte: 10 bytes in 4 chunks gives size 3, sent as
        // 3, 3, 3 and 1.
        const qsizetype size = (backup_.bytes.size() + n - 1) / n;
        // Content-Length above still announces the full size when cut; with one chunk, n / 2 is 0
        // and no bytes go out.
        const int sent = backup_.cutHalfWay ? n / 2 : n;
        for (int i = 0; i < sent; ++i)
            r.sse.push_back(SseChunk{backup_.bytes.mid(i * size, size), i == 0 ? std::chrono::milliseconds(0) : backup_.between});
        r.closeAfterSse = true;
        r.cutOff = backup_.cutHalfWay;
        return r;
    }
    return std::nullopt;
}

} // namespace testing_support
