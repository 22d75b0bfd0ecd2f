/*
 * Tests a cache of server answers kept in memory and in the local database. A load hands the copy
 * it already has to a callback, runs the given fetch and returns the fetch's result, which becomes
 * the copy for the next load. A refusal, an exception or a change of session during the fetch
 * stores nothing. The tests pass small coroutines as the fetch, so each outcome can be chosen
 * without a request. Keys carry the user's id, which keeps the copies of different users apart.
 */
#include "zelto/core/tests/api_fixture.h"

#include <QCryptographicHash>

using testing_support::await;

namespace zelto::test {
namespace {

class OfflineSnapshotsTest : public ApiFixture {
protected:
    // The captured answer lives in the lambda, not in the coroutine's frame, so the Fetch must
    // outlive the task it returns.
    static OfflineSnapshots::Fetch answer(Json j) {
        return [j]() -> QCoro::Task<Json> { co_return j; };
    }
    static OfflineSnapshots::Fetch failing() {
        return []() -> QCoro::Task<Json> {
            throw ApiException(500, QStringLiteral("boom"));
            // Never reached, but it makes the lambda a coroutine: the exception then comes out
            // when the task is awaited, not when the lambda is called.
            co_return Json::object();
        };
    }
};

TEST_F(OfflineSnapshotsTest, KeyNamesTheUserAndIgnoresQueryOrder) {
    Json a = Json::object();
    a["b"] = 2;
    a["a"] = "x";
    Json b = Json::object();
    b["a"] = "x";
    b["b"] = 2;
    EXPECT_EQ(OfflineSnapshots::key(QStringLiteral("api/x.php"), a), OfflineSnapshots::key(QStringLiteral("api/x.php"), b));
    // With nobody signed in the user part is 0; after the sign-in below the same path and query
    // give a key with 42.
    EXPECT_TRUE(OfflineSnapshots::key(QStringLiteral("api/x.php"), a).startsWith(QLatin1String("snapshot:0:")));
    // The digest is SHA-256 of the compact pair ["path",{sorted query}].
    EXPECT_EQ(OfflineSnapshots::key(QStringLiteral("p"), Json::object()),
              QStringLiteral("snapshot:0:") +
                  QString::fromLatin1(QCryptographicHash::hash("[\"p\",{}]", QCryptographicHash::Sha256).toHex()));
    Json c = b;
    c["b"] = "2";  // a text is not the number
    EXPECT_NE(OfflineSnapshots::key(QStringLiteral("api/x.php"), c), OfflineSnapshots::key(QStringLiteral("api/x.php"), b));
    signIn(QStringLiteral("tok"), 42);
    EXPECT_TRUE(OfflineSnapshots::key(QStringLiteral("api/x.php"), a).startsWith(QLatin1String("snapshot:42:")));
}

TEST_F(OfflineSnapshotsTest, StoresResultsAndHandsThemToTheNextLoad) {
    signIn();
    const QString key = OfflineSnapshots::key(QStringLiteral("api/list.php"), Json::object());
    const Json first = Json{{"ok", true}, {"v", 1}};
    EXPECT_EQ(await(OfflineSnapshots::load(key, answer(first))), first);
    // The store has it too: a fresh process (empty memory) still finds it.
    OfflineSnapshots::clearMemory();
    // The load can return before its row is written, so the test waits for the row; otherwise the
    // next load might find no copy in either place.
    testing_support::pumpUntil([&] { return await(LocalDb::I().getKv(key)).has_value(); });
    std::optional<Json> cached;
    const Json second = Json{{"ok", true}, {"v", 2}};
    // The callback gets the old copy (v 1) and the return value is the new answer (v 2), which
    // then replaces the copy.
    EXPECT_EQ(await(OfflineSnapshots::load(key, answer(second), [&](const Json &c) { cached = c; })), second);
    EXPECT_EQ(cached, first);
    EXPECT_EQ(await(OfflineSnapshots::read(key)), second);
}

TEST_F(OfflineSnapshotsTest, RefusalIsReturnedButNotStoredAndFailureStillShowsTheCopy) {
    signIn();
    const QString key = OfflineSnapshots::key(QStringLiteral("api/list.php"), Json::object());
    // This answer has no "ok" field and is stored all the same: only an explicit false, as in
    // `refused`, keeps an answer out.
    await(OfflineSnapshots::load(key, answer(Json{{"v", 1}})));
    const Json refused = Json{{"ok", false}, {"error", "nope"}};
    EXPECT_EQ(await(OfflineSnapshots::load(key, answer(refused))), refused);
    EXPECT_EQ(OfflineSnapshots::memoryValue(key), (Json{{"v", 1}}));

    std::optional<Json> cached;
    try {
        await(OfflineSnapshots::load(key, failing(), [&](const Json &c) { cached = c; }));
        FAIL() << "no failure";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status, 500);
    }
    // The callback was served although the load itself threw, so a caller can show the old copy
    // beside the error.
    EXPECT_EQ(cached, (Json{{"v", 1}}));
}

TEST_F(OfflineSnapshotsTest, ResultOfAnEndedSessionIsDroppedAndCopiesStayPerUser) {
    signIn(QStringLiteral("tok-1"), 1);
    const QString key = OfflineSnapshots::key(QStringLiteral("api/list.php"), Json::object());
    // Signs out in the middle of the fetch, so its answer belongs to a session that has ended by
    // the time the load gets it.
    auto switching = []() -> QCoro::Task<Json> {
        co_await Session::I().logout();
        co_return Json{{"v", "of user 1"}};
    };
    try {
        await(OfflineSnapshots::load(key, switching));
        FAIL() << "no failure";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "session_changed");
    }
    // Checked under the first user's key: the late answer was not kept even for the user it
    // belonged to.
    EXPECT_FALSE(OfflineSnapshots::memoryValue(key).has_value());
    signIn(QStringLiteral("tok-2"), 2);
    EXPECT_NE(OfflineSnapshots::key(QStringLiteral("api/list.php"), Json::object()), key);
}

TEST_F(OfflineSnapshotsTest, MemoryKeepsTheNewestHundred) {
    // Keys k0 to k100 are one more than memory holds, so storing k100 pushes out k0, the oldest.
    for (int i = 0; i < 101; ++i)
        await(OfflineSnapshots::load(QStringLiteral("snapshot:0:k%1").arg(i), answer(Json{{"i", i}})));
    EXPECT_EQ(OfflineSnapshots::memorySize(), 100u);
    EXPECT_FALSE(OfflineSnapshots::memoryValue(QStringLiteral("snapshot:0:k0")).has_value());
    // k5 is among the hundred kept, so it is the discard and not the limit that makes it
    // unreadable.
    await(OfflineSnapshots::discard(QStringLiteral("snapshot:0:k5")));
    EXPECT_FALSE(await(OfflineSnapshots::read(QStringLiteral("snapshot:0:k5"))).has_value());
}

} // namespace
} // namespace zelto::test
