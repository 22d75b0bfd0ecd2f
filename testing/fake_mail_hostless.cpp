/*
 * Answers the mail service's password and session requests, and runs a small server of its own for
 * notification preferences. FakeMailHostless::answer chooses by method and path and gives nullopt
 * when nothing matches, so the caller can try elsewhere. It does not check the token:
 * FakeMailService does that first and lends its set of valid tokens, from which revoking the
 * current device removes the one in use. FakeMailBackOffice answers out of prefs_, so what a POST
 * changes shows in later replies.
 */
#include "testing/fake_mail_hostless.h"

namespace testing_support {

namespace {

FakeResponse hostlessRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// A missing key and a value that is not a string both read as empty text, so callers need no
// separate type check.
QString hostlessText(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

FakeMailHostless::FakeMailHostless() {
    devices_ = Json::array({device(QStringLiteral("d-1"), QStringLiteral("ZELTO · Windows"), QStringLiteral("windows"),
                                   QStringLiteral("3.1.0"), 1767225600000, QStringLiteral("203.0.113.7")),
                            device(QStringLiteral("d-2"), QStringLiteral("Ana's iPhone"), QStringLiteral("iOS"),
                                   QStringLiteral("2.8.1"), 1767139200000, QStringLiteral("198.51.100.23"))});
}

Json FakeMailHostless::device(const QString &id, const QString &name, const QString &platform, const QString &version,
                              qint64 lastUsedAt, const QString &lastIp) {
    Json d{{"id", id.toStdString()}, {"deviceName", name.toStdString()}, {"platform", platform.toStdString()},
           {"appVersion", version.toStdString()}};
    // Zero and the empty string mean "unknown": the key is then left out of the record instead of
    // being sent as 0 or "".
    if (lastUsedAt) d["lastUsedAt"] = lastUsedAt;
    if (!lastIp.isEmpty()) d["lastIp"] = lastIp.toStdString();
    return d;
}

std::optional<FakeResponse> FakeMailHostless::answer(const QString &path, const RecordedRequest &request, const QString &token,
                                                     std::set<QString> &valid) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (post && path == QLatin1String("password/change")) {
        // The current password is tested before the new one, so a request wrong in both gets
        // "wrong_password". A new password of 7 characters is refused, one of 8 is accepted.
        if (hostlessText(body, "currentPassword") != password_) return hostlessRefusal(400, "wrong_password", "The current password is wrong.");
        const QString next = hostlessText(body, "newPassword");
        if (next.size() < 8) return hostlessRefusal(400, "weak_password", "The new password is too short.");
        changes_.emplace_back(password_, next);
        return FakeResponse::json(passwordReply_);
    }
    if (get && path == QLatin1String("auth/devices")) {
        Json list = devices_;
        if (list.is_array())
            for (Json &d : list)
                if (d.is_object() && d.contains("id")) d["current"] = QString::fromStdString(d["id"].is_string() ? d["id"].get<std::string>() : d["id"].dump()) == current_;
        return FakeResponse::json(Json{{"ok", true}, {"devices", list}});
    }
    if (post && path.startsWith(QLatin1String("auth/devices/")) && path.endsWith(QLatin1String("/revoke"))) {
        // Cuts the id out between the 13 characters of "auth/devices/" and the 7 of "/revoke":
        // "auth/devices/d-1/revoke" has 23, which leaves 3 for "d-1".
        const QString id = path.mid(13, path.size() - 13 - 7);
        if (!devices_.is_array()) return hostlessRefusal(404, "not_found", "No such session.");
        for (auto it = devices_.begin(); it != devices_.end(); ++it) {
            const Json &d = *it;
            if (!d.is_object() || !d.contains("id")) continue;
            const QString dId = QString::fromStdString(d["id"].is_string() ? d["id"].get<std::string>() : d["id"].dump());
            if (dId != id) continue;
            // Erasing ends the life of what `d` and `it` refer to, so only the copied id is used
            // from here on.
            devices_.erase(it);
            revoked_.push_back(id);
            if (id == current_) valid.erase(token);
            return FakeResponse::json(Json{{"ok", true}});
        }
        return hostlessRefusal(404, "not_found", "No such session.");
    }
    return std::nullopt;
}

FakeMailBackOffice::FakeMailBackOffice() : server_(std::make_unique<FakeServer>()) {
    prefs_ = Json{{"ok", true},
                  {"title", "Customer area alerts"},
                  {"intro", "Choose how each alert reaches you."},
                  {"categories",
                   Json::array({Json{{"key", "billing"}, {"name", "Plan & billing"}, {"push", true}, {"email", true}},
                                Json{{"key", "limits"}, {"name", "Limits"}, {"push", false}, {"email", true}}})}};
    // The handler keeps `this`, so the object must stay at one address while the server can call
    // it.
    server_->setFallback([this](const RecordedRequest &r) {
        if (r.path != QLatin1String("/api/ormail/saas.php") || r.queryValue(QStringLiteral("action")) != QLatin1String("notify_prefs"))
            return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
        bool bearer = false;
        // The header's name matches in any case, "Bearer " only as written; the token after it is
        // not compared with anything.
        for (const auto &h : r.headers)
            if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && h.second.startsWith("Bearer ")) bearer = true;
        if (!bearer) return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
        if (r.method == QLatin1String("POST") && r.json && r.json->is_object()) {
            // Merges channel by channel: a change of billing's "email" to false leaves its "push"
            // as it was. Keys that match no category are ignored.
            const Json changes = r.json->value("changes", Json::object());
            for (Json &c : prefs_["categories"])
                if (c.is_object() && changes.contains(c.value("key", std::string())))
                    for (const auto &[channel, on] : changes[c.value("key", std::string())].items()) c[channel] = on;
        }
        return FakeResponse::json(prefs_);
    });
}

} // namespace testing_support
