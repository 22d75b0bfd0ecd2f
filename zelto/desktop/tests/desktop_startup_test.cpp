// Launch at login: the start entry through "reg.exe" (a recording runner)
// across the first start, switching it on and off and its failures; the XDG
// autostart file written and removed.

#include "zelto/desktop/desktop_startup.h"

#include "framework/clock.h"
#include "platform/preferences.h"
#include "testing/fake_process_runner.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeProcessRunner;


namespace zelto::test {
namespace {

// The commands, one a line (readable in a failure message).
std::string startupCommands(const QStringList &calls) { return calls.join(QStringLiteral("\n")).toStdString(); }

// The path holds a space, so the command stored in the registry has to quote it; a path without
// one would not show a missing quote.
const QString kStartupProgram = QStringLiteral("C:\\Program Files\\ZELTO\\ZELTO.exe");
// A recorded call is the program and its arguments joined with " | ", so an argument split or
// merged by mistake changes the text. The space inside the /d value is not a separator: path and
// switch travel as one argument.
const QString kRegQuery = QStringLiteral("reg.exe | query | HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | /v | ZELTO");
// The quotes enclose the program alone and --autostart follows them, otherwise the switch would
// become part of the file name. With /f reg.exe overwrites an existing value without asking, and
// nobody could answer a prompt here.
const QString kRegAdd = QStringLiteral(
    "reg.exe | add | HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | /v | ZELTO | /t | REG_SZ | /d | "
    "\"C:\\Program Files\\ZELTO\\ZELTO.exe\" --autostart | /f");
const QString kRegDelete = QStringLiteral("reg.exe | delete | HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run | /v | ZELTO | /f");

// A registry that the runner's commands change, as reg.exe would.
class StartupRegistryTest : public ::testing::Test {
protected:
    // The singleton outlives the fixture, so the preferences file and the fake clock are put in
    // place before it is reset and starts to use them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        framework::Clock::install(&clock);
        // The answers keep a one-value registry in valueExists: query exits with 0 or 1 by it, and
        // add and delete change it only when their configured code is 0. A later query therefore
        // shows the real effect of an earlier command.
        runner.answer = [this](const QString &, const QStringList &args) {
            const QString verb = args.value(0);
            if (verb == u"query") return valueExists ? 0 : 1;
            if (verb == u"add") {
                if (addCode == 0) valueExists = true;
                return addCode;
            }
            if (verb == u"delete") {
                if (deleteCode == 0) valueExists = false;
                return deleteCode;
            }
            return 1;
        };
        // The registry entry is passed in explicitly, so these tests run the Windows commands on
        // whatever system they are built for.
        startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
        notifications = 0;
        // Connected after the reset, so the count covers just what the test itself causes. The
        // context object is a fixture member; its end cuts the connection, which the singleton
        // would otherwise keep with a dangling this.
        QObject::connect(&startup(), &DesktopStartup::changed, &context, [this] { ++notifications; });
    }
    // The service lets go of its entry first, then the clock and the preferences go back to their
    // defaults, because the clock is a member that is about to be destroyed.
    void TearDown() override {
        startup().resetForTesting(nullptr);
        framework::Clock::install(nullptr);
        platform::Preferences::useFile(QString());
    }
    DesktopStartup &startup() { return DesktopStartup::I(); }
    platform::Preferences &prefs() { return platform::Preferences::I(); }

    QTemporaryDir dir;
    framework::FakeClock clock;
    FakeProcessRunner runner;
    QObject context;
    bool valueExists = false;
    // Exit codes for the add and delete commands; a non-zero one also leaves valueExists as it
    // was.
    int addCode = 0;
    int deleteCode = 0;
    int notifications = 0;
};

TEST_F(StartupRegistryTest, FirstStartOfAnInstallationCreatesTheEntryOnce) {
    await(startup().init());
    // The add comes first and the query then reads back whether it applied, so enabled() rests on
    // the registry and not on the exit code of the add.
    EXPECT_EQ(startupCommands(runner.calls), startupCommands((QStringList{kRegAdd, kRegQuery})));
    EXPECT_TRUE(startup().enabled());
    EXPECT_TRUE(startup().startMinimized());
    EXPECT_TRUE(startup().error().isEmpty());
    EXPECT_EQ(prefs().getBool(QStringLiteral("desktop_startup_initialized")), true);
    // The creation, the read-back and the loaded preference together give one notification.
    EXPECT_EQ(notifications, 1);

    // The user switches it off; the next start never creates it again.
    await(startup().setEnabled(false));
    EXPECT_FALSE(startup().enabled());
    runner.calls.clear();
    // A reset stands for a new start: the service forgets its state while the preferences file and
    // valueExists stay.
    startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
    await(startup().init());
    // The stored mark turns init() into a plain query. Without it, this start would look like a
    // first one and undo the user's choice.
    EXPECT_EQ(startupCommands(runner.calls), startupCommands(QStringList{kRegQuery}));
    EXPECT_FALSE(startup().enabled());
}

// Either stored key is enough to show that the program ran before the mark existed. Such a user
// gets the mark but no entry, so an update does not switch the launch on unasked.
TEST_F(StartupRegistryTest, AnEarlierInstallationIsNotSwitchedOnButMarked) {
    for (const QString &key : {QStringLiteral("desktop_window_bounds"), QStringLiteral("desktop_close_to_tray")}) {
        SCOPED_TRACE(key.toStdString());
        // Clearing also drops the mark that the previous turn wrote; with it left in place the
        // second key would not be tested at all.
        prefs().clear();
        runner.calls.clear();
        if (key == u"desktop_close_to_tray")
            prefs().setBool(key, false);
        else
            prefs().setString(key, QStringLiteral("1,2,800,600"));
        startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
        await(startup().init());
        EXPECT_EQ(startupCommands(runner.calls), startupCommands(QStringList{kRegQuery}));
        EXPECT_FALSE(startup().enabled());
        EXPECT_EQ(prefs().getBool(QStringLiteral("desktop_startup_initialized")), true);
    }
}

TEST_F(StartupRegistryTest, AFailedFirstCreationIsTriedAgainAtTheNextStart) {
    addCode = 5;
    // This key does not count as a trace of an earlier installation: the add below is still tried.
    // It also shows that the preference is loaded although the creation fails.
    prefs().setBool(QStringLiteral("desktop_start_minimized"), false);
    await(startup().init());
    EXPECT_EQ(startup().error(), "startup_registry_error_5");
    EXPECT_FALSE(startup().startMinimized());
    // The mark is written only after a successful creation. Were it written before, a single
    // failure would leave the entry missing for good.
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("desktop_startup_initialized")));
    EXPECT_EQ(startupCommands(runner.calls), startupCommands(QStringList{kRegAdd})) << "the rest of the steps is skipped";

    addCode = 0;
    runner.calls.clear();
    startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
    await(startup().init());
    EXPECT_EQ(startupCommands(runner.calls), startupCommands((QStringList{kRegAdd, kRegQuery})));
    EXPECT_TRUE(startup().enabled());
    EXPECT_TRUE(startup().error().isEmpty());
}

TEST_F(StartupRegistryTest, SwitchingOnAndOffAndItsFailures) {
    // With the mark present, the init() of each case below just queries and does not create the
    // entry itself.
    prefs().setBool(QStringLiteral("desktop_startup_initialized"), true);
    await(startup().init());
    struct Case {
        const char *name;
        bool exists;
        int addCode, deleteCode;
        bool cannotStart;
        bool value;
        QStringList calls;
        // Compared only where error is empty; a failed change is compared with the state read
        // before it.
        bool enabled;
        QString error;
    };
    // Switching on adds without asking first, since add replaces a value. Switching off queries
    // first and deletes only what exists: "off" runs query (0), delete (0), query (1). A command
    // that fails ends the sequence, so the failing cases have no read-back.
    const std::vector<Case> cases = {
        {"on", false, 0, 0, false, true, {kRegAdd, kRegQuery}, true, {}},
        {"on again replaces it", true, 0, 0, false, true, {kRegAdd, kRegQuery}, true, {}},
        {"off", true, 0, 0, false, false, {kRegQuery, kRegDelete, kRegQuery}, false, {}},
        {"off when absent runs no delete", false, 0, 0, false, false, {kRegQuery, kRegQuery}, false, {}},
        {"add fails", false, 1, 0, false, true, {kRegAdd}, false, "startup_registry_error_1"},
        {"delete fails", true, 0, 2, false, false, {kRegQuery, kRegDelete}, true, "startup_registry_error_2"},
        {"reg.exe missing", false, 0, 0, true, true, {kRegAdd}, false, "could not start the program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        valueExists = c.exists;
        addCode = c.addCode;
        deleteCode = c.deleteCode;
        // This replaces the runner's answer and nothing puts it back, so the case has to stay the
        // last one in the table.
        if (c.cannotStart) runner.answer = [](const QString &, const QStringList &) { return FakeProcessRunner::kCannotStart; };
        // What the registry held before, as last read.
        startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
        {
            const QStringList before = runner.calls;
            await(startup().init());
            runner.calls = before;
        }
        // For "delete fails" init() reads an existing value, so this is true; the delete then
        // exits with 2 and enabled() has to remain true, because the entry is still there.
        const bool before = startup().enabled();
        runner.calls.clear();
        notifications = 0;
        await(startup().setEnabled(c.value));
        EXPECT_EQ(startupCommands(runner.calls), startupCommands(c.calls));
        EXPECT_EQ(startup().enabled(), c.error.isEmpty() ? c.enabled : before);
        EXPECT_EQ(startup().error(), c.error);
        EXPECT_FALSE(startup().busy());
        EXPECT_EQ(notifications, 2) << "busy on, then off";
    }
}

// reg.exe answers 0 but the value is not there afterwards.
TEST_F(StartupRegistryTest, AChangeThatDidNotApplyIsAFailure) {
    prefs().setBool(QStringLiteral("desktop_startup_initialized"), true);
    await(startup().init());
    // The add reports success while the query finds nothing, so only the read-back can tell that
    // the change was lost.
    runner.answer = [](const QString &, const QStringList &args) { return args.value(0) == u"add" ? 0 : 1; };
    await(startup().setEnabled(true));
    EXPECT_EQ(startup().error(), "startup_state_not_applied");
    EXPECT_FALSE(startup().enabled());
}

// While one change runs, another does nothing; its end is what shows.
TEST_F(StartupRegistryTest, ASecondChangeWhileOneRunsIsDropped) {
    prefs().setBool(QStringLiteral("desktop_startup_initialized"), true);
    await(startup().init());
    runner.delay = 100ms;
    runner.calls.clear();
    // Started but not awaited: it runs up to the delayed add and stays there until the clock
    // moves, which keeps the service busy for the second call.
    auto first = startup().setEnabled(true);
    EXPECT_TRUE(startup().busy());
    auto second = startup().setEnabled(false);
    // Two steps, because the query starts only after the add has ended and its 100 ms count from
    // then.
    clock.advance(100ms);
    clock.advance(100ms);
    await(std::move(first));
    await(std::move(second));
    // The dropped call left no command behind; had it been queued, a query and a delete would
    // follow.
    EXPECT_EQ(startupCommands(runner.calls), startupCommands((QStringList{kRegAdd, kRegQuery})));
    EXPECT_TRUE(startup().enabled());
    EXPECT_FALSE(startup().busy());

    // Once it ended, the next one runs.
    runner.delay = 0ms;
    await(startup().setEnabled(false));
    EXPECT_FALSE(startup().enabled());
}

TEST_F(StartupRegistryTest, StartMinimisedIsStoredAndReadAtTheNextStart) {
    prefs().setBool(QStringLiteral("desktop_startup_initialized"), true);
    await(startup().init());
    EXPECT_TRUE(startup().startMinimized());
    startup().setMinimized(false);
    EXPECT_FALSE(startup().startMinimized());
    // One from init() and one from setMinimized(), which takes effect without being awaited.
    EXPECT_EQ(notifications, 2);
    startup().resetForTesting(std::make_unique<RegistryStartEntry>(kStartupProgram));
    await(startup().init());
    EXPECT_FALSE(startup().startMinimized());
    // The switch counts at any position but must match as a whole argument; the near misses below
    // have a value attached or a single dash.
    EXPECT_TRUE(DesktopStartup::launchedAtLogin({QStringLiteral("zelto://x"), QStringLiteral("--autostart")}));
    EXPECT_FALSE(DesktopStartup::launchedAtLogin({QStringLiteral("--autostart=1"), QStringLiteral("-autostart")}));
}

// ---- the XDG autostart file

TEST(XdgStartEntryTest, WrittenWithTheProgramAndRemoved) {
    QTemporaryDir dir;
    // Neither config nor autostart exists yet, so add() has to create the folders on the way.
    const QString file = dir.filePath(QStringLiteral("config/autostart/zelto.desktop"));
    // The characters that need care, as they end up in the file: $ becomes \$ inside quotes and
    // then \\$, the quote becomes \\", the backslash becomes four of them, and % is doubled
    // because a single one starts a field code. The space needs just the quotes.
    XdgStartEntry entry(file, QStringLiteral("/opt/my apps/$HOME/50%/ZE\"L\\TO"));
    EXPECT_FALSE(await(entry.exists()));
    await(entry.add());
    ASSERT_TRUE(await(entry.exists()));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=ZELTO\n")) << text.constData();
    // Quoted; inside the quotes $, " and \ escaped; then the value's own escapes.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/my apps/\\\\$HOME/50%%/ZE\\\\\"L\\\\\\\\TO\" --autostart\n")) << text.constData();
    await(entry.remove());
    EXPECT_FALSE(QFileInfo::exists(file));
    await(entry.remove());  // nothing to remove
}

TEST(XdgStartEntryTest, UnwritableFolderOrUnusablePathIsAFailure) {
    QTemporaryDir dir;
    // A file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("autostart")));
    // Opening for writing creates the file, and a file with the folder's name makes it impossible
    // to create the folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgStartEntry blocked(dir.filePath(QStringLiteral("autostart/zelto.desktop")), QStringLiteral("/usr/bin/zelto"));
    EXPECT_THROW(await(blocked.add()), std::runtime_error);

    // The line break would end the Exec line and add a second one, so add() has to refuse the path
    // before it writes the file.
    XdgStartEntry broken(dir.filePath(QStringLiteral("ok/zelto.desktop")), QStringLiteral("/usr/bin/zelto\nExec=rm"));
    EXPECT_THROW(await(broken.add()), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ok/zelto.desktop"))));
}

// The system's entry here is the XDG file of the user's configuration folder.
TEST(XdgStartEntryTest, TheServiceWritesTheUsersAutostartFileOnAFreshInstallation) {
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    // Without an entry of its own the service picks the one of the running system, here the XDG
    // file, at its default path.
    DesktopStartup::I().resetForTesting(nullptr);
    const QString file = XdgStartEntry::defaultFilePath();
    // A file left by an earlier run would hide whether init() created one.
    QFile::remove(file);
    ASSERT_TRUE(file.startsWith(QDir::homePath())) << "a test home of its own";
    await(DesktopStartup::I().init());
    EXPECT_TRUE(DesktopStartup::I().enabled());
    EXPECT_TRUE(QFileInfo::exists(file));
    await(DesktopStartup::I().setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(DesktopStartup::I().error().isEmpty());
    DesktopStartup::I().resetForTesting(nullptr);
    platform::Preferences::useFile(QString());
}

} // namespace
} // namespace zelto::test
