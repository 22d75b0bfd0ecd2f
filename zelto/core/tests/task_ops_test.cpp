#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/db.h"
#include "zelto/l10n/texts.h"

namespace zelto::test {
namespace {

const QString kTasksPost = QStringLiteral("POST /api/tasks.php");
const QString kTasksGet = QStringLiteral("GET /api/tasks.php");
const QString kCalendarPost = QStringLiteral("POST /api/calendar.php");

TaskItem task(const char *id, const char *status = "TODO") {
    return TaskItem::fromJson(Json{{"id", id}, {"title", std::string("Task ") + id}, {"status", status},
                                   {"updated_at", "2026-01-01 08:00:00"}});
}

class TaskOpsTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        engine().tasks.force({task("41"), task("42", "DOING")});
    }
    QString statusOf(const QString &id) const {
        for (const TaskItem &t : engine().tasks.value())
            if (t.id == id) return t.status;
        return {};
    }
    std::optional<Json> storedTasks() { return testing_support::await(LocalDb::I().getKv(QStringLiteral("tasks"))); }
};

TEST_P(TaskOpsTest, StatusChangeIsShownAtOnceAndSentToTheBackOffice) {
    auto running = testing_support::start(engine().updateTaskStatus(task("41"), QStringLiteral("DONE")));
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE")) << "shown before the answer";
    EXPECT_EQ(engine().tasks.value()[0].updatedAt, QStringLiteral("2026-01-15 19:00:00")) << "done: stamped in Japan time";
    ASSERT_TRUE(waitRequests(1));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(drive([&] { return running.done(); }));
    testing_support::pumpEvents();

    const auto posts = sent(kTasksPost);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
    const QList<QPair<QString, QString>> form = {{"action", "update_status"}, {"id", "41"}, {"task_id", "41"}, {"status", "done"}};
    EXPECT_EQ(posts[0].form, form);
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_task_done"))});
    const auto stored = storedTasks();
    ASSERT_TRUE(stored && stored->is_array() && stored->size() == 2);
    EXPECT_EQ((*stored)[0]["status"], "DONE");

    // Another status keeps the task's own time and has the plain text.
    finish(engine().updateTaskStatus(engine().tasks.value()[1], QStringLiteral("TODO")));
    EXPECT_EQ(sent(kTasksPost).back().formValue(QStringLiteral("status")), QStringLiteral("todo"));
    EXPECT_EQ(engine().tasks.value()[1].updatedAt, QStringLiteral("2026-01-01 08:00:00"));
    EXPECT_EQ(toasts.last(), QStringLiteral("Task updated"));
}

TEST_P(TaskOpsTest, RefusalRollsBackAndSaysWhyOfflineKeepsTheChange) {
    struct Case {
        const char *name;
        FakeResponse answer;
        QString status;  // the task's status afterwards
        QString toast;
    };
    FakeResponse dropped;
    dropped.dropConnection = true;
    const Case cases[] = {
        {"403", FakeResponse::json(Json{{"ok", false}, {"error", "not_task_owner"}}, 403), "TODO",
         QStringLiteral("You cannot change this task.")},
        // A 2xx answer holding "ok": false is the same refusal.
        {"ok false", FakeResponse::json(Json{{"ok", false}, {"error", "approval_pending"}}), "TODO",
         QStringLiteral("This task completes automatically when its source is approved/stamped. Open the source to finish it.")},
        {"no connection", dropped, "DOING", s(QStringLiteral("toast_task_status_local"))},
        {"not json", FakeResponse::text("<html>", 200), "DOING", QStringLiteral("Task updated")},
    };
    for (const Case &c : cases) {
        engine().tasks.force({task("41"), task("42", "DOING")});
        toasts.clear();
        scripts.clear();
        script(kTasksPost, {c.answer});
        finish(engine().updateTaskStatus(task("41"), QStringLiteral("DOING")));
        testing_support::pumpEvents();
        EXPECT_EQ(statusOf(QStringLiteral("41")), c.status) << c.name;
        EXPECT_EQ(toasts, QStringList{c.toast}) << c.name;
        const auto stored = storedTasks();
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_EQ(asStr((*stored)[0]["status"]), c.status) << c.name << ": the store holds what is shown";
    }
}

TEST_P(TaskOpsTest, MadeUpTasksChangeOnScreenOnly) {
    engine().tasks.force({task("task-0-Draft"), task("local-9")});
    finish(engine().updateTaskStatus(task("task-0-Draft"), QStringLiteral("DONE")));
    finish(engine().updateTaskStatus(task("local-9"), QStringLiteral("DOING")));
    finish(engine().updateTaskStatus(task(""), QStringLiteral("DONE")));
    EXPECT_EQ(statusOf(QStringLiteral("task-0-Draft")), QStringLiteral("DONE"));
    EXPECT_EQ(statusOf(QStringLiteral("local-9")), QStringLiteral("DOING"));
    EXPECT_EQ(requestCount(), 0u);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(storedTasks().has_value());
}

TEST_P(TaskOpsTest, RollbackWorksOnAListReloadedMeanwhile) {
    FakeResponse refusal = FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403);
    refusal.delay = std::chrono::milliseconds(300);  // the reload lands first in both runs
    script(kTasksPost, {refusal});
    auto running = testing_support::start(engine().updateTaskStatus(task("41"), QStringLiteral("DONE")));
    ASSERT_TRUE(waitRequests(1));
    engine().tasks.force({task("40"), TaskItem::fromJson(Json{{"id", "41"}, {"title", "Renamed"}, {"status", "DONE"}})});
    advance(kServerDelay);
    ASSERT_TRUE(drive([&] { return running.done(); }));
    testing_support::pumpEvents();
    ASSERT_EQ(engine().tasks.value().size(), 2);
    EXPECT_EQ(engine().tasks.value()[0].id, QStringLiteral("40"));
    EXPECT_EQ(engine().tasks.value()[1].title, QStringLiteral("Task 41")) << "the given task is put back";
    EXPECT_EQ(engine().tasks.value()[1].status, QStringLiteral("TODO"));
}

TEST_P(TaskOpsTest, TasksAndEventsOnDemand) {
    script(kTasksGet, {FakeResponse::json(Json{{"task", {{"id", 77}, {"title", "Visit"}}}}),
                       FakeResponse::json(Json{{"task", {{"id", 78}, {"title", ""}}}}),
                       FakeResponse::json(Json{{"task", "nope"}}), FakeResponse::json(Json::object(), 500)});
    finish(engine().ensureTask(QStringLiteral("77")));
    ASSERT_EQ(sent(kTasksGet).size(), 1u);
    EXPECT_EQ(sent(kTasksGet)[0].queryValue(QStringLiteral("id")), QStringLiteral("77"));
    ASSERT_EQ(engine().tasks.value().size(), 3);
    EXPECT_EQ(engine().tasks.value()[2].title, QStringLiteral("Visit"));
    finish(engine().ensureTask(QStringLiteral("77")));  // listed: nothing sent
    finish(engine().ensureTask(QString()));
    EXPECT_EQ(sent(kTasksGet).size(), 1u);
    finish(engine().ensureTask(QStringLiteral("78")));  // no title
    finish(engine().ensureTask(QStringLiteral("79")));  // no task map
    finish(engine().ensureTask(QStringLiteral("80")));  // failure, ignored
    EXPECT_EQ(sent(kTasksGet).size(), 4u);
    EXPECT_EQ(engine().tasks.value().size(), 3);
    EXPECT_TRUE(toasts.isEmpty());

    engine().ensureEvent(Json{{"id", 5}, {"title", "Review"}, {"date", "2026-02-01"}});
    engine().ensureEvent(Json{{"id", 5}, {"title", "Review again"}});
    engine().ensureEvent(Json{{"id", 6}});
    engine().ensureEvent(Json("not a map"));
    ASSERT_EQ(engine().events.value().size(), 1);
    EXPECT_EQ(engine().events.value()[0].title, QStringLiteral("Review"));
}

TEST_P(TaskOpsTest, EventSeriesCountsOnlyTheDatesTheServerAccepted) {
    int refreshes = 0;
    engine().calendarRefresh = [&refreshes]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    };
    script(kCalendarPost, {FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}),
                           FakeResponse::json(Json{{"ok", true}})});
    const int n = finish(engine().addEventSeries(12, {"2026-02-01", "2026-02-02", "2026-02-03"}, QStringLiteral("Notes"),
                                                 QString(), QStringLiteral("14:30"), QStringLiteral("Visit"),
                                                 QStringLiteral("visit")));
    EXPECT_EQ(n, 2) << "the date answered \"ok\": false is not counted";
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("2 of 3 event(s) scheduled")});
    const auto posts = sent(kCalendarPost);
    ASSERT_EQ(posts.size(), 3u);
    const QList<QPair<QString, QString>> first = {{"title", "Visit"},
                                                  {"description", "Notes"},
                                                  {"date", "2026-02-01"},
                                                  {"start_at", "2026-02-01 14:30:00"},
                                                  {"end_at", "2026-02-01 10:00:00"},
                                                  {"type", "visit"},
                                                  {"assigned_user_id", "12"}};
    EXPECT_EQ(posts[0].form, first);
    EXPECT_EQ(posts[2].formValue(QStringLiteral("date")), QStringLiteral("2026-02-03"));

    AppLang::code().set(QStringLiteral("ja"));
    toasts.clear();
    scripts.clear();
    script(kCalendarPost, {FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json::object(), 500)});
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {"2026-03-01", "2026-03-02"}, {}, QStringLiteral("18:00:30"),
                                             QString(), QStringLiteral("T"), QStringLiteral("t"))),
              1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("2件中1件を登録しました")});
    EXPECT_EQ(sent(kCalendarPost)[3].formValue(QStringLiteral("start_at")), QStringLiteral("2026-03-01 09:00:00"));
    EXPECT_EQ(sent(kCalendarPost)[3].formValue(QStringLiteral("end_at")), QStringLiteral("2026-03-01 18:00:30"));
    EXPECT_TRUE(sent(kCalendarPost)[3].formValue(QStringLiteral("assigned_user_id")).isEmpty());

    AppLang::code().set(QStringLiteral("en"));
    toasts.clear();
    scripts.clear();
    script(kCalendarPost, {FakeResponse::json(Json{{"ok", false}})});
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {"2026-04-01"}, {}, {}, {}, QStringLiteral("T"), {})), 0);
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_event_saved_local"))});
    toasts.clear();
    const std::size_t before = requestCount();
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {}, {}, {}, {}, QStringLiteral("T"), {})), 0);
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_event_scheduled"))});
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, TaskOpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
