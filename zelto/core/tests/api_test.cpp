/*
 * Drives the API client against local fake servers and compares exact wire content (headers,
 * query, form, JSON) and the mapped result of a call. A typical test signs in with a token,
 * scripts an answer for a method and path, makes a call, and then reads the outcome, which holds a
 * map or an error, and the requests the server recorded. Answers scripted for the same route are
 * used in order, and the last one serves further requests. Tests about a call in flight start it,
 * wait until the server has the request, change the clock, session or cancel token, and then
 * finish it. Session, environment base addresses and the Api object are shared state, so the order
 * of these steps decides which session a reply belongs to.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/ios_access_revocation.h"
#include "zelto/core/offline_snapshots.h"

#include "framework/json_parse.h"

#include <QNetworkReply>
#include <QTcpServer>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;

// The full expected User-Agent value, kept in one place so that the header list and the chat
// transcript compare against the same bytes.
QByteArray ua() { return "OrvaneMessenger/1.2.3 (Windows) ZELTO-Qt/45"; }

// Adds nothing to the fixture. It gives these tests a suite name of their own, apart from the
// other tests built on ApiFixture.
class ApiTest : public ApiFixture {};

// ---- headers, user agent and form encoding

TEST_F(ApiTest, HeadersInOrderWithTokenOnlyWhenAuthenticated) {
    signIn(QStringLiteral("tok-1"));
    const HeaderList withAuth = Api::I().headers();
    // The comparison is between lists, so it pins the order as well as the values. Authorization
    // is the sixth and last entry, which is what lets mid(0, 5) below stand for the same headers
    // without a token.
    const HeaderList expected = {{"Accept", "application/json"}, {"X-Zelto-Presence", "2"}, {"X-Zelto-Caps", "self"},
                                 {"User-Agent", ua()},           {"X-Zelto-Dist", "direct"}, {"Authorization", "Bearer tok-1"}};
    EXPECT_EQ(withAuth, expected);
    EXPECT_EQ(Api::I().headers(false), expected.mid(0, 5));
    // A token argument that is a null string means no Authorization header, even with a session
    // present, instead of a "Bearer " header with nothing after it. A non-empty argument, as on
    // the next line, wins over the session's own token.
    EXPECT_EQ(Api::I().headers(true, QString()), expected.mid(0, 5));
    EXPECT_EQ(Api::I().headers(true, QStringLiteral("other")).last().second, QByteArray("Bearer other"));
}

TEST_F(ApiTest, FormEncodingOfValues) {
    // No value in gives no form out, which is different from a form with no fields.
    EXPECT_FALSE(Api::form(std::nullopt).has_value());
    Json m = Json::object();
    m["text"] = "a b&c=d+é";
    m["n"] = 42;
    m["f"] = 2.0;
    m["b"] = true;
    m["none"] = nullptr;
    m["map"] = Json{{"x", 1}};
    m["list"] = Json::array({1, "y"});
    // Seven keys go in and six fields come out, because the null one is dropped. 2.0 keeps its
    // decimal point, true becomes the word, and the nested object and array are written as compact
    // JSON text. The fields follow the order in which the keys were added.
    const FormFields f = *Api::form(m);
    const FormFields expected = {{"text", "a b&c=d+é"}, {"n", "42"},           {"f", "2.0"},
                                 {"b", "true"},         {"map", "{\"x\":1}"}, {"list", "[1,\"y\"]"}};
    EXPECT_EQ(f, expected);
    // A space becomes "+", so a literal "+" has to be escaped as %2B to survive decoding. "é" is
    // escaped as its two UTF-8 bytes, C3 A9, and "~" passes unescaped.
    EXPECT_EQ(encodeForm({{"k y", "a b&c=d+é~"}}), QByteArray("k+y=a+b%26c%3Dd%2B%C3%A9~"));
}

// ---- chat actions

TEST_F(ApiTest, ChatActionTranscript) {
    signIn(QStringLiteral("tok-1"));
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"ok", true}, {"id", 9}}));
    Json params = Json::object();
    // These four parameters cover a number, text outside ASCII, an array that becomes JSON text,
    // and a field that the client would otherwise fill in itself.
    params["conversation_id"] = 12;
    params["body"] = "olá mundo";
    params["mentions"] = Json::array({3});
    params["client_state"] = "hidden";
    const auto out = run(Api::I().chat(QStringLiteral("send_message"), params));
    ASSERT_TRUE(out.map) << out.error->toString().toStdString();
    EXPECT_EQ((*out.map)["id"], 9);

    ASSERT_EQ(chatServer.requests().size(), 1u);
    const RecordedRequest &r = chatServer.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/modules/chat/api");
    // The action travels twice: here in the query, and again as the first field of the form
    // checked below.
    EXPECT_EQ(r.query, (Pairs{{"action", "send_message"}}));
    // Comparing the names as a list fixes their order: the client's common headers come first,
    // then the token, then the Content-Type that belongs to the body.
    EXPECT_EQ(headerNames(r), (QList<QByteArray>{"Accept", "X-Zelto-Presence", "X-Zelto-Caps", "User-Agent",
                                                 "X-Zelto-Dist", "Authorization", "Content-Type"}));
    EXPECT_EQ(r.header("User-Agent"), ua());
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(r.hasHeader("Cookie"));
    // The caller's client_state replaces the default in its first place.
    EXPECT_EQ(r.form, (Pairs{{"action", "send_message"},
                             {"client_state", "hidden"},
                             {"conversation_id", "12"},
                             {"body", "olá mundo"},
                             {"mentions", "[3]"}}));
}

TEST_F(ApiTest, ClientStateComesFromTheEngine) {
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json::object()));
    // The state is asked for through a callback when a request is made, so the form shows what the
    // callback returned during the call and not the value set afterwards.
    Api::I().clientState = [] { return QStringLiteral("hidden"); };
    run(Api::I().chat(QStringLiteral("presence")));
    // The callback sits on the shared Api object and not on this test. It goes back to "visible",
    // the value that the message-cache transcript further down expects.
    Api::I().clientState = [] { return QStringLiteral("visible"); };
    ASSERT_EQ(chatServer.requests().size(), 1u);
    EXPECT_EQ(chatServer.requests()[0].form, (Pairs{{"action", "presence"}, {"client_state", "hidden"}}));
    // No session: no Authorization at all.
    EXPECT_FALSE(chatServer.requests()[0].hasHeader("Authorization"));
}

TEST_F(ApiTest, MultipartUploadWithProgress) {
    signIn();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"ok", true}}));
    MultipartForm form;
    form.addField(QStringLiteral("conversation_id"), QStringLiteral("5"));
    form.addFile(QStringLiteral("file"), QByteArray(4096, 'x'), QStringLiteral("a.bin"), QStringLiteral("image/png"));
    // Both are written through references by the progress callback. That is sound because run()
    // returns only with the outcome, while these locals still exist.
    qint64 lastSent = 0, lastTotal = 0;
    Api::MultipartOptions opts;
    opts.onSend = [&](qint64 s, qint64 t) {
        lastSent = s;
        lastTotal = t;
    };
    const auto out = run(Api::I().chatMultipart(QStringLiteral("upload_chunk"), form, opts));
    ASSERT_TRUE(out.map);
    const RecordedRequest &r = chatServer.requests().at(0);
    EXPECT_EQ(r.query, (Pairs{{"action", "upload_chunk"}}));
    EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].name, "conversation_id");
    EXPECT_EQ(r.parts[0].bytes, "5");
    EXPECT_EQ(r.parts[1].fileName, "a.bin");
    EXPECT_EQ(r.parts[1].contentType, "image/png");
    EXPECT_EQ(r.parts[1].bytes.size(), 4096);
    // The total counts the whole multipart body. Boundaries, part headers and the conversation_id
    // field come on top of the 4096 bytes of the file, so it must be larger than the file.
    EXPECT_GT(lastTotal, 4096);
    // The last progress report has to be the complete one, otherwise a progress display would stop
    // short of the end.
    EXPECT_EQ(lastSent, lastTotal);
}

TEST_F(ApiTest, PublicCallIsJsonWithoutToken) {
    signIn();
    chatServer.on("POST", "/modules/chat/signup.php", FakeResponse::json(Json{{"ok", true}}));
    // The path brings its own query, which must arrive as a query and not as part of the path: the
    // route above is scripted without "?step=1" and still matches. Signing in first makes the
    // missing Authorization header meaningful.
    run(Api::I().chatPublic(QStringLiteral("/modules/chat/signup.php?step=1"), Json{{"email", "a@b.c"}}));
    const RecordedRequest &r = chatServer.requests().at(0);
    EXPECT_EQ(r.query, (Pairs{{"step", "1"}}));
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(r.json, (Json{{"email", "a@b.c"}}));
}

// ---- response mapping

struct BodyCase {
    const char *name;
    int status;
    QByteArray body;
    // True when the call must return a map; `message` is then not looked at. False when it must
    // throw, with the exception's status, body and text all compared.
    bool ok;
    Json expected;       // the map, or the exception's body
    QString message;     // exception message
};

TEST_F(ApiTest, EveryBodyBecomesAMapOrAFailure) {
    // "<html>" is 6 characters and the filler 494. The length lies above the 300 characters at
    // which raw text is cut, so the case shows the cut both in the body and in the message.
    const QByteArray html = "<html>" + QByteArray(494, 'x');  // 500 characters
    // The status alone decides between map and failure, so "ok": false under 200 stays a map.
    // Objects pass as they are, arrays and plain values are wrapped under "data", a blank body
    // gives an empty object, and text that is not JSON goes under "_raw". For a failure the text
    // is taken from "message", then "error", then the raw text, and finally "HTTP" with the
    // status.
    const std::vector<BodyCase> cases = {
        {"object", 200, R"({"a":1})", true, Json{{"a", 1}}, {}},
        {"ok false stays a map", 200, R"({"ok":false,"error":"nope"})", true, Json{{"ok", false}, {"error", "nope"}}, {}},
        {"array", 200, "[1,2]", true, Json{{"data", Json::array({1, 2})}}, {}},
        {"number", 201, "7", true, Json{{"data", 7}}, {}},
        {"empty", 200, "", true, Json::object(), {}},
        {"blank", 204, "  \n ", true, Json::object(), {}},
        {"not json", 200, "hello", true, Json{{"_raw", "hello"}}, {}},
        {"html error page", 500, html, false, Json{{"_raw", html.left(300).toStdString()}}, QString::fromLatin1(html.left(300))},
        {"message wins", 422, R"({"message":"Bad field","error":"bad"})", false,
         Json{{"message", "Bad field"}, {"error", "bad"}}, "Bad field"},
        {"error next", 409, R"({"error":"conflict"})", false, Json{{"error", "conflict"}}, "conflict"},
        {"no reason", 503, "[]", false, Json{{"data", Json::array()}}, "HTTP 503"},
        {"redirect not followed", 302, "", false, Json::object(), "HTTP 302"},
        {"403 outside bootstrap", 403, R"({"auth_action":"login"})", false, Json{{"auth_action", "login"}}, "HTTP 403"},
    };
    signIn();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is emptied for every case so that the count below covers this case alone. One
        // request per case also shows that failures are not retried and that the 302 is not
        // followed.
        chatServer.clearRequests();
        auto resp = FakeResponse::text(c.body, c.status, "text/html");
        // The target is a different address, so a client that followed it would not end with
        // status 302 and an empty body from the scripted answer.
        if (c.status == 302) resp.withHeader("Location", "http://127.0.0.1:1/elsewhere");
        chatServer.on("POST", "/modules/chat/api", resp);
        const auto out = run(Api::I().chat(QStringLiteral("x")));
        EXPECT_EQ(chatServer.requests().size(), 1u);
        if (c.ok) {
            ASSERT_TRUE(out.map);
            EXPECT_EQ(*out.map, c.expected);
        } else {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->status, c.status);
            EXPECT_EQ(out.error->body, c.expected);
            EXPECT_EQ(out.error->toString(), c.message);
            EXPECT_FALSE(out.error->authFailure);
        }
    }
    // Lets queued events run first. Without this, a report still waiting in the event loop would
    // go unseen and the check would pass for the wrong reason.
    pumpEvents();
    EXPECT_FALSE(SessionExpiryBus::firedGeneration().has_value());  // a 403 outside bootstrap never reports
}

TEST_F(ApiTest, RetryAfterIsParsedAndCapped) {
    // Zero, words and negative numbers give no wait at all, surrounding blanks are ignored, and
    // the value is capped at one hour: "7200" becomes 3600, while "300" is kept.
    const std::vector<std::pair<QByteArray, std::optional<int>>> cases = {
        {"0", std::nullopt}, {"soon", std::nullopt}, {"-5", std::nullopt}, {"300", 300}, {"7200", 3600}, {" 12 ", 12}};
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.toStdString());
        chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json::object(), 503).withHeader("Retry-After", value));
        const auto out = run(Api::I().chat(QStringLiteral("x")));
        ASSERT_TRUE(out.error);
        if (expected) EXPECT_EQ(out.error->retryAfter, std::chrono::seconds(*expected));
        else EXPECT_FALSE(out.error->retryAfter.has_value());
    }
}

TEST_F(ApiTest, FailuresWithoutResponseHaveStatusZero) {
    signIn();
    // A dropped connection (Qt resends once or twice; every attempt drops).
    FakeResponse drop;
    drop.dropConnection = true;
    chatServer.on("POST", "/modules/chat/api", drop);
    auto out = run(Api::I().chat(QStringLiteral("x")));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->status, 0);
    EXPECT_FALSE(out.error->message.isEmpty());
    // There was no answer to parse, so the body is empty and the reason is carried by the message
    // alone.
    EXPECT_TRUE(out.error->body.empty());

    // Nobody listening.
    quint16 closedPort = 0;
    {
        // This server lives only inside the block. It is started to obtain a port number and is
        // gone before the request is made, so the connection finds no listener there.
        FakeServer gone;
        ASSERT_TRUE(gone.start());
        closedPort = gone.port();
    }
    // The base address is taken from the environment again for the next call, so changing the
    // variable is enough to redirect the client in the middle of a test.
    qputenv("ZELTO_CHAT_BASE", QStringLiteral("http://127.0.0.1:%1/").arg(closedPort).toUtf8());
    out = run(Api::I().chat(QStringLiteral("x")));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->status, 0);
    // An exception without a message falls back to "HTTP" and its status, and this holds for
    // status 0 too.
    EXPECT_EQ(ApiException(0, QString()).toString(), "HTTP 0");
    pumpEvents();
    // A network failure says nothing about the token, so it must not be taken for an expired
    // session.
    EXPECT_FALSE(SessionExpiryBus::firedGeneration().has_value());
}

// ---- time-outs and cancellation (time is the FakeClock)

TEST_F(ApiTest, ReceiveTimeOutAfterTwentySeconds) {
    signIn();
    FakeResponse silent;
    silent.neverAnswer = true;
    chatServer.on("POST", "/modules/chat/api", silent);
    auto pending = start(Api::I().chat(QStringLiteral("x")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // The clock may move only once the client is waiting for the answer. Moved earlier, the time
    // could count against the connect limit, which is shorter, and the test would end with a
    // different error.
    ASSERT_TRUE(waitUntilReceiving());
    // 19,999 ms leaves the call pending and one more makes 20,000. The pair proves both that the
    // limit is not shorter and that it fires exactly on the boundary.
    advance(19999ms);
    EXPECT_FALSE(pending->done);
    advance(1ms);
    ASSERT_TRUE(finish(pending));
    ASSERT_TRUE(pending->out.error);
    EXPECT_EQ(pending->out.error->status, 0);
    EXPECT_TRUE(pending->out.error->message.contains(QLatin1String("receiving timed out"))) << pending->out.error->message.toStdString();
}

TEST_F(ApiTest, CallerReceiveTimeOutAndConnectTimeOut) {
    signIn();
    FakeResponse silent;
    silent.neverAnswer = true;
    chatServer.on("POST", "/modules/chat/api", silent);
    // The caller's 120,000 ms replaces the default receive limit. At 119 s the call is still open,
    // far past the default 20 s, and the next second ends it.
    auto pending = start(Api::I().chat(QStringLiteral("x"), Json::object(), Duration(120000)));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    ASSERT_TRUE(waitUntilReceiving(120s));
    advance(119s);
    EXPECT_FALSE(pending->done);
    advance(1s);
    ASSERT_TRUE(finish(pending));
    EXPECT_EQ(pending->out.error->status, 0);

    // Connect: the clock passes 15 s before the connection shows any life.
    pending = start(Api::I().revaveGet(QStringLiteral("api/x.php")));
    // The connect limit is met at exactly 14,999 + 1 ms. Unlike the receive cases, nothing here
    // waits for the request to reach the server, because an established connection would fall
    // under the receive limit instead.
    clock.advance(14999ms);
    EXPECT_FALSE(pending->done);
    clock.advance(1ms);
    ASSERT_TRUE(finish(pending));
    ASSERT_TRUE(pending->out.error);
    EXPECT_EQ(pending->out.error->status, 0);
    EXPECT_TRUE(pending->out.error->message.contains(QLatin1String("connection timed out"))) << pending->out.error->message.toStdString();
}

TEST_F(ApiTest, StalledUploadEndsWithinTheMultipartLimit) {
    // A server that takes the connection and never reads. Qt hands the whole
    // body to the socket at once, so the stall shows as a request that was
    // sent and never answered: the 90 s multipart limit ends it.
    QTcpServer sink;
    ASSERT_TRUE(sink.listen(QHostAddress::LocalHost));
    qputenv("ZELTO_CHAT_BASE", QStringLiteral("http://127.0.0.1:%1/").arg(sink.serverPort()).toUtf8());
    signIn();
    MultipartForm form;
    form.addFile(QStringLiteral("file"), QByteArray(8 * 1024 * 1024, 'x'), QStringLiteral("big.bin"));
    qint64 sent = 0;
    Api::MultipartOptions opts;
    opts.onSend = [&](qint64 s, qint64) { sent = s; };
    auto pending = start(Api::I().chatMultipart(QStringLiteral("upload_chunk"), form, opts));
    // A first progress report shows that the upload has begun. The next line then waits for the
    // receive phase with the multipart limit, so that the clock starts to move with the right
    // limit in force.
    ASSERT_TRUE(pumpUntil([&] { return sent > 0; }));
    ASSERT_TRUE(waitUntilReceiving(Api::kMultipartReceiveTimeout));
    // 89,999 ms and then one more reach the 90 s limit exactly. The default of 20 s would have
    // ended this upload long before the first check.
    advance(89999ms);
    EXPECT_FALSE(pending->done);
    advance(1ms);
    ASSERT_TRUE(finish(pending));
    ASSERT_TRUE(pending->out.error);
    EXPECT_EQ(pending->out.error->status, 0);
    EXPECT_TRUE(pending->out.error->message.contains(QLatin1String("timed out"))) << pending->out.error->message.toStdString();
}

TEST_F(ApiTest, CancellationAbortsTheRequest) {
    signIn();
    FakeResponse silent;
    silent.neverAnswer = true;
    chatServer.on("POST", "/modules/chat/api", silent);
    auto token = std::make_shared<CancelToken>();
    // The missing time-out argument leaves the default receive limit in place; the token is the
    // only thing that can end this call, since the server never answers and the clock is not
    // moved.
    auto pending = start(Api::I().chat(QStringLiteral("upload_finish"), Json::object(), std::nullopt, token));
    // Waits until the server holds the request, so that cancel() meets a request under way.
    // Cancelled earlier, it would test the same path as the second call below.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    token->cancel();
    ASSERT_TRUE(finish(pending));
    EXPECT_EQ(pending->out.error->status, 0);
    EXPECT_EQ(pending->out.error->message, "request cancelled");
    // A cancelled handle fails later requests at once, without sending.
    const auto again = run(Api::I().chat(QStringLiteral("x"), Json::object(), std::nullopt, token));
    EXPECT_EQ(again.error->status, 0);
    EXPECT_EQ(chatServer.requests().size(), 1u);
}

// ---- session expiry

TEST_F(ApiTest, BurstOf401GivesOneExpiryPerSessionRearmedAfterThreeSeconds) {
    signIn(QStringLiteral("tok-1"));
    int events = 0;
    auto sub = SessionExpiryBus::stream().listen([&](const auto &) { ++events; });
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"error", "unauthorized"}}, 401));
    auto a = run(Api::I().chat(QStringLiteral("x")));
    // A second 401 in the same session still fails its own call in the normal way; only the expiry
    // event is held back.
    auto b = run(Api::I().chat(QStringLiteral("y")));
    pumpEvents();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(a.error->status, 401);
    // For a 401 the message is the plain status text, although the body has an "error" that a 409,
    // for example, would use as its message. The server's word is still available through code().
    EXPECT_EQ(a.error->message, "HTTP 401");
    EXPECT_EQ(b.error->code(), "unauthorized");
    // At 2,999 ms the next 401 is still swallowed, and at 3,000 ms the one after it is reported.
    // The swallowed one does not start a new wait, or the second event would not come one
    // millisecond later.
    advance(2999ms);
    run(Api::I().chat(QStringLiteral("z")));
    pumpEvents();
    EXPECT_EQ(events, 1);
    advance(1ms);
    run(Api::I().chat(QStringLiteral("z")));
    pumpEvents();
    EXPECT_EQ(events, 2);
}

TEST_F(ApiTest, ExpiryIsNotReportedForAnEarlierSessionsReply) {
    signIn(QStringLiteral("tok-1"));
    int events = 0;
    auto sub = SessionExpiryBus::stream().listen([&](const auto &) { ++events; });
    auto slow = FakeResponse::json(Json::object(), 401);
    // Holds the 401 back until the clock is advanced, which leaves room to change the session
    // between the request and its reply.
    slow.delay = 150ms;
    chatServer.on("POST", "/modules/chat/api", slow);
    auto pending = start(Api::I().chat(QStringLiteral("x")));
    // The request has to be at the server with tok-1 before the next sign-in. If the order were
    // reversed, the 401 would belong to the current session and would rightly be reported.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    signIn(QStringLiteral("tok-2"), 8);
    advance(150ms);
    ASSERT_TRUE(finish(pending));
    pumpEvents();
    EXPECT_EQ(pending->out.error->status, 401);  // still thrown
    EXPECT_EQ(events, 0);
}

TEST_F(ApiTest, PhoneOnlyAccessRefusalIsReportedForTheCurrentTokenOnly) {
    QStringList reported;
    // The receiver object of the connection. It is declared after `reported` and so destroyed
    // before it; Qt then drops the connection, and a later signal cannot write into a list that no
    // longer exists.
    QObject context;
    QObject::connect(&IosAccessRevocation::events(), &IosAccessRevocation::revoked, &context,
                     [&](const QString &token) { reported << token; });
    const Json refusal{{"error", "ios_organization_required"}};
    signIn(QStringLiteral("tok-1"));
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(refusal, 403));
    auto a = run(Api::I().chat(QStringLiteral("x")));
    // Handling goes on: the ordinary mapping of a 403.
    ASSERT_TRUE(a.error);
    EXPECT_EQ(a.error->status, 403);
    EXPECT_EQ(a.error->message, "ios_organization_required");
    EXPECT_FALSE(a.error->authFailure);
    // The report carries the token that was refused, so that a listener can tell which session it
    // concerns.
    EXPECT_EQ(reported, QStringList{"tok-1"});

    // Another error text, or another status with the same text: no report.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"error", "forbidden"}}, 403));
    run(Api::I().chat(QStringLiteral("x")));
    // The error text is the same as in the first case and only the status differs. Together with
    // the 403 of another text this shows that both have to match.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(refusal, 400));
    run(Api::I().chat(QStringLiteral("x")));
    EXPECT_EQ(reported.size(), 1);

    // The reply of an earlier session's request is not reported.
    auto slow = FakeResponse::json(refusal, 403);
    slow.delay = 150ms;
    chatServer.on("POST", "/modules/chat/api", slow);
    // The server's record already holds the requests made above, and waitForRequests counts from
    // the start of the record. Waiting for a fixed 1 would return at once, before the slow request
    // had arrived.
    const auto before = chatServer.requests().size();
    auto pending = start(Api::I().chat(QStringLiteral("x")));
    ASSERT_TRUE(chatServer.waitForRequests(before + 1));
    signIn(QStringLiteral("tok-2"), 8);
    advance(150ms);
    ASSERT_TRUE(finish(pending));
    EXPECT_EQ(pending->out.error->status, 403);
    EXPECT_EQ(reported.size(), 1);
}

// ---- bootstrap backoff

TEST_F(ApiTest, BootstrapBackoffBlocksFifteenThirtySixtyAndOneTwentySeconds) {
    signIn();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"error", "slow_down"}}, 429));
    auto bootstrap = [] { return run(Api::I().chat(QStringLiteral("bootstrap"))); };
    EXPECT_EQ(bootstrap().error->status, 429);
    std::size_t sent = 1;
    // The wait doubles from 15 s with each failure and stays at 120 s, which is why 120 appears
    // twice. In each round a call one millisecond early is answered locally, and the call on the
    // boundary is sent, fails again and sets the next wait.
    for (const int secs : {15, 30, 60, 120, 120}) {
        SCOPED_TRACE(secs);
        advance(std::chrono::milliseconds(secs * 1000 - 1));
        const auto blocked = bootstrap();
        EXPECT_EQ(blocked.error->status, 429);
        // A blocked call fails with the error of the last real answer, so the caller sees the same
        // code whether or not a request was sent.
        EXPECT_EQ(blocked.error->code(), "slow_down");
        EXPECT_EQ(chatServer.requests().size(), sent) << "sent while blocked";
        advance(1ms);
        EXPECT_EQ(bootstrap().error->status, 429);
        // `sent` goes up once per round, for the call on the boundary. The blocked call before it
        // must leave the count alone and must not lengthen the wait.
        EXPECT_EQ(chatServer.requests().size(), ++sent);
    }
    // Other actions are never blocked.
    run(Api::I().chat(QStringLiteral("presence")));
    EXPECT_EQ(chatServer.requests().size(), sent + 1);
}

TEST_F(ApiTest, BootstrapBackoffHonoursRetryAfterAndResets) {
    signIn();
    // The server's 300 s override the 15 s of the first step and also exceed the 120 s ceiling of
    // the built-in steps. A call at 299,999 ms is therefore still held back, and one millisecond
    // later the second scripted answer is reached.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json::object(), 429).withHeader("Retry-After", "300"));
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"ok", true}}));
    run(Api::I().chat(QStringLiteral("bootstrap")));
    advance(299999ms);
    run(Api::I().chat(QStringLiteral("bootstrap")));
    EXPECT_EQ(chatServer.requests().size(), 1u);
    advance(1ms);
    EXPECT_TRUE(run(Api::I().chat(QStringLiteral("bootstrap"))).map);
    EXPECT_EQ(Api::I().bootstrapBackoff.level(), 0);  // a success resets

    // A network failure or a 500 does not block.
    chatServer.clearRequests();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json::object(), 500));
    run(Api::I().chat(QStringLiteral("bootstrap")));
    run(Api::I().chat(QStringLiteral("bootstrap")));
    EXPECT_EQ(chatServer.requests().size(), 2u);
}

TEST_F(ApiTest, BootstrapAuthFailureAndNewSessionAndSeparateCallBackoff) {
    signIn(QStringLiteral("tok-1"));
    int events = 0;
    auto sub = SessionExpiryBus::stream().listen([&](const auto &) { ++events; });
    // On bootstrap this 403 counts as a lost session: authFailure is set and an expiry event goes
    // out. The same status on another action, as in the body cases above, is an ordinary failure.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"error", "session_expired"}}, 403));
    chatServer.on("POST", "/modules/chat_calls/api", FakeResponse::json(Json{{"ok", true}}));
    const auto first = run(Api::I().chat(QStringLiteral("bootstrap")));
    pumpEvents();
    EXPECT_TRUE(first.error->authFailure);
    EXPECT_EQ(first.error->message, "HTTP 403");
    EXPECT_EQ(events, 1);
    // The authentication failure also starts the backoff, so the client does not keep asking with
    // a token that was just refused.
    EXPECT_TRUE(Api::I().bootstrapBackoff.blocked());
    // The call endpoint's bootstrap has its own backoff.
    EXPECT_TRUE(run(Api::I().calls(QStringLiteral("bootstrap"))).map);
    // A reference into the server's record. It is read completely before the next request is made,
    // since that adds to the record.
    const RecordedRequest &call = chatServer.requests().back();
    EXPECT_EQ(call.path, "/modules/chat_calls/api");
    // Unlike the chat actions, a call action has no client_state field in its form.
    EXPECT_EQ(call.form, (Pairs{{"action", "bootstrap"}}));
    // Signing in again lets the blocked bootstrap through at once.
    signIn(QStringLiteral("tok-2"), 8);
    const std::size_t before = chatServer.requests().size();
    run(Api::I().chat(QStringLiteral("bootstrap")));
    EXPECT_EQ(chatServer.requests().size(), before + 1);
}

TEST_F(ApiTest, LateBootstrapFailureOfAnEarlierSessionDoesNotBlock) {
    signIn(QStringLiteral("tok-1"));
    // This 429 belongs to tok-1 and arrives when tok-2 is already signed in. If it were counted,
    // the new session's first bootstrap would be held back for a failure it never had.
    auto slow = FakeResponse::json(Json::object(), 429);
    slow.delay = 150ms;
    chatServer.on("POST", "/modules/chat/api", slow);
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"ok", true}}));
    auto pending = start(Api::I().chat(QStringLiteral("bootstrap")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    signIn(QStringLiteral("tok-2"), 8);
    advance(150ms);
    ASSERT_TRUE(finish(pending));
    EXPECT_FALSE(Api::I().bootstrapBackoff.blocked());
    // The second scripted answer can be reached only by a request that is really sent, so a map
    // here confirms what blocked() said.
    EXPECT_TRUE(run(Api::I().chat(QStringLiteral("bootstrap"))).map);
}

// ---- message-cache protocol

Json openAnswer(const std::vector<int> &ids, const std::vector<int> &delta) {
    // Builds an answer of the message-cache protocol. `ids` are the messages the conversation
    // consists of now, and `delta` those whose bodies are sent along. For id 7 the revision is
    // "r7" and the body "m7". An id that is in `ids` but not in `delta` has to come from the
    // client's own cache.
    Json a = Json::object();
    a["ok"] = true;
    a["message_ids"] = Json::array();
    a["messages_delta"] = Json::array();
    a["message_revisions"] = Json::object();
    for (int id : ids) {
        a["message_ids"].push_back(id);
        a["message_revisions"][std::to_string(id)] = "r" + std::to_string(id);
    }
    for (int id : delta) a["messages_delta"].push_back(Json{{"id", id}, {"body", "m" + std::to_string(id)}});
    return a;
}

Json openParams(qint64 conv) { return Json{{"conversation_id", conv}}; }

TEST_F(ApiTest, MessageCacheSendsKnownRevisionsAndRebuildsMessages) {
    signIn();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(openAnswer({1, 2}, {1, 2})));
    // The second answer lists messages 2 and 3 but sends only the body of 3. The client has to
    // take 2 from what the first answer left in its cache and drop 1, which is no longer listed.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(openAnswer({2, 3}, {3})));
    const auto first = run(Api::I().chat(QStringLiteral("open_conversation"), openParams(5)));
    ASSERT_TRUE(first.map);
    EXPECT_EQ((*first.map)["messages"], Json::parse(R"([{"id":1,"body":"m1"},{"id":2,"body":"m2"}])"));
    // The first opening already announces the protocol, with an empty object for the revisions it
    // knows. The added fields follow the caller's parameters.
    EXPECT_EQ(chatServer.requests()[0].form,
              (Pairs{{"action", "open_conversation"}, {"client_state", "visible"}, {"conversation_id", "5"},
                     {"message_cache_protocol", "1"}, {"known_message_revisions", "{}"}}));
    const auto second = run(Api::I().chat(QStringLiteral("open_conversation"), openParams(5)));
    EXPECT_EQ(chatServer.requests()[1].formValue("known_message_revisions"), R"({"1":"r1","2":"r2"})");
    EXPECT_EQ((*second.map)["messages"], Json::parse(R"([{"id":2,"body":"m2"},{"id":3,"body":"m3"}])"));
}

TEST_F(ApiTest, MessageCacheMissingBodyRetriesOnceWithoutProtocol) {
    signIn();
    // Message 9 is listed without a body and the cache holds nothing yet, so the list cannot be
    // rebuilt. Returning it with a gap would hide a message, hence the second request.
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(openAnswer({1, 9}, {1})));
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"ok", true}, {"messages", Json::array()}}));
    const auto out = run(Api::I().chat(QStringLiteral("open_conversation"), openParams(5)));
    ASSERT_EQ(chatServer.requests().size(), 2u);
    const RecordedRequest &retry = chatServer.requests()[1];
    EXPECT_EQ(retry.formValue("message_cache_protocol"), "0");
    EXPECT_FALSE(retry.formValue("known_message_revisions").size());
    // The retry's answer is handed on unchanged, because it already carries its messages in full.
    EXPECT_EQ(*out.map, (Json{{"ok", true}, {"messages", Json::array()}}));
    EXPECT_FALSE(Api::I().isConversationCached(5));
}

TEST_F(ApiTest, MessageCacheIsOffWithoutConversationOrWhenTurnedOff) {
    signIn();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(openAnswer({1}, {1})));
    // Four calls for which the cache must stay out of the way: no conversation, conversation 0, a
    // caller that sets the protocol to 0, and a different action for a real conversation.
    run(Api::I().chat(QStringLiteral("open_conversation")));
    run(Api::I().chat(QStringLiteral("open_conversation"), openParams(0)));
    run(Api::I().chat(QStringLiteral("open_conversation"), Json{{"conversation_id", 5}, {"message_cache_protocol", 0}}));
    run(Api::I().chat(QStringLiteral("sync_conversation"), openParams(5)));
    for (const auto &r : chatServer.requests()) EXPECT_TRUE(r.formValue("known_message_revisions").isEmpty());
    // Index 2 is the third call, the one that set the protocol itself. The caller's 0 has to reach
    // the server as given.
    EXPECT_EQ(chatServer.requests()[2].formValue("message_cache_protocol"), "0");
    EXPECT_TRUE(Api::I().cachedConversations().empty());
}

TEST_F(ApiTest, MessageCacheKeepsTwentyConversationsAndForgetsOnTokenChange) {
    signIn();
    chatServer.on("POST", "/modules/chat/api", FakeResponse::json(openAnswer({1}, {1})));
    // Twenty-one conversations meet a limit of twenty, so the first one in, number 1, is pushed
    // out, and number 2 becomes the oldest.
    for (qint64 c = 1; c <= 21; ++c) run(Api::I().chat(QStringLiteral("open_conversation"), openParams(c)));
    EXPECT_EQ(Api::I().cachedConversations().size(), 20u);
    EXPECT_FALSE(Api::I().isConversationCached(1));
    EXPECT_TRUE(Api::I().isConversationCached(2));
    // Replacing an entry keeps its place: 2 is still the first to go.
    run(Api::I().chat(QStringLiteral("open_conversation"), openParams(2)));
    EXPECT_EQ(Api::I().cachedConversations().front(), 2);
    // Number 1 was pushed out, so it is opened with no known revisions. Storing it again makes one
    // too many, and number 2 goes, although it was opened again just before: age counts from the
    // first storing and not from the last use.
    run(Api::I().chat(QStringLiteral("open_conversation"), openParams(1)));
    EXPECT_EQ(chatServer.requests().back().formValue("known_message_revisions"), "{}");
    EXPECT_FALSE(Api::I().isConversationCached(2));

    signIn(QStringLiteral("tok-other"), 8);
    // Conversation 3 was still cached under the previous token. The empty revisions show that
    // nothing of it is used for the new one, and the final list shows that the older entries were
    // dropped as a whole.
    run(Api::I().chat(QStringLiteral("open_conversation"), openParams(3)));
    EXPECT_EQ(chatServer.requests().back().formValue("known_message_revisions"), "{}");
    EXPECT_EQ(Api::I().cachedConversations(), std::vector<qint64>{3});
}

TEST_F(ApiTest, LateOpenReplyAfterSignOutLeavesTheCacheAlone) {
    signIn();
    auto slow = FakeResponse::json(openAnswer({1}, {1}));
    slow.delay = 150ms;
    chatServer.on("POST", "/modules/chat/api", slow);
    auto pending = start(Api::I().chat(QStringLiteral("open_conversation"), openParams(5)));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // The sign-out is awaited to its end while the reply is still held back, so the reply surely
    // arrives with the session gone.
    await(Session::I().logout());
    advance(150ms);
    ASSERT_TRUE(finish(pending));
    EXPECT_FALSE(pending->out.map->contains("messages"));  // returned as it came, no merge
    EXPECT_FALSE(Api::I().isConversationCached(5));
}

// ---- back office, cookie, business cards

TEST_F(ApiTest, BackOfficeRequestsTranscript) {
    signIn();
    revaveServer.on("GET", "/api/tasks.php", FakeResponse::json(Json{{"ok", true}}));
    revaveServer.on("POST", "/api/tasks.php", FakeResponse::json(Json{{"ok", true}}));
    Api::GetOptions g;
    // An extra header with the name of a common one replaces its value in place, as Accept does
    // here. A new name such as X-Extra is added at the end, after Authorization.
    g.extraHeaders = {{"Accept", "text/plain"}, {"X-Extra", "1"}};
    // The leading slashes are removed before the path is joined to the base address. Left in,
    // "//api" would be read as a host name by the rules for relative URLs.
    run(Api::I().revaveGet(QStringLiteral("//api/tasks.php"), g));
    Api::GetOptions q;
    // "b" stands before "a" on purpose: the query keeps the caller's order and is not sorted.
    q.query = Json{{"b", 2}, {"a", "x y"}};
    run(Api::I().revaveGet(QStringLiteral("api/tasks.php"), q));
    Api::PostOptions form;
    form.form = Json{{"title", "T"}, {"n", 1}};
    // Leaves the token out for this one request, although a session exists.
    form.auth = false;
    run(Api::I().revavePost(QStringLiteral("api/tasks.php"), form));
    Api::PostOptions json;
    json.json = Json{{"k", 1}};
    // A query may go together with a JSON body. The query stays in the address, and the kind of
    // body alone selects the Content-Type.
    json.query = Json{{"action", "save"}};
    run(Api::I().revavePost(QStringLiteral("api/tasks.php"), json));

    const auto &rs = revaveServer.requests();
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_TRUE(rs[0].query.isEmpty());
    EXPECT_EQ(rs[0].header("Accept"), "text/plain");
    EXPECT_EQ(headerNames(rs[0]), (QList<QByteArray>{"Accept", "X-Zelto-Presence", "X-Zelto-Caps", "User-Agent",
                                                     "X-Zelto-Dist", "Authorization", "X-Extra"}));
    EXPECT_EQ(rs[1].query, (Pairs{{"b", "2"}, {"a", "x y"}}));
    EXPECT_EQ(rs[2].form, (Pairs{{"title", "T"}, {"n", "1"}}));
    EXPECT_FALSE(rs[2].hasHeader("Authorization"));
    EXPECT_EQ(rs[2].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(rs[3].query, (Pairs{{"action", "save"}}));
    EXPECT_EQ(rs[3].json, (Json{{"k", 1}}));
    EXPECT_EQ(rs[3].header("Content-Type"), "application/json; charset=UTF-8");
}

TEST_F(ApiTest, BusinessCardRequest) {
    signIn();
    quendaServer.on("POST", "/q/api/mobile.php", FakeResponse::json(Json{{"ok", true}}));
    Api::QuendaOptions o;
    o.json = Json{{"name", "A"}};
    // The parameters of this call go into the query and the options' JSON into the body. The
    // session's token is sent to this server too.
    run(Api::I().quendaRequest(QStringLiteral("POST"), Json{{"action", "card_save"}}, o));
    const RecordedRequest &r = quendaServer.requests().at(0);
    EXPECT_EQ(r.query, (Pairs{{"action", "card_save"}}));
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.json, (Json{{"name", "A"}}));
}

TEST_F(ApiTest, BackOfficeCookieBothWays) {
    signIn();
    // Three Set-Cookie headers in one answer: a value, a deletion of the same name, and another
    // name. The first must survive, so neither the "deleted" entry with Max-Age=0 nor the foreign
    // cookie may replace it.
    revaveServer.on("GET", "/api/a.php",
                    FakeResponse::json(Json{{"ok", true}})
                        .withHeader("Set-Cookie", "RIVUDAVAZARE=abc123; Path=/; HttpOnly")
                        .withHeader("Set-Cookie", "RIVUDAVAZARE=deleted; Max-Age=0")
                        .withHeader("Set-Cookie", "other=1"));
    run(Api::I().revaveGet(QStringLiteral("api/a.php")));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("abc123"));
    // The value is also written to secure storage, not just held in the session object.
    EXPECT_EQ(secure->values().at(QStringLiteral("revave_session_cookie")), "abc123");

    run(Api::I().revaveGet(QStringLiteral("api/a.php")));
    // Name and value alone are sent back; Path and HttpOnly are attributes for the receiver and
    // not part of the cookie.
    EXPECT_EQ(revaveServer.requests()[1].header("Cookie"), "RIVUDAVAZARE=abc123");
    // An existing cookie header, in any case, is left alone.
    Api::GetOptions own;
    own.extraHeaders = {{"cOOkie", "mine=1"}};
    run(Api::I().revaveGet(QStringLiteral("api/a.php"), own));
    int cookies = 0;
    // Counts the headers without regard to case. Looking up a single value would not show a second
    // Cookie header placed next to the caller's "cOOkie".
    for (const auto &h : revaveServer.requests()[2].headers) cookies += h.first.toLower() == "cookie";
    EXPECT_EQ(cookies, 1);
    EXPECT_EQ(revaveServer.requests()[2].header("Cookie"), "mine=1");

    // The chat server neither gets the cookie nor sets it.
    chatServer.on("POST", "/modules/chat/api",
                  FakeResponse::json(Json::object()).withHeader("Set-Cookie", "RIVUDAVAZARE=evil"));
    run(Api::I().chat(QStringLiteral("x")));
    EXPECT_FALSE(chatServer.requests()[0].hasHeader("Cookie"));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("abc123"));

    // Called directly, addRevaveCookie replaces an existing Cookie entry, whereas a request with a
    // cookie header of its own, as above, keeps it. For an address on the chat server the list
    // stays as it was.
    HeaderList h = {{"Cookie", "old"}};
    Api::I().addRevaveCookie(h, AppConfig::revave(QStringLiteral("doc.pdf")));
    EXPECT_EQ(h, (HeaderList{{"Cookie", "RIVUDAVAZARE=abc123"}}));
    HeaderList elsewhere;
    Api::I().addRevaveCookie(elsewhere, AppConfig::chat(QStringLiteral("doc.pdf")));
    EXPECT_TRUE(elsewhere.isEmpty());
}

TEST_F(ApiTest, CookieIsNotCapturedWithoutTokenOrFromAnEarlierSession) {
    revaveServer.on("GET", "/api/a.php",
                    FakeResponse::json(Json::object()).withHeader("Set-Cookie", "RIVUDAVAZARE=anon"));
    // Without a session there is no owner for the cookie, so it is not kept.
    run(Api::I().revaveGet(QStringLiteral("api/a.php")));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());

    signIn(QStringLiteral("tok-1"));
    auto slow = FakeResponse::json(Json::object()).withHeader("Set-Cookie", "RIVUDAVAZARE=old-user");
    slow.delay = 150ms;
    revaveServer.on("GET", "/api/b.php", slow);
    auto pending = start(Api::I().revaveGet(QStringLiteral("api/b.php")));
    // The request made before signing in was the first on this server, so the slow one is the
    // second. It must have arrived with tok-1 before the session changes, as its cookie belongs to
    // the earlier user.
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    signIn(QStringLiteral("tok-2"), 8);
    advance(150ms);
    ASSERT_TRUE(finish(pending));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());
}

TEST_F(ApiTest, BearerTokenGoesOnlyToTheOwnServers) {
    signIn();
    FakeServer stranger;
    ASSERT_TRUE(stranger.start());
    stranger.on("GET", "/x", FakeResponse::json(Json::object()));
    HttpRequest req;
    req.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(stranger.port()));
    // The headers are built with the token on purpose, and send() has to take it out again because
    // the address is not one of the client's own servers. The other server here differs only by
    // its port.
    req.headers = Api::I().headers();
    auto resp = await(Api::I().send(req));
    EXPECT_EQ(resp.status, 200);
    EXPECT_FALSE(stranger.requests().at(0).hasHeader("Authorization"));

    EXPECT_TRUE(AppConfig::mayCarryToken(QUrl(AppConfig::chat(QStringLiteral("a")))));
    EXPECT_TRUE(AppConfig::mayCarryToken(QUrl(AppConfig::revave(QStringLiteral("a")))));
    // Without the override the built-in https base address applies, and the checks below are
    // judged against it. They refuse plain http, an address with user info, and a host that merely
    // begins with the right name.
    qunsetenv("ZELTO_CHAT_BASE");
    EXPECT_TRUE(AppConfig::mayCarryToken(QUrl(QStringLiteral("https://chat.orvane.jp/modules/chat/api"))));
    EXPECT_FALSE(AppConfig::mayCarryToken(QUrl(QStringLiteral("http://chat.orvane.jp/modules/chat/api"))));
    EXPECT_FALSE(AppConfig::mayCarryToken(QUrl(QStringLiteral("https://u:p@chat.orvane.jp/"))));
    EXPECT_FALSE(AppConfig::mayCarryToken(QUrl(QStringLiteral("https://chat.orvane.jp.evil.com/"))));
}

// The cookie follows the token's rule: the back-office host and port of its
// base address, over https (plain http only on loopback). One transcript
// per refused shape; every server here also tries to set a cookie.
TEST_F(ApiTest, BackOfficeCookieGoesOnlyToItsOwnOrigin) {
    signIn();
    settle(Session::I().setRevaveCookie(QStringLiteral("ck")));
    FakeServer otherPort;
    ASSERT_TRUE(otherPort.start());
    // Both servers give this answer on any path. Each refused shape therefore tests two things in
    // one request: that no cookie is sent, and that the cookie offered in the answer is not taken.
    const auto answer = [](const RecordedRequest &) {
        return FakeResponse::json(Json{{"ok", true}}).withHeader("Set-Cookie", "RIVUDAVAZARE=evil");
    };
    otherPort.setFallback(answer);
    revaveServer.setFallback(answer);
    const QString revaveBase = baseOf(revaveServer, "127.0.0.1");
    const QString rp = QString::number(revaveServer.port());
    const QString op = QString::number(otherPort.port());

    struct Shape {
        const char *name;
        QString base;        // the back-office base address in force
        QString url;         // where the request goes
        FakeServer *server;  // who receives it
    };
    const Shape shapes[] = {
        {"plain http to the https host", QStringLiteral("https://127.0.0.1:%1/").arg(rp),
         QStringLiteral("http://127.0.0.1:%1/api/x.php").arg(rp), &revaveServer},
        {"another port", revaveBase, QStringLiteral("http://127.0.0.1:%1/api/x.php").arg(op), &otherPort},
        {"another host name", revaveBase, QStringLiteral("http://localhost:%1/api/x.php").arg(rp), &revaveServer},
        {"redirect-like address with user info", revaveBase,
         QStringLiteral("http://127.0.0.1:%1@127.0.0.1:%1/api/x.php").arg(rp), &revaveServer},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        qputenv("ZELTO_REVAVE_BASE", shape.base.toUtf8());
        // One server receives several of the shapes, so the new request is recognised by the count
        // going up by one.
        const std::size_t before = shape.server->requests().size();
        HttpRequest req;
        req.url = QUrl(shape.url);
        req.headers = Api::I().headers(false);
        HeaderList manual;
        // The cookie can be added in two ways, by this direct call and inside send(). Both have to
        // refuse the address.
        Api::I().addRevaveCookie(manual, shape.url);
        EXPECT_TRUE(manual.isEmpty());
        const HttpResponse resp = await(Api::I().send(req));
        EXPECT_EQ(resp.status, 200);
        ASSERT_EQ(shape.server->requests().size(), before + 1);
        EXPECT_FALSE(shape.server->requests().back().hasHeader("Cookie"));
        EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));  // and it sets none
    }

    // Its own origin still gets it both ways.
    qputenv("ZELTO_REVAVE_BASE", revaveBase.toUtf8());
    run(Api::I().revaveGet(QStringLiteral("api/x.php")));
    EXPECT_EQ(revaveServer.requests().back().header("Cookie"), "RIVUDAVAZARE=ck");
    // The same answer that was ignored four times is now accepted. This shows that "ck" survived
    // above because of the address and not because the cookie could not be read.
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("evil"));
}

// ---- answer size limits

// An answer that says it is larger than the JSON limit fails at once, with
// its status and a clear message, without waiting for the bytes.
TEST_F(ApiTest, AnswerAnnouncedOverTheLimitFailsAtOnce) {
    signIn();
    auto huge = FakeResponse::json(Json{{"ok", true}});
    // The body is only a few bytes long, so nothing but the announced length can trigger the
    // refusal. One byte over the limit is the smallest length that must fail.
    huge.withHeader("Content-Length", QByteArray::number(kMaxJsonAnswerBytes + 1));
    revaveServer.on("GET", "/api/huge.php", huge);
    const auto out = run(Api::I().revaveGet(QStringLiteral("api/huge.php")));
    ASSERT_TRUE(out.error);
    // The answer did arrive, so the failure keeps its status 200 rather than the 0 used when there
    // was none.
    EXPECT_EQ(out.error->status, 200);
    EXPECT_EQ(out.error->message, QStringLiteral("answer too large: more than %1 bytes").arg(kMaxJsonAnswerBytes));
}

// Without a length, the bytes are counted as they arrive: the reply ends as
// soon as they pass the limit (the last part here would come an hour later).
TEST_F(ApiTest, AnswerGrowingOverTheLimitEndsAsSoonAsItPassesIt) {
    signIn();
    struct Case {
        const char *name;
        qint64 limit;
        bool ok;
    };
    // Three parts of 600 bytes make 1800, which a limit of 1800 still accepts. With a limit of
    // 1000 the first part fits and the second brings the count to 1200, so the reply has to end
    // before the third part is due.
    const Case cases[] = {{"at the limit", 1800, true}, {"past the limit", 1000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponse chunked;
        chunked.sse = {{QByteArray(600, 'a'), 0ms}, {QByteArray(600, 'b'), 0ms}, {QByteArray(600, 'c'), c.ok ? 0ms : 1h}};
        revaveServer.on("GET", "/api/long.php", chunked);
        HttpRequest req;
        req.url = QUrl(AppConfig::revave(QStringLiteral("api/long.php")));
        req.maxResponseBytes = c.limit;
        // The request is built by hand to set its own limit, and handle() gives its result the
        // same mapping as the ready-made calls. It takes a callable that makes the request, not a
        // finished reply.
        const auto out = run(Api::I().handle([req]() { return Api::I().send(req); }));
        if (c.ok) {
            ASSERT_TRUE(out.map);
            // The letters are not JSON, so the body comes back under "_raw", cut to 300 of its
            // 1800 characters.
            EXPECT_EQ((*out.map)["_raw"].get<std::string>().size(), 300u);
        } else {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->status, 200);
            EXPECT_EQ(out.error->message, "answer too large: more than 1000 bytes");
        }
    }
}

// ---- answer nesting limit

// An answer nested past the limit (200,000 "[", 400 KB: copying or printing
// it would overflow the stack) is refused with a clear error on every kind of
// request, the cached GET included, and nothing of it is kept; an answer at
// the limit still reads.
TEST_F(ApiTest, AnswerNestedPastTheLimitIsRefusedWithAClearError) {
    signIn();
    const auto deep = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const QString refused = QStringLiteral("answer nested too deeply: more than %1 levels").arg(framework::kMaxJsonDepth);
    struct Case {
        const char *name;
        // A callable and not a task, so that the request is created inside the loop, after the
        // servers have been given the deep answer.
        std::function<QCoro::Task<Json>()> call;
    };
    const Case cases[] = {
        {"chat action", [] { return Api::I().chat(QStringLiteral("conversation_meta"), Json{{"conversation_id", 5}}); }},
        {"back-office GET", [] { return Api::I().revaveGet(QStringLiteral("api/deep.php")); }},
        {"cached GET", [] { return Api::I().revaveGetCached(QStringLiteral("api/deep.php"), {}, Json::object()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chatServer.setFallback([&](const RecordedRequest &) { return FakeResponse::text(deep(200000), 200, "application/json"); });
        revaveServer.setFallback([&](const RecordedRequest &) { return FakeResponse::text(deep(200000), 200, "application/json"); });
        const auto out = run(c.call());
        ASSERT_TRUE(out.error);
        // Status 200 stays with the error, since the transfer itself succeeded and only the
        // content was refused.
        EXPECT_EQ(out.error->status, 200);
        EXPECT_EQ(out.error->message, refused);
    }
    EXPECT_EQ(OfflineSnapshots::memorySize(), 0u);

    // An answer of exactly the permitted depth must still be read, which fixes the limit as
    // inclusive.
    revaveServer.setFallback([&](const RecordedRequest &) {
        return FakeResponse::text(deep(framework::kMaxJsonDepth), 200, "application/json");
    });
    const auto atLimit = run(Api::I().revaveGet(QStringLiteral("api/deep.php")));
    ASSERT_TRUE(atLimit.map);
    // The client puts a top-level array under "data". That extra level is its own and does not
    // count against the limit.
    EXPECT_TRUE((*atLimit.map)["data"].is_array());
}

// ---- cached back-office GET

TEST_F(ApiTest, CachedGetSendsRevisionAndServesUnchangedCopy) {
    signIn();
    // The first answer brings a revision, "r1", and the second says only that nothing has changed.
    // The second call has to send "r1" and return the kept copy, since its own answer holds no
    // items.
    revaveServer.on("GET", "/api/list.php",
                    FakeResponse::json(Json{{"ok", true}, {"items", Json::array({1})}, {"_snapshot_revision", "r1"}}));
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"_snapshot_unchanged", true}}));
    const Json query = Json{{"page", 1}};
    const auto first = run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), {}, query));
    ASSERT_TRUE(first.map);
    std::optional<Json> cached;
    const auto second =
        run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), [&](const Json &c) { cached = c; }, query));
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    EXPECT_EQ(revaveServer.requests()[0].header("X-Zelto-Snapshot"), "1");
    // With no copy kept yet, the first request announces that it understands snapshots but has no
    // revision to name.
    EXPECT_FALSE(revaveServer.requests()[0].hasHeader("X-Zelto-Snapshot-Revision"));
    EXPECT_EQ(revaveServer.requests()[1].header("X-Zelto-Snapshot-Revision"), "r1");
    EXPECT_EQ(revaveServer.requests()[1].query, (Pairs{{"page", "1"}}));
    EXPECT_EQ(*second.map, *first.map);
    // The callback was given the kept copy, equal to the first result. The first call passes no
    // callback, which is allowed.
    EXPECT_EQ(cached, first.map);
}

TEST_F(ApiTest, CachedGetUnchangedWithoutCopyMakesOnePlainGet) {
    signIn();
    // "Unchanged" is of no use when no copy is kept. The client asks once more without the
    // snapshot header, so that the server has to send the full list.
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"_snapshot_unchanged", true}}));
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"ok", true}, {"items", Json::array()}}));
    const auto out = run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), {}, Json::object()));
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    EXPECT_FALSE(revaveServer.requests()[1].hasHeader("X-Zelto-Snapshot"));
    EXPECT_EQ(*out.map, (Json{{"ok", true}, {"items", Json::array()}}));
}

TEST_F(ApiTest, CachedGetForbiddenDiscardsTheCopy) {
    signIn();
    // The three answers follow the steps of the test: a copy is kept, the 403 takes it away, and
    // the last one is a fresh list. The access was refused in between, so the old copy must not be
    // shown again.
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"ok", true}, {"v", 1}}));
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"error", "forbidden"}}, 403));
    revaveServer.on("GET", "/api/list.php", FakeResponse::json(Json{{"ok", true}, {"v", 2}}));
    run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), {}, Json::object()));
    const auto denied = run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), {}, Json::object()));
    EXPECT_EQ(denied.error->status, 403);
    // Stays false if nothing was kept after the 403, because the callback is there to hand out a
    // kept copy and not the new answer.
    bool called = false;
    run(Api::I().revaveGetCached(QStringLiteral("api/list.php"), [&](const Json &) { called = true; }, Json::object()));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace zelto::test
