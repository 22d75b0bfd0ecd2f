#pragma once
// The what's-new feed of an application: remembers which release the user
// has seen and, once per process, offers the release notes that are due.

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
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
    // Shows the release notes over `context` when some are due. The feed is
    // read by the release-notes viewer, which is not part of this build yet:
    // nothing is due until then.
    QCoro::Task<void> showIfDue(QWidget *context);

private:
    Config config_;
    bool attempted_ = false;
};

} // namespace orvane_whats_new
