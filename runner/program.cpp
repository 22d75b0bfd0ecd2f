#include "runner/program.h"

#include "framework/app_host.h"
#include "framework/task.h"
#include "framework/clock.h"
#include "framework/method_channel.h"
#include "platform/app_links.h"
#include "runner/desktop_calls.h"
#include "runner/main_window.h"
#include "zelto/l10n/tr.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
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

// Tells the application to quit for an update, without waiting for its
// answer; whether it has a handler or not, the process ends in time.
void quitForUpdate() {
    qCInfo(lcRunner) << "quit for an update requested";
    framework::detach([]() -> QCoro::Task<void> {
        try {
            co_await framework::MethodChannel(QStringLiteral("zelto/lifecycle")).invokeMethod(QStringLiteral("quitForUpdate"));
        } catch (...) {
        }
    }());
    framework::Clock::I().schedule(kQuitForUpdateLimit, [] { std::_Exit(0); });
}

} // namespace

int runProgram(const QStringList &args, ProgramOptions options) {
    SingleInstance instance(options.instanceName);
    if (instance.claim(args) == SingleInstance::Role::Secondary) return 0;
    // From the moment the program begins to quit (while the store drains its
    // writes and the process winds down), a later start becomes the instance
    // itself: handed over, its command line would go down with this process.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &instance, [&instance] { instance.release(); });
    // The start link, and the links later starts hand over through the instance.
    platform::AppLinks::I().setStartArguments(args);

    auto window = createMainWindow();
    // The application ends the program by destroying its window.
    QObject::connect(window.get(), &QObject::destroyed, [] { QCoreApplication::exit(0); });
    QObject::connect(&instance, &SingleInstance::quitRequested, &instance, [] { quitForUpdate(); });
    QObject::connect(&instance, &SingleInstance::argumentsReceived, window.get(),
                     [w = QPointer<QWidget>(window.get())](const QStringList &handed) {
                         framework::AppHost::I().handOverArguments(handed);
                         // A second start is the user asking for the program.
                         if (w) bringToFront(w);
                     });
    framework::AppHost::I().registerWindow(window.get());
    const DesktopChannel desktop(options.desktopPorts ? options.desktopPorts(window.get())
                                                      : std::make_shared<SystemDesktopPorts>(window.get()));
    // The window outlives nothing it is given to: the application may destroy it.
    QPointer<QWidget> ownWindow(window.release());

    auto run = std::make_shared<Run>();
    run->instance = &instance;
    run->window = ownWindow;
    run->onFailure = std::move(options.onFailure);
    framework::detach(superviseStartup(std::move(options.app), args, run));

    const int code = run->failedWith ? *run->failedWith : QApplication::exec();
    framework::AppHost::I().reset();
    delete ownWindow.data();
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
