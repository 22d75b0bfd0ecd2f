#pragma once
// A multipart request with large files, sent by the thread that asked for it
// straight into a socket of its own (TLS for https), the files read as the
// socket takes them. Through QNetworkAccessManager, Qt's network thread asks
// the asking thread for the body 16 KiB at a time, a round trip between the
// threads for every slice, which costs several times the copy itself.
// HttpClient::send takes this path for forms whose files read from disk hold
// at least kStreamedUploadBytes, and the caller gets what a reply would give:
// the connect, send and receive limits on framework::Clock, cancellation,
// upload progress at most every 100 ms and at the end, the answer's size
// limit, the same body and the same headers (except that the answer is asked
// for uncompressed, and the connection closes after it).

#include "platform/api_transport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QFile;
class QTcpSocket;

namespace platform {

// Files from disk of at least this many bytes in all make a form go out
// through StreamedUpload: below it, the manager's round trips cost little.
inline constexpr qint64 kStreamedUploadBytes = 4LL * 1024 * 1024;

// The bytes of a form's files that are read from disk.
qint64 streamedFileBytes(const MultipartForm &form);
// The header block of a part ("Content-Disposition", then "Content-Type"
// when the part has one), as name and value pairs in the order sent.
HeaderList multipartPartHeaders(const MultipartForm::Part &part);
// Counts a request whose answer is now awaited (HttpClient::requestsSent).
void noteRequestSent();
// The texts of the failures a request ends with.
QString tooLargeText(qint64 limit);
QString timeoutText(HttpFailure::Kind kind, Duration limit, bool streamed);

class StreamedUpload final : public QObject {
    Q_OBJECT
public:
    // Opens every file of `req`'s form; a file that cannot be opened throws
    // HttpFailure (Connection), before anything is sent.
    explicit StreamedUpload(const HttpRequest &req);
    ~StreamedUpload() override;

    // Connects and sends; finished() follows (from inside start() when the
    // exchange cannot begin: check isFinished() after it).
    void start();
    // Ends the exchange at once with a failure of that kind (Cancelled for a
    // cancellation, or one of the time-outs).
    void abort(HttpFailure::Kind why);

    bool isFinished() const { return phase_ == Phase::Done; }
    // The failure it ended with, or none when an answer came whole.
    const std::optional<HttpFailure> &failure() const { return failure_; }
    int status() const { return status_; }
    // The answer's headers in order; a name that came more than once holds its
    // values joined with ", " (Set-Cookie keeps one entry for each).
    const HeaderList &responseHeaders() const { return responseHeaders_; }
    QByteArray takeBody() { return std::move(body_); }
    // The request head as written (request line and headers).
    const QByteArray &head() const { return head_; }
    qint64 bodySize() const { return bodySize_; }

signals:
    void finished();

private:
    enum class Phase { Idle, Connecting, Sending, Receiving, Done };
    struct Segment;

    void connected();
    void feed();
    void written(qint64 bytes);
    void readAnswer();
    bool parseHead();
    bool parseBody();
    void closed();
    void socketFailed();
    void reportProgress(bool last);
    void waitForAnswer();
    void succeed();
    void fail(HttpFailure failure);
    void finish();
    qint64 queued() const;

    HttpRequest req_;
    std::vector<Segment> segments_;
    std::size_t segment_ = 0;
    qint64 segmentAt_ = 0;
    QByteArray head_;
    qint64 bodySize_ = 0;
    qint64 handed_ = 0;       // head and body bytes given to the socket
    qint64 written_ = 0;      // of them, bytes the socket wrote out
    QByteArray chunk_;
    std::unique_ptr<QTcpSocket> socket_;
    bool tls_ = false;
    Phase phase_ = Phase::Idle;
    bool counted_ = false;
    std::unique_ptr<framework::Timer> timer_;
    std::optional<framework::TimePoint> lastReport_;
    qint64 reported_ = -1;

    // The answer.
    QByteArray in_;
    bool headRead_ = false;
    int status_ = 0;
    HeaderList responseHeaders_;
    QByteArray body_;
    qint64 bodyLeft_ = -1;    // of a Content-Length, -1 when the close ends it
    bool chunked_ = false;
    qint64 chunkLeft_ = -1;   // of the chunk being read, -1 before its size line
    bool trailer_ = false;    // past the last chunk
    std::optional<HttpFailure> failure_;
};

} // namespace platform
