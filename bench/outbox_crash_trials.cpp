// Runs the outbox crash trial many times: outbox_crash_trials [trials] [seed].
// Prints the figures and exits with 1 when a reported message was lost or
// stored twice.

#include "testing/build_paths.h"
#include "testing/crash_trials.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    testing_support::CrashTrialOptions options;
    options.childProgram = testing_support::outboxCrashChild();
    options.storeDir = dir.path();
    options.trials = argc > 1 ? std::atoi(argv[1]) : 300;
    options.seed = argc > 2 ? static_cast<quint32>(std::atoi(argv[2])) : 1;
    const auto result = testing_support::runCrashTrials(options);
    std::printf("outbox crash trials: %s\n", qPrintable(result.describe()));
    for (const QString &id : result.missing) std::printf("missing %s\n", qPrintable(id));
    for (const QString &body : result.duplicated) std::printf("duplicated %s\n", qPrintable(body));
    return result.ok() ? 0 : 1;
}
