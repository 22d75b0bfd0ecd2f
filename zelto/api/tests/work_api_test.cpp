// The work endpoint on the wire: what each action sends, in order, and what
// comes back; the saved board first, then the fresh one; the prewarm.

#include "zelto/api/work_api.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;
// The fake server records paths with a leading slash, which WorkApi::kPath itself does not have.
const char *kPath = "/api/mobile/zelto_work.php";

// Pins the app language to "pt" and clears the prewarm mark before each test. Both are
// process-wide state, so a value left by one test would change the queries or request counts of
// the next.
class WorkApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("pt"));
        WorkApi::resetForTesting();
    }
    void TearDown() override {
        AppLang::code().set(savedLang);
        WorkApi::resetForTesting();
        ApiFixture::TearDown();
    }
    // Awaits the task and hands back either its value or the ApiException it threw, so that a test
    // can go on to inspect the status. Exceptions of other types still pass through and fail the
    // test.
    template <typename T>
    static std::variant<T, ApiException> outcome(QCoro::Task<T> &&task) {
        try {
            return testing_support::await(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
    }
    QString savedLang;
};

TEST_F(WorkApiTest, EachActionSendsItsParametersInOrder) {
    signIn();
    // One reply serves all six calls, because it holds the keys that each of them reads: tasks,
    // events, rules and message.
    revaveServer.setFallback([](const RecordedRequest &) {
        return FakeResponse::json(Json{{"ok", true}, {"tasks", Json::array({{{"id", 1}}})}, {"rules", Json::array({{{"title", "r"}}, 3})},
                                       {"message", "Given."}, {"events", Json::array({Json::object()})}});
    });
    const TasksBoard board = testing_support::await(WorkApi::tasks({{"tab", "team"}, {"period", "all"}, {"assigned_user_id", "4"}}));
    EXPECT_EQ(board.tasks().size(), 1);
    testing_support::await(WorkApi::tasks({}));
    // The language changes between calls to show that it is read for each request: the first two
    // carry "pt", the later ones "jp", which is how the app code "ja" is sent.
    AppLang::code().set(QStringLiteral("ja"));
    const CalendarRange range = testing_support::await(WorkApi::calendar(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31")));
    EXPECT_EQ(range.items().size(), 1);
    const Json year = testing_support::await(WorkApi::calendarYear(2026));
    EXPECT_TRUE(year.contains("events"));
    const QList<RecurringRule> rules = testing_support::await(WorkApi::recurring());
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[1].raw(), Json::object());  // an element that is no map
    EXPECT_EQ(testing_support::await(WorkApi::reassign(17, 4)), "Given.");

    const auto &r = revaveServer.requests();
    ASSERT_EQ(r.size(), 6u);
    // These are the two boards, the range and the year, all loaded through the cached GET. The
    // recurring rules use the plain GET, so their request must lack the snapshot header.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].method, "GET");
        EXPECT_EQ(r[i].path, kPath);
        EXPECT_EQ(r[i].header("X-Zelto-Snapshot"), "1") << i;  // the cached actions
    }
    EXPECT_EQ(r[0].query, (Pairs{{"action", "tasks"}, {"tab", "team"}, {"period", "all"}, {"assigned_user_id", "4"}, {"ui_lang", "pt"}}));
    EXPECT_EQ(r[1].query, (Pairs{{"action", "tasks"}, {"ui_lang", "pt"}}));
    EXPECT_EQ(r[2].query, (Pairs{{"action", "calendar"}, {"from", "2026-01-01"}, {"to", "2026-01-31"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(r[3].query, (Pairs{{"action", "calendar_year"}, {"year", "2026"}, {"ui_lang", "jp"}}));
    EXPECT_EQ(r[4].query, (Pairs{{"action", "recurring"}, {"ui_lang", "jp"}}));
    EXPECT_FALSE(r[4].hasHeader("X-Zelto-Snapshot"));
    EXPECT_EQ(r[5].method, "POST");
    // For the POST only the language travels in the query. The action and both ids go in the JSON
    // body, with the ids as numbers rather than text.
    EXPECT_EQ(r[5].query, (Pairs{{"ui_lang", "jp"}}));
    EXPECT_EQ(r[5].header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(r[5].json, (Json{{"action", "reassign"}, {"task_id", 17}, {"assigned_user_id", 4}}));
}

TEST_F(WorkApiTest, OddRepliesGiveEmptyRecords) {
    signIn();
    // The reply has no "ok" key, and its "rules" is text instead of a list. The first gives an
    // empty rule list, while a missing "ok" is not a refusal, so reassign returns an empty
    // message.
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"rules", "none"}}); });
    EXPECT_TRUE(testing_support::await(WorkApi::recurring()).isEmpty());
    EXPECT_EQ(testing_support::await(WorkApi::reassign(1, 2)), QString());
    // A 2xx refusal is a failure, never a moved task.
    struct Refusal {
        Json reply;
        QString message;
    };
    // The message wins over the error code, the code stands in when there is no message, and with
    // neither the text is empty. The last row shows that "ok" sent as the text "false" also counts
    // as a refusal.
    const Refusal refusals[] = {{Json{{"ok", false}, {"message", "Not yours."}, {"error", "forbidden"}}, "Not yours."},
                                {Json{{"ok", false}, {"error", "forbidden"}}, "forbidden"},
                                {Json{{"ok", "false"}}, ""}};
    for (const Refusal &r : refusals) {
        revaveServer.setFallback([&](const RecordedRequest &) { return FakeResponse::json(r.reply); });
        try {
            testing_support::await(WorkApi::reassign(1, 2));
            // Getting here means that reassign returned normally, so the refusal was taken for a
            // success.
            ADD_FAILURE() << r.reply.dump();
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status, 200);
            EXPECT_EQ(e.message, r.message) << r.reply.dump();
        }
    }
    // The fallback of the last refusal still answers here. The board load does not turn "ok":
    // "false" into a failure as reassign does, so an empty board comes back.
    EXPECT_TRUE(testing_support::await(WorkApi::tasks({})).tasks().isEmpty());
}

TEST_F(WorkApiTest, TheSavedBoardComesFirstThenTheFreshOne) {
    signIn();
    // The two replies are used up in order: the first load gets and stores task 1, the second gets
    // tasks 2 and 3. The task counts therefore tell the saved board from the fresh one.
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"ok", true}, {"tasks", Json::array({{{"id", 1}}})}}));
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"ok", true}, {"tasks", Json::array({{{"id", 2}}, {{"id", 3}}})}}));
    int calls = 0;
    auto seen = [&](const TasksBoard &) { ++calls; };
    EXPECT_EQ(testing_support::await(WorkApi::tasks(WorkApi::firstBoardQuery(), seen)).tasks().size(), 1);
    EXPECT_EQ(calls, 0) << "nothing saved yet";

    std::optional<qint64> savedFirst;
    // Notes how many requests had reached the server when the saved board was shown. One is the
    // earlier load, and the second may or may not have arrived by then, hence at most 2.
    std::size_t requestsWhenSaved = 0;
    const TasksBoard fresh = testing_support::await(WorkApi::tasks(WorkApi::firstBoardQuery(), [&](const TasksBoard &b) {
        savedFirst = b.tasks().value(0).id();
        requestsWhenSaved = revaveServer.requests().size();
        // The wrapper that WorkApi puts around the callback catches this, so the load still ends
        // with the fresh board of two tasks.
        throw std::runtime_error("a failing callback is ignored");
    }));
    EXPECT_EQ(savedFirst, 1);
    EXPECT_LE(requestsWhenSaved, 2u);
    EXPECT_EQ(fresh.tasks().size(), 2);
    // Another query has its own copy.
    testing_support::await(WorkApi::tasks({{"tab", "team"}}, seen));
    EXPECT_EQ(calls, 0);
}

TEST_F(WorkApiTest, FailuresReachTheCallerAndAccessLossDropsTheCopy) {
    signIn();
    // Three replies in order: a board that gets stored, a 403 that drops the stored copy, and a
    // good reply for the call that checks that nothing was left to show.
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"ok", true}, {"tasks", Json::array()}}));
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"error", "forbidden"}}, 403));
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"ok", true}}));
    testing_support::await(WorkApi::tasks({}));
    const auto denied = outcome(WorkApi::tasks({}));
    ASSERT_TRUE(std::holds_alternative<ApiException>(denied));
    EXPECT_EQ(std::get<ApiException>(denied).status, 403);
    bool called = false;
    // Same empty query as the first load, so its copy would reach this callback if the 403 had
    // left it in place.
    testing_support::await(WorkApi::tasks({}, [&](const TasksBoard &) { called = true; }));
    EXPECT_FALSE(called);

    revaveServer.setFallback([](const RecordedRequest &) {
        FakeResponse r;
        r.dropConnection = true;
        return r;
    });
    revaveServer.on("GET", kPath, FakeResponse::json(Json::object(), 500));
    // This query has not been loaded before in the test, so no stored copy exists for it, and the
    // 500 must come out as an ApiException.
    const auto failed = outcome(WorkApi::tasks({{"q", "x"}}));
    ASSERT_TRUE(std::holds_alternative<ApiException>(failed));
    EXPECT_EQ(std::get<ApiException>(failed).status, 500);
}

TEST_F(WorkApiTest, PrewarmOncePerUserAndAgainAfterAFailure) {
    // Without a signed-in user the prewarm returns before it sends anything.
    testing_support::await(WorkApi::prewarmTasks());
    EXPECT_TRUE(revaveServer.requests().empty()) << "signed out";
    signIn(QStringLiteral("tok-1"), 7);
    revaveServer.on("GET", kPath, FakeResponse::json(Json::object(), 500));
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"ok", true}}));
    // The failure clears the mark for user 7, so the next call asks again. That one succeeds and
    // keeps the mark, and the third call returns at once, which makes two requests in all.
    testing_support::await(WorkApi::prewarmTasks());  // fails, swallowed
    testing_support::await(WorkApi::prewarmTasks());
    testing_support::await(WorkApi::prewarmTasks());
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    // The entries of firstBoardQuery in their own order, with the action in front and the language
    // at the end.
    EXPECT_EQ(revaveServer.requests()[1].query, (Pairs{{"action", "tasks"}, {"tab", "mine"}, {"period", "all"}, {"view", "list"},
                                                       {"status", "open"}, {"archive", "hide"}, {"ui_lang", "pt"}}));
}

} // namespace
} // namespace zelto::test
