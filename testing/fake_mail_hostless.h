#pragma once
// The mail service's side of the pages a kit without a host shows, for the
// fake service: "password/change" (refused for a wrong current password or a
// new one under 8 characters; the reply set, else a plain "ok"),
// "auth/devices" (the sessions set, the current one marked) and
// "auth/devices/<id>/revoke" (drops the session; revoking the current one
// also ends the token it was called with; 404 "not_found" for an unknown id).
// FakeMailBackOffice stands for the back office's mail endpoint with the
// mail user's notification preferences ("notify_prefs").

#include "testing/fake_server.h"

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace testing_support {

class FakeMailHostless {
public:
    FakeMailHostless();

    // The sessions "auth/devices" lists ("current" is set from currentDevice).
    void setDevices(Json devices) { devices_ = std::move(devices); }
    const Json &devices() const { return devices_; }
    // The id of the session the kit is using (default "d-1").
    void setCurrentDevice(QString id) { current_ = std::move(id); }
    // The ids revoked, in order.
    const std::vector<QString> &revoked() const { return revoked_; }
    // A session as the list gives it.
    static Json device(const QString &id, const QString &name, const QString &platform, const QString &version,
                       qint64 lastUsedAt = 0, const QString &lastIp = {});

    // The mailbox's present password (default "secret-1").
    void setPassword(QString password) { password_ = std::move(password); }
    // The reply of an accepted change (default {"ok": true}).
    void setPasswordReply(Json reply) { passwordReply_ = std::move(reply); }
    // The (current, new) pairs of the accepted changes, in order.
    const std::vector<std::pair<QString, QString>> &passwordChanges() const { return changes_; }

    // The answer on `path` for a request made with `token` (whose session ends
    // when it revokes the current device: it is taken out of `valid`); none for another path.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request, const QString &token,
                                       std::set<QString> &valid);

private:
    Json devices_;
    QString current_ = QStringLiteral("d-1");
    std::vector<QString> revoked_;
    QString password_ = QStringLiteral("secret-1");
    Json passwordReply_ = Json{{"ok", true}};
    std::vector<std::pair<QString, QString>> changes_;
};

// The back office on 127.0.0.1: "api/ormail/saas.php" with action
// "notify_prefs", a GET giving the preference document and a POST of
// {"changes": {key: {channel: flag}}, "lang"} applying them and giving it
// again. A request without a bearer token is refused with 401.
class FakeMailBackOffice {
public:
    FakeMailBackOffice();
    bool start() { return server_->start(); }
    FakeServer &server() { return *server_; }
    // The document answered (categories with "push" and "email" channels).
    void setPrefs(Json prefs) { prefs_ = std::move(prefs); }
    const Json &prefs() const { return prefs_; }

private:
    std::unique_ptr<FakeServer> server_;
    Json prefs_;
};

} // namespace testing_support
