/*
 * Runs external programs through QProcess and gives their exit codes to the awaiting coroutine;
 * callers reach the runner through one process-wide slot that holds a plain, unowned pointer.
 */
#include "platform/process_runner.h"

#include <QCoro/QCoroProcess>
#include <QProcess>

#include <memory>
#include <stdexcept>

namespace platform {

namespace {
ProcessRunner *&installedRunner() {
    static ProcessRunner *runner = nullptr;
    return runner;
}
} // namespace

ProcessRunner &ProcessRunner::I() {
    static SystemProcessRunner system;
    ProcessRunner *installed = installedRunner();
    return installed ? *installed : system;
}

void ProcessRunner::install(ProcessRunner *runner) { installedRunner() = runner; }

// Both arguments are taken by value, so the coroutine frame owns them: `program` is still read for
// the error texts after a suspension.
QCoro::Task<int> SystemProcessRunner::run(QString program, QStringList args) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(args);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    auto started = qCoro(*process).start();
    if (!co_await std::move(started))
        throw std::runtime_error(("could not start " + program + ": " + process->errorString()).toStdString());
    // No limit: a system tool ends on its own, and nothing waits on the UI thread.
    auto finished = qCoro(*process).waitForFinished(-1);
    co_await std::move(finished);
    if (process->exitStatus() != QProcess::NormalExit)
        throw std::runtime_error((program + " did not end normally").toStdString());
    // A non-zero code is an ordinary result: a program that exits with 3 yields 3, and the caller
    // judges it.
    co_return process->exitCode();
}

} // namespace platform
