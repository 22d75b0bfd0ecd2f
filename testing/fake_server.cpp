/*
 * Serves scripted HTTP answers, event streams and WebSockets on one loopback port, driven by the
 * Qt event loop. Bytes arriving on a connection go to process(), which peeks at them, has
 * parseRequest() cut out one request, records it and sends what answerFor() picks through
 * respond(). An upgrade request leaves that path: its socket is handed, handshake unread, to a
 * QWebSocketServer. Scripted delays run on the framework clock, and a busy flag on each connection
 * keeps its answers in request order.
 */
#include "testing/fake_server.h"

#include "framework/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <map>

Q_LOGGING_CATEGORY(lcFakeServer, "zelto.testing.fakeserver", QtInfoMsg)

namespace testing_support {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The first header of that name wins, whatever its case. `found` tells a header with an empty
// value from one that is absent, as both return empty bytes.
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name, bool *found = nullptr) {
    for (const auto &h : headers) {
        if (sameName(h.first, name)) {
            if (found) *found = true;
            return h.second;
        }
    }
    if (found) *found = false;
    return {};
}

// Lets a script registered as "api/x" match a request for "/api/x".
QString normalPath(const QString &path) { return path.startsWith(u'/') ? path : u'/' + path; }

// application/x-www-form-urlencoded: '+' is a space, then percent-decoding; order and duplicates kept.
QList<QPair<QString, QString>> decodeForm(const QByteArray &text) {
    QList<QPair<QString, QString>> out;
    for (const QByteArray &item : text.split('&')) {
        if (item.isEmpty()) continue;
        // Only the first '=' splits, so "a=b=c" gives a the value "b=c", and an item without '='
        // gets an empty value.
        const qsizetype eq = item.indexOf('=');
        QByteArray name = eq < 0 ? item : item.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        // Must come before the percent-decoding: a literal plus arrives as "%2B" and would
        // otherwise turn into a space.
        name.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return out;
}

// Parameters of a header value such as `form-data; name="a"; filename="b.txt"`.
// Returns the main value (before the first ';'), lower-cased, and the parameters with lower-cased names.
QByteArray headerParams(const QByteArray &value, std::map<QByteArray, QByteArray> &params) {
    qsizetype i = value.indexOf(';');
    const QByteArray main = (i < 0 ? value : value.left(i)).trimmed().toLower();
    // Each round begins with `i` on a ';', and -1 ends the loop. For `form-data; name="a";
    // filename="b.txt"` the first round stores name and moves to the second ';', the next stores
    // filename and gets -1.
    while (i >= 0 && i < value.size()) {
        ++i;  // past ';'
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0) break;
        const QByteArray name = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray v;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                // A backslash inside quotes takes the next character literally, so `"a\"b"` reads
                // as a"b.
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                v += value[i++];
            }
            // The search starts at the closing quote, so a ';' inside the quoted value doesn't end
            // the parameter.
            i = value.indexOf(';', i);
        } else {
            const qsizetype end = value.indexOf(';', i);
            v = value.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        params[name] = v;
    }
    return main;
}

// Splits a multipart body into its parts, with their bytes unchanged. It stops at the closing
// delimiter or at the first part that isn't complete and returns the parts read until then.
std::vector<RecordedPart> decodeMultipart(const QByteArray &body, const QByteArray &boundary) {
    std::vector<RecordedPart> parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") break;  // closing delimiter
        if (body.mid(pos, 2) == "\r\n") pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) break;
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // text and stays out of the part's bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0) break;
        RecordedPart part;
        // Splitting at '\n' leaves a '\r' at the line ends, which trimmed() removes below.
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (sameName(name, "Content-Disposition")) {
                std::map<QByteArray, QByteArray> params;
                headerParams(value, params);
                part.name = QString::fromUtf8(params["name"]);
                // A missing parameter yields an empty value here, so a plain form field ends up
                // with an empty fileName.
                part.fileName = QString::fromUtf8(params["filename"]);
            } else if (sameName(name, "Content-Type")) {
                part.contentType = QString::fromUtf8(value);
            }
        }
        // The 4 is the length of the empty line after the headers: with headEnd 50 and next 57 the
        // part has 3 bytes, from 54 to 56.
        part.bytes = body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(std::move(part));
        // Skips the line break, so that `pos` stands on the delimiter's first dash again, as the
        // top of the loop expects.
        pos = next + 2;
    }
    return parts;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Keeps the status line well formed for any other status a test scripts.
    default: return "Status";
    }
}

// One request read off a connection.
struct Incoming {
    RecordedRequest request;
    bool upgrade = false;
    bool closeAfter = false;
};

// Incomplete leaves the bytes in the socket until more arrive. The last three end the connection:
// process() answers them with 400, 431 and 413.
enum class ParseResult { Incomplete, Complete, Bad, HeadTooLarge, BodyTooLarge };

struct Limits {
    qsizetype head = FakeServer::kMaxRequestHeadBytes;
    qsizetype body = FakeServer::kMaxRequestBodyBytes;
};

// Reads one whole HTTP/1.1 request from the front of `data`. While the body
// of a request with a Content-Length is incomplete, `needed` is the size the
// whole request will have.
ParseResult parseRequest(const QByteArray &data, const Limits &limits, Incoming &out, qsizetype &consumed,
                         bool &wantsContinue, qsizetype &needed) {
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    // The limit also holds for a head that hasn't ended yet, so a client that never sends the
    // empty line is refused instead of being buffered without end.
    if (headEnd < 0) return data.size() > limits.head ? ParseResult::HeadTooLarge : ParseResult::Incomplete;
    if (headEnd > limits.head) return ParseResult::HeadTooLarge;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return ParseResult::Bad;

    RecordedRequest &r = out.request;
    r = RecordedRequest{};
    r.method = QString::fromLatin1(requestLine[0]);
    const QByteArray target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    // A '+' in the path stays a plus; only the query goes through decodeForm(), which makes it a
    // space.
    r.path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
    if (q >= 0) r.query = decodeForm(target.mid(q + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // Zero is refused as well as -1, because a line starting with ':' has no header name.
        if (colon <= 0) return ParseResult::Bad;
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    qsizetype pos = headEnd + 4;
    // Chunked encoding takes precedence: a Content-Length sent along with it isn't looked at.
    if (findHeader(r.headers, "Transfer-Encoding").toLower().contains("chunked")) {
        // Each round reads one chunk. For "4\r\nWiki\r\n0\r\n\r\n", counted from the body's start,
        // the first size line ends at 1 and pos moves to 1 + 2 + 4 + 2 = 9, where the 0 stands;
        // its line ends at 10, so 14 bytes are consumed.
        for (;;) {
            const qsizetype lineEnd = data.indexOf("\r\n", pos);
            if (lineEnd < 0) break;
            QByteArray sizeText = data.mid(pos, lineEnd - pos);
            // Anything after a ';' on the size line is a chunk extension and is ignored.
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0) sizeText.truncate(semi);
            bool ok = false;
            const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) return ParseResult::Bad;
            // Compares with the room left instead of adding, so a huge size can't overflow. With a
            // limit of 100 and 90 bytes read, a chunk of 11 is refused.
            if (size > limits.body - r.body.size()) return ParseResult::BodyTooLarge;
            if (size == 0) {
                // Trailers (ignored) end with an empty line.
                const qsizetype end = data.indexOf("\r\n\r\n", lineEnd);
                if (data.mid(lineEnd, 4) == "\r\n\r\n") {
                    consumed = lineEnd + 4;
                } else if (end >= 0) {
                    consumed = end + 4;
                } else {
                    break;
                }
                // Marks that the last chunk was read. Every other way out of the loop leaves pos
                // at zero or above, which the check below takes as "more bytes needed".
                pos = -1;  // complete
                break;
            }
            // The two 2s are the line breaks after the size and after the data; a chunk is taken
            // only when both are here.
            if (data.size() < lineEnd + 2 + size + 2) break;
            r.body += data.mid(lineEnd + 2, size);
            pos = lineEnd + 2 + size + 2;
        }
        // The total size of a chunked body isn't known beforehand, so `needed` stays unset and the
        // request is parsed again from its start whenever bytes arrive.
        if (pos >= 0) {
            wantsContinue = true;
            return ParseResult::Incomplete;
        }
    } else {
        bool ok = true;
        const QByteArray lengthText = findHeader(r.headers, "Content-Length");
        // A missing or empty length counts as no body, which is the usual case for a GET.
        const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.trimmed().toLongLong(&ok);
        if (!ok || length < 0) return ParseResult::Bad;
        if (length > limits.body) return ParseResult::BodyTooLarge;
        if (data.size() < pos + length) {
            wantsContinue = true;
            // With a body starting at 100 and a length of 5000 this is 5100, and process() doesn't
            // parse again before that many bytes are buffered. The headers are already in `out`,
            // where process() looks for Expect.
            needed = pos + length;
            return ParseResult::Incomplete;
        }
        r.body = data.mid(pos, length);
        consumed = pos + length;
    }

    const QByteArray contentType = findHeader(r.headers, "Content-Type");
    std::map<QByteArray, QByteArray> params;
    // Parameter names are lower-cased but values are not, which matters for the boundary:
    // decodeMultipart() matches it byte for byte.
    const QByteArray mime = headerParams(contentType, params);
    if (mime == "application/x-www-form-urlencoded") {
        r.form = decodeForm(r.body);
    } else if (mime == "multipart/form-data" && !params["boundary"].isEmpty()) {
        r.parts = decodeMultipart(r.body, params["boundary"]);
    } else if (!r.body.isEmpty()) {
        // Tried whatever the content type says. With exceptions off, a body that isn't JSON gives
        // a discarded value, and the request then keeps only its raw bytes.
        Json parsed = Json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
        if (!parsed.is_discarded()) r.json = std::move(parsed);
    }

    out.upgrade = findHeader(r.headers, "Upgrade").toLower() == "websocket";
    out.closeAfter = findHeader(r.headers, "Connection").toLower().contains("close") || requestLine[2] == "HTTP/1.0";
    return ParseResult::Complete;
}

// State of one HTTP connection, shared by the socket's signal handlers and by answers still
// waiting on the clock. The socket pointer isn't owned: the socket deletes itself after
// disconnecting, so delayed work must go through later() with the socket as its context.
struct Connection {
    QTcpSocket *socket = nullptr;
    bool busy = false;          // an answer is under way; later requests wait in the socket buffer
    bool continueSent = false;
    bool refused = false;       // answered 400, 413 or 431: what still comes is dropped
    qsizetype needed = 0;       // bytes the request under way needs before it is parsed again
};

struct Script {
    std::vector<FakeResponse> responses;
    std::size_t next = 0;
};

} // namespace

// Runs `fn` after `delay` on the framework clock, so a test that drives the clock also drives the
// server's delays. If `context` is destroyed first, `fn` is dropped; callers rely on this because
// they capture raw socket pointers.
void later(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn) {
    framework::Clock::I().schedule(delay, [guard = QPointer<QObject>(context), fn = std::move(fn)] {
        if (guard) fn();
    });
}

QByteArray RecordedRequest::header(const QByteArray &name) const { return findHeader(headers, name); }

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    // header() returns empty bytes both for an absent header and for an empty one; this flag tells
    // them apart.
    bool found = false;
    findHeader(headers, name, &found);
    return found;
}

// With duplicates the first value wins, and an absent name looks the same as an empty value; read
// `query` directly where that matters.
QString RecordedRequest::queryValue(const QString &name) const {
    for (const auto &item : query)
        if (item.first == name) return item.second;
    return {};
}

// Only URL-encoded bodies fill `form`; the fields of a multipart body are found in `parts`.
QString RecordedRequest::formValue(const QString &name) const {
    for (const auto &item : form)
        if (item.first == name) return item.second;
    return {};
}

FakeResponse FakeResponse::json(const Json &body, int status) {
    FakeResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

FakeResponse FakeResponse::text(const QByteArray &body, int status, const QByteArray &contentType) {
    FakeResponse r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    r.body = body;
    return r;
}

FakeResponse &FakeResponse::withHeader(const QByteArray &name, const QByteArray &value) {
    // Appends without replacing: a name that is already there is sent twice, while the server's
    // own checks see only the first.
    headers.append(qMakePair(name, value));
    return *this;
}

struct FakeServer::Impl {
    FakeServer *q = nullptr;
    QTcpServer tcp;
    // Never listens itself. It gets its connections from `tcp` by way of upgrade(), which is how
    // both protocols share one port.
    QWebSocketServer ws{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    std::map<QString, Script> scripts;  // "METHOD /path"
    Handler fallback;
    std::map<QString, WsScript> wsScripts;
    // Sockets delete themselves after disconnecting, so entries turn null and stay in the list;
    // every walk over it has to skip them.
    std::vector<QPointer<QWebSocket>> sockets;
    std::vector<RecordedRequest> requests;
    std::vector<QByteArray> wsReceived;
    std::vector<QPointer<QTcpSocket>> sseStreams;  // answered with an event stream, not ended yet
    Limits limits;

    void accept();
    void refuse(const std::shared_ptr<Connection> &conn, int status);
    static void writeChunk(QTcpSocket *socket, const QByteArray &bytes);
    void process(const std::shared_ptr<Connection> &conn);
    FakeResponse answerFor(const RecordedRequest &request);
    void respond(const std::shared_ptr<Connection> &conn, const FakeResponse &response, bool closeAfter, bool head);
    void sendSse(const std::shared_ptr<Connection> &conn, std::shared_ptr<std::vector<SseChunk>> chunks, std::size_t index,
                 bool close, bool raw = false, bool cut = false);
    void finish(const std::shared_ptr<Connection> &conn, bool close);
    void upgrade(QTcpSocket *socket, const RecordedRequest &request);
    void acceptWebSocket();
    void sendFrames(QPointer<QWebSocket> socket, std::shared_ptr<std::vector<WsFrame>> frames, std::size_t index);
    static void sendFrame(QWebSocket *socket, const WsFrame &frame);
};

void FakeServer::Impl::accept() {
    while (QTcpSocket *socket = tcp.nextPendingConnection()) {
        auto conn = std::make_shared<Connection>();
        conn->socket = socket;
        // The socket is both sender and context, which lets process() remove this handler in one
        // disconnect() call when the connection becomes a WebSocket.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, conn] { process(conn); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came before the handler was connected don't signal readyRead again, so they
        // are handled here.
        if (socket->bytesAvailable() > 0) process(conn);
    }
}

void FakeServer::Impl::refuse(const std::shared_ptr<Connection> &conn, int status) {
    conn->refused = true;
    // Stays set, so no further request is parsed on this connection; process() throws away what
    // still arrives.
    conn->busy = true;
    QTcpSocket *socket = conn->socket;
    // Input left unread when a socket closes can make TCP reset the connection, and the client
    // could then lose the answer.
    socket->readAll();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// Runs when bytes arrive and again after each finished answer. It returns without reading while an
// answer is under way, which leaves later requests in the socket buffer.
void FakeServer::Impl::process(const std::shared_ptr<Connection> &conn) {
    QTcpSocket *socket = conn->socket;
    if (conn->refused) {
        socket->readAll();
        return;
    }
    // An answer sent without delay on a connection that stays open has cleared `busy` again, so
    // the loop goes straight on to the next buffered request.
    while (!conn->busy && socket->bytesAvailable() > 0) {
        // A body still on its way: parse again only once all of it is here.
        if (socket->bytesAvailable() < conn->needed) return;
        conn->needed = 0;
        // Peek, so that a WebSocket upgrade can be handed on with its handshake still unread.
        const QByteArray data = socket->peek(socket->bytesAvailable());
        Incoming in;
        qsizetype consumed = 0;
        bool wantsContinue = false;
        const ParseResult result = parseRequest(data, limits, in, consumed, wantsContinue, conn->needed);
        if (result == ParseResult::Incomplete) {
            // A client that sends this header holds its body back until it gets the interim
            // answer. `continueSent` keeps it to one per request, however often the request is
            // parsed.
            if (wantsContinue && !conn->continueSent &&
                findHeader(in.request.headers, "Expect").toLower() == "100-continue") {
                conn->continueSent = true;
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        if (result != ParseResult::Complete) {
            refuse(conn, result == ParseResult::HeadTooLarge   ? 431
                         : result == ParseResult::BodyTooLarge ? 413
                                                               : 400);
            return;
        }
        conn->continueSent = false;
        // Recorded before an answer is chosen, so upgrades, dropped connections and requests that
        // never get an answer are in the list too.
        requests.push_back(in.request);
        qCDebug(lcFakeServer) << in.request.method << in.request.path;
        if (in.upgrade) {
            conn->busy = true;
            // From here the bytes are WebSocket traffic and must not reach process(). This also
            // removes the deleteLater connection, which upgrade() makes again when it refuses.
            QObject::disconnect(socket, nullptr, socket, nullptr);
            upgrade(socket, in.request);
            emit q->requestReceived();
            return;
        }
        // Takes exactly this request out of the buffer; the bytes of a following one stay.
        socket->read(consumed);
        const RecordedRequest &request = requests.back();
        const bool head = request.method == QLatin1String("HEAD");
        // Chosen on arrival, before any delay, so scripts added while the answer waits don't
        // change it.
        FakeResponse response = answerFor(request);
        emit q->requestReceived();
        conn->busy = true;
        if (response.dropConnection) {
            if (response.delay.count() > 0) {
                later(socket, response.delay, [socket] { socket->abort(); });
            } else {
                socket->abort();
            }
            return;
        }
        // `busy` stays set: the connection remains open and later requests on it aren't read.
        if (response.neverAnswer) return;
        const bool closeAfter = in.closeAfter;
        if (response.delay.count() > 0) {
            // The response is captured by value because the local one is gone when the delay ends.
            later(socket, response.delay, [this, conn, response, closeAfter, head] {
                respond(conn, response, closeAfter, head);
            });
        } else {
            respond(conn, response, closeAfter, head);
        }
    }
}

FakeResponse FakeServer::Impl::answerFor(const RecordedRequest &request) {
    // The query string isn't part of the key, so one script answers the path whatever its
    // parameters are.
    auto it = scripts.find(request.method + u' ' + request.path);
    if (it != scripts.end() && !it->second.responses.empty()) {
        Script &s = it->second;
        // The last response repeats: with two scripted, requests one to four get indexes 0, 1, 1
        // and 1.
        const std::size_t i = std::min(s.next, s.responses.size() - 1);
        ++s.next;
        return s.responses[i];
    }
    if (fallback) return fallback(request);
    return FakeResponse::json(Json{{"ok", false}, {"error", "not_scripted"}}, 404);
}

void FakeServer::Impl::respond(const std::shared_ptr<Connection> &conn, const FakeResponse &response, bool closeAfter,
                               bool head) {
    QTcpSocket *socket = conn->socket;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers) out += h.first + ": " + h.second + "\r\n";
    const bool sse = !response.sse.empty();
    if (findHeader(response.headers, "Connection").toLower().contains("close")) closeAfter = true;
    if (sse) {
        if (findHeader(response.headers, "Content-Type").isEmpty()) out += "Content-Type: text/event-stream\r\n";
        if (findHeader(response.headers, "Cache-Control").isEmpty()) out += "Cache-Control: no-cache\r\n";
        // With a Content-Length of its own the body goes as it is, in pieces.
        const bool raw = !findHeader(response.headers, "Content-Length").isEmpty();
        out += raw ? "\r\n" : "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(out);
        // Pushed events go to event streams only, never into a body sent in pieces.
        const QByteArray type = findHeader(response.headers, "Content-Type");
        if (type.isEmpty() || type.contains("event-stream")) sseStreams.emplace_back(socket);
        // The chunks are copied into shared storage because sending them can outlast the response.
        // `busy` isn't cleared on this path, so the connection serves no other request after a
        // stream.
        sendSse(conn, std::make_shared<std::vector<SseChunk>>(response.sse), 0, closeAfter || response.closeAfterSse || response.cutOff,
                raw, response.cutOff);
        return;
    }
    const bool hasLength = !findHeader(response.headers, "Content-Length").isEmpty();
    const bool hasEncoding = !findHeader(response.headers, "Transfer-Encoding").isEmpty();
    // A length the test scripted goes out as it is, even if the body differs. 1xx, 204 and 304
    // answers have no body and get no length; a HEAD answer does get the length of the body it
    // leaves out.
    if (!hasLength && !hasEncoding && response.status >= 200 && response.status != 204 && response.status != 304)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "\r\n";
    if (!head) out += response.body;
    socket->write(out);
    finish(conn, closeAfter);
}

void FakeServer::Impl::writeChunk(QTcpSocket *socket, const QByteArray &bytes) {
    // An empty chunk must not be written, as size zero would end the body. Sizes are hexadecimal:
    // 26 bytes start with "1a".
    if (!bytes.isEmpty()) socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    socket->flush();
}

// Sends the chunk at `index` after its own delay and then calls itself for the next one, until
// index equals the number of chunks.
void FakeServer::Impl::sendSse(const std::shared_ptr<Connection> &conn, std::shared_ptr<std::vector<SseChunk>> chunks,
                               std::size_t index, bool close, bool raw, bool cut) {
    QTcpSocket *socket = conn->socket;
    if (index >= chunks->size()) {
        if (close) {
            // Taken off the list first, so sendToSseStreams() can't write behind the end of the
            // body.
            std::erase(sseStreams, QPointer<QTcpSocket>(socket));
            // The zero chunk is the regular end of a chunked body. A raw body has no such mark,
            // and a cut one goes without it, so the client sees the connection close in mid-body.
            if (!raw && !cut) socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        }
        // Otherwise the stream stays open until the client goes.
        return;
    }
    auto send = [this, conn, chunks, index, close, raw, cut] {
        if (raw) {
            conn->socket->write((*chunks)[index].bytes);
            conn->socket->flush();
        } else {
            writeChunk(conn->socket, (*chunks)[index].bytes);
        }
        sendSse(conn, chunks, index + 1, close, raw, cut);
    };
    const auto delay = (*chunks)[index].delayBefore;
    if (delay.count() > 0) {
        later(socket, delay, send);
    } else {
        send();
    }
}

void FakeServer::Impl::finish(const std::shared_ptr<Connection> &conn, bool close) {
    if (close) {
        // `busy` stays set, so requests that arrive before the socket has closed aren't answered.
        conn->socket->disconnectFromHost();
        return;
    }
    // readyRead may have fired while the answer was under way and fires again only for new bytes,
    // so process() has to be called once more. The timer does so from the event loop, and not at
    // all if the socket is gone.
    conn->busy = false;
    // A request that came in behind this one waits in the buffer.
    QTimer::singleShot(0, conn->socket, [this, conn] { process(conn); });
}

// Decides a WebSocket request: 404 for a path without a script, 403 for a script that rejects,
// otherwise the handshake is accepted, delayed or left unanswered.
void FakeServer::Impl::upgrade(QTcpSocket *socket, const RecordedRequest &request) {
    auto it = wsScripts.find(request.path);
    const int refusal = it == wsScripts.end() ? 404 : it->second.reject ? 403 : 0;
    if (refusal) {
        const QByteArray body = refusal == 404 ? "no WebSocket here" : "refused";
        // Clears the handshake, which process() only peeked at, before the socket closes.
        socket->read(socket->bytesAvailable());
        socket->write("HTTP/1.1 " + QByteArray::number(refusal) + ' ' + reasonPhrase(refusal) +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    if (it->second.neverAnswer) return;
    if (it->second.delay.count() > 0) {
        later(socket, it->second.delay, [this, socket] { ws.handleConnection(socket); });
        return;
    }
    // The WebSocket server reads the handshake from the socket itself, so nothing may have been
    // read from it before this call. The result comes back through acceptWebSocket().
    ws.handleConnection(socket);
}

void FakeServer::Impl::acceptWebSocket() {
    while (QWebSocket *socket = ws.nextPendingConnection()) {
        socket->setParent(q);
        sockets.emplace_back(socket);
        QObject::connect(socket, &QWebSocket::textMessageReceived, q, [this](const QString &text) {
            wsReceived.push_back(text.toUtf8());
            emit q->webSocketMessage(text.toUtf8());
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // The WebSocket server passes on only the socket, so the script is found again by the path
        // of its URL.
        auto it = wsScripts.find(socket->requestUrl().path());
        if (it != wsScripts.end() && !it->second.frames.empty())
            sendFrames(socket, std::make_shared<std::vector<WsFrame>>(it->second.frames), 0);
    }
}

void FakeServer::Impl::sendFrames(QPointer<QWebSocket> socket, std::shared_ptr<std::vector<WsFrame>> frames,
                                  std::size_t index) {
    if (!socket || index >= frames->size()) return;
    auto send = [this, socket, frames, index] {
        if (!socket) return;
        const WsFrame &frame = (*frames)[index];
        sendFrame(socket, frame);
        // Nothing is sent after a Close or Drop frame, even if the script lists more.
        if (frame.kind != WsFrame::Kind::Close && frame.kind != WsFrame::Kind::Drop) sendFrames(socket, frames, index + 1);
    };
    const auto delay = (*frames)[index].delayBefore;
    if (delay.count() > 0) {
        later(socket.data(), delay, send);
    } else {
        send();
    }
}

void FakeServer::Impl::sendFrame(QWebSocket *socket, const WsFrame &frame) {
    switch (frame.kind) {
    case WsFrame::Kind::Text: socket->sendTextMessage(QString::fromUtf8(frame.payload)); break;
    case WsFrame::Kind::Binary: socket->sendBinaryMessage(frame.payload); break;
    case WsFrame::Kind::Ping: socket->ping(frame.payload); break;
    // Close performs the closing handshake with the payload as its reason, while Drop below cuts
    // the connection without a close frame.
    case WsFrame::Kind::Close: socket->close(QWebSocketProtocol::CloseCodeNormal, QString::fromUtf8(frame.payload)); break;
    case WsFrame::Kind::Drop: socket->abort(); break;
    }
}

FakeServer::FakeServer(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    connect(&d->tcp, &QTcpServer::newConnection, this, [this] { d->accept(); });
    connect(&d->ws, &QWebSocketServer::newConnection, this, [this] { d->acceptWebSocket(); });
}

FakeServer::~FakeServer() {
    // The WebSockets go first: they use TCP sockets that the TCP server owns.
    for (const auto &socket : d->sockets) {
        if (!socket) continue;
        socket->abort();
        // Deleted right here because the deleteLater set up in acceptWebSocket() would run only on
        // a later pass of the event loop, when the TCP server is already gone.
        delete socket.data();
    }
    d->tcp.close();
}

bool FakeServer::start(quint16 port) {
    // Starting again is harmless: it succeeds if no certain port is asked for or the same one is
    // in use, and fails for another port.
    if (d->tcp.isListening()) return port == 0 || d->tcp.serverPort() == port;
    // Port 0 lets the system choose a free one. port() and the URLs are meaningful only once this
    // has succeeded.
    return d->tcp.listen(QHostAddress::LocalHost, port);
}

quint16 FakeServer::port() const { return d->tcp.serverPort(); }

QUrl FakeServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port())); }

QUrl FakeServer::wsUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port())); }

void FakeServer::on(const QString &method, const QString &path, FakeResponse response) {
    // Repeated calls for the same method and path add to the sequence that answerFor() steps
    // through; they don't replace the earlier response.
    d->scripts[method.toUpper() + u' ' + normalPath(path)].responses.push_back(std::move(response));
}

void FakeServer::setFallback(Handler handler) { d->fallback = std::move(handler); }

// Replaces an earlier script for the path. Sockets already open keep sending the frames they were
// given, as acceptWebSocket() copied them.
void FakeServer::onWebSocket(const QString &path, WsScript script) { d->wsScripts[normalPath(path)] = std::move(script); }

void FakeServer::sendToWebSockets(const WsFrame &frame) {
    for (const auto &socket : d->sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState) Impl::sendFrame(socket, frame);
}

void FakeServer::sendToSseStreams(const QByteArray &bytes) {
    for (const auto &socket : d->sseStreams)
        if (socket && socket->state() == QAbstractSocket::ConnectedState) Impl::writeChunk(socket, bytes);
}

void FakeServer::endSseStreams() {
    // Empties the list before closing, so these streams get no more pushed events and aren't
    // counted as open.
    const auto streams = std::exchange(d->sseStreams, {});
    for (const auto &socket : streams) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) continue;
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    }
}

int FakeServer::openSseStreams() const {
    int n = 0;
    for (const auto &socket : d->sseStreams)
        if (socket && socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

// Holds for requests parsed from now on, both for a declared length and for the sum of the chunks;
// the limit on the head stays.
void FakeServer::setMaxRequestBodyBytes(qint64 bytes) { d->limits.body = bytes; }

const std::vector<RecordedRequest> &FakeServer::requests() const { return d->requests; }

const std::vector<QByteArray> &FakeServer::wsReceived() const { return d->wsReceived; }

int FakeServer::openWebSockets() const {
    int n = 0;
    for (const auto &socket : d->sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void FakeServer::clearRequests() { d->requests.clear(); }

// `count` is the total since the last clearRequests(), not the number still to come, so it returns
// at once when enough are recorded.
bool FakeServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    while (d->requests.size() < count) {
        // Measured in real time, so the wait also ends when the framework clock stands still.
        if (t.elapsed() > timeout.count()) return false;
        // The sockets are served by the event loop; without running it here no request could
        // arrive during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace testing_support
