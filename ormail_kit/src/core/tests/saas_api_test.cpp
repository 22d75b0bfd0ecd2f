/*
 * Runs SaasApi and OrmailSaasPushBackend against a local scripted server and checks both what they
 * send and how they report failures. SetUp points the base address at that server and stores a
 * token, which a call can send once load() has read it. A test scripts the answer first, then runs
 * the call with finish() when it should succeed, or with start(), settle() and failureOf() when it
 * should fail. SaasApi is one shared instance, so the fixture resets it before and after each
 * test.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/saas_api.h"

#include "testing/fake_server.h"

namespace ormail_kit::test {
namespace {

// The back office's mail endpoint as a script on a FakeServer, with the
// kit's own token in the secure store.
class SaasApiTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        SaasApi::resetForTests();
        // The server starts before its address is read. If it can't start, the fatal assertion
        // leaves SetUp and the test body is skipped, so no test runs against the real address.
        ASSERT_TRUE(office.start());
        qputenv("ZELTO_REVAVE_BASE", office.baseUrl().toString().toUtf8());
        testing_support::await(secure->write(QStringLiteral("saas_token"), QStringLiteral("bo-1")));
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is removed here to keep later tests
        // from calling a server that is gone.
        qunsetenv("ZELTO_REVAVE_BASE");
        SaasApi::resetForTests();
        MailKitTest::TearDown();
    }
    SaasApi &api() { return SaasApi::instance(); }
    void script(const QString &method, FakeResponse response) {
        // Answers are kept by method, so a GET and a POST to this one path can be scripted side by
        // side.
        office.on(method, QStringLiteral("/api/ormail/saas.php"), std::move(response));
    }
    // Leaves out the headers that Qt adds by itself, such as Host. The order of arrival is kept,
    // so comparing the lists also checks the order of the headers.
    static QList<QPair<QByteArray, QByteArray>> ownHeaders(const RecordedRequest &r) {
        QList<QPair<QByteArray, QByteArray>> out;
        for (const auto &h : r.headers)
            if (h.first.startsWith("X-Ormail") || h.first == "Accept" || h.first == "Authorization" || h.first == "Content-Type")
                out << h;
        return out;
    }

    // googletest builds a new fixture for each test, so the recorded requests start out empty.
    testing_support::FakeServer office;
};

TEST_F(SaasApiTest, ReadsAndSavesWithTheKitLanguageAndItsToken) {
    finish(state().setLanguage(QStringLiteral("fil")));  // the back office knows ja, pt and en
    // The stored token is not used until load() has read it into the instance.
    finish(api().load());
    ASSERT_EQ(api().token(), QStringLiteral("bo-1"));
    script(QStringLiteral("GET"), FakeResponse::json(Json{{"ok", true}, {"categories", Json::array()}}));
    script(QStringLiteral("POST"), FakeResponse::json(Json{{"ok", true}, {"saved", 1}}));
    OrmailSaasPushBackend backend;
    EXPECT_EQ(finish(backend.prefs()), (Json{{"ok", true}, {"categories", Json::array()}}));
    // The language given is not used: the kit sends its own.
    const Json changes = {{"new_mail", {{"push", false}}}};
    EXPECT_EQ(finish(backend.savePrefs(changes, QStringLiteral("ja"))), (Json{{"ok", true}, {"saved", 1}}));

    // Fatal, because the indexes below would otherwise run past the list. Exactly two requests
    // also shows that setting the language and loading the token sent nothing here.
    ASSERT_EQ(office.requests().size(), 2u);
    const RecordedRequest &get = office.requests()[0];
    EXPECT_EQ(get.method, QStringLiteral("GET"));
    EXPECT_EQ(get.query, (QList<QPair<QString, QString>>{{QStringLiteral("action"), QStringLiteral("notify_prefs")},
                                                         {QStringLiteral("lang"), QStringLiteral("en")}}));
    const QList<QPair<QByteArray, QByteArray>> common = {{"Accept", "application/json"},
                                                         {"X-Ormail-Platform", "android"},
                                                         {"X-Ormail-Dist", "store"},
                                                         {"X-Ormail-Lang", "en"},
                                                         {"Authorization", "Bearer bo-1"}};
    EXPECT_EQ(ownHeaders(get), common);
    const RecordedRequest &post = office.requests()[1];
    EXPECT_EQ(post.method, QStringLiteral("POST"));
    // A save carries the language in its JSON body, where a read has it in the query.
    EXPECT_EQ(post.query, (QList<QPair<QString, QString>>{{QStringLiteral("action"), QStringLiteral("notify_prefs")}}));
    QList<QPair<QByteArray, QByteArray>> posted = common;
    posted.emplaceBack("Content-Type", "application/json");
    EXPECT_EQ(ownHeaders(post), posted);
    ASSERT_TRUE(post.json);
    // Json keeps its keys in insertion order, so comparing the dumps also requires changes to come
    // before lang.
    EXPECT_EQ(post.json->dump(), Json({{"changes", changes}, {"lang", "en"}}).dump());
}

TEST_F(SaasApiTest, FailuresAsATable) {
    struct Case {
        const char *what;
        FakeResponse reply;
        int status;
        const char *code;
        const char *message;
    };
    // A body with ok set to false fails even under status 200. Where the body names no error, the
    // code is built from the status, so 503 gives http_503. HTML and a JSON list count as bodies
    // that name neither an error nor a message.
    const Case cases[] = {
        {"refusal inside a 200", FakeResponse::json(Json{{"ok", false}, {"error", "x"}}), 200, "x", ""},
        {"error and message", FakeResponse::json(Json{{"error", "quota"}, {"message", "Too many."}}, 429), 429, "quota", "Too many."},
        {"no error given", FakeResponse::json(Json{{"message", "Down."}}, 503), 503, "http_503", "Down."},
        {"not JSON", FakeResponse::text("<html>oops</html>", 502, "text/html"), 502, "http_502", ""},
        {"a JSON list", FakeResponse::text("[1,2]", 500, "application/json"), 500, "http_500", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        script(QStringLiteral("GET"), c.reply);
        auto running = testing_support::start(api()._call());
        settle(running);
        const ApiError e = failureOf(running);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.code, QString::fromLatin1(c.code));
        if (c.message) EXPECT_EQ(e.message, QString::fromUtf8(c.message));
    }
    // A 2xx that is not a map reads as an empty one.
    script(QStringLiteral("GET"), FakeResponse::text("not json", 200));
    EXPECT_EQ(finish(api()._call()), Json::object());
    // No reply (the last answer repeats for Qt's resends).
    FakeResponse dropped;
    dropped.dropConnection = true;
    script(QStringLiteral("GET"), dropped);
    auto running = testing_support::start(api()._call());
    settle(running);
    // Status 0 means that no HTTP answer came at all, which tells this apart from a server's own
    // error.
    EXPECT_EQ(failureOf(running).status, 0);
    EXPECT_EQ(failureOf(running).code, QStringLiteral("network"));
}

TEST_F(SaasApiTest, Unauthorised401ForgetsTheToken) {
    // The token has to be in memory first, so that the checks below show the 401 clearing it there
    // as well as in the secure store.
    finish(api().load());
    script(QStringLiteral("GET"), FakeResponse::json(Json{{"ok", false}, {"error", "expired"}}, 401));
    auto running = testing_support::start(api()._call());
    settle(running);
    EXPECT_EQ(failureOf(running).status, 401);
    EXPECT_EQ(failureOf(running).code, QStringLiteral("expired"));
    EXPECT_FALSE(api().token());
    EXPECT_FALSE(hasStored(QStringLiteral("saas_token")));
    // The next call goes without Authorization.
    script(QStringLiteral("GET"), FakeResponse::json(Json{{"ok", true}}));
    finish(api()._call());
    EXPECT_FALSE(office.requests().back().hasHeader("Authorization"));

    // Without a readable token, nothing is sent as one.
    SaasApi::resetForTests();
    secure->setFailReads(true);
    // A failed read does not make load() fail; the instance just ends up with no token.
    finish(SaasApi::instance().load());
    EXPECT_FALSE(SaasApi::instance().token());
    secure->setFailReads(false);
}

TEST_F(SaasApiTest, TheBackOfficeAddressIsHttpsOrLoopback) {
    qputenv("ZELTO_REVAVE_BASE", "http://office.example/");
    // Plain http to another host is not used, and the built-in address takes its place. The
    // variable is read again at each call, so the changes below need no reset.
    EXPECT_EQ(SaasApi::baseUrl(), QStringLiteral("https://revave.orvane.jp"));
    qputenv("ZELTO_REVAVE_BASE", "https://office.example/");
    // Base and path are joined by exactly one slash, whether the base ends with one, as here, or
    // the path begins with one, as below.
    EXPECT_EQ(SaasApi::url(QStringLiteral("api/whats_new")).toString(), QStringLiteral("https://office.example/api/whats_new"));
    qunsetenv("ZELTO_REVAVE_BASE");
    EXPECT_EQ(SaasApi::url(QStringLiteral("/api/ormail/saas.php")).toString(), QStringLiteral("https://revave.orvane.jp/api/ormail/saas.php"));
    EXPECT_EQ(whatsNew().config().appKey, QStringLiteral("ormail"));
    EXPECT_EQ(whatsNew().config().maxReleases, 3);
    EXPECT_EQ(whatsNew().config().timeout, framework::Duration(4000));
}

} // namespace
} // namespace ormail_kit::test
