/*
 * Sends one multipart request over an HTTP/1.1 connection of its own and reads the answer, driven
 * by socket signals and a single timer. The constructor lays the body out as segments, each in
 * memory or an open file, so its length is known before anything connects. start() opens the
 * connection, connected() writes the head, and feed() then tops up the socket whenever written
 * bytes make room. Answer bytes gather in in_, where parseHead() and then parseBody() consume them
 * from the front. phase_ decides which handlers may still act, and success and failure alike end
 * in finish(), which sets it to Done.
 */
#include "platform/streamed_upload.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {

namespace {

// The socket holds at most this much not yet written, filled a slice at a time.
constexpr qint64 kInFlight = 256 * 1024;
constexpr qint64 kSlice = 64 * 1024;
// Upload progress is reported at most this often, and once at the end.
constexpr Duration kProgressInterval{100};
// The most an answer's head (status line and headers) or a chunk's size line may hold.
constexpr qsizetype kMaxAnswerHead = 64 * 1024;

// What QNetworkAccessManager offers when the caller names no language.
QByteArray acceptLanguage() {
    // A system locale de_DE gives "de-DE, en,*" and en_US gives "en-US, *"; the C locale names no
    // language, so it falls back to plain English.
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C")) return "en,*";
    if (locale.startsWith(QLatin1String("en-"))) return (locale + QStringLiteral(", *")).toLatin1();
    return (locale + QStringLiteral(", en,*")).toLatin1();
}

// QUrl::host() gives an IPv6 address without its brackets, so they are put back here: host ::1
// with port 8080 becomes [::1]:8080. Names that are not addresses go out in their ASCII (ACE)
// form. The port appears only when the URL states one.
QByteArray hostHeader(const QUrl &url) {
    const QString host = url.host();
    QByteArray out;
    QHostAddress address;
    if (address.setAddress(host))
        out = address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + host.toLatin1() + ']' : host.toLatin1();
    else
        out = QUrl::toAce(host);
    if (url.port() != -1) out += ':' + QByteArray::number(url.port());
    return out;
}

// Leaves just path and query: /a/../b?x=1#f becomes /b?x=1. An empty path becomes "/", because a
// request line needs a target.
QByteArray requestTarget(const QUrl &url) {
    QUrl copy = url;
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded |
                                   QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (copy.path().isEmpty()) copy.setPath(QStringLiteral("/"));
    else format |= QUrl::NormalizePathSegments;
    return copy.toEncoded(format);
}

} // namespace

// A run of body bytes with a single source: `file` when it is set, otherwise `bytes`. `size` is
// fixed at construction and summed into bodySize_, so feed() has to send exactly that many. `name`
// serves only the error text.
struct StreamedUpload::Segment {
    QByteArray bytes;             // sent as it stands
    std::unique_ptr<QFile> file;  // or read from this file, `size` bytes
    qint64 size = 0;
    QString name;
};

// Parts held in memory don't count, and a file that does not exist adds 0 here; the constructor is
// where it raises an error.
qint64 streamedFileBytes(const MultipartForm &form) {
    qint64 total = 0;
    for (const auto &p : form.parts())
        if (p.isFile && !p.filePath.isEmpty()) total += std::max<qint64>(0, QFile(p.filePath).size());
    return total;
}

StreamedUpload::StreamedUpload(const HttpRequest &req) : req_(req), timer_(std::make_unique<framework::Timer>()) {
    const QString scheme = req_.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("Protocol \"%1\" is unknown").arg(scheme));
    tls_ = scheme == QLatin1String("https");

    // The body as QHttpMultiPart lays it out, with a boundary it makes.
    const QByteArray boundary = QHttpMultiPart(QHttpMultiPart::FormDataType).boundary();
    QByteArray text;
    // Turns the text gathered so far into a segment. It has to run before a file segment is added,
    // or the part's headers would follow its content. A field and two files give five segments:
    // text, file, text, file, text.
    const auto flush = [&] {
        if (text.isEmpty()) return;
        Segment s;
        s.size = text.size();
        s.bytes = std::exchange(text, QByteArray());
        segments_.push_back(std::move(s));
    };
    for (const auto &p : req_.multipart->parts()) {
        text += "--" + boundary + "\r\n";
        for (const auto &h : multipartPartHeaders(p)) text += h.first + ": " + h.second + "\r\n";
        text += "\r\n";
        if (p.isFile && !p.filePath.isEmpty()) {
            // Opened now rather than in feed(), so an unreadable file throws before there is a
            // connection. The size comes from the opened file because the default Content-Length
            // is built from it.
            auto file = std::make_unique<QFile>(p.filePath);
            if (!file->open(QIODevice::ReadOnly))
                throw HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("cannot read %1").arg(p.fileName));
            flush();
            Segment s;
            s.size = file->size();
            s.file = std::move(file);
            s.name = p.fileName;
            segments_.push_back(std::move(s));
        } else {
            text += p.isFile ? p.bytes : p.value.toUtf8();
        }
        text += "\r\n";
    }
    text += "--" + boundary + "--\r\n";
    flush();
    for (const auto &s : segments_) bodySize_ += s.size;

    // The head as the manager writes it: Host first, the caller's headers in
    // their order, then what the manager adds where the caller gave none.
    HeaderList fields;
    fields.emplaceBack("Host", hostHeader(req_.url));
    for (const auto &h : req_.headers) fields.append(h);
    if (!headerValue(fields, "Content-Type")) fields.emplaceBack("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!headerValue(fields, "MIME-Version")) fields.emplaceBack("MIME-Version", "1.0");
    if (!headerValue(fields, "Content-Length")) fields.emplaceBack("Content-Length", QByteArray::number(bodySize_));
    if (!headerValue(fields, "Connection")) fields.emplaceBack("Connection", "close");
    // parseBody() passes the bytes on as they arrive and decompresses nothing, so the answer is
    // asked for unencoded.
    if (!headerValue(fields, "Accept-Encoding")) fields.emplaceBack("Accept-Encoding", "identity");
    if (!headerValue(fields, "Accept-Language")) fields.emplaceBack("Accept-Language", acceptLanguage());
    if (!headerValue(fields, "User-Agent")) fields.emplaceBack("User-Agent", "Mozilla/5.0");
    head_ = req_.method + ' ' + requestTarget(req_.url) + " HTTP/1.1\r\n";
    for (const auto &h : fields) head_ += h.first + ": " + h.second + "\r\n";
    head_ += "\r\n";
}

// The slots are detached first because abort() can emit disconnected at once, and closed() would
// then report a failure from an object being destroyed.
StreamedUpload::~StreamedUpload() {
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

// Acts only in Idle, so a second call does nothing, and neither does a call after abort() has
// already ended the exchange.
void StreamedUpload::start() {
    if (phase_ != Phase::Idle) return;
    phase_ = Phase::Connecting;
    // One timer serves all three limits: what its expiry means is read from phase_ at that moment,
    // so each change of phase must restart it with the limit of the new phase.
    timer_->setCallback([this] {
        switch (phase_) {
        case Phase::Connecting: abort(HttpFailure::Kind::ConnectTimeout); break;
        case Phase::Sending: abort(HttpFailure::Kind::SendTimeout); break;
        case Phase::Receiving: abort(HttpFailure::Kind::ReceiveTimeout); break;
        default: break;
        }
    });
    // For https this limit also covers the TLS handshake, since the phase leaves Connecting only
    // once the socket reports encrypted.
    timer_->start(req_.connectTimeout.value_or(HttpClient::kConnectTimeout));
    const QString host = req_.url.host();
    if (tls_) {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration config = socket->sslConfiguration();
        // The head is written and the answer parsed as HTTP/1.1 text, so no other protocol may be
        // negotiated.
        config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(config);
        connect(socket.get(), &QSslSocket::encrypted, this, &StreamedUpload::connected);
        // bytesWritten comes as the data is encrypted; the room it leaves on
        // the wire shows only here.
        connect(socket.get(), &QSslSocket::encryptedBytesWritten, this, [this] {
            if (phase_ == Phase::Sending) timer_->start(req_.sendTimeout.value_or(HttpClient::kSendTimeout));
            feed();
        });
        socket_ = std::move(socket);
    } else {
        socket_ = std::make_unique<QTcpSocket>();
        connect(socket_.get(), &QTcpSocket::connected, this, &StreamedUpload::connected);
    }
    connect(socket_.get(), &QTcpSocket::bytesWritten, this, &StreamedUpload::written);
    connect(socket_.get(), &QTcpSocket::readyRead, this, &StreamedUpload::readAnswer);
    connect(socket_.get(), &QTcpSocket::disconnected, this, &StreamedUpload::closed);
    connect(socket_.get(), &QTcpSocket::errorOccurred, this, &StreamedUpload::socketFailed);
    const auto port = static_cast<quint16>(req_.url.port(tls_ ? 443 : 80));
    // The cast holds because tls_ does not change after construction and a QSslSocket was made
    // above exactly when it is set.
    if (tls_) static_cast<QSslSocket *>(socket_.get())->connectToHostEncrypted(host, port);
    else socket_->connectToHost(host, port);
}

// Also valid before start(): there is no socket yet, and the exchange simply ends as Done. Kinds
// other than the three time-outs are reported as a cancellation.
void StreamedUpload::abort(HttpFailure::Kind why) {
    if (phase_ == Phase::Done) return;
    switch (why) {
    case HttpFailure::Kind::ConnectTimeout:
        fail(HttpFailure(why, timeoutText(why, req_.connectTimeout.value_or(HttpClient::kConnectTimeout), req_.streamed)));
        break;
    case HttpFailure::Kind::SendTimeout:
        fail(HttpFailure(why, timeoutText(why, req_.sendTimeout.value_or(HttpClient::kSendTimeout), req_.streamed)));
        break;
    case HttpFailure::Kind::ReceiveTimeout:
        fail(HttpFailure(why, timeoutText(why, req_.receiveTimeout.value_or(HttpClient::kReceiveTimeout), req_.streamed)));
        break;
    default: fail(HttpFailure(HttpFailure::Kind::Cancelled, QStringLiteral("request cancelled"))); break;
    }
}

// Under TLS a byte waits first as plain data and then as encrypted data. Counting just the first
// would let feed() pile up encrypted data without bound on a slow line. Needs socket_ to exist.
qint64 StreamedUpload::queued() const {
    qint64 n = socket_->bytesToWrite();
    if (tls_) n += static_cast<const QSslSocket *>(socket_.get())->encryptedBytesToWrite();
    return n;
}

void StreamedUpload::connected() {
    if (phase_ != Phase::Connecting) return;
    phase_ = Phase::Sending;
    timer_->start(req_.sendTimeout.value_or(HttpClient::kSendTimeout));
    if (socket_->write(head_) != head_.size()) {
        socketFailed();
        return;
    }
    // The head is counted too, because bytesWritten does not tell head from body and written()
    // compares the two totals.
    handed_ = head_.size();
    feed();
}

// Hands over slices until the queue is full or the segments run out; the write signals call it
// again. It goes on in Receiving, since a server may start its answer before the whole body is
// out. With full reads, a 150 KiB file goes as 64, 64 and 22 KiB.
void StreamedUpload::feed() {
    while (phase_ == Phase::Sending || phase_ == Phase::Receiving) {
        // Tested before a slice is added: a queue of 255 KiB still takes another 64 KiB, and the
        // next pass stops.
        if (segment_ >= segments_.size() || queued() >= kInFlight) return;
        Segment &s = segments_[segment_];
        const qint64 take = std::min(kSlice, s.size - segmentAt_);
        // An empty file has nothing to take and falls through to the step that moves on to the
        // next segment.
        if (take > 0) {
            qint64 wrote = 0;
            if (s.file) {
                chunk_.resize(take);
                // A short read is no error: only `got` bytes are sent and counted, and the next
                // pass asks for the rest. Bytes appended to the file since it was opened stay out,
                // because `take` stops at s.size.
                const qint64 got = s.file->read(chunk_.data(), take);
                if (got <= 0) {
                    // Cut or gone since it was opened: the body can no longer be what it announced.
                    fail(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("cannot read %1").arg(s.name)));
                    return;
                }
                wrote = socket_->write(chunk_.constData(), got);
                if (wrote != got) wrote = -1;
            } else {
                wrote = socket_->write(s.bytes.constData() + segmentAt_, take);
                if (wrote != take) wrote = -1;
            }
            if (wrote < 0) {
                socketFailed();
                return;
            }
            segmentAt_ += wrote;
            handed_ += wrote;
        }
        // Releases the file handle or the memory as soon as the segment is handed over, not at the
        // end of the upload.
        if (segmentAt_ >= s.size) {
            s.file.reset();
            s.bytes = QByteArray();
            ++segment_;
            segmentAt_ = 0;
        }
    }
}

void StreamedUpload::written(qint64 bytes) {
    if (phase_ != Phase::Sending && phase_ != Phase::Receiving) return;
    written_ += bytes;
    // Restarted by each write, so the limit bounds a stall and not the length of the whole upload.
    if (phase_ == Phase::Sending) timer_->start(req_.sendTimeout.value_or(HttpClient::kSendTimeout));
    // True once nothing is left to hand over and the socket has written all it was given: with a
    // head of 500 bytes and a body of 1,000,000, when written_ reaches 1,000,500.
    const bool out = segment_ >= segments_.size() && written_ >= handed_;
    reportProgress(out);
    if (phase_ == Phase::Done) return;  // the progress callback cancelled it
    if (out) waitForAnswer();
    else feed();
}

void StreamedUpload::reportProgress(bool last) {
    if (!req_.onSend) return;
    // Leaves the head out of the count: with a head of 500 bytes, 300 written bytes clamp to 0 and
    // nothing is reported.
    const qint64 sent = std::clamp<qint64>(written_ - head_.size(), 0, bodySize_);
    if (sent <= 0 || sent == reported_) return;
    const framework::TimePoint now = framework::Clock::I().now();
    // After a report at 0 ms, writes at 40 and 90 ms stay silent and one at 110 ms reports. The
    // last report skips this wait so that the caller sees the full size.
    if (!last && lastReport_ && now - *lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    reported_ = sent;
    req_.onSend(sent, bodySize_);
}

// Reached from written() when the body is out and from parseHead() when an answer comes first, in
// either order; counted_ keeps the request from being counted twice.
void StreamedUpload::waitForAnswer() {
    if (!counted_) {
        counted_ = true;
        noteRequestSent();
    }
    if (phase_ == Phase::Sending) {
        phase_ = Phase::Receiving;
        timer_->start(req_.receiveTimeout.value_or(HttpClient::kReceiveTimeout));
    }
}

void StreamedUpload::readAnswer() {
    if (phase_ == Phase::Done || phase_ == Phase::Connecting) return;
    in_ += socket_->readAll();
    if (phase_ == Phase::Receiving) timer_->start(req_.receiveTimeout.value_or(HttpClient::kReceiveTimeout));
    if (!headRead_ && !parseHead()) return;
    // parseBody() returns false both when more bytes are needed and when it has failed, and a
    // failure has already finished the exchange. A complete answer ends it even if part of the
    // body is unsent.
    if (phase_ != Phase::Done && parseBody()) succeed();
}

// Returns true once the final head is read; false means it is incomplete or the exchange has
// failed. The loop repeats only to step over interim answers, which may arrive in the same read as
// the real one.
bool StreamedUpload::parseHead() {
    while (!headRead_) {
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (in_.size() > kMaxAnswerHead) fail(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("malformed answer")));
            return false;
        }
        const QByteArray head = in_.left(end);
        in_.remove(0, end + 4);
        // Splitting at the line feed leaves a carriage return on each line, which the trimmed()
        // calls below remove. In "HTTP/1.1 200 OK" the status starts at index 9.
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.value(0).trimmed();
        bool ok = false;
        const int status = statusLine.startsWith("HTTP/1.") ? statusLine.mid(9, 3).toInt(&ok) : 0;
        if (!ok || status < 100) {
            fail(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("malformed answer")));
            return false;
        }
        if (status < 200) continue;  // an interim answer (100 Continue): the real one follows
        status_ = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Repeated fields are joined, so Vary: Accept and Vary: Origin become "Accept,
            // Origin". Set-Cookie is kept apart because its dates contain commas and a joined
            // value could not be split again.
            if (name.compare("set-cookie", Qt::CaseInsensitive) != 0) {
                if (auto it = std::find_if(responseHeaders_.begin(), responseHeaders_.end(),
                                           [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
                    it != responseHeaders_.end()) {
                    it->second += ", " + value;
                    continue;
                }
            }
            responseHeaders_.emplaceBack(name, value);
        }
        headRead_ = true;
        // Chunked coding takes precedence over a Content-Length. With neither, bodyLeft_ stays -1
        // and the end of the connection ends the body.
        if (const auto te = headerValue(responseHeaders_, "Transfer-Encoding"); te && te->toLower().contains("chunked")) {
            chunked_ = true;
        } else if (const auto length = headerValue(responseHeaders_, "Content-Length")) {
            bodyLeft_ = std::max<qint64>(0, length->toLongLong());
        }
        // These answers carry no body whatever their headers say. Without this, a HEAD answer with
        // a Content-Length would wait for bytes that never come.
        if (status_ == 204 || status_ == 304 || req_.method == "HEAD") {
            chunked_ = false;
            bodyLeft_ = 0;
        }
        const std::optional<qint64> limit = req_.maxResponseBytes;
        // Refuses by the announced length before the body is collected. An unknown length (-1)
        // passes here and is checked in parseBody() as the body grows.
        if (limit && bodyLeft_ > *limit) {
            fail(HttpFailure(HttpFailure::Kind::TooLarge, tooLargeText(*limit), status_));
            return false;
        }
        waitForAnswer();
    }
    return true;
}

// Returns true only when the body is whole. Progress is kept in bodyLeft_, chunkLeft_ and
// trailer_, so the input may be cut at any byte between calls.
bool StreamedUpload::parseBody() {
    const std::optional<qint64> limit = req_.maxResponseBytes;
    const auto tooLarge = [&] {
        if (!limit || body_.size() <= *limit) return false;
        fail(HttpFailure(HttpFailure::Kind::TooLarge, tooLargeText(*limit), status_));
        return true;
    };
    if (!chunked_) {
        const qint64 take = bodyLeft_ < 0 ? in_.size() : std::min<qint64>(bodyLeft_, in_.size());
        body_ += in_.left(take);
        in_.remove(0, take);
        if (bodyLeft_ >= 0) bodyLeft_ -= take;
        if (tooLarge()) return false;
        // Of 10 announced bytes, 4 arriving leave 6 and the answer is false. Without a length this
        // is never true, and closed() decides instead.
        return bodyLeft_ == 0;
    }
    // For "5\r\nhello\r\n0\r\n\r\n" the size line sets chunkLeft_ to 5, the data brings it to 0
    // and then -2, the line end resets it to -1, size 0 sets trailer_, and the empty line ends the
    // body.
    for (;;) {
        if (trailer_) {
            // Trailer fields, then an empty line.
            const qsizetype end = in_.indexOf("\r\n");
            if (end < 0) return false;
            in_.remove(0, end + 2);
            if (end == 0) return true;
            continue;
        }
        if (chunkLeft_ == -2) {  // the line end after a chunk's data
            if (in_.size() < 2) return false;
            in_.remove(0, 2);
            chunkLeft_ = -1;
        }
        if (chunkLeft_ < 0) {
            const qsizetype end = in_.indexOf("\r\n");
            if (end < 0) {
                if (in_.size() > kMaxAnswerHead) fail(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("malformed answer")));
                return false;
            }
            bool ok = false;
            // The size is hexadecimal and anything after ';' is an extension to ignore: "1A;x=y"
            // means 26 bytes.
            const qint64 size = in_.left(end).split(';').value(0).trimmed().toLongLong(&ok, 16);
            in_.remove(0, end + 2);
            if (!ok || size < 0) {
                fail(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("malformed answer")));
                return false;
            }
            if (size == 0) {
                trailer_ = true;
                continue;
            }
            chunkLeft_ = size;
        }
        const qint64 take = std::min<qint64>(chunkLeft_, in_.size());
        body_ += in_.left(take);
        in_.remove(0, take);
        chunkLeft_ -= take;
        if (tooLarge()) return false;
        if (chunkLeft_ > 0) return false;
        chunkLeft_ = -2;
    }
}

void StreamedUpload::closed() {
    if (phase_ == Phase::Done) return;
    // Takes in what the socket still buffers before judging, since the end of the answer may
    // arrive together with the close.
    in_ += socket_->readAll();
    if (!headRead_) parseHead();
    if (phase_ == Phase::Done) return;
    if (headRead_) {
        const bool whole = parseBody();
        if (phase_ == Phase::Done) return;
        // An answer without a length ends with its connection.
        if (whole || (!chunked_ && bodyLeft_ < 0)) {
            succeed();
            return;
        }
    }
    const QString why = socket_->error() != QAbstractSocket::UnknownSocketError ? socket_->errorString()
                                                                                 : QStringLiteral("Connection closed");
    fail(HttpFailure(HttpFailure::Kind::Connection, why));
}

void StreamedUpload::socketFailed() {
    if (phase_ == Phase::Done) return;
    // Qt reports an ordinary close by the server as this error, and it may be the proper end of an
    // answer, so closed() decides.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError) {
        closed();
        return;
    }
    fail(HttpFailure(HttpFailure::Kind::Connection, socket_->errorString()));
}

void StreamedUpload::succeed() {
    failure_.reset();
    finish();
}

// failure_ is stored before finish() checks the phase, so callers must make sure the exchange is
// not already Done.
void StreamedUpload::fail(HttpFailure failure) {
    failure_ = std::move(failure);
    finish();
}

// Done is set first so that anything re-entering returns early. The socket is aborted but not
// destroyed, because this often runs inside one of its own signals. finished() comes last, when
// listeners can read the settled result.
void StreamedUpload::finish() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    timer_->stop();
    for (auto &s : segments_) s.file.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
    emit finished();
}

} // namespace platform
