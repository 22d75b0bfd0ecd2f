#pragma once
// The mail service's side of the General settings pages, for the fake
// service of the tests: "avatar" (a multipart upload of the field "avatar";
// the settings then say hasAvatar), "avatar/remove", "carddav" (the stored
// server and user, never the password), "carddav/save" (stores them;
// "configured" once a password was given), "carddav/sync" (the counts set,
// and the sync time), "backup/preview" (the reply set) and "backup" (the
// archive's bytes, sent in chunks, with or without Content-Length, or cut
// off half way).

#include "testing/fake_server.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace testing_support {

class FakeMailSettingsPages {
public:
    // How "backup" answers.
    struct Backup {
        QByteArray bytes = QByteArray(64 * 1024, 'z');
        int chunks = 4;                                // sent one after the other
        std::chrono::milliseconds between{0};          // clock time before each chunk after the first
        bool announceLength = true;                    // Content-Length, else chunked
        bool cutHalfWay = false;                       // the connection closes after half of the chunks
    };
    void setBackup(Backup backup) { backup_ = std::move(backup); }
    void setBackupPreview(Json reply) { preview_ = std::move(reply); }
    // What "carddav" answers (merged with what "carddav/save" stored).
    void setCardDav(Json reply) { cardDav_ = std::move(reply); }
    const Json &cardDav() const { return cardDav_; }
    // The "pulled" object of "carddav/sync" (none: left out of the reply).
    void setPulled(std::optional<Json> pulled) { pulled_ = std::move(pulled); }
    // The sync time "carddav/sync" records.
    void setSyncTime(qint64 ms) { syncTime_ = ms; }

    // The answer on `path`; `settings` are the account settings (the photo
    // flag follows the uploads). None for another path.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request, Json &settings);

private:
    Backup backup_;
    Json preview_ = Json{{"ok", true}, {"messages", 120}, {"bytes", 5242880}, {"contacts", 14}, {"events", 6}};
    Json cardDav_ = Json{{"ok", true}, {"url", ""}, {"user", ""}, {"configured", false}, {"lastSync", 0}};
    std::optional<Json> pulled_ = Json{{"added", 2}, {"updated", 1}};
    qint64 syncTime_ = 1767225600000;  // 2026-01-01 00:00 UTC
};

} // namespace testing_support
