#pragma once
// In-process fake server on 127.0.0.1 (port chosen by the system). It records
// every request and answers from a script, so a test reads as a transcript:
// what the client sent, what the server answered. The same server accepts
// WebSocket upgrades and serves server-sent-event streams.
//
// Query items and form fields are decoded as a web server does ('+' is a
// space, then percent-decoding), keeping order and duplicates. A request that
// on() does not script goes to the fallback, else gets a 404. A WebSocket
// upgrade is recorded like any request; a path without onWebSocket() is
// refused with 404. A request whose head passes kMaxRequestHeadBytes is
// answered 431, one whose body passes the body limit 413, and the connection
// is closed. Scripted delays run on framework::Clock: in a test that
// installed a FakeClock they pass only as the test advances it.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

using Json = nlohmann::ordered_json;

struct RecordedPart {
    QString name;          // form field name of the part
    QString fileName;      // empty when the part is not a file
    QString contentType;   // as sent, may be empty
    QByteArray bytes;
};

struct RecordedRequest {
    QString method;                                  // "GET", "POST", ...
    QString path;                                    // decoded path, no query ("/modules/chat/api")
    QList<QPair<QString, QString>> query;            // query items in order, decoded
    QList<QPair<QByteArray, QByteArray>> headers;    // in the order received, names as sent
    QList<QPair<QString, QString>> form;             // application/x-www-form-urlencoded fields in order
    std::vector<RecordedPart> parts;                 // multipart/form-data parts in order
    QByteArray body;                                 // raw body
    std::optional<Json> json;                        // body parsed when it is JSON

    // First header of that name (case-insensitive), or an empty array.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // First query item / form field of that name, or an empty text.
    QString queryValue(const QString &name) const;
    QString formValue(const QString &name) const;
};

struct SseChunk {
    QByteArray bytes;
    std::chrono::milliseconds delayBefore{0};
};

struct WsFrame {
    enum class Kind { Text, Binary, Ping, Close, Drop };
    Kind kind = Kind::Text;
    QByteArray payload;
    std::chrono::milliseconds delayBefore{0};
};

struct FakeResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent in this order
    QByteArray body;
    std::chrono::milliseconds delay{0};             // clock time before answering
    // Close the socket without answering. Qt resends a request whose
    // connection closed before any answer byte (up to twice), so the resends
    // are recorded too and take the next scripted answers: script a drop as
    // the last, repeating answer (or three times) when the client must fail.
    bool dropConnection = false;
    bool neverAnswer = false;                       // keep the socket open, send nothing
    std::vector<SseChunk> sse;                      // when set: a text/event-stream answer sent in chunks
    bool closeAfterSse = true;
    // The chunked body ends with the connection closing, before its end
    // (a body with a Content-Length of its own goes unframed, cut or not).
    bool cutOff = false;

    static FakeResponse json(const Json &body, int status = 200);
    static FakeResponse text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
    FakeResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

// What the server does with a WebSocket upgrade on a path.
struct WsScript {
    std::vector<WsFrame> frames;   // sent in order after the handshake
    bool reject = false;           // answer the upgrade with 403
    // Clock time before the handshake is answered (a slow upgrade); a script
    // with neverAnswer keeps the upgrade waiting for good.
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false;
};

// Runs `fn` `delay` from now on the clock in force (a test's FakeClock),
// unless `context` is gone by then.
void later(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn);

class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    static constexpr qint64 kMaxRequestHeadBytes = 64 * 1024;            // request line and headers
    static constexpr qint64 kMaxRequestBodyBytes = 64LL * 1024 * 1024;   // 64 MiB

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    // Listens on 127.0.0.1 at `port` (0: a port the system chooses). Returns
    // false when it cannot, for example when that port is taken.
    bool start(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:PORT/"
    QUrl baseUrl() const;
    // "ws://127.0.0.1:PORT/"
    QUrl wsUrl() const;

    // Answers for METHOD + PATH, used in order; the last one repeats.
    // PATH may be given with or without its leading '/'.
    void on(const QString &method, const QString &path, FakeResponse response);
    // A handler for everything not scripted with on().
    void setFallback(Handler handler);
    // Scripted answer for WebSocket upgrades on PATH.
    void onWebSocket(const QString &path, WsScript script);
    // Sends a frame to every open WebSocket connection now.
    void sendToWebSockets(const WsFrame &frame);
    // Sends bytes (one chunk) to every open event stream now, after what it
    // was scripted to send so far.
    void sendToSseStreams(const QByteArray &bytes);
    // Ends every open event stream (closing chunk, then the connection).
    void endSseStreams();
    int openSseStreams() const;
    // Replaces kMaxRequestBodyBytes for this server.
    void setMaxRequestBodyBytes(qint64 bytes);

    // Every request received so far, in order.
    const std::vector<RecordedRequest> &requests() const;
    // Text frames the server received on WebSockets, in order.
    const std::vector<QByteArray> &wsReceived() const;
    int openWebSockets() const;
    void clearRequests();

    // Processes events until `count` requests arrived or `timeout` (real
    // time, generous: a loaded machine is slow) passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));

signals:
    void requestReceived();
    void webSocketMessage(const QByteArray &text);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testing_support
