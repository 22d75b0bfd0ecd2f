/*
 * Serves scripted HTTPS answers on the loopback address, with a certificate made by running the
 * openssl tool. start() puts that certificate into the server's TLS configuration, while
 * TrustTestCertificate adds it to the process default that clients use. From there Qt signals
 * drive everything: accept() hooks up each connection, and readable() collects bytes until the
 * request head is complete, records it and answers from script_. A held answer leaves its socket
 * in held_ until finishHeld() is called or the socket disconnects. Tests therefore need a running
 * event loop between their calls.
 */
#include "zelto/core/tests/tls_test_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelto::test {

namespace {

// Codes outside this list get a placeholder phrase, so the status line keeps its three parts.
QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Failures come back as text in error. The early returns leave the certificate null, which is what
// start() checks.
TestCertificate makeCertificate() {
    TestCertificate out;
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        out.error = QStringLiteral("the openssl tool is not installed");
        return out;
    }
    // The folder and both PEM files are deleted when this function returns, so their contents must
    // be loaded before that.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        out.error = QStringLiteral("no temporary folder: ") + dir.errorString();
        return out;
    }
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess p;
    // openssl reports problems on stderr; merging the channels lets readAll() below put them into
    // the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                      QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                      QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                      QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    // waitForFinished() also returns false when the process could not start or ran longer than a
    // minute.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(p.readAll());
        return out;
    }
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("cannot read the made certificate");
        return out;
    }
    out.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    out.key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    if (out.certificate.isNull() || out.key.isNull()) out.error = QStringLiteral("cannot load the made certificate");
    return out;
}

} // namespace

const TestCertificate &testCertificate() {
    // The first call makes it and later calls get the same result, a failure included: a missing
    // tool is not looked for again.
    static const TestCertificate made = makeCertificate();
    return made;
}

TrustTestCertificate::TrustTestCertificate() : saved_(QSslConfiguration::defaultConfiguration()) {
    // Works on a copy, so saved_ stays as it was for the destructor. Nested objects must be
    // destroyed in reverse order, since each puts back what it found.
    QSslConfiguration config = saved_;
    config.addCaCertificate(testCertificate().certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

TrustTestCertificate::~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }

// The first header of that name wins, in any letter case; an absent one gives an empty array.
QByteArray TlsRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

TlsTestServer::TlsTestServer() : server_(std::make_unique<QSslServer>()) {}

TlsTestServer::~TlsTestServer() {
    // The sockets are children of server_, which is destroyed after buffers_ and held_.
    // Disconnecting the handlers first keeps abort(), or a later signal, from reaching those
    // containers during teardown.
    for (QSslSocket *s : server_->findChildren<QSslSocket *>()) {
        QObject::disconnect(s, nullptr, this, nullptr);
        s->abort();
    }
    server_->close();
}

bool TlsTestServer::start() {
    const TestCertificate &cert = testCertificate();
    if (cert.certificate.isNull()) return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(cert.certificate);
    config.setPrivateKey(cert.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_->setSslConfiguration(config);
    // QSslServer queues a connection once its TLS handshake is done, so accept() receives sockets
    // that are ready for encrypted data.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    // Port 0 lets the system pick a free port, so port() and baseUrl() are of use after this call
    // has succeeded.
    return server_->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

quint16 TlsTestServer::port() const { return server_->serverPort(); }

QString TlsTestServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/").arg(port()); }

// An answer added after the sole earlier one was served still queues behind it: with A served and
// B added, the next requests get A, then B.
void TlsTestServer::on(const QByteArray &path, TlsResponse response) { script_[path].push_back(std::move(response)); }

int TlsTestServer::heldCount() const { return static_cast<int>(held_.size()); }

void TlsTestServer::sendHeld(const QByteArray &bytes) {
    if (!held_.empty()) held_.front()->write(bytes);
}

void TlsTestServer::finishHeld() {
    if (held_.empty()) return;
    QSslSocket *s = held_.front();
    // Taken out before closing, because the disconnected handler erases from held_ too and may run
    // inside disconnectFromHost().
    held_.erase(held_.begin());
    s->disconnectFromHost();
}

void TlsTestServer::accept() {
    // One signal may stand for several queued connections, so the queue is emptied.
    while (QTcpSocket *tcp = server_->nextPendingConnection()) {
        auto *socket = static_cast<QSslSocket *>(tcp);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readable(socket); });
        // Both containers are keyed by the raw pointer and must forget it before the socket goes.
        // deleteLater() is needed because the socket is still emitting this signal.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            std::erase(held_, socket);
            buffers_.erase(socket);
            socket->deleteLater();
        });
        // Data that arrived before readyRead was connected would raise no signal here, so it is
        // read at once.
        if (socket->bytesAvailable() > 0) readable(socket);
    }
}

void TlsTestServer::readable(QSslSocket *socket) {
    // A head may come in several pieces, so each socket has its own buffer. The reference dies
    // with the map entry when the socket disconnects and must not be used after
    // disconnectFromHost().
    QByteArray &buf = buffers_[socket];
    buf += socket->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    // Splitting at the line feed leaves a carriage return, which trimmed() removes: "GET /a?x=1
    // HTTP/1.1" gives the method GET and the target /a?x=1.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    buf.remove(0, end + 4);

    TlsRequest req;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) req.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Recorded before an answer is looked up, so requests that end in 404 are listed as well.
    requests_.push_back(req);

    const qsizetype q = req.target.indexOf('?');
    const QByteArray path = q < 0 ? req.target : req.target.left(q);
    TlsResponse resp;
    auto it = script_.find(path);
    if (it == script_.end() || it->second.empty()) {
        resp.status = 404;
    } else {
        // Copied, because the erase below destroys the original.
        resp = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reasonOf(resp.status) + "\r\n";
    for (const auto &h : resp.headers) out += h.first + ": " + h.second + "\r\n";
    // Without a length, the client learns the end of the body from the closing of the connection.
    if (!resp.noLength) out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // The scripted body gives the length but is not sent; the test has to pass those bytes to
    // sendHeld().
    if (resp.hold) {
        socket->write(out);
        held_.push_back(socket);
        return;
    }
    socket->write(out + resp.body);
    // Closes after the pending bytes are written, so the answer is not cut short.
    socket->disconnectFromHost();
}

} // namespace zelto::test
