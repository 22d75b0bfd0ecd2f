#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/session_start.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Every case runs twice: with a secure store that answers at once and with
// one that answers 50 ms later on the FakeClock.
class SessionTest : public ApiFixture, public ::testing::WithParamInterface<Duration> {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        secure->setDelay(GetParam());
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    void store(const QString &k, const QString &v) { settle(secure->write(k, v)); }
    bool stored(const QString &k) const { return secure->values().count(k) > 0; }
};

INSTANTIATE_TEST_SUITE_P(Store, SessionTest, ::testing::Values(Duration(0), Duration(50)),
                         [](const auto &info) { return info.param.count() ? "Delayed" : "Immediate"; });

// Marks a task started and not awaited as finished.
QCoro::Task<void> flagged(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

TEST_P(SessionTest, LoadRestoresTokenCookieAndUser) {
    store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
    store(QStringLiteral("revave_session_cookie"), QStringLiteral("ck"));
    prefs().setString(QStringLiteral("current_user"), QStringLiteral(R"({"id":7,"name":"Aiko"})"));
    const int before = Session::I().generation();
    int notified = 0;
    const QMetaObject::Connection counting = QObject::connect(&Session::I(), &Session::changed, &Session::I(), [&] { ++notified; });
    settle(Session::I().load());
    EXPECT_EQ(Session::I().generation(), before + 1);
    EXPECT_TRUE(Session::I().isLoggedIn());
    EXPECT_EQ(Session::I().token(), "tok-1");
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    ASSERT_TRUE(Session::I().user());
    EXPECT_EQ(Session::I().user()->id, 7);
    EXPECT_EQ(notified, 0);  // load does not notify
    QObject::disconnect(counting);  // only this test's own listener: the stores keep theirs
}

TEST_P(SessionTest, UndecodableUserAndUnreadableStoreAndLegacyImport) {
    store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
    prefs().setString(QStringLiteral("current_user"), QStringLiteral("{not json"));
    settle(Session::I().load());
    EXPECT_TRUE(Session::I().isLoggedIn());
    EXPECT_FALSE(Session::I().user().has_value());
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("legacy_migrated")));  // signed in: no import

    Session::I().resetForTesting();
    secure->setFailReads(true);
    settle(Session::I().load());
    EXPECT_FALSE(Session::I().isLoggedIn());
    EXPECT_EQ(prefs().getBool(QStringLiteral("legacy_migrated")), true);
}

TEST_P(SessionTest, LoginKeepsCookieForTheSameTokenOnly) {
    signIn(QStringLiteral("tok-1"));
    settle(Session::I().setRevaveCookie(QStringLiteral("ck")));
    signIn(QStringLiteral("tok-1"));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    EXPECT_TRUE(stored(QStringLiteral("revave_session_cookie")));
    signIn(QStringLiteral("tok-2"));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
    EXPECT_EQ(secure->values().at(QStringLiteral("auth_token")), "tok-2");
    EXPECT_EQ(Json::parse(prefs().getString(QStringLiteral("current_user"))->toStdString())["id"], 7);
}

TEST_P(SessionTest, SecureStoreFailureNeverStoresTheTokenInTheClear) {
    secure->setFailWrites(true);
    ChatUser u;
    u.id = 3;
    EXPECT_THROW(settle(Session::I().login(QStringLiteral("secret-token"), u)), platform::SecureStoreError);
    EXPECT_EQ(Session::I().token(), "secret-token");  // the in-memory session switched
    EXPECT_FALSE(stored(QStringLiteral("auth_token")));
    for (const QString &k : prefs().keys()) {
        const auto v = prefs().getString(k);
        EXPECT_FALSE(v && v->contains(QLatin1String("secret-token"))) << k.toStdString();
    }
    // The cookie still changes in memory when it cannot be stored.
    settle(Session::I().setRevaveCookie(QStringLiteral("ck")));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
}

TEST_P(SessionTest, LogoutRunsInOrderAndKeepsInstallationLists) {
    std::vector<std::string> steps;
    Session::mailSignOut = [&steps]() -> QCoro::Task<void> {
        steps.push_back("mail:" + Session::I().token().toStdString());
        throw std::runtime_error("mail server down");  // ignored
        co_return;
    };
    signIn(QStringLiteral("tok-1"));
    settle(Session::I().setRevaveCookie(QStringLiteral("ck")));
    store(QStringLiteral("ios_verified_access"), QStringLiteral("1"));
    Session::I().setMutedConversationIds({12, 40});
    Session::I().setLastSuccessfulSyncAt(1765000000123);
    EXPECT_EQ(Session::I().lastSuccessfulSyncAt(), 1765000000123);
    const int before = Session::I().generation();
    settle(Session::I().logout());
    Session::mailSignOut = {};

    EXPECT_EQ(steps, std::vector<std::string>{"mail:tok-1"});  // mail signs out while the token is still held
    EXPECT_EQ(Session::I().generation(), before + 1);
    EXPECT_FALSE(Session::I().isLoggedIn());
    EXPECT_FALSE(Session::I().user());
    EXPECT_FALSE(Session::I().revaveCookie());
    for (const char *k : {"auth_token", "revave_session_cookie", "ios_verified_access"})
        EXPECT_FALSE(stored(QString::fromLatin1(k))) << k;
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("current_user")));
    EXPECT_EQ(Session::I().lastSuccessfulSyncAt(), 0);
    EXPECT_EQ(Session::I().mutedConversationIds(), (QSet<qint64>{12, 40}));
}

TEST_P(SessionTest, CookieAndIdListEdgeCases) {
    signIn();
    settle(Session::I().setRevaveCookie(QStringLiteral("ck")));
    settle(Session::I().setRevaveCookie(QString()));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));

    prefs().setStringList(QStringLiteral("muted_conversation_ids"), {QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("40")});
    EXPECT_EQ(Session::I().mutedConversationIds(), (QSet<qint64>{12, 40}));
    EXPECT_TRUE(Session::I().pinnedConversationIds().isEmpty());
    Session::I().setPinnedConversationIds({5});
    EXPECT_EQ(prefs().getStringList(QStringLiteral("pinned_conversation_ids")), QStringList{QStringLiteral("5")});
}

TEST_P(SessionTest, ExpiryBusOncePerSessionRearmedAfterThreeSeconds) {
    signIn(QStringLiteral("tok-1"));
    int events = 0;
    auto sub = SessionExpiryBus::stream().listen([&](const auto &) { ++events; });
    SessionExpiryBus::reportUnauthorized(QString());
    SessionExpiryBus::reportUnauthorized(QStringLiteral("old-token"));
    pumpEvents();
    EXPECT_EQ(events, 0);
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    pumpEvents();
    EXPECT_EQ(events, 1);
    advance(2999ms);
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    pumpEvents();
    EXPECT_EQ(events, 1);
    advance(1ms);
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    pumpEvents();
    EXPECT_EQ(events, 2);
    // A new session is reported at once even inside the 3 s.
    signIn(QStringLiteral("tok-2"));
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-2"));
    pumpEvents();
    EXPECT_EQ(events, 3);
}

// A back-office reply of the old user that lands while the sign-in as
// another user still waits on the secure store does not hand its cookie to
// the new user.
TEST_P(SessionTest, SignInAsAnotherUserDropsTheOldBackOfficeCookie) {
    signIn(QStringLiteral("tok-1"));
    settle(Session::I().setRevaveCookie(QStringLiteral("ck-1")));
    auto late = FakeResponse::json(Json{{"ok", true}}).withHeader("Set-Cookie", "RIVUDAVAZARE=ck-1-renewed");
    late.delay = 30ms;
    revaveServer.on("GET", "/api/old.php", late);
    revaveServer.on("GET", "/api/next.php", FakeResponse::json(Json{{"ok", true}}));
    auto old = start(Api::I().revaveGet(QStringLiteral("api/old.php")));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    EXPECT_EQ(revaveServer.requests()[0].header("Cookie"), "RIVUDAVAZARE=ck-1");

    ChatUser other;
    other.id = 8;
    auto signedIn = std::make_shared<bool>(false);
    framework::detach(flagged(Session::I().login(QStringLiteral("tok-2"), other), signedIn));
    advance(30ms);  // the old reply is sent; a delayed store is still deleting the cookie
    ASSERT_TRUE(pumpUntil([&] { return old->done || Session::I().revaveCookie().has_value(); }));
    ASSERT_TRUE(drive([&] { return old->done && *signedIn; }));

    EXPECT_FALSE(Session::I().revaveCookie().has_value());
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
    run(Api::I().revaveGet(QStringLiteral("api/next.php")));
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    EXPECT_FALSE(revaveServer.requests()[1].hasHeader("Cookie"));
}

// Start-up does not wait on a slow or broken keychain: after at most 3 s the
// session goes on signed out with a notice; the stored token stays, and an
// answer after the limit restores the session then, unless the user signed
// in or out meanwhile.
class SessionLoadTest : public ApiFixture {
protected:
    void store(const QString &k, const QString &v) { testing_support::await(secure->write(k, v)); }
    bool stored(const QString &k) const { return secure->values().count(k) > 0; }
};

TEST_F(SessionLoadTest, SlowOrFailingSecureStoreNeverHoldsStartUpBack) {
    struct Case {
        const char *name;
        Duration delay;   // of every store operation
        bool fail;
        bool signedIn;
        std::optional<QString> cookie;
        bool restoredLater;  // by the answer after the limit
    };
    const Case cases[] = {
        {"answers in time", 1000ms, false, true, QStringLiteral("ck"), false},
        {"cookie after the limit", 2000ms, false, true, std::nullopt, false},  // token at 2 s, cookie would be at 4 s
        {"token after the limit", 3001ms, false, false, std::nullopt, true},
        {"answers an hour later", std::chrono::hours(1), false, false, std::nullopt, true},
        {"fails", 0ms, true, false, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session::I().resetForTesting();
        secure->setDelay(0ms);
        secure->setFailReads(false);
        store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
        store(QStringLiteral("revave_session_cookie"), QStringLiteral("ck"));
        secure->setDelay(c.delay);
        secure->setFailReads(c.fail);
        int notices = 0;
        auto sub = Session::I().secureStoreUnavailable().listen([&](bool on) { notices += on; });
        int changed = 0;
        int restored = 0;
        QObject probe;
        QObject::connect(&Session::I(), &Session::changed, &probe, [&] { ++changed; });
        QObject::connect(&Session::I(), &Session::restored, &probe, [&] {
            EXPECT_EQ(changed, 1);  // the session is in place before the engine hears of it
            ++restored;
        });

        auto loaded = std::make_shared<bool>(false);
        framework::detach(flagged(Session::I().load(), loaded));
        advance(Session::kSecureStoreReadLimit);
        ASSERT_TRUE(*loaded) << "start-up waited past the limit";
        EXPECT_EQ(Session::I().isLoggedIn(), c.signedIn);
        EXPECT_EQ(Session::I().revaveCookie(), c.cookie);
        EXPECT_EQ(Session::I().secureStoreUnavailable().value(), !c.signedIn);
        EXPECT_EQ(notices, c.signedIn ? 0 : 1);
        EXPECT_TRUE(stored(QStringLiteral("auth_token")));  // nothing deleted because the store was slow

        // The late answer restores the stored session, as a new generation.
        const int generation = Session::I().generation();
        for (int i = 0; i < 1000 && secure->pending() > 0; ++i) advance(secure->delay());
        pumpEvents();
        EXPECT_EQ(Session::I().isLoggedIn(), c.signedIn || c.restoredLater);
        EXPECT_EQ(Session::I().generation(), generation + (c.restoredLater ? 1 : 0));
        EXPECT_EQ(restored, c.restoredLater ? 1 : 0);
        EXPECT_EQ(changed, c.restoredLater ? 1 : 0);
        if (c.restoredLater) {
            EXPECT_EQ(Session::I().token(), "tok-1");
            EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
            EXPECT_FALSE(Session::I().secureStoreUnavailable().value());
        }

        // Signing in as someone then never keeps the cookie that was not read.
        secure->setFailReads(false);
        ChatUser u;
        u.id = 9;
        settle(Session::I().login(QStringLiteral("tok-9"), u));
        EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
        EXPECT_EQ(secure->values().at(QStringLiteral("auth_token")), "tok-9");
        secure->setDelay(0ms);
        testing_support::await(secure->remove(QStringLiteral("auth_token")));
    }
}

// What the user did while the keychain was asking for its password wins over
// the late answer; a late answer without a token changes nothing.
TEST_F(SessionLoadTest, ALateAnswerGivesWayToWhatHappenedMeanwhile) {
    struct Case {
        const char *name;
        bool tokenStored;
        std::function<void()> meanwhile;
        QString token;  // afterwards
    };
    const Case cases[] = {
        {"signed in meanwhile", true,
         [this] {
             ChatUser u;
             u.id = 9;
             settle(Session::I().login(QStringLiteral("tok-9"), u));
         },
         QStringLiteral("tok-9")},
        {"loaded again meanwhile", true, [this] { settle(Session::I().load()); }, QStringLiteral("tok-1")},
        {"no token stored", false, [] {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session::I().resetForTesting();
        secure->setDelay(0ms);
        if (c.tokenStored) store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
        secure->setDelay(Session::kSecureStoreReadLimit + 5s);
        int restored = 0;
        QObject probe;
        QObject::connect(&Session::I(), &Session::restored, &probe, [&] { ++restored; });
        auto loaded = std::make_shared<bool>(false);
        framework::detach(flagged(Session::I().load(), loaded));
        advance(Session::kSecureStoreReadLimit);
        ASSERT_TRUE(*loaded);
        EXPECT_FALSE(Session::I().isLoggedIn());

        secure->setDelay(0ms);  // what happens meanwhile is answered at once
        c.meanwhile();
        const int generation = Session::I().generation();
        advance(10s);  // the first read answers now
        pumpEvents();
        EXPECT_EQ(restored, 0);
        EXPECT_EQ(Session::I().token(), c.token);
        EXPECT_EQ(Session::I().generation(), generation);
        testing_support::await(secure->remove(QStringLiteral("auth_token")));
    }
}

// A start that did not wait for the stored session reads it later: what it
// finds is announced as a late answer is, unless the user signed in meanwhile.
TEST_F(SessionLoadTest, ALoadAfterStartAnnouncesTheSessionItFinds) {
    struct Case {
        const char *name;
        bool tokenStored;
        bool signInMeanwhile;
        int restored;
        QString token;  // afterwards
    };
    const Case cases[] = {
        {"a stored session", true, false, 1, QStringLiteral("tok-1")},
        {"nothing stored", false, false, 0, QString()},
        {"signed in while the store answered", true, true, 0, QStringLiteral("tok-9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session::I().resetForTesting();
        secure->setDelay(0ms);
        if (c.tokenStored) store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
        secure->setDelay(100ms);
        int changed = 0;
        int restored = 0;
        QObject probe;
        QObject::connect(&Session::I(), &Session::changed, &probe, [&] { ++changed; });
        QObject::connect(&Session::I(), &Session::restored, &probe, [&] {
            EXPECT_EQ(changed, 1);
            ++restored;
        });
        auto loaded = std::make_shared<bool>(false);
        framework::detach(flagged(loadSessionAfterStart(), loaded));
        if (c.signInMeanwhile) {
            ChatUser u;
            u.id = 9;
            settle(Session::I().login(QStringLiteral("tok-9"), u));
            changed = 0;
        }
        advance(200ms);
        pumpEvents();
        ASSERT_TRUE(*loaded);
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(changed, c.restored);
        EXPECT_EQ(Session::I().token(), c.token);
        secure->setDelay(0ms);
        testing_support::await(secure->remove(QStringLiteral("auth_token")));
    }
}

} // namespace
} // namespace zelto::test
