// The program as whole processes: a second start hands its command line to
// the first and ends with 0; a quit request from another process calls
// "quitForUpdate" on "zelto/lifecycle" and the first ends with 0, also when
// the application does not react; the window starts hidden, and destroying
// it ends the program with 0.

#include "runner/desktop_calls.h"
#include "runner/program.h"
#include "runner/single_instance.h"

#include "framework/app_host.h"
#include "framework/method_channel.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

const char *const kQuitChildDir = "ZELTO_PROGRAM_QUIT_CHILD_DIR";
const char *const kQuitChildReacts = "ZELTO_PROGRAM_QUIT_CHILD_REACTS";

class SilentPorts final : public runner::DesktopPorts {
public:
    void showBadge(int) override {}
    bool flash() override { return false; }
    QCoro::Task<bool> openWith(QString) override { co_return false; }
};

void writeNote(const QString &path, const QByteArray &text) {
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text);
        f.commit();
    }
}

QByteArray readNote(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first instance: notes the command lines handed to it and the quit call;
// quits on that call only when told to.
TEST(ProgramQuitChild, RunsUntilQuitRequested) {
    const QString dir = qEnvironmentVariable(kQuitChildDir);
    if (dir.isEmpty()) GTEST_SKIP() << "run by ProgramProcessTest";
    const bool reacts = qEnvironmentVariableIsSet(kQuitChildReacts);
    QTimer watchdog;  // a child that is never asked to quit ends the test with a failure code
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(90s);
    framework::Subscription handed;
    const int code = runner::runProgram(
        {}, {.app = [dir, reacts, &handed](QStringList) -> QCoro::Task<void> {
                 handed = framework::AppHost::I().handedOverArguments().listen(
                     [dir](const QStringList &args) { writeNote(dir + QStringLiteral("/handed"), args.join(u'\n').toUtf8()); });
                 framework::MethodChannel(QStringLiteral("zelto/lifecycle"))
                     .setMethodCallHandler([dir, reacts](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
                         writeNote(dir + QStringLiteral("/lifecycle"), method.toUtf8());
                         if (reacts) QCoreApplication::exit(0);
                         co_return QVariant();
                     });
                 writeNote(dir + QStringLiteral("/ready"), "1");
                 co_return;
             },
             .onFailure = [](const QString &) {},
             .instanceName = dir + QStringLiteral("/instance"),
             .desktopPorts = [](QWidget *) { return std::make_shared<SilentPorts>(); }});
    // Reached only when the application quit by itself; the runner's own
    // limit ends the process with 0 without coming back here.
    EXPECT_TRUE(reacts);
    EXPECT_EQ(code, 0);
}

class ProgramProcessTest : public ::testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // Starts the first instance and waits until its application is up.
    void startFirst(bool reacts) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kQuitChildDir), dir.path());
        if (reacts) env.insert(QString::fromLatin1(kQuitChildReacts), QStringLiteral("1"));
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProgramQuitChild.RunsUntilQuitRequested")});
        ASSERT_TRUE(first.waitForStarted(60000));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return QFile::exists(path("ready")); }, 90s))
            << first.readAll().toStdString();
    }

    QTemporaryDir dir;
    QProcess first;
};

TEST_F(ProgramProcessTest, SecondStartHandsOverAndAQuitRequestEndsTheFirstWithZero) {
    for (const bool reacts : {true, false}) {
        SCOPED_TRACE(reacts ? "the application quits" : "the application does not react");
        QFile::remove(path("ready"));
        QFile::remove(path("handed"));
        QFile::remove(path("lifecycle"));
        startFirst(reacts);

        // A second start (here: this process) hands over its command line and ends.
        {
            runner::SingleInstance second(path("instance"));
            EXPECT_EQ(second.claim({QStringLiteral("zelto://chat/5"), QStringLiteral("ação")}),
                      runner::SingleInstance::Role::Secondary);
        }
        EXPECT_TRUE(testing_support::pumpUntil([&] { return QFile::exists(path("handed")); }, 60s));
        EXPECT_EQ(QString::fromUtf8(readNote(path("handed"))), QStringLiteral("zelto://chat/5\nação"));
        EXPECT_EQ(first.state(), QProcess::Running);

        ASSERT_TRUE(runner::SingleInstance::sendQuitRequest(path("instance")));
        ASSERT_TRUE(first.waitForFinished(90000)) << first.readAll().toStdString();
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << first.readAll().toStdString();
        EXPECT_EQ(readNote(path("lifecycle")), "quitForUpdate");
    }
}

TEST(ProgramWindowTest, StartsHiddenAndDestroyingTheWindowEndsWithZero) {
    QTemporaryDir dir;
    bool hiddenAtStart = false;
    QSize size;
    QPoint origin;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60s);
    const int code = runner::runProgram(
        {}, {.app = [&](QStringList) -> QCoro::Task<void> {
                 QWidget *window = framework::AppHost::I().window();
                 hiddenAtStart = window && !window->isVisible();
                 size = window->size();
                 origin = window->pos();
                 window->show();
                 co_await QCoro::sleepFor(0ms);
                 delete framework::AppHost::I().window();
             },
             .onFailure = [](const QString &) {},
             .instanceName = dir.filePath(QStringLiteral("instance")),
             .desktopPorts = [](QWidget *) { return std::make_shared<SilentPorts>(); }});
    framework::AppHost::I().reset();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_EQ(size, QSize(1200, 800));
    EXPECT_EQ(origin, QPoint(10, 10));
}

} // namespace
