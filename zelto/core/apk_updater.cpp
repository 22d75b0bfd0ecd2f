/*
 * Carries out one package update at a time as a chain of coroutines. The link and digest are
 * checked first, then a package already on disk is reused if its SHA-256 matches, or a fresh one
 * is fetched into a ".part" file and renamed. Either way the final file is hashed once more before
 * the opener gets it. Hashing runs on the worker pool, while the coroutines, busy_ and the
 * published status stay on the UI thread. Inner steps report trouble by throwing, and
 * downloadAndInstall() turns that into an error status and a text for the user.
 */
#include "zelto/core/apk_updater.h"

#include "framework/workers.h"
#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/l10n/tr.h"

#include "framework/method_channel.h"
#include "framework/task.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>

namespace zelto {

Q_LOGGING_CATEGORY(lcApk, "apk-update")

namespace {

using Json = ApkUpdater::Json;

// Returned by reference so that setOpener() can assign to it. An empty function in the slot means
// the system opener, which downloadAndInstall() fills in at the time of use.
ApkUpdater::Opener &openerSlot() {
    static ApkUpdater::Opener opener;
    return opener;
}

QCoro::Task<bool> systemOpen(QString path, QString mimeType) {
    // The desktop opener picks the application by the file itself.
    Q_UNUSED(mimeType);
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The wordings are passed in the order Portuguese, Japanese, English, here and in the texts below.
QString invalidLinkText() {
    return tr("Link de atualização inválido. Tente mais tarde.", "更新リンクが無効です。後でもう一度お試しください。",
              "Invalid update link. Please try again later.");
}

QString alreadyRunningText() {
    return tr("Uma atualização já está em andamento. Aguarde o fim dela.",
              "更新はすでに実行中です。終わるまでお待ちください。",
              "An update is already running. Please wait for it to finish.");
}

QString installerText() {
    return tr("Não foi possível abrir o instalador do Android.", "Androidのインストーラーを開けませんでした。",
              "Could not open the Android installer.");
}

QString mismatchText() {
    return tr("O arquivo baixado não confere com o publicado (SHA-256). Por segurança, não foi instalado.",
              "ダウンロードしたファイルが公開版と一致しません（SHA-256）。安全のためインストールしませんでした。",
              "The downloaded file does not match the published one (SHA-256). For safety it was not installed.");
}

// Shown for every exception of a run, so a full disk or an unreadable file ends in this text too;
// the real reason goes to the debug log.
QString downloadFailedText() {
    return tr("Não foi possível baixar a atualização. Confira a internet e tente de novo.",
              "更新をダウンロードできませんでした。通信を確認してもう一度お試しください。",
              "Could not download the update. Check your connection and try again.");
}

// The timer callback in the constructor compares the whole status with this object, so an extra
// key in the "installing" status would keep it from being cleared.
Json stateOnly(const char *state) { return Json{{"state", state}}; }

// Marks the updater busy for one run; cleared however the run ends.
class BusyGuard {
public:
    explicit BusyGuard(bool &busy) : busy_(busy) { busy_ = true; }
    // As a local of a coroutine the guard also runs when the suspended frame is destroyed, not
    // just on return or exception.
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &busy_;
};

// The digest of a file computed on the thread pool; the awaiting coroutine
// resumes on the UI thread.
struct HashJob {
    // The path is set before the job starts; digest and error are written by the worker before it
    // posts the resume and read after it. That order replaces a lock.
    QString path;
    QString digest;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;  // touched on the UI thread only
};

// May be copied by the compiler, so it owns nothing but the shared job.
struct HashJobWait {
    std::shared_ptr<HashJob> job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        // Stored before the worker starts. The resume is posted to this same thread's event loop,
        // so it cannot run before this function has returned and the coroutine is suspended.
        job->waiter = h;
        // The lambda holds its own share of the job, so the worker can finish writing even if the
        // awaiting frame is gone by then.
        framework::workers()->start([job = job] {
            try {
                job->digest = ApkUpdater::sha256OfFile(job->path);
            } catch (...) {
                // An exception must not leave a pool task, so it is carried across and rethrown by
                // hashOffThread() after the resume.
                job->error = std::current_exception();
            }
            // The application object lives on the UI thread, so a queued call through it moves the
            // resume there.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [job] {
                    // The handle is emptied before resuming because the resumed coroutine may end
                    // and destroy its frame. An empty handle means HashJobForget got there first,
                    // and nothing is resumed.
                    if (auto w = std::exchange(job->waiter, {})) w.resume();
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

// A frame destroyed while the hash runs is not resumed.
struct HashJobForget {
    HashJob *job;
    explicit HashJobForget(HashJob *j) : job(j) {}
    HashJobForget(const HashJobForget &) = delete;
    HashJobForget &operator=(const HashJobForget &) = delete;
    // After a normal resume the handle is already empty and this changes nothing. It matters when
    // the frame dies while suspended, since the queued call would otherwise resume a destroyed
    // coroutine.
    ~HashJobForget() { job->waiter = {}; }
};

// The path is taken by value because the frame outlives the caller's expression once it suspends.
QCoro::Task<QString> hashOffThread(QString path) {
    auto job = std::make_shared<HashJob>();
    job->path = std::move(path);
    // Declared after job, so it is destroyed before it and its raw pointer is still valid in the
    // destructor.
    const HashJobForget forget(job.get());
    HashJobWait wait{job};
    co_await wait;
    if (job->error) std::rethrow_exception(job->error);
    co_return job->digest;
}

// Other 3xx answers, such as 304, are not followed and end as an "HTTP" error in download().
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Gives 0 when no HTTP answer arrived, for example after a refused connection.
int statusOf(QNetworkReply *reply) {
    const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return v.isValid() ? v.toInt() : 0;
}

} // namespace

ApkUpdater &ApkUpdater::I() {
    static ApkUpdater *instance = new ApkUpdater();  // never released
    return *instance;
}

ApkUpdater::ApkUpdater() {
    // Clears the status only if it is still "installing", so an error or progress published in the
    // meantime is not wiped.
    clearInstalling_.setCallback([this] {
        if (status.value() == std::optional<Json>(stateOnly("installing"))) status.set(std::nullopt);
    });
}

void ApkUpdater::setOpener(Opener opener) { openerSlot() = std::move(opener); }

// Resets the flag, timer and status but does not stop a suspended run, so it belongs between runs.
void ApkUpdater::resetForTesting() {
    clearInstalling_.stop();
    busy_ = false;
    status.set(std::nullopt);
}

// Lower-casing first lets one range test cover A-F as well. The text itself is not changed, so
// callers must trim and lower-case it again before comparing, as downloadAndInstall() does.
bool ApkUpdater::shaWellFormed(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t.size() != 64) return false;
    return std::all_of(t.cbegin(), t.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
    });
}

bool ApkUpdater::urlAllowed(const QString &text) {
    // Strict mode makes malformed text invalid instead of having QUrl repair it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return false;
    if (url.host().isEmpty()) return false;
    // The whole host must be equal, so a subdomain of the back-office host is refused.
    return url.host() == AppConfig::revaveHost();
}

// Path separators are dropped, so the result stays a single file name: "1.2/3 b" gives
// "ZELTO-1.23b.apk". Versions that differ only in dropped characters share a name, and the digest
// then decides whether the file on disk is reused.
QString ApkUpdater::packageFileName(const QString &versionName) {
    QString safe;
    safe.reserve(versionName.size());
    for (const QChar c : versionName) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '_' ||
            u == '-')
            safe.append(c);
    }
    return QStringLiteral("ZELTO-") + safe + QStringLiteral(".apk");
}

QString ApkUpdater::updateDir() {
    const QString dir = QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("apk-update"));
    // mkpath() also succeeds when the folder already exists. The throw happens inside the try
    // block of downloadAndInstall() and reaches the user as the download failure text.
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
    return dir;
}

QString ApkUpdater::sha256OfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end and returns false on a read error, so a partly read file never
    // yields a digest.
    if (!hash.addData(&file))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

// A malformed expected digest also deletes the file, without hashing it. If hashing throws, the
// exception goes to the caller and the file stays.
QCoro::Task<bool> ApkUpdater::verifyOrDelete(QString path, QString expected) {
    const QString want = expected.trimmed().toLower();
    if (shaWellFormed(want) && QFileInfo::exists(path)) {
        auto hashing = hashOffThread(path);
        const QString actual = co_await std::move(hashing);
        if (actual == want) co_return true;
        qCDebug(lcApk).noquote() << QStringLiteral("SHA-256 mismatch: expected %1, got %2").arg(want, actual);
        QFile::remove(path);
        co_return false;
    }
    if (QFileInfo::exists(path)) QFile::remove(path);
    co_return false;
}

QCoro::Task<bool> ApkUpdater::canInstallPackages() {
    bool allowed = false;
    try {
        const framework::MethodChannel channel(QStringLiteral("zelto/system"));
        auto call = channel.invokeMethod(QStringLiteral("canInstallPackages"));
        const QVariant reply = co_await std::move(call);
        // The type is checked because toBool() alone would also turn a string such as "true" into
        // true. A missing or differently typed reply counts as not allowed.
        allowed = reply.metaType().id() == QMetaType::Bool && reply.toBool();
    } catch (...) {
        allowed = false;
    }
    co_return allowed;
}

// Publishes the text and returns the same one, so the status and the result of
// downloadAndInstall() agree.
std::optional<QString> ApkUpdater::fail(const QString &text) {
    status.set(Json{{"state", "error"}, {"message", text.toStdString()}});
    return text;
}

// The singleton is never released, so `this` stays valid across every await.
QCoro::Task<std::optional<QString>> ApkUpdater::downloadAndInstall(QString sha256, QString url, QString versionName) {
    // Nothing suspends between this test and the guard below, so two calls on the UI thread cannot
    // both get through. The early returns leave the status alone, so a second call does not
    // overwrite the progress of the first.
    if (busy_) co_return alreadyRunningText();
    if (!urlAllowed(url) || !shaWellFormed(sha256)) co_return invalidLinkText();

    const BusyGuard guard(busy_);
    // A timer left from the previous run could otherwise fire during this run's own "installing"
    // state and cut it short.
    clearInstalling_.stop();
    const QString expected = sha256.trimmed().toLower();
    QString failure;
    try {
        const QString packagePath = QDir(updateDir()).filePath(packageFileName(versionName));
        bool cached = false;
        // A file that does not match is not an error here; download() replaces it.
        if (QFileInfo::exists(packagePath)) {
            auto hashing = hashOffThread(packagePath);
            cached = (co_await std::move(hashing)) == expected;
        }
        if (!cached) {
            auto downloading = download(url.trimmed(), packagePath);
            co_await std::move(downloading);
        }
        status.set(stateOnly("verifying"));
        // Done for a reused package as well, so the opener is reached only after a matching
        // digest.
        auto verifying = verifyOrDelete(packagePath, expected);
        if (!(co_await std::move(verifying))) {
            failure = mismatchText();
        } else {
            status.set(stateOnly("installing"));
            // Copied, so that replacing the opener while this one is awaited does not destroy the
            // function in use.
            const Opener opener = openerSlot() ? openerSlot() : Opener(systemOpen);
            auto opening = opener(packagePath, QString::fromLatin1(kPackageType));
            if (co_await std::move(opening)) {
                // The run ends here and busy_ is released, while the status stays visible until
                // the timer fires or a new run starts.
                clearInstalling_.start(kInstallingShown);
                co_return std::nullopt;
            }
            failure = installerText();
        }
    } catch (const std::exception &e) {
        qCDebug(lcApk).noquote() << "failed:" << e.what();
        failure = downloadFailedText();
    } catch (...) {
        qCDebug(lcApk).noquote() << "failed:" << framework::describeError(std::current_exception());
        failure = downloadFailedText();
    }
    // The error status is published while busy_ is still true, as the guard is destroyed only
    // after this expression.
    co_return fail(failure);
}

// Writes to the ".part" file and renames it at the end, so an interrupted transfer never appears
// under the final name. There is no resuming: a leftover part is deleted and the transfer starts
// from zero.
QCoro::Task<void> ApkUpdater::download(QString url, QString packagePath) {
    status.set(Json{{"state", "downloading"}, {"progress", 0.0}});
    const QString partPath = packagePath + QStringLiteral(".part");
    if (QFileInfo::exists(partPath) && !QFile::remove(partPath))
        throw std::runtime_error("cannot delete " + partPath.toStdString());

    QFile part(partPath);
    // Unbuffered: every received chunk goes straight to the file.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error("cannot write " + partPath.toStdString() + ": " + part.errorString().toStdString());

    // Kept outside the loop so that the publishing interval carries on across redirects.
    std::optional<framework::TimePoint> lastPublished;
    QUrl current(url);
    // hop counts the redirects already followed. With a limit of 5, a redirect at hop 5 throws, so
    // at most six requests are sent.
    for (int hop = 0;; ++hop) {
        HttpRequest req;
        req.url = current;
        req.connectTimeout = kConnectTimeout;
        req.receiveTimeout = kReceiveTimeout;
        QNetworkReply *raw = Api::I().http().start(req);
        // The handlers below refer to this frame: they go before the reply does.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
            QObject::disconnect(r, &QNetworkReply::readyRead, nullptr, nullptr);
            // Still running only when the frame is destroyed during the wait.
            if (r->isRunning()) r->abort();
            r->deleteLater();
        });

        // Progress is counted here, chunk by chunk: Qt's own progress signal
        // is thinned on the wall clock, which would hide reports.
        bool writeFailed = false;
        qint64 received = 0;
        // The buffer is emptied before the status test, so the body of a redirect or error answer
        // is read and dropped; only 2xx bodies reach the file.
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [this, raw, &part, &writeFailed, &received, &lastPublished] {
            const QByteArray chunk = raw->readAll();
            const int code = statusOf(raw);
            if (code < 200 || code > 299 || writeFailed || chunk.isEmpty()) return;
            if (part.write(chunk) != chunk.size()) {
                writeFailed = true;
                // Aborting finishes the reply and so wakes the coroutine waiting below.
                raw->abort();
                return;
            }
            received += chunk.size();
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            const qint64 total = length.isValid() ? length.toLongLong() : -1;
            // Without a known length no fraction can be formed, and the status stays at 0.0.
            if (total <= 0) return;
            const auto now = framework::Clock::I().now();
            // The first chunk with a known length is published at once. Later ones may be skipped,
            // so the last fraction seen can be below 1.0.
            if (lastPublished && now - *lastPublished <= kProgressInterval) return;
            lastPublished = now;
            const double fraction = std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
            status.set(Json{{"state", "downloading"}, {"progress", fraction}});
        });
        // A reply that has already finished would not emit the signal again, and waiting for it
        // would never end.
        if (!raw->isFinished()) {
            auto finished = qCoro(raw, &QNetworkReply::finished);
            co_await std::move(finished);
        }

        // Tested before the network error, because the abort after a failed write would otherwise
        // be reported as a cancelled transfer.
        if (writeFailed)
            throw std::runtime_error("cannot write " + partPath.toStdString() + ": " + part.errorString().toStdString());
        const int code = statusOf(raw);
        // Qt numbers network and proxy errors below 200 and errors from HTTP answers above. A
        // connection lost in the middle of a 200 answer is caught here, while a 404 goes on to the
        // status test below.
        if (code == 0 || (raw->error() != QNetworkReply::NoError && static_cast<int>(raw->error()) < 200))
            throw std::runtime_error(raw->errorString().toStdString());
        if (isRedirect(code)) {
            const QByteArray location = raw->rawHeader("Location");
            if (location.isEmpty()) throw std::runtime_error("redirect without Location");
            if (hop >= kMaxRedirects) throw std::runtime_error("too many redirects");
            // Resolving against the current address allows a relative Location such as
            // "/files/a.apk".
            const QUrl next = current.resolved(QUrl::fromEncoded(location));
            // Never from https down to plain http.
            const auto isScheme = [](const QUrl &u, const char *scheme) {
                return u.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
            };
            // From https only https is accepted; from http both are; other schemes are refused. As
            // urlAllowed() admits only https at the start, each hop of a run stays on https.
            if (!isScheme(next, "https") && (isScheme(current, "https") || !isScheme(next, "http")))
                throw std::runtime_error("redirect refused: " + next.toString().toStdString());
            current = next;
            // Nothing was written for the redirect itself, so the open part file serves the next
            // request as it is.
            continue;
        }
        if (code < 200 || code > 299) throw std::runtime_error("HTTP " + std::to_string(code));
        break;
    }
    part.close();
    // Checked after closing, so that a late error still stops the file from getting its final
    // name.
    if (part.error() != QFileDevice::NoError)
        throw std::runtime_error("cannot write " + partPath.toStdString() + ": " + part.errorString().toStdString());
    // QFile::rename() does not overwrite, so an old package has to go first.
    if (QFileInfo::exists(packagePath) && !QFile::remove(packagePath))
        throw std::runtime_error("cannot replace " + packagePath.toStdString());
    if (!QFile::rename(partPath, packagePath))
        throw std::runtime_error("cannot rename " + partPath.toStdString());
}

} // namespace zelto
