// Completing a task from the board, against a delayed fake back office: the
// task leaves the open list once confirmed and stays out across a reload
// while its request runs, comes back on a failure (a 2xx "ok": false
// included); a closed board stops silently; the guard after a confirmation;
// the row menu's entries.

#include "zelto/screens/tasks/revave_tasks_screen.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/tasks/task_board_list.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Drives the board through its widgets and its coroutines, and checks a completion from several
// sides: the ids in the list card, the requests the fake server recorded, the page depth and the
// toast. A test sets the server's answers first, opens the board, starts a completion and then
// presses buttons looked up by object name. Replies are held back with a delay and released with
// advance(), so the state between confirmation and answer can be examined. The fixture's navigator
// carries both the board and the dialog, which is why depth 2 means a dialog is open.
const char *kStatusPath = "/api/tasks.php";

Json rowTask(int id, Json extra = Json::object()) {
    Json t{{"id", id}, {"title", "Task " + std::to_string(id)}, {"bucket", "next7"}, {"status", "todo"}};
    for (auto &[k, v] : extra.items()) t[k] = v;
    return t;
}

Json boardOf(Json tasks, bool canEdit = true) {
    return Json{{"ok", true}, {"tasks", std::move(tasks)}, {"caps", {{"edit", canEdit}}}};
}

// The window owns the navigator and the toast host as Qt children, so the raw pointers hold only
// until TearDown resets it. The board is a QPointer because a test may destroy it under a running
// completion.
class TaskCompletionTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language outlives the test, so it is saved here and put back in TearDown. English is
        // forced because the expected toast and menu texts are English.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        nav = new framework::Navigator(window.get());
        nav->resize(700, 800);
        nav->makeRoot();
        toasts = new framework::ToastHost(window.get());
    }
    void TearDown() override {
        // The pages go before the language and the base fixture do, and the pump runs what their
        // destruction left in the event loop.
        window.reset();
        pumpEvents();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    void openBoard() {
        screen = new RevaveTasksScreen;
        framework::detach(nav->push(screen, QStringLiteral("tasks")));
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return screen && !screen->loading(); }));
    }
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        auto *list = screen->findChild<TaskListCard *>(QStringLiteral("tasks-list-card"));
        // A missing card reads the same as an empty one, so a comparison with expected ids fails
        // in both cases instead of crashing.
        if (!list) return ids;
        for (int i = 0; i < list->model()->count(); ++i) ids << list->model()->at(i).id();
        return ids;
    }
    // Searches the board's tasks, not the shown rows, and returns a copy. An unknown id gives a
    // default WorkTask, so a wrong id in a test does not fail here.
    WorkTask taskOf(qint64 id) const {
        for (const WorkTask &t : screen->board()->tasks())
            if (t.id() == id) return t;
        return WorkTask();
    }
    void press(const char *name) {
        // The search starts at the navigator because the dialog is a page of its own. Its button
        // is still found after the board has been deleted.
        auto *b = nav->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pumpEvents();
    }
    std::size_t posts() const {
        std::size_t n = 0;
        // Adds 1 for a matching path and 0 otherwise. The method is not compared, so this counts
        // POSTs as long as board loads use a different path.
        for (const auto &r : revaveServer.requests()) n += r.path == kStatusPath;
        return n;
    }

    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    QPointer<RevaveTasksScreen> screen;
};

TEST_F(TaskCompletionTest, AConfirmedTaskStaysHiddenWhileItsRequestRunsAndComesBackOnFailure) {
    struct Case {
        const char *what;
        FakeResponse reply;
        bool completed;
    } cases[] = {
        {"success", FakeResponse::json(Json{{"ok", true}}), true},
        {"a 4xx with its code", FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403), false},
        {"a 2xx refusal", FakeResponse::json(Json{{"ok", false}, {"error", "task_not_found"}}), false},
    };
    // Answers the board loads. It goes on listing both tasks even after a success, so a row
    // missing from the card was held back by the screen and not dropped by the server.
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardOf(Json::array({rowTask(1), rowTask(2)}))); });
    for (Case &c : cases) {
        c.reply.delay = 2s;
        // The three replies are queued on one path before the first run and are used up in this
        // order, so the order of the cases must match that of the loops.
        revaveServer.on("POST", kStatusPath, c.reply);
    }
    for (const Case &c : cases) {
        openBoard();
        ASSERT_EQ(shownIds(), (QList<qint64>{1, 2})) << c.what;

        // Opening the board has already made requests; counting from here makes base + 1 the
        // completion's own POST.
        const std::size_t base = revaveServer.requests().size();
        // complete() waits for the dialog's answer, so it runs detached. The pump lets the dialog
        // appear before press() looks for its button.
        framework::detach(screen->complete(taskOf(2)));
        pumpEvents();
        press("task-complete-confirm");
        EXPECT_EQ(shownIds(), (QList<qint64>{1})) << c.what << ": hidden at once";
        ASSERT_TRUE(revaveServer.waitForRequests(base + 1)) << c.what;
        const RecordedRequest post = revaveServer.requests().back();
        EXPECT_EQ(post.method, "POST");
        // The id is sent twice, as id and as task_id. The lists are compared in order, so
        // reordering the form fields fails as well.
        EXPECT_EQ(post.form, (QList<QPair<QString, QString>>{{"action", "update_status"}, {"id", "2"}, {"task_id", "2"}, {"status", "done"}}));
        EXPECT_EQ(post.queryValue(QStringLiteral("ui_lang")), "en");

        framework::detach(screen->load());  // a reload while the request runs
        ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); })) << c.what;
        EXPECT_EQ(shownIds(), (QList<qint64>{1})) << c.what << ": still hidden after the reload";

        // Taken before the reply is released, since settling starts a reload of its own. Read
        // later, the number might already include that reload and the wait below would never end.
        const int reloads = screen->loadGeneration();
        advance(2s);
        ASSERT_TRUE(pumpUntil([&] { return !screen->completingIds().contains(2); })) << c.what;
        if (c.completed) {
            EXPECT_EQ(shownIds(), (QList<qint64>{1})) << c.what;
            EXPECT_EQ(toasts->currentText(), "Completed · #2 Task 2") << c.what;
        } else {
            EXPECT_EQ(shownIds(), (QList<qint64>{1, 2})) << c.what << ": shown again";
            EXPECT_FALSE(toasts->currentText().isEmpty()) << c.what << ": the failure is reported";
            EXPECT_FALSE(toasts->currentText().startsWith(QStringLiteral("Completed"))) << c.what;
        }
        ASSERT_TRUE(pumpUntil([&] { return screen->loadGeneration() > reloads && !screen->loading(); })) << c.what << ": the board reloads";
        // Once the reload has answered, the server's list decides again: a confirmed id is not
        // remembered any longer, on success either.
        EXPECT_TRUE(screen->doneIds().isEmpty()) << c.what;
        nav->remove(screen);
        pumpEvents();
        toasts->hideCurrent();
    }
}

TEST_F(TaskCompletionTest, ClosingTheBoardWhileTheDialogIsOpenStopsSilently) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardOf(Json::array({rowTask(1)}))); });
    openBoard();
    framework::detach(screen->complete(taskOf(1)));
    pumpEvents();
    ASSERT_EQ(nav->depth(), 2);
    // Deletes the page directly and leaves the dialog standing, so complete() gets its answer when
    // its board no longer exists.
    delete screen.data();
    press("task-complete-confirm");
    // The condition is never true, so this pumps for the full 50 ms and gives an unwanted POST
    // time to show up.
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(posts(), 0u);
}

TEST_F(TaskCompletionTest, NoSecondCompletionWithin800msOfAConfirmation) {
    revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(boardOf(Json::array({rowTask(1), rowTask(2)}))); });
    revaveServer.on("POST", kStatusPath, FakeResponse::json(Json{{"ok", true}}));
    openBoard();
    framework::detach(screen->complete(taskOf(1)));
    pumpEvents();
    press("task-complete-confirm");
    ASSERT_TRUE(pumpUntil([&] { return posts() == 1; }));
    framework::detach(screen->complete(taskOf(2)));
    pumpEvents();
    EXPECT_EQ(nav->depth(), 1) << "no dialog within the guard";
    // Moves the clock by exactly the guard's length, so a completion at 800 ms must already be
    // accepted.
    advance(800ms);
    framework::detach(screen->complete(taskOf(2)));
    pumpEvents();
    EXPECT_EQ(nav->depth(), 2) << "asked again after it";
}

TEST_F(TaskCompletionTest, ABlockedTaskOnlyExplainsAndTheMenuFollowsTheTask) {
    revaveServer.setFallback([](const RecordedRequest &) {
        // Each row has a different reason against a plain completion: blocked with a source to go
        // to, not permitted, and already done. The board itself is sent with caps.edit false.
        return FakeResponse::json(boardOf(Json::array({rowTask(1, {{"complete_blocked", true}, {"source_url", "https://rv.test/d/1"}, {"source_label", "Quote 7"}}),
                                                     rowTask(2, {{"can_complete", false}}), rowTask(3, {{"status", "done"}})}),
                                        false));
    });
    openBoard();
    const auto values = [&](qint64 id) {
        QStringList v;
        for (const MenuEntry &e : screen->rowMenuEntries(taskOf(id))) v << e.value + QLatin1Char('=') + e.label;
        return v;
    };
    // A blocked task keeps its "done" entry under another label and gains one built from
    // source_label. The other two rows lose "done" altogether.
    EXPECT_EQ(values(1), (QStringList{"open=Open", "done=Complete at the source", "source=Source: Quote 7", "web=Open in REVAVE"}));
    EXPECT_EQ(values(2), (QStringList{"open=Open", "web=Open in REVAVE"}));
    EXPECT_EQ(values(3), (QStringList{"open=Open", "web=Open in REVAVE"}));
    // Blocked is not the same as forbidden: the quick button stays, because pressing it opens the
    // explanation.
    EXPECT_TRUE(screen->canQuickComplete(taskOf(1)));
    EXPECT_EQ(taskDoneTooltip(taskOf(1)), "Complete at the source");

    framework::detach(screen->complete(taskOf(1)));
    pumpEvents();
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_NE(nav->findChild<QPushButton *>(QStringLiteral("task-open-source")), nullptr);
    press("task-dialog-close");
    pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(posts(), 0u) << "a blocked task is never sent";
    EXPECT_TRUE(screen->doneIds().isEmpty());
}

} // namespace
} // namespace zelto::test
