// The board's planning views against a fake back office: the kanban's drop
// rule and its drags (synthetic drag events), the reassignment and the reload
// after it (also with a late, failing answer, and one arriving during the
// next drag), the timeline's geometry and its month shift, and the recurring rows.

#include "zelto/screens/tasks/task_board_plan.h"

#include "zelto/screens/tasks/tests/task_screen_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/tasks/revave_tasks_screen.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/widgets/common.h"

#include "framework/clamped_label.h"
#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// reassigns() matches this path together with the POST method, so a POST to another path is not
// counted as a reassignment.
const char *kWorkPath = "/api/mobile/zelto_work.php";

Json planTask(int id, int assignee, Json extra = Json::object()) {
    Json t{{"id", id},         {"title", "Task " + std::to_string(id)}, {"bucket", "next7"},      {"status", "todo"},
           {"status_label", "To do"}, {"assigned_user_id", assignee},   {"priority_label", "High"}, {"due_label", "12 Jan"}};
    for (auto &[k, v] : extra.items()) t[k] = v;
    return t;
}

// The shared board. Tests count on its order: tasks[0] is task 1, kanban[0] is Bo's column with
// task 1 first, and kanban[1] is Cy's. Task 3 belongs to Cy but also stands in Bo's column as a
// secondary entry, and entry 99 has no matching task. Changing any of this shifts the counts and
// the indexed edits in the tests below.
Json planBoard(Json caps = Json{{"edit", true}, {"kanban", true}, {"create", true}}) {
    return Json{{"ok", true},
                {"tasks", {planTask(1, 4), planTask(2, 4, {{"participants", Json::array({{{"name", "A"}}, {{"name", "B"}}, {{"name", "C"}},
                                                                                          {{"name", "D"}}, {{"name", "E"}}})}}),
                           planTask(3, 5, {{"description", "one\ntwo"}, {"source_label", "Quote"}}), planTask(4, 0, {{"status", "done"}})}},
                {"kanban", {{{"user_id", 4}, {"name", "Bo"}, {"overdue", 2}, {"color", "#0A58CA"},
                             {"items", {{{"id", 1}}, {{"id", 2}}, {{"id", 3}, {"secondary", true}}, {{"id", 99}}}}},
                            {{"user_id", 5}, {"name", "Cy"}, {"items", {{{"id", 3}}}}},
                            {{"user_id", 0}, {"name", "Nobody"}, {"items", {{{"id", 4}}}}}}},
                {"caps", caps},
                {"today", "2026-01-15"},
                {"cron_month", "2026-01"}};
}

// Drives a real tasks page against the fake server. The tests judge it from two sides: the
// widgets, found by object name below the current page, and the requests the server recorded.
class TaskBoardPlanTest : public TaskScreenTest {
protected:
    // Pushes a new page, waits for its first load, then switches the view and waits again, so a
    // test starts on a settled board. The ASSERTs leave only this helper, not the calling test.
    // Calling it twice without a pop leaves the older page on the stack, and the lookups then
    // follow the new one.
    void openBoard(const char *view) {
        screen = new RevaveTasksScreen;
        framework::detach(nav->push(screen, QStringLiteral("tasks")));
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading(); }));
        const QString v = QString::fromLatin1(view);
        screen->set([v](TaskBoardQuery &q) { q.view = v; });
        ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading(); }));
    }
    template <typename T>
    T *child(const QString &name) const {
        return screen->findChild<T *>(name);
    }
    KanbanColumnView *column(qint64 userId) const { return child<KanbanColumnView>(QStringLiteral("kanban-column-%1").arg(userId)); }
    // Returns copies of the recorded requests, so a result stays valid while the server goes on
    // recording.
    std::vector<RecordedRequest> reassigns() const {
        std::vector<RecordedRequest> out;
        for (const auto &r : revaveServer.requests())
            if (r.method == u"POST" && r.path == kWorkPath) out.push_back(r);
        return out;
    }
    // Opening a page already loads the board, so tests take this count as a baseline and compare
    // with it later instead of expecting an absolute number.
    std::size_t boardLoads() const {
        std::size_t n = 0;
        for (const auto &r : revaveServer.requests())
            if (r.method == u"GET" && r.queryValue(QStringLiteral("action")) == u"tasks") ++n;
        return n;
    }
    // Hovers a drag carrying `mime` over the column, then drops it there when `drop`.
    bool dragOnto(KanbanColumnView *target, QMimeData *mime, bool drop) {
        const QPoint at = target->rect().center();
        // The events are built by hand and sent straight to the column, without a QDrag. They only
        // borrow `mime`, which must therefore outlive this call.
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        const bool lit = target->highlighted();
        EXPECT_EQ(accepted, lit) << "only accepted drags light the column";
        if (drop) {
            // The drop is sent even when the enter was refused, which Qt itself would not do. A
            // refused drag thus also proves that the column's drop handler turns it down by
            // itself, not just its hover handler.
            QDropEvent dropped(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &dropped);
            EXPECT_FALSE(target->highlighted());
        } else {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
        return accepted;
    }
    // The payload is the id as decimal text, so task 12 travels as "12". Callers pass
    // taskMime(1).get() from a temporary, which lives until the end of the full expression and so
    // covers the whole dragOnto call.
    static std::unique_ptr<QMimeData> taskMime(qint64 id) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QString::fromLatin1(kTaskDragMime), QByteArray::number(id));
        return mime;
    }

    // A QPointer, because the navigator's page can be destroyed while a test still runs: it turns
    // null then, which the wait conditions check first and the closed-board test asserts.
    QPointer<RevaveTasksScreen> screen;
};

TEST(KanbanRules, ADropIsTakenOnlyWithBothCapabilitiesAndAnotherAssignee) {
    const TasksBoard board(planBoard());
    struct Case {
        bool allowed;
        qint64 task, column;
        bool accepted;
    };
    // The rule compares the column's id with the task's assignee. Task 1 belongs to 4, so 5 and 0
    // are accepted and 4 is not; task 4 has assignee 0, so column 0 counts as its own.
    const Case cases[] = {
        {true, 1, 5, true},    // another person
        {true, 1, 4, false},   // its own assignee
        {true, 99, 4, true},   // not on the board: counts as another (the drop then does nothing)
        {true, 4, 0, false},   // nobody's task over the nobody column
        {true, 1, 0, true},    // a column without a person takes drops like any other
        {false, 1, 5, false},  // no permission
    };
    for (const Case &c : cases)
        EXPECT_EQ(kanbanAccepts(c.allowed, board, c.task, c.column), c.accepted) << c.task << " on " << c.column;

    QMimeData foreign;
    // The text would read as a valid task id, so this fails if the plain text format were ever
    // consulted instead of the task format alone.
    foreign.setText(QStringLiteral("1"));
    EXPECT_FALSE(draggedTaskId(&foreign).has_value()) << "drops from other applications carry no task";
    QMimeData bad;
    // Here the format is right but the content is no number, which has to give no task rather than
    // id 0, since 0 stands for nobody elsewhere.
    bad.setData(QString::fromLatin1(kTaskDragMime), "x");
    EXPECT_FALSE(draggedTaskId(&bad).has_value());
    // A Windows line end is one break: "\r\n" gives a single space, not two.
    EXPECT_EQ(kanbanDescription(QStringLiteral("a\r\nb\nc")), QStringLiteral("a b c"));
}

TEST_F(TaskBoardPlanTest, ColumnsCardsAndTheirCounts) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(planBoard()); });
    openBoard("kanban");
    ASSERT_NE(child<QWidget>(QStringLiteral("tasks-kanban")), nullptr);
    ASSERT_NE(column(0), nullptr);
    EXPECT_NE(column(0)->findChild<QLabel *>(QStringLiteral("kanban-nobody")), nullptr) << "a column without a person";
    EXPECT_EQ(column(0)->findChild<QWidget *>(QStringLiteral("kanban-done-4")), nullptr) << "a done task has no done button";
    ASSERT_NE(column(4), nullptr);
    // Bo's column lists 1, 2, 3 and 99. All four count, but 99 has no task data to draw a card
    // from, hence three cards below.
    EXPECT_EQ(column(4)->shownCount(), 4) << "the entry whose task is not on the board counts";
    EXPECT_EQ(column(4)->findChildren<KanbanCard *>().size(), 3) << "but has no card";
    EXPECT_EQ(column(4)->findChild<detail::OutlinePill *>(QStringLiteral("kanban-overdue"))->label(), QStringLiteral("2 overdue"));
    EXPECT_EQ(column(5)->findChild<detail::OutlinePill *>(QStringLiteral("kanban-overdue")), nullptr);

    // Cards are looked up through their column, because task 3 has a card named kanban-card-3 in
    // both Bo's and Cy's column.
    auto *two = column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-2"));
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->draggable());
    // The badge shows the number of participants, five for A to E. Task 1 has no participants and
    // so gets no badge at all, rather than a zero.
    EXPECT_EQ(two->findChild<QLabel *>(QStringLiteral("kanban-participants"))->text(), QStringLiteral("★ 5"));
    EXPECT_EQ(column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-1"))->findChild<QLabel *>(QStringLiteral("kanban-participants")),
              nullptr);
    auto *secondary = column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-3"));
    EXPECT_FALSE(secondary->draggable()) << "a secondary entry never drags";
    EXPECT_NE(secondary->findChild<QLabel *>(QStringLiteral("kanban-secondary")), nullptr);
    EXPECT_EQ(secondary->findChild<QLabel *>(QStringLiteral("kanban-source"))->text(), QStringLiteral("Origem: Quote"));
    EXPECT_NE(two->findChild<QWidget *>(QStringLiteral("kanban-done-2")), nullptr);
    EXPECT_NE(column(5)->findChild<QWidget *>(QStringLiteral("kanban-create-5")), nullptr);

    const QPixmap image = two->dragImage();
    // A pixmap's width is in device pixels. Dividing by its ratio gives the logical width, so the
    // check holds on a high-density screen too.
    EXPECT_EQ(image.width() / image.devicePixelRatio(), KanbanCard::kDragImageWidth);

    // A column whose tasks were all completed here goes while done tasks are hidden.
    screen->doneIds().insert(3);
    screen->rebuild();
    EXPECT_EQ(column(5), nullptr);
    EXPECT_EQ(column(4)->shownCount(), 3);
    // Looked up again because the rebuild may have replaced the cards, leaving the earlier pointer
    // dangling.
    two = column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-2"));

    // Dragging dims the card in place; the end puts it back.
    screen->setDragTaskId(2);
    // The same pointer is used before and after, so the change must reach the existing card
    // without a rebuild. A rebuild here would destroy the widget that is the source of a running
    // drag.
    EXPECT_TRUE(two->dragging());
    screen->setDragTaskId(std::nullopt);
    EXPECT_FALSE(two->dragging());
}

TEST_F(TaskBoardPlanTest, ADropOnAnotherPersonReassignsAndReloadsTheSamePersonSendsNothing) {
    revaveServer.setFallback([](const RecordedRequest &r) {
        if (r.method == u"POST") return FakeResponse::json(Json{{"ok", true}, {"message", ""}});
        return FakeResponse::json(planBoard());
    });
    openBoard("kanban");
    // Taken after the opening loads, so a later increase can only come from a new request.
    const std::size_t loads = boardLoads();

    EXPECT_FALSE(dragOnto(column(4), taskMime(1).get(), true)) << "its own assignee's column";
    QMimeData foreign;
    foreign.setText(QStringLiteral("1"));
    EXPECT_FALSE(dragOnto(column(5), &foreign, true)) << "a drag from elsewhere";
    // Gives a request wrongly sent by the two refused drops the chance to go out before the list
    // is checked for being empty.
    pumpEvents();
    EXPECT_TRUE(reassigns().empty());

    EXPECT_TRUE(dragOnto(column(5), taskMime(1).get(), true));
    ASSERT_TRUE(pumpUntil([&] { return boardLoads() > loads; })) << "the board reloads";
    // Exactly one: the accepted drop sent a single request, and the refused ones before it sent
    // none, not even late.
    ASSERT_EQ(reassigns().size(), 1u);
    EXPECT_EQ(reassigns()[0].json, (Json{{"action", "reassign"}, {"task_id", 1}, {"assigned_user_id", 5}}));
    // The server answered with an empty message, so the page falls back on its own text. With a
    // filled message, such as "Given." in the later tests, that message is shown instead.
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Task reassigned")) << "an empty message";
}

TEST_F(TaskBoardPlanTest, WithoutTheEditCapabilityNothingDragsOrLightsUp) {
    revaveServer.setFallback([](const RecordedRequest &) {
        // "create" is left out rather than set to false; the missing key must count as not
        // granted, which the check on the create button relies on.
        return FakeResponse::json(planBoard(Json{{"edit", false}, {"kanban", true}}));
    });
    openBoard("kanban");
    ASSERT_NE(column(4), nullptr);
    for (KanbanCard *card : screen->findChildren<KanbanCard *>()) EXPECT_FALSE(card->draggable());
    // The payload is valid and the column is another person's, so only the missing edit capability
    // can be the reason for the refusal.
    EXPECT_FALSE(dragOnto(column(5), taskMime(1).get(), true));
    EXPECT_EQ(column(5)->findChild<QWidget *>(QStringLiteral("kanban-create-5")), nullptr) << "no create capability";
    pumpEvents();
    EXPECT_TRUE(reassigns().empty());
}

TEST_F(TaskBoardPlanTest, AFailingReassignSaysWhyAndReloadsAfterTheLateAnswer) {
    struct Case {
        const char *name;
        FakeResponse answer;
        QString toast;
    };
    const Case cases[] = {
        {"4xx", FakeResponse::json(Json{{"ok", false}, {"message", "Not allowed."}}, 403), QStringLiteral("Not allowed.")},
        // A 2xx "ok": false did not move the task: it is reported as the failure.
        {"2xx refusal", FakeResponse::json(Json{{"ok", false}, {"message", "Locked task."}}), QStringLiteral("Locked task.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeResponse late = c.answer;
        // The delay opens a window between the request and its answer, in which the test can check
        // that the page has neither reloaded nor reported anything.
        late.delay = 900ms;
        revaveServer.setFallback([late](const RecordedRequest &r) { return r.method == u"POST" ? late : FakeResponse::json(planBoard()); });
        openBoard("kanban");
        // Removes a toast left by the previous case; otherwise the check for an empty text before
        // the answer could fail on the old message.
        toasts->hideCurrent();
        const std::size_t loads = boardLoads();
        EXPECT_TRUE(dragOnto(column(5), taskMime(2).get(), true));
        ASSERT_TRUE(pumpUntil([&] { return !reassigns().empty(); }));
        pumpEvents();
        EXPECT_EQ(boardLoads(), loads) << "nothing moves before the answer";
        EXPECT_TRUE(toasts->currentText().isEmpty());
        advance(900ms);
        // The board reloads after a failure too, so the page shows the server's state again and
        // not an assumed one.
        ASSERT_TRUE(pumpUntil([&] { return boardLoads() > loads; }));
        EXPECT_EQ(toasts->currentText(), c.toast);
        nav->pop();
        pumpEvents();
        // Comes last, after the old page is gone. If the previous POST stayed recorded, the next
        // case's wait for a reassignment would end at once without one having been sent.
        revaveServer.clearRequests();
    }
}

TEST_F(TaskBoardPlanTest, AReassignAnsweredAfterTheBoardClosedDoesNotReload) {
    FakeResponse late = FakeResponse::json(Json{{"ok", true}, {"message", "Given."}});
    late.delay = 900ms;
    // The lambda keeps its own copy of `late`, since the server calls it for requests that come
    // long after this line.
    revaveServer.setFallback([late](const RecordedRequest &r) { return r.method == u"POST" ? late : FakeResponse::json(planBoard()); });
    openBoard("kanban");
    EXPECT_TRUE(dragOnto(column(5), taskMime(1).get(), true));
    ASSERT_TRUE(pumpUntil([&] { return !reassigns().empty(); }));
    // Counted while the page is still open and the answer still outstanding, so a reload caused by
    // that answer would raise it.
    const std::size_t loads = boardLoads();
    nav->pop();
    pumpEvents();  // the popped page goes at the next turn of the loop
    ASSERT_TRUE(screen.isNull());
    advance(900ms);
    // The result is still reported although the page is gone, so the answer's handling may show
    // the toast but must not touch the destroyed page.
    ASSERT_TRUE(pumpUntil([&] { return toasts->currentText() == u"Given."; }));
    // A reload would start with the toast; a request sent after it and
    // answered shows the back office has heard everything sent before.
    testing_support::await(Api::I().revaveGet(QStringLiteral("api/probe.php")));
    EXPECT_EQ(boardLoads(), loads);
}

// A drop does not hold up the next drag, and a board that arrives while a
// card is dragged (here the reload after the earlier drop, answered late)
// waits for the drag's end: the card lives through its drag, and the page
// shows the new board once the drag is over.
TEST_F(TaskBoardPlanTest, ABoardArrivingDuringADragWaitsForItsEnd) {
    // The flag is shared between the test and the server's callback. It is set as soon as the POST
    // arrives, before its late answer, so any later board request already gets the moved board.
    auto reassigned = std::make_shared<bool>(false);
    FakeResponse late = FakeResponse::json(Json{{"ok", true}, {"message", "Given."}});
    late.delay = 900ms;
    revaveServer.setFallback([late, reassigned](const RecordedRequest &r) {
        if (r.method == u"POST") {
            *reassigned = true;
            return late;
        }
        Json b = planBoard();
        if (*reassigned) {  // task 1 now stands in Cy's column
            // The edits address the fixture by position: the first task, the first entry of Bo's
            // column, and Cy's column as the second one. All three are needed for a consistent
            // board with task 1 moved from Bo to Cy.
            b["tasks"][0]["assigned_user_id"] = 5;
            b["kanban"][0]["items"].erase(0);
            b["kanban"][1]["items"].push_back({{"id", 1}});
        }
        return FakeResponse::json(b);
    });
    openBoard("kanban");
    EXPECT_TRUE(dragOnto(column(5), taskMime(1).get(), true));
    ASSERT_TRUE(pumpUntil([&] { return !reassigns().empty(); }));
    const std::size_t loads = boardLoads();

    // The offscreen platform ends a drag at once: the hook stands in for the
    // drag's loop, and the reassignment answers while it runs.
    QPointer<KanbanCard> dragged = column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-2"));
    ASSERT_NE(dragged, nullptr);
    bool dragRan = false;
    // The hook runs in place of the drag's blocking loop. It lets the first reassignment's answer
    // arrive and waits until the reload is over as well, so the new board is already there when
    // the card and the unchanged columns are checked. An ASSERT in here leaves only the lambda.
    KanbanCard::runDragHook = [&](QDrag &drag) {
        dragRan = true;
        EXPECT_EQ(draggedTaskId(drag.mimeData()), 2);
        EXPECT_EQ(screen->dragTaskId(), 2);
        advance(900ms);
        ASSERT_TRUE(pumpUntil([&] { return boardLoads() > loads && !screen->loading(); }));
        pumpEvents();
        ASSERT_FALSE(dragged.isNull()) << "the dragged card lives through its drag";
        EXPECT_TRUE(dragged->dragging());
        EXPECT_EQ(column(5)->findChild<KanbanCard *>(QStringLiteral("kanban-card-1")), nullptr) << "the page waits for the drag";
    };
    // The hook is static and captures this test's locals by reference. The guard clears it even
    // when an ASSERT ends the test early; otherwise a later drag would call into dead variables.
    const auto unhook = qScopeGuard([] { KanbanCard::runDragHook = nullptr; });
    const QPointF at(20, 20);
    // The pointer has to travel farther than the platform's start distance before a press becomes
    // a drag. With a distance of 10, the move goes from x = 20 to x = 34.
    const QPointF to = at + QPointF(QApplication::startDragDistance() + 4, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, dragged->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dragged, &press);
    // As in Qt's own move events, the changed button is none while the left one is reported as
    // held.
    QMouseEvent move(QEvent::MouseMove, to, dragged->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dragged, &move);
    pumpEvents();

    EXPECT_TRUE(dragRan);
    EXPECT_EQ(screen->dragTaskId(), std::nullopt);
    // The columns are fetched afresh here, since showing the postponed board may replace the
    // widgets.
    ASSERT_NE(column(5), nullptr);
    EXPECT_NE(column(5)->findChild<KanbanCard *>(QStringLiteral("kanban-card-1")), nullptr) << "the new board after the drag";
    EXPECT_EQ(column(4)->findChild<KanbanCard *>(QStringLiteral("kanban-card-1")), nullptr);
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Given."));
}

// ---- timeline

TEST(TimelineGeometry, BarsAreClippedToTheMonthAndGrowToTheirMinimum) {
    // A fixed date passed in as the current day, so the fallback month and the shifts give the
    // same result whenever the test runs.
    const QDate now(2026, 1, 15);
    struct Case {
        const char *month;
        const char *start, *due;
        std::optional<TimelineBar> bar;
    };
    const Case cases[] = {
        {"2026-01", "2026-01-05 09:00:00", "2026-01-20 18:00:00", TimelineBar{106, 412}},
        {"2026-01", "", "2026-01-10", TimelineBar{236, 160}},                              // only a due date
        {"2026-01", "2026-01-30T09:00:00", "", TimelineBar{756, 50}},                      // too few days left for 160
        {"2025-12", "2025-11-20", "2026-01-03", TimelineBar{2, 31 * 26 - 4}},              // the whole month
        {"2025-11", "2025-11-29", "2025-11-30", TimelineBar{730, 50}},                     // 48, widened to the grid end
        {"2026-01", "2026-01-20", "2026-01-10", TimelineBar{496, 160}},                    // due before start
        {"2026-01", "2026-02-01 00:00:00", "2026-02-03", std::nullopt},                    // after the month
        {"2026-01", "2025-12-01", "2025-12-31 23:59:59", std::nullopt},                    // before it
        {"2026-01", "", "", std::nullopt},
        {"2026-01", "soon", "later", std::nullopt},                                        // unreadable counts as missing
        {"2026-01", "soon", "2026-01-02", TimelineBar{28, 160}},
    };
    for (const Case &c : cases) {
        const TimelineMonth month = timelineMonthOf(QString::fromLatin1(c.month), now);
        EXPECT_EQ(timelineBar(QString::fromLatin1(c.start), QString::fromLatin1(c.due), month), c.bar)
            << c.month << " " << c.start << " " << c.due;
    }
    struct Month {
        const char *key;
        int days;
        const char *first;
    };
    // The three Februaries cover the leap year rule: 2100 is divisible by 100 but not by 400 and
    // has 28 days, 2000 has 29. An empty or unreadable key falls back to the month of `now`.
    const Month months[] = {{"2024-02", 29, "2024-02-01"}, {"2100-02", 28, "2100-02-01"}, {"2000-02", 29, "2000-02-01"},
                            {"", 31, "2026-01-01"},       {"bad", 31, "2026-01-01"}};
    for (const Month &m : months) {
        const TimelineMonth month = timelineMonthOf(QString::fromLatin1(m.key), now);
        EXPECT_EQ(month.days, m.days) << m.key;
        EXPECT_EQ(month.first.toString(Qt::ISODate), QString::fromLatin1(m.first)) << m.key;
    }
    EXPECT_EQ(shiftMonthKey(QStringLiteral("2025-12"), 1, now), QStringLiteral("2026-01"));
    EXPECT_EQ(shiftMonthKey(QStringLiteral("2026-01"), -1, now), QStringLiteral("2025-12"));
    EXPECT_EQ(shiftMonthKey(QString(), -1, now), QStringLiteral("2025-12")) << "from the current month";
}

TEST(TimelineGeometry, CompletedTasksWithoutADueDateAreNotListed) {
    const QList<WorkTask> visible{WorkTask(planTask(1, 4, {{"status", "done"}, {"due_at", ""}})),
                                  WorkTask(planTask(2, 4, {{"status", "done"}, {"due_at", "2026-01-03"}})),
                                  WorkTask(planTask(3, 4, {{"due_at", ""}}))};
    QList<qint64> ids;
    for (const WorkTask &t : timelineRows(visible)) ids << t.id();
    // Only the combination drops a task: task 2 is done but dated, task 3 is undated but open, and
    // both stay, in their original order.
    EXPECT_EQ(ids, (QList<qint64>{2, 3}));
}

TEST_F(TaskBoardPlanTest, TheTimelineShowsItsMonthAndTheButtonsMoveIt) {
    revaveServer.setFallback([](const RecordedRequest &) {
        Json b = planBoard();
        b["tasks"][0]["start_at"] = "2026-01-05 09:00:00";
        b["tasks"][0]["due_at"] = "2026-01-20 18:00:00";
        return FakeResponse::json(b);
    });
    openBoard("cronograma");
    ASSERT_NE(child<QWidget>(QStringLiteral("tasks-timeline")), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("timeline-month"))->text(), QStringLiteral("2026 / 01"));
    auto *grid = child<TimelineGrid>(QStringLiteral("timeline-grid"));
    ASSERT_NE(grid, nullptr);
    // The grid is exactly as wide as its days, 31 * 26 = 806 for January; the bars are clipped to
    // that.
    EXPECT_EQ(grid->width(), 31 * 26);
    ASSERT_EQ(grid->bars().size(), 3) << "the done task 4 has no due date";
    EXPECT_EQ(grid->bars()[0], (TimelineBar{106, 412}));
    // Task 2 has no dates but keeps its row. Its slot holds no bar, so the bars stay aligned with
    // the rows by index.
    EXPECT_FALSE(grid->bars()[1].has_value());
    EXPECT_NE(child<QWidget>(QStringLiteral("timeline-left-1")), nullptr);

    QTest::mouseClick(child<QWidget>(QStringLiteral("timeline-next")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return revaveServer.requests().back().queryValue(QStringLiteral("cron_month")) == u"2026-02"; }));
    ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading(); }));
    // The fake server goes on answering with "cron_month" 2026-01, so the heading must follow the
    // month that was asked for, not the one in the answer.
    EXPECT_EQ(child<QLabel>(QStringLiteral("timeline-month"))->text(), QStringLiteral("2026 / 02"));
    QTest::mouseClick(child<QWidget>(QStringLiteral("timeline-prev")), Qt::LeftButton);
    // Clicked a second time without waiting for the first load. The step has to start from the
    // month the first click already set: 2026-02, then 2026-01, then 2025-12 across the turn of
    // the year.
    QTest::mouseClick(child<QWidget>(QStringLiteral("timeline-prev")), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return revaveServer.requests().back().queryValue(QStringLiteral("cron_month")) == u"2025-12"; }));
}

// A row is 92 high; its title takes two lines at most, ends in an ellipsis
// when it goes on, and stays clear of the assignee line under it.
TEST_F(TaskBoardPlanTest, TimelineTitlesShowAtMostTwoWholeLinesAboveTheAssignee) {
    const std::string longTitle = "Check the delivery of Nova Log and then send the signed receipt back to the warehouse team";
    revaveServer.setFallback([&](const RecordedRequest &) {
        Json b = planBoard();
        b["tasks"][0]["title"] = "Task";
        b["tasks"][1]["title"] = "Check the delivery of Nova Log";
        b["tasks"][2]["title"] = longTitle;
        return FakeResponse::json(b);
    });
    // Each width opens another page without popping the previous one; `screen` then points to the
    // new page, so the lookups never read the old layout.
    for (const int width : {420, 1280}) {
        SCOPED_TRACE(width);
        window->resize(width, 900);
        nav->resize(width, 900);
        openBoard("cronograma");
        // Sizes are only meaningful once the row is laid out and visible, so the geometry checks
        // wait for that and not just for the load.
        ASSERT_TRUE(pumpUntil([&] {
            auto *cell = child<QWidget>(QStringLiteral("timeline-left-3"));
            return cell && cell->isVisible();
        }));
        for (const int id : {1, 2, 3}) {
            SCOPED_TRACE(id);
            auto *cell = child<QWidget>(QStringLiteral("timeline-left-%1").arg(id));
            ASSERT_NE(cell, nullptr);
            auto *title = cell->findChild<QLabel *>(QStringLiteral("timeline-title"));
            ASSERT_NE(title, nullptr);
            // The label must be at least as tall as its text needs at this width, or a line would
            // be cut through the middle.
            EXPECT_GE(title->height(), title->heightForWidth(title->width())) << title->text().toStdString();
            // For a row of 92 the limit is 68. QRect::bottom() is top + height - 1, so it names
            // the title's last pixel row.
            EXPECT_LE(title->geometry().bottom(), cell->height() - 6 - 18) << "clear of the assignee line";
        }
        const auto shown = [&](int id) {
            return child<QWidget>(QStringLiteral("timeline-left-%1").arg(id))
                ->findChild<framework::ClampedLabel *>(QStringLiteral("timeline-title"))
                ->shownLines();
        };
        // A title that fits stays as it is, on one line and without an ellipsis. Task 2's medium
        // title is checked only for its fit, as its line count depends on width and font.
        EXPECT_EQ(shown(1), QStringList{QStringLiteral("Task")});
        ASSERT_EQ(shown(3).size(), 2);
        EXPECT_TRUE(shown(3).back().endsWith(QChar(0x2026))) << shown(3).join(u'|').toStdString();
    }
}

TEST_F(TaskBoardPlanTest, NoDatedTaskShowsTheEmptyText) {
    // The answer has no kanban, caps or month either, so the timeline also has to cope with those
    // keys missing.
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}, {"tasks", Json::array()}}); });
    openBoard("cronograma");
    ASSERT_NE(child<QLabel>(QStringLiteral("timeline-empty")), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("timeline-empty"))->text(), QStringLiteral("No dated tasks this month."));
    EXPECT_EQ(child<TimelineGrid>(QStringLiteral("timeline-grid")), nullptr);
}

// ---- recurring rules

TEST(RecurringRules, SubtitleAndPillFollowTheRule) {
    struct Case {
        Json rule;
        QString subtitle;
        bool active;
    };
    // Frequency and time are always joined, even when empty, which leaves a bare " · " for an
    // empty rule. Assignee and next run are added only when filled, and the next run is cut to the
    // minute: "09:00:00" becomes "09:00", while a plain date stays whole. Active accepts true, 1
    // and "TRUE" in any case; a missing value, "0" and "no" count as paused.
    const Case cases[] = {
        {Json::object(), QStringLiteral(" · "), false},
        {Json{{"frequency_label", "Daily"}, {"run_time", "09:00"}, {"assigned_name", "Bo"}, {"next_run_at", "2025-03-01 09:00:00"}, {"active", 1}},
         QStringLiteral("Daily · 09:00 · Bo · → 2025-03-01 09:00"), true},
        {Json{{"frequency_label", "Weekly"}, {"next_run_at", "2025-03-01"}, {"active", "TRUE"}}, QStringLiteral("Weekly ·  · → 2025-03-01"), true},
        {Json{{"active", false}}, QStringLiteral(" · "), false},
        {Json{{"active", "0"}}, QStringLiteral(" · "), false},
        {Json{{"active", "no"}}, QStringLiteral(" · "), false},
    };
    for (const Case &c : cases) {
        const RecurringRule rule(c.rule);
        EXPECT_EQ(recurringSubtitle(rule), c.subtitle) << c.rule.dump();
        EXPECT_EQ(recurringActive(rule), c.active) << c.rule.dump();
    }
}

TEST_F(TaskBoardPlanTest, TheRecurringTabListsTheRulesOrItsEmptyState) {
    revaveServer.setFallback([](const RecordedRequest &r) {
        // The page asks for rules and tasks in separate requests, so the fake has to tell them
        // apart by their action.
        if (r.queryValue(QStringLiteral("action")) == u"recurring")
            return FakeResponse::json(Json{{"rules", {{{"title", "Backup"}, {"active", true}}, {{"title", "Close"}, {"active", false}}}}});
        return FakeResponse::json(planBoard());
    });
    openBoard("list");
    screen->set([](TaskBoardQuery &q) { q.tab = QStringLiteral("recurring"); });
    ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading() && screen->rules().has_value(); }));
    // Rows are named by their position, starting at 0, since the rules here carry no id. Row 1
    // existing means both rules were listed.
    ASSERT_NE(child<QWidget>(QStringLiteral("rule-row-1")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("rule-row-0"))->findChild<detail::OutlinePill *>(QStringLiteral("rule-pill"))->label(), QStringLiteral("Active"));
    EXPECT_EQ(child<QWidget>(QStringLiteral("rule-row-1"))->findChild<detail::OutlinePill *>(QStringLiteral("rule-pill"))->label(), QStringLiteral("Paused"));

    revaveServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("action")) == u"recurring") return FakeResponse::json(Json{{"rules", Json::array()}});
        return FakeResponse::json(planBoard());
    });
    // The query stays the same, yet the call makes the page load again and so fetch the now empty
    // list.
    screen->set([](TaskBoardQuery &) {});
    ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading(); }));
    // Waits for the widget itself, because the page not loading does not yet prove that the empty
    // state has replaced the old rows.
    ASSERT_TRUE(pumpUntil([&] { return child<QWidget>(QStringLiteral("rules-empty")) != nullptr; }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("rules-empty-text"))->text(), QStringLiteral("No recurring tasks"));
}

} // namespace
} // namespace zelto::test
