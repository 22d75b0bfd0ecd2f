// The desktop window offscreen: placement from the stored bounds, the start
// at login with and without a tray, close-to-tray, the tray's menu and
// tooltip, the lifecycle channel and the debounced bounds save.

#include "zelto/desktop/desktop_window.h"

#include "zelto/core/config.h"
#include "zelto/core/db.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "framework/app_host.h"
#include "framework/method_channel.h"
#include "framework/task.h"
#include "platform/preferences.h"
#include "testing/fake_tray.h"
#include "testing/fixtures.h"
#include "testing/test_child.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QtTest/QTest>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeTray;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

// The user closing the window from its title bar: a spontaneous close event.
// Returns whether the close was accepted.
bool userCloses(QWidget *window) {
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);
    // sendEvent would clear the flag; Qt delivers platform events through notify.
    QCoreApplication::instance()->notify(window, &e);
    return e.isAccepted();
}

// ---- placement

struct BoundsCase {
    const char *name;
    QList<QRect> areas;
    std::optional<QString> stored;
    bool storedMaximized;
    QRect bounds;
    bool maximized;
};

TEST(DesktopWindowBoundsTest, StoredBoundsStayInsideAWorkAreaElseTheDefaultIsCentred) {
    const QRect fullHd(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 1000);
    const std::vector<BoundsCase> cases = {
        {"first start", {fullHd}, std::nullopt, false, {360, 120, 1200, 800}, false},
        {"first start on a low screen", {QRect(0, 0, 1280, 680)}, std::nullopt, false, {52, 28, 1177, 625}, true},
        {"stored bounds kept", {fullHd}, QStringLiteral("120,80,1000,700"), false, {120, 80, 1000, 700}, false},
        {"blanks and a maximised flag", {fullHd}, QStringLiteral(" 120 , 80,1000 ,700"), true, {120, 80, 1000, 700}, true},
        {"on the second screen", {fullHd, right}, QStringLiteral("2000,50,900,600"), false, {2000, 50, 900, 600}, false},
        {"the screen that held them is gone", {fullHd}, QStringLiteral("2000,50,1000,700"), true, {360, 120, 1200, 800}, true},
        {"partly off the right edge", {fullHd}, QStringLiteral("1500,100,1000,700"), false, {920, 100, 1000, 700}, false},
        {"larger than the area", {QRect(0, 0, 1280, 720)}, QStringLiteral("10,10,1500,900"), false, {0, 0, 1280, 720}, false},
        {"too narrow", {fullHd}, QStringLiteral("10,10,150,900"), false, {360, 120, 1200, 800}, false},
        {"three parts", {fullHd}, QStringLiteral("10,10,900"), false, {360, 120, 1200, 800}, false},
        {"five parts", {fullHd}, QStringLiteral("10,10,900,700,1"), false, {360, 120, 1200, 800}, false},
        {"not a number", {fullHd}, QStringLiteral("10,x,900,700"), false, {360, 120, 1200, 800}, false},
        {"no work area known", {}, std::nullopt, false, {52, 29, 1177, 662}, false},
    };
    for (const BoundsCase &c : cases) {
        const auto p = DesktopWindow::windowBoundsFor(c.areas, c.stored, c.storedMaximized);
        EXPECT_EQ(p.bounds, c.bounds) << c.name;
        EXPECT_EQ(p.maximized, c.maximized) << c.name;
    }
}

TEST(DesktopWindowBoundsTest, TitleCarriesTheVersionOnceKnown) {
    const QString version = appVersion, build = appBuild;
    appVersion = QStringLiteral("0");
    EXPECT_EQ(DesktopWindow::windowTitle(), "ZELTO");
    appVersion = QStringLiteral("2.4.1");
    appBuild = QStringLiteral("310");
    EXPECT_EQ(DesktopWindow::windowTitle(), "ZELTO 2.4.1 (310)");
    appVersion = version;
    appBuild = build;
}

// ---- the window

class DesktopWindowTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        framework::Clock::install(&clock);
        DesktopWindow::I().resetForTesting();
        DesktopWindow::I().exitHook = [this] { ++exits; };
        framework::AppHost::I().reset();
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
    }
    void TearDown() override {
        DesktopWindow::I().resetForTesting();
        window.reset();
        framework::AppHost::I().reset();
        framework::Clock::install(nullptr);
        platform::Preferences::useFile(QString());
        LanguageRestoringTest::TearDown();
    }

    void init(const QStringList &args = {}) {
        await(DesktopWindow::I().init(args));
        pumpEvents();
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    DesktopWindow &desktop() { return DesktopWindow::I(); }
    // The next run of the program: a new window, the service not yet started.
    void nextRun() {
        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
    }

    QTemporaryDir dir;
    framework::FakeClock clock;
    std::unique_ptr<QWidget> window;
    int exits = 0;
};

TEST_F(DesktopWindowTest, PlainStartShowsTheStoredPlacementOnce) {
    FakeTray::Installer trays;
    const QRect area = DesktopWindow::workAreas().first();
    const QRect stored(area.x() + 20, area.y() + 10, 400, 300);
    prefs().setString(QStringLiteral("desktop_window_bounds"), QStringLiteral("%1,%2,400,300").arg(stored.x()).arg(stored.y()));
    init({QStringLiteral("--autostart-not")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(desktop().hidden().value());
    EXPECT_EQ(window->geometry(), stored);
    EXPECT_EQ(window->minimumSize(), QSize(400, 300)) << "never larger than the bounds";
    EXPECT_EQ(window->windowTitle(), DesktopWindow::windowTitle());
    ASSERT_NE(FakeTray::current(), nullptr);
    EXPECT_EQ(FakeTray::current()->toolTip(), "ZELTO");

    // A second init does nothing.
    window->hide();
    init();
    EXPECT_FALSE(window->isVisible());
}

// Asking the desktop for a tray waits on the session bus: where the program
// watches for its first frame, a plain start shows the window first and adds
// the tray after that frame, with the unread count that came meanwhile.
TEST_F(DesktopWindowTest, APlainStartAddsTheTrayAfterTheFirstFrame) {
    FakeTray::Installer trays;
    framework::AppHost::I().expectFirstFrame();
    init({QStringLiteral("--autostart-not")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(FakeTray::current(), nullptr);
    EXPECT_FALSE(desktop().hasTray());
    await(desktop().setUnread(3));

    framework::AppHost::I().firstFrameShown();
    ASSERT_NE(FakeTray::current(), nullptr);
    EXPECT_TRUE(desktop().hasTray());
    EXPECT_NE(FakeTray::current()->toolTip(), QStringLiteral("ZELTO")) << "the count that came before the tray";
    EXPECT_FALSE(FakeTray::current()->menu().isEmpty());
}

TEST_F(DesktopWindowTest, StartAtLoginGoesToTheTrayOrMinimisesWithoutOne) {
    struct Case {
        const char *name;
        bool tray;
        std::optional<bool> startMinimized;
        QStringList args;
        bool visible, minimized, hidden;
    };
    const std::vector<Case> cases = {
        {"at login with a tray", true, std::nullopt, {QStringLiteral("--autostart")}, false, false, true},
        {"at login without a tray", false, std::nullopt, {QStringLiteral("--autostart")}, true, true, false},
        {"at login, start minimised off", true, false, {QStringLiteral("--autostart")}, true, false, false},
        {"opened by the user", true, true, {}, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTray::Installer trays(c.tray);
        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
        prefs().remove(QStringLiteral("desktop_start_minimized"));
        if (c.startMinimized) prefs().setBool(QStringLiteral("desktop_start_minimized"), *c.startMinimized);
        init(c.args);
        EXPECT_EQ(desktop().hasTray(), c.tray);
        EXPECT_EQ(window->isVisible(), c.visible);
        EXPECT_EQ(window->isMinimized(), c.minimized);
        EXPECT_EQ(desktop().hidden().value(), c.hidden);
        if (!c.visible || c.minimized) {
            EXPECT_FALSE(desktop().focused().value());
        }
    }
}

TEST_F(DesktopWindowTest, CloseHidesToTheTrayOrQuits) {
    {
        FakeTray::Installer trays;
        init();
        FakeTray *tray = FakeTray::current();
        ASSERT_NE(tray, nullptr);
        EXPECT_FALSE(userCloses(window.get())) << "a plain close is refused";
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(desktop().hidden().value());
        EXPECT_EQ(tray->toolTip(), "ZELTO keeps running here in the tray");
        EXPECT_EQ(exits, 0);

        // The icon brings it back; the next close keeps the tooltip the unread count set.
        tray->click();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(desktop().hidden().value());
        await(desktop().setUnread(-3));
        EXPECT_EQ(tray->toolTip(), "ZELTO");
        await(desktop().setUnread(4));
        EXPECT_EQ(tray->toolTip(), "ZELTO — 4 unread");
        userCloses(window.get());
        EXPECT_EQ(tray->toolTip(), "ZELTO — 4 unread") << "the first-hide text comes once a run";

        tray->choose(QStringLiteral("open"));
        EXPECT_TRUE(window->isVisible());
        tray->choose(QStringLiteral("quit"));
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(tray->removed());
    }
    {
        FakeTray::Installer noTray(false);
        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        init();
        EXPECT_FALSE(userCloses(window.get()));
        EXPECT_EQ(exits, 1) << "no tray: closing minimises and the program keeps running";
        EXPECT_TRUE(window->isMinimized());
        EXPECT_FALSE(desktop().hidden().value());
        desktop().quit();
        EXPECT_EQ(exits, 2);
        userCloses(window.get());
        EXPECT_EQ(exits, 2) << "closing while quitting does nothing more";
    }
    {
        FakeTray::Installer trays;
        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
        prefs().setBool(QStringLiteral("desktop_close_to_tray"), false);
        init();
        EXPECT_FALSE(desktop().closeToTray().value());
        userCloses(window.get());
        EXPECT_EQ(exits, 3);
        EXPECT_TRUE(FakeTray::current()->removed());
    }
}

// Ctrl+Q quits from the window and from any other window of the program
// (a dialog over it), with and without a tray.
TEST_F(DesktopWindowTest, CtrlQQuitsFromAnyWindowWithOrWithoutATray) {
    for (const bool withTray : {true, false}) {
        FakeTray::Installer trays(withTray);
        desktop().resetForTesting();
        exits = 0;
        desktop().exitHook = [this] { ++exits; };
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
        init();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_Q);
        EXPECT_EQ(exits, 0) << "a plain Q is typing";
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(exits, 1) << "with tray: " << withTray;
        if (withTray) {
            EXPECT_TRUE(FakeTray::current()->removed());
        }

        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        init();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(exits, 2) << "with tray: " << withTray;
    }
}

// What must reach the network first (a call's end) delays the end of the
// program until it is done, but never for longer than the limit.
TEST_F(DesktopWindowTest, QuittingWaitsForWhatMustGoOutFirstButNotForLong) {
    struct Case {
        const char *name;
        std::chrono::milliseconds takes;
        std::chrono::milliseconds exitsAfter;
    };
    const Case cases[] = {
        {"done in time", 300ms, 300ms},
        {"too slow", 5000ms, DesktopWindow::kBeforeQuitLimit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop().resetForTesting();
        exits = 0;
        desktop().exitHook = [this] { ++exits; };
        desktop().beforeQuit = [takes = c.takes] {
            return [](std::chrono::milliseconds takes) -> QCoro::Task<void> { co_await framework::sleepFor(takes); }(takes);
        };
        desktop().quit();
        desktop().quit();
        clock.advance(c.exitsAfter - 1ms);
        pumpEvents();
        EXPECT_EQ(exits, 0);
        clock.advance(1ms);
        pumpEvents();
        EXPECT_EQ(exits, 1);
        clock.advance(10s);
        pumpEvents();
        EXPECT_EQ(exits, 1) << "the program ends once";
    }
}

const char *const kQuitChildDb = "ZELTO_DESKTOP_QUIT_CHILD_DB";

// The child of the test below: a program whose close button quits (close to
// tray off) and whose user closes the window while a write of the local
// store is under way.
TEST(DesktopWindowQuitChild, ClosesWithCloseToTrayOff) {
    const QString db = qEnvironmentVariable(kQuitChildDb);
    if (db.isEmpty()) GTEST_SKIP() << "run by ClosingThatQuitsFinishesTheQueuedWrites";
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    platform::Preferences::I().setBool(QStringLiteral("desktop_close_to_tray"), false);
    LocalDb::setPathForTesting(db);
    LocalDb::installShutdownDrain();
    FakeTray::Installer noTray(false);
    QWidget window;
    framework::AppHost::I().registerWindow(&window);
    DesktopWindow &desktop = DesktopWindow::I();
    // What ends the event loop in the program, noting that it was asked.
    bool quitAsked = false;
    desktop.exitHook = [&quitAsked] {
        quitAsked = true;
        QCoreApplication::quit();
    };
    await(desktop.init({}));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            framework::detach(LocalDb::I().putKv(QStringLiteral("closed"), Json{{"n", 1}}));
            userCloses(&window);
            if (!quitAsked) QCoreApplication::exit(3);  // the close kept the program running
        },
        Qt::QueuedConnection);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(DesktopWindowQuit, ClosingThatQuitsFinishesTheQueuedWrites) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("zelto.db"));
    const testing_support::ChildRun child = testing_support::runTestChild(
        QStringLiteral("DesktopWindowQuitChild.ClosesWithCloseToTrayOff"), {{QString::fromLatin1(kQuitChildDb), db}});
    ASSERT_TRUE(child.finished) << child.log.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.log.toStdString();

    LocalDb::setPathForTesting(db);
    EXPECT_EQ(await(LocalDb::I().getKv(QStringLiteral("closed"))), Json({{"n", 1}}));
    LocalDb::setPathForTesting(QString());
}

// Qt's quit closes every window first and gives up while one stays visible:
// a close the program asks for is never turned into hiding or minimising.
TEST_F(DesktopWindowTest, TheProgramsOwnCloseGoesThroughSoQuittingWorks) {
    for (const bool withTray : {true, false}) {
        FakeTray::Installer trays(withTray);
        desktop().resetForTesting();
        desktop().exitHook = [this] { ++exits; };
        window = std::make_unique<QWidget>();
        framework::AppHost::I().registerWindow(window.get());
        init();
        ASSERT_TRUE(window->isVisible());
        QApplication::closeAllWindows();
        EXPECT_FALSE(window->isVisible()) << "with tray: " << withTray;
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(exits, 0);
    }
}

TEST_F(DesktopWindowTest, LifecycleChannelQuitsForAnUpdate) {
    FakeTray::Installer trays;
    const framework::MethodChannel lifecycle(QStringLiteral("zelto/lifecycle"));
    init();
    ASSERT_TRUE(lifecycle.hasHandler());
    EXPECT_EQ(await(lifecycle.invokeMethod(QStringLiteral("somethingElse"))), QVariant());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(await(lifecycle.invokeMethod(QStringLiteral("quitForUpdate"))), QVariant());
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(FakeTray::current()->removed());
    userCloses(window.get());
    EXPECT_EQ(exits, 1) << "closing while quitting does nothing more";
}

TEST_F(DesktopWindowTest, TrayMenuFollowsTheLanguageAndTheTooltipDoesNot) {
    FakeTray::Installer trays;
    AppLang::code().set(QStringLiteral("en"));
    init();
    FakeTray *tray = FakeTray::current();
    ASSERT_NE(tray, nullptr);
    using Item = platform::Tray::Item;
    EXPECT_EQ(tray->menu(), (QList<Item>{{"open", "Open ZELTO"}, {}, {"quit", "Quit ZELTO"}}));
    await(desktop().setUnread(2));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(tray->menu(), (QList<Item>{{"open", "ZELTOを開く"}, {}, {"quit", "ZELTOを終了"}}));
    EXPECT_EQ(tray->toolTip(), "ZELTO — 2 unread");
    await(desktop().setUnread(3));
    EXPECT_EQ(tray->toolTip(), "ZELTO — 未読 3 件");
    AppLang::code().set(QStringLiteral("pt"));
    await(desktop().setUnread(1));
    EXPECT_EQ(tray->toolTip(), "ZELTO — 1 não lida(s)");
}

TEST_F(DesktopWindowTest, BoundsAreSavedOnceAfterTheLastMove) {
    FakeTray::Installer trays;
    const QRect area = DesktopWindow::workAreas().first();
    prefs().setString(QStringLiteral("desktop_window_bounds"),
                      QStringLiteral("%1,%2,400,300").arg(area.x()).arg(area.y()));
    init();
    clock.advance(1000ms);
    prefs().remove(QStringLiteral("desktop_window_bounds"));

    window->setGeometry(area.x() + 30, area.y() + 20, 400, 300);
    pumpEvents();
    clock.advance(300ms);
    window->resize(420, 320);
    pumpEvents();
    clock.advance(599ms);
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("desktop_window_bounds"))) << "600 ms after the last change";
    clock.advance(1ms);
    EXPECT_EQ(prefs().getString(QStringLiteral("desktop_window_bounds")),
              QStringLiteral("%1,%2,420,320").arg(area.x() + 30).arg(area.y() + 20));
    EXPECT_EQ(prefs().getBool(QStringLiteral("desktop_window_maximized")), false);

    // Maximised: only the flag; minimised: nothing.
    window->showMaximized();
    pumpEvents();
    clock.advance(600ms);
    EXPECT_EQ(prefs().getBool(QStringLiteral("desktop_window_maximized")), true);
    EXPECT_EQ(prefs().getString(QStringLiteral("desktop_window_bounds")),
              QStringLiteral("%1,%2,420,320").arg(area.x() + 30).arg(area.y() + 20));
    window->showMinimized();
    pumpEvents();
    prefs().remove(QStringLiteral("desktop_window_maximized"));
    clock.advance(600ms);
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("desktop_window_maximized")));
}

// What the runner's desktop channel received, in order.
struct DesktopChannelLog {
    DesktopChannelLog() {
        channel.setMethodCallHandler([this](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
            calls << method + u' ' + arguments.toString();
            co_return QVariant(true);
        });
    }
    ~DesktopChannelLog() { channel.setMethodCallHandler({}); }
    framework::MethodChannel channel{QStringLiteral("zelto/desktop")};
    QStringList calls;
};

TEST_F(DesktopWindowTest, BadgeAndAttentionGoToTheRunnerOnlyOnceInitialised) {
    FakeTray::Installer trays;
    DesktopChannelLog runner;
    await(desktop().setUnread(4));
    desktop().requestAttention();
    pumpEvents();
    EXPECT_TRUE(runner.calls.isEmpty()) << "before init";

    init();
    await(desktop().setUnread(-3));
    await(desktop().setUnread(0));
    await(desktop().setUnread(5));
    await(desktop().setUnread(5));
    desktop().requestAttention();
    pumpEvents();
    EXPECT_EQ(runner.calls, (QStringList{"setUnreadBadge 0", "setUnreadBadge 5", "flashTaskbar "}));
}

// The runner is gone or refuses: nothing reaches the user, the tooltip still follows.
TEST_F(DesktopWindowTest, AFailingBadgeStillUpdatesTheTooltip) {
    FakeTray::Installer trays;
    init();
    await(desktop().setUnread(3));
    EXPECT_EQ(FakeTray::current()->toolTip(), "ZELTO — 3 unread");
    EXPECT_EQ(desktop().lastUnread(), 3);
    desktop().requestAttention();
    pumpEvents();
}

// The placement saved in one run is where the next run opens, also when the
// window moved just before quitting (the save had not run yet).
TEST_F(DesktopWindowTest, QuitThenReopenRestoresTheSavedBounds) {
    FakeTray::Installer trays;
    const QRect area = DesktopWindow::workAreas().first();
    for (const auto waited : {600ms, 100ms}) {
        SCOPED_TRACE(waited.count());
        prefs().setString(QStringLiteral("desktop_window_bounds"),
                          QStringLiteral("%1,%2,400,300").arg(area.x()).arg(area.y()));
        exits = 0;
        nextRun();
        init();
        const QRect moved(area.x() + 25, area.y() + 15, 450, 320);
        window->setGeometry(moved);
        pumpEvents();
        clock.advance(waited);
        desktop().quit();
        EXPECT_EQ(exits, 1);

        nextRun();
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));  // read afresh from the file
        init();
        EXPECT_EQ(window->geometry(), moved);
        EXPECT_FALSE(window->isMaximized());
    }
}

TEST_F(DesktopWindowTest, CloseToTraySettingIsStoredAndReadAtTheNextStart) {
    FakeTray::Installer trays;
    init();
    desktop().setCloseToTray(false);
    EXPECT_FALSE(desktop().closeToTray().value());
    EXPECT_EQ(prefs().getBool(QStringLiteral("desktop_close_to_tray")), false);
    desktop().resetForTesting();
    init();
    EXPECT_FALSE(desktop().closeToTray().value());

    const bool wasMaximized = window->isMaximized();  // a small screen starts maximised
    desktop().toggleMaximize();
    pumpEvents();
    EXPECT_NE(window->isMaximized(), wasMaximized);
    desktop().toggleMaximize();
    pumpEvents();
    EXPECT_EQ(window->isMaximized(), wasMaximized);
    desktop().minimize();
    pumpEvents();
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(desktop().isFocused());
    desktop().showAndFocus();
    pumpEvents();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace zelto::test
