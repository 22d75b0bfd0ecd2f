#pragma once
// The desktop program's own updates. Twenty seconds after start and then every
// four hours it reads `latest.json` from the update server, and when the
// offered version is newer it downloads the Windows installer, checks its
// SHA-256 digest and its minisign signature, and then installs it at once
// (shortly after start, or while the window is hidden in the tray) or offers
// it as "ready" until the user accepts.
//
// The state is none, or a map with `state` "ready" (with `version`, `notes`,
// `path`), "installing", "uptodate" (with `version`) or "error" (with
// `message`). The update server's address and the publisher's public key are
// settings: ZELTO_UPDATE_BASE and ZELTO_UPDATE_PUBKEY replace the built-in
// values (development and tests).

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"
#include "framework/observable.h"
#include "framework/subscription.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {
class HttpClient;
}

namespace zelto {

using platform::HttpClient;

class DesktopUpdater {
public:
    // How long the installer gets before the program quits for it.
    static constexpr framework::Duration kQuitDelay{400};
    static constexpr framework::Duration kFirstCheckDelay{20000};
    static constexpr framework::Duration kCheckInterval{14400LL * 1000};
    static constexpr framework::Duration kConnectTimeout{15000};
    static constexpr framework::Duration kReceiveTimeout{30000};
    static constexpr framework::Duration kDownloadReceiveTimeout{600000};
    // An update found within this time after start installs at once.
    static constexpr std::int64_t kInstallAtOnceMicros = 180'000'000;

    // A failed step of a check; the text is the internal failure text.
    class Failure : public std::runtime_error {
    public:
        explicit Failure(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
        const QString &text() const { return text_; }

    private:
        QString text_;
    };

    static DesktopUpdater &I();
    DesktopUpdater(const DesktopUpdater &) = delete;
    DesktopUpdater &operator=(const DesktopUpdater &) = delete;

    framework::Observable<std::optional<Json>> &state() { return state_; }
    // True while a check runs.
    bool checking() const { return checking_; }

    // The update server's base address, the manifest's address on it, and
    // the publisher's minisign public key (56 characters of Base64).
    static QString updateBase();
    static QUrl manifestUrl();
    static QString publicKey();
    // An installer address on the update server's host over https (over plain
    // http only when the update server itself is a loopback http address).
    static bool installerUrlAllowed(const QUrl &url);
    // The folder the installers are downloaded to: "zelto-update" in the
    // user's own cache, which only they may enter (unless a test chose another).
    static QString downloadDir();
    static void setDownloadDirForTesting(const QString &dir);
    // "ZELTO-Setup-" + version + "-" + build + ".exe" in the download folder
    // (the version reduced to the characters a file name may safely hold).
    static QString installerPath(const QString &version, qint64 build);

    // Records the start time, checks 20 s later and every 4 h from now, and
    // installs a ready update when the window is hidden to the tray.
    void start();
    // One check; a check asked for while one runs is dropped. Never fails:
    // failures are logged, and a manual check shows them as "error".
    QCoro::Task<void> check(bool manual = false);

    // Positive when the offer is newer, 0 when equal, negative when older.
    static int compareVersions(const QString &offered, qint64 offeredBuild, const QString &installedVersion,
                               qint64 installedBuild);
    // The installed (version text, build number).
    static std::pair<QString, qint64> installed();
    // The signature's trusted comment; throws Failure when `signature` (the
    // minisign signature file as text or as Base64 of it) does not verify
    // `file` against `publicKey`.
    static QString verifyMinisign(const QByteArray &file, const QString &signature,
                                  const QString &publicKey = DesktopUpdater::publicKey());

    // The banner's title for a state map; empty for states without a banner.
    // A "ready" state without a version still names the program.
    static QString bannerText(const Json &state);
    // With a "ready" state whose installer exists: "installing", the installer
    // started detached (/P /R /UPDATE) once its digest is found unchanged
    // since it was verified, and 400 ms later the program quits for the
    // update. A changed file is deleted; that or a failure to start it becomes
    // "error" with the ready keys.
    void installNow();
    // Whether a ready update may install by itself now, which ends the
    // program (none: always). Its owner holds it back during a call.
    std::function<bool()> mayInstallBySelf;

    // Tests: no state, no timers, not checking.
    void resetForTesting();

private:
    DesktopUpdater();
    QCoro::Task<void> runCheck(bool manual);
    // Downloads into `target` + ".part" and returns that file, complete; it
    // takes the target's name only once it passed its checks.
    QCoro::Task<QString> download(HttpClient &client, QUrl url, QString target);
    // What a downloaded installer's checks found: its digest, and the failure
    // text when a check failed. Runs on a worker thread.
    struct Verified {
        QString digest;
        QString failure;
    };
    static Verified verifyDownload(QString path, QString expectedSha256, QString signature, QString key);
    QCoro::Task<void> startInstaller(Json ready, QString path);
    void onHidden(bool hidden);
    bool installsBySelf() const;

    framework::Observable<std::optional<Json>> state_;
    framework::Timer firstCheck_;
    framework::Timer periodic_;
    framework::Subscription hiddenSub_;
    framework::TimePoint startTime_;
    bool checking_ = false;
    bool listening_ = false;
    bool lastHidden_ = false;
    std::uint64_t generation_ = 0;
    // The installer that passed its checks, and its SHA-256 then.
    QString verifiedPath_;
    QString verifiedDigest_;
};

} // namespace zelto
