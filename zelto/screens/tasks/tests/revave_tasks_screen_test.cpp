// The task board against the fake back office: what each control sends (one
// request per change), which load wins when loads overlap, the error box
// versus the saved-data warning, the retained-page refresh, the KPI cells,
// the rule that hides completed tasks, and the wide form from 900 px.

#include "zelto/screens/tasks/revave_tasks_screen.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_views.h"
#include "zelto/screens/tasks/task_create_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/retained_stack.h"

#include "framework/navigator.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;
// Drives the board page through its query and its named child widgets, and checks both the
// requests recorded by the fake server and what the page then shows. Showing the page starts a
// load by itself, so a test prepares the server's answer first, then opens the page and waits for
// the load to settle. Further loads come from set or from clicks, and request counts include the
// opening one. Delays and refresh intervals pass through advance, while pumpUntil processes events
// until a condition holds. The TaskBoardRulesTest cases check the query and visibility rules
// alone, without a page or server.
const char *kPath = "/api/mobile/zelto_work.php";

// Odd ids are assigned to Ana and even ones to nobody, so a list of two neighbouring ids covers
// both. The due label is the same whatever the bucket.
Json task(int id, const char *bucket = "next7", const char *status = "todo") {
    return Json{{"id", id}, {"title", "Task " + std::to_string(id)}, {"bucket", bucket}, {"status", status},
                {"status_label", status}, {"assigned_name", id % 2 ? "Ana" : ""}, {"due_label", "12 Jan"}};
}

// Builds a complete board answer with one task per id. Except for the total, the KPI numbers and
// tab counts are fixed and do not follow the tasks, so a test can tell whether the page shows the
// server's numbers or counts for itself.
Json boardReply(std::initializer_list<int> ids, Json extra = Json::object()) {
    Json tasks = Json::array();
    for (int id : ids) tasks.push_back(task(id));
    Json b{{"ok", true},
           {"tasks", tasks},
           {"people", Json::array({{{"id", 4}, {"name", "Bo"}, {"department", "ops"}}})},
           {"departments", Json::array({{{"key", "ops"}, {"label", "Ops"}, {"count", 2}}})},
           {"kpi", {{"total", int(ids.size())}, {"overdue", 2}, {"today", 1}, {"next7", 5}, {"done_month", 9}}},
           {"counts", {{"mine", 3}, {"team", 0}}},
           {"caps", {{"kanban", true}, {"create", true}}},
           {"cron_month", "2026-01"}};
    // Replaces whole top-level keys and does not merge: an extra "caps" holding just "create" also
    // drops "kanban" from the default caps.
    for (auto &[k, v] : extra.items()) b[k] = v;
    return b;
}

// Gives each test a signed-in session in English and at most one page at a time, held in `screen`.
class RevaveTasksScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // Read before the change below, so that TearDown can put the language back for tests that
        // run later in the same process.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
    }
    void TearDown() override {
        // The page goes first, and events are pumped while the server and session of the base
        // fixture still exist, so work left over from the page does not run after them.
        screen.reset();
        pumpEvents();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    // Can be called repeatedly within a test: the new page is constructed before the assignment
    // destroys the previous one. The default width of 600 gives the narrow form.
    RevaveTasksScreen &open(int width = 600) {
        screen = std::make_unique<RevaveTasksScreen>();
        screen->resize(width, 800);
        screen->show();
        return *screen;
    }
    // Waits for the running load to end, and gives false if that does not happen in time. With no
    // load running it returns at once, so where a new load matters, waitForRequests comes first to
    // prove that it started.
    bool settled() {
        return pumpUntil([&] { return !screen->loading(); });
    }
    std::size_t requests() const { return revaveServer.requests().size(); }
    // The index counts from 0 since the requests were last cleared. A key that was not sent
    // compares equal to an empty value here, so a test that must tell them apart searches the
    // query list itself.
    QString sent(std::size_t i, const char *key) const { return revaveServer.requests().at(i).queryValue(QString::fromLatin1(key)); }
    // Gives null when no descendant has this name and type. A check that something is absent
    // should ask for QWidget, because null for a narrower type may just mean that the widget has
    // another class.
    template <typename T>
    T *child(const QString &name) const {
        return screen->findChild<T *>(name);
    }
    void click(const QString &name) {
        auto *button = child<QAbstractButton>(name);
        // A failed ASSERT leaves this helper only, so the calling test goes on after a missing
        // button.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        pumpEvents();
    }

    QString savedLang;
    std::unique_ptr<RevaveTasksScreen> screen;
};

TEST_F(RevaveTasksScreenTest, TheFirstLoadAsksForTheDefaultQuery) {
    revaveServer.on("GET", kPath, FakeResponse::json(boardReply({1, 2, 3})));
    open();
    // Checked before events are pumped, while no board has arrived.
    EXPECT_NE(child<QWidget>(QStringLiteral("tasks-spinner")), nullptr);
    ASSERT_TRUE(settled());
    ASSERT_EQ(requests(), 1u);
    // Compares the complete list, so an extra, missing or reordered parameter fails. No cron_month
    // is in it, because the page learns the month from the first board.
    EXPECT_EQ(revaveServer.requests()[0].query, (Pairs{{"action", "tasks"}, {"tab", "mine"}, {"period", "all"}, {"view", "list"},
                                                       {"status", "open"}, {"archive", "hide"}, {"ui_lang", "en"}}));
    EXPECT_EQ(child<TaskListCard>(QStringLiteral("tasks-list-card"))->model()->count(), 3);
    EXPECT_EQ(screen->query().cronMonth, "2026-01");  // adopted from the board, sent from now on
    // The adopted month is appended at the end of the next query.
    EXPECT_EQ(screen->params().last(), (QPair<QString, QString>{"cron_month", "2026-01"}));
}

TEST_F(RevaveTasksScreenTest, EachHeaderControlSendsOneRequest) {
    // One answer serves every request, including the recurring rules request that the last step
    // causes.
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1, 2})); });
    open();
    ASSERT_TRUE(settled());
    struct Step {
        const char *control;
        const char *key;
        const char *value;  // null: not sent
    };
    // The steps build on each other, so their order matters. The second tap on today clears the
    // filter only because the step before set it, and the recurring tab must come last because it
    // removes the period strip and the KPI cells.
    const Step steps[] = {
        {"tasks-tab-team", "tab", "team"},
        {"tasks-period-weekly", "period", "weekly"},
        {"tasks-kpi-overdue", "due_bucket", "overdue"},
        {"tasks-kpi-today", "due_bucket", "today"},
        {"tasks-kpi-today", "due_bucket", nullptr},  // tapping the active cell clears it
        {"tasks-view-kanban", "view", "kanban"},
        {"tasks-period-weekly", "period", "weekly"},  // the active chip reloads too
        {"tasks-tab-recurring", "tab", "mine"},
    };
    // The opening load is already counted.
    std::size_t expected = 1;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.control);
        click(QString::fromLatin1(s.control));
        // A null value makes an empty QByteArray, so the step that expects an unsent key compares
        // here without reading through a null pointer.
        const bool recurring = QByteArray(s.value) == "mine";  // the rules come along
        expected += recurring ? 2 : 1;
        ASSERT_TRUE(revaveServer.waitForRequests(expected));
        ASSERT_TRUE(settled());
        // The wait above proves that the expected requests came; this proves that no others did.
        EXPECT_EQ(requests(), expected);
        if (recurring) {
            QStringList actions;
            // Reads the last two requests as "action/tab". The rules request carries no tab, hence
            // "recurring/".
            for (std::size_t i = expected - 2; i < expected; ++i) actions << sent(i, "action") + QLatin1Char('/') + sent(i, "tab");
            // The two requests may arrive in either order, so they are sorted before the
            // comparison.
            actions.sort();
            EXPECT_EQ(actions, (QStringList{"recurring/", "tasks/mine"}));
            continue;
        }
        const RecordedRequest &r = revaveServer.requests().back();
        // Searches the list instead of using sent(), which could not tell an unsent key from an
        // empty value.
        const auto found = std::find_if(r.query.begin(), r.query.end(), [&](const auto &p) { return p.first == QLatin1String(s.key); });
        if (s.value) {
            ASSERT_NE(found, r.query.end());
            EXPECT_EQ(found->second, QLatin1String(s.value));
        } else {
            EXPECT_EQ(found, r.query.end());
        }
    }
    ASSERT_TRUE(settled());
    // The recurring tab shows the rules card and none of the period strip, views or KPIs.
    EXPECT_NE(child<QWidget>(QStringLiteral("tasks-rules")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-kpi-overdue")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-period-all")), nullptr);
}

TEST_F(RevaveTasksScreenTest, ATabChangeResetsPersonAndDepartment) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1})); });
    open();
    ASSERT_TRUE(settled());
    // Tab and person are set in one change, and the person survives it. The reset under test
    // belongs to the click on a tab further down, not to set.
    screen->set([](TaskBoardQuery &q) {
        q.tab = QStringLiteral("team");
        q.assignedUserId = 4;
        q.query = QStringLiteral("   ");
    });
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    EXPECT_EQ(sent(1, "assigned_user_id"), "4");
    // A search of blanks is left out of the request altogether.
    EXPECT_FALSE(revaveServer.requests()[1].query.contains({"q", "   "}));
    ASSERT_TRUE(settled());
    // The dropdown shows the name that the board's people list gives for id 4.
    EXPECT_EQ(child<detail::LabeledDropdown>(QStringLiteral("tasks-person"))->box()->value(), "Bo");
    click(QStringLiteral("tasks-tab-departments"));
    ASSERT_TRUE(revaveServer.waitForRequests(3));
    EXPECT_EQ(sent(2, "assigned_user_id"), QString());
    // The query itself is cleared, not just the request.
    EXPECT_EQ(screen->query().assignedUserId, 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(child<detail::LabeledDropdown>(QStringLiteral("tasks-department"))->box()->value(), "All");
    EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-person")), nullptr);
}

// Two loads overlap; whichever answers last, the one started last is shown.
TEST_F(RevaveTasksScreenTest, TheLastStartedLoadWins) {
    // In the first pass the answer to the older load is held back by 5 s, in the second the answer
    // to the newer one. Both passes must end on the same board.
    for (const bool olderAnswersLast : {true, false}) {
        SCOPED_TRACE(olderAnswersLast ? "older answers last" : "older answers first");
        revaveServer.clearRequests();
        // Without this, the second pass could show a board saved by the first before any answer
        // arrives.
        OfflineSnapshots::clearMemory();
        FakeResponse older = FakeResponse::json(boardReply({1, 2, 3}));
        FakeResponse newer = FakeResponse::json(boardReply({7}, Json{{"cron_month", "2026-03"}}));
        (olderAnswersLast ? older : newer).delay = 5s;
        // The tab tells the loads apart: the page opens on "mine" and gets the older answer, and
        // the change to "team" gets the newer one.
        revaveServer.setFallback([older, newer](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("tab")) == u"team" ? newer : older;
        });
        open();
        // The first request must have reached the server before the second load starts; otherwise
        // the order of the two loads would not be certain.
        ASSERT_TRUE(revaveServer.waitForRequests(1));
        screen->set([](TaskBoardQuery &q) { q.tab = QStringLiteral("team"); });
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        advance(5s);
        ASSERT_TRUE(settled());
        // The condition never holds, so this just processes events for the full 200 ms.
        pumpUntil([] { return false; }, 200ms);  // let a late answer arrive
        ASSERT_NE(screen->board(), nullptr);
        // The newer board has one task and the older one three, so the count shows which won.
        EXPECT_EQ(screen->board()->tasks().size(), 1);
        // One generation for the opening load and one for the change of tab; the answer that lost
        // adds none.
        EXPECT_EQ(screen->loadGeneration(), 2);
    }
}

TEST_F(RevaveTasksScreenTest, TheSavedBoardShowsFirstUnderTheProgressLine) {
    // Counts the requests for the "mine" tab, so that the first is answered at once and later ones
    // after 5 s.
    auto served = std::make_shared<int>(0);
    revaveServer.setFallback([served](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("tab")) == u"team") return FakeResponse::json(boardReply({9}));
        FakeResponse board = FakeResponse::json(boardReply({1, 2, 3, 4}));
        if ((*served)++ > 0) board.delay = 5s;  // the first one fills the saved copy
        return board;
    });
    // Fills the saved copy before a page exists. It uses the default query, the same one the page
    // opens with, so the page finds this copy for its first load.
    testing_support::await(WorkApi::tasks(TaskBoardQuery().params()));
    open();
    ASSERT_TRUE(pumpUntil([&] { return screen->board() != nullptr; }));
    EXPECT_EQ(screen->board()->tasks().size(), 4) << "the saved board first";
    // The saved board is on show while the page's own request is still held back, so the load must
    // still count as running.
    EXPECT_TRUE(screen->loading());
    EXPECT_NE(child<QWidget>(QStringLiteral("tasks-progress")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-spinner")), nullptr);
    // A newer load wins over the older one's late answer.
    screen->set([](TaskBoardQuery &q) { q.tab = QStringLiteral("team"); });
    ASSERT_TRUE(settled());
    // Releases the held answer with its four tasks; the board must keep the single task of the
    // newer load.
    advance(5s);
    pumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(screen->board()->tasks().size(), 1);
    EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-progress")), nullptr);
}

TEST_F(RevaveTasksScreenTest, ErrorBoxWithoutABoardWarningOverASavedOne) {
    // The text in the error box comes from the "message" of the answer.
    revaveServer.on("GET", kPath, FakeResponse::json(Json{{"message", "Board down"}}, 500));
    open();
    ASSERT_TRUE(settled());
    ASSERT_NE(child<QWidget>(QStringLiteral("board-error")), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("board-error-text"))->text(), "Board down");
    EXPECT_EQ(child<QWidget>(QStringLiteral("saved-data-warning")), nullptr);

    // Registering the path again replaces the failure, so the retry below succeeds.
    revaveServer.on("GET", kPath, FakeResponse::json(boardReply({1, 2})));
    click(QStringLiteral("board-error-retry"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(child<QWidget>(QStringLiteral("board-error")), nullptr);
    ASSERT_NE(screen->board(), nullptr);

    // No connection: the board stays under the warning.
    FakeResponse dropped;
    dropped.dropConnection = true;
    revaveServer.on("GET", kPath, dropped);
    // A change that changes nothing still starts a load, which makes it a plain reload.
    screen->set([](TaskBoardQuery &) {});
    ASSERT_TRUE(settled());
    EXPECT_NE(child<QWidget>(QStringLiteral("saved-data-warning")), nullptr);
    EXPECT_NE(child<QWidget>(QStringLiteral("tasks-list-card")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("board-error")), nullptr);

    // Access lost: the board goes, the error box shows.
    for (int status : {401, 403}) {
        // Each round first brings a good board back, because the check is that a board already on
        // show is taken away.
        revaveServer.on("GET", kPath, FakeResponse::json(boardReply({1})));
        screen->set([](TaskBoardQuery &) {});
        ASSERT_TRUE(settled());
        revaveServer.on("GET", kPath, FakeResponse::json(Json{{"error", "denied"}}, status));
        screen->set([](TaskBoardQuery &) {});
        ASSERT_TRUE(settled());
        // Unlike a lost connection, a refused one must not leave the old data readable.
        EXPECT_EQ(screen->board(), nullptr) << status;
        EXPECT_NE(child<QWidget>(QStringLiteral("board-error")), nullptr) << status;
        // The next round needs a session again before it can load a board.
        if (status == 401) signIn();  // the expired session was reported
    }
}

TEST_F(RevaveTasksScreenTest, RefreshesEvery60sWhileShownAndOnceOnReturn) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1})); });
    RetainedStack stack;
    // The stack owns the page that its factory creates, so the test keeps just a weak pointer to
    // it.
    QPointer<RevaveTasksScreen> board;
    stack.setPages({{"tasks", [&] { return board = new RevaveTasksScreen; }}, {"chats", [] { return new QWidget; }}});
    stack.resize(600, 800);
    stack.setCurrent(QStringLiteral("tasks"));
    stack.show();
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    // The first load has to finish before the time is counted, so that the 60 s below concern the
    // refresh alone.
    ASSERT_TRUE(pumpUntil([&] { return !board->loading(); }));
    // One second short of the interval nothing may be sent; the next second brings the second
    // request.
    advance(59s);
    EXPECT_EQ(requests(), 1u);
    advance(1s);
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    ASSERT_TRUE(pumpUntil([&] { return !board->loading(); }));

    stack.setCurrent(QStringLiteral("chats"));
    // Three whole intervals pass while another page is shown.
    advance(180s);
    pumpEvents();
    EXPECT_EQ(requests(), 2u) << "hidden: nothing";
    stack.setCurrent(QStringLiteral("tasks"));
    advance(0ms);
    ASSERT_TRUE(revaveServer.waitForRequests(3));
    // Leaves time for an unwanted extra request to show up before the count is compared.
    pumpUntil([] { return false; }, 100ms);
    // The three missed intervals are not made up for: the count goes from 2 to 3.
    EXPECT_EQ(requests(), 3u) << "once on return";
}

TEST_F(RevaveTasksScreenTest, KpiCellsAndTabCounts) {
    revaveServer.on("GET", kPath, FakeResponse::json(boardReply({1, 2})));
    open();
    // open() does not pump events, so the answer cannot have been handled yet and the cell shows
    // 0.
    EXPECT_EQ(child<detail::Kpi>(QStringLiteral("tasks-kpi-overdue"))->value(), 0) << "no board yet";
    ASSERT_TRUE(settled());
    const struct {
        const char *key;
        qint64 value;
    } cells[] = {{"overdue", 2}, {"today", 1}, {"next7", 5}, {"done_month", 9}};
    // The values are the ones in the answer, not counts of the two tasks: next7 shows 5.
    for (const auto &c : cells) EXPECT_EQ(child<detail::Kpi>(QStringLiteral("tasks-kpi-") + QLatin1String(c.key))->value(), c.value);
    EXPECT_EQ(child<detail::TabItem>(QStringLiteral("tasks-tab-mine"))->countText(), "3");
    // A count of zero is shown as "0" rather than left blank.
    EXPECT_EQ(child<detail::TabItem>(QStringLiteral("tasks-tab-team"))->countText(), "0");
    // The completed cell takes no taps.
    EXPECT_TRUE(child<QWidget>(QStringLiteral("tasks-kpi-done_month"))->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(child<detail::OutlineBtn>(QStringLiteral("tasks-filters"))->active());
    // The checks after this do not wait for the answer: the cell and the filters button must
    // follow the query at once.
    screen->set([](TaskBoardQuery &q) { q.dueBucket = QStringLiteral("today"); });
    EXPECT_TRUE(child<detail::Kpi>(QStringLiteral("tasks-kpi-today"))->active());
    EXPECT_TRUE(child<detail::OutlineBtn>(QStringLiteral("tasks-filters"))->active());
}

// The list tab reads the board's own label, else "Lista" in every language.
TEST_F(RevaveTasksScreenTest, TheListTabReadsTheBoardsLabelElseLista) {
    // An empty label from the board counts as no label, and the language of the app changes
    // neither result.
    const struct {
        const char *lang;
        Json labels;
        const char *label;
    } cases[] = {
        {"en", Json::object(), "Lista"},
        {"ja", Json::object(), "Lista"},
        {"pt", Json{{"view_list", ""}}, "Lista"},
        {"ja", Json{{"view_list", "一覧"}}, "一覧"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.labels.dump());
        AppLang::code().set(QString::fromLatin1(c.lang));
        revaveServer.setFallback([labels = c.labels](const RecordedRequest &) {
            return FakeResponse::json(boardReply({1}, Json{{"labels", labels}}));
        });
        // A board saved by the case before would bring its own label and spoil the "no board yet"
        // check.
        OfflineSnapshots::clearMemory();
        open();
        EXPECT_EQ(child<detail::ViewTab>(QStringLiteral("tasks-view-list"))->label(), "Lista") << "no board yet";
        ASSERT_TRUE(settled());
        EXPECT_EQ(child<detail::ViewTab>(QStringLiteral("tasks-view-list"))->label(), QString::fromUtf8(c.label));
    }
}

TEST(TaskBoardRulesTest, FiltersActiveAndVisibility) {
    // Where and whose tasks are shown does not count as a filter, while search, priority, due
    // bucket, archive and status do. The search counts after trimming, so blanks alone leave the
    // filters inactive.
    const struct {
        const char *name;
        std::function<void(TaskBoardQuery &)> change;
        bool active;
    } cases[] = {
        {"defaults", [](TaskBoardQuery &) {}, false},
        {"tab, period, view, person, department, month", [](TaskBoardQuery &q) {
             q.tab = "team"; q.period = "daily"; q.view = "kanban"; q.assignedUserId = 3; q.department = "x"; q.cronMonth = "2026-02";
         }, false},
        {"blank search", [](TaskBoardQuery &q) { q.query = "  "; }, false},
        {"search", [](TaskBoardQuery &q) { q.query = " a "; }, true},
        {"priority", [](TaskBoardQuery &q) { q.priority = "high"; }, true},
        {"due", [](TaskBoardQuery &q) { q.dueBucket = "later"; }, true},
        {"archive", [](TaskBoardQuery &q) { q.archive = "all"; }, true},
        {"status", [](TaskBoardQuery &q) { q.status = "doing"; }, true},
    };
    for (const auto &c : cases) {
        // A fresh query for each case, so that a change does not leak into the next one.
        TaskBoardQuery q;
        c.change(q);
        EXPECT_EQ(q.filtersActive(), c.active) << c.name;
    }

    const QList<WorkTask> tasks = {WorkTask(Json{{"id", 1}}), WorkTask(Json{{"id", 2}}), WorkTask(Json{{"id", 3}})};
    auto ids = [](const QList<WorkTask> &list) {
        QList<qint64> out;
        for (const WorkTask &t : list) out << t.id();
        return out;
    };
    // Task 2 is the completed one. It is hidden under "open" and "doing", whose lists it no longer
    // belongs to, and stays under "all" and "done".
    const struct {
        const char *status;
        QList<qint64> shown;
    } visibility[] = {{"open", {1, 3}}, {"doing", {1, 3}}, {"all", {1, 2, 3}}, {"done", {1, 2, 3}}};
    for (const auto &v : visibility) {
        const TaskVisibility rule{QString::fromLatin1(v.status), {2}};
        EXPECT_EQ(ids(rule.visible(tasks)), v.shown) << v.status;
        // The answer for a single id must agree with the filtered list.
        EXPECT_EQ(rule.shown(2), v.shown.contains(2)) << v.status;
    }
}

TEST(TaskBoardRulesTest, TheQueryInItsOrder) {
    // Sets nearly every field, then compares the whole list, so the test fixes the order as well
    // as the content. The search loses its outer blanks, from "  report " to "report", and the
    // department is sent because its tab is active.
    TaskBoardQuery q;
    q.tab = QStringLiteral("departments");
    q.priority = QStringLiteral("high");
    q.dueBucket = QStringLiteral("today");
    q.query = QStringLiteral("  report ");
    q.assignedUserId = 5;  // not on the team tab: not sent
    q.department = QStringLiteral("ops");
    q.cronMonth = QStringLiteral("2026-01");
    EXPECT_EQ(q.params(), (WorkQuery{{"tab", "departments"}, {"period", "all"}, {"view", "list"}, {"status", "open"},
                                     {"priority", "high"}, {"due_bucket", "today"}, {"archive", "hide"}, {"q", "report"},
                                     {"department", "ops"}, {"cron_month", "2026-01"}}));
    // The recurring tab has no board of its own to ask for, so the request names "mine".
    q.tab = QStringLiteral("recurring");
    EXPECT_EQ(q.params().first().second, "mine");
}

TEST_F(RevaveTasksScreenTest, CompletedTasksLeaveAnOpenListUntilTheNextBoard) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1, 2, 3})); });
    open();
    ASSERT_TRUE(settled());
    // Tasks 2 and 3 are completed on the page, and the completion of 3 is still under way.
    screen->doneIds() = {2, 3};
    screen->completingIds() = {3};
    // The sets were changed directly through their references, so the page has to be told to
    // rebuild.
    screen->rebuild();
    auto *list = child<TaskListCard>(QStringLiteral("tasks-list-card"));
    // Under the default "open" status just task 1 is left of the three.
    EXPECT_EQ(list->model()->count(), 1);
    screen->set([](TaskBoardQuery &q) { q.status = QStringLiteral("all"); });
    // Checked before the new board is awaited: the change of status alone brings the tasks back.
    // The pointer was taken before the change, so the list card must outlive the rebuild.
    EXPECT_EQ(list->model()->count(), 3) << "kept in an all list";
    ASSERT_TRUE(settled());
    // The new board replaces what the page remembered: 2 is dropped, while 3 stays because its
    // completion has not been answered yet.
    EXPECT_EQ(screen->doneIds(), (QSet<qint64>{3})) << "only completions still in flight stay hidden";
}

TEST_F(RevaveTasksScreenTest, TheTableFrom900Pixels) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1, 2})); });
    // The two widths on either side of the limit, so a limit that is off by one pixel fails.
    for (const int width : {899, 900}) {
        SCOPED_TRACE(width);
        open(width);
        ASSERT_TRUE(settled());
        const bool wide = width >= 900;
        EXPECT_EQ(screen->wide(), wide);
        EXPECT_EQ(child<QAppBar>(QStringLiteral("tasks-app-bar")) != nullptr, !wide);
        EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-title")) != nullptr, wide);
        auto *list = child<TaskListCard>(QStringLiteral("tasks-list-card"));
        EXPECT_EQ(list->wide(), wide);
        // The table header exists in both forms and is merely hidden in the narrow one, so the
        // check is on visibility and not on presence.
        EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-table-header"))->isVisible(), wide);
    }
    // No task under the filters: the empty text, under the table header.
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({})); });
    // The page left by the loop is the 900 px one, which is why the table header is expected
    // below.
    screen->set([](TaskBoardQuery &q) { q.priority = QStringLiteral("high"); });
    ASSERT_TRUE(settled());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("tasks-empty"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("tasks-empty"))->text(), "No tasks match the current filters.");
    EXPECT_TRUE(child<QWidget>(QStringLiteral("tasks-table-header"))->isVisible());
}

// New task stands in the header only with a board that allows creating:
// labelled in the wide header card, icon-only in the narrow app bar; it
// opens the create page.
TEST_F(RevaveTasksScreenTest, NewTaskOnlyWhenTheBoardAllowsCreating) {
    // The tested page stands outside this navigator; the navigator is the root so that the create
    // page opened by the button lands in it.
    framework::Navigator nav;
    nav.resize(1000, 800);
    nav.makeRoot();
    // Gives pop() at the end of each round a page to go back to.
    framework::detach(nav.push(new QWidget, QStringLiteral("home")));
    nav.show();
    const struct {
        int width;
        bool create;
    } cases[] = {{899, true}, {900, true}, {899, false}, {900, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.create ? " create" : " no create"));
        revaveServer.setFallback([create = c.create](const RecordedRequest &) {
            // Replaces the default caps, which allow creating, so `create` alone decides.
            return FakeResponse::json(boardReply({1}, Json{{"caps", {{"create", create}}}}));
        });
        // Otherwise the board saved by an earlier case could show the button before the answer
        // arrives.
        OfflineSnapshots::clearMemory();
        open(c.width);
        EXPECT_EQ(child<QWidget>(QStringLiteral("tasks-create")), nullptr) << "no board yet";
        ASSERT_TRUE(settled());
        auto *button = child<detail::FilledBtn>(QStringLiteral("tasks-create"));
        ASSERT_EQ(button != nullptr, c.create);
        if (!button) continue;
        const bool wide = c.width >= 900;
        EXPECT_EQ(button->text(), wide ? QStringLiteral("New task") : QString());
        auto *bar = child<QAppBar>(QStringLiteral("tasks-app-bar"));
        // In the wide form there is no app bar, so the left side is false, as is !wide.
        EXPECT_EQ(bar && bar->isAncestorOf(button), !wide);
        // Its face stands at least 6 px after the filters button, also among the bar's packed actions.
        pumpEvents();
        auto *filters = button->parentWidget()->findChild<QWidget *>(QStringLiteral("tasks-filters"), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(filters && filters->isVisible());
        // The coloured face fills the contents rect, not the whole widget, so the gap is measured
        // from there to the right edge of the filters button.
        const int faceLeft = button->mapTo(button->window(), button->contentsRect().topLeft()).x();
        EXPECT_GE(faceLeft - filters->mapTo(button->window(), QPoint(filters->width(), 0)).x(), 6);
        const QImage drawn = button->grab().toImage();
        // Looks at the painted result as well: 3 px outside the face must not have the fill
        // colour, and 3 px inside must.
        EXPECT_NE(drawn.pixelColor(button->contentsRect().left() - 3, drawn.height() / 2), QColor(0x25, 0x63, 0xEB));
        EXPECT_EQ(drawn.pixelColor(button->contentsRect().left() + 3, drawn.height() / 2), QColor(0x25, 0x63, 0xEB));
        button->click();
        ASSERT_TRUE(pumpUntil([&] { return qobject_cast<TaskCreateScreen *>(nav.currentPage()) != nullptr; }));
        nav.pop();
        pumpEvents();
    }
}

TEST_F(RevaveTasksScreenTest, TheRowMenuOpensWhereTheRowsButtonWasClicked) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardReply({1, 2, 3})); });
    // One narrow and one wide width, since the row's button stands in a different layout in each.
    for (const int width : {700, 1100}) {
        SCOPED_TRACE(width);
        open(width);
        ASSERT_TRUE(settled());
        pumpEvents();
        QListView *rows = child<TaskListCard>(QStringLiteral("tasks-list-card"))->rows();
        auto *delegate = qobject_cast<TaskRowDelegate *>(rows->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        // The delegate computes the button's place from the row's rectangle, so there is no child
        // widget to look up. Index 1 is the second row, away from the corners of the list.
        const QPoint click = delegate->menuButtonRect(rows->visualRect(rows->model()->index(1, 0))).center();
        const QPoint at = rows->viewport()->mapTo(screen->window(), click);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, click);
        pumpEvents();
        // Searches the widgets of the whole application, because the menu is not looked for under
        // the page.
        QWidget *surface = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("adaptive-menu-surface")) surface = w;
        ASSERT_NE(surface, nullptr);
        const std::optional<QRect> card = popoverGeometry(surface);
        ASSERT_TRUE(card.has_value());
        // Beside the second row's button, not at a corner of the list: a
        // corner of the card at the press (flipped to fit the window).
        const int dx = std::max({0, card->left() - at.x(), at.x() - card->right()});
        // The distance is 0 while the press lies within the card's span and otherwise the gap to
        // the nearer edge: a card whose top is at 300 with a press at 297 gives 3.
        const int dy = std::max({0, card->top() - at.y(), at.y() - card->bottom()});
        EXPECT_LE(dx + dy, 4) << "card " << card->x() << "," << card->y() << " press " << at.x() << "," << at.y();
        // Closes the menu, so the next width does not find this surface again.
        QTest::keyClick(surface, Qt::Key_Escape);
        pumpEvents();
    }
}

// A clicked control that a rebuild takes away must not hand the focus down
// the chain: the page would jump to whichever widget of the old view takes it.
TEST_F(RevaveTasksScreenTest, AViewOrMonthChangeKeepsThePageWhereItWas) {
    // Twelve items make each view taller than the 500 px window; without a scroll range the test
    // would prove nothing, which is asserted in the loop.
    Json items = Json::array();
    for (int id = 1; id <= 12; ++id) items.push_back({{"id", id}, {"secondary", false}});
    const Json kanban = Json::array({{{"user_id", 4}, {"name", "Bo"}, {"items", items}}});
    revaveServer.setFallback([kanban](const RecordedRequest &) {
        return FakeResponse::json(boardReply({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{"kanban", kanban}}));
    });
    // The board in a window with more below it, as in the app.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    screen = std::make_unique<RevaveTasksScreen>();
    column->addWidget(screen.get());
    // The window owns the screen from here, also when an assertion ends the test early.
    const auto owned = qScopeGuard([this] { (void)screen.release(); });
    // A widget after the board that accepts focus, so the focus has somewhere to go when a clicked
    // control disappears.
    column->addWidget(new QLineEdit);
    window.resize(1100, 500);
    window.show();
    ASSERT_TRUE(settled());
    // A widget gets keyboard focus only in the active window, and the test depends on the click
    // moving the focus.
    QApplication::setActiveWindow(&window);
    QScrollBar *bar = child<QScrollArea>(QStringLiteral("tasks-scroll"))->verticalScrollBar();
    // The order matters: the timeline button is pressed while the cronograma view is open, and the
    // later steps go back through the other views.
    for (const char *control : {"tasks-view-kanban", "tasks-view-cronograma", "timeline-next", "tasks-view-kanban", "tasks-view-list"}) {
        SCOPED_TRACE(control);
        pumpEvents();
        ASSERT_GT(bar->maximum(), 0);
        ASSERT_EQ(bar->value(), 0);
        auto *button = child<QWidget>(QString::fromLatin1(control));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());  // takes the focus, as a user's click does
        // Checked right after the click and again once the load has settled, because the page can
        // be rebuilt at either moment.
        EXPECT_EQ(bar->value(), 0);
        ASSERT_TRUE(settled());
        pumpEvents();
        EXPECT_EQ(bar->value(), 0);
    }
}

} // namespace
} // namespace zelto::test
