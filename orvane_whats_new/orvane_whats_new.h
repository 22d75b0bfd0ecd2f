#pragma once
// The what's-new feed of an application: remembers which release the user
// has seen and, once per process, offers the release notes that are due.

#include "orvane_whats_new/whats_new_data.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace orvane_whats_new {

struct Config {
    QString appKey;
    // The language the user chose, none while the device language is followed.
    std::function<std::optional<QString>()> language;
    QUrl endpoint;
    // The bundled release notes among the application's resources (":/" +
    // path); an absolute path is read from the file system.
    QString assetPath;
    QString imageBase;  // asset folder prefixed to bare image names
    int maxReleases = 3;
    framework::Duration timeout{4000};
};

// What a check found: "same", "first_install", "opted_out", "show" (with the
// releases, newest first) or "no_content".
struct WhatsNewDecision {
    QString reason;
    QList<WhatsNewRelease> releases;
};

class OrvaneWhatsNew {
public:
    explicit OrvaneWhatsNew(Config config);

    const Config &config() const { return config_; }
    // "orvane_whats_new." + app key + ".seen", ".opt_out", ".server_cache"
    QString seenKey() const;
    QString optOutKey() const;
    QString serverCacheKey() const;

    // On a fresh installation (no seen marker and no other preference) marks
    // the current version as seen, so a new user is not shown old notes.
    // Errors are logged, never passed on.
    QCoro::Task<void> prime();

    // Set by the gate when it starts the check: one gate acts per process.
    bool shownThisRun = false;
    // The running version: version name, "+", build number (read once).
    QCoro::Task<QString> currentVersion();
    // The bundled document with the stored server copy and then the server's
    // answer merged over it; kept in memory, read again with `refresh`.
    QCoro::Task<WhatsNewData> load(bool refresh = false);
    // The body of the endpoint's answer, or none when the server cannot be
    // reached in time, answers other than 200, or sends no releases.
    QCoro::Task<std::optional<QByteArray>> fetchServer();
    // Which notes are due: those above the seen version up to the running one
    // (only the running one when nothing was seen), at most maxReleases.
    QCoro::Task<WhatsNewDecision> check();
    // Stores the running version as seen.
    QCoro::Task<void> markSeen();
    QCoro::Task<bool> optedOut();
    QCoro::Task<void> setOptedOut(bool value);
    // A web address or asset path as it is; a bare name under imageBase; none without an image.
    std::optional<QString> imageRef(const WhatsNewItem &item) const;
    // The display language: the host's choice, else the device's when the kit
    // or `available` knows it, else Japanese.
    QString resolveLanguage(const QSet<QString> &available = {}) const;

private:
    bool hasOtherPrefs() const;

    Config config_;
    std::optional<WhatsNewData> data_;
    std::optional<QString> version_;
    // Coroutines of this controller hold it weakly to learn whether it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orvane_whats_new
