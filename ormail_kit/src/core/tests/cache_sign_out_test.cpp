/*
 * Checks the offline copies of mail requests and what a change of session does to them. A cached
 * read asks the fake service first and files a good answer under the account scope and the
 * request; only a lost connection makes it fall back to that file. Sign-out, wipe and a switch of
 * mailbox pass through the same shared state, which counts open identity changes, so that late
 * answers and old snapshots can be told from current ones. The tests drive these overlaps by
 * starting tasks, letting time pass and then looking at files, stored keys and counters.
 */
#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

namespace ormail_kit::test {
namespace {

class MailCacheTest : public MailKitTest {
protected:
    FakeResponse dropped() const {
        FakeResponse r;
        r.dropConnection = true;
        return r;
    }
    // Queues three drops for the path, so that a read which tries again after a lost connection,
    // up to three times in all, still meets no answer.
    void offline(const QString &path) {
        for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), path, dropped());
    }
    QString cacheFile(const QString &key) const {
        const QByteArray digest = QCryptographicHash::hash(
            (QStringLiteral("127.0.0.1|ana@mail.test|") + key).toUtf8(), QCryptographicHash::Sha1);
        return cacheDir().filePath(QString::fromLatin1(digest.toHex()) + QStringLiteral(".json"));
    }
};

TEST_F(MailCacheTest, NetworkFirstThenTheCachedCopyOfTheSameRequest) {
    signIn();
    const Json page{{"ok", true}, {"rows", Json::array({1, 2})}};
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), FakeResponse::json(page));
    // Null and empty values are left out and a blank becomes "+", so the key is
    // "messages?folder=INBOX&q=a+b&page=1". The parameters keep the order given here; sorted by
    // name, page would come before q and the file checked below would not be found.
    const Json query{{"folder", "INBOX"}, {"q", "a b"}, {"none", nullptr}, {"empty", ""}, {"page", 1}};
    const CachedResult online = finish(state().api().getCached(QStringLiteral("messages"), query));
    EXPECT_FALSE(online.fromCache);
    EXPECT_EQ(online.data, page);
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("messages?folder=INBOX&q=a+b&page=1"))));

    offline(QStringLiteral("messages"));
    const CachedResult cached = finish(state().api().getCached(QStringLiteral("messages"), query));
    EXPECT_TRUE(cached.fromCache);
    EXPECT_EQ(cached.data, page);

    // Another query is another request: no copy, the failure passes on.
    offline(QStringLiteral("messages"));
    // Started rather than finished, because the failure is the expected result and is read from
    // the task afterwards. Status 0 means that no HTTP answer came at all.
    auto other = testing_support::start(state().api().getCached(QStringLiteral("messages"), Json{{"folder", "INBOX.Sent"}}));
    settle(other);
    EXPECT_EQ(failureOf(other).status, 0) << failureOf(other).code.toStdString();

    // A refusal is not a lost connection: no copy is used.
    service->clearScripts();
    service->script(QStringLiteral("GET"), QStringLiteral("messages"), FakeResponse::json(Json{{"error", "not_found"}}, 404));
    auto refused = testing_support::start(state().api().getCached(QStringLiteral("messages"), query));
    settle(refused);
    EXPECT_EQ(failureOf(refused).status, 404);
}

TEST_F(MailCacheTest, AnEmptyQueryIsTheBarePathAndTheAccountIsPartOfTheScope) {
    signIn();
    service->script(QStringLiteral("GET"), QStringLiteral("folders"), FakeResponse::json(Json{{"list", 1}}));
    // Both values are left out, so the request goes to the bare path. The cache key still ends in
    // "?", which is why the file is looked up as "folders?".
    finish(state().api().getCached(QStringLiteral("folders"), Json{{"a", nullptr}, {"b", ""}}));
    EXPECT_TRUE(service->requestsTo(QStringLiteral("folders")).back().query.isEmpty());
    EXPECT_TRUE(QFile::exists(cacheFile(QStringLiteral("folders?"))));

    // The same request for another mailbox finds nothing offline.
    service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "team@mail.test"}});
    finish(state().refreshMe());
    ASSERT_EQ(state().cacheScope(), QStringLiteral("127.0.0.1|team@mail.test"));
    offline(QStringLiteral("folders"));
    auto running = testing_support::start(state().api().getCached(QStringLiteral("folders")));
    settle(running);
    EXPECT_EQ(failureOf(running).status, 0);
}

// A change of mailbox or session while a cached read is under way: its late
// answer belongs to the mailbox it was asked for and is filed under no other.
TEST_F(MailCacheTest, AnAnswerThatArrivesAfterAChangeOfMailboxIsNotCachedForTheNextOne) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<void>()> change;
    };
    // The captures of a coroutine lambda stay in the closure, so it has to live as long as its
    // task. These closures are copied into the cases, which last until the loop ends.
    const auto switchMailbox = [this]() -> QCoro::Task<void> {
        service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "team@mail.test"}});
        co_await state().refreshMe();
    };
    // The same mailbox comes back here and in the wipe below, so the scope reads the same as
    // before. Comparing scopes is thus not enough to keep out the late answer; the change in
    // between has to count as well.
    const auto signOutAndIn = [this]() -> QCoro::Task<void> {
        co_await OrmailKit::signOut();
        co_await OrmailKit::start(&host);
    };
    const auto wipeAndSignIn = [this]() -> QCoro::Task<void> {
        co_await state().wipeEmbedded();
        co_await state().startEmbedded(&host);
    };
    const Case cases[] = {{"switch of mailbox", switchMailbox},
                          {"sign-out and a new sign-in", signOutAndIn},
                          {"wipe and a new sign-in", wipeAndSignIn}};
    // The first case replaces the service's profile, so each round begins by putting this one
    // back.
    const Json ana = service->me();
    for (const Case &c : cases) {
        service->setMe(ana);
        signIn();
        FakeResponse late = FakeResponse::json(Json{{"list", "ana's folders"}});
        late.delay = 3000ms;
        service->script(QStringLiteral("GET"), QStringLiteral("folders"), late);
        auto reading = testing_support::start(state().api().getCached(QStringLiteral("folders")));
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("folders")) >= 1; })) << c.name;
        // The change completes before the answer falls due.
        auto changing = testing_support::start(c.change());
        ASSERT_TRUE(pumpUntil([&] { return changing.done(); })) << c.name;
        ASSERT_FALSE(changing.error()) << c.name;
        // The read must still be open at this point; had it ended before the change, the round
        // would prove nothing.
        ASSERT_FALSE(reading.done()) << c.name;
        settle(reading);
        // The caller still receives the late answer without an error. Only the filing is held
        // back, which the offline read below shows by finding no copy.
        ASSERT_FALSE(reading.error()) << c.name;

        offline(QStringLiteral("folders"));
        auto offlineRead = testing_support::start(state().api().getCached(QStringLiteral("folders")));
        settle(offlineRead);
        EXPECT_EQ(failureOf(offlineRead).status, 0) << c.name;
        // Leftover drops and the session must go, or the next round would start from the state of
        // this one.
        service->clearScripts();
        finish(state().wipeEmbedded());
    }
}

// Four kinds of damage: an object cut short, valid JSON that is not an object, bytes that are not
// UTF-8, and an empty file. In each case the read reports a miss and deletes the file. No sign-in
// is needed, since the scope "s" is passed in directly.
TEST_F(MailCacheTest, AnUnreadableFileIsAMissAndGoes) {
    JsonCache &cache = state().cache();
    for (const QByteArray &junk : {QByteArray("{\"rows\": [1,"), QByteArray("[1,2]"), QByteArray("\xff\xfe"), QByteArray()}) {
        cache.write(QStringLiteral("k?"), QStringLiteral("s"), Json{{"a", 1}});
        const QString path = cache._root() + QLatin1Char('/') + JsonCache::_name(QStringLiteral("k?"), QStringLiteral("s")) +
                             QStringLiteral(".json");
        ASSERT_TRUE(QFile::exists(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(junk);
        // Puts the buffered bytes on disk before the cache reads the same path.
        file.close();
        EXPECT_EQ(cache.read(QStringLiteral("k?"), QStringLiteral("s")), std::nullopt) << junk.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << junk.toStdString();
    }
    // A replacement that stops half way (the program ends inside the write)
    // leaves the old copy whole.
    cache.write(QStringLiteral("k?"), QStringLiteral("s"), Json{{"a", 1}, {"rows", Json::array({1, 2, 3})}});
    {
        // QSaveFile writes to a temporary file and replaces the target only on commit. Leaving the
        // block destroys it without one, so the half-written data is thrown away.
        QSaveFile torn(cache._root() + QLatin1Char('/') + JsonCache::_name(QStringLiteral("k?"), QStringLiteral("s")) +
                       QStringLiteral(".json"));
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
        torn.write("{\"a\": 9, \"rows\": [");
    }  // never committed
    EXPECT_EQ(cache.read(QStringLiteral("k?"), QStringLiteral("s")), std::optional<Json>(Json{{"a", 1}, {"rows", Json::array({1, 2, 3})}}));
    // A good copy survives a reopen of the cache (a new program run).
    cache.write(QStringLiteral("k?"), QStringLiteral("s"), Json{{"a", 2}});
    // A second cache object has nothing in memory from the first, so a hit can only come from the
    // file. The key alone is not enough: with the scope "other" it is a miss.
    JsonCache reopened;
    EXPECT_EQ(reopened.read(QStringLiteral("k?"), QStringLiteral("s")), std::optional<Json>(Json{{"a", 2}}));
    EXPECT_EQ(reopened.read(QStringLiteral("k?"), QStringLiteral("other")), std::nullopt);
}

// The server call has to go out while the token still exists, as its Authorization header shows;
// the local wipe takes everything but the device id. The identity change opened by the sign-out
// must be closed again, hence the depth of 0.
TEST_F(MailCacheTest, SignOutLeavesNoFileTokenOrOwnerAndKeepsTheDeviceId) {
    signIn();
    service->script(QStringLiteral("GET"), QStringLiteral("folders"), FakeResponse::json(Json{{"list", 1}}));
    finish(state().api().getCached(QStringLiteral("folders")));
    ASSERT_EQ(cacheFiles(), 1);
    const QString device = stored(QStringLiteral("ormail_embed_device_id"));

    finish(OrmailKit::signOut());
    const auto logouts = service->requestsTo(QStringLiteral("auth/logout"));
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts.front().header("Authorization"), QByteArray("Bearer mail-tok-1"));
    EXPECT_EQ(logouts.front().body, QByteArray("{}"));
    EXPECT_FALSE(service->isValid(QStringLiteral("mail-tok-1")));
    EXPECT_FALSE(cacheDir().exists());
    EXPECT_FALSE(hasStored(QStringLiteral("ormail_embed_token")));
    EXPECT_FALSE(hasStored(QStringLiteral("ormail_embed_owner")));
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_device_id")), device);
    EXPECT_FALSE(state().token());
    EXPECT_FALSE(state().me());
    EXPECT_FALSE(state().started());
    EXPECT_EQ(state().identityChangeDepth(), 0);

    // The next opening runs a full start with a new ticket and the same device.
    finish(OrmailKit::start(&host));
    EXPECT_TRUE(state().signedIn());
    // One ticket for the first sign-in and one for this start: nothing of the old session is
    // reused except the device id.
    EXPECT_EQ(host.mints, 2);
    EXPECT_EQ(service->requestsTo(QStringLiteral("auth/sso/exchange")).back().json->at("deviceId"), device.toStdString());

    // Signed out while not signed in: no server call, still wiped.
    finish(state().wipeEmbedded());
    finish(OrmailKit::signOut());
    // Still the one call from the first sign-out; after a wipe there is no token to send.
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 1);
}

// The service's sign-out hangs past the kit's 6 s; the wipe goes ahead and a
// new chat user signs the kit in while the old sign-out still waits. Its
// late end must leave the new session alone.
TEST_F(MailCacheTest, ALateEndOfAnOldSignOutLeavesTheNewSessionAlone) {
    signIn();
    FakeResponse hanging;
    hanging.neverAnswer = true;
    service->script(QStringLiteral("POST"), QStringLiteral("auth/logout"), hanging);
    auto signingOut = testing_support::start(OrmailKit::signOut());
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("auth/logout")) == 1; }));
    // One millisecond short of the limit the sign-out must still be waiting, and the next one
    // releases it. This pins the limit exactly.
    advance(std::chrono::milliseconds(OrmailKit::kSignOutLimitMs - 1));
    EXPECT_FALSE(signingOut.done());
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return signingOut.done(); }));
    EXPECT_FALSE(state().token());
    EXPECT_FALSE(hasStored(QStringLiteral("ormail_embed_token")));

    host.ownerId = QStringLiteral("77");  // another chat user
    finish(OrmailKit::start(&host));
    ASSERT_TRUE(state().signedIn());
    service->script(QStringLiteral("GET"), QStringLiteral("folders"), FakeResponse::json(Json{{"list", 2}}));
    finish(state().api().getCached(QStringLiteral("folders")));
    // Taken while the old change is open. The new token is already in place, but a snapshot does
    // not count as current until the depth is back to 0.
    const MailIdentity identity = state().captureMailIdentity();
    EXPECT_FALSE(identity.isCurrent(state()));  // the old sign-out's change is still open

    // The old request gives up at last.
    advance(Api::kReceiveTimeout);
    ASSERT_TRUE(pumpUntil([&] { return state().identityChangeDepth() == 0; }));
    // Gives the rest of the old sign-out a chance to run, so that a late wipe would show in the
    // checks below.
    pumpEvents();
    EXPECT_EQ(state().token(), std::optional<QString>(QStringLiteral("mail-tok-2")));
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_token")), QStringLiteral("mail-tok-2"));
    EXPECT_EQ(stored(QStringLiteral("ormail_embed_owner")), QStringLiteral("77"));
    EXPECT_EQ(cacheFiles(), 1);
    EXPECT_TRUE(state().signedIn());
    // The same snapshot turns current without being taken again, so the late end closed the change
    // without altering token, account or send generation.
    EXPECT_TRUE(identity.isCurrent(state()));
}

TEST_F(MailCacheTest, AnAutomaticSignOutOfTheKitAloneRunsOnce) {
    // Without a host a 401 signs the kit out locally (once, however many 401s come).
    service->addValidToken(QStringLiteral("alone-tok"));
    // Without a host the token is stored under the plain key "token", not under the prefixed one
    // used after an embedded sign-in.
    finish(state().setToken(QStringLiteral("alone-tok")));
    ASSERT_EQ(stored(QStringLiteral("token")), QStringLiteral("alone-tok"));
    platform::Preferences::I().setString(QStringLiteral("push_token"), QStringLiteral("p"));
    for (int i = 0; i < 2; ++i) service->script(QStringLiteral("GET"), QStringLiteral("x"), FakeResponse::json(Json::object(), 401));
    // Both requests are started before either is settled, so both 401s can hit the same session.
    auto a = testing_support::start(state().api().get(QStringLiteral("x")));
    auto b = testing_support::start(state().api().get(QStringLiteral("x")));
    settle(a);
    settle(b);
    ASSERT_TRUE(pumpUntil([&] { return state().sessionEnded() >= 1; }));
    // A second sign-out would need more turns of the event loop to show, so the count is checked
    // for exactly 1 only after this.
    pumpEvents();
    EXPECT_EQ(state().sessionEnded(), 1);
    EXPECT_FALSE(state().token());
    EXPECT_FALSE(hasStored(QStringLiteral("token")));
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("push_token")));
    // The service has already refused the token, so the sign-out stays local.
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 0);
}

TEST_F(MailCacheTest, IdentityCountersAndChecks) {
    signIn();
    EXPECT_EQ(state()._k(QStringLiteral("token")), QStringLiteral("ormail_embed_token"));
    const MailIdentity before = state().captureMailIdentity();
    EXPECT_TRUE(before.isCurrent(state()));
    EXPECT_NO_THROW(before.check(state()));

    // The same token again changes nothing; another one refuses the snapshot.
    const int generation = state().sendGeneration();
    state().setTokenValue(QStringLiteral("mail-tok-1"));
    EXPECT_EQ(state().sendGeneration(), generation);
    EXPECT_TRUE(before.isCurrent(state()));

    // Nested changes: only the end of the outer one, with ok, makes it ready.
    state().beginMailIdentityChange();
    state().beginMailIdentityChange();
    state().endMailIdentityChange(true);
    EXPECT_FALSE(state().identityReady());
    EXPECT_EQ(state().identityChangeDepth(), 1);
    state().endMailIdentityChange(true);
    EXPECT_TRUE(state().identityReady());
    EXPECT_FALSE(before.isCurrent(state()));  // each change raised the send generation
    // Caught by hand because status and code are both checked; EXPECT_THROW would only show the
    // type.
    try {
        before.check(state());
        ADD_FAILURE() << "no failure";
    } catch (const ApiError &e) {
        EXPECT_EQ(e.status, 409);
        EXPECT_EQ(e.code, QStringLiteral("mail_identity_changed"));
    }
    const MailIdentity fresh = state().captureMailIdentity();
    EXPECT_TRUE(fresh.isCurrent(state()));

    // A switch of mailbox (profile reload with another account) refuses it.
    service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "team@mail.test"}});
    state().beginMailIdentityChange();
    // The result of the reload decides how the change ends: a failed one would pass false, and the
    // identity would not become ready.
    const bool switched = finish(state().refreshMe()).has_value();
    state().endMailIdentityChange(switched);
    EXPECT_FALSE(fresh.isCurrent(state()));
    EXPECT_TRUE(state().captureMailIdentity().isCurrent(state()));

    const MailIdentity last = state().captureMailIdentity();
    finish(state().wipeEmbedded());
    EXPECT_FALSE(last.isCurrent(state()));
    EXPECT_THROW(last.check(state()), ApiError);
    // Without a user nothing is current.
    EXPECT_FALSE(state().captureMailIdentity().isCurrent(state()));
}

// Being ready is not enough: the sign-in succeeds and no change is open, yet a profile with
// neither email nor activeAccount leaves nothing to tie a snapshot to.
TEST_F(MailCacheTest, AUserWithoutAnyAddressIsNeverCurrent) {
    service->setMe(Json{{"displayName", "Nobody"}});
    signIn();
    EXPECT_TRUE(state().identityReady());
    EXPECT_FALSE(state().captureMailIdentity().isCurrent(state()));
}

} // namespace
} // namespace ormail_kit::test
