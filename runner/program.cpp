#include "runner/program.h"

#include "framework/app_host.h"
#include "framework/task.h"
#include "platform/app_links.h"
#include "runner/main_window.h"
#include "zelto/l10n/tr.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace runner {

Q_LOGGING_CATEGORY(lcRunner, "zelto-runner")

namespace {

// What the start-up watcher reaches after the program function may have
// returned: only weak references and the outcome.
struct Run {
    QPointer<SingleInstance> instance;
    QPointer<QWidget> window;
    FailurePresenter onFailure;
    std::optional<int> failedWith;
};

void fail(Run &run, const QString &error) {
    qCCritical(lcRunner) << "start-up failed:" << error;
    run.failedWith = kStartupFailedExitCode;
    // A start while the message is up becomes the instance itself, instead of
    // handing over to a process that is about to end and exiting with 0.
    if (run.instance) run.instance->release();
    if (run.window) run.window->hide();
    if (run.onFailure) run.onFailure(error);
    // Before the event loop runs this has no effect: runProgram then returns
    // the code without entering the loop.
    QCoreApplication::exit(kStartupFailedExitCode);
}

// Awaits the entry; a failure, also one thrown before the entry's first
// suspension, ends the program.
QCoro::Task<void> superviseStartup(AppEntry app, QStringList args, std::shared_ptr<Run> run) {
    std::exception_ptr error;
    try {
        auto task = app(std::move(args));
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) fail(*run, framework::describeError(error));
}

} // namespace

int runProgram(const QStringList &args, ProgramOptions options) {
    SingleInstance instance(options.instanceName);
    if (instance.claim(args) == SingleInstance::Role::Secondary) return 0;
    // The start link, and the links later starts hand over through the instance.
    platform::AppLinks::I().setStartArguments(args);

    auto window = createMainWindow();
    QObject::connect(&instance, &SingleInstance::argumentsReceived, window.get(),
                     [w = QPointer<QWidget>(window.get())](const QStringList &handed) {
                         framework::AppHost::I().handOverArguments(handed);
                         // A second start is the user asking for the program.
                         if (w) bringToFront(w);
                     });
    framework::AppHost::I().registerWindow(window.get());

    auto run = std::make_shared<Run>();
    run->instance = &instance;
    run->window = window.get();
    run->onFailure = std::move(options.onFailure);
    framework::detach(superviseStartup(std::move(options.app), args, run));

    const int code = run->failedWith ? *run->failedWith : QApplication::exec();
    framework::AppHost::I().reset();
    return run->failedWith.value_or(code);
}

QString startupFailureText(const QString &error) {
    return zelto::tr("O ZELTO não pôde iniciar.", "ZELTOを起動できませんでした。", "ZELTO could not start.") +
           QStringLiteral("\n\n") + error;
}

void showStartupFailure(const QString &error) {
    QMessageBox::critical(nullptr, QStringLiteral("ZELTO"), startupFailureText(error));
}

void bringToFront(QWidget *window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void restrictFileModes() {
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

} // namespace runner
