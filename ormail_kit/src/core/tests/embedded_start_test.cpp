/*
 * Runs the embedded mail start against a fake service, a host that hands out sign-in tickets and
 * stores that tests can fill. A start tries a stored token of the current owner directly;
 * otherwise it exchanges a ticket from the host for a new token, which is stored with the owner.
 * The counter host.mints and the recorded requests show which path was taken. The app state joins
 * later starts to a finished run, so tests that need a fresh start call AppState::resetForTests()
 * first, while the stores keep their content.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/format.h"

#include <QRegularExpression>

namespace ormail_kit::test {
namespace {

// The start runs with the service answering at once and later.
class MailStartTest : public MailKitTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        service->setDelay(std::chrono::milliseconds(GetParam()));
    }
    void start() { finish(state().startEmbedded(&host)); }
    QString lastErrorText() const { return errText(L(), AppState::I().lastError()); }
};
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, MailStartTest, ::testing::Values(0, 700));

TEST_P(MailStartTest, WithoutATokenTheHostTicketSignsIn) {
    start();
    ASSERT_TRUE(state().signedIn());
    EXPECT_EQ(state().me()->email, QStringLiteral("ana@mail.test"));
    EXPECT_EQ(host.mints, 1);
    const auto exchanges = service->requestsTo(QStringLiteral("auth/sso/exchange"));
    ASSERT_EQ(exchanges.size(), 1u);
    const RecordedRequest &x = exchanges.front();
    EXPECT_FALSE(x.hasHeader("Authorization"));
    ASSERT_TRUE(x.json);
    std::vector<std::string> keys;
    // The body keeps its members in the order they were written, so this compares their order as
    // well as their names.
    for (const auto &[k, v] : x.json->items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ott", "deviceId", "deviceName", "platform", "appVersion"}));
    EXPECT_EQ(x.json->at("ott"), "ott-1");
    EXPECT_EQ(x.json->at("deviceName"), "ZELTO · Windows");
    EXPECT_EQ(x.json->at("platform"), "windows");
    EXPECT_EQ(x.json->at("appVersion"), "ZELTO 3.1.0+12");
    const QString device = QString::fromStdString(x.json->at("deviceId").get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\Azelto-windows-[0-9a-f]{32}\\z")).match(device).hasMatch()) << device.toStdString();
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_device_id")), device);
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_token")), QStringLiteral("mail-tok-1"));
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_owner")), QStringLiteral("42"));
    // meta goes without the token; the profile with it.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("meta")) == 1; }));
    EXPECT_FALSE(service->requestsTo(QStringLiteral("meta")).front().hasHeader("Authorization"));
    EXPECT_EQ(service->requestsTo(QStringLiteral("me")).back().header("Authorization"), QByteArray("Bearer mail-tok-1"));
    EXPECT_EQ(state().appVersion(), QStringLiteral("3.1.0"));
    EXPECT_EQ(state().brand().accent.rgba(), 0xFF0D6EFDu);
    EXPECT_TRUE(state().captureMailIdentity().isCurrent(state()));
    EXPECT_EQ(state().lastError(), nullptr);
}

TEST_P(MailStartTest, TwoStartsShareOneRun) {
    auto first = testing_support::start(state().startEmbedded(&host));
    // Both starts are under way before either is waited for, so the second call meets an
    // unfinished run.
    auto second = testing_support::start(state().startEmbedded(&host));
    settle(first);
    settle(second);
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(host.mints, 1);
    EXPECT_EQ(service->count(QStringLiteral("auth/sso/exchange")), 1);
    // A third start after it ended joins the finished run: nothing new.
    start();
    EXPECT_EQ(host.mints, 1);
}

TEST_P(MailStartTest, ConcurrentSignInsShareOneTicketAndEachGetsTheResult) {
    // The host takes 500 ms for a ticket, so the first sign-in below is still waiting for its
    // ticket when the second begins.
    host.delay = 500ms;
    finish(state().startEmbedded(&host));
    finish(state().wipeEmbedded());
    finish(state().startEmbedded(&host));  // sets the host again
    // Tickets minted during the setup above are left out, so the one extra ticket below belongs to
    // the two calls together.
    const int before = host.mints;
    auto first = testing_support::start(state().embedSignIn());
    auto second = testing_support::start(state().embedSignIn());
    EXPECT_TRUE(state().signingIn());
    settle(first);
    settle(second);
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(second.value());
    EXPECT_EQ(host.mints, before + 1);
    EXPECT_FALSE(state().signingIn());
}

TEST_P(MailStartTest, AStoredTokenOfTheSameOwnerNeedsNoTicket) {
    seedStored(QStringLiteral("kept-tok"), QStringLiteral("42"));
    // The service must know the token, or it would refuse it and the start would need a ticket
    // after all.
    service->addValidToken(QStringLiteral("kept-tok"));
    start();
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(host.mints, 0);
    EXPECT_EQ(service->requestsTo(QStringLiteral("me")).front().header("Authorization"), QByteArray("Bearer kept-tok"));
}

TEST_P(MailStartTest, ATokenOfAnotherOrNoOwnerIsWipedBeforeAnyRequest) {
    for (const std::optional<QString> &owner : {std::optional<QString>(QStringLiteral("7")), std::optional<QString>()}) {
        // Without the reset the second round would join the finished run of the first and send
        // nothing.
        AppState::resetForTests();
        secure->setFailReads(false);
        // The first round's sign-in stored owner 42; left in place, it would make the second
        // round's token look like the current owner's.
        testing_support::await(secure->remove(QStringLiteral("ormail_embed_owner")));
        seedStored(QStringLiteral("old-tok"), owner);
        // The service would accept the old token, so the new ticket is due to the owner check and
        // not to a refusal.
        service->addValidToken(QStringLiteral("old-tok"));
        // This cached answer belongs to the old sign-in; the file count must fall from 1 to 0 with
        // the wipe.
        state().cache().write(QStringLiteral("me?"), QStringLiteral("x|y"), Json{{"secret", 1}});
        ASSERT_EQ(cacheFiles(), 1);
        const int before = host.mints;
        start();
        EXPECT_TRUE(state().signedIn());
        EXPECT_EQ(host.mints, before + 1);
        EXPECT_EQ(cacheFiles(), 0);
        EXPECT_EQ(stored(QStringLiteral("ormail_embed_owner")), QStringLiteral("42"));
        for (const RecordedRequest &r : service->requestsTo(QStringLiteral("me")))
            EXPECT_NE(r.header("Authorization"), QByteArray("Bearer old-tok"));
    }
}

TEST_P(MailStartTest, ARefusedTokenSignsInAgainWithATicket) {
    // This token is not made valid at the service, so me refuses it. The start then mints one
    // ticket, and the refusal does not remain as the last error.
    seedStored(QStringLiteral("stale-tok"), QStringLiteral("42"));
    start();
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(host.mints, 1);
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-1")));
    EXPECT_EQ(state().lastError(), nullptr);
}

TEST_P(MailStartTest, AnUnreachableServiceKeepsTheTokenAndTheRetryTriesItFirst) {
    seedStored(QStringLiteral("kept-tok"), QStringLiteral("42"));
    service->addValidToken(QStringLiteral("kept-tok"));
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Up to three me requests are dropped, so a repeated attempt fails like the first;
    // clearScripts() removes what is left before the retry.
    for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), QStringLiteral("me"), dropped);
    start();
    EXPECT_FALSE(state().signedIn());
    // A lost connection says nothing about the token, so it is kept, unlike one the service
    // refuses.
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("kept-tok")));
    EXPECT_EQ(lastErrorText(), QStringLiteral("No connection. Check your internet and try again."));
    EXPECT_EQ(host.mints, 0);
    // The service is back.
    service->clearScripts();
    finish(state().embedRetry());
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(host.mints, 0);
    EXPECT_EQ(state().lastError(), nullptr);
}

TEST_P(MailStartTest, TicketAndExchangeFailuresBecomeTheLastErrorAndTheRetrySignsIn) {
    struct Case {
        const char *name;
        std::function<void()> script;
        const char *text;
    };
    // Each case holds a function, not a ready reply, so its failure is set up after the state has
    // been reset. The first five fail at the ticket or the exchange; the last passes the exchange
    // and gets a list from me.
    const Case cases[] = {
        {"no ticket", [this] { host.tickets.push_back(QString()); }, "no_ticket"},
        {"no token", [this] { service->script(QStringLiteral("POST"), QStringLiteral("auth/sso/exchange"), FakeResponse::json(Json{{"ok", true}})); },
         "Invalid input."},
        {"token not text", [this] { service->script(QStringLiteral("POST"), QStringLiteral("auth/sso/exchange"), FakeResponse::json(Json{{"token", nullptr}})); },
         "Invalid input."},
        {"refused", [this] { service->script(QStringLiteral("POST"), QStringLiteral("auth/sso/exchange"), FakeResponse::json(Json{{"error", "saas_not_active"}}, 403)); },
         "This mailbox is not active yet or the domain is suspended."},
        {"not JSON", [this] { service->script(QStringLiteral("POST"), QStringLiteral("auth/sso/exchange"), FakeResponse::text("<h1>down</h1>", 500)); },
         "The server sent an unexpected response. Please try again in a moment. (HTTP 500)"},
        {"me not a map", [this] { service->script(QStringLiteral("GET"), QStringLiteral("me"), FakeResponse::text("[1]", 200, "application/json")); },
         ""},
    };
    for (const Case &c : cases) {
        AppState::resetForTests();
        secure->setFailReads(false);
        // The retry of the previous case stored a token and its owner, which would let this start
        // skip the ticket and the exchange under test.
        for (const char *k : {"ormail_embed_token", "ormail_embed_owner"}) testing_support::await(secure->remove(QString::fromLatin1(k)));
        c.script();
        start();
        if (QByteArray(c.text).isEmpty()) {
            // A list where a map belongs reads as an empty profile, not a crash.
            EXPECT_TRUE(state().signedIn()) << c.name;
            EXPECT_EQ(state().me()->email, QString()) << c.name;
            continue;
        }
        EXPECT_FALSE(state().signedIn()) << c.name;
        EXPECT_FALSE(state().signingIn()) << c.name;
        EXPECT_EQ(lastErrorText(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_FALSE(hasStored(QStringLiteral("ormail_embed_token"))) << c.name;
        // The scripted failure was used up by the first attempt, so this retry meets normal
        // answers.
        finish(state().embedRetry());
        EXPECT_TRUE(state().signedIn()) << c.name;
        EXPECT_EQ(state().lastError(), nullptr) << c.name;
    }
}

// Failing reads look like an empty store, so the start takes the ticket path; with failing writes
// the sign-in still works but leaves nothing for a later run.
TEST_P(MailStartTest, SecureStoreFailuresCountAsAbsentAndAreIgnored) {
    secure->setFailReads(true);
    secure->setFailWrites(true);
    start();
    EXPECT_TRUE(state().signedIn());
    EXPECT_TRUE(secure->values().empty());
}

TEST_P(MailStartTest, QuitThenReopenKeepsTheTokenAndTheDeviceId) {
    start();
    const QString device = stored(QStringLiteral("ormail_embed_device_id"));
    ASSERT_FALSE(device.isEmpty());
    AppState::resetForTests();  // the program ends; its stores stay
    start();
    EXPECT_TRUE(state().signedIn());
    // Still 1 after two starts: the second run reads the stored token and mints nothing.
    EXPECT_EQ(host.mints, 1);
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-1")));
    EXPECT_EQ(testing_support::await(state().deviceId()), device);
}

TEST_P(MailStartTest, TheStoredBrandIsReadAtStartAndTintedWithTheEmbeddedAccent) {
    platform::Preferences::I().setString(QStringLiteral("ormail_embed_brand"), QStringLiteral(R"({"name":"Zi","accent":"#336699"})"));
    service->setMeta(Json{{"pushEnabled", true}});  // no brand map: nothing changes
    start();
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("meta")) == 1; }));
    // The count shows that the request arrived, not that its reply was handled, so pending events
    // run before the checks.
    pumpEvents();
    EXPECT_EQ(state().brand().name, QStringLiteral("Zi"));
    // The name comes from the stored brand, but its accent 336699 gives way to the embedded one.
    EXPECT_EQ(state().brand().accent.rgba(), 0xFF0D6EFDu);
    // The reply said true, but without a brand map its push setting is ignored as well.
    EXPECT_FALSE(state().pushEnabled());

    // A broken stored brand leaves the default.
    AppState::resetForTests();
    platform::Preferences::I().setString(QStringLiteral("ormail_embed_brand"), QStringLiteral(R"({"name":5})"));
    service->setMeta(Json{{"brand", Json{{"name", "Fresh"}, {"accent", "#010203"}}}, {"pushEnabled", true}});
    start();
    EXPECT_TRUE(eventually([&] { return state().brand().name == QLatin1String("Fresh"); }));
    EXPECT_TRUE(state().pushEnabled());
    EXPECT_EQ(state().brand().accent.rgba(), 0xFF0D6EFDu);
    const Json kept = Json::parse(platform::Preferences::I().getString(QStringLiteral("ormail_embed_brand"))->toStdString());
    // The tint is applied to the brand in use and not to the stored copy, so the service's own
    // accent survives there.
    EXPECT_EQ(kept.value("accent", std::string()), "#010203");  // stored as received
}

} // namespace
} // namespace ormail_kit::test
