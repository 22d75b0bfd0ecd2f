#pragma once
// Starts a program with its arguments as separate items (never through a
// shell) and waits for its exit code, without blocking the event loop. Tests
// install a recording fake (testing/fake_process_runner.h).

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace platform {

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // The runner in force: the system's unless a test installed another.
    static ProcessRunner &I();
    // Installs `runner` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(ProcessRunner *runner);

    // Runs `program` with `args` and returns its exit code; throws
    // std::runtime_error when it cannot be started or does not end normally.
    virtual QCoro::Task<int> run(QString program, QStringList args) = 0;
};

// The system's, over QProcess.
class SystemProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<int> run(QString program, QStringList args) override;
};

} // namespace platform
