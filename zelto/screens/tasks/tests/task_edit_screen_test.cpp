// The task edit page against a fake back office: the read-only form, the due
// pickers (a due text in the ISO shape included), the assignee picker over
// the form's people, what a save sends and returns to the opener, and the
// error texts of failed loads and saves.

#include "zelto/screens/tasks/task_edit_screen.h"

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The form is loaded with GET and saved with POST on this one path, so code that counts saves has
// to look at the method as well.
const char *kEditFormPath = "/api/mobile/task_edit.php";

// Builds the reply to a form load around `task`. The assignees are 12 and 14 only, and the tests
// rely on those ids, names and departments; `canEdit` false gives the read-only form.
Json formReply(Json task, bool canEdit = true) {
    return Json{{"ok", true},
                {"task", std::move(task)},
                {"can_edit", canEdit},
                {"priorities", {"low", "normal", "high"}},
                {"assignees", {{{"id", 12}, {"name", "Bruno"}, {"department", "Sales"}}, {{"id", 14}, {"name", "Chloe"}, {"department", "Support"}}}}};
}

// The due text has a `T` between date and time, and assignee 30 is deliberately not among the
// people of `formReply`, so both special cases are present in every test that loads this task.
Json baseTask() {
    return Json{{"id", 9}, {"title", "Call the client"}, {"description", "Ask for the plan"}, {"priority", "high"},
                {"due_at", "2026-02-03T09:00:00"}, {"assigned_user_id", 30}, {"assigned_user_name", "Former boss"}};
}

// Runs the page in a real navigator above a plain home page. `open` starts a coroutine that waits
// for the page's result and writes it to `result` and `closed`; the tests then drive the widgets
// by object name and pump the event loop until the state they expect appears.
class TaskEditScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared by the whole process and the expected texts are English, so the
        // old value is kept here for `TearDown` to put back.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(700, 800);
        nav = new framework::Navigator(window.get());
        nav->resize(700, 800);
        nav->makeRoot();
        // A page has to lie under the edit page: `open` uses it as the context, and it is what the
        // navigator returns to after a close.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
    }
    void TearDown() override {
        // The widgets go first, `nav` with them as a child of the window, and the events this
        // leaves behind are pumped before the base fixture is torn down.
        window.reset();
        pumpEvents();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    // Opens the page for `id` as the detail screen does and waits for the form.
    void open(const QString &id = QStringLiteral("9")) {
        // Some tests open the page more than once, so the outcome of the previous round must not
        // be taken for this one.
        result.reset();
        closed = false;
        // The lambda captures nothing on purpose. Its closure dies at the end of this statement
        // while the coroutine lives on, so captures would dangle; parameters are copied into the
        // coroutine's frame.
        framework::detach([](QWidget *context, QString id, TaskEditScreenTest *t) -> QCoro::Task<void> {
            auto page = TaskEditScreen::open(context, id);
            t->result = co_await std::move(page);
            // Set after `result`, so a test that has seen `closed` can read the result.
            t->closed = true;
        }(nav->currentPage(), id, this));
        ASSERT_TRUE(pumpUntil([&] { return qobject_cast<TaskEditScreen *>(nav->currentPage()) != nullptr; }));
        // Remembered because a picker opened later becomes the navigator's current page, while the
        // tests still have to reach the edit page below it.
        current = qobject_cast<TaskEditScreen *>(nav->currentPage());
        // Loading also ends when the load fails, so this wait serves the tests of the retry view
        // too.
        ASSERT_TRUE(pumpUntil([&] { return !screen()->loading(); }));
    }
    TaskEditScreen *screen() const { return current; }
    // In the page, else in what is open above it (pickers, sheets).
    template <typename T>
    T *find(const char *name) const {
        // The edit page is searched first, then the navigator's current page. Null means that
        // neither has a widget of that type and name, which the tests use both to wait for a
        // picker and to check that a row is absent.
        const QString n = QString::fromLatin1(name);
        if (current)
            if (T *w = current->findChild<T *>(n)) return w;
        return nav->currentPage() ? nav->currentPage()->findChild<T *>(n) : nullptr;
    }
    QPushButton *button(const char *name) const { return find<QPushButton>(name); }
    void click(QWidget *w) {
        // The fatal assertion stops the click on a missing widget; it compiles only in a function
        // returning void, as this one does.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }
    QString banner() const {
        auto *b = find<QLabel>("task-edit-banner");
        // A hidden banner counts as no text, even if its label still holds some. The first three
        // characters stand before the message and are cut off.
        return b && b->isVisibleTo(screen()) ? b->text().mid(3) : QString();
    }
    // Filters the server's whole log for the current test on each call, so the count keeps growing
    // when a test opens the page several times.
    std::vector<RecordedRequest> posts() const {
        std::vector<RecordedRequest> out;
        for (const auto &r : revaveServer.requests())
            if (r.path == kEditFormPath && r.method == u"POST") out.push_back(r);
        return out;
    }

    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    // Empty both before the page closes and after a cancel; `closed` tells the two apart.
    std::optional<TaskSaveResult> result;
    bool closed = false;
    // A `QPointer` turns null when the page is deleted, so `find` then skips it instead of using a
    // dangling pointer.
    QPointer<TaskEditScreen> current;
};

TEST_F(TaskEditScreenTest, WithoutEditRightsEverythingButCancelIsDisabled) {
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask(), false)));
    open();
    EXPECT_EQ(banner(), QStringLiteral("You do not have permission to edit tasks."));
    for (const char *name : {"task-edit-bar-save", "task-edit-save", "task-edit-due-pick", "task-edit-due-time", "task-edit-due-clear"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(find<QLineEdit>("task-edit-title")->isEnabled());
    EXPECT_FALSE(find<QPlainTextEdit>("task-edit-description")->isEnabled());
    EXPECT_FALSE(find<PickerField>("task-edit-due")->isEnabled());
    // The assignee field is checked through `tappable()`, the due field above through
    // `isEnabled()`.
    EXPECT_FALSE(find<PickerField>("task-edit-assignee")->tappable());
    for (QPushButton *chip : find<QWidget>("task-edit-priority")->findChildren<QPushButton *>()) EXPECT_FALSE(chip->isEnabled());
    EXPECT_EQ(find<PickerField>("task-edit-assignee")->value(), QStringLiteral("Former boss"))
        << "a current assignee outside the list still shows by name";
    EXPECT_TRUE(button("task-edit-cancel")->isEnabled());
    click(button("task-edit-cancel"));
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    // Meaningful only after the wait for `closed`, since `result` is also empty while the page is
    // still open.
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(TaskEditScreenTest, DuePickersWorkOnAnIsoShapedDueAndKeepItsOtherHalf) {
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask())));
    open();
    // The loaded `2026-02-03T09:00:00` is held with a space in place of the `T`, the form the
    // pickers then change by halves.
    EXPECT_EQ(screen()->dueAt(), QStringLiteral("2026-02-03 09:00:00"));

    click(button("task-edit-due-time"));
    ASSERT_TRUE(pumpUntil([&] { return find<QTimeEdit>("task-time-edit") != nullptr; }));
    EXPECT_EQ(find<QTimeEdit>("task-time-edit")->time(), QTime(9, 0));
    find<QTimeEdit>("task-time-edit")->setTime(QTime(16, 45));
    click(button("task-picker-ok"));
    // Waits for some change rather than for the exact text, so that a wrong value shows up in the
    // next comparison and not just as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return screen()->dueAt() != u"2026-02-03 09:00:00"; }));
    EXPECT_EQ(screen()->dueAt(), QStringLiteral("2026-02-03 16:45:00")) << "the date kept, never \"…T09:00:00 16:45:00\"";

    click(button("task-edit-due-pick"));
    ASSERT_TRUE(pumpUntil([&] { return find<QCalendarWidget>("task-date-calendar") != nullptr; }));
    EXPECT_EQ(find<QCalendarWidget>("task-date-calendar")->selectedDate(), QDate(2026, 2, 3));
    // The month arrows are the icon font's chevrons in the bar's text colour, not the style's green pictures.
    for (const char *arrow : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        // Qt gives the calendar's arrow buttons these object names. The local variable hides the
        // fixture's `button()` inside the loop.
        auto *button = find<QCalendarWidget>("task-date-calendar")->findChild<QToolButton *>(QLatin1String(arrow));
        ASSERT_TRUE(button) << arrow;
        const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
        int green = 0, ink = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Transparent and faint edge pixels say little about the colour and are left out.
                if (c.alpha() < 128) continue;
                ++ink;
                // Green has to lead both other channels by more than 60: (40, 160, 60) counts, a
                // grey of (90, 90, 90) does not.
                if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++green;
            }
        // Without this an empty icon would pass the next check, having no green pixels either.
        EXPECT_GT(ink, 10) << arrow;
        EXPECT_EQ(green, 0) << arrow;
    }
    find<QCalendarWidget>("task-date-calendar")->setSelectedDate(QDate(2026, 2, 10));
    click(button("task-picker-ok"));
    ASSERT_TRUE(pumpUntil([&] { return screen()->dueAt().startsWith(u"2026-02-10"); }));
    EXPECT_EQ(screen()->dueAt(), QStringLiteral("2026-02-10 16:45:00")) << "the time kept";

    click(button("task-edit-due-clear"));
    EXPECT_EQ(screen()->dueAt(), QString());
    // With no due there is no date to attach a time to and nothing to clear, so only the date
    // picker stays enabled.
    EXPECT_FALSE(button("task-edit-due-time")->isEnabled());
    EXPECT_FALSE(button("task-edit-due-clear")->isEnabled());
    EXPECT_TRUE(button("task-edit-due-pick")->isEnabled());
    EXPECT_TRUE(find<PickerField>("task-edit-due")->placeholder());
    EXPECT_EQ(find<PickerField>("task-edit-due")->value(), QStringLiteral("No due date"));

    click(button("task-edit-due-pick"));
    ASSERT_TRUE(pumpUntil([&] { return find<QCalendarWidget>("task-date-calendar") != nullptr; }));
    find<QCalendarWidget>("task-date-calendar")->setSelectedDate(QDate(2026, 3, 1));
    click(button("task-picker-ok"));
    ASSERT_TRUE(pumpUntil([&] { return !screen()->dueAt().isEmpty(); }));
    // The 16:45 chosen earlier does not survive the clear; the new date gets the default time.
    EXPECT_EQ(screen()->dueAt(), QStringLiteral("2026-03-01 10:00:00")) << "a new due starts at 10:00";
}

// The loaded due text and the one the page holds differ by the `T`. Compared as raw text they
// would look like an edit, and this save would send a request instead of showing the banner.
TEST_F(TaskEditScreenTest, AnUntouchedIsoDueIsNotSentAndNothingChangedStaysOnThePage) {
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask())));
    open();
    click(button("task-edit-save"));
    EXPECT_EQ(banner(), QStringLiteral("Nothing changed"));
    EXPECT_TRUE(posts().empty());
    EXPECT_FALSE(closed);
}

TEST_F(TaskEditScreenTest, ASaveSendsTheChangesAndHandsTheSavedTaskBack) {
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask())));
    revaveServer.on("POST", kEditFormPath,
                    FakeResponse::json(Json{{"ok", true},
                                            {"task", {{"title", "Call the client today"}, {"priorityKey", "low"}, {"dueAt", ""},
                                                      {"assignedUserId", 14}, {"assignedUserName", "Chloe"}, {"updatedAt", "2026-02-01 10:00:00"}}}}));
    open();
    // The outer spaces are there to be trimmed: the request below has the title without them.
    find<QLineEdit>("task-edit-title")->setText(QStringLiteral("  Call the client today "));
    click(find<QPushButton>("choice-chip-low"));
    EXPECT_EQ(screen()->priority(), QStringLiteral("low"));
    click(button("task-edit-due-clear"));
    click(find<PickerField>("task-edit-assignee"));
    ASSERT_TRUE(pumpUntil([&] { return find<SlimRow>("person-picker-row-14") != nullptr; }));
    EXPECT_EQ(find<SlimRow>("person-picker-nobody"), nullptr) << "the assignee cannot be cleared";
    // Neither name contains "supp", but Chloe's department, Support, does. Her row stays and
    // Bruno's, from Sales, goes, so the search covers departments too.
    find<SearchField>("person-picker-search")->lineEdit()->setText(QStringLiteral("supp"));
    pumpEvents();
    EXPECT_EQ(find<SlimRow>("person-picker-row-12"), nullptr);
    click(find<SlimRow>("person-picker-row-14"));
    ASSERT_TRUE(pumpUntil([&] { return screen()->assigneeId() == 14; }));
    EXPECT_EQ(find<PickerField>("task-edit-assignee")->value(), QStringLiteral("Chloe"));

    click(button("task-edit-save"));
    ASSERT_TRUE(pumpUntil([&] { return closed; }));
    ASSERT_EQ(posts().size(), 1u);
    // Compares the entire body, so an extra field fails as well. The untouched description is
    // absent, while the cleared due is sent as an empty string.
    EXPECT_EQ(posts()[0].json->dump(),
              Json({{"task_id", 9}, {"title", "Call the client today"}, {"priority", "low"}, {"due_at", ""}, {"assigned_user_id", 14}}).dump());
    EXPECT_EQ(posts()[0].queryValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, QStringLiteral("Call the client today"));
    EXPECT_EQ(result->assignedUserId, 14);
}

TEST_F(TaskEditScreenTest, AFailedSaveShowsItsTextAndKeepsWhatWasTyped) {
    // The known codes have texts of their own, and the 404 row gets the not-found text although
    // its code is `gone`. Other codes are shown after "Could not save: ". The last row gives no
    // error status: `ok` being false is enough to make the save fail.
    struct Case {
        FakeResponse reply;
        const char *banner;
    } cases[] = {
        {FakeResponse::json(Json{{"ok", false}, {"error", "title_required"}}, 422), "The title cannot be empty."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "invalid_due_at"}}, 422), "Invalid due date."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "invalid_assignee"}}, 422), "Invalid assignee."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "nothing_to_update"}}, 422), "Nothing changed"},
        {FakeResponse::json(Json{{"ok", false}, {"error", "task_not_found"}}, 422), "Task not found on the server."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403), "You do not have permission to edit tasks."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "gone"}}, 404), "Task not found on the server."},
        {FakeResponse::json(Json{{"ok", false}, {"error", "locked_by_other"}}, 409), "Could not save: locked_by_other"},
        {FakeResponse::json(Json{{"ok", false}, {"error", "not_task_owner"}}), "Could not save: not_task_owner"},
    };
    for (Case &c : cases) {
        // Holds the answer back so that the checks below see the page while its save is still
        // running.
        c.reply.delay = 500ms;
        // Registering a path again replaces its earlier answer, which the loop relies on in each
        // round.
        revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask())));
        revaveServer.on("POST", kEditFormPath, c.reply);
        open();
        find<QLineEdit>("task-edit-title")->setText(QStringLiteral("New title"));
        find<QPlainTextEdit>("task-edit-description")->setPlainText(QStringLiteral("New text"));
        // Earlier rounds have left their requests in the log, so the wait below looks for growth:
        // in the third round from 2 to 3.
        const size_t before = posts().size();
        click(button("task-edit-save"));
        EXPECT_TRUE(screen()->saving());
        // Neither way out of the page is open while the save runs.
        EXPECT_FALSE(button("task-edit-close")->isEnabled());
        EXPECT_FALSE(button("task-edit-cancel")->isEnabled());
        click(button("task-edit-save"));  // a second save while one runs does nothing
        // The answer's delay runs from its arrival: the clock moves once the save is there.
        ASSERT_TRUE(pumpUntil([&] { return posts().size() > before; })) << c.banner;
        advance(500ms);
        ASSERT_TRUE(pumpUntil([&] { return !screen()->saving(); })) << c.banner;
        EXPECT_EQ(banner(), QString::fromUtf8(c.banner));
        EXPECT_EQ(find<QLineEdit>("task-edit-title")->text(), QStringLiteral("New title"));
        EXPECT_EQ(find<QPlainTextEdit>("task-edit-description")->toPlainText(), QStringLiteral("New text"));
        EXPECT_FALSE(closed);
        EXPECT_TRUE(button("task-edit-save")->isEnabled());
        // The page has to be gone before the next round, because `open` starts from the
        // navigator's current page and resets `closed`.
        click(button("task-edit-cancel"));
        ASSERT_TRUE(pumpUntil([&] { return closed; }));
    }
    // Nine cases and nine requests: the second click in each round sent nothing.
    EXPECT_EQ(posts().size(), std::size(cases));
}

// A title of spaces counts as empty. The two save buttons differ here: the bottom one is disabled,
// the bar's stays enabled and explains the refusal, without a request.
TEST_F(TaskEditScreenTest, AnEmptyTitleDisablesTheBottomSaveAndTheBarAnswersWithTheBanner) {
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(baseTask())));
    open();
    find<QLineEdit>("task-edit-title")->setText(QStringLiteral("   "));
    pumpEvents();
    EXPECT_FALSE(button("task-edit-save")->isEnabled());
    EXPECT_TRUE(button("task-edit-bar-save")->isEnabled());
    click(button("task-edit-bar-save"));
    EXPECT_EQ(banner(), QStringLiteral("The title cannot be empty."));
    EXPECT_TRUE(posts().empty());
}

TEST_F(TaskEditScreenTest, LoadFailuresShowTheRetryViewAndALocalIdSendsNothing) {
    open(QStringLiteral("local-17"));
    // The retry view has its own label, so `banner()` would not find this text.
    EXPECT_EQ(find<QLabel>("task-edit-retry-banner")->text().mid(3), QStringLiteral("Task not found on the server."));
    EXPECT_TRUE(button("task-edit-retry")->isVisibleTo(screen()));
    click(button("task-edit-retry"));
    // Covers the first load and the retry just clicked. The whole log is checked because a load is
    // a GET, which `posts()` leaves out.
    EXPECT_TRUE(revaveServer.requests().empty()) << "no request for an id that is not a number";
    click(button("task-edit-close"));
    ASSERT_TRUE(pumpUntil([&] { return closed; }));

    revaveServer.on("GET", kEditFormPath, FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403));
    open();
    EXPECT_EQ(screen()->editForm(), std::nullopt);
    EXPECT_EQ(screen()->error(), QStringLiteral("You do not have permission to edit tasks."));
    // This task has no priority, which is why the form is expected to show `normal` below.
    revaveServer.on("GET", kEditFormPath, FakeResponse::json(formReply(Json{{"id", 9}, {"title", "Back again"}})));
    click(button("task-edit-retry"));
    // Loading is already false after the failed attempt, so that alone could end the wait before
    // the retry has begun; the form exists only once the retry succeeds.
    ASSERT_TRUE(pumpUntil([&] { return !screen()->loading() && screen()->editForm(); }));
    EXPECT_EQ(find<QLineEdit>("task-edit-title")->text(), QStringLiteral("Back again"));
    EXPECT_EQ(screen()->priority(), QStringLiteral("normal"));
    EXPECT_EQ(screen()->error(), std::nullopt);
}

// Calls the static `humanize` directly, with no page or server, and so has to set and restore the
// language itself.
TEST(TaskEditHumanize, FailuresBecomeTheScreensTexts) {
    const QString saved = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    // `auto` keeps the concrete exception type, which `make_exception_ptr` needs in order to store
    // an `ApiException` or a `runtime_error` as what it is.
    const auto text = [](auto failure) { return TaskEditScreen::humanize(std::make_exception_ptr(failure)); };
    EXPECT_EQ(text(ApiException(403, QStringLiteral("x"), Json{{"error", "nothing_to_update"}}, std::nullopt, true)),
              QStringLiteral("Nothing changed")) << "an authentication failure falls through to the codes";
    // Status 0 stands for a request that got no answer, and the message "down" is not shown.
    EXPECT_EQ(text(ApiException(0, QStringLiteral("down"))), QStringLiteral("No connection to the server."));
    EXPECT_EQ(text(ApiException(422, QStringLiteral("invalid_priority"), Json::object())), QStringLiteral("Invalid priority."))
        << "the message stands in for a missing code";
    EXPECT_EQ(text(ApiException(422, QString(), Json::object())), QStringLiteral("Could not save: erro"));
    // An exception that is not an `ApiException` is shown by its `what()` text after the general
    // prefix.
    EXPECT_EQ(text(std::runtime_error("disk full")), QStringLiteral("Could not save: disk full"));
    AppLang::code().set(saved);
}

} // namespace
} // namespace zelto::test
