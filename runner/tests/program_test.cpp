#include "runner/program.h"

#include "framework/app_host.h"
#include "platform/app_links.h"
#include "runner/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

using namespace std::chrono_literals;
using Role = runner::SingleInstance::Role;

namespace {

constexpr int kStuck = 99;  // the loop had to be ended from outside

// Runs the program with `app` as the entry. A program whose loop is still
// running after a generous limit is ended with kStuck instead of hanging the test.
class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override { framework::AppHost::I().reset(); }

    QString name() const { return dir.filePath(QStringLiteral("instance")); }

    int run(runner::AppEntry app, const QStringList &args = {}) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(kStuck); });
        watchdog.start(60s);
        return runner::runProgram(args, {.app = std::move(app),
                                         .onFailure = [this](const QString &error) { presented(error); },
                                         .instanceName = name()});
    }

    // What the user would see at the moment the message is up.
    void presented(const QString &error) {
        errors.push_back(error);
        QWidget *window = framework::AppHost::I().window();
        windowVisibleAtFailure = window && window->isVisible();
        runner::SingleInstance later(name());
        laterStartAtFailure = later.claim({QStringLiteral("--later")});
    }

    QTemporaryDir dir;
    std::vector<QString> errors;
    bool windowVisibleAtFailure = true;
    std::optional<Role> laterStartAtFailure;
};

// Waits for the event loop to run (a turn of it).
QCoro::Task<void> nextTurn() { co_await QCoro::sleepFor(0ms); }

// A failing start-up ends the program with an error code after telling the
// user, however it fails; the window is gone and a new start is not swallowed.
TEST_F(ProgramTest, FailedStartupIsShownAndEndsTheProgram) {
    struct Case {
        const char *name;
        runner::AppEntry app;
    };
    const Case cases[] = {
        {"fails before its first suspension",
         [](QStringList) -> QCoro::Task<void> {
             throw std::runtime_error("boom");
             co_return;
         }},
        {"fails once the loop runs",
         [](QStringList) -> QCoro::Task<void> {
             co_await nextTurn();
             throw std::runtime_error("boom");
         }},
        {"fails after the window was shown",
         [](QStringList) -> QCoro::Task<void> {
             framework::AppHost::I().window()->show();
             co_await nextTurn();
             throw std::runtime_error("boom");
         }},
        {"entry throws instead of returning a task",
         [](QStringList) -> QCoro::Task<void> { throw std::runtime_error("boom"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        laterStartAtFailure.reset();
        EXPECT_EQ(run(c.app), runner::kStartupFailedExitCode);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], QStringLiteral("boom"));
        EXPECT_FALSE(windowVisibleAtFailure);
        EXPECT_EQ(laterStartAtFailure, Role::Primary);
        runner::SingleInstance next(name());
        EXPECT_EQ(next.claim({}), Role::Primary);
    }
}

TEST_F(ProgramTest, StartupThatSucceedsRunsUntilTheLoopEnds) {
    const int code = run([](QStringList args) -> QCoro::Task<void> {
        EXPECT_EQ(args, (QStringList{QStringLiteral("--autostart")}));
        co_await nextTurn();
        QCoreApplication::exit(0);
    }, {QStringLiteral("--autostart")});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(errors.empty());
}

// A start while the program is on its way out (the local store draining its
// writes, the process winding down) runs as the instance itself instead of
// handing its command line to a process that is about to end.
TEST_F(ProgramTest, StartWhileQuittingIsNotSwallowed) {
    std::optional<Role> laterWhileQuitting;
    QObject listener;  // the test's step on the way out goes with the test
    const QString instance = name();
    const int code = run([&, instance](QStringList) -> QCoro::Task<void> {
        co_await nextTurn();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &listener, [&, instance] {
            runner::SingleInstance later(instance);
            laterWhileQuitting = later.claim({QStringLiteral("zelto://chat/3")});
        });
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(laterWhileQuitting, Role::Primary);
}

TEST_F(ProgramTest, SecondStartHandsOverAndEndsAtOnce) {
    runner::SingleInstance first(name());
    std::vector<QStringList> received;
    QObject::connect(&first, &runner::SingleInstance::argumentsReceived,
                     [&](const QStringList &args) { received.push_back(args); });
    ASSERT_EQ(first.claim({}), Role::Primary);

    bool entered = false;
    EXPECT_EQ(run([&entered](QStringList) -> QCoro::Task<void> {
                  entered = true;
                  co_return;
              }, {QStringLiteral("zelto://chat/7")}),
              0);
    EXPECT_FALSE(entered);  // nothing else runs
    QElapsedTimer t;
    t.start();
    while (received.empty() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("zelto://chat/7")}}));
}

// A later start brings the running window forward, whatever state it was
// left in, and its command line reaches the application.
TEST_F(ProgramTest, LaterStartBringsTheWindowForward) {
    enum class Left { NeverShown, Minimised, HiddenToTray };
    for (Left left : {Left::NeverShown, Left::Minimised, Left::HiddenToTray}) {
        SCOPED_TRACE(int(left));
        std::vector<QStringList> handed;
        auto sub = framework::AppHost::I().handedOverArguments().listen(
            [&](const QStringList &args) { handed.push_back(args); });
        bool visible = false, minimised = true, active = false;
        const QString instance = name();
        const int code = run([&, left, instance](QStringList) -> QCoro::Task<void> {
            QWidget *window = framework::AppHost::I().window();
            if (left != Left::NeverShown) window->show();
            if (left == Left::Minimised) window->showMinimized();
            if (left == Left::HiddenToTray) window->hide();
            co_await nextTurn();
            {
                runner::SingleInstance later(instance);
                EXPECT_EQ(later.claim({QStringLiteral("zelto://chat/9")}), Role::Secondary);
            }
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000 &&
                   !(window->isVisible() && !window->isMinimized() && QApplication::activeWindow() == window && !handed.empty()))
                co_await QCoro::sleepFor(10ms);
            visible = window->isVisible();
            minimised = window->isMinimized();
            active = QApplication::activeWindow() == window;
            QCoreApplication::exit(0);
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(visible);
        EXPECT_FALSE(minimised);
        EXPECT_TRUE(active);
        EXPECT_EQ(handed, (std::vector<QStringList>{{QStringLiteral("zelto://chat/9")}}));
    }
}

// The program's start link and the links of later starts reach the app-links
// service, in the order they came.
TEST_F(ProgramTest, StartLinkAndHandedOverLinksReachTheAppLinks) {
    std::optional<QUrl> initial;
    std::vector<QUrl> later;
    const QString instance = name();
    const int code = run([&, instance](QStringList) -> QCoro::Task<void> {
        initial = co_await platform::AppLinks::I().initialLink();
        auto sub = platform::AppLinks::I().listen([&](const QUrl &link) { later.push_back(link); });
        {
            runner::SingleInstance next(instance);
            EXPECT_EQ(next.claim({QStringLiteral("--hidden"), QStringLiteral("zelto://add?c=Ab3_x-9Z")}), Role::Secondary);
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && later.empty()) co_await QCoro::sleepFor(10ms);
        QCoreApplication::exit(0);
    }, {QStringLiteral("--autostart"), QStringLiteral("zelto://auth?state=s1&code=c1")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(initial, QUrl(QStringLiteral("zelto://auth?state=s1&code=c1")));
    EXPECT_EQ(later, (std::vector<QUrl>{QUrl(QStringLiteral("zelto://add?c=Ab3_x-9Z"))}));
}

// What the program writes without setting a mode itself (the local database,
// caches, downloads) is its user's alone too.
TEST(FileModesTest, FilesAndFoldersCreatedAfterwardsAreTheUsersAlone) {
    const mode_t inherited = ::umask(022);
    runner::restrictFileModes();
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("cache.bin")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QSaveFile saved(dir.filePath(QStringLiteral("saved.json")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("{}");
    ASSERT_TRUE(saved.commit());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("images/a"))));
    ::umask(inherited);

    const auto mode = [&](const char *name) {
        struct stat st {};
        if (::stat(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(), &st) != 0) return -1;
        return int(st.st_mode & 0777);
    };
    EXPECT_EQ(mode("cache.bin"), 0600);
    EXPECT_EQ(mode("saved.json"), 0600);
    EXPECT_EQ(mode("images"), 0700);
    EXPECT_EQ(mode("images/a"), 0700);
}

} // namespace
