#pragma once
// A small https server on 127.0.0.1 for tests of code that must reach the
// back-office host over TLS. Its certificate (for 127.0.0.1 and localhost) is
// made with the openssl tool when the test process first needs it and is
// trusted only while a TrustTestCertificate object lives; product code keeps
// verifying certificates as always.
//
// Each request gets the scripted answer of its path (the last one repeats),
// or 404. A "held" answer sends only the status line and headers and keeps the
// connection open; the test then sends the body piece by piece.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QSslServer;
class QSslSocket;

namespace zelto::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QString error;  // why it could not be made, when certificate is null
};

// The certificate of this test process, made once.
const TestCertificate &testCertificate();

// Adds the test certificate to the trusted authorities of this process for
// its lifetime, then restores the previous default configuration.
class TrustTestCertificate {
public:
    TrustTestCertificate();
    ~TrustTestCertificate();
    TrustTestCertificate(const TrustTestCertificate &) = delete;
    TrustTestCertificate &operator=(const TrustTestCertificate &) = delete;

private:
    QSslConfiguration saved_;
};

struct TlsRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const;
};

struct TlsResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Send the head only (with the Content-Length of `body` unless
    // `noLength`); the body follows through sendHeld().
    bool hold = false;
    bool noLength = false;
};

class TlsTestServer : public QObject {
public:
    TlsTestServer();
    ~TlsTestServer() override;

    // Listens on 127.0.0.1, port 0; false when it cannot (see testCertificate().error).
    bool start();
    quint16 port() const;
    // "https://127.0.0.1:PORT/"
    QString baseUrl() const;

    // Answers for a target path (without the query), used in order; the last repeats.
    void on(const QByteArray &path, TlsResponse response);

    const std::vector<TlsRequest> &requests() const { return requests_; }
    // Connections whose answer is held open.
    int heldCount() const;
    // Sends bytes on the oldest held connection.
    void sendHeld(const QByteArray &bytes);
    // Closes the oldest held connection after what was sent.
    void finishHeld();

private:
    void accept();
    void readable(QSslSocket *socket);

    std::unique_ptr<QSslServer> server_;
    std::map<QByteArray, std::vector<TlsResponse>> script_;
    std::vector<TlsRequest> requests_;
    std::vector<QSslSocket *> held_;
    std::map<QSslSocket *, QByteArray> buffers_;
};

} // namespace zelto::test
