/*
 * Drives a Realtime channel against a scripted chat server and checks the states it passes
 * through, the tokens it asks for and the messages it delivers. A connection test sets a script
 * for /rt, calls connect, then mixes two kinds of waiting: advance moves the fake clock through
 * the channel's timers, while pumpUntil lets network traffic arrive. Results collect in the
 * fixture's events, states and renewals. A script has to be in place before the timer that opens
 * the next socket fires, since that upgrade gets whatever script stands then.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/realtime.h"

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;
using testing_support::WsFrame;
using testing_support::WsScript;

namespace zelto::test {
namespace {

// The realtime channel against the fake chat server: its WebSocket endpoint
// and its event stream, with every timer of the channel on the FakeClock.
class RealtimeTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        signIn();
        rt = std::make_unique<Realtime>([this](const Json &e) { events << QString::fromStdString(e.dump()); });
        // Counts the requests for a token and answers with whatever nextToken holds at that
        // moment; while it is empty, a renewal brings no settings.
        rt->setTokenProvider([this]() -> QCoro::Task<std::optional<RealtimeConfig>> {
            ++renewals;
            const std::optional<RealtimeConfig> next = nextToken;
            co_return next;
        });
        // The starting value is recorded by hand, since the listener reports later changes only;
        // expected lists therefore begin with "idle".
        states << rt->state().value();
        stateSub = rt->state().listen([this](const QString &s) { states << s; });
    }
    // The subscription goes before the channel it listens to. The pump then lets work queued by
    // the channel's destruction run while the server of the base fixture is still up.
    void TearDown() override {
        stateSub.reset();
        rt.reset();
        pumpEvents();
        ApiFixture::TearDown();
    }

    // The default hour puts the first renewal 3000 s away, so a test that moves the clock by
    // seconds does not meet one.
    RealtimeConfig config(const QString &token = QStringLiteral("rt-1"), qint64 ttl = 3600) const {
        return {chatServer.wsUrl().resolved(QUrl(QStringLiteral("rt"))).toString(), token, ttl};
    }
    bool waitState(const char *s) {
        return pumpUntil([&] { return rt->state().value() == QLatin1String(s); });
    }
    // A socket that never opens with a token that expires soon: the reopen
    // 3 s after the drop first asks for a renewal, which answers `renewed`
    // 5 s later. Returns with that renewal under way.
    void dropWithASlowRenewal(const QString &renewed) {
        chatServer.onWebSocket("/rt", WsScript{{}, true});
        rt->setTokenProvider([this, renewed]() -> QCoro::Task<std::optional<RealtimeConfig>> {
            ++renewals;
            // Built before the sleep: a coroutine lambda reaches its captures through the lambda
            // object, which may be gone when the 5 s are over, while this local lives in the
            // coroutine's frame.
            const RealtimeConfig next = config(renewed);
            co_await framework::sleepFor(5s);
            co_return next;
        });
        rt->connect(config(QStringLiteral("rt-1"), 200));
        // A failed ASSERT returns from this helper but not from the test, hence the
        // ASSERT_NO_FATAL_FAILURE around its calls.
        ASSERT_TRUE(waitState("fallback"));
        advance(3s);
    }
    std::vector<RecordedRequest> requestsTo(const char *path) const {
        std::vector<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.path == QLatin1String(path)) out.push_back(r);
        return out;
    }
    QStringList received() const {
        QStringList out;
        for (const auto &t : chatServer.wsReceived()) out << QString::fromUtf8(t);
        return out;
    }

    std::unique_ptr<Realtime> rt;
    QStringList events;
    QStringList states;
    int renewals = 0;
    std::optional<RealtimeConfig> nextToken;
    framework::Subscription stateSub;
};

TEST_F(RealtimeTest, SocketAddressAndTokenOnlyOverAnEncryptedOrLoopbackChannel) {
    const QString base = baseOf(chatServer, "localhost");  // http, so paths use ws on the chat host
    struct Case {
        QString url;
        QString token;
        QString expected;
    };
    // The token is appended with ? or with &, depending on whether the address already has a
    // query, and is percent-encoded, so the & in "a b&c" cannot start a second parameter. Spaces
    // around the address are trimmed, and a relative address resolves against the chat host.
    const Case cases[] = {
        {"https://rt.example.com/socket", "abc", "wss://rt.example.com/socket?token=abc"},
        {" wss://rt.example.com/s?x=1 ", "abc", "wss://rt.example.com/s?x=1&token=abc"},
        {"ws://127.0.0.1:9/s", "a b&c", "ws://127.0.0.1:9/s?token=a%20b%26c"},
        {"http://localhost:9/s", "t", "ws://localhost:9/s?token=t"},
        // Another host without encryption would carry the token in clear.
        {"http://rt.example.com/socket", "abc", "wss://rt.example.com/socket?token=abc"},
        {"ws://rt.example.com/socket", "abc", "wss://rt.example.com/socket?token=abc"},
        {"realtime/ws?v=2", "abc", "ws://localhost/realtime/ws?v=2&token=abc"},
        {"/realtime/ws", "abc", "ws://localhost/realtime/ws?token=abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The default toString would show %20 as a plain space and hide whether the token was
        // encoded.
        EXPECT_EQ(Realtime::socketUrl({c.url, c.token, 3600}).toString(QUrl::FullyEncoded), c.expected);
    }
    // The base is read at each call, so changing the variable is enough. The http base further
    // down names a host that is not loopback and still gives wss.
    qputenv("ZELTO_CHAT_BASE", "https://chat.example.com/");
    EXPECT_EQ(Realtime::socketUrl({"rt", "abc", 3600}).toString(), "wss://chat.example.com/rt?token=abc");
    qputenv("ZELTO_CHAT_BASE", "http://chat.example.com/");
    EXPECT_EQ(Realtime::socketUrl({"rt", "abc", 3600}).toString(), "wss://chat.example.com/rt?token=abc");
    qputenv("ZELTO_CHAT_BASE", base.toUtf8());
}

TEST_F(RealtimeTest, RenewalDelayKeepsItsFloorForShortTokens) {
    // The pairs follow lifetime minus 600 s with a floor: 3600 gives 3000 and 700 gives 100, but
    // 300 gives 60. A token shorter than a minute uses its own lifetime (45 gives 45), down to 30
    // s. Zero and negative lifetimes count as an hour.
    const std::pair<qint64, qint64> cases[] = {{0, 3000}, {-5, 3000}, {3600, 3000}, {700, 100}, {300, 60},
                                               {60, 60},  {45, 45},   {30, 30},     {5, 30},    {1, 30}};
    for (const auto &[lifetime, seconds] : cases)
        EXPECT_EQ(Realtime::renewDelay(lifetime), std::chrono::seconds(seconds)) << lifetime;
}

TEST_F(RealtimeTest, ConnectsAnswersPingsAndDeliversObjectsOnly) {
    // Six frames arrive on one socket. " PING \n" is matched after trimming and without regard to
    // case, and is answered rather than delivered. The array, the broken text and the too deep
    // object are dropped without closing the socket, as the last frame proves by arriving.
    chatServer.onWebSocket("/rt", WsScript{{{WsFrame::Kind::Text, " PING \n"},
                                            {WsFrame::Kind::Text, R"({"type":"hello"})"},
                                            {WsFrame::Kind::Text, "[1,2]"},
                                            {WsFrame::Kind::Text, "not json"},
                                            // nested past the limit: refused, not handed on
                                            {WsFrame::Kind::Text, R"({"type":"deep","data":)" + QByteArray(200000, '[') +
                                                                      QByteArray(200000, ']') + "}"},
                                            {WsFrame::Kind::Text, R"({"type":"x","data":{"a":1}})"}}});
    // Set before there is a socket, so it has to be kept and sent on open; it comes ahead of the
    // pong in the received list.
    rt->setClientState(QStringLiteral("hidden"));
    rt->connect(config(QStringLiteral("a b&c")));
    EXPECT_EQ(rt->state().value(), "connecting");
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 2 && received().size() >= 2; }));
    EXPECT_EQ(rt->state().value(), "connected");
    EXPECT_EQ(events, (QStringList{R"({"type":"hello"})", R"({"type":"x","data":{"a":1}})"}));
    EXPECT_EQ(received(), (QStringList{R"({"type":"presence","client_state":"hidden"})", "pong"}));
    EXPECT_EQ(states, (QStringList{"idle", "connecting", "connected"}));

    const auto upgrade = requestsTo("/rt");
    ASSERT_EQ(upgrade.size(), 1u);
    EXPECT_EQ(upgrade[0].queryValue("token"), "a b&c");
    EXPECT_EQ(upgrade[0].header("User-Agent"), Api::I().userAgent().toUtf8());
    EXPECT_FALSE(upgrade[0].hasHeader("Authorization"));

    rt->setClientState(QStringLiteral("whatever"));
    ASSERT_TRUE(pumpUntil([&] { return received().size() == 3; }));
    EXPECT_EQ(received().last(), R"({"type":"presence","client_state":"visible"})");
    EXPECT_TRUE(requestsTo("/modules/chat/stream").empty()) << "no fallback while the socket works";
}

TEST_F(RealtimeTest, ADropFallsBackToTheStreamAndReopensAfterThreeSeconds) {
    chatServer.onWebSocket("/rt", WsScript{{{WsFrame::Kind::Text, R"({"n":1})"}, {WsFrame::Kind::Drop, {}, 1s}}});
    FakeResponse open;
    open.sse = {{": open\n\n", 0ms}};
    open.closeAfterSse = false;
    chatServer.on("GET", "/modules/chat/stream", open);
    rt->connect(config());
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    advance(1s);
    ASSERT_TRUE(waitState("fallback"));
    ASSERT_TRUE(pumpUntil([&] { return chatServer.openSseStreams() == 1; }));
    const auto stream = requestsTo("/modules/chat/stream");
    ASSERT_EQ(stream.size(), 1u);
    EXPECT_EQ(stream[0].method, "GET");
    EXPECT_EQ(stream[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(stream[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(stream[0].header("Authorization"), "Bearer tok-1") << "the session's token, not the realtime one";
    EXPECT_EQ(rt->failedOpens(), 0) << "the socket had worked";

    // The stream's own framing: data lines up to a blank line, a bare brace line alone.
    chatServer.sendToSseStreams("event: x\nid: 4\ndata: {\"a\":\ndata:  1}\n\n{\"b\":2}\ndata: {\"dropped\":1}\n");
    // The two data lines join into {"a":1}; the brace line needs no blank line after it. The final
    // data line has none, so its event is still unfinished. One event from the socket and two from
    // the stream make 3.
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.mid(1), (QStringList{"{\"a\":1}", "{\"b\":2}"}));

    // Back on the socket: the stream stops.
    chatServer.onWebSocket("/rt", WsScript{});
    // Nothing has moved the clock since the drop, so 2999 ms stop one millisecond short of the
    // reopen.
    advance(2999ms);
    EXPECT_EQ(requestsTo("/rt").size(), 1u);
    advance(1ms);
    ASSERT_TRUE(waitState("connected"));
    EXPECT_EQ(requestsTo("/rt").size(), 2u);
    EXPECT_FALSE(rt->fallbackRunning());
    ASSERT_TRUE(pumpUntil([&] { return chatServer.openSseStreams() == 0; }));
    EXPECT_EQ(states, (QStringList{"idle", "connecting", "connected", "fallback", "connecting", "connected"}));
}

TEST_F(RealtimeTest, TwoFailedOpensRenewTheTokenBeforeTheNextOne) {
    chatServer.onWebSocket("/rt", WsScript{{}, true});
    // Held ready from the start, so renewals staying 0 after the second failure shows that the
    // channel did not ask, not that nothing was on offer.
    nextToken = config(QStringLiteral("rt-2"));
    rt->connect(config());
    ASSERT_TRUE(waitState("fallback"));
    EXPECT_EQ(rt->failedOpens(), 1);
    advance(3s);
    ASSERT_TRUE(pumpUntil([&] { return rt->failedOpens() == 2; }));
    EXPECT_EQ(renewals, 0);
    chatServer.onWebSocket("/rt", WsScript{});
    advance(3s);
    ASSERT_TRUE(waitState("connected"));
    EXPECT_EQ(renewals, 1);
    const auto upgrades = requestsTo("/rt");
    ASSERT_EQ(upgrades.size(), 3u);
    EXPECT_EQ(upgrades[1].queryValue("token"), "rt-1");
    EXPECT_EQ(upgrades[2].queryValue("token"), "rt-2");
    EXPECT_EQ(rt->failedOpens(), 0);
}

TEST_F(RealtimeTest, AnUpgradeThatNeverCompletesDropsAfterFifteenSeconds) {
    WsScript slow;
    slow.neverAnswer = true;
    chatServer.onWebSocket("/rt", slow);
    rt->connect(config());
    ASSERT_TRUE(chatServer.waitForRequests(1));
    advance(Realtime::kConnectTimeout - 1ms);
    EXPECT_EQ(rt->state().value(), "connecting");
    advance(1ms);
    EXPECT_EQ(rt->state().value(), "fallback");
    EXPECT_EQ(rt->failedOpens(), 1);

    // A slow upgrade that completes in time connects.
    WsScript late;
    late.delay = 10s;
    chatServer.onWebSocket("/rt", late);
    advance(Realtime::kReopenDelay);
    // The server's 10 s start with the request, so it has to arrive before the clock moves. They
    // lie within the 15 s limit.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/rt").size() == 2; }));
    advance(10s);
    ASSERT_TRUE(waitState("connected"));
}

TEST_F(RealtimeTest, LivenessCheckReopensASilentSocket) {
    chatServer.onWebSocket("/rt", WsScript{});
    rt->connect(config());
    ASSERT_TRUE(waitState("connected"));
    // The generation goes up by one with a new socket, which makes an unchanged number proof that
    // the socket was kept.
    const int first = rt->generation();

    // An answer within 4 s keeps the socket.
    rt->ensureConnected();
    ASSERT_TRUE(pumpUntil([&] { return received().contains("ping"); }));
    chatServer.sendToWebSockets({WsFrame::Kind::Text, "{}"});
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    advance(Realtime::kLivenessWait);
    EXPECT_EQ(rt->generation(), first);

    // Silence reopens.
    rt->ensureConnected();
    advance(Realtime::kLivenessWait - 1ms);
    EXPECT_EQ(rt->generation(), first);
    advance(1ms);
    EXPECT_EQ(rt->generation(), first + 1);
    ASSERT_TRUE(waitState("connected"));

    // A frame the old socket would still send is not delivered twice.
    events.clear();
    // Waits until the old socket is gone from the server, or the frame would be sent to both.
    ASSERT_TRUE(pumpUntil([&] { return chatServer.openWebSockets() == 1; }));
    chatServer.sendToWebSockets({WsFrame::Kind::Text, R"({"late":1})"});
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
    pumpEvents();
    EXPECT_EQ(events.size(), 1);
}

TEST_F(RealtimeTest, ANewTokenKeepsAWorkingSocketButReplacesAConnectingOne) {
    chatServer.onWebSocket("/rt", WsScript{});
    rt->connect(config());
    ASSERT_TRUE(waitState("connected"));
    const int gen = rt->generation();

    rt->connect(config());  // same token: nothing
    EXPECT_EQ(rt->generation(), gen);
    // Stops at 2999 s. The new token restarts the 3000 s, so at 3001 s the old timer would have
    // fired and the new one still has 2998 s to go.
    advance(Realtime::renewDelay(3600) - 1s);
    rt->connect(config(QStringLiteral("rt-2")));  // new token: the socket stays, renewal rescheduled
    EXPECT_EQ(rt->generation(), gen);
    EXPECT_EQ(rt->state().value(), "connected");
    advance(2s);
    EXPECT_EQ(renewals, 0) << "the renewal counts from the new token";
    advance(Realtime::renewDelay(3600));
    ASSERT_TRUE(pumpUntil([&] { return renewals == 1; }));
    EXPECT_EQ(rt->generation(), gen) << "a renewal never reconnects";

    WsScript slow;
    slow.neverAnswer = true;
    chatServer.onWebSocket("/rt", slow);
    rt->reconnectNow();
    EXPECT_EQ(rt->state().value(), "connecting");
    const int connecting = rt->generation();
    rt->connect(config(QStringLiteral("rt-3")));
    EXPECT_EQ(rt->generation(), connecting + 1) << "a fresh socket at once";
    // The upgrade of the replaced socket may never have left the client.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/rt").back().queryValue("token") == "rt-3"; }));
}

TEST_F(RealtimeTest, AShortLivedTokenIsNotRenewedInALoop) {
    chatServer.onWebSocket("/rt", WsScript{});
    nextToken = config(QStringLiteral("rt-next"), 1);
    rt->connect(config(QStringLiteral("rt-1"), 1));
    ASSERT_TRUE(waitState("connected"));
    // A lifetime of 1 s gives the 30 s minimum, so renewals fall at 30 s and 60 s. Small steps let
    // the first one finish and set the next timer before the clock goes on.
    for (int i = 0; i < 60; ++i) advance(1s);
    pumpEvents();
    EXPECT_EQ(renewals, 2) << "once per 30 s";
}

TEST_F(RealtimeTest, StopEndsEverythingAndALateRenewalChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(dropWithASlowRenewal(QStringLiteral("late")));
    EXPECT_EQ(renewals, 1);
    EXPECT_TRUE(rt->renewalPending());
    rt->stop();
    EXPECT_EQ(rt->state().value(), "idle");
    EXPECT_FALSE(rt->hasSocket());
    EXPECT_FALSE(rt->fallbackRunning());
    // Passes both the 3 s reopen delay and the 5 s the renewal still needs; its answer must not
    // bring settings back or open a socket.
    advance(10s);
    EXPECT_FALSE(rt->settings());
    EXPECT_EQ(requestsTo("/rt").size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return chatServer.openSseStreams() == 0; }));
}

TEST_F(RealtimeTest, ASocketOpenedWhileARenewalRunsIsKeptWhenTheRenewalEnds) {
    ASSERT_NO_FATAL_FAILURE(dropWithASlowRenewal(QStringLiteral("renewed")));
    ASSERT_TRUE(rt->renewalPending());

    // A bootstrap brings fresh settings meanwhile and its socket works.
    chatServer.onWebSocket("/rt", WsScript{});
    rt->connect(config(QStringLiteral("rt-boot")));
    ASSERT_TRUE(waitState("connected"));
    const int gen = rt->generation();

    // Ends the provider's sleep, so an answer with the token "renewed" arrives while the socket
    // runs on "rt-boot".
    advance(5s);
    ASSERT_TRUE(pumpUntil([&] { return !rt->renewalPending(); }));
    pumpEvents();
    EXPECT_EQ(rt->generation(), gen) << "the working socket stays";
    EXPECT_EQ(rt->state().value(), "connected");
    EXPECT_EQ(requestsTo("/rt").size(), 2u);

    // Its frames still arrive.
    chatServer.sendToWebSockets({WsFrame::Kind::Text, R"({"type":"hello"})"});
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 1; }));
}

TEST_F(RealtimeTest, TheStreamRetriesAfterRefusalsAndEnds) {
    chatServer.onWebSocket("/rt", WsScript{{}, true});
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}}, 503);
    FakeResponse ends;
    ends.sse = {{"data: {\"e\":1}\n\n", 0ms}};
    // Answers on one path are used up in the order they are added: the refusal, then a stream that
    // ends by itself, then one that stays open.
    chatServer.on("GET", "/modules/chat/stream", refused);
    chatServer.on("GET", "/modules/chat/stream", ends);
    FakeResponse open;
    open.sse = {{": open\n\n", 0ms}};
    open.closeAfterSse = false;
    chatServer.on("GET", "/modules/chat/stream", open);
    rt->setTokenProvider({});  // no renewals: the socket just keeps failing
    rt->connect(config());
    ASSERT_TRUE(pumpUntil([&] { return rt->streamAttemptsEnded() == 1; }));
    advance(9999ms);
    pumpEvents();
    EXPECT_EQ(requestsTo("/modules/chat/stream").size(), 1u) << "10 s after a refusal";
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return rt->streamAttemptsEnded() == 2; }));
    EXPECT_EQ(events, QStringList{R"({"e":1})"});
    // The stream ended: the next one 3 s later.
    advance(2999ms);
    EXPECT_EQ(requestsTo("/modules/chat/stream").size(), 2u);
    // The stream requests fall at 0 s, 10 s and 13 s: a refusal waits 10 s, a stream that had
    // opened waits 3 s.
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return requestsTo("/modules/chat/stream").size() == 3; }));
}

} // namespace
} // namespace zelto::test
