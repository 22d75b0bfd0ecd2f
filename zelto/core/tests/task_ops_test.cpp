/*
 * Drives the engine's task and calendar operations against scripted answers and checks what is
 * shown, sent, stored and told in toasts. A status change appears in engine().tasks first and is
 * sent afterwards; a refusal puts the old task back, while a lost connection leaves the change in
 * TaskStatusSync's pending list, which a later reload of the tasks sends again. Tasks and pending
 * changes are kept in LocalDb, so a restarted engine finds them. The parameterised tests run with
 * immediate and with delayed answers, and a delayed one arrives only when the test moves the fake
 * clock.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/db.h"
#include "zelto/core/task_status_pending.h"
#include "zelto/l10n/texts.h"

namespace zelto::test {
namespace {

// Method and path together are the key, both for scripting answers and for looking up what was
// sent.
const QString kTasksPost = QStringLiteral("POST /api/tasks.php");
const QString kTasksGet = QStringLiteral("GET /api/tasks.php");
const QString kCalendarPost = QStringLiteral("POST /api/calendar.php");

// The fixed, old time makes it visible whether an operation stamped the task anew or left its time
// alone.
TaskItem task(const char *id, const char *status = "TODO") {
    return TaskItem::fromJson(Json{{"id", id}, {"title", std::string("Task ") + id}, {"status", status},
                                   {"updated_at", "2026-01-01 08:00:00"}});
}

class TaskOpsTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        // Sets the shown list directly and stores nothing, so whatever storedTasks() finds later
        // was written by the operation under test.
        engine().tasks.force({task("41"), task("42", "DOING")});
    }
    QString statusOf(const QString &id) const {
        for (const TaskItem &t : engine().tasks.value())
            if (t.id == id) return t.status;
        return {};
    }
    // Empty as long as no task list has been stored.
    std::optional<Json> storedTasks() { return testing_support::await(LocalDb::I().getKv(QStringLiteral("tasks"))); }
};

TEST_P(TaskOpsTest, StatusChangeIsShownAtOnceAndSentToTheBackOffice) {
    // Started but not awaited, so that the list can be checked before an answer exists.
    auto running = testing_support::start(engine().updateTaskStatus(task("41"), QStringLiteral("DONE")));
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE")) << "shown before the answer";
    // Japan is nine hours ahead of UTC, so 19:00 there is 10:00 UTC.
    EXPECT_EQ(engine().tasks.value()[0].updatedAt, QStringLiteral("2026-01-15 19:00:00")) << "done: stamped in Japan time";
    // The request must be out before the clock moves, or the delay of its answer would not have
    // begun.
    ASSERT_TRUE(waitRequests(1));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(drive([&] { return running.done(); }));
    testing_support::pumpEvents();

    const auto posts = sent(kTasksPost);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
    // The id goes out under two names and the status in lower case, although the app keeps it in
    // upper case. The order of the fields is compared too.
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
    // What counts is whether the back office said no. A 403 and an "ok": false roll the task back;
    // a dropped connection keeps the change and says so in the toast; a 200 that is not JSON
    // passes for accepted.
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
        // List, toasts and scripts are all reset, so neither an earlier change nor a leftover
        // answer reaches the next row.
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
    // An empty id matches no task in the list, and it must not lead to a request either.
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
    // Plays the part of a reload that lands before the refusal. Task 41 moves from index 0 to 1,
    // so the rollback has to find it by id; by position it would overwrite task 40.
    engine().tasks.force({task("40"), TaskItem::fromJson(Json{{"id", "41"}, {"title", "Renamed"}, {"status", "DONE"}})});
    advance(kServerDelay);
    ASSERT_TRUE(drive([&] { return running.done(); }));
    testing_support::pumpEvents();
    ASSERT_EQ(engine().tasks.value().size(), 2);
    EXPECT_EQ(engine().tasks.value()[0].id, QStringLiteral("40"));
    EXPECT_EQ(engine().tasks.value()[1].title, QStringLiteral("Task 41")) << "the given task is put back";
    EXPECT_EQ(engine().tasks.value()[1].status, QStringLiteral("TODO"));
}

// ---- changes made without a connection

Json serverList(const char *status41) {
    // The statuses are in lower case, as the back office sends them; the checks through statusOf()
    // expect them in upper case once they are in the list.
    return Json{{"tasks", {{{"id", "41"}, {"title", "Task 41"}, {"status", status41}},
                           {{"id", "42"}, {"title", "Task 42"}, {"status", "doing"}}}}};
}

class PendingStatusTest : public TaskOpsTest {
protected:
    FakeResponse dropped() const {
        FakeResponse r;
        r.dropConnection = true;
        return r;
    }
    std::size_t posts() const { return sent(kTasksPost).size(); }
    std::optional<Json> storedPending() {
        return testing_support::await(LocalDb::I().getKv(PendingTaskStatuses::kStoreKey));
    }
    // Runs until `done()`, giving every answer (and Qt's resends of a dropped request) its delay.
    bool settleUntil(const std::function<bool()> &done) {
        // Each round waits up to 40 ms for events and then, in the delayed run, moves the clock by
        // one server delay. The limit of 60 rounds makes a condition that never comes true end in
        // a failed result instead of a hang.
        for (int i = 0; i < 60 && !done(); ++i) {
            testing_support::pumpUntil(done, std::chrono::milliseconds(40));
            if (!done() && delayed()) advance(kServerDelay);
        }
        return drive(done);
    }
    // A restart on the same store file: the engine starts again and reads its cache.
    void restart() {
        // The engine is reset before the store is closed, and the next access reads the same file
        // again. The toast listener and the refresh hook are set anew for the fresh engine.
        engine().resetForTesting();
        settle(LocalDb::I().close());
        toastSub = engine().toasts.listen([this](const QString &t) { toasts << t; });
        // The refresh does nothing here, so the tasks that appear after the start come from the
        // cache and not from the server.
        engine().seams.refreshWorkspace = [](bool) -> QCoro::Task<void> { co_return; };
        platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("7"));
        finish(engine().start());
        // The cached list arrives some time after start() has returned, so it has to be waited
        // for.
        ASSERT_TRUE(drive([&] { return !engine().tasks.value().isEmpty(); }));
    }
};

TEST_P(PendingStatusTest, AnOfflineChangeOutlivesReloadsAndARestartAndIsSentOnce) {
    script(kTasksPost, {dropped()});
    finish(engine().updateTaskStatus(task("41"), QStringLiteral("DONE")));
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE"));
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_task_status_local"))});
    ASSERT_FALSE(TaskStatusSync::I().pending.isEmpty());

    // The back office's list still has the old status: the change shows over it,
    // and the resend after the reload cannot get through either.
    script(kTasksGet, serverList("todo"));
    // A dropped request may be repeated by Qt itself, so the number of posts so far is not fixed
    // and only its growth is checked.
    const std::size_t before = posts();
    finish(engine().refreshTasks());
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE")) << "not lost to the reload";
    ASSERT_TRUE(drive([&] { return posts() > before; })) << "sent again after the reload";
    // The failed resend has to be over first; while it runs, a change that is still pending proves
    // nothing.
    ASSERT_TRUE(settleUntil([&] { return !TaskStatusSync::I().sending(); }));
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE"));
    EXPECT_FALSE(TaskStatusSync::I().pending.isEmpty());
    const auto stored = storedPending();
    ASSERT_TRUE(stored && stored->is_array() && stored->size() == 1);

    // Quit and open again: the stored list and the pending change come back.
    restart();
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE")) << "kept across the restart";
    ASSERT_TRUE(TaskStatusSync::I().pending.find(QStringLiteral("41")).has_value());

    // Reachable again: two reloads close together send the change once.
    scripts.remove(kTasksPost);
    const std::size_t sentBefore = posts();
    // Both reloads are under way together, so the second must notice that the first is already
    // sending the change.
    auto first = testing_support::start(engine().refreshTasks());
    auto second = testing_support::start(engine().refreshTasks());
    complete(first);
    complete(second);
    ASSERT_TRUE(settleUntil([&] { return TaskStatusSync::I().pending.isEmpty(); }));
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE"));
    ASSERT_EQ(posts(), sentBefore + 1) << "sent once";
    EXPECT_EQ(sent(kTasksPost).back().formValue(QStringLiteral("status")), QStringLiteral("done"));
    EXPECT_EQ(sent(kTasksPost).back().formValue(QStringLiteral("task_id")), QStringLiteral("41"));

    // Once the back office has it, its list is shown as it comes and nothing more is sent.
    scripts.remove(kTasksGet);
    script(kTasksGet, serverList("todo"));
    finish(engine().refreshTasks());
    testing_support::pumpEvents();
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("TODO"));
    EXPECT_EQ(posts(), sentBefore + 1);
    // The store is written after the list in memory has changed, hence the wait. What remains is
    // an empty array, not a missing key.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        const auto left = storedPending();
        return left && left->is_array() && left->empty();
    }));
}

TEST_P(PendingStatusTest, AChangeWhoseRequestWasCutByAKillIsSentAtTheNextStart) {
    FakeResponse never;
    // With no answer ever coming, the code that follows the send in updateTaskStatus cannot run,
    // as after a real kill.
    never.neverAnswer = true;
    script(kTasksPost, {never});
    auto running = testing_support::start(engine().updateTaskStatus(task("42", "DOING"), QStringLiteral("TODO")));
    ASSERT_TRUE(waitRequests(1));
    // Killed while the request is out: nothing after the send runs.
    restart();
    // This holds only if the pending change is stored before the answer arrives; stored
    // afterwards, it would be lost with the process.
    EXPECT_EQ(statusOf(QStringLiteral("42")), QStringLiteral("TODO"));
    scripts.remove(kTasksPost);
    script(kTasksGet, serverList("todo"));
    const std::size_t before = posts();
    finish(engine().refreshTasks());
    ASSERT_TRUE(settleUntil([&] { return TaskStatusSync::I().pending.isEmpty(); }));
    EXPECT_EQ(posts(), before + 1);
    EXPECT_EQ(sent(kTasksPost).back().formValue(QStringLiteral("status")), QStringLiteral("todo"));
    EXPECT_EQ(statusOf(QStringLiteral("42")), QStringLiteral("TODO"));
}

TEST_P(PendingStatusTest, ARefusedResendPutsTheBackOfficesVersionBackAndSaysWhy) {
    script(kTasksPost, {dropped()});
    finish(engine().updateTaskStatus(task("41"), QStringLiteral("DOING")));
    scripts.remove(kTasksPost);
    script(kTasksPost, {FakeResponse::json(Json{{"ok", false}, {"error", "not_task_owner"}})});
    // The title has changed at the back office since the offline edit. The reload must take over
    // this version as the one to go back to; otherwise the refusal would bring back "Task 41".
    script(kTasksGet, Json{{"tasks", {{{"id", "41"}, {"title", "Renamed"}, {"status", "todo"}}}}});
    // Drops the toast of the offline change, so that only the text of the refusal is compared
    // below.
    toasts.clear();
    finish(engine().refreshTasks());
    ASSERT_TRUE(settleUntil([&] { return TaskStatusSync::I().pending.isEmpty(); }));
    testing_support::pumpEvents();
    ASSERT_EQ(engine().tasks.value().size(), 1);
    EXPECT_EQ(engine().tasks.value()[0].status, QStringLiteral("TODO"));
    EXPECT_EQ(engine().tasks.value()[0].title, QStringLiteral("Renamed")) << "the back office's own version";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("You cannot change this task.")});
}

TEST_P(PendingStatusTest, AReloadWhileTheRequestRunsDoesNotUndoTheChange) {
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    // Long enough for the whole reload to finish while the status request is still unanswered.
    slow.delay = std::chrono::milliseconds(2000);
    script(kTasksPost, {slow});
    script(kTasksGet, serverList("todo"));
    auto running = testing_support::start(engine().updateTaskStatus(task("41"), QStringLiteral("DONE")));
    ASSERT_TRUE(waitRequests(1));
    finish(engine().refreshTasks());
    EXPECT_EQ(statusOf(QStringLiteral("41")), QStringLiteral("DONE"));
    EXPECT_EQ(posts(), 1u) << "the change under way is not sent twice";
    advance(std::chrono::milliseconds(2000));
    ASSERT_TRUE(drive([&] { return running.done(); }));
    EXPECT_TRUE(TaskStatusSync::I().pending.isEmpty());
    EXPECT_EQ(posts(), 1u);
}

// This suite needs its own instantiation although it derives from TaskOpsTest, because gtest runs
// a TEST_P only for the suite named in it.
INSTANTIATE_TEST_SUITE_P(ServerTiming, PendingStatusTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

TEST(PendingTaskStatuses, ReconcileShowsOrForgetsAndStoredFormRoundTrips) {
    PendingTaskStatuses p;
    const TaskItem a = task("1"), b = task("2", "DOING");
    p.set(a, QStringLiteral("DONE"), QStringLiteral("2026-01-15 19:00:00"));
    // set() returns a mark for this one change. Setting the same task again gives a new mark, and
    // settle() forgets a change only for the latest one, so a late answer to the first request
    // cannot drop the second change.
    const int second = p.set(b, QStringLiteral("TODO"), {});
    const int again = p.set(b, QStringLiteral("DONE"), QStringLiteral("x"));
    EXPECT_FALSE(p.settle(QStringLiteral("2"), second)) << "a later change of the task is kept";
    // The task as it was before the change is kept beside the new status, which is what a refusal
    // goes back to.
    EXPECT_EQ(p.find(QStringLiteral("2"))->before.status, QStringLiteral("DOING"));

    const PendingTaskStatuses restored = PendingTaskStatuses::fromJson(p.toJson());
    EXPECT_EQ(restored.ids(), (QStringList{"1", "2"}));
    EXPECT_EQ(restored.find(QStringLiteral("1"))->stamp, QStringLiteral("2026-01-15 19:00:00"));
    // Stored entries that cannot be used are skipped one by one: the first has an empty id, the
    // second is no map and the third has no status.
    EXPECT_TRUE(PendingTaskStatuses::fromJson(Json{{{"id", ""}, {"status", "DONE"}}, "x", {{"id", "3"}}}).isEmpty());

    // 1 is still todo at the back office, 2 already done there.
    const QList<TaskItem> shown = p.reconcile({TaskItem::fromJson(Json{{"id", "1"}, {"title", "One"}, {"status", "todo"}}),
                                               TaskItem::fromJson(Json{{"id", "2"}, {"title", "Two"}, {"status", "done"}})});
    EXPECT_EQ(shown[0].status, QStringLiteral("DONE"));
    EXPECT_EQ(shown[0].updatedAt, QStringLiteral("2026-01-15 19:00:00"));
    EXPECT_EQ(shown[1].status, QStringLiteral("DONE"));
    EXPECT_EQ(p.ids(), QStringList{"1"});
    // The version to go back to is now the one the server just sent, titled "One", instead of the
    // task given to set().
    EXPECT_EQ(p.find(QStringLiteral("1"))->before.title, QStringLiteral("One"));
    // The mark is the latest one, but reconcile() has already removed the change, so there is
    // nothing left to settle.
    EXPECT_FALSE(p.settle(QStringLiteral("2"), again));
}

TEST_P(TaskOpsTest, TasksAndEventsOnDemand) {
    // The answers are used in order by the requests for 77, 78, 79 and 80. The repeated 77 and the
    // empty id must not take one, or the later answers would shift.
    script(kTasksGet, {FakeResponse::json(Json{{"task", {{"id", 77}, {"title", "Visit"}}}}),
                       FakeResponse::json(Json{{"task", {{"id", 78}, {"title", ""}}}}),
                       FakeResponse::json(Json{{"task", "nope"}}), FakeResponse::json(Json::object(), 500)});
    finish(engine().ensureTask(QStringLiteral("77")));
    ASSERT_EQ(sent(kTasksGet).size(), 1u);
    EXPECT_EQ(sent(kTasksGet)[0].queryValue(QStringLiteral("id")), QStringLiteral("77"));
    // SetUp put two tasks in the list, so the fetched one is the third, at the end. Its numeric id
    // 77 must be kept as the text "77", or the next call would not find it and would ask again.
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

    // The first event with an id wins: the second call for 5 does not change the title. An event
    // without a title and a value that is no map are ignored.
    engine().ensureEvent(Json{{"id", 5}, {"title", "Review"}, {"date", "2026-02-01"}});
    engine().ensureEvent(Json{{"id", 5}, {"title", "Review again"}});
    engine().ensureEvent(Json{{"id", 6}});
    engine().ensureEvent(Json("not a map"));
    ASSERT_EQ(engine().events.value().size(), 1);
    EXPECT_EQ(engine().events.value()[0].title, QStringLiteral("Review"));
}

TEST_P(TaskOpsTest, EventSeriesCountsOnlyTheDatesTheServerAccepted) {
    int refreshes = 0;
    // Counts how often the calendar is reloaded. Three dates must cause one reload at the end, not
    // one for each date.
    engine().calendarRefresh = [&refreshes]() -> QCoro::Task<void> {
        ++refreshes;
        co_return;
    };
    // One answer for each date, in order. The refused middle date must not stop the third from
    // being sent.
    script(kCalendarPost, {FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}),
                           FakeResponse::json(Json{{"ok", true}})});
    // The end time comes before the start time in the arguments. Here the end is empty and becomes
    // 10:00:00, and the start "14:30" gets its seconds added.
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
    // Now the start is the empty one and becomes 09:00:00, while "18:00:30" already has seconds
    // and is kept as it is. The second date is answered with a 500 and is not counted, which gives
    // 1 of 2.
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {"2026-03-01", "2026-03-02"}, {}, QStringLiteral("18:00:30"),
                                             QString(), QStringLiteral("T"), QStringLiteral("t"))),
              1);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("2件中1件を登録しました")});
    // Index 3, because the three requests of the first series are still in the record.
    EXPECT_EQ(sent(kCalendarPost)[3].formValue(QStringLiteral("start_at")), QStringLiteral("2026-03-01 09:00:00"));
    EXPECT_EQ(sent(kCalendarPost)[3].formValue(QStringLiteral("end_at")), QStringLiteral("2026-03-01 18:00:30"));
    EXPECT_TRUE(sent(kCalendarPost)[3].formValue(QStringLiteral("assigned_user_id")).isEmpty());

    AppLang::code().set(QStringLiteral("en"));
    toasts.clear();
    scripts.clear();
    script(kCalendarPost, {FakeResponse::json(Json{{"ok", false}})});
    // When no date is accepted the toast reports a failure instead of "0 of 1".
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {"2026-04-01"}, {}, {}, {}, QStringLiteral("T"), {})), 0);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Could not schedule the event.")});  // nothing was kept to send later
    toasts.clear();
    const std::size_t before = requestCount();
    // An empty series returns 0 like a failed one, but it sends nothing and shows the plain
    // scheduled text.
    EXPECT_EQ(finish(engine().addEventSeries(std::nullopt, {}, {}, {}, {}, QStringLiteral("T"), {})), 0);
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_event_scheduled"))});
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, TaskOpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
