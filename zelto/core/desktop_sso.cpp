/*
 * Turns one browser redirect into the result of a coroutine. open() binds the port and gives each
 * accepted socket a LoopbackConnection, which reads one request and, for the matching callback,
 * writes the page and calls deliver(). Expiry, cancel() and the destructor end in the same
 * deliver(); the first call wins and resumes the coroutines suspended in wait(). They meet in one
 * Shared object, held strongly by the owner and by running waits, weakly by connections and the
 * expiry timer. After a delivery the server is closed by the last wait to end, or by the
 * destructor when no wait is running.
 */
#include "zelto/core/desktop_sso.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <coroutine>
#include <vector>

namespace zelto {

Q_LOGGING_CATEGORY(lcSso, "zelto-sso")

LoopbackBindError::LoopbackBindError(int socketError, const QString &description)
    : std::runtime_error(description.toStdString()), socketError_(socketError) {}

// State shared by the object, the connections and a running wait, so that
// either may end first.
struct DesktopSsoLoopback::Shared {
    // Compared character for character with the decoded "state" parameter of the callback.
    QString state;
    QString redirectUri;
    quint16 port = 0;
    std::unique_ptr<QTcpServer> server;  // none once closed
    // Goes from false to true once; from then on the result is final, even when it is none.
    bool delivered = false;
    std::optional<SsoParams> result;
    // Handles of suspended wait() frames, not owned; a WaiterSlot takes its handle out when its
    // frame goes first.
    std::vector<std::coroutine_handle<>> waiters;
    // Counts each running wait() from its start, not just those in the pause after the result.
    int lingeringWaits = 0;
};

namespace {

using Shared = DesktopSsoLoopback::Shared;

// The flag and the result are set before anyone is resumed, so a resumed wait finds its result and
// a nested call returns at once. The list is swapped out first because resume() runs the coroutine
// inline, and its WaiterSlot then erases from s.waiters while this loop is still going.
void deliver(Shared &s, std::optional<SsoParams> result) {
    if (s.delivered) return;
    s.delivered = true;
    s.result = std::move(result);
    const auto waiters = std::exchange(s.waiters, {});
    for (const auto h : waiters) h.resume();
}

// Releasing the pointer first makes a second call return at once and isListening() false from here
// on. The sockets' signals are cut before abort(), so no handler runs during the teardown. The
// sockets are children of the server and go with it; deleteLater() puts that off until the event
// loop runs, as the caller may be inside one of their signals.
void closeServer(Shared &s) {
    if (!s.server) return;
    QTcpServer *server = s.server.release();
    server->close();
    for (QTcpSocket *socket : server->findChildren<QTcpSocket *>()) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
    }
    server->deleteLater();
}

// Suspends until a result was delivered. The awaiter may be copied by the
// compiler, so it owns nothing: the handle lives in the frame's WaiterSlot.
struct ResultWait {
    Shared *s;
    std::coroutine_handle<> *slot;
    // A wait begun after the delivery, for example after cancel(), goes on without suspending.
    bool await_ready() const noexcept { return s->delivered; }
    // The handle is noted twice: in the list for deliver() to resume, and in the frame's slot so
    // that it can be withdrawn.
    void await_suspend(std::coroutine_handle<> h) {
        *slot = h;
        s->waiters.push_back(h);
    }
    void await_resume() const noexcept {}
};

// A frame destroyed while waiting must not be resumed later.
struct WaiterSlot {
    Shared *s;
    std::coroutine_handle<> handle;
    explicit WaiterSlot(Shared *shared) : s(shared) {}
    WaiterSlot(const WaiterSlot &) = delete;
    WaiterSlot &operator=(const WaiterSlot &) = delete;
    // After a normal resume deliver() has already emptied the list, and the erase finds nothing.
    ~WaiterSlot() {
        if (handle) std::erase(s->waiters, handle);
    }
};

// Counts a running wait; the last one to end closes the server once a result
// was delivered (also when its frame is destroyed before the end).
struct WaitGuard {
    Shared *s;
    explicit WaitGuard(Shared *shared) : s(shared) { ++s->lingeringWaits; }
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;
    // A frame destroyed before any delivery leaves the server listening, so wait() can be called
    // again.
    ~WaitGuard() {
        if (--s->lingeringWaits == 0 && s->delivered) closeServer(*s);
    }
};

// Query parameters as a web server decodes them: '+' is a space, then
// percent-decoding; an element without '=' has the empty value; an empty name
// is skipped; a repeated name keeps its last value.
SsoParams parseQuery(const QByteArray &query) {
    SsoParams out;
    // The plus signs are replaced before percent-decoding, so an encoded plus ("%2B") stays a
    // plus.
    const auto decode = [](QByteArray part) {
        part.replace('+', ' ');
        return QUrl::fromPercentEncoding(part);
    };
    // For example "a=1&b&=x&a=2+3" gives b the empty value, skips "=x" and leaves a as "2 3",
    // since the second insert replaces the first.
    for (const QByteArray &element : query.split('&')) {
        if (element.isEmpty()) continue;
        const qsizetype eq = element.indexOf('=');
        if (eq == 0) continue;
        if (eq < 0) out.insert(decode(element), QString());
        else out.insert(decode(element.left(eq)), decode(element.mid(eq + 1)));
    }
    return out;
}

// `body` must already be encoded: Content-Length is its size in bytes, not characters. The
// promised "Connection: close" is kept by finish().
QByteArray answer(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body,
                  bool noStore) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
    if (noStore) out += "Cache-Control: no-store\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

// disconnectFromHost() closes after the pending bytes were written; abort() here would drop the
// answer.
void finish(QTcpSocket *socket, const QByteArray &bytes) {
    socket->write(bytes);
    socket->disconnectFromHost();
}

void notFound(QTcpSocket *socket) { finish(socket, answer(404, "Not Found", {}, {}, false)); }

// One connection: collects the request head (and a small body, so closing
// after the answer does not reset the connection before the peer read it),
// then answers once; later bytes are read and dropped.
class LoopbackConnection {
public:
    LoopbackConnection(std::weak_ptr<Shared> shared, QTcpSocket *socket) : shared_(std::move(shared)), socket_(socket) {}

    // Runs for each readyRead, so a request may come in pieces; what was found so far stays in
    // buffer_, headEnd_ and bodyLength_.
    void readable() {
        if (answered_) {
            socket_->readAll();
            return;
        }
        buffer_ += socket_->readAll();
        // The head ends at the first blank line, with CRLF or bare LF line ends, whichever comes
        // earlier. For "GET / HTTP/1.1\n\n" the blank line is found at 14 with length 2, so
        // headEnd_ becomes 16.
        if (headEnd_ < 0) {
            qsizetype at = buffer_.indexOf("\r\n\r\n");
            qsizetype len = 4;
            const qsizetype lf = buffer_.indexOf("\n\n");
            if (lf >= 0 && (at < 0 || lf < at)) {
                at = lf;
                len = 2;
            }
            // Without an end of the head the buffer may grow up to the limit; beyond it the
            // request is refused rather than collected further.
            if (at < 0) {
                if (buffer_.size() > DesktopSsoLoopback::kMaxRequestHead) reject();
                return;
            }
            // A head that arrived whole in one read has not met the limit yet, so it is checked
            // here too.
            if (at > DesktopSsoLoopback::kMaxRequestHead) return reject();
            headEnd_ = at + len;
            bodyLength_ = contentLength(buffer_.left(at));
            // An unreadable, negative or too large length counts as no body: the answer then goes
            // out without waiting for one.
            if (bodyLength_ < 0 || bodyLength_ > DesktopSsoLoopback::kMaxRequestBody) bodyLength_ = 0;
        }
        if (buffer_.size() - headEnd_ < bodyLength_) return;
        // Set before respond(), which may resume the sign-in flow inline; bytes that come later
        // are then just drained.
        answered_ = true;
        respond(buffer_.left(headEnd_));
        buffer_.clear();
    }

private:
    // The first Content-Length header decides: 0 when there is none, -1 when its value is not a
    // number. Trimming removes the '\r' left by splitting at '\n'.
    static qsizetype contentLength(const QByteArray &head) {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0) continue;
            bool ok = false;
            const qsizetype n = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok ? n : -1;
        }
        return 0;
    }

    void reject() {
        answered_ = true;
        buffer_.clear();
        notFound(socket_);
    }

    void respond(const QByteArray &head) {
        auto s = shared_.lock();
        // The sign-in is over and its state is gone, so there is nothing to compare with; the
        // connection is dropped unanswered.
        if (!s) return socket_->abort();

        QByteArray requestLine = head.left(head.indexOf('\n'));
        if (requestLine.endsWith('\r')) requestLine.chop(1);
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() != 3 || !parts[2].startsWith("HTTP/") || !parts[1].startsWith('/')) return notFound(socket_);

        QByteArray target = parts[1];
        const qsizetype hash = target.indexOf('#');
        if (hash >= 0) target.truncate(hash);
        const qsizetype question = target.indexOf('?');
        const QByteArray path = question < 0 ? target : target.left(question);
        const SsoParams params = question < 0 ? SsoParams() : parseQuery(target.mid(question + 1));

        // All conditions must hold, or the request gets 404 and the wait goes on. Because of the
        // delivered check, reloading the callback page after a result also gets 404.
        const auto stateIt = params.constFind(QStringLiteral("state"));
        const bool callback = parts[0] == "GET" && path == "/callback" && stateIt != params.constEnd() &&
                              *stateIt == s->state && !s->delivered;
        if (!callback) return notFound(socket_);

        // Success only picks the page; the parameters are delivered either way, so the flow also
        // learns of a provider's error. The page is written before deliver(), because that resumes
        // the waiting coroutine inline.
        const bool success = DesktopSsoLoopback::isSuccess(params);
        finish(socket_, answer(200, "OK", "text/html; charset=utf-8", DesktopSsoLoopback::page(success).toUtf8(),
                               true));
        qCDebug(lcSso) << "sign-in callback received, success:" << success;
        deliver(*s, params);
    }

    // Weak, as a strong pointer would close a cycle: Shared owns the server, the server its
    // sockets, and a socket's handler this connection.
    std::weak_ptr<Shared> shared_;
    // Not owned; this object lives in the socket's readyRead handler and so goes with that
    // connection.
    QTcpSocket *socket_;
    QByteArray buffer_;
    // -1 until the blank line was found, then the offset of the first body byte.
    qsizetype headEnd_ = -1;
    qsizetype bodyLength_ = 0;
    bool answered_ = false;
};

// Takes all pending connections in one go. The readyRead lambda keeps the only lasting reference
// to the LoopbackConnection.
void accept(const std::weak_ptr<Shared> &weak, QTcpServer *server) {
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto connection = std::make_shared<LoopbackConnection>(weak, socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [connection] { connection->readable(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

} // namespace

DesktopSsoLoopback::DesktopSsoLoopback(std::shared_ptr<Shared> shared) : s_(std::move(shared)) {}

// Waits resumed here stop again at their linger pause and still count, so the server stays open
// for them and their WaitGuard closes it.
DesktopSsoLoopback::~DesktopSsoLoopback() {
    deliver(*s_, std::nullopt);
    if (s_->lingeringWaits == 0) closeServer(*s_);
}

QCoro::Task<std::unique_ptr<DesktopSsoLoopback>> DesktopSsoLoopback::open(QString state) {
    auto s = std::make_shared<Shared>();
    s->state = std::move(state);
    s->server = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose, so the port and the redirect address can be filled in only
    // after listen() succeeded.
    if (!s->server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw LoopbackBindError(static_cast<int>(s->server->serverError()), s->server->errorString());
    s->port = s->server->serverPort();
    s->redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(s->port);
    // The server belongs to Shared; a strong pointer in its own handler would keep both alive for
    // good.
    std::weak_ptr<Shared> weak = s;
    QTcpServer *server = s->server.get();
    QObject::connect(server, &QTcpServer::newConnection, server, [weak, server] { accept(weak, server); });
    co_return std::unique_ptr<DesktopSsoLoopback>(new DesktopSsoLoopback(std::move(s)));
}

const QString &DesktopSsoLoopback::state() const { return s_->state; }
const QString &DesktopSsoLoopback::redirectUri() const { return s_->redirectUri; }
quint16 DesktopSsoLoopback::port() const { return s_->port; }
bool DesktopSsoLoopback::isListening() const { return s_->server && s_->server->isListening(); }

QCoro::Task<std::optional<SsoParams>> DesktopSsoLoopback::wait() {
    const std::shared_ptr<Shared> s = s_;  // this object may go while we wait
    // Declared after `s`, so it is destroyed first and still finds the shared state.
    const WaitGuard guard(s.get());
    {
        std::weak_ptr<Shared> weak = s;
        // The inner block ends the timer and the slot as soon as a result is there, before the
        // linger pause.
        framework::Timer expiry([weak] {
            if (auto p = weak.lock()) deliver(*p, SsoParams{{QStringLiteral("social_error"), QStringLiteral("expired")}});
        });
        if (!s->delivered) expiry.start(kExpiry);
        WaiterSlot slot(s.get());
        ResultWait result{s.get(), &slot.handle};
        co_await result;
    }
    // The pause follows every outcome, cancel and expiry included. The result is then copied out,
    // so several waits, or a later one, get the same value.
    co_await framework::sleepFor(kLinger);
    co_return s->result;
}

void DesktopSsoLoopback::cancel() { deliver(*s_, std::nullopt); }

bool DesktopSsoLoopback::isSuccess(const SsoParams &params) {
    // value() gives an empty text for a missing key, so an absent and an empty "social_error"
    // count the same.
    if (!params.value(QStringLiteral("social_error")).isEmpty()) return false;
    const QString code = params.value(QStringLiteral("social_code"));
    if (code.size() != kCodeLength) return false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok) return false;
    }
    return true;
}

QString DesktopSsoLoopback::page(bool success) {
    const QString heading = success ? tr("Autorização recebida. Volte ao ZELTO.",
                                         "認証応答を受信しました。ZELTO に戻ってください。",
                                         "Authorization received. Go back to ZELTO.")
                                    : tr("Não foi possível entrar.", "ログインできませんでした。", "Could not sign in.");
    const QString paragraph = success ? tr("Pode fechar esta aba.", "このタブは閉じてかまいません。",
                                           "You can close this tab.")
                                      : tr("Volte ao ZELTO para ver o motivo.",
                                           "ZELTO に戻って理由を確認してください。", "Go back to ZELTO to see why.");
    const QString colour = success ? QStringLiteral("#16a34a") : QStringLiteral("#b91c1c");
    // One arg() call fills all four places in a single pass, so a "%1" inside a translated text
    // would not be replaced.
    return QStringLiteral(
               "<!DOCTYPE html>\n"
               "<html lang=\"%1\">\n"
               "<head>\n"
               "<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>ZELTO</title>\n"
               "<style>\n"
               "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
               "background:#f1f5f9;font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif}\n"
               ".card{background:#fff;border-radius:16px;box-shadow:0 10px 30px rgba(15,23,42,.08);"
               "padding:32px 36px;max-width:420px;text-align:center}\n"
               ".badge{display:inline-block;padding:4px 12px;border-radius:999px;background:#0f172a;color:#fff;"
               "font-weight:700;letter-spacing:.08em;font-size:13px}\n"
               "h1{font-size:20px;margin:18px 0 8px}\n"
               "p{margin:0;color:#475569;font-size:15px}\n"
               "</style>\n"
               "</head>\n"
               "<body>\n"
               "<div class=\"card\">\n"
               "<div class=\"badge\">ZELTO</div>\n"
               "<h1 style=\"color:%2\">%3</h1>\n"
               "<p>%4</p>\n"
               "</div>\n"
               "</body>\n"
               "</html>\n")
        .arg(AppLang::current().toHtmlEscaped(), colour, heading.toHtmlEscaped(), paragraph.toHtmlEscaped());
}

} // namespace zelto
