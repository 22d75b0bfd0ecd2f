// The task detail screen over the engine's task list and a fake back office:
// the saved-edit overlay, the status advance through the engine, the
// comments on the wire (list, post, failures), a task the engine does not
// hold, and an engine-local task.

#include "zelto/screens/tasks/task_detail_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/common.h"

#include "framework/fitted_lines.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Runs the detail page on two sources at once: the task comes from the engine's list, which tests
// replace with tasks.force(), while comments and the right to edit come from the fake server. The
// usual order is to fill the engine, set the answers, open the page, and then compare labels and
// buttons with the requests recorded. Forcing a new list while the page is open plays an engine
// update, so the page must follow it without being reopened. The merge case needs neither page nor
// server.
const char *kDetailComments = "/api/mobile/task_comment.php";
const char *kDetailEditForm = "/api/mobile/task_edit.php";
const char *kDetailTasks = "/api/tasks.php";

// Goes through TaskItem::fromJson(), so the fields are read as they are from a server row. Keys in
// extra replace the defaults or add to them.
TaskItem item(const char *id, const char *status, Json extra = Json::object()) {
    Json m{{"id", id}, {"title", std::string("Task ") + id}, {"status", status}, {"assigned_user_id", 12}, {"assigned_user_name", "Bruno"},
           {"updated_at", "2026-01-10 09:00:00"}, {"priority", "high"}};
    for (auto &[k, v] : extra.items()) m[k] = v;
    return TaskItem::fromJson(m);
}

TEST(TaskDetailMerge, ASavedEditOverlaysItsFieldsOnly) {
    // kind, site_url and start_at have no counterpart in the saved edit, so they show whether the
    // merge leaves the rest of the task alone.
    const TaskItem base = item("9", "DOING", Json{{"kind", "service"}, {"site_url", "https://s.example"}, {"start_at", "2026-01-01"}});
    TaskSaveResult saved;
    saved.title = QStringLiteral("New title");
    saved.description = QStringLiteral("New text");
    saved.priority = QStringLiteral("low");
    saved.dueAt = QStringLiteral("2026-02-01 10:00:00");
    saved.assignedUserName = QStringLiteral("Chloe");
    saved.updatedAt = QStringLiteral("2026-01-20 08:00:00");
    struct Case {
        qint64 assignee;
        // An assignee of 0 means that the edit gives no id: the base's 12 stays, while the name
        // "Chloe" is still taken over. With 14 both change.
        qint64 expectAssignee;
    } cases[] = {{14, 14}, {0, 12}};
    for (const Case &c : cases) {
        saved.assignedUserId = c.assignee;
        const std::optional<TaskItem> m = TaskDetailScreen::merge(base, saved);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->title, saved.title);
        EXPECT_EQ(m->description, saved.description);
        EXPECT_EQ(m->priority, QStringLiteral("low"));
        EXPECT_EQ(m->dueDate, saved.dueAt) << "dueAt lands on due_date";
        EXPECT_EQ(m->assignedUserId, c.expectAssignee);
        EXPECT_EQ(m->assignedUserName, QStringLiteral("Chloe"));
        EXPECT_EQ(m->updatedAt, saved.updatedAt);
        EXPECT_EQ(m->status, QStringLiteral("DOING"));
        EXPECT_EQ(m->kind, QStringLiteral("service"));
        EXPECT_EQ(m->siteUrl, QStringLiteral("https://s.example"));
        EXPECT_EQ(m->startAt, QStringLiteral("2026-01-01"));
        EXPECT_EQ(m->id, QStringLiteral("9"));
    }
    EXPECT_EQ(TaskDetailScreen::merge(base, std::nullopt)->title, QStringLiteral("Task 9"));
    // An edit cannot stand in for a task: without a base there is nothing to show, even when
    // something was saved.
    EXPECT_EQ(TaskDetailScreen::merge(std::nullopt, saved), std::nullopt);
}

// ChatController::I() is shared by the whole process, so tasks forced in one test would be visible
// in the next. TearDown therefore empties the list as well as restoring the language.
class TaskDetailScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(700, 900);
        nav = new framework::Navigator(window.get());
        nav->resize(700, 900);
        nav->makeRoot();
        // A page below the detail page, so that open() has a current page to start from and a
        // later pop() returns to something.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
    }
    void TearDown() override {
        // The pages are destroyed before the engine's list is emptied; otherwise an open page
        // would still react to that change during teardown.
        window.reset();
        pumpEvents();
        ChatController::I().tasks.force({});
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    void open(const QString &id) {
        framework::detach(TaskDetailScreen::open(nav->currentPage(), id));
        ASSERT_TRUE(pumpUntil([&] { return qobject_cast<TaskDetailScreen *>(nav->currentPage()) != nullptr; }));
        screen = qobject_cast<TaskDetailScreen *>(nav->currentPage());
    }
    template <typename T>
    T *find(const char *name) const {
        return screen ? screen->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char *name) {
        auto *b = find<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pumpEvents();
    }
    QString text(const char *name) const {
        auto *l = find<QLabel>(name);
        // The marker separates a label that is missing from one that is there but empty, which a
        // plain empty string would not.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Reads the recorded requests, unlike revaveServer.on(), which sets an answer. Path and method
    // are both compared because the comment path, for one, is used for listing and for posting.
    std::vector<RecordedRequest> on(const char *path, const char *method) const {
        std::vector<RecordedRequest> out;
        for (const auto &r : revaveServer.requests())
            if (r.path == path && r.method == QLatin1String(method)) out.push_back(r);
        return out;
    }

    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    QPointer<TaskDetailScreen> screen;
};

TEST_F(TaskDetailScreenTest, AdvanceMovesTheStatusThroughTheEngine) {
    ChatController::I().tasks.force({item("9", "TODO")});
    revaveServer.on("GET", kDetailComments, FakeResponse::json(Json{{"ok", true}, {"comments", Json::array()}}));
    // can_edit is false here, which is why no edit section is expected below.
    revaveServer.on("GET", kDetailEditForm, FakeResponse::json(Json{{"ok", true}, {"task", {{"id", 9}}}, {"can_edit", false}}));
    revaveServer.on("POST", kDetailTasks, FakeResponse::json(Json{{"ok", true}}));
    open(QStringLiteral("9"));
    // The edit form's request marks the point from which the page's loads are under way; the
    // checks on missing sections would mean little before it.
    ASSERT_TRUE(pumpUntil([&] { return on(kDetailEditForm, "GET").size() == 1; }));
    EXPECT_EQ(find<QPushButton>("task-detail-advance")->text(), QStringLiteral("Mark as in progress"));
    EXPECT_EQ(find<QWidget>("task-detail-comments"), nullptr) << "no comments, no writing, no error: no block";
    EXPECT_EQ(find<QWidget>("task-detail-edit"), nullptr);

    click("task-detail-advance");
    ASSERT_TRUE(pumpUntil([&] { return on(kDetailTasks, "POST").size() == 1; }));
    EXPECT_EQ(on(kDetailTasks, "POST")[0].formValue(QStringLiteral("status")), QStringLiteral("doing"));
    // Read as soon as the request is recorded, without waiting for its answer. The button already
    // offers the step after the new status.
    EXPECT_EQ(find<QPushButton>("task-detail-advance")->text(), QStringLiteral("Mark as done"));
    click("task-detail-advance");
    ASSERT_TRUE(pumpUntil([&] { return on(kDetailTasks, "POST").size() == 2; }));
    EXPECT_EQ(on(kDetailTasks, "POST")[1].formValue(QStringLiteral("status")), QStringLiteral("done"));
    // Nothing follows "done", so the button disappears and the completion banner takes over.
    EXPECT_EQ(find<QPushButton>("task-detail-advance"), nullptr);
    ASSERT_NE(find<QWidget>("task-detail-banner"), nullptr);
    // Only the start is compared, since the rest is a moment that this test does not fix.
    EXPECT_TRUE(text("task-detail-completed-at").startsWith(QStringLiteral("on ")));
}

TEST_F(TaskDetailScreenTest, CommentsAreListedPostedAndRefetched) {
    // The task has no site_url, so a site button can come only from the link inside this
    // description.
    ChatController::I().tasks.force({item("9", "DOING", Json{{"description", "See https://x.example/doc) for more"}})});
    revaveServer.on("GET", kDetailComments,
                    FakeResponse::json(Json{{"ok", true},
                                            {"comments", {{{"id", 1}, {"body", "First"}, {"author", "Bruno"}, {"created_at", "2026-01-10 09:00:00"}},
                                                          {{"id", 2}, {"body", "Mine"}, {"author", ""}, {"mine", true}}}},
                                            {"can_write", true}}));
    revaveServer.on("GET", kDetailEditForm, FakeResponse::json(Json{{"ok", true}, {"task", {{"id", 9}}}, {"can_edit", true}}));
    open(QStringLiteral("9"));
    // canEdit() turns true with the edit form's answer. The comments are read next without a wait
    // of their own, so they must have arrived by then too.
    ASSERT_TRUE(pumpUntil([&] { return screen->canEdit(); }));
    EXPECT_EQ(screen->comments().size(), 2);
    EXPECT_NE(find<QWidget>("task-detail-edit"), nullptr);
    EXPECT_NE(find<QPushButton>("task-detail-edit-button"), nullptr);
    EXPECT_NE(find<QPushButton>("task-detail-site"), nullptr) << "the description's link stands in for a site";
    EXPECT_EQ(screen->findChildren<QWidget *>(QStringLiteral("task-comment")).size(), 2);
    ASSERT_EQ(on(kDetailComments, "GET").size(), 1u);
    EXPECT_EQ(on(kDetailComments, "GET")[0].queryValue(QStringLiteral("task_id")), QStringLiteral("9"));

    auto *input = find<QPlainTextEdit>("task-detail-comment-input");
    input->setPlainText(QStringLiteral("   "));
    pumpEvents();
    EXPECT_FALSE(find<QPushButton>("task-detail-send")->isEnabled()) << "blanks only";

    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403);
    // Holds the refusal back long enough to see the page in its sending state, with the button
    // disabled.
    refused.delay = 300ms;
    revaveServer.on("POST", kDetailComments, refused);
    input->setPlainText(QStringLiteral("  Looks good  "));
    pumpEvents();
    click("task-detail-send");
    EXPECT_TRUE(screen->sending());
    EXPECT_FALSE(find<QPushButton>("task-detail-send")->isEnabled());
    // The answer's delay runs from its arrival: the clock moves once the comment is there.
    ASSERT_TRUE(pumpUntil([&] { return !on(kDetailComments, "POST").empty(); }));
    advance(300ms);
    ASSERT_TRUE(pumpUntil([&] { return !screen->sending(); }));
    EXPECT_EQ(text("task-detail-comments-error"), QStringLiteral("You do not have permission to view this."));
    // A failed comment stays exactly as typed, outer blanks included; they are removed from the
    // request and not from the field.
    EXPECT_EQ(find<QPlainTextEdit>("task-detail-comment-input")->toPlainText(), QStringLiteral("  Looks good  ")) << "the text is kept";
    EXPECT_TRUE(find<QPushButton>("task-detail-send")->isEnabled());

    // The answer holds just an id, so the page cannot build the new comment from it and has to
    // fetch the list again.
    revaveServer.on("POST", kDetailComments, FakeResponse::json(Json{{"ok", true}, {"id", 3}}));
    revaveServer.on("GET", kDetailComments,
                    FakeResponse::json(Json{{"ok", true}, {"comments", {{{"body", "First"}}, {{"body", "Looks good"}}, {{"body", "x"}}}}, {"can_write", true}}));
    click("task-detail-send");
    ASSERT_TRUE(pumpUntil([&] { return !screen->sending() && screen->comments().size() == 3; }));
    const auto posts = on(kDetailComments, "POST");
    ASSERT_EQ(posts.size(), 2u);
    // The id goes out as the number 9 although the engine holds it as the text "9", and the body
    // is trimmed. This is the second POST; the first was the refused one.
    EXPECT_EQ(posts[1].json->dump(), Json({{"task_id", 9}, {"body", "Looks good"}}).dump());
    EXPECT_EQ(posts[1].queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
    // The error of the refused attempt must not outlast a successful one. It also makes the next
    // wait meaningful, since any error seen there is new.
    EXPECT_EQ(screen->commentsError(), std::nullopt);
    EXPECT_EQ(find<QPlainTextEdit>("task-detail-comment-input")->toPlainText(), QString());

    revaveServer.on("POST", kDetailComments, FakeResponse::json(Json{{"ok", false}, {"error", "not_task_owner"}, {"message", "Only the owner."}}));
    find<QPlainTextEdit>("task-detail-comment-input")->setPlainText(QStringLiteral("Again"));
    pumpEvents();
    click("task-detail-send");
    ASSERT_TRUE(pumpUntil([&] { return !screen->sending() && screen->commentsError(); }));
    EXPECT_EQ(screen->comments().size(), 3) << "a 2xx refusal is no posted comment";
    EXPECT_EQ(on(kDetailComments, "GET").size(), 2u) << "and nothing is fetched again";
}

// The engine's task list changes while the user reads far down and types a
// comment: the page stays where it was, the comment keeps the keyboard, and
// the field is as high as its lines under its own font, without a scroll bar.
TEST_F(TaskDetailScreenTest, ACommentBeingTypedKeepsItsPlaceAndTheKeyboardWhenTheTasksChange) {
    // Low enough that eight comments overflow the page; the assertion on the scroll range below
    // guards this assumption.
    window->resize(700, 420);
    nav->resize(700, 420);
    Json comments = Json::array();
    for (int i = 0; i < 8; ++i) comments.push_back({{"id", i + 1}, {"body", "Comment " + std::to_string(i)}, {"author", "Bruno"}});
    ChatController::I().tasks.force({item("9", "TODO")});
    revaveServer.on("GET", kDetailComments, FakeResponse::json(Json{{"ok", true}, {"comments", comments}, {"can_write", true}}));
    revaveServer.on("GET", kDetailEditForm, FakeResponse::json(Json{{"ok", true}, {"task", {{"id", 9}}}, {"can_edit", false}}));
    open(QStringLiteral("9"));
    // Waits for the send button too, because the comment field is looked up right after and
    // appears with the right to write.
    ASSERT_TRUE(pumpUntil([&] { return screen->comments().size() == 8 && find<QPushButton>("task-detail-send"); }));
    pumpEvents();
    auto *input = find<QPlainTextEdit>("task-detail-comment-input");
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->verticalScrollBar()->isVisible()) << "one empty line needs no scrolling";
    // The room needed for one line: its height under the field's own font plus the document's
    // margin above and below.
    EXPECT_GE(input->viewport()->height(), input->fontMetrics().height() + 2 * int(input->document()->documentMargin()));

    auto *scroll = screen->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the page must scroll for this case";
    bar->setValue(bar->maximum());
    const int place = bar->value();
    // Qt gives the keyboard focus to a widget only in an active window, so the window is activated
    // first.
    QApplication::setActiveWindow(window.get());
    input->setFocus();
    ASSERT_TRUE(pumpUntil([&] { return input->hasFocus(); }));
    // Typed into whatever holds the focus, as a real keyboard would do, so a lost focus shows up
    // as lost text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("All fine"));

    TaskItem changed = item("9", "TODO");
    changed.updatedAt = QStringLiteral("2026-01-11 10:00:00");
    // Changes the shown task's update time and adds a second task, so both the list and the open
    // task differ and the page has a reason to refresh.
    ChatController::I().tasks.force({changed, item("10", "TODO")});
    pumpEvents();
    EXPECT_EQ(bar->value(), place) << "the page keeps its place";
    // Compares the pointer, so the field has to be the same widget and not a new one with its text
    // copied over.
    EXPECT_EQ(QApplication::focusWidget(), input) << "the keyboard stays in the comment";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" here"));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("All fine here")) << "nothing typed after the change is lost";

    const int oneLine = input->height();
    // Six lines against a limit of four: the field grows to the four-line height and then shows
    // its scroll bar.
    input->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf"));
    pumpEvents();
    EXPECT_GT(input->height(), oneLine);
    EXPECT_EQ(input->height(), framework::fittedHeight(input, 1, 4)) << "at most four lines, then it scrolls";
    EXPECT_TRUE(input->verticalScrollBar()->isVisible());
}

TEST_F(TaskDetailScreenTest, ACommentFetchFailureShowsTheHeadingAndTheErrorWithoutAnInput) {
    ChatController::I().tasks.force({item("9", "TODO")});
    // Both loads fail, each in its own way. The comment error is displayed, while the failed edit
    // form shows only as canEdit() being false.
    revaveServer.on("GET", kDetailComments, FakeResponse::json(Json{{"ok", false}}, 404));
    revaveServer.on("GET", kDetailEditForm, FakeResponse::json(Json{{"ok", false}}, 500));
    open(QStringLiteral("9"));
    ASSERT_TRUE(pumpUntil([&] { return on(kDetailEditForm, "GET").size() == 1; }));
    pumpEvents();
    EXPECT_NE(find<QWidget>("task-detail-comments"), nullptr);
    EXPECT_EQ(text("task-detail-comments-error"), QStringLiteral("Not found."));
    // can_write never arrived, so no way to write is offered.
    EXPECT_EQ(find<QPushButton>("task-detail-send"), nullptr);
    EXPECT_FALSE(screen->canEdit());
}

// The first case finds the task with the single fetch. The second gets a 404, falls back to
// reloading the list, and gives up when the task is not there either.
TEST_F(TaskDetailScreenTest, ATaskTheEngineLacksIsAskedForThenShownOrNotFound) {
    struct Case {
        FakeResponse single;
        bool found;
    } cases[] = {
        {FakeResponse::json(Json{{"ok", true}, {"task", {{"id", "31"}, {"title", "Fetched task"}, {"status", "todo"}}}}), true},
        {FakeResponse::json(Json{{"ok", false}}, 404), false},
    };
    for (Case &c : cases) {
        // The requests are cleared because the waits below search the whole record and would
        // otherwise be satisfied by the previous case.
        revaveServer.clearRequests();
        // The engine must lack the task at the start of each case, or the page would have no
        // reason to ask for it.
        ChatController::I().tasks.force({});
        c.single.delay = 400ms;
        // Captures a copy of the case, so the delay has to be set before this line.
        revaveServer.setFallback([c](const RecordedRequest &r) {
            // One path serves both requests: with an id in the query it is the single task,
            // without one it is the list.
            if (r.path == kDetailTasks && !r.queryValue(QStringLiteral("id")).isEmpty()) return c.single;
            if (r.path == kDetailTasks) return FakeResponse::json(Json{{"tasks", Json::array()}});
            return FakeResponse::json(Json{{"ok", true}});
        });
        open(QStringLiteral("31"));
        pumpEvents();
        // The reply is still held back, so the page must show that it is waiting and not yet claim
        // that the task does not exist.
        EXPECT_TRUE(screen->ensuring());
        EXPECT_NE(find<Spinner>("task-detail-spinner"), nullptr);
        // The answer's delay runs from its arrival: the clock moves once the task was asked for.
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto &r : revaveServer.requests())
                if (r.path == kDetailTasks && !r.queryValue(QStringLiteral("id")).isEmpty()) return true;
            return false;
        }));
        advance(400ms);
        ASSERT_TRUE(pumpUntil([&] { return !screen->ensuring(); }));
        EXPECT_EQ(screen->task().has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(text("task-detail-title"), QStringLiteral("Fetched task"));
        } else {
            EXPECT_NE(find<QWidget>("task-detail-not-found"), nullptr);
            bool refreshed = false;
            // A limit of 600 in the query is what tells the list reload from the single fetch on
            // the same path.
            for (const auto &r : revaveServer.requests()) refreshed |= r.path == kDetailTasks && r.queryValue(QStringLiteral("limit")) == u"600";
            EXPECT_TRUE(refreshed) << "the list is reloaded when the single fetch gives nothing";
        }
        nav->pop();
        pumpEvents();
    }
    // A task the engine's list drops while shown: "Task not found".
    ChatController::I().tasks.force({item("9", "TODO")});
    open(QStringLiteral("9"));
    // The engine already holds this task, so the title is there without waiting for a reply.
    EXPECT_NE(find<QLabel>("task-detail-title"), nullptr);
    ChatController::I().tasks.force({});
    pumpEvents();
    EXPECT_NE(find<QWidget>("task-detail-not-found"), nullptr);
}

TEST_F(TaskDetailScreenTest, AnEngineLocalTaskAsksNothingButStillAdvances) {
    TaskItem local = item("local-3", "TODO");
    // Set on the finished item and not passed through fromJson(), so the page gets the unfamiliar
    // status exactly as written.
    local.status = QStringLiteral("REVIEW");
    ChatController::I().tasks.force({local});
    open(QStringLiteral("local-3"));
    pumpEvents();
    // The id "local-3" belongs to the engine alone, so neither comments nor the edit form are
    // requested.
    EXPECT_TRUE(revaveServer.requests().empty());
    EXPECT_EQ(find<QWidget>("task-detail-comments"), nullptr);
    EXPECT_EQ(find<QWidget>("task-detail-edit"), nullptr);
    const QList<Pill *> pills = find<QWidget>("task-detail-pills")->findChildren<Pill *>();
    ASSERT_FALSE(pills.isEmpty());
    EXPECT_EQ(pills.first()->text(), QStringLiteral("REVIEW")) << "an unknown status shows as it is";
    // No next step is known for "REVIEW", so the button has a general label; pressing it moves the
    // task straight to DONE.
    EXPECT_EQ(find<QPushButton>("task-detail-advance")->text(), QStringLiteral("Update task"));
    click("task-detail-advance");
    ASSERT_TRUE(pumpUntil([&] { return screen->task() && screen->task()->status == u"DONE"; }));
    EXPECT_TRUE(revaveServer.requests().empty()) << "the engine keeps a local task's status to itself";
}

} // namespace
} // namespace zelto::test
