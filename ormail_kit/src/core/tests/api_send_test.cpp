/*
 * Runs the mail client's Api and MailApi against a scripted service and checks both what the
 * caller gets and what went over the wire. A test scripts replies for a method and path, starts
 * the request, lets it settle, then compares the result or ApiError with the requests the service
 * recorded. Replies for one path are used in the order they were scripted, so they must be in
 * place before the request starts. Tokens are numbered by sign-in: signIn() yields "mail-tok-1"
 * and a later exchange the next number, which shows which session sent a request.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/mail_api.h"

#include "platform/streamed_upload.h"

#include <QFile>

namespace ormail_kit::test {
namespace {

// Adds to the kit's fixture a helper for requests whose path does not matter, only the answer.
class MailApiTest : public MailKitTest {
protected:
    // GET "probe" answered with `reply`; the map, or the failure.
    testing_support::Running<Json> probe(FakeResponse reply) {
        // Scripted first, since the request may reach the service as soon as it is started.
        service->script(QStringLiteral("GET"), QStringLiteral("probe"), std::move(reply));
        auto running = testing_support::start(state().api().get(QStringLiteral("probe")));
        settle(running);
        return running;
    }
};

// Each row is one answer to the same GET, made without a session, so that the 401 rows show the
// plain mapping with no sign-in and no repeat in between.
TEST_F(MailApiTest, SendMapsEveryAnswerAsATable) {
    // A success row is judged by `data` alone; a failure row by status, code, message and ref, and
    // its `data` stays at the default.
    struct Case {
        const char *name;
        FakeResponse reply;
        int status;  // -1: success
        const char *code;
        const char *message;
        const char *ref;
        Json data = Json::object();
    };
    // An HTML body where JSON is expected; the status and headers then decide between
    // "bad_response", "blocked" and "unauthorized".
    const auto html = [](int status) { return FakeResponse::text("<html>busy</html>", status, "text/html"); };
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Success bodies become maps: an array is wrapped under "list", while an empty body or a
    // scalar reads as an empty map. For a JSON failure the code is "error" as text (7 gives "7")
    // or else "http_" and the status, and the message falls back to "error" when there is none. A
    // page in place of JSON is "bad_response", but "blocked" for a 403 or a cf-mitigated
    // challenge, even with status 200; its ref names the status and, when sent, the cf-ray.
    const Case cases[] = {
        {"empty 200", FakeResponse::text("", 200), -1, "", "", "", Json::object()},
        {"map 200", FakeResponse::json(Json{{"ok", true}, {"n", 1}}), -1, "", "", "", Json{{"ok", true}, {"n", 1}}},
        {"array 200", FakeResponse::json(Json::array({1, 2})), -1, "", "", "", Json{{"list", Json::array({1, 2})}}},
        {"scalar 200", FakeResponse::text("5", 200, "application/json"), -1, "", "", "", Json::object()},
        {"ok false", FakeResponse::json(Json{{"ok", false}, {"error", "x"}}), 200, "x", "x", ""},
        {"ok false with message", FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "No."}}), 200, "x", "No.", ""},
        {"404 without error", FakeResponse::json(Json{{"ok", false}}, 404), 404, "http_404", "", ""},
        {"422 coded", FakeResponse::json(Json{{"error", "invalid"}, {"message", "Bad"}}, 422), 422, "invalid", "Bad", ""},
        {"500 message only", FakeResponse::json(Json{{"message", "oops"}}, 500), 500, "http_500", "oops", ""},
        {"numeric error", FakeResponse::json(Json{{"error", 7}}, 400), 400, "7", "7", ""},
        {"502 page", html(502), 502, "bad_response", "", "HTTP 502"},
        {"403 page", html(403), 403, "blocked", "", "HTTP 403"},
        {"challenge", html(200).withHeader("cf-mitigated", "challenge").withHeader("cf-ray", "8a1b"), 200, "blocked", "",
         "HTTP 200 · cf-ray 8a1b"},
        {"503 page with ray", html(503).withHeader("cf-ray", "77"), 503, "bad_response", "", "HTTP 503 · cf-ray 77"},
        {"torn JSON", FakeResponse::text("{\"ok\": tr", 200, "application/json"), 200, "bad_response", "", "HTTP 200"},
        {"401 coded", FakeResponse::json(Json{{"error", "login_failed"}, {"message", "Wrong"}}, 401), 401, "login_failed", "Wrong", ""},
        {"401 page", html(401), 401, "unauthorized", "", ""},
        {"dropped", dropped, 0, "network", "", "NET-connectionError"},
    };
    for (const Case &c : cases) {
        // Qt sends a request again when the connection closed before any answer.
        if (c.reply.dropConnection)
            for (int i = 0; i < 2; ++i) service->script(QStringLiteral("GET"), QStringLiteral("probe"), c.reply);
        // probe() scripts the reply once itself, so the dropped row has three drops waiting. With
        // fewer, a repeat made by Qt could meet another answer and the failure would not show.
        auto running = probe(c.reply);
        // Success rows end here: there is no ApiError to take apart.
        if (c.status < 0) {
            ASSERT_FALSE(running.error()) << c.name;
            EXPECT_EQ(running.value(), c.data) << c.name;
            continue;
        }
        const ApiError e = failureOf(running);
        EXPECT_EQ(e.status, c.status) << c.name;
        EXPECT_EQ(e.code, QString::fromUtf8(c.code)) << c.name;
        // With status 0 the message is not the service's but the network layer's, so the text is
        // not fixed and only has to be there.
        if (c.status != 0) EXPECT_EQ(e.message, QString::fromUtf8(c.message)) << c.name;
        else EXPECT_FALSE(e.message.isEmpty()) << c.name;
        EXPECT_EQ(e.ref(), QString::fromUtf8(c.ref)) << c.name;
    }
    // Nobody was signed in: no token went out, and the service saw no stray request.
    for (const RecordedRequest &r : service->requestsTo(QStringLiteral("probe"))) EXPECT_FALSE(r.hasHeader("Authorization"));
    // Two rows answer 401, yet without a session neither may start a sign-in.
    EXPECT_EQ(service->count(QStringLiteral("auth/sso/exchange")), 0);
}

// Covers the form of a request in three steps: a POST's headers and body, a GET's query, and a
// request stopped before it leaves.
TEST_F(MailApiTest, HeadersAndBodiesAsSent) {
    signIn();
    service->script(QStringLiteral("POST"), QStringLiteral("thing"), FakeResponse::json(Json{{"ok", true}}));
    Api::PostOptions options;
    // The keys are deliberately not in alphabetical order: the body must keep the order given, so
    // sorting them would fail the comparison below.
    options.json = Json{{"b", 1}, {"a", 2}};
    finish(state().api().post(QStringLiteral("thing"), options));
    const RecordedRequest sent = service->requestsTo(QStringLiteral("thing")).back();
    // A lower bound, as the HTTP layer may add headers of its own to the four checked here.
    ASSERT_GE(sent.headers.size(), 4);
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("User-Agent"), QByteArray("OrMailKit/ZELTO 3.1.0+12 (windows; embedded)"));
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer mail-tok-1"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.body, QByteArray(R"({"b":1,"a":2})"));

    // The query leaves out none and empty texts; values are sent as text.
    service->script(QStringLiteral("GET"), QStringLiteral("list"), FakeResponse::json(Json::object()));
    Api::GetOptions get;
    // "a b&c" has a space and an ampersand: left unescaped, the ampersand would cut the value
    // short and start another parameter.
    get.query = Json{{"folder", "INBOX.Sent"}, {"q", "a b&c"}, {"none", nullptr}, {"empty", ""}, {"page", 2}};
    finish(state().api().get(QStringLiteral("list"), get));
    const RecordedRequest listed = service->requestsTo(QStringLiteral("list")).back();
    // Compared as a list of pairs, so the order of the parameters counts as well as their values.
    EXPECT_EQ(listed.query, (QList<QPair<QString, QString>>{{QStringLiteral("folder"), QStringLiteral("INBOX.Sent")},
                                                             {QStringLiteral("q"), QStringLiteral("a b&c")},
                                                             {QStringLiteral("page"), QStringLiteral("2")}}));

    // beforeSend's failure passes on unchanged and nothing is sent.
    Api::PostOptions refused;
    refused.beforeSend = [] { throw std::runtime_error("stop"); };
    auto running = testing_support::start(state().api().post(QStringLiteral("thing"), refused));
    settle(running);
    EXPECT_THROW(std::rethrow_exception(running.error()), std::runtime_error);
    // The one request counted is the first POST of this test.
    EXPECT_EQ(service->count(QStringLiteral("thing")), 1);
}

TEST_F(MailApiTest, TheBaseOverrideIsTakenOnlyOverHttpsOrLoopback) {
    // The variable holds the address of the fixture's service, so it has to be put back before the
    // end; the last check, for the loopback host, depends on that.
    const QByteArray kept = qgetenv("ZELTO_MAIL_BASE");
    // An accepted override loses its trailing slash and keeps its port. Plain http passes for
    // loopback only, and a user name in the address rules it out even there. A refused value falls
    // back to the built-in origin, as does an empty one.
    const std::pair<const char *, const char *> cases[] = {
        {"", "https://mail.orvane.jp"},
        {"https://mail.example.test/", "https://mail.example.test"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://mail.example.test", "https://mail.orvane.jp"},
        {"http://user:pw@127.0.0.1:9", "https://mail.orvane.jp"},
        {"ftp://127.0.0.1", "https://mail.orvane.jp"},
    };
    for (const auto &[value, expected] : cases) {
        // The variable is read anew by each baseUrl() call, so the rows need no new Api.
        qputenv("ZELTO_MAIL_BASE", value);
        EXPECT_EQ(Api::baseUrl(), QString::fromLatin1(expected)) << value;
    }
    qputenv("ZELTO_MAIL_BASE", kept);
    // The leading slash of the path must not double the one that joins it to the API's prefix.
    EXPECT_EQ(Api::url(QStringLiteral("/auth/logout")).path(), QStringLiteral("/api/mobile/v1/auth/logout"));
    EXPECT_EQ(Api::baseHost(), QStringLiteral("127.0.0.1"));
}

// The clock is moved by hand, so the limit is tested to the millisecond without waiting for it.
TEST_F(MailApiTest, ASilentServiceEndsAfterTheReceiveTimeout) {
    FakeResponse silent;
    silent.neverAnswer = true;
    service->script(QStringLiteral("GET"), QStringLiteral("slow"), silent);
    // Noted before the start because the counter belongs to the class, not to this request; only
    // its growth says that this request went out.
    const std::uint64_t sentBefore = platform::HttpClient::requestsSent();
    auto running = testing_support::start(state().api().get(QStringLiteral("slow")));
    ASSERT_TRUE(service->server().waitForRequests(1));
    // The request is at the server, but the client learns that it went out from the network
    // thread a moment later; until then its connect limit runs, and the jump of the clock below
    // would end the request as a connect time-out. Wait for that notice.
    ASSERT_TRUE(pumpUntil([&] { return platform::HttpClient::requestsSent() > sentBefore; }));
    // One millisecond short of the limit the request must still be running; the next millisecond
    // ends it.
    advance(Api::kReceiveTimeout - framework::Duration(1));
    EXPECT_FALSE(running.done());
    advance(framework::Duration(1));
    // The time-out is due now, but its result reaches the task through the event loop, which has
    // to be pumped.
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    const ApiError e = failureOf(running);
    // Status 0 marks a failure without an HTTP answer; the ref tells a receive time-out from other
    // network failures.
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.ref(), QStringLiteral("NET-receiveTimeout"));
    // The user's text carries the ref in brackets, so a report of it still names the kind of
    // failure.
    EXPECT_EQ(errText(L(), running.error()), QStringLiteral("No connection. Check your internet and try again. (NET-receiveTimeout)"));
}

// The caller sees only the successful reply; the refusal and the new sign-in show in the counts
// and in the recorded tokens.
TEST_F(MailApiTest, AnExpiredTokenIsRepairedByOneSignInAndOneRepeat) {
    signIn();
    // The service stops accepting the token while the client still holds it, so the next request
    // is the one that finds out.
    service->revokeAll();
    const Json me = finish(state().api().get(QStringLiteral("me")));
    EXPECT_EQ(me.value("email", std::string()), "ana@mail.test");
    // One exchange from signIn() and one from the repair. The host is asked for a ticket just as
    // often.
    EXPECT_EQ(service->count(QStringLiteral("auth/sso/exchange")), 2);
    EXPECT_EQ(host.mints, 2);
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-2")));
    const auto asked = service->requestsTo(QStringLiteral("me"));
    ASSERT_GE(asked.size(), 3u);
    // the first with the old token, then the sign-in's own profile load and the repeat with the new one
    EXPECT_EQ(asked[asked.size() - 3].header("Authorization"), QByteArray("Bearer mail-tok-1"));
    EXPECT_EQ(asked.back().header("Authorization"), QByteArray("Bearer mail-tok-2"));
}

// Both tries are refused by script, though the new token itself is good, so the repeat cannot
// succeed and the limit of one repeat shows.
TEST_F(MailApiTest, ARepeatThatFailsAgainFailsAndSignsInOnceMoreInTheBackground) {
    signIn();
    // An empty "error" in the first 401 must not keep the repair from starting.
    service->script(QStringLiteral("GET"), QStringLiteral("box"), FakeResponse::json(Json{{"error", ""}}, 401));
    service->script(QStringLiteral("GET"), QStringLiteral("box"), FakeResponse::json(Json{{"message", "gone"}}, 401));
    auto running = testing_support::start(state().api().get(QStringLiteral("box")));
    settle(running);
    // The failure passed on is the second answer's: its message is "gone", and as it has no
    // "error" the code is "unauthorized".
    const ApiError e = failureOf(running);
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.code, QStringLiteral("unauthorized"));
    EXPECT_EQ(e.message, QStringLiteral("gone"));
    // The first try and its repeat; a third would mean that the repair goes round in a loop.
    EXPECT_EQ(service->count(QStringLiteral("box")), 2);
    // onUnauthorized dropped the new token and started one more sign-in.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("auth/sso/exchange")) == 3 && !state().signingIn(); }));
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-3")));
}

// Two requests meet a 401 together. Either both 401s arrive while the one
// sign-in runs (the second fails with its 401), or the second arrives after
// it (the second is repeated with the new token): one ticket exchange in both.
class MailConcurrent401Test : public MailApiTest, public ::testing::WithParamInterface<bool> {};
// False lets the second 401 arrive while the sign-in is running, true after it has ended.
INSTANTIATE_TEST_SUITE_P(BothOrders, MailConcurrent401Test, ::testing::Values(false, true));

// The order of events is set by delays on the hand-moved clock. The ticket comes at 1000 ms; the
// second 401 comes at 1 ms in one case and at 5000 ms in the other.
TEST_P(MailConcurrent401Test, ConcurrentExpiredRequestsShareOneSignIn) {
    const bool secondLate = GetParam();
    signIn();
    service->revokeAll();
    host.delay = 1000ms;  // the ticket comes later
    // Each path gets a 401 first and a success behind it. When the second request fails early, its
    // success is never fetched.
    service->script(QStringLiteral("GET"), QStringLiteral("a"), FakeResponse::json(Json::object(), 401));
    FakeResponse later = FakeResponse::json(Json::object(), 401);
    // The second 401 always comes after the first: a moment later, or after the ticket.
    later.delay = secondLate ? 5000ms : 1ms;
    service->script(QStringLiteral("GET"), QStringLiteral("b"), later);
    service->script(QStringLiteral("GET"), QStringLiteral("a"), FakeResponse::json(Json{{"ok", true}, {"r", "a"}}));
    service->script(QStringLiteral("GET"), QStringLiteral("b"), FakeResponse::json(Json{{"ok", true}, {"r", "b"}}));
    auto a = testing_support::start(state().api().get(QStringLiteral("a")));
    auto b = testing_support::start(state().api().get(QStringLiteral("b")));
    if (!secondLate) {
        // Both 401s are in before the ticket.
        ASSERT_TRUE(pumpUntil([&] { return host.mints == 2 && service->count(QStringLiteral("b")) == 1; }));
        // Releases the second 401 while the clock is far from the ticket's 1000 ms.
        advance(1ms);
        // The second request has ended, and still no third ticket was asked for: it neither waited
        // for the running sign-in nor began one.
        ASSERT_TRUE(pumpUntil([&] { return b.done() && host.mints == 2; }));
        EXPECT_EQ(failureOf(b).status, 401);
    } else {
        // The sign-in ends before the second 401 comes.
        ASSERT_TRUE(pumpUntil([&] { return host.mints == 2; }));
        // Moves to 1000 ms: the ticket arrives and the first request is repeated, while the second
        // 401 is not due before 5000 ms.
        advance(host.delay);
        ASSERT_TRUE(pumpUntil([&] { return a.done(); }));
        EXPECT_FALSE(b.done());
    }
    settle(a);
    settle(b);
    ASSERT_FALSE(a.error());
    EXPECT_EQ(a.value().value("r", std::string()), "a");
    if (secondLate) {
        ASSERT_FALSE(b.error());
        EXPECT_EQ(b.value().value("r", std::string()), "b");
        // The late 401 belongs to the old token, which has been replaced by then, so a repeat with
        // the current one is enough.
        EXPECT_EQ(service->requestsTo(QStringLiteral("b")).back().header("Authorization"), QByteArray("Bearer mail-tok-2"));
    }
    // signIn() and one shared repair, in either order; a second repair would make it 3 and move
    // the token on to "mail-tok-3".
    EXPECT_EQ(service->count(QStringLiteral("auth/sso/exchange")), 2);
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-2")));
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

// Takes the two calls that return raw content, to a file and to memory, through success, refusal
// and an expired session.
TEST_F(MailApiTest, DownloadsAndBytes) {
    signIn();
    const QByteArray blob(300 * 1024, 'x');
    service->script(QStringLiteral("GET"), QStringLiteral("att/1"), FakeResponse::text(blob, 200, "application/pdf"));
    const QString target = dir.filePath(QStringLiteral("saved.pdf"));
    qint64 lastReport = 0;
    finish(state().api().download(QStringLiteral("att/1"), target, Json{{"inline", 0}},
                                  [&](qint64 got, qint64) { lastReport = got; }));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), blob);
    // The last progress report must reach the full 307200 bytes, so that a progress bar ends full.
    EXPECT_EQ(lastReport, blob.size());
    EXPECT_EQ(service->requestsTo(QStringLiteral("att/1")).back().header("Authorization"), QByteArray("Bearer mail-tok-1"));

    // A refusal writes nothing.
    service->script(QStringLiteral("GET"), QStringLiteral("att/2"), FakeResponse::json(Json{{"error", "gone"}}, 404));
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    auto refused = testing_support::start(state().api().download(QStringLiteral("att/2"), missing));
    settle(refused);
    // A refused download is known by its status alone: the body's "gone" does not show in the
    // code. bytes() below does pass on the body's "error", as the message.
    EXPECT_EQ(failureOf(refused).code, QStringLiteral("http_404"));
    // Not even an empty file may be left, since it could be taken for a finished download.
    EXPECT_FALSE(QFile::exists(missing));

    service->script(QStringLiteral("GET"), QStringLiteral("img"), FakeResponse::text("PNG", 200, "image/png"));
    EXPECT_EQ(finish(state().api().bytes(QStringLiteral("img"))), QByteArray("PNG"));
    service->script(QStringLiteral("GET"), QStringLiteral("img"), FakeResponse::json(Json{{"error", "too_big"}}, 413));
    auto big = testing_support::start(state().api().bytes(QStringLiteral("img")));
    settle(big);
    EXPECT_EQ(failureOf(big).status, 413);
    EXPECT_EQ(failureOf(big).message, QStringLiteral("too_big"));

    // A 401 here is not repeated; the session is dropped and signs in again in the background.
    service->script(QStringLiteral("GET"), QStringLiteral("img"), FakeResponse::json(Json::object(), 401));
    auto expired = testing_support::start(state().api().bytes(QStringLiteral("img")));
    settle(expired);
    EXPECT_EQ(failureOf(expired).code, QStringLiteral("unauthorized"));
    // The caller already has its failure while the sign-in goes on behind it, so the new token has
    // to be waited for.
    ASSERT_TRUE(eventually([&] { return state().token() == std::optional<QString>(QStringLiteral("mail-tok-2")); }));
    // One success, one 413 and one 401; a fourth request would be a repeat.
    EXPECT_EQ(service->count(QStringLiteral("img")), 3);
}

// A message whose files are large goes out streamed from disk: after a 401 the
// sign-in's repeat reads them again from the start, and a connection lost on
// the way is a network failure that is not sent again behind the user's back.
TEST_F(MailApiTest, ALargeSendIsSentWholeAgainAfterASignInAndALostOneFailsOnce) {
    signIn();
    // Just over the size from which uploads are streamed, and by an odd amount, so the end of the
    // file does not fall on a round block boundary.
    QByteArray bytes(platform::kStreamedUploadBytes + 4321, Qt::Uninitialized);
    // The product alone repeats every 256 bytes; the quotient shifts the pattern every 509, so a
    // block that is lost, doubled or moved shows. Bytes 0 and 256 are both 0, but byte 512 is 1.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    const QString path = dir.filePath(QStringLiteral("recording.bin"));
    {
        // The file lives in a scope of its own, so that it is closed and its buffer written out
        // before the upload opens the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    platform::MultipartForm form;
    // The order matters for the checks below, which look for the file in part 1, behind this
    // field.
    form.addField(QStringLiteral("to"), QStringLiteral("bo@x.test"));
    form.addFilePath(QStringLiteral("files"), path, QStringLiteral("recording.bin"), QStringLiteral("audio/ogg"));
    qint64 lastSent = 0, lastTotal = 0;
    Api::PostOptions options;
    options.form = form;
    // Only the latest report is kept, so after the repeat the values are those of the second try.
    options.onSend = [&](qint64 sent, qint64 total) {
        lastSent = sent;
        lastTotal = total;
    };

    // Makes the first send meet a 401 only after the whole file has been offered, so the repeat
    // has to begin the file anew.
    service->revokeAll();
    const Json reply = finish(state().api().post(QStringLiteral("send"), options));
    EXPECT_EQ(reply.value("ok", false), true);
    const auto sends = service->requestsTo(QStringLiteral("send"));
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].header("Authorization"), QByteArray("Bearer mail-tok-1"));
    EXPECT_EQ(sends[1].header("Authorization"), QByteArray("Bearer mail-tok-2"));
    // Both tries must hold the complete message: a repeat that went on from where the first had
    // stopped reading would bring a short or empty file.
    for (const RecordedRequest &r : sends) {
        ASSERT_EQ(r.parts.size(), 2u);
        EXPECT_EQ(r.parts[1].fileName, QStringLiteral("recording.bin"));
        EXPECT_EQ(r.parts[1].contentType, QStringLiteral("audio/ogg"));
        // Compared inside EXPECT_TRUE, so a mismatch does not print the whole file.
        EXPECT_TRUE(r.parts[1].bytes == bytes) << "the file arrived changed";
    }
    // The total covers the whole multipart body, with the field and the part headers, and so is
    // larger than the file.
    EXPECT_EQ(lastTotal, sends[1].body.size());
    EXPECT_EQ(lastSent, lastTotal);
    EXPECT_EQ(service->outgoing().sent().size(), 1u) << "the refused first try is no mail of the service's";

    // The kit's own send: the whole message, and a lost connection reported once.
    MailDraft draft;
    draft.to = QStringLiteral("bo@x.test");
    draft.subject = QStringLiteral("Recording");
    MailUpload upload;
    upload.fileName = QStringLiteral("recording.bin");
    upload.filePath = path;
    // The session was renewed above, so this send needs a single request, the third on this path.
    EXPECT_EQ(finish(MailApi(state()).send(draft, {upload})).value("ok", false), true);
    ASSERT_EQ(service->count(QStringLiteral("send")), 3);
    const RecordedRequest kit = service->requestsTo(QStringLiteral("send")).back();
    ASSERT_FALSE(kit.parts.empty());
    EXPECT_EQ(kit.parts.back().fileName, QStringLiteral("recording.bin"));
    EXPECT_TRUE(kit.parts.back().bytes == bytes) << "the file arrived changed";
    FakeResponse dropped;
    dropped.dropConnection = true;
    // One drop is enough here, unlike for the GETs of the table: a second try would get the
    // service's ordinary success, and both checks below would fail.
    service->script(QStringLiteral("POST"), QStringLiteral("send"), dropped);
    auto lost = testing_support::start(MailApi(state()).send(draft, {upload}));
    settle(lost);
    EXPECT_EQ(failureOf(lost).ref(), QStringLiteral("NET-connectionError"));
    EXPECT_EQ(service->count(QStringLiteral("send")), 4) << "a lost send was sent again";
}

} // namespace
} // namespace ormail_kit::test
