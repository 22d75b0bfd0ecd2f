/*
 * Turns an attachment's address into a file on disk and, for a PDF, into a PNG of its first page.
 * A fetch looks in the cache, else joins or starts a shared download, which renews the address if
 * needed, streams into a ".part" file and renames it once complete. A thumbnail builds on such a
 * fetch: it then takes a render slot, renders, and has a worker write the PNG. Downloads and their
 * files go by address key plus cleaned name, thumbnails by address key alone. The process-wide
 * tables are plain maps without a lock, so the coroutines must run on one thread; workers get only
 * rendering and the thumbnail write.
 */
#include "zelto/core/attachment_files.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/own_host.h"
#include "zelto/core/pdf_first_page.h"
#include "zelto/core/pdf_thumb_process.h"
#include "zelto/core/run_queue.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/shared_job.h"
#include "framework/task.h"
#include "framework/workers.h"
#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtConcurrent>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace zelto {

Q_LOGGING_CATEGORY(lcAttachmentFiles, "zelto-attachment")

AttachmentException::AttachmentException(QString message)
    : message_(std::move(message)), what_(message_.toStdString()) {}

namespace {

QString localNotFoundText() {
    return tr("Arquivo local não encontrado.", "ローカルファイルが見つかりません。", "Local file not found.");
}
QString timedOutText() { return tr("A rede demorou demais.", "通信がタイムアウトしました。", "The network timed out."); }
QString unreachableText() {
    return tr("Sem conexão com o servidor.", "サーバーに接続できません。", "Could not reach the server.");
}
QString emptyFileText() {
    return tr("O servidor devolveu um arquivo vazio.", "サーバーから空のファイルが返されました。",
              "The server returned an empty file.");
}

using framework::sharedJobFor;
using DownloadJob = framework::SharedJob<QString>;
using ThumbJob = framework::SharedJob<std::optional<QString>>;

// The process-wide tables: they last as long as the program.
std::map<QString, std::shared_ptr<DownloadJob>> &downloadsTable() {
    // Allocated once and never deleted, so no destructor runs at exit and a job that ends late
    // still finds its table. The other tables do the same.
    static auto *table = new std::map<QString, std::shared_ptr<DownloadJob>>();
    return *table;
}
// Keyed by address key alone. Its entries are never erased, so a result of none is remembered as
// well as a path.
std::map<QString, std::shared_ptr<ThumbJob>> &thumbsTable() {
    static auto *table = new std::map<QString, std::shared_ptr<ThumbJob>>();
    return *table;
}
// Address key to thumbnail path, filled by thumbJob() and read by thumbIfReady(). An entry means
// the PNG was on disk when it was added.
std::map<QString, QString> &readyTable() {
    static auto *table = new std::map<QString, QString>();
    return *table;
}
RunQueue &renderSlots() {
    static auto *queue = new RunQueue(AttachmentFiles::kMaxRenders);
    return *queue;
}
// Empty until setPdfRenderer() is called; renderThumb() takes an empty hook as the sign to choose
// a real renderer itself.
AttachmentFiles::PdfRenderer &rendererHook() {
    static AttachmentFiles::PdfRenderer hook;
    return hook;
}

bool isUncPath(const QString &address) { return address.startsWith(QLatin1String("\\\\")); }

// The path a local address names: the text without its first "file://".
QString localPathOf(const QString &address) {
    QString path = address;
    if (path.startsWith(QLatin1String("file://"))) path.remove(0, 7);
    return path;
}

// The file of a local address that may be read, or the failure.
QString readableLocal(const QString &address, LocalFile local) {
    // A network share is never read, and a path from a message never names a file of this machine.
    if (isUncPath(address) || local != LocalFile::OwnPending) throw AttachmentException(localNotFoundText());
    const QString path = localPathOf(address);
    // isFile() is false for a folder as well as for a missing path, so both end in the same text.
    if (!QFileInfo(path).isFile()) throw AttachmentException(localNotFoundText());
    return path;
}

// Serves both as the entry in downloadsTable() and as the file name in the cache, so the two
// cannot drift apart. It is at most 16 + 1 + 90 = 107 characters long, before any ".part".
QString inflightKey(const QString &address, const QString &name) {
    return AttachmentFiles::key(address) + u'_' + AttachmentFiles::safeName(name);
}

// Declared ahead because cachedFile() needs it; the definition stands in the second unnamed
// namespace below, which is the same namespace within this source file.
QString cacheFolderPath();

// The cached, non-empty file named `fileName` (an inflightKey), or none.
std::optional<QString> cachedFile(const QString &fileName) {
    // A lookup creates nothing: a missing folder holds no file either.
    const QString path = cacheFolderPath() + u'/' + fileName;
    // An empty file counts as a miss, so it is downloaded again instead of being handed out.
    const QFileInfo info(path);
    if (info.isFile() && info.size() > 0) return path;
    return std::nullopt;
}

// The raw query of an address split at "&", and the parts around it.
struct AttRawQuery {
    QString head;       // up to and without "?"
    QStringList parts;  // "name=value" as written
    QString tail;       // "#fragment" or empty
};

// Works on the text, not on a parsed URL, so each part keeps its escapes exactly as written when
// joined again. Empty parts are dropped: "a?x=1&&y=2#f" gives head "a", parts "x=1" and "y=2",
// tail "#f", and joins to "a?x=1&y=2#f".
std::optional<AttRawQuery> attRawQuery(const QString &address) {
    const qsizetype hash = address.indexOf(u'#');
    const qsizetype q = address.indexOf(u'?');
    // A "?" behind the "#" belongs to the fragment: "a#b?c" has no query.
    if (q < 0 || (hash >= 0 && q > hash)) return std::nullopt;
    AttRawQuery out;
    out.head = address.left(q);
    // The query ends at the fragment or at the end of the text. For "a?x=1#f", q is 1 and end is
    // 5, so three characters from index 2 are taken: "x=1".
    const qsizetype end = hash >= 0 ? hash : address.size();
    for (const QString &part : address.mid(q + 1, end - q - 1).split(u'&'))
        if (!part.isEmpty()) out.parts << part;
    out.tail = hash >= 0 ? address.mid(hash) : QString();
    return out;
}

// The address split at its query, also when it has none.
AttRawQuery attSplitQuery(const QString &address) {
    // Lets usableUrl() add parts to an address that has no query yet: the head stops before the
    // fragment, so added parts land in front of it.
    if (auto q = attRawQuery(address)) return *q;
    const qsizetype hash = address.indexOf(u'#');
    return AttRawQuery{hash < 0 ? address : address.left(hash), {}, hash < 0 ? QString() : address.mid(hash)};
}

// The decoded name, so that "s%69g=1" is found as "sig". A part without "=" is all name.
QString attRawName(const QString &part) {
    const qsizetype eq = part.indexOf(u'=');
    return QUrl::fromPercentEncoding((eq < 0 ? part : part.left(eq)).toUtf8());
}

QString attJoinRaw(const AttRawQuery &q) {
    return q.parts.isEmpty() ? q.head + q.tail : q.head + u'?' + q.parts.join(u'&') + q.tail;
}

// The first part with that name wins. A name without "=" gives an empty text, which is different
// from none, the answer for a missing parameter.
std::optional<QString> attQueryValue(const QString &address, const QString &name) {
    const auto q = attRawQuery(address);
    if (!q) return std::nullopt;
    for (const QString &part : q->parts)
        if (attRawName(part) == name) {
            const qsizetype eq = part.indexOf(u'=');
            return eq < 0 ? QString() : QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
        }
    return std::nullopt;
}

bool attTimedOut(const HttpFailure &f) {
    return f.kind() == HttpFailure::Kind::ConnectTimeout || f.kind() == HttpFailure::Kind::ReceiveTimeout ||
           f.kind() == HttpFailure::Kind::SendTimeout;
}

QString attSessionToken() { return Session::I().token(); }

// What one transfer came back with.
struct AttTransfer {
    int status = 0;
    QString contentType;
};

// Downloads `url` into `partPath`, following redirects; the session's
// authorisation goes only to own servers and never past a redirect to
// another host. Throws AttachmentException for transport failures.
QCoro::Task<AttTransfer> transferTo(QUrl url, QString partPath, FetchProgress progress) {
    bool auth = mayCarryBearer(url) && !attSessionToken().isEmpty();
    for (int hop = 0;; ++hop) {
        // Opened anew with Truncate on every hop, so nothing from an earlier answer precedes the
        // final one.
        QFile part(partPath);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(("could not write " + partPath).toStdString());
        HttpRequest req;
        req.url = url;
        req.headers = Api::I().headers(auth);
        setHeader(req.headers, "Accept", "*/*");
        req.connectTimeout = AttachmentFiles::kConnectTimeout;
        req.receiveTimeout = AttachmentFiles::kReceiveTimeout;
        req.streamed = true;
        QNetworkReply *raw = nullptr;
        try {
            raw = Api::I().http().start(req);
        } catch (const HttpFailure &) {
            throw AttachmentException(unreachableText());
        }
        // The deleter also runs when this coroutine throws or is destroyed while waiting. It
        // disconnects first, because the handlers refer to locals of this coroutine and abort()
        // emits signals. deleteLater() is needed since the reply may still be inside the signal
        // that resumed us.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            if (r->isRunning()) r->abort();
            r->deleteLater();
        });
        // 0 stands for a reply that carries no HTTP status.
        const auto statusOf = [raw] {
            const QVariant v = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            return v.isValid() ? v.toInt() : 0;
        };
        bool writeFailed = false;
        // The chunk is read before any test, so the body of a redirect is drained and dropped, not
        // stored. Bodies of error statuses are stored, as reasonText() needs them.
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &part, &writeFailed, statusOf] {
            const QByteArray chunk = raw->readAll();
            const int code = statusOf();
            if (writeFailed || chunk.isEmpty() || (code >= 300 && code < 400)) return;
            if (part.write(chunk) != chunk.size()) {
                // Set before abort(), which can emit finished at once and resume the coroutine;
                // the check after the wait must already see the flag.
                writeFailed = true;
                raw->abort();
            }
        });
        // Reported only for a 2xx status, so redirects and error pages do not move the bar. A
        // total below 1 means unknown and gives none; 512 of 2048 bytes gives 0.25.
        if (progress) {
            QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [progress, statusOf](qint64 got, qint64 total) {
                const int code = statusOf();
                if (code < 200 || code > 299) return;
                progress(total < 1 ? std::nullopt : std::optional<double>(double(got) / double(total)));
            });
        }
        // A reply that has already finished emits no further signal, so waiting for it would never
        // end.
        if (!raw->isFinished()) {
            auto finished = qCoro(raw, &QNetworkReply::finished);
            co_await std::move(finished);
        }
        // Must come before failureOf(): the abort() after a failed write would otherwise be
        // reported as a network failure.
        if (writeFailed) throw std::runtime_error(("could not write " + partPath).toStdString());
        if (auto failure = HttpClient::failureOf(raw, req))
            throw AttachmentException(attTimedOut(*failure) ? timedOutText() : unreachableText());
        // close() flushes what is still buffered, so a write error may show up only now. The
        // caller also needs the file closed before it measures and renames it.
        part.close();
        if (part.error() != QFileDevice::NoError) throw std::runtime_error(("could not write " + partPath).toStdString());

        const int status = statusOf();
        const QByteArray location = raw->rawHeader("Location");
        // A 304 or a redirect without "Location" has nowhere to go and is returned like any other
        // status.
        if (status >= 300 && status < 400 && !location.isEmpty() && status != 304) {
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            // Hops 0 to 4 may redirect, so five redirects are followed with six requests in all; a
            // redirect answering the sixth fails here.
            if (hop >= AttachmentFiles::kMaxRedirects || (next.scheme() != u"http" && next.scheme() != u"https"))
                throw AttachmentException(unreachableText());
            // The authorisation stays only on the same own host.
            auth = auth && next.host().compare(url.host(), Qt::CaseInsensitive) == 0 && mayCarryBearer(next);
            // Moved on only after `auth` was settled, as that compares the new host with the one
            // just left. Once dropped, the authorisation does not come back on later hops, even if
            // they lead to the first host again.
            url = next;
            continue;
        }
        // Lower case, because downloadFile() compares the type with a lower-case prefix.
        co_return AttTransfer{status, QString::fromUtf8(raw->rawHeader("Content-Type")).trimmed().toLower()};
    }
}

// The JSON object an answer holds; null when it holds none.
Json jsonObjectOf(const QByteArray &answer) {
    // Parsing with exceptions off: malformed text gives a discarded value, which is no object and
    // so ends as null.
    const Json decoded = Json::parse(answer.constData(), answer.constData() + answer.size(), nullptr, false);
    return decoded.is_object() ? decoded : Json();
}

// The server's error of a JSON answer: its "error", else its "message", as text.
std::optional<QString> jsonErrorDetail(const Json &decoded) {
    if (!decoded.is_object()) return std::nullopt;
    // The order gives "error" precedence. The presence of the name decides, so an empty text is
    // still a value and not none; downloadFile() counts that as a refusal too.
    for (const char *name : {"error", "message"})
        if (decoded.contains(name)) return asStr(decoded[name]);
    return std::nullopt;
}

// A file that cannot be opened reads as empty, which leaves reasonText() with the status alone.
QByteArray attReadAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Runs only as the shared job that fetch() starts per inflightKey(), which keeps two transfers
// from writing one ".part" file at the same time.
QCoro::Task<QString> downloadFile(QString address, QString name, FetchProgress progress) {
    qCDebug(lcAttachmentFiles) << "fetch" << name;
    const auto hit = AttachmentFiles::cached(address, name);
    qCDebug(lcAttachmentFiles) << "cache" << hit.has_value();
    if (hit) co_return *hit;

    // cacheDir() creates the folder, which a lookup does not. The name comes from the address as
    // given, not from the renewed one, so later lookups with the same address find the file.
    const QString finalPath = QDir(AttachmentFiles::cacheDir()).filePath(inflightKey(address, name));
    const QString partPath = finalPath + QStringLiteral(".part");
    // Whatever ends this download, no partial file stays behind.
    const auto dropPart = qScopeGuard([partPath] { QFile::remove(partPath); });

    auto renew = AttachmentFiles::usableUrl(address);
    QString url = co_await std::move(renew);
    // At most two rounds: the second happens only after a rejected signature.
    for (int attempt = 1;; ++attempt) {
        const QUrl target(url, QUrl::TolerantMode);
        if (!target.isValid() || (target.scheme() != u"http" && target.scheme() != u"https"))
            throw AttachmentException(unreachableText());
        auto transfer = transferTo(target, partPath, progress);
        const AttTransfer got = co_await std::move(transfer);
        const bool ok = got.status >= 200 && got.status <= 299;
        const qint64 size = QFileInfo(partPath).size();
        if (ok && got.contentType.startsWith(QLatin1String("application/json")) && size > 0) {
            // A JSON answer is the server's refusal only when it says so ("ok": false, an error or a
            // message); any other body is the file.
            const QByteArray answer = attReadAll(partPath);
            if (const Json decoded = jsonObjectOf(answer); answerRefused(decoded) || jsonErrorDetail(decoded)) {
                QFile::remove(partPath);
                throw AttachmentException(AttachmentFiles::reasonText(got.status, answer));
            }
        }
        if (ok) {
            // An empty body is a failure even with a 2xx status; stored, it would count as a miss
            // at every lookup.
            if (size <= 0) throw AttachmentException(emptyFileText());
            // QFile::rename() does not replace an existing file, so the target has to go first.
            // Renaming only a complete file keeps half a download from ever bearing the cached
            // name.
            QFile::remove(finalPath);  // an empty leftover of an earlier run
            if (!QFile::rename(partPath, finalPath))
                throw std::runtime_error(("could not move " + partPath).toStdString());
            // Completes the bar also when the total was unknown and only none was reported so far.
            if (progress) progress(1.0);
            co_return finalPath;
        }
        // Read before the file is removed, since the failure text below is made from it.
        const QByteArray answer = attReadAll(partPath);
        QFile::remove(partPath);
        // Without the signature only the session's authorisation is left to grant access, so the
        // retry needs a token. A 403 on attempt 1 with "sig=" goes round once more; a 403 on
        // attempt 2 falls through to the exception.
        if (attempt == 1 && (got.status == 401 || got.status == 403) && url.contains(QLatin1String("sig=")) &&
            !attSessionToken().isEmpty()) {
            url = AttachmentFiles::withoutSignature(url);
            continue;
        }
        throw AttachmentException(AttachmentFiles::reasonText(got.status, answer));
    }
}

// Waits for `future` at most `limit` on the clock in force; none on time-out.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, framework::Duration limit) {
    struct State : std::enable_shared_from_this<State> {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool timedOut = false;
        QFutureWatcher<T> watcher;
        framework::Timer timer;
        void resumeOnce(bool late) {
            // The timer and the watcher can both call; only the first may resume, as resuming a
            // coroutine twice is undefined behaviour.
            if (resumed) return;
            // The watcher or the timer that called lives on until this returns.
            const auto keep = this->shared_from_this();
            resumed = true;
            timedOut = late;
            // Both sources are silenced before resume(), because that runs the waiting coroutine
            // on from inside this very call.
            timer.stop();
            watcher.disconnect();
            handle.resume();
        }
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        QFuture<T> future;
        framework::Duration limit;
        // A future that is already finished skips the suspension, and `timedOut` stays false.
        bool await_ready() const { return future.isFinished(); }
        void await_suspend(std::coroutine_handle<> h) {
            state->handle = h;
            // The callbacks hold a plain pointer: a shared one stored in the state's own timer and
            // watcher would keep the state alive for good. The waiting coroutine owns the state
            // meanwhile.
            State *s = state.get();
            QObject::connect(&s->watcher, &QFutureWatcherBase::finished, &s->watcher, [s] { s->resumeOnce(false); });
            s->timer.setCallback([s] { s->resumeOnce(true); });
            s->timer.start(limit);
            // Comes last, so the connection and the timer are in place before the watcher can
            // report a finished future.
            s->watcher.setFuture(future);
        }
        void await_resume() const noexcept {}
    };
    auto state = std::make_shared<State>();
    Awaiter waiting{state, future, limit};
    co_await std::move(waiting);
    // A cancelled future or one that finished without a result also gives none, since result()
    // must not be called on it.
    if (state->timedOut || future.isCanceled() || future.resultCount() < 1) co_return std::nullopt;
    co_return future.result();
}

// Whether `png` is now the whole file at `path` (runs on a worker thread).
bool writeThumbFile(const QString &path, const QByteArray &png) {
    // QSaveFile writes to a temporary file and replaces `path` only in commit(). A failed or
    // interrupted write thus leaves no partial PNG, which thumbJob() would take for a finished
    // thumbnail because its size is above 0.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(png) == png.size() && out.commit();
}

// The PNG of the file's first page, or empty bytes when it has none.
QCoro::Task<QByteArray> renderThumb(QString file) {
    const AttachmentFiles::PdfRenderer &hook = rendererHook();
    QFuture<QByteArray> rendering;
    // A hook set from outside wins, then the renderer program if there is one, then a worker
    // thread of this process.
    if (hook)
        rendering = hook(file, AttachmentFiles::kThumbWidth);
    else if (!PdfThumbProcesses::program().isEmpty())
        rendering = PdfThumbProcesses::render(file, AttachmentFiles::kThumbWidth, AttachmentFiles::kThumbMinHeight,
                                              AttachmentFiles::kThumbMaxHeight);
    else
        rendering = QtConcurrent::run(framework::workers(), &AttachmentFiles::renderFirstPage, file, AttachmentFiles::kThumbWidth);
    // Two steps, opening and rendering, at 20 s each: 40 s for both together.
    auto waiting = awaitWithin(rendering, AttachmentFiles::kPdfStepTimeout * 2);
    std::optional<QByteArray> png = co_await std::move(waiting);
    // None means the time ran out or the render gave no result, which differs from empty bytes,
    // the renderer's own answer that it has no picture. A render on a worker thread cannot be
    // cancelled and runs to its end unheard.
    if (!png) {
        // A renderer process that is still at it ends here.
        rendering.cancel();
        throw std::runtime_error("the PDF did not render in time");
    }
    co_return *std::move(png);
}

QCoro::Task<std::optional<QString>> thumbJob(QString address, QString name) {
    const QString cacheKey = AttachmentFiles::key(address);
    const QString thumbPath = QDir(AttachmentFiles::thumbsDir()).filePath(cacheKey + QStringLiteral(".png"));
    // size() is 0 for a missing file too, so one test covers missing and empty. A thumbnail left
    // by an earlier run is reused here with no download.
    if (QFileInfo(thumbPath).size() > 0) {
        readyTable()[cacheKey] = thumbPath;
        co_return thumbPath;
    }
    // Called without LocalFile::OwnPending, so a local address throws here and ends as no
    // thumbnail.
    auto fetching = AttachmentFiles::fetch(address, name);
    const QString file = co_await std::move(fetching);
    // Not being a PDF is an ordinary result, so it returns none without the warning an exception
    // would log.
    if (!AttachmentFiles::looksLikePdf(file)) co_return std::nullopt;
    qCDebug(lcAttachmentFiles) << "thumb render" << name;
    // Handed over as a function and not as a started task, so the render and its 40 s limit begin
    // when the queue calls it, not while it waits for a slot.
    std::function<QCoro::Task<QByteArray>()> render = [file] { return renderThumb(file); };
    auto slot = renderSlots().run(std::move(render));
    const QByteArray png = co_await std::move(slot);
    if (png.isEmpty()) co_return std::nullopt;
    // Written by a worker once the render's slot is free for the next one:
    // the save waits for the disk, which can take longer than a render.
    auto writing = awaitWithin(QtConcurrent::run(framework::workers(), &writeThumbFile, thumbPath, png),
                               AttachmentFiles::kPdfStepTimeout);
    // Two levels: no value means the write did not end within 20 s, false means it ended and
    // failed.
    const std::optional<bool> written = co_await std::move(writing);
    if (!written) throw std::runtime_error(("could not write " + thumbPath + " in time").toStdString());
    if (!*written) throw std::runtime_error(("could not write " + thumbPath).toStdString());
    // Entered only after the file was committed, so thumbIfReady() does not name a picture that is
    // still being written.
    readyTable()[cacheKey] = thumbPath;
    co_return thumbPath;
}

// Turns every failure into a warning and none, so whoever waits for a thumbnail gets no exception
// from the download or the render.
QCoro::Task<std::optional<QString>> loggedThumbJob(QString address, QString name) {
    try {
        auto job = thumbJob(address, name);
        co_return co_await std::move(job);
    } catch (...) {
        qCWarning(lcAttachmentFiles).noquote() << QStringLiteral("PDF thumbnail failed (%1): %2")
                                                      .arg(name, framework::describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

namespace {

// The folder `name` under the temporary folder, created when missing.
QString attFolder(const QString &name) {
    const QString dir = QDir(platform::AppPaths::temporary()).filePath(name);
    QDir().mkpath(dir);
    return dir;
}

// The cache folder's path, which may not exist yet.
QString cacheFolderPath() { return platform::AppPaths::temporary() + QStringLiteral("/attachments"); }

} // namespace

// Must name the same folder as cacheFolderPath(); otherwise downloads would be stored where
// cachedFile() never looks.
QString AttachmentFiles::cacheDir() { return attFolder(QStringLiteral("attachments")); }

QString AttachmentFiles::thumbsDir() { return attFolder(QStringLiteral("attachment_thumbs")); }

bool AttachmentFiles::isLocal(const QString &address) {
    // A drive letter: one ASCII letter, ":" and a slash or backslash.
    const auto isDrive = [&address] {
        // The slash is required: "C:/a" and "C:\a" are drives, "C:a" is not. The size test comes
        // first and guards the three index reads.
        if (address.size() < 3 || address[1] != u':' || (address[2] != u'\\' && address[2] != u'/')) return false;
        const char16_t c = address[0].unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    return address.startsWith(QLatin1String("file://")) || address.startsWith(u'/') || isDrive() || isUncPath(address);
}

QString AttachmentFiles::key(const QString &address) {
    // Asked for the same few addresses again and again (every cache lookup,
    // every card): the parse and the digest are remembered, per thread.
    constexpr qsizetype kRemembered = 4096;
    // One map per thread, so no lock is needed when workers ask for keys as well.
    thread_local QHash<QString, QString> known;
    if (const auto it = known.constFind(address); it != known.cend()) return it.value();
    const QByteArray digest =
        QCryptographicHash::hash(stableImageCacheKey(address).toUtf8(), QCryptographicHash::Md5).toHex();
    // The first 16 of the 32 hex digits. The key is part of file names on disk, so changing how it
    // is made leaves every cached file and thumbnail unfound.
    const QString k = QString::fromLatin1(digest.left(16));
    // A full memory is emptied as a whole; that costs only computing the keys again.
    if (known.size() >= kRemembered) known.clear();
    known.insert(address, k);
    return k;
}

// Replaces everything but ASCII letters, digits, "_", "." and "-": "relatório 1.pdf" becomes
// "relat_rio_1.pdf". Different names can therefore come out equal. Dots stay, so the result is
// meant to stand behind the key that inflightKey() puts in front.
QString AttachmentFiles::safeName(const QString &name) {
    QString out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '-';
        out += safe ? QChar(c) : QChar(u'_');
        // One character, one "_": a surrogate pair stands for one.
        if (QChar::isHighSurrogate(c) && i + 1 < n && name[i + 1].isLowSurrogate()) ++i;
    }
    // Keeps the end and not the beginning, so the file extension survives.
    if (out.size() > 90) out = out.right(90);
    return out.isEmpty() ? QStringLiteral("anexo") : out;
}

std::optional<QString> AttachmentFiles::cached(const QString &address, const QString &name, LocalFile local) {
    if (isLocal(address)) {
        if (isUncPath(address) || local != LocalFile::OwnPending) return std::nullopt;
        const QString path = localPathOf(address);
        // The user's own file is given as it is, even when empty; the size rule applies only to
        // the cache.
        return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
    }
    return cachedFile(inflightKey(address, name));
}

QCoro::Task<QString> AttachmentFiles::fetch(QString address, QString name, FetchProgress progress, LocalFile local) {
    // Local files pass by the cache and the job table: they are read in place and never copied.
    if (isLocal(address)) co_return readableLocal(address, local);
    const QString k = inflightKey(address, name);
    // A file in the cache while no download of it runs: at once, with no job to share.
    if (!downloadsTable().contains(k))
        if (auto hit = cachedFile(k)) co_return *std::move(hit);
    // The entry goes when its download ends, so a failed download is tried again.
    auto job = sharedJobFor<QString>(downloadsTable(), k, [&] { return downloadFile(address, name, std::move(progress)); },
                                     [k] { downloadsTable().erase(k); }, QStringLiteral("attachment download"));
    DownloadJob::Waiter waiter(job);
    co_return co_await std::move(waiter);
}

bool AttachmentFiles::isExpired(const QString &address) {
    if (!QUrl(address, QUrl::TolerantMode).isValid()) return false;
    const auto expires = attQueryValue(address, QStringLiteral("expires"));
    if (!expires) return false;
    bool ok = false;
    const qint64 seconds = expires->trimmed().toLongLong(&ok);
    // A missing, unreadable or non-positive "expires" counts as not expired, so the address is
    // used as it stands.
    if (!ok || seconds <= 0) return false;
    const qint64 nowMs = framework::Clock::I().wallMicros() / 1000;
    // `seconds` counts from the epoch and is compared in milliseconds. With the clock at 1,000,000
    // ms the limit is 1,060,000: "expires=1059" is due for renewal, "expires=1060" is not yet.
    return seconds * 1000 < nowMs + kExpiryMarginMs;
}

QString AttachmentFiles::withoutSignature(const QString &address) {
    if (!QUrl(address, QUrl::TolerantMode).isValid()) return address;
    auto q = attRawQuery(address);
    if (!q) return address;
    // Names are compared decoded, the other parts stay untouched: "a?sig=x&id=7&expires=9#p"
    // becomes "a?id=7#p".
    q->parts.removeIf([](const QString &part) {
        const QString n = attRawName(part);
        return n == u"sig" || n == u"expires";
    });
    return attJoinRaw(*q);
}

// Renewal is an attempt only: a refusal, an odd answer or an exception gives back the address as
// it came, and the download itself then shows whether it still works.
QCoro::Task<QString> AttachmentFiles::usableUrl(QString address) {
    // Only own servers are asked for a new address, and only when the old one is about to run out;
    // otherwise no request is made.
    if (isLocal(address) || !isExpired(address) || !isOwnHost(address)) co_return address;
    try {
        const QString bare = withoutSignature(address);
        HttpRequest req;
        req.url = QUrl(bare + (bare.contains(u'?') ? QStringLiteral("&json=1") : QStringLiteral("?json=1")));
        req.headers = Api::I().headers(mayCarryBearer(req.url));
        req.receiveTimeout = kRenewTimeout;
        auto sending = Api::I().http().send(std::move(req));
        const HttpResponse answer = co_await std::move(sending);
        if (answer.status != 200) co_return address;
        const Json decoded = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
        if (decoded.is_discarded() || !decoded.is_object() || !decoded.contains("url")) co_return address;
        const QString renewed = asStr(decoded["url"]);
        // Filters out an empty or relative text, which could not be fetched as it stands.
        if (!renewed.startsWith(QLatin1String("http"))) co_return address;
        AttRawQuery fresh = attSplitQuery(renewed);
        const AttRawQuery given = attSplitQuery(address);
        // These parameters belong to the caller's request, so the given ones override the
        // server's: "name=a" replaces a fresh "name=b" in place, or is appended when the fresh
        // address has none. Whole parts are copied, so their escapes stay as written.
        for (const char *carried : {"download", "name", "ack"}) {
            const QString n = QString::fromLatin1(carried);
            const auto mine = std::find_if(given.parts.cbegin(), given.parts.cend(),
                                           [&n](const QString &p) { return attRawName(p) == n; });
            if (mine == given.parts.cend()) continue;
            const auto theirs = std::find_if(fresh.parts.begin(), fresh.parts.end(),
                                             [&n](const QString &p) { return attRawName(p) == n; });
            if (theirs != fresh.parts.end()) *theirs = *mine;
            else fresh.parts << *mine;
        }
        co_return attJoinRaw(fresh);
    } catch (...) {
        qCDebug(lcAttachmentFiles) << "renewal failed:" << framework::describeError(std::current_exception());
    }
    co_return address;
}

// For 401, 403 and 404 the answer is ignored in favour of a fixed text. Other statuses show the
// number and the server's own words, as in "HTTP 500 (disk full)", or just "HTTP 500" when the
// answer holds none. A refusal sent with status 200 comes through here too.
QString AttachmentFiles::reasonText(int status, const QByteArray &answer) {
    switch (status) {
    case 401:
        return tr("Sessão expirada. Entre de novo.", "セッションの有効期限が切れました。再ログインしてください。",
                  "Session expired. Please sign in again.");
    case 403:
        return tr("Você não tem acesso a este arquivo.", "このファイルへのアクセス権がありません。",
                  "You do not have access to this file.");
    case 404:
        return tr("Arquivo não encontrado no servidor.", "サーバーにファイルが見つかりません。", "File not found on the server.");
    default: break;
    }
    const QString detail = jsonErrorDetail(jsonObjectOf(answer)).value_or(QString());
    // The detail is filled in last, so a "%1" inside the server's text is not taken for a
    // placeholder.
    return detail.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : QStringLiteral("HTTP %1 (%2)").arg(status).arg(detail);
}

bool AttachmentFiles::looksLikePdf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(1024);
    qCDebug(lcAttachmentFiles) << "head" << head.size();
    f.close();
    // Latin-1 maps each byte to one character, so binary bytes ahead of the marker do not disturb
    // the search.
    return QString::fromLatin1(head).contains(QLatin1String("%PDF-"));
}

QCoro::Task<std::optional<QString>> AttachmentFiles::pdfThumb(QString address, QString name, qint64 sizeBytes) {
    // Decided from the size the caller states, before anything is downloaded. Exactly 20 MiB,
    // 20,971,520 bytes, still passes.
    if (sizeBytes > kMaxThumbSourceBytes) co_return std::nullopt;
    // Kept for the run: a failed thumbnail is not tried again.
    auto job = sharedJobFor<std::optional<QString>>(thumbsTable(), key(address), [&] { return loggedThumbJob(address, name); }, {},
                                                    QStringLiteral("attachment thumbnail"));
    ThumbJob::Waiter waiter(job);
    co_return co_await std::move(waiter);
}

// Looks only in memory and never at the disk, so a thumbnail from an earlier run appears here only
// after pdfThumb() has found it.
std::optional<QString> AttachmentFiles::thumbIfReady(const QString &address) {
    const auto &ready = readyTable();
    const auto it = ready.find(key(address));
    if (it == ready.end()) return std::nullopt;
    return it->second;
}

// Takes effect from the next render on; one that is already running keeps the renderer it started
// with.
void AttachmentFiles::setPdfRenderer(PdfRenderer renderer) { rendererHook() = std::move(renderer); }

int AttachmentFiles::rendersRunning() { return renderSlots().running(); }

// Works on the calling thread and returns when the page is done, which is why renderThumb() hands
// it to a worker.
QByteArray AttachmentFiles::renderFirstPage(const QString &path, int width) {
    return renderPdfFirstPage(path, width, kThumbMinHeight, kThumbMaxHeight);
}

} // namespace zelto
