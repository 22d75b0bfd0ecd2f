// Cold start to the first frame: the real ZELTO program, started again and
// again, against a bare Qt program that shows a window of the same size with
// one bold label (the floor: it loads and draws a font too), started
// alternately in the same run. Each figure is the time from starting the
// process to the line it prints after its first painted frame; the medians
// and their ratio are printed. Three cases: no session (the login screen), a
// stored session (the home shell), and a stored session with 2,000
// conversations in the local store.
//
// The programs run offscreen; with ZELTO_BENCH_QPA=xcb they run on the X
// server of DISPLAY instead (an Xvfb, say), where mapping and painting a
// window cost what they cost on a desktop.
//
// The stored session lives in the system keychain; without a keyring on the
// session bus the program re-runs itself under dbus-run-session with a
// throwaway gnome-keyring (scripts/lib/keyring-session).

#include "zelto/core/db.h"
#include "zelto/core/session.h"

#include "testing/fixtures.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Where each case keeps its user's home; made before the application object.
struct Homes {
    QTemporaryDir login;
    QTemporaryDir home;
    QTemporaryDir cached;  // a stored session and 2,000 cached conversations
};
Homes *homes = nullptr;

QString platformName() {
    const QString wanted = qEnvironmentVariable("ZELTO_BENCH_QPA");
    return wanted.isEmpty() ? QStringLiteral("offscreen") : wanted;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of each case, printed at the end.
std::vector<std::string> &summary() {
    static std::vector<std::string> lines;
    return lines;
}

QProcessEnvironment childEnvironment(const QString &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platformName());
    env.insert(QStringLiteral("ZELTO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    // Its own single-instance name, so a running client is not asked instead.
    env.insert(QStringLiteral("USERNAME"), QStringLiteral("startup-bench"));
    // Nothing listens on the discard port: requests fail at once and the
    // first frame never waits on them.
    for (const char *name : {"ZELTO_CHAT_BASE", "ZELTO_REVAVE_BASE", "ZELTO_QUENDA_BASE", "ZELTO_MAIL_BASE"})
        env.insert(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

// Starts `program` and returns the milliseconds until its first-frame line,
// or a negative value when it never came or the program did not quit after it.
double launchToFirstFrame(const QString &program, const QString &home) {
    QProcess process;
    process.setProcessEnvironment(childEnvironment(home));
    process.setProgram(program);
    // Its log lines are not what is measured.
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto started = std::chrono::steady_clock::now();
    process.start();
    double ms = -1;
    QByteArray out;
    while (process.waitForReadyRead(30000)) {
        out += process.readAllStandardOutput();
        if (out.contains("zelto-first-frame ")) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            break;
        }
    }
    // It quits by itself after the frame; one that does not is a fault too.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return ms;
}

void runCase(benchmark::State &state, const QString &home, const char *name) {
    const QString zelto = QStringLiteral(ZELTO_PROGRAM);
    const QString floor = QStringLiteral(ZELTO_FLOOR_PROGRAM);
    // One start of each first, so both find their files in the page cache.
    if (launchToFirstFrame(zelto, home) < 0 || launchToFirstFrame(floor, home) < 0) {
        state.SkipWithError("a program did not report its first frame or did not quit");
        return;
    }
    std::vector<double> floors;
    std::vector<double> zeltos;
    for (auto _ : state) {
        const double f = launchToFirstFrame(floor, home);
        const double z = launchToFirstFrame(zelto, home);
        if (f < 0 || z < 0) {
            state.SkipWithError("a program did not report its first frame or did not quit");
            return;
        }
        floors.push_back(f);
        zeltos.push_back(z);
        state.SetIterationTime(z / 1000.0);
    }
    const double z = median(zeltos);
    const double f = median(floors);
    state.counters["zelto_ms"] = z;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = f > 0 ? z / f : 0;
    char line[200];
    std::snprintf(line, sizeof line, "%-34s first frame %7.1f ms   floor (bold label) %7.1f ms   ratio %.2f", name, z, f,
                  f > 0 ? z / f : 0.0);
    summary().push_back(line);
}

void BM_ColdStartLoginScreen(benchmark::State &state) { runCase(state, homes->login.path(), "login screen"); }
BENCHMARK(BM_ColdStartLoginScreen)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// A stored session needs the keychain.
void runSignedInCase(benchmark::State &state, const QString &home, const char *name) {
    if (!qEnvironmentVariableIsSet("ZELTO_KEYRING_AVAILABLE")) {
        state.SkipWithError("no keyring on the session bus");
        return;
    }
    runCase(state, home, name);
}

void BM_ColdStartHomeWithStoredSession(benchmark::State &state) { runSignedInCase(state, homes->home.path(), "stored session"); }
BENCHMARK(BM_ColdStartHomeWithStoredSession)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_ColdStartHomeWith2000CachedConversations(benchmark::State &state) {
    runSignedInCase(state, homes->cached.path(), "stored session, 2,000 conversations");
}
BENCHMARK(BM_ColdStartHomeWith2000CachedConversations)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

zelto::Json cachedConversations(int count) {
    zelto::Json list = zelto::Json::array();
    for (int i = 0; i < count; ++i) {
        const bool group = i % 3 == 0;
        list.push_back(zelto::Json{
            {"id", 1000 + i},
            {"type", group ? "group" : "direct"},
            {"name", group ? "Equipe " + std::to_string(i) : "Colega " + std::to_string(i)},
            {"last_message", "Olá, a reunião foi remarcada para amanhã às 10h."},
            {"last_message_at", "2026-12-14 10:00:00"},
            {"unread_count", i % 7 == 0 ? 2 : 0},
        });
    }
    return list;
}

// Signs the demo user in inside `home`, as the program would store it; with
// `conversations`, also leaves that many conversations in its local store.
bool storeSession(const QString &home, int conversations) {
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
    zelto::ChatUser me;
    me.id = 7;
    me.name = QStringLiteral("Marina Costa");
    me.email = QStringLiteral("marina@example.com");
    try {
        testing_support::await(zelto::Session::I().login(QStringLiteral("bench-token"), me));
        if (conversations > 0) {
            testing_support::await(zelto::LocalDb::I().putKv(QStringLiteral("conversations"), cachedConversations(conversations)));
            testing_support::await(zelto::LocalDb::I().close());
        }
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "startup_bench: the session could not be stored: %s\n", e.what());
        return false;
    }
}

void copyHomeWithoutStore(const QString &from, const QString &to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileName().startsWith(QStringLiteral("zelto.db"))) continue;
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("ZELTO_KEYRING_AVAILABLE") && !qEnvironmentVariableIsSet("ZELTO_BENCH_NO_KEYRING") &&
        std::system("command -v dbus-run-session >/dev/null 2>&1") == 0) {
        // Again, with a keyring of its own; the child does not come back here.
        setenv("ZELTO_BENCH_NO_KEYRING", "1", 1);
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                                 const_cast<char *>("bash"), const_cast<char *>(ZELTO_KEYRING_SESSION)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("startup_bench: dbus-run-session");
    }
    Homes dirs;
    homes = &dirs;
    const QString sessionHome = dirs.home.path();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The names the program itself uses, so the stored session is where it looks.
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("ZELTO"));
    QApplication app(argc, argv);
    // The store's and the preferences' paths are fixed once read, so one home
    // is seeded and the other made from it without the local store.
    if (qEnvironmentVariableIsSet("ZELTO_KEYRING_AVAILABLE")) {
        if (storeSession(dirs.cached.path(), 2000)) copyHomeWithoutStore(dirs.cached.path(), sessionHome);
        else qunsetenv("ZELTO_KEYRING_AVAILABLE");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("medians on %s:\n", qPrintable(platformName()));
    for (const std::string &line : summary()) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
