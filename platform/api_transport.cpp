/*
 * Sends HTTP requests through one QNetworkAccessManager and turns each outcome into an
 * HttpResponse or an HttpFailure. start() builds the request, hangs a time-out watch on the reply
 * and registers it with the cancel handle; send() and download() call it, take the body as it
 * arrives and wait for the end. Cancelling, a time-out and the size limit each write their reason
 * into the reply's zelto_failure property before they abort it, and failureOf() reads that
 * property ahead of Qt's own error. Forms with large files on disk go through StreamedUpload
 * instead, under the same cancel handle.
 */
#include "platform/api_transport.h"

#include "platform/streamed_upload.h"

#include <QCoroSignal>
#include <QFile>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

#include <atomic>
#include <stdexcept>

namespace platform {

Q_LOGGING_CATEGORY(lcHttp, "zelto-http")

// ---- headers and encoding

std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name) {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

void setHeader(HeaderList &headers, const QByteArray &name, const QByteArray &value) {
    for (auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    headers.emplaceBack(name, value);
}

void appendFormEncoded(QByteArray &out, const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    // Room for a quarter more than the raw bytes is only a guess: an escaped byte grows from one
    // to three, so 100 bytes with 12 escapes (124) still fit in 125, and more escapes make the
    // array grow.
    out.reserve(out.size() + utf8.size() + utf8.size() / 4);
    for (const char ch : utf8) {
        // A plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // index outside the hex table. An "é" (C3 A9) comes out as %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            // A literal plus sign ends up here as %2B, so it cannot be confused with the "+" that
            // stands for a space.
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
}

QByteArray encodeForm(const FormFields &fields) {
    QByteArray out;
    bool first = true;
    for (const auto &f : fields) {
        if (!first) out.append('&');
        first = false;
        appendFormEncoded(out, f.first);
        out.append('=');
        appendFormEncoded(out, f.second);
    }
    return out;
}

// ---- cancellation

void CancelToken::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    // The list is moved out first because abort() can emit finished at once and run code that uses
    // this token again; looping over the member itself could then go wrong. The QPointer check
    // covers replies deleted on the way.
    const auto replies = std::exchange(replies_, {});
    for (const auto &r : replies)
        if (r && r->isRunning()) {
            // Set before abort(), since the code woken by the abort reads this property in
            // failureOf().
            r->setProperty("zelto_failure", static_cast<int>(HttpFailure::Kind::Cancelled));
            r->abort();
        }
    const auto uploads = std::exchange(uploads_, {});
    // The list holds plain QObject pointers, but only attach(StreamedUpload *) fills it, which is
    // what makes this cast valid.
    for (const auto &u : uploads)
        if (u) static_cast<StreamedUpload *>(u.data())->abort(HttpFailure::Kind::Cancelled);
}

void CancelToken::attach(QNetworkReply *reply) {
    // Entries of deleted replies are dropped here, so a handle used for many requests does not
    // collect dead pointers.
    std::erase_if(replies_, [](const QPointer<QNetworkReply> &p) { return p.isNull(); });
    replies_.emplace_back(reply);
}

void CancelToken::attach(StreamedUpload *upload) {
    std::erase_if(uploads_, [](const QPointer<QObject> &p) { return p.isNull(); });
    uploads_.emplace_back(upload);
}

// ---- multipart

void MultipartForm::addField(const QString &name, const QString &value) {
    Part p;
    p.name = name;
    p.value = value;
    parts_.push_back(std::move(p));
}

void MultipartForm::addFile(const QString &name, const QByteArray &bytes, const QString &fileName,
                            const QString &contentType) {
    addFilePart(name, bytes, QString(), fileName, contentType);
}

void MultipartForm::addFilePath(const QString &name, const QString &filePath, const QString &fileName,
                                const QString &contentType) {
    addFilePart(name, QByteArray(), filePath, fileName, contentType);
}

void MultipartForm::addFilePart(const QString &name, const QByteArray &bytes, const QString &filePath,
                                const QString &fileName, const QString &contentType) {
    Part p;
    p.name = name;
    p.bytes = bytes;
    p.filePath = filePath;
    p.fileName = fileName;
    p.contentType = contentType;
    p.isFile = true;
    parts_.push_back(std::move(p));
}

namespace {

QByteArray quoted(const QString &s) {
    QByteArray b = s.toUtf8();
    // Backslashes are doubled first; done after the quotes, this step would also double the
    // backslashes added for them. Line breaks become spaces because one inside a name would end
    // the header line early.
    b.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + b + '"';
}

} // namespace

HeaderList multipartPartHeaders(const MultipartForm::Part &p) {
    HeaderList out;
    QByteArray disposition = "form-data; name=" + quoted(p.name);
    if (p.isFile) disposition += "; filename=" + quoted(p.fileName);
    out.emplaceBack("Content-Disposition", disposition);
    // An empty type sends none: the server decides from the name.
    if (p.isFile && !p.contentType.isEmpty()) out.emplaceBack("Content-Type", p.contentType.toUtf8());
    return out;
}

namespace {

// A file part, its size taken once when opened: the multipart device asks
// every part's size for each slice of the body it reads (16 KiB at a time),
// and a file's size is a system call.
class PartFile final : public QFile {
public:
    PartFile(const QString &path, QObject *parent) : QFile(path, parent) {}
    bool open(OpenMode mode) override {
        const bool opened = QFile::open(mode);
        // The base class is named on purpose: a plain size() would call the override below and
        // return the old size_. A failed open leaves 0, and a file that grows later still counts
        // with the size it had here.
        size_ = opened ? QFile::size() : 0;
        return opened;
    }
    qint64 size() const override { return size_; }

private:
    qint64 size_ = 0;
};

// The caller owns the returned object, which in turn owns the files opened for it. Throws
// HttpFailure if one of the files cannot be opened.
QHttpMultiPart *buildMultipart(const MultipartForm &form) {
    auto *mp = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &p : form.parts()) {
        QHttpPart part;
        for (const auto &h : multipartPartHeaders(p)) part.setRawHeader(h.first, h.second);
        if (p.isFile) {
            if (!p.filePath.isEmpty()) {
                // QHttpPart does not take ownership of its body device, so the file gets mp as
                // parent and lives exactly as long as the body that reads from it.
                auto *file = new PartFile(p.filePath, mp);
                if (!file->open(QIODevice::ReadOnly)) {
                    // Also closes and frees the files opened for earlier parts, as they are
                    // children of mp.
                    delete mp;
                    throw HttpFailure(HttpFailure::Kind::Connection,
                                      QStringLiteral("cannot read %1").arg(p.fileName));
                }
                part.setBodyDevice(file);
            } else {
                part.setBody(p.bytes);
            }
        } else {
            part.setBody(p.value.toUtf8());
        }
        mp->append(part);
    }
    return mp;
}

// Never stores or sends a cookie: the back-office cookie is handled by Api.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Shared by every client: raised by ReplyWatch and noteRequestSent(), read by
// HttpClient::requestsSent().
std::atomic<std::uint64_t> transportRequestsSent{0};

// Watches one reply: connect time until the connection shows life, send time
// between upload steps until the request is out, receive time between
// response events. A limit that passes aborts the reply.
class ReplyWatch final : public QObject {
public:
    ReplyWatch(QNetworkReply *reply, Duration connectLimit, Duration sendLimit, Duration receiveLimit)
        : QObject(reply), reply_(reply), connect_(connectLimit), send_(sendLimit), receive_(receiveLimit) {
        timer_.setCallback([this] { expire(); });
        phase_ = Phase::Connecting;
        timer_.start(connect_);
        // Emitted for TLS connections only. A plain HTTP request leaves the connecting phase with
        // its first upload progress, or goes straight to receiving when it has been sent.
        connect(reply, &QNetworkReply::encrypted, this, [this] { connected(); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            // A report of zero bytes proves neither a connection nor progress, so it must not
            // restart a timer.
            if (sent <= 0) return;
            if (phase_ == Phase::Connecting) connected();
            else if (phase_ == Phase::Sending) timer_.start(send_);
        });
        // This signal and the next three each restart the receive timer, so the limit bounds the
        // gap between events and not the whole answer: with 20 s, a server that sends something
        // every 15 s never runs into it.
        connect(reply, &QNetworkReply::requestSent, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64, qint64) { receiving(); });
        connect(reply, &QNetworkReply::finished, this, [this] {
            phase_ = Phase::Done;
            timer_.stop();
        });
    }

private:
    enum class Phase { Connecting, Sending, Receiving, Done };

    void connected() {
        if (phase_ != Phase::Connecting) return;
        phase_ = Phase::Sending;
        timer_.start(send_);
    }
    void receiving() {
        // A late signal after the end or after a time-out must not start the timer again.
        if (phase_ == Phase::Done) return;
        // Counted on entering the phase only. No path leads back from Receiving to an earlier
        // phase, so a reply adds at most one.
        if (phase_ != Phase::Receiving) ++transportRequestsSent;
        phase_ = Phase::Receiving;
        timer_.start(receive_);
    }
    void expire() {
        HttpFailure::Kind kind = HttpFailure::Kind::ReceiveTimeout;
        if (phase_ == Phase::Connecting) kind = HttpFailure::Kind::ConnectTimeout;
        else if (phase_ == Phase::Sending) kind = HttpFailure::Kind::SendTimeout;
        else if (phase_ == Phase::Done) return;
        // Set before the abort, whose signals can come back into this object at once and would
        // otherwise find it in a running phase.
        phase_ = Phase::Done;
        // A local copy, because the abort below may destroy this object; nothing after that call
        // may touch a member.
        QPointer<QNetworkReply> reply = reply_;
        if (!reply || !reply->isRunning()) return;
        reply->setProperty("zelto_failure", static_cast<int>(kind));
        reply->abort();  // may delete this watch through the reply's owner
    }

    QNetworkReply *reply_;
    Duration connect_, send_, receive_;
    Phase phase_ = Phase::Connecting;
    framework::Timer timer_;
};

} // namespace

void noteRequestSent() { ++transportRequestsSent; }

QString tooLargeText(qint64 limit) { return QStringLiteral("answer too large: more than %1 bytes").arg(limit); }

QString timeoutText(HttpFailure::Kind kind, Duration limit, bool streamed) {
    // Limits are in milliseconds: 15000 gives "15" and 1500 gives "1.5".
    const auto secs = QString::number(static_cast<double>(limit.count()) / 1000.0);
    switch (kind) {
    case HttpFailure::Kind::ConnectTimeout: return QStringLiteral("connection timed out after %1 s").arg(secs);
    case HttpFailure::Kind::SendTimeout: return QStringLiteral("sending timed out after %1 s").arg(secs);
    case HttpFailure::Kind::ReceiveTimeout:
        return streamed ? QStringLiteral("stream idle: no data for %1 s").arg(secs)
                        : QStringLiteral("receiving timed out after %1 s").arg(secs);
    // Other kinds have no time-out text; an HttpFailure built with the empty string shows the name
    // of its kind.
    default: return {};
    }
}

std::uint64_t HttpClient::requestsSent() { return transportRequestsSent.load(); }

// ---- failure

HttpFailure::HttpFailure(Kind kind, QString description, int status)
    : kind_(kind), description_(std::move(description)), status_(status), what_(message().toStdString()) {}

// The constructor calls this while it initialises what_, so it may read only kind_ and
// description_, which are declared, and therefore set, before what_.
QString HttpFailure::message() const { return description_.isEmpty() ? kindName(kind_) : description_; }

QString HttpFailure::kindName(Kind kind) {
    switch (kind) {
    case Kind::Connection: return QStringLiteral("connectionError");
    case Kind::ConnectTimeout: return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout: return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::Cancelled: return QStringLiteral("cancel");
    case Kind::TooLarge: return QStringLiteral("responseTooLarge");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind is left out.
    return QStringLiteral("unknown");
}

// ---- client

namespace {
// What a reply may hold unread: the slice a reader takes at a time.
constexpr qint64 kReadSlice = 256 * 1024;
} // namespace

HttpClient::HttpClient() : nam_(std::make_unique<QNetworkAccessManager>()) {
    nam_->setCookieJar(new NoCookieJar(nam_.get()));
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QNetworkAccessManager &HttpClient::manager() { return *nam_; }

QNetworkReply *HttpClient::start(HttpRequest &req) {
    if (req.cancel && req.cancel->isCancelled())
        throw HttpFailure(HttpFailure::Kind::Cancelled, QStringLiteral("request cancelled"));

    QNetworkRequest nr(req.url);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &h : req.headers) nr.setRawHeader(h.first, h.second);

    QNetworkReply *reply = nullptr;
    // A form wins over a body, and both win over the method test below, so a GET that carries a
    // body still sends it.
    if (req.multipart) {
        // Can throw for an unreadable file; no reply exists yet at this point, so nothing has to
        // be undone.
        QHttpMultiPart *mp = buildMultipart(*req.multipart);
        // A Content-Type given by the caller is kept. Otherwise the header must carry the boundary
        // of mp, which the receiver needs to tell the parts apart.
        if (!headerValue(req.headers, "Content-Type"))
            nr.setRawHeader("Content-Type", "multipart/form-data; boundary=" + mp->boundary());
        reply = nam_->sendCustomRequest(nr, req.method, mp);
        // The body is read while the request is being sent, so it has to live as long as the
        // reply; as its child it is freed together with it.
        mp->setParent(reply);
    } else if (req.body) {
        reply = nam_->sendCustomRequest(nr, req.method, *req.body);
    } else if (req.method == "GET") {
        reply = nam_->get(nr);
    } else {
        reply = nam_->sendCustomRequest(nr, req.method);
    }

    // A reply holds at most this much that nobody has read: the network
    // thread stops reading the socket until the reader takes it, so a server
    // that sends faster than the answer is read (or without end) fills no
    // memory, and an answer cut at its limit stops where it was cut.
    reply->setReadBufferSize(kReadSlice);
    // The network thread takes the size only once its own reply exists; a
    // request not started there yet drops it. By the answer's head it does.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] { reply->setReadBufferSize(kReadSlice); },
                     Qt::SingleShotConnection);
    // Not a leak: the watch makes itself a child of the reply and is deleted with it.
    new ReplyWatch(reply, req.connectTimeout.value_or(kConnectTimeout), req.sendTimeout.value_or(kSendTimeout),
                   req.receiveTimeout.value_or(kReceiveTimeout));
    // The callback is copied into the connection, so progress reports do not depend on req staying
    // alive.
    if (req.onSend) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [fn = req.onSend](qint64 sent, qint64 total) {
                             // Qt closes with a (0, 0) report that carries nothing.
                             if (sent > 0 || total > 0) fn(sent, total);
                         });
    }
    if (req.cancel) req.cancel->attach(reply);
    return reply;
}

HeaderList HttpClient::responseHeaders(QNetworkReply *reply) {
    HeaderList out;
    for (const auto &h : reply->rawHeaderPairs()) {
        if (h.first.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            // Qt joins repeated Set-Cookie headers with line breaks, as cookie dates may contain
            // commas. A value of "a=1\nb=2" becomes two entries with the same name.
            for (const QByteArray &v : h.second.split('\n')) out.emplaceBack(h.first, v);
        } else {
            out.append(h);
        }
    }
    return out;
}

void HttpClient::abortTooLarge(QNetworkReply *reply, qint64 limit) {
    // A finished reply keeps its result and is not marked; send() and download() therefore compare
    // the size once more after the end and throw by themselves.
    if (!reply->isRunning()) return;
    reply->setProperty("zelto_failure", static_cast<int>(HttpFailure::Kind::TooLarge));
    reply->setProperty("zelto_limit", limit);
    reply->abort();
}

std::optional<HttpFailure> HttpClient::failureOf(QNetworkReply *reply, const HttpRequest &req) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant failure = reply->property("zelto_failure");
    // The recorded reason has to come first: after any abort() Qt reports the same
    // OperationCanceledError, which would turn time-outs and oversized answers into Cancelled.
    if (failure.isValid()) {
        const auto kind = static_cast<HttpFailure::Kind>(failure.toInt());
        switch (kind) {
        case HttpFailure::Kind::Cancelled: return HttpFailure(kind, QStringLiteral("request cancelled"));
        case HttpFailure::Kind::TooLarge:
            return HttpFailure(kind, tooLargeText(reply->property("zelto_limit").toLongLong()),
                               status.isValid() ? status.toInt() : 0);
        case HttpFailure::Kind::ConnectTimeout:
            return HttpFailure(kind, timeoutText(kind, req.connectTimeout.value_or(kConnectTimeout), req.streamed));
        case HttpFailure::Kind::SendTimeout:
            return HttpFailure(kind, timeoutText(kind, req.sendTimeout.value_or(kSendTimeout), req.streamed));
        // Among the kinds recorded on replies here, only ReceiveTimeout is left.
        default:
            return HttpFailure(kind, timeoutText(kind, req.receiveTimeout.value_or(kReceiveTimeout), req.streamed));
        }
    }
    const auto error = reply->error();
    // Network-layer and proxy errors (codes below 200) mean no complete response.
    const bool transportError = error != QNetworkReply::NoError && static_cast<int>(error) < 200;
    // A success status brings no error of its own: an error beside one came
    // from reading the body (one that did not decompress, a stream the server
    // reset), and what was read is not the answer.
    const int code = status.isValid() ? status.toInt() : 0;
    const bool brokenSuccess = error != QNetworkReply::NoError && code >= 200 && code <= 299;
    // A 404 has a valid status and Qt error 203, so none of the three conditions holds and it
    // counts as a normal response. A refused connection has no status and becomes a Connection
    // failure.
    if (!status.isValid() || transportError || brokenSuccess) {
        // No reason was recorded on the reply, so the abort came from elsewhere, and Qt's own text
        // is used.
        if (error == QNetworkReply::OperationCanceledError)
            return HttpFailure(HttpFailure::Kind::Cancelled, reply->errorString());
        return HttpFailure(HttpFailure::Kind::Connection, reply->errorString());
    }
    return std::nullopt;
}

namespace {

// Appends what the reply holds to `body`, read straight into its end: a
// large answer is copied once, into room for its announced length (at most
// `limit`), and grows by doubling when it runs past it.
void appendAvailable(QNetworkReply *raw, QByteArray &body, std::optional<qint64> limit) {
    const qint64 available = raw->bytesAvailable();
    if (available <= 0) return;
    const qsizetype at = body.size();
    if (at == 0) {
        // Without a Content-Length this is 0, which skips the reservation; an announced size over
        // the limit reserves nothing either.
        const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > available && (!limit || announced <= *limit)) body.reserve(announced);
    }
    // With 256 KiB held and 100 KiB waiting, the room grows to 512 KiB rather than 356, so many
    // small slices do not each cause a reallocation.
    if (body.capacity() < at + available) body.reserve(std::max<qsizetype>(at + available, 2 * body.capacity()));
    body.resize(at + available);
    const qint64 got = raw->read(body.data() + at, available);
    // Cuts off what read() did not fill. An error returns -1, which counts as 0 and leaves the
    // earlier bytes as they were.
    body.resize(at + std::max<qint64>(0, got));
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::sendStreamed(HttpRequest req) {
    // This path does not go through start(), so it has to refuse a cancelled handle itself.
    if (req.cancel && req.cancel->isCancelled())
        throw HttpFailure(HttpFailure::Kind::Cancelled, QStringLiteral("request cancelled"));
    // Deleted later: the exchange may end inside one of its socket's signals.
    std::unique_ptr<StreamedUpload, void (*)(StreamedUpload *)> upload(new StreamedUpload(req),
                                                                      [](StreamedUpload *u) { u->deleteLater(); });
    if (req.cancel) req.cancel->attach(upload.get());
    upload->start();
    // start() may already have ended the exchange; waiting then for a signal that has passed would
    // never return.
    if (!upload->isFinished()) co_await qCoro(upload.get(), &StreamedUpload::finished);
    if (upload->failure()) throw *upload->failure();
    HttpResponse resp;
    resp.status = upload->status();
    resp.headers = upload->responseHeaders();
    resp.body = upload->takeBody();
    resp.url = req.url;
    resp.requestHeaders = std::move(req.headers);
    co_return resp;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest req) {
    if (req.multipart && streamedFileBytes(*req.multipart) >= kStreamedUploadBytes) {
        auto sending = sendStreamed(std::move(req));
        co_return co_await std::move(sending);
    }
    QNetworkReply *raw = start(req);
    // Deleted later because this coroutine can resume inside the reply's own finished signal,
    // where deleting the sender at once would crash.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    // A large answer is handed over in slices (the reply's read buffer), so
    // that no turn of the event loop copies megabytes at once.
    // The body is taken as it arrives, so that an answer over the limit ends
    // at once instead of being read whole first.
    HttpResponse resp;
    const std::optional<qint64> limit = req.maxResponseBytes;
    // Declared after resp and so destroyed before it: the reply outlives this frame until its
    // deferred deletion, and a late signal must not write into a body that is gone.
    QObject watch;  // the connections below end with this frame
    if (limit) {
        // The announced length alone is enough to give up before the body is read. A length equal
        // to the limit passes.
        QObject::connect(raw, &QNetworkReply::metaDataChanged, &watch, [raw, limit] {
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > *limit) abortTooLarge(raw, *limit);
        });
    }
    QObject::connect(raw, &QNetworkReply::readyRead, &watch, [raw, limit, &resp] {
        // Once the reply has ended or been aborted, nothing is taken here; the rest of a good
        // answer is collected after the wait.
        if (!raw->isRunning()) return;
        appendAvailable(raw, resp.body, limit);
        if (limit && resp.body.size() > *limit) abortTooLarge(raw, *limit);
    });
    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);

    // Comes before the last read, so the partial body of a failed request is never returned.
    if (auto failure = failureOf(raw, req)) throw *failure;
    appendAvailable(raw, resp.body, limit);
    // The last slice may push the body over the limit after the reply has finished, when aborting
    // has no effect: with a limit of 100, 90 bytes read earlier and 20 left over make 110 and
    // throw here.
    if (limit && resp.body.size() > *limit)
        throw HttpFailure(HttpFailure::Kind::TooLarge, tooLargeText(*limit), raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    resp.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    resp.headers = responseHeaders(raw);
    resp.url = req.url;
    resp.requestHeaders = std::move(req.headers);
    co_return resp;
}

QCoro::Task<HttpResponse> HttpClient::download(HttpRequest req, QString path, ProgressFn onReceive) {
    // Bounds only a body kept in memory; bytes written to the file are not counted.
    const std::optional<qint64> limit = req.maxResponseBytes;
    req.maxResponseBytes = std::nullopt;
    QNetworkReply *raw = start(req);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    HttpResponse resp;
    // Writes to a temporary file until commit(). Each throw below skips the commit, so whatever
    // was at `path` stays untouched.
    QSaveFile file(path);
    bool toFile = false;
    bool writeFailed = false;
    // Picks file or memory from the status. It runs when headers arrive and again before each
    // read; once the file is open, or opening it has failed, it does nothing more.
    const auto decide = [&] {
        if (toFile || writeFailed) return;
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() >= 400) return;
        toFile = file.open(QIODevice::WriteOnly);
        writeFailed = !toFile;
    };
    const auto take = [&] {
        decide();
        if (toFile) {
            const QByteArray data = raw->readAll();
            // A short write, as on a full disk, counts as a failure too.
            if (!data.isEmpty() && file.write(data) != data.size()) writeFailed = true;
            if (writeFailed) raw->abort();
            return;
        }
        appendAvailable(raw, resp.body, limit);
        if (limit && resp.body.size() > *limit) abortTooLarge(raw, *limit);
    };
    QObject watch;  // the connections below end with this frame
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &watch, decide);
    QObject::connect(raw, &QNetworkReply::readyRead, &watch, [&] {
        if (raw->isRunning()) take();
    });
    if (onReceive)
        QObject::connect(raw, &QNetworkReply::downloadProgress, &watch, [onReceive](qint64 got, qint64 total) {
            if (got > 0 || total > 0) onReceive(got, total);
        });
    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);

    // Checked before failureOf(), which would report the abort after a failed write as Cancelled
    // and hide the real cause.
    if (writeFailed) throw std::runtime_error("cannot write " + path.toStdString());
    if (auto failure = failureOf(raw, req)) throw *failure;
    // Takes the bytes that came with the end of the reply, which the readyRead handler skips.
    take();
    if (writeFailed) throw std::runtime_error("cannot write " + path.toStdString());
    if (limit && !toFile && resp.body.size() > *limit)
        throw HttpFailure(HttpFailure::Kind::TooLarge, tooLargeText(*limit), raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    // Puts the new file in place of the old one, only after every byte has been written.
    if (toFile && !file.commit()) throw std::runtime_error("cannot write " + path.toStdString());
    resp.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    resp.headers = responseHeaders(raw);
    resp.url = req.url;
    resp.requestHeaders = std::move(req.headers);
    co_return resp;
}

} // namespace platform
