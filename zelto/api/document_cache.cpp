/*
 * Downloads documents into cache files and lets callers that want the same file share one running
 * transfer. A fetch finds or starts a job in a table keyed by cache path, joins it and suspends;
 * the job follows redirects, streams each answer into a partial file, renames that when complete,
 * then wakes its callers, who read the stored path or exception. Cancelling callers are released
 * singly, and the transfer is cancelled once nobody is left. Table and jobs have no lock, so
 * everything here must run on one thread.
 */
#include "zelto/api/document_cache.h"

#include "zelto/core/api.h"
#include "zelto/core/own_host.h"
#include "zelto/core/session.h"

#include "framework/task.h"
#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <coroutine>
#include <list>
#include <map>
#include <memory>

namespace zelto {

Q_LOGGING_CATEGORY(lcDocuments, "zelto-documents")

double DocProgress::fraction() const {
    // A total below 1 must not reach the division. The clamp covers a body longer than announced:
    // 300 of 200 bytes gives 1.0, not 1.5.
    if (total < 1) return -1.0;
    return std::clamp(static_cast<double>(received) / static_cast<double>(total), 0.0, 1.0);
}

namespace {

// A full slice is twice the 128 KiB progress step and is followed by one report, not two.
constexpr qint64 kDocSlice = 256 * 1024;
constexpr qint64 kDocReadBuffer = 4 * 1024 * 1024;

// One caller of a shared transfer.
struct DocParty {
    CancelHandle cancel;
    DocumentCache::ProgressFn progress;
    // Meaningful only while waiting is true; resume clears both before the caller runs.
    std::coroutine_handle<> handle;
    bool waiting = false;
    bool cancelled = false;
};

// One transfer and the callers that await it.
struct DocJob {
    QString key;
    std::list<std::shared_ptr<DocParty>> parties;
    // Kept for a caller that joins late, who is shown this state at once.
    std::optional<DocProgress> last;
    bool done = false;
    // By the time done is set, either this or error holds the outcome.
    std::optional<QString> value;
    std::exception_ptr error;
    // Handed to the requests in place of a caller's token, so one caller's cancellation can't end
    // the transfer for the others.
    CancelHandle own = std::make_shared<CancelToken>();
    framework::Timer check;

    void report(DocProgress p) {
        last = p;
        const auto listeners = parties;  // a callback may cancel
        for (const auto &party : listeners)
            if (!party->cancelled && party->progress) party->progress(p);
    }
    // Callers that cancelled leave at once; the transfer stops when none is left.
    void sweep() {
        // The list is put in order first and callers are resumed last, because a resumed caller
        // runs inline and may call fetch again. By then the job's own token is already cancelled
        // if nobody was left, so such a caller waits for the end instead of joining a dying
        // transfer.
        std::vector<std::shared_ptr<DocParty>> leaving;
        for (auto it = parties.begin(); it != parties.end();) {
            if ((*it)->cancel && (*it)->cancel->isCancelled()) {
                (*it)->cancelled = true;
                leaving.push_back(*it);
                it = parties.erase(it);
            } else {
                ++it;
            }
        }
        if (!leaving.empty() && parties.empty() && !done) own->cancel();
        for (const auto &p : leaving) resume(p);
    }
    static void resume(const std::shared_ptr<DocParty> &p) {
        if (!p->waiting) return;
        p->waiting = false;
        // The handle is taken out before the call, since the caller may run to its end inside it.
        std::exchange(p->handle, {}).resume();
    }
    void finish() {
        done = true;
        check.stop();
        // Emptied before anyone is resumed, so callers running inline can't disturb the loop.
        const auto left = std::exchange(parties, {});
        for (const auto &p : left) resume(p);
    }
};

// Suspends one caller until finish or sweep resumes it. It shares ownership of job and party,
// which keeps both alive after the job has left the table.
struct DocWait {
    std::shared_ptr<DocJob> job;
    std::shared_ptr<DocParty> party;
    DocWait(std::shared_ptr<DocJob> j, std::shared_ptr<DocParty> p) : job(std::move(j)), party(std::move(p)) {}
    DocWait(const DocWait &) = delete;
    DocWait(DocWait &&) = default;
    ~DocWait() {
        // The party is null in a DocWait that was moved from, hence the test.
        if (party) party->waiting = false;  // a caller destroyed while waiting leaves no handle behind
    }
    // In both cases the wake-up has already passed, so suspending now would wait for ever.
    bool await_ready() const noexcept { return job->done || party->cancelled; }
    void await_suspend(std::coroutine_handle<> h) {
        party->handle = h;
        party->waiting = true;
    }
    void await_resume() const noexcept {}
};

std::map<QString, std::shared_ptr<DocJob>> &docJobs() {
    // Allocated once and not deleted, so no destructor empties the table at program exit.
    static auto *table = new std::map<QString, std::shared_ptr<DocJob>>();
    return *table;
}

// What one request came back with.
struct DocAnswer {
    int status = 0;
    QByteArray location;
    std::optional<HttpFailure> failure;
    bool refusedHtml = false;
    bool changed = false;    // a 206 of another version of the document
    bool fileError = false;
    // Includes the bytes held before a resume, so it can be compared with total directly.
    qint64 received = 0;
    qint64 total = 0;
    bool totalKnown = false;
};

QByteArray docReadSmall(const QString &path) {
    QFile f(path);
    // A missing file reads as empty, which the caller treats as having no validator.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1024).trimmed();
}

// The user's documents are the user's alone (the folder is too).
void docOwnerOnly(QFileDevice &f) {
    if (!f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        qCWarning(lcDocuments) << "could not restrict access to" << f.fileName();
}

void docWriteSmall(const QString &path, const QByteArray &bytes) {
    // Nothing to store removes the old file too; otherwise a validator of an earlier version would
    // stay beside the new partial file.
    if (bytes.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    docOwnerOnly(f);
    // Without commit the QSaveFile leaves the previous content untouched, so a short write never
    // replaces it.
    if (f.write(bytes) == bytes.size()) f.commit();
}

bool docNameIsHtml(const QString &name) {
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".htm"));
}

// One GET of the document. A 200 or 206 answer streams into the partial
// file (appended when the server resumes from `held`); any other answer is
// read and dropped.
QCoro::Task<DocAnswer> docRequest(DocJob *job, HttpRequest req, qint64 held, QString partPath, QString validatorPath,
                                  QByteArray validator, qint64 expected, bool htmlOk) {
    DocAnswer a;
    QNetworkReply *raw = nullptr;
    try {
        raw = Api::I().http().start(req);
    } catch (const HttpFailure &f) {
        // A failure to start is returned like one during the transfer, so docTransfer handles both
        // in one place.
        a.failure = f;
        co_return a;
    }
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
        // Disconnecting comes first because abort emits signals, and the lambdas below refer to
        // locals that are destroyed before this reply is.
        QObject::disconnect(r, nullptr, nullptr, nullptr);
        if (r->isRunning()) r->abort();
        r->deleteLater();
    });
    // Documents are large and written straight to disk: the reply may hold
    // more unread than the transport's default, so the network thread keeps
    // reading while this thread writes instead of waiting for it slice by slice.
    raw->setReadBufferSize(kDocReadBuffer);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw] { raw->setReadBufferSize(kDocReadBuffer); });
    QFile file(partPath);
    bool decided = false, writing = false;
    qint64 reported = 0;
    // Judges the answer once, as soon as its headers are known, and sets writing only if the body
    // is to be stored. On an early return writing stays false and onData discards the body.
    const auto decide = [&] {
        decided = true;
        const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.status = code.isValid() ? code.toInt() : 0;
        a.location = raw->rawHeader("Location");
        if (a.status != 200 && a.status != 206) return;
        // HTML is accepted only for a name ending in .html or .htm; otherwise a web page would be
        // cached as the document.
        if (!htmlOk && raw->rawHeader("Content-Type").trimmed().toLower().startsWith("text/html")) {
            a.refusedHtml = true;
            return;
        }
        // A 200 despite held bytes carries the whole document, so the file is then started from
        // zero instead of appended to.
        const bool resume = a.status == 206 && held > 0;
        const QByteArray etag = raw->rawHeader("ETag").trimmed();
        // Compared only if the stored validator is a strong ETag, which begins with a quote; a
        // stored date is skipped here.
        if (resume && validator.startsWith('"') && !etag.isEmpty() && etag != validator) {
            a.changed = true;
            return;
        }
        if (!resume) {
            QFile::remove(partPath);
            // A strong ETag, else the date, lets the next fetch resume only this version.
            const QByteArray lastModified = raw->rawHeader("Last-Modified").trimmed();
            // A weak tag such as W/"5" begins with W, so the date is stored instead, and without a
            // date the validator file is removed.
            docWriteSmall(validatorPath, etag.startsWith('"') ? etag : lastModified);
        }
        bool lengthOk = false;
        const qint64 length = raw->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
        const qint64 contentLength = lengthOk && length >= 0 ? length : -1;
        std::optional<qint64> rangeTotal;
        if (resume) {
            static const QRegularExpression totalRe(QStringLiteral("/(\\d+)\\s*$"));
            const auto m = totalRe.match(QString::fromLatin1(raw->rawHeader("Content-Range")));
            if (m.hasMatch()) rangeTotal = m.captured(1).toLongLong();
        }
        // A resumed answer's length covers only the rest: 500 held and a Content-Length of 500
        // make 1000. The caller's expected size is a last resort for progress, and totalKnown then
        // stays false so that completeness isn't judged by it.
        if (rangeTotal) a.total = *rangeTotal;
        else if (contentLength > 0) a.total = contentLength + (resume ? held : 0);
        else a.total = expected;
        a.totalKnown = rangeTotal.has_value() || contentLength >= 1;
        a.received = resume ? held : 0;
        if (!file.open(resume ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
            a.fileError = true;
            raw->abort();
            return;
        }
        docOwnerOnly(file);
        writing = true;
        reported = a.received;
        job->report({a.received, a.total});
    };
    const auto onData = [&] {
        if (!decided) decide();
        if (!writing) {
            // Read and dropped, because an unread body would fill the limited read buffer and hold
            // up the end of the reply.
            raw->readAll();
            return;
        }
        while (raw->bytesAvailable() > 0 && !job->own->isCancelled()) {
            const QByteArray chunk = raw->read(kDocSlice);
            if (file.write(chunk) != chunk.size()) {
                a.fileError = true;
                // Later data is then drained, not written after a gap.
                writing = false;
                raw->abort();
                return;
            }
            a.received += chunk.size();
            if (a.received - reported >= DocumentCache::kProgressStepBytes) {
                reported = a.received;
                job->report({a.received, a.total});
            }
        }
        // Looks for cancelled callers as data comes in; the job's timer does so while none comes.
        job->sweep();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        if (!decided) decide();
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, onData);
    // A reply that has already finished won't emit the signal again, so awaiting it would hang.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Makes up for signals that came before the handlers were connected, including data still
    // waiting in the reply.
    if (!decided && raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) decide();
    if (writing && raw->bytesAvailable() > 0) onData();
    a.failure = HttpClient::failureOf(raw, req);
    if (file.isOpen()) {
        file.flush();
        file.close();
        // Writes are buffered, so a full disk may show only at the flush, after the bytes were
        // already counted as received.
        if (file.error() != QFileDevice::NoError) a.fileError = true;
    }
    co_return a;
}

void removeHeader(HeaderList &headers, const QByteArray &name) {
    headers.removeIf([&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QCoro::Task<QString> docTransfer(DocJob *job, QString address, QString name, qint64 expected) {
    const QString cachePath = DocumentCache::cacheFile(address, name);
    const QString partPath = cachePath + QStringLiteral(".part");
    const QString validatorPath = DocumentCache::validatorFile(cachePath);
    for (;;) {  // again after a 416 or a changed document: the partial file is gone then
        const QFileInfo cached(cachePath);
        // With no expected size any cached copy will do. If 1000 is expected and 900 are cached,
        // the document is fetched again, and the old copy stays until the new one is complete.
        if (cached.isFile() && (expected <= 0 || cached.size() == expected)) {
            job->report({cached.size(), cached.size()});
            co_return cachePath;
        }
        const QFileInfo partInfo(partPath);
        const qint64 held = partInfo.isFile() ? partInfo.size() : 0;
        const QByteArray validator = held > 0 ? docReadSmall(validatorPath) : QByteArray();
        // Read before the request, so a 401 is reported against the token in force when this
        // attempt began.
        const QString token = Session::I().token();

        QUrl url(address, QUrl::TolerantMode);
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
            throw ApiException(0, QStringLiteral("invalid document address"));
        bool auth = mayCarryBearer(url);
        DocAnswer a;
        for (int hop = 0;; ++hop) {
            HttpRequest req;
            req.url = url;
            req.headers = Api::I().headers(auth);
            removeHeader(req.headers, "Accept");
            // Offsets and lengths must count the bytes as stored; a compressed body would not fit
            // the size of the partial file.
            setHeader(req.headers, "Accept-Encoding", "identity");
            if (held > 0) {
                setHeader(req.headers, "Range", "bytes=" + QByteArray::number(held) + '-');
                if (!validator.isEmpty()) setHeader(req.headers, "If-Range", validator);
            }
            Api::I().addRevaveCookie(req.headers, url.toString(QUrl::FullyEncoded));
            req.connectTimeout = DocumentCache::kConnectTimeout;
            req.receiveTimeout = DocumentCache::kReceiveTimeout;
            req.streamed = true;
            req.maxResponseBytes = std::nullopt;
            req.cancel = job->own;
            auto requesting = docRequest(job, req, held, partPath, validatorPath, validator, expected, docNameIsHtml(name));
            a = co_await std::move(requesting);
            // Rethrown as HttpFailure before the status is looked at, since fetch recognises a
            // cancellation by that type and kind.
            if (a.failure && a.failure->kind() == HttpFailure::Kind::Cancelled) throw *a.failure;
            if (a.status >= 300 && a.status < 400 && a.status != 304 && !a.location.isEmpty()) {
                const QUrl next = url.resolved(QUrl::fromEncoded(a.location));
                // Hops count from 0, so five redirects are followed and the sixth throws.
                if (hop >= DocumentCache::kMaxRedirects || (next.scheme() != u"http" && next.scheme() != u"https"))
                    throw ApiException(a.status, QStringLiteral("HTTP %1").arg(a.status));
                // The token stays only while the redirects stay on the same own host.
                auth = auth && next.host().compare(url.host(), Qt::CaseInsensitive) == 0 && mayCarryBearer(next);
                url = next;
                continue;
            }
            break;
        }
        if (a.status == 0) throw ApiException(0, a.failure ? a.failure->message() : QStringLiteral("no answer"));
        if (a.status == 401) {
            SessionExpiryBus::reportUnauthorized(token);
            throw ApiException(401, QStringLiteral("HTTP 401"));
        }
        // Both cases need held bytes. Once the partial file is gone the next round asks for the
        // whole document, so neither can recur.
        if ((a.status == 416 && held > 0) || a.changed) {
            qCDebug(lcDocuments) << "partial file no longer fits, starting over:" << name;
            QFile::remove(partPath);
            QFile::remove(validatorPath);
            continue;
        }
        if (a.status != 200 && a.status != 206) throw ApiException(a.status, QStringLiteral("HTTP %1").arg(a.status));
        if (a.refusedHtml)
            throw ApiException(a.status, QStringLiteral("HTTP %1: a web page instead of the document").arg(a.status));
        // Tested before the failure, because a failed write aborts the reply and would otherwise
        // be reported as a transport problem.
        if (a.fileError) throw ApiException(0, QStringLiteral("could not write %1").arg(partPath));
        const QString incomplete = QStringLiteral("incomplete %1/%2").arg(a.received).arg(a.total);
        if (a.failure) {
            // A connection that ended before the announced length is a short body.
            if (a.failure->kind() == HttpFailure::Kind::Connection && a.totalKnown && a.received < a.total)
                throw ApiException(0, incomplete);
            throw ApiException(0, a.failure->message());
        }
        // Without a length the server's proper end of the body is the end.
        if (a.totalKnown && a.received != a.total) throw ApiException(0, incomplete);
        // QFile::rename doesn't overwrite, so an outdated copy has to go first.
        QFile::remove(cachePath);
        if (!QFile::rename(partPath, cachePath)) throw ApiException(0, QStringLiteral("could not move %1").arg(partPath));
        QFile::remove(validatorPath);
        // Taken from the file, so the last report is complete even if the server announced no
        // length.
        const qint64 length = QFileInfo(cachePath).size();
        job->report({length, length});
        co_return cachePath;
    }
}

QCoro::Task<void> runDocJob(std::shared_ptr<DocJob> job, QString address, QString name, qint64 expected) {
    try {
        auto transferring = docTransfer(job.get(), address, name, expected);
        job->value = co_await std::move(transferring);
    } catch (...) {
        job->error = std::current_exception();
    }
    auto &table = docJobs();
    // The job leaves the table before its callers wake, as one of them may fetch the same document
    // inline and must not find a finished job.
    if (const auto it = table.find(job->key); it != table.end() && it->second == job) table.erase(it);
    job->finish();
}

HttpFailure docCancelled() { return HttpFailure(HttpFailure::Kind::Cancelled, QStringLiteral("cancelled")); }

} // namespace

QString DocumentCache::dir() { return platform::AppPaths::cache(QStringLiteral("documents")); }

QString DocumentCache::cacheFile(const QString &address, const QString &name) {
    // Twelve hex digits of the address's hash keep apart documents that share a name.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex()).left(12);
    QString safe = name;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        // "Q1 plan.pdf" becomes "Q1_plan.pdf".
        if (!keep) c = u'_';
    }
    // Cutting from the left keeps the extension: a 70-character name loses its first 10.
    if (safe.size() > kMaxNameChars) safe = safe.right(kMaxNameChars);
    return QDir(dir()).filePath(hash + u'_' + safe);
}

QString DocumentCache::validatorFile(const QString &cachePath) { return cachePath + QStringLiteral(".part.validator"); }

int DocumentCache::transfersRunning() { return static_cast<int>(docJobs().size()); }

QCoro::Task<QString> DocumentCache::fetch(QString address, QString name, qint64 expectedSize, ProgressFn progress,
                                          CancelHandle cancel) {
    for (;;) {
        if (cancel && cancel->isCancelled()) throw docCancelled();
        const QString key = cacheFile(address, name);
        auto &table = docJobs();
        std::shared_ptr<DocJob> job;
        if (const auto it = table.find(key); it != table.end()) job = it->second;
        if (job && job->own->isCancelled()) {
            // The transfer is stopping because all its callers left: let it end, then start afresh.
            auto party = std::make_shared<DocParty>();
            job->parties.push_back(party);
            DocWait ending(job, party);
            co_await std::move(ending);
            continue;
        }
        auto party = std::make_shared<DocParty>();
        party->cancel = cancel;
        party->progress = progress;
        const bool starting = !job;
        if (starting) {
            job = std::make_shared<DocJob>();
            job->key = key;
            table.emplace(key, job);
        }
        // Joined before the job starts, because a QCoro task runs at once up to its first
        // suspension. With a cached file the job is finished before the wait below begins, and
        // done keeps that wait from suspending.
        job->parties.push_back(party);
        if (starting) {
            // A plain pointer is enough, since the job owns the timer; a shared one would make the
            // job keep itself alive.
            DocJob *raw = job.get();
            job->check.setCallback([raw] { raw->sweep(); });
            job->check.start(kCancelCheck, true);
            framework::detach(runDocJob(job, address, name, expectedSize), QStringLiteral("document fetch"));
        } else if (job->last && progress) {
            progress(*job->last);
        }
        DocWait waiting(job, party);
        co_await std::move(waiting);
        if (party->cancelled) throw docCancelled();
        if (job->value) {
            const QString path = *job->value;  // a copy: every caller of the transfer gets it
            co_return path;
        }
        try {
            std::rethrow_exception(job->error);
        } catch (const HttpFailure &f) {
            // The transfer stopped for another caller's cancellation: this one goes on.
            if (f.kind() == HttpFailure::Kind::Cancelled && !(cancel && cancel->isCancelled())) continue;
            throw;
        }
    }
}

} // namespace zelto
