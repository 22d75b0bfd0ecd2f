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

class QWidget;

namespace orvane_whats_new {

struct Config {
    QString appKey;
    // The language the user chose, none while the device language is followed.
    std::function<std::optional<QString>()> language;
    QUrl endpoint;
    QString builtInDocument;     // asset path of the bundled release notes
    QString builtInImageFolder;  // asset folder of their images
    int maxReleases = 3;
    framework::Duration timeout{4000};
};

// What a check found: "same", "first_install", "show" (with the releases,
// newest first) or "no_content".
struct WhatsNewDecision {
    QString reason;
    QList<WhatsNewRelease> releases;
};

class OrvaneWhatsNew {
public:
    explicit OrvaneWhatsNew(Config config);

    const Config &config() const { return config_; }
    // "orvane_whats_new." + app key + ".seen"
    QString seenKey() const;

    // On a fresh installation (no seen marker and no other preference) marks
    // the current version as seen, so a new user is not shown old notes.
    // Errors are logged, never passed on.
    QCoro::Task<void> prime();

    // Whether the gate already tried in this process.
    bool attempted() const { return attempted_; }
    void markAttempted() { attempted_ = true; }
    void resetAttemptForTesting() { attempted_ = false; }
    // The running version: version name, "+", build number (read once).
    QCoro::Task<QString> currentVersion();
    // The release notes from the endpoint. Throws std::runtime_error when the
    // server cannot be reached in time, answers other than 200, or sends a
    // document without releases.
    QCoro::Task<WhatsNewData> fetch();
    // Which notes are due: those above the seen version up to the running one
    // (only the running one when nothing was seen), at most maxReleases.
    QCoro::Task<WhatsNewDecision> check();
    // Stores the running version as seen.
    QCoro::Task<void> markSeen();
    // The display language: the host's choice, else the device's when the kit
    // or `available` knows it, else Japanese.
    QString resolveLanguage(const QSet<QString> &available = {}) const;

    // Shows the release notes over `context` when some are due and records
    // the running version as seen (also when none were due). A failing check
    // throws and marks nothing, so the next run tries again; a context gone
    // before the notes show marks nothing either.
    QCoro::Task<void> showIfDue(QWidget *context);

private:
    bool hasOtherPrefs() const;

    Config config_;
    bool attempted_ = false;
    std::optional<QString> version_;
    // Coroutines of this controller hold it weakly to learn whether it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace orvane_whats_new
