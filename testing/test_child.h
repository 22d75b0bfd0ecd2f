#pragma once
// Runs one case of this test program in a child process, for what only a
// whole process can show (an event loop that ends, a quit and a restart).

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <utility>
#include <vector>

namespace testing_support {

struct ChildRun {
    bool finished = false;  // within the limit, and not by a crash
    int exitCode = -1;
    QByteArray log;         // its output and errors, merged
};

// Runs the case `filter` ("Suite.Case") of this test binary with `extra`
// added to the environment, waiting at most two minutes. The child runs its
// one case whole, whatever share of the suite this process runs.
inline ChildRun runTestChild(const QString &filter, const std::vector<std::pair<QString, QString>> &extra) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : extra) env.insert(name, value);
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ChildRun run;
    run.finished = child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit;
    run.exitCode = child.exitCode();
    run.log = child.readAll();
    return run;
}

} // namespace testing_support
