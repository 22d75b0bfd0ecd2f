/*
 * Drives the dialogs and toasts around completing a task through a live navigator, using mouse
 * clicks, and reads the results back from widgets found by object name. Each test starts a dialog
 * as a running task, pumps events so that it appears, clicks a way out and waits until the task is
 * done. Source links go to a list through an installed opener, so a test can see what would have
 * been opened. Navigator depth tells a dialog from a toast: a dialog adds a page, a toast leaves
 * the depth at 1.
 */
#include "zelto/widgets/task_status_dialogs.h"

#include "zelto/core/api.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// A window with the root navigator, a screen on it and a messenger.
class TaskDialogsTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        // The expected texts are English literals, so the language is fixed before any widget is
        // built.
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        nav = new framework::Navigator(window.get());
        nav->resize(900, 700);
        nav->makeRoot();
        screen = new QWidget;
        // The push is not awaited: the screen stays up for the whole test and is the page that
        // makes the starting depth 1.
        framework::detach(nav->push(screen, QStringLiteral("tasks")));
        toasts = new framework::ToastHost(window.get());
        window->show();
        pumpEvents();
        // The opener captures this fixture, so it must not stay installed beyond the test;
        // TearDown clears it.
        setTaskSourceOpener([this](const QString &url) { opened << url; });
    }
    void TearDown() override {
        // The opener goes first because its lambda points into this fixture. The window follows,
        // and the pump lets work left over from its destruction run before the base class
        // finishes.
        setTaskSourceOpener(nullptr);
        window.reset();
        pumpEvents();
        LanguageRestoringTest::TearDown();
    }
    // Searches below the navigator only, so toasts are not found here. Gives null when no child
    // has both the name and the type W.
    template <typename W = QWidget>
    W *find(const char *name) const {
        return nav->findChild<W *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const {
        if (auto *l = find<QLabel>(name)) return l->text();
        if (auto *b = find<QPushButton>(name)) return b->text();
        return QStringLiteral("<none>");
    }
    // The assertion leaves only this helper when the button is missing; the calling test runs on
    // and fails at its next check.
    void click(const char *name) {
        auto *b = find<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pumpEvents();
    }

    std::unique_ptr<QWidget> window;
    // These raw pointers live in the window's widget tree and must not be used once TearDown has
    // reset the window.
    framework::Navigator *nav = nullptr;
    QWidget *screen = nullptr;
    framework::ToastHost *toasts = nullptr;
    // URLs in the order they were opened; empty at the start of each test, since gtest builds a
    // new fixture object for each.
    QStringList opened;
};

TEST_F(TaskDialogsTest, ConfirmIsTrueOnlyForTheConfirmButton) {
    struct Case {
        const char *how;
        bool result;
    };
    // Every round must end at depth 1 again, because the next one expects its dialog to be the
    // second page.
    for (const Case &c : {Case{"task-complete-confirm", true}, Case{"task-complete-cancel", false}, Case{"outside", false}}) {
        auto answer = testing_support::start(confirmTaskComplete(screen, QStringLiteral("12"), QStringLiteral("Call the client")));
        pumpEvents();
        ASSERT_EQ(nav->depth(), 2) << c.how;
        EXPECT_EQ(text("task-dialog-title"), QStringLiteral("Complete this task?"));
        // The id and the title are joined into one line: "12" and "Call the client" give "#12 Call
        // the client".
        EXPECT_EQ(text("task-dialog-task"), QStringLiteral("#12 Call the client"));
        EXPECT_EQ(text("task-complete-confirm"), QStringLiteral("Complete"));
        EXPECT_EQ(text("task-complete-cancel"), QStringLiteral("Cancel"));
        if (QLatin1String(c.how) == QLatin1String("outside")) {
            // "outside" is no button name: the click lands on the dialog's page at (3, 3), near
            // its corner and off the panel, and must count as a no.
            QTest::mouseClick(nav->findChild<QWidget *>(QStringLiteral("dialog-page")), Qt::LeftButton, {}, QPoint(3, 3));
            pumpEvents();
        } else {
            click(c.how);
        }
        ASSERT_TRUE(pumpUntil([&] { return answer.done(); })) << c.how;
        EXPECT_EQ(answer.value(), c.result) << c.how;
        EXPECT_EQ(nav->depth(), 1);
    }
}

// Under the app's theme every push button is filled unless it says otherwise:
// the dialogs' Cancel and Close must read as plain text beside their one
// filled action, which carries its icon.
TEST_F(TaskDialogsTest, UnderTheAppThemeOnlyTheActionIsFilled) {
    // The theme is applied to the whole application, which other tests in this process share, so
    // its style sheet, palette and font are kept for putting back.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    const QString sheet = app->styleSheet();
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    applyTheme(buildTheme(), *app);
    // Grabs the whole window, not the button alone, so that a button without a fill shows the
    // dialog's white behind it.
    const auto fillOf = [this](QPushButton *b) {
        // The left edge at mid height: inside the rounded fill, clear of the text and icon.
        const QImage shown = window->grab().toImage();
        return shown.pixelColor(b->mapTo(window.get(), QPoint(4, b->height() / 2)));
    };
    const QColor dialogWhite = Qt::white;
    struct Case {
        const char *dialog, *plain, *action;
        QColor actionFill;
    };
    // An invalid colour means that the exact fill is not compared, only that it differs from
    // white.
    const Case cases[] = {{"confirm", "task-complete-cancel", "task-complete-confirm", QColor(0x2E, 0x7D, 0x32)},
                          {"source", "task-dialog-close", "task-open-source", QColor()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        // The two dialogs finish with different result types, so each has its own holder and
        // exactly one is filled per round.
        std::optional<testing_support::Running<bool>> confirm;
        std::optional<testing_support::Running<void>> source;
        if (QLatin1String(c.dialog) == u"confirm")
            confirm.emplace(testing_support::start(confirmTaskComplete(screen, QStringLiteral("12"), QStringLiteral("Call the client"))));
        else
            source.emplace(testing_support::start(showTaskCompletesAtSource(screen, QStringLiteral("12"), QString(), [] {},
                                                                            QStringLiteral("https://rv.test/doc/4"), QStringLiteral("Call"))));
        pumpEvents();
        auto *plain = find<QPushButton>(c.plain);
        auto *action = find<QPushButton>(c.action);
        ASSERT_TRUE(plain && action);
        EXPECT_EQ(fillOf(plain), dialogWhite) << "the plain button shows the dialog behind it";
        const QColor fill = fillOf(action);
        EXPECT_NE(fill, dialogWhite) << "the action is filled";
        if (c.actionFill.isValid()) EXPECT_EQ(fill, c.actionFill);
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_TRUE(plain->icon().isNull());
        // The title stands above its text also in the theme's pixel-sized fonts.
        EXPECT_GT(QFontInfo(find<QLabel>("task-dialog-title")->font()).pixelSize(),
                  QFontInfo(find<QLabel>("task-dialog-task")->font()).pixelSize());
        click(c.plain);
        ASSERT_TRUE(pumpUntil([&] { return confirm ? confirm->done() : source->done(); }));
    }
    app->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

TEST_F(TaskDialogsTest, FailureOffersItsSourceOrIsAToast) {
    // Every failure built here has status 409, so the different texts below come from the error
    // code in the body.
    const auto failure = [](const Json &body) {
        return std::make_exception_ptr(ApiException(409, QString(), body));
    };
    auto shown = testing_support::start(
        showTaskStatusError(screen, failure(Json{{"error", "approval_pending"}, {"source_url", " https://rv.test/doc/4 "}})));
    pumpEvents();
    ASSERT_EQ(nav->depth(), 2);
    EXPECT_EQ(text("task-dialog-title"), QStringLiteral("Could not complete"));
    EXPECT_EQ(text("task-dialog-text"),
              QStringLiteral("This task completes automatically when its source is approved/stamped. Open the source to finish it."));
    EXPECT_EQ(text("task-dialog-close"), QStringLiteral("Close"));
    click("task-open-source");
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
    // The blanks around the URL in the body are gone by the time it reaches the opener.
    EXPECT_EQ(opened, QStringList{"https://rv.test/doc/4"});

    // Blank source: a toast; a screen no longer shown: a toast as well.
    auto blank = testing_support::start(showTaskStatusError(screen, failure(Json{{"error", "forbidden"}, {"source_url", "  "}})));
    // Done without pumping: the toast path waits for nobody and pushes no page.
    EXPECT_TRUE(blank.done());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(toasts->currentText(), QStringLiteral("You cannot change this task."));
    // This failure does carry a usable source, so only the hidden screen turns the dialog into a
    // toast.
    screen->hide();
    auto hidden = testing_support::start(showTaskStatusError(screen, failure(Json{{"error", "task_not_found"}, {"source_url", "https://rv.test/x"}})));
    EXPECT_TRUE(hidden.done());
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(toasts->currentText(), QStringLiteral("This task no longer exists (it may have been deleted)."));
    // Neither a screen nor an API error: the general text is used, and the toast still reaches the
    // fixture's host.
    auto other = testing_support::start(showTaskStatusError(nullptr, std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_TRUE(other.done());
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Could not update the task. Please try again."));
    EXPECT_TRUE(opened.size() == 1);
}

TEST_F(TaskDialogsTest, CompletesAtSourceOpensTheSourceOrTheTask) {
    int openedTask = 0;
    // A URL of blanks counts as none, so the button reads "Open task" and runs the callback. The
    // empty third argument selects the standard text.
    auto a = testing_support::start(showTaskCompletesAtSource(screen, QStringLiteral("9"), QString(), [&] { ++openedTask; },
                                                              QStringLiteral("   "), QStringLiteral("Quote review")));
    pumpEvents();
    EXPECT_EQ(text("task-dialog-title"), QStringLiteral("Complete it at the source"));
    EXPECT_EQ(text("task-dialog-text"),
              QStringLiteral("Linked task: it completes when the source record is completed. Open the source to finish it."));
    EXPECT_EQ(text("task-dialog-task"), QStringLiteral("#9 Quote review"));
    EXPECT_EQ(text("task-open-source"), QStringLiteral("Open task"));
    click("task-open-source");
    ASSERT_TRUE(pumpUntil([&] { return a.done(); }));
    EXPECT_EQ(openedTask, 1);
    EXPECT_TRUE(opened.isEmpty());

    AppLang::code().set(QStringLiteral("ja"));
    // A given reason replaces the standard text and is trimmed.
    auto b = testing_support::start(showTaskCompletesAtSource(screen, QStringLiteral("9"), QStringLiteral("  承認待ち  "),
                                                              [&] { ++openedTask; }, QStringLiteral(" https://rv.test/q/9 "), {}));
    pumpEvents();
    EXPECT_EQ(text("task-dialog-text"), QStringLiteral("承認待ち"));
    EXPECT_EQ(text("task-open-source"), QStringLiteral("元の情報を開く"));
    click("task-dialog-close");
    ASSERT_TRUE(pumpUntil([&] { return b.done(); }));
    EXPECT_TRUE(opened.isEmpty()) << "closing opens nothing";

    auto c = testing_support::start(showTaskCompletesAtSource(screen, QStringLiteral("9"), {}, [&] { ++openedTask; },
                                                              QStringLiteral(" https://rv.test/q/9 "), {}));
    pumpEvents();
    click("task-open-source");
    ASSERT_TRUE(pumpUntil([&] { return c.done(); }));
    // With a URL present the button opens it and leaves the callback alone, so openedTask stays at
    // 1 from the first dialog.
    EXPECT_EQ(opened, QStringList{"https://rv.test/q/9"});
    EXPECT_EQ(openedTask, 1);
}

} // namespace
} // namespace zelto::test
