#include "zelto/core/tests/api_fixture.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

class SessionTest : public ApiFixture {
protected:
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    void store(const QString &k, const QString &v) { await(secure->write(k, v)); }
    bool stored(const QString &k) const { return secure->values().count(k) > 0; }
};

TEST_F(SessionTest, LoadRestoresTokenCookieAndUser) {
    store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
    store(QStringLiteral("revave_session_cookie"), QStringLiteral("ck"));
    prefs().setString(QStringLiteral("current_user"), QStringLiteral(R"({"id":7,"name":"Aiko"})"));
    const int before = Session::I().generation();
    int notified = 0;
    QObject::connect(&Session::I(), &Session::changed, &Session::I(), [&] { ++notified; });
    await(Session::I().load());
    EXPECT_EQ(Session::I().generation(), before + 1);
    EXPECT_TRUE(Session::I().isLoggedIn());
    EXPECT_EQ(Session::I().token(), "tok-1");
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    ASSERT_TRUE(Session::I().user());
    EXPECT_EQ(Session::I().user()->id, 7);
    EXPECT_EQ(notified, 0);  // load does not notify
    QObject::disconnect(&Session::I(), &Session::changed, nullptr, nullptr);
}

TEST_F(SessionTest, UndecodableUserAndUnreadableStoreAndLegacyImport) {
    store(QStringLiteral("auth_token"), QStringLiteral("tok-1"));
    prefs().setString(QStringLiteral("current_user"), QStringLiteral("{not json"));
    await(Session::I().load());
    EXPECT_TRUE(Session::I().isLoggedIn());
    EXPECT_FALSE(Session::I().user().has_value());
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("legacy_migrated")));  // signed in: no import

    Session::I().resetForTesting();
    secure->setFailReads(true);
    await(Session::I().load());
    EXPECT_FALSE(Session::I().isLoggedIn());
    EXPECT_EQ(prefs().getBool(QStringLiteral("legacy_migrated")), true);
}

TEST_F(SessionTest, LoginKeepsCookieForTheSameTokenOnly) {
    signIn(QStringLiteral("tok-1"));
    await(Session::I().setRevaveCookie(QStringLiteral("ck")));
    signIn(QStringLiteral("tok-1"));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    EXPECT_TRUE(stored(QStringLiteral("revave_session_cookie")));
    signIn(QStringLiteral("tok-2"));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
    EXPECT_EQ(secure->values().at(QStringLiteral("auth_token")), "tok-2");
    EXPECT_EQ(Json::parse(prefs().getString(QStringLiteral("current_user"))->toStdString())["id"], 7);
}

TEST_F(SessionTest, SecureStoreFailureNeverStoresTheTokenInTheClear) {
    secure->setFailWrites(true);
    ChatUser u;
    u.id = 3;
    EXPECT_THROW(await(Session::I().login(QStringLiteral("secret-token"), u)), platform::SecureStoreError);
    EXPECT_EQ(Session::I().token(), "secret-token");  // the in-memory session switched
    EXPECT_FALSE(stored(QStringLiteral("auth_token")));
    for (const QString &k : prefs().keys()) {
        const auto v = prefs().getString(k);
        EXPECT_FALSE(v && v->contains(QLatin1String("secret-token"))) << k.toStdString();
    }
    // The cookie still changes in memory when it cannot be stored.
    await(Session::I().setRevaveCookie(QStringLiteral("ck")));
    EXPECT_EQ(Session::I().revaveCookie(), QStringLiteral("ck"));
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));
}

TEST_F(SessionTest, LogoutRunsInOrderAndKeepsInstallationLists) {
    std::vector<std::string> steps;
    Session::mailSignOut = [&steps]() -> QCoro::Task<void> {
        steps.push_back("mail:" + Session::I().token().toStdString());
        throw std::runtime_error("mail server down");  // ignored
        co_return;
    };
    signIn(QStringLiteral("tok-1"));
    await(Session::I().setRevaveCookie(QStringLiteral("ck")));
    store(QStringLiteral("ios_verified_access"), QStringLiteral("1"));
    Session::I().setMutedConversationIds({12, 40});
    Session::I().setLastSuccessfulSyncAt(1765000000123);
    EXPECT_EQ(Session::I().lastSuccessfulSyncAt(), 1765000000123);
    const int before = Session::I().generation();
    await(Session::I().logout());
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

TEST_F(SessionTest, CookieAndIdListEdgeCases) {
    signIn();
    await(Session::I().setRevaveCookie(QStringLiteral("ck")));
    await(Session::I().setRevaveCookie(QString()));
    EXPECT_FALSE(Session::I().revaveCookie().has_value());
    EXPECT_FALSE(stored(QStringLiteral("revave_session_cookie")));

    prefs().setStringList(QStringLiteral("muted_conversation_ids"), {QStringLiteral("12"), QStringLiteral("x"), QStringLiteral("40")});
    EXPECT_EQ(Session::I().mutedConversationIds(), (QSet<qint64>{12, 40}));
    EXPECT_TRUE(Session::I().pinnedConversationIds().isEmpty());
    Session::I().setPinnedConversationIds({5});
    EXPECT_EQ(prefs().getStringList(QStringLiteral("pinned_conversation_ids")), QStringList{QStringLiteral("5")});
}

TEST_F(SessionTest, ExpiryBusOncePerSessionRearmedAfterThreeSeconds) {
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

} // namespace
} // namespace zelto::test
