// A large form to an https service goes out streamed over TLS, with the
// certificate checked as every other request of the transport checks it.

#include "zelto/core/tests/tls_test_server.h"

#include "platform/api_transport.h"
#include "platform/streamed_upload.h"
#include "testing/fixtures.h"

#include <QFile>
#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zelto::test {
namespace {

// An https service that reads a request whole, by its Content-Length, keeps
// its body and answers {"ok":true}.
class TlsSink : public QObject {
public:
    // Gives false when the test certificate could not be made or listening failed. Port 0 lets the
    // system choose a free port, so url() is only useful after a successful start.
    bool start() {
        const TestCertificate &cert = testCertificate();
        if (cert.certificate.isNull()) return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.certificate);
        config.setPrivateKey(cert.key);
        // The server asks the client for no certificate. The check under test is the one the
        // client makes of the server.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *tcp = server_.nextPendingConnection()) {
                // The cast holds because QSslServer queues QSslSocket objects under the base class
                // pointer.
                auto *socket = static_cast<QSslSocket *>(tcp);
                connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/up").arg(server_.serverPort())); }

    QByteArray body;
    bool whole = false;

private:
    // Runs once for each piece that arrives. Until the blank line after the headers is in, length_
    // stays -1 and the pieces only add up; then the headers are cut off and in_ holds nothing but
    // body. The buffer belongs to the server, not to a socket, so one sink serves one request.
    void read(QSslSocket *socket) {
        in_ += socket->readAll();
        if (length_ < 0) {
            const qsizetype end = in_.indexOf("\r\n\r\n");
            if (end < 0) return;
            for (const QByteArray &line : in_.left(end).split('\n'))
                if (line.toLower().startsWith("content-length:")) length_ = line.mid(15).trimmed().toLongLong();
            in_.remove(0, end + 4);
        }
        if (in_.size() < length_) return;
        body = in_.left(length_);
        whole = true;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
        socket->disconnectFromHost();
    }

    QSslServer server_;
    QByteArray in_;
    qint64 length_ = -1;
};

class StreamedUploadTlsTest : public testing_support::FakeClockTest {};

TEST_F(StreamedUploadTlsTest, ALargeFormGoesOverTlsOnlyToATrustedService) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 777 bytes over the threshold, so the form is large enough to be streamed. The loop below
    // fills every byte, so the buffer needs no initial value.
    QByteArray bytes(platform::kStreamedUploadBytes + 777, Qt::Uninitialized);
    // The first term repeats every 256 bytes, and the second shifts the pattern every 4093. Byte 0
    // is 0 but byte 4096 is 1, so a block that is swapped or sent twice shows up.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 11 + i / 4093) & 0xff);
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        // The inner scope closes the file, so its content is written out before the client opens
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    for (const bool trusted : {true, false}) {
        TlsSink sink;
        ASSERT_TRUE(sink.start()) << testCertificate().error.toStdString();
        std::unique_ptr<TrustTestCertificate> trust;
        // Held only in the first pass, while the request runs. The second pass sends to the same
        // kind of server without it.
        if (trusted) trust = std::make_unique<TrustTestCertificate>();
        platform::HttpRequest req;
        req.method = "POST";
        req.url = sink.url();
        req.multipart.emplace();
        req.multipart->addFilePath(QStringLiteral("files"), path, QStringLiteral("big.bin"));
        qint64 sent = 0;
        req.onSend = [&](qint64 s, qint64) { sent = s; };
        platform::HttpClient client;
        auto running = testing_support::start(client.send(req));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); })) << trusted;
        if (!trusted) {
            ASSERT_TRUE(running.error());
            try {
                std::rethrow_exception(running.error());
            } catch (const platform::HttpFailure &f) {
                EXPECT_EQ(f.kind(), platform::HttpFailure::Kind::Connection) << f.what();
            }
            EXPECT_EQ(sent, 0) << "a byte of the body went to an unchecked service";
            EXPECT_FALSE(sink.whole);
            continue;
        }
        ASSERT_FALSE(running.error());
        EXPECT_EQ(running.value().status, 200);
        EXPECT_EQ(running.value().body, QByteArray(R"({"ok":true})"));
        ASSERT_TRUE(sink.whole);
        EXPECT_EQ(sent, sink.body.size());
        // The first blank line in the multipart body ends the headers of the file's part; the
        // file's bytes begin right after those four characters.
        const qsizetype start = sink.body.indexOf("\r\n\r\n") + 4;
        // Compared inside EXPECT_TRUE so that a failure does not print both large buffers.
        EXPECT_TRUE(sink.body.mid(start, bytes.size()) == bytes) << "the file arrived changed";
    }
}

} // namespace
} // namespace zelto::test
