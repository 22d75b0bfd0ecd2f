#pragma once
// Self-update of a phone build installed from a downloaded package file:
// downloads the published package from the back-office host, checks it
// against the published SHA-256 digest and hands it to the system installer,
// publishing its progress as an observable status. The desktop build contains
// it but never takes this path ("zelto/system" has no handler here, so
// canInstallPackages() is false).

#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zelto {

class ApkUpdater {
public:
    using Json = nlohmann::ordered_json;

    static constexpr framework::Duration kConnectTimeout{20000};
    static constexpr framework::Duration kReceiveTimeout{120000};
    // At most one published progress fraction per this interval.
    static constexpr framework::Duration kProgressInterval{250};
    // How long the "installing" status stays after the installer opened.
    static constexpr framework::Duration kInstallingShown{3000};
    static constexpr int kMaxRedirects = 5;
    static constexpr const char *kPackageType = "application/vnd.android.package-archive";

    // One instance, created on first use and never released.
    static ApkUpdater &I();
    ApkUpdater(const ApkUpdater &) = delete;
    ApkUpdater &operator=(const ApkUpdater &) = delete;

    // True while a download and install run.
    bool busy() const { return busy_; }
    // None, {"state": "downloading", "progress": 0.0 to 1.0}, {"state": "verifying"},
    // {"state": "installing"} or {"state": "error", "message": text}.
    framework::Observable<std::optional<Json>> status;

    // Downloads (unless the right package is already there), verifies and
    // opens the installer. None once the installer opened, else the
    // user-facing error text (also while another run is busy).
    QCoro::Task<std::optional<QString>> downloadAndInstall(QString sha256, QString url, QString versionName);
    // Whether the system lets this app install packages; false on any failure.
    static QCoro::Task<bool> canInstallPackages();

    // The trimmed, lower-cased text is 64 hexadecimal digits.
    static bool shaWellFormed(const QString &text);
    // An https address with a host, on the back-office server's host.
    static bool urlAllowed(const QString &text);
    // "ZELTO-" + the version without characters outside 0-9, A-Z, a-z, ".", "_", "-" + ".apk"
    static QString packageFileName(const QString &versionName);
    // The folder "apk-update" in the temporary directory, created when missing.
    static QString updateDir();
    // SHA-256 of the file's contents as 64 lower-case hexadecimal digits, read
    // in bounded chunks. Throws std::runtime_error when it cannot be read.
    static QString sha256OfFile(const QString &path);
    // True when the file exists and matches the expected digest; otherwise
    // the file is deleted (errors ignored). Hashes off the UI thread.
    static QCoro::Task<bool> verifyOrDelete(QString path, QString expected);

    // Hands the package to the system's file opener; true when it opened.
    using Opener = std::function<QCoro::Task<bool>(QString path, QString mimeType)>;
    // Replaces the opener (tests); an empty function restores the system's.
    static void setOpener(Opener opener);

    // Back to the initial state: not busy, no status, no pending status clear.
    void resetForTesting();

private:
    ApkUpdater();

    QCoro::Task<void> download(QString url, QString packagePath);
    std::optional<QString> fail(const QString &text);

    bool busy_ = false;
    framework::Timer clearInstalling_;
};

} // namespace zelto
