#pragma once
// The transport under Api: one QNetworkAccessManager for every request of the
// application, with the automatic cookie jar off, redirects not followed and
// the connect / send / receive time-outs measured on framework::Clock, and a
// size limit on answers read into memory.

#include "framework/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace platform {

class StreamedUpload;

using Json = nlohmann::ordered_json;
using Duration = framework::Duration;
// Header names and values in the order they are sent.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;
// Form fields in the order they are sent.
using FormFields = QList<QPair<QString, QString>>;
// Upload progress: bytes sent, total bytes (-1 when unknown).
using ProgressFn = std::function<void(qint64, qint64)>;

// First value of a header (names compared without case), or none.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name);
// Sets a header: replaces the first entry of that name in place, else appends.
void setHeader(HeaderList &headers, const QByteArray &name, const QByteArray &value);

// Percent-encoding of application/x-www-form-urlencoded bodies and query
// strings: unreserved characters stay, a space becomes "+", everything else
// is %XX of its UTF-8 bytes.
void appendFormEncoded(QByteArray &out, const QString &text);
QByteArray encodeForm(const FormFields &fields);

// The most an answer read whole into memory may hold (JSON answers):
// 64 MiB. Downloads that the caller streams to a file through
// HttpClient::start have no limit.
inline constexpr qint64 kMaxJsonAnswerBytes = 64LL * 1024 * 1024;

// A cancellation handle shared by the caller and the requests it started.
class CancelToken {
public:
    // Aborts every request under way with this handle; later requests with it
    // fail at once.
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    friend class HttpClient;
    void attach(QNetworkReply *reply);
    void attach(StreamedUpload *upload);
    bool cancelled_ = false;
    std::vector<QPointer<QNetworkReply>> replies_;
    std::vector<QPointer<QObject>> uploads_;  // StreamedUpload
};
using CancelHandle = std::shared_ptr<CancelToken>;

// Multipart form data, built by the caller and turned into a body when sent.
class MultipartForm {
public:
    struct Part {
        QString name;
        QString value;        // text field
        QByteArray bytes;     // file content in memory
        QString filePath;     // file content read from disk (streamed)
        QString fileName;     // empty for a text field
        QString contentType;
        bool isFile = false;
    };

    void addField(const QString &name, const QString &value);
    void addFile(const QString &name, const QByteArray &bytes, const QString &fileName,
                 const QString &contentType = QStringLiteral("application/octet-stream"));
    void addFilePath(const QString &name, const QString &filePath, const QString &fileName,
                     const QString &contentType = QStringLiteral("application/octet-stream"));
    const std::vector<Part> &parts() const { return parts_; }

private:
    void addFilePart(const QString &name, const QByteArray &bytes, const QString &filePath, const QString &fileName,
                     const QString &contentType);
    std::vector<Part> parts_;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    std::optional<QByteArray> body;
    std::optional<MultipartForm> multipart;
    // Client defaults (15 s / 60 s / 20 s) where not given.
    std::optional<Duration> connectTimeout;
    std::optional<Duration> sendTimeout;
    std::optional<Duration> receiveTimeout;
    CancelHandle cancel;
    ProgressFn onSend;
    // Most bytes HttpClient::send reads into memory; none for no limit. A
    // longer answer fails with HttpFailure::Kind::TooLarge as soon as its
    // Content-Length or the bytes received pass the limit.
    std::optional<qint64> maxResponseBytes = kMaxJsonAnswerBytes;
    // A stream: the receive limit is the time without any byte, and its
    // failure says so.
    bool streamed = false;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    QUrl url;
    // The headers the request really carried.
    HeaderList requestHeaders;
    int generation = 0;  // session generation when the request was sent
};

// A request that got no usable response: connection failure, time-out,
// cancellation, or an answer over its size limit (which keeps its status).
class HttpFailure : public std::exception {
public:
    enum class Kind { Connection, ConnectTimeout, SendTimeout, ReceiveTimeout, Cancelled, TooLarge };
    HttpFailure(Kind kind, QString description, int status = 0);
    Kind kind() const { return kind_; }
    // The answer's status when one came (TooLarge), else 0.
    int status() const { return status_; }
    // The description, or the name of the kind when there is none.
    QString message() const;
    const char *what() const noexcept override { return what_.c_str(); }
    static QString kindName(Kind kind);

private:
    Kind kind_;
    QString description_;
    int status_ = 0;
    std::string what_;
};

class HttpClient {
public:
    static constexpr Duration kConnectTimeout{15000};
    static constexpr Duration kSendTimeout{60000};
    static constexpr Duration kReceiveTimeout{20000};

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Starts a request and returns its reply, with the time-outs and the
    // cancellation handle attached; the caller reads it and deletes it later.
    // Throws HttpFailure when the handle is already cancelled.
    QNetworkReply *start(HttpRequest &req);
    // Starts the request and waits for the complete response, read into
    // memory up to the request's maxResponseBytes. Every status is a
    // response; failures without one, answers over the limit and a success
    // whose body could not be read throw HttpFailure. A form whose files from
    // disk hold kStreamedUploadBytes or more goes out through StreamedUpload
    // (streamed_upload.h), not the manager.
    QCoro::Task<HttpResponse> send(HttpRequest req);
    // Starts the request and writes the body of an answer below 400 to the
    // file `path` (replaced whole when the answer is complete, so a broken
    // download leaves the old file or none), reporting bytes received and the
    // total (-1 when unknown) to `onReceive`. The body of any other answer is
    // read into memory as send() does. A file that cannot be written throws
    // std::runtime_error.
    QCoro::Task<HttpResponse> download(HttpRequest req, QString path, ProgressFn onReceive = {});

    QNetworkAccessManager &manager();

    // Response headers of a finished reply, Set-Cookie values split one per entry.
    static HeaderList responseHeaders(QNetworkReply *reply);
    // The failure a finished reply of `req` ended with, or none when it is a
    // response.
    static std::optional<HttpFailure> failureOf(QNetworkReply *reply, const HttpRequest &req);
    // How many requests have gone out whole so far, each counted when the wait for its answer (the
    // receive limit) begins. Tests wait for it before moving a fake clock past that limit.
    static std::uint64_t requestsSent();
    // Aborts a reply whose answer passed `limit` bytes; failureOf then gives
    // a TooLarge failure with the answer's status.
    static void abortTooLarge(QNetworkReply *reply, qint64 limit);

private:
    static QCoro::Task<HttpResponse> sendStreamed(HttpRequest req);
    std::unique_ptr<QNetworkAccessManager> nam_;
};

} // namespace platform
