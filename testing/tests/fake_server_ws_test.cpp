/*
 * Connects real QWebSocket clients to a FakeServer and checks both directions: scripted and pushed
 * frames going out, texts and pings coming in, and how a connection ends or is refused. A test
 * gives a path a WsScript, opens a Client on it and pumps events until the client's lists or
 * flags, or the server's own counts, show the expected state. Delays between frames pass only
 * through advance(). Upgrade requests land in the same requests() list as plain HTTP ones.
 */
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QWebSocket>

using namespace std::chrono_literals;
using testing_support::FakeServer;
using testing_support::pumpUntil;
using testing_support::WsFrame;
using testing_support::WsScript;

namespace {

// A client that writes down everything it gets.
struct Client {
    QWebSocket socket;
    QStringList texts;
    QList<QByteArray> binaries;
    int pongs = 0;
    bool connected = false;
    bool disconnected = false;

    // The handlers capture this, so a Client has to stay where it was built; a copy or a move
    // would leave them writing to the old object.
    Client() {
        QObject::connect(&socket, &QWebSocket::connected, [this] { connected = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { disconnected = true; });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) { texts.append(t); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &b) { binaries.append(b); });
    }

    // Without a token no Authorization header is sent at all, rather than an empty one.
    void open(const QUrl &url, const QByteArray &token = {}) {
        QNetworkRequest request(url);
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
        socket.open(request);
    }
};

// Scripted delays run on the FakeClock that the fixture installs.
class FakeServerWs : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(server.start());
    }
    QUrl url(const QString &pathAndQuery) const { return server.wsUrl().resolved(QUrl(pathAndQuery)); }
    FakeServer server;
};

TEST_F(FakeServerWs, SendsScriptedFramesAndRecordsTheUpgrade) {
    // The first three frames go out at once and the fourth 250 ms later. The binary frame needs
    // its explicit length, because it starts with a NUL and would otherwise be empty.
    server.onWebSocket("/ws", WsScript{{{WsFrame::Kind::Text, R"({"type":"hello"})"},
                                        {WsFrame::Kind::Binary, QByteArray("\0\1\2", 3)},
                                        {WsFrame::Kind::Ping, "p"},
                                        {WsFrame::Kind::Text, R"({"type":"late"})", 250ms}}});
    Client client;
    client.open(url("ws?token=abc"), "t0k");
    // Both lists must be filled before the clock moves. The ping appears in neither, as QWebSocket
    // answers it by itself.
    ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1 && client.binaries.size() == 1; }));
    advance(249ms);
    EXPECT_EQ(client.texts.size(), 1);  // the late frame waits for the clock
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 2; }));
    EXPECT_EQ(client.texts, (QStringList{R"({"type":"hello"})", R"({"type":"late"})"}));
    EXPECT_EQ(client.binaries, (QList<QByteArray>{QByteArray("\0\1\2", 3)}));
    EXPECT_EQ(server.openWebSockets(), 1);

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &upgrade = server.requests()[0];
    EXPECT_EQ(upgrade.method, "GET");
    EXPECT_EQ(upgrade.path, "/ws");
    EXPECT_EQ(upgrade.queryValue("token"), "abc");
    EXPECT_EQ(upgrade.header("authorization"), "Bearer t0k");
}

TEST_F(FakeServerWs, ServerAnswersPingsAndPushesAndHearsTheClient) {
    // An empty script accepts the connection and leaves it open without sending anything.
    server.onWebSocket("ws", WsScript{});
    Client client;
    QByteArray pong;
    QObject::connect(&client.socket, &QWebSocket::pong, [&](quint64, const QByteArray &payload) { pong = payload; });
    client.open(url("ws"));
    // The two ends learn of the connection at different moments. A frame pushed before the server
    // counts the socket would reach nobody.
    ASSERT_TRUE(pumpUntil([&] { return client.connected && server.openWebSockets() == 1; }));

    client.socket.ping("keep-alive");
    client.socket.sendTextMessage(R"({"type":"presence","state":"visible"})");
    QByteArray heard;
    // heard is overwritten by each text, so it ends as "second" whether or not the signal for the
    // first one is caught as well.
    QObject::connect(&server, &FakeServer::webSocketMessage, [&](const QByteArray &t) { heard = t; });
    client.socket.sendTextMessage("second");
    ASSERT_TRUE(pumpUntil([&] { return !pong.isEmpty() && server.wsReceived().size() == 2; }));
    // The pong brings back the ping's own payload, which ties it to this ping.
    EXPECT_EQ(pong, "keep-alive");
    EXPECT_EQ(server.wsReceived(), (std::vector<QByteArray>{R"({"type":"presence","state":"visible"})", "second"}));
    EXPECT_EQ(heard, "second");

    server.sendToWebSockets({WsFrame::Kind::Text, R"({"type":"message_new","conversation_id":7})"});
    ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1; }));
    EXPECT_EQ(client.texts[0], R"({"type":"message_new","conversation_id":7})");
}

TEST_F(FakeServerWs, CloseAndDropEndTheConnection) {
    // A close frame carries its reason; a drop just cuts the TCP connection.
    struct Case {
        const char *name;
        WsFrame::Kind kind;
        QString expectedReason;
    };
    const Case cases[] = {{"close", WsFrame::Kind::Close, "done"}, {"drop", WsFrame::Kind::Drop, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first text goes out at once and the end follows after 100 ms, so the client surely
        // has "bye" before the connection goes. The frame after the end must never arrive. Both
        // rounds use the same path, and the second client gets the second script.
        server.onWebSocket("/end", WsScript{{{WsFrame::Kind::Text, "bye"}, {c.kind, "done", 100ms}, {WsFrame::Kind::Text, "never"}}});
        Client client;
        client.open(url("end"));
        ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1; }));
        advance(100ms);
        ASSERT_TRUE(pumpUntil([&] { return client.disconnected; }));
        EXPECT_EQ(client.texts, QStringList{"bye"});
        // Both cases script "done", but only a close frame can carry it; after a drop the reason
        // stays empty.
        EXPECT_EQ(client.socket.closeReason(), c.expectedReason);
        if (c.kind == WsFrame::Kind::Drop) {
            EXPECT_EQ(client.socket.error(), QAbstractSocket::RemoteHostClosedError);
        }
        // The server may notice the end later than the client, so its count is waited for and not
        // read once.
        EXPECT_TRUE(pumpUntil([&] { return server.openWebSockets() == 0; }));
    }
}

TEST_F(FakeServerWs, RefusesRejectedAndUnknownPaths) {
    // No frames, and the flag that makes the server refuse the upgrade. The other path in the loop
    // has no script.
    server.onWebSocket("/ws", WsScript{{}, true});
    for (const char *path : {"ws", "elsewhere"}) {
        SCOPED_TRACE(path);
        Client client;
        bool failed = false;
        // QWebSocket::error names both a getter and a signal, so the overload has to be picked by
        // its argument.
        QObject::connect(&client.socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&](QAbstractSocket::SocketError) { failed = true; });
        client.open(url(path));
        ASSERT_TRUE(pumpUntil([&] { return failed || client.disconnected; }));
        EXPECT_FALSE(client.connected);
        EXPECT_EQ(server.openWebSockets(), 0);
    }
    // Refused upgrades are recorded too, for the rejected path as well as the unknown one.
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
