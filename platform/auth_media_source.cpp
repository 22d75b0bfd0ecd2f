/*
 * Relays one fixed remote address to a local HTTP client, adding stored request headers the client
 * does not send itself. start() opens the loopback server, address() then gives the URL to
 * request, and serve() attaches handlers to each accepted socket. A socket's handler collects the
 * request head, checks method and path, and issues the matching request through the shared network
 * manager. The reply's signals then write the status, a few headers and the body back, and the
 * connection closes after that one answer.
 */
#include "platform/auth_media_source.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

namespace platform {

namespace {

constexpr qint64 kMaxHeadBytes = 16 * 1024;

QByteArray statusLine(int status) {
    QByteArray reason = status == 200 ? "OK" : status == 206 ? "Partial Content" : "Relayed";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

void refuse(QTcpSocket *socket, int status) {
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

} // namespace

AuthMediaSource::AuthMediaSource(QUrl target, HeaderList headers, QObject *parent)
    : QObject(parent), target_(std::move(target)), headers_(std::move(headers)) {
    // Eight 32-bit words give 32 random bytes, so the path is 64 hex digits.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    secret_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

AuthMediaSource::~AuthMediaSource() = default;

bool AuthMediaSource::start() {
    if (server_) return true;
    server_ = new QTcpServer(this);
    net_ = new QNetworkAccessManager(this);
    // A 3xx answer comes back as the reply itself; the relay then turns it into 502.
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(server_, &QTcpServer::newConnection, this, &AuthMediaSource::serve);
    // Port 0 lets the system choose a free port, which address() reads back from the server.
    return server_->listen(QHostAddress::LocalHost, 0);
}

QString AuthMediaSource::address() const {
    return server_ ? QStringLiteral("http://127.0.0.1:%1/%2").arg(server_->serverPort()).arg(secret_) : QString();
}

void AuthMediaSource::serve() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, handled] {
            if (*handled) {  // one request per connection
                socket->readAll();
                return;
            }
            head->append(socket->readAll());
            if (head->size() > kMaxHeadBytes) return refuse(socket, 431);
            // The head may arrive in pieces; until the blank line is there, wait for the next
            // readyRead.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            *handled = true;
            const QList<QByteArray> lines = head->left(end).split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            if (request.size() < 2 || (request.at(0) != "GET" && request.at(0) != "HEAD") ||
                request.at(1) != "/" + secret_.toLatin1())
                return refuse(socket, 404);
            QNetworkRequest forward(target_);
            for (const auto &h : headers_) forward.setRawHeader(h.first, h.second);
            for (const QByteArray &line : lines.mid(1)) {
                // Only Range is taken from the client: "Range: bytes=0-99" goes out as
                // "bytes=0-99", replacing a Range among the stored headers.
                const qsizetype colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
                    forward.setRawHeader("Range", line.mid(colon + 1).trimmed());
            }
            const bool headOnly = request.at(0) == "HEAD";
            QNetworkReply *reply = headOnly ? net_->head(forward) : net_->get(forward);
            // The socket owns the reply, so both are freed together once the socket disconnects.
            reply->setParent(socket);
            QPointer<QTcpSocket> out(socket);
            auto started = std::make_shared<bool>(false);
            // Sends the answer's head once, from whichever of the reply's signals comes first; a
            // failed connection may raise only finished().
            auto begin = [reply, out, started] {
                if (*started || !out) return;
                *started = true;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status != 200 && status != 206) {
                    // 404 passes through as 404, while 302, or 0 when no HTTP answer came, becomes
                    // 502.
                    refuse(out, status >= 400 ? status : 502);
                    return;
                }
                QByteArray answer = statusLine(status);
                for (const char *name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges"})
                    if (reply->hasRawHeader(name)) answer += QByteArray(name) + ": " + reply->rawHeader(name) + "\r\n";
                answer += "Connection: close\r\n\r\n";
                out->write(answer);
            };
            connect(reply, &QNetworkReply::metaDataChanged, socket, begin);
            connect(reply, &QNetworkReply::readyRead, socket, [reply, out, started, begin] {
                begin();
                // After refuse() the socket is already closing, so this state test keeps the
                // error's body from following.
                if (out && *started && out->state() == QAbstractSocket::ConnectedState) out->write(reply->readAll());
            });
            connect(reply, &QNetworkReply::finished, socket, [reply, out, begin] {
                begin();
                if (!out) return;
                if (out->state() == QAbstractSocket::ConnectedState) {
                    out->write(reply->readAll());
                    out->disconnectFromHost();
                }
            });
            // A client that leaves early stops the remote transfer too.
            connect(socket, &QTcpSocket::disconnected, reply, &QNetworkReply::abort);
        });
    }
}

} // namespace platform
