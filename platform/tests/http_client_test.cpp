// HttpClient::send against a server that writes raw bytes: an answer is a
// response only when its body could be read. One whose head said success and
// whose body then could not be read is a failure, never a shorter or empty
// success; an error status is a response like any other.

#include "platform/api_transport.h"

#include "testing/fixtures.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

using platform::HttpClient;
using platform::HttpFailure;
using platform::HttpRequest;
using platform::HttpResponse;
using testing_support::pumpUntil;

namespace {

// Answers every request with `answer` once its head is in, then closes.
class RawServer {
public:
    RawServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->setProperty("in", socket->property("in").toByteArray() + socket->readAll());
                    if (socket->property("answered").toBool() || !socket->property("in").toByteArray().contains("\r\n\r\n"))
                        return;
                    socket->setProperty("answered", true);
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool start() { return server_.listen(QHostAddress(QHostAddress::LocalHost), 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(server_.serverPort())); }

    QByteArray answer;

private:
    QTcpServer server_;
};

class HttpClientTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(server.start());
    }
    RawServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, ASuccessWhoseBodyCannotBeReadIsAFailure) {
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    struct Case {
        const char *name;
        QByteArray answer;
        std::optional<int> status;  // of a response; none: a failure without one
        QByteArray body;
    };
    const Case cases[] = {
        {"whole", head + "Content-Length: 11\r\n\r\n{\"ok\":true}", 200, "{\"ok\":true}"},
        {"an error status is a response", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\n\r\n{\"error\":\"x\"}",
         500, "{\"error\":\"x\"}"},
        {"a compressed body that does not decompress",
         head + "Content-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzipped!", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        server.answer = c.answer;
        HttpRequest req;
        req.url = server.url();
        auto running = testing_support::start(client.send(req));
        ASSERT_TRUE(pumpUntil([&] { return running.done(); })) << c.name;
        if (c.status) {
            ASSERT_FALSE(running.error()) << c.name;
            EXPECT_EQ(running.value().status, *c.status) << c.name;
            EXPECT_EQ(running.value().body, c.body) << c.name;
            continue;
        }
        if (!running.error()) {
            ADD_FAILURE() << c.name << ": taken as a response " << running.value().status << " with the body "
                          << running.value().body.toStdString();
            continue;
        }
        try {
            std::rethrow_exception(running.error());
        } catch (const HttpFailure &f) {
            EXPECT_EQ(f.kind(), HttpFailure::Kind::Connection) << c.name << ": " << f.what();
            EXPECT_EQ(f.status(), 0) << c.name;
        }
    }
}

} // namespace
