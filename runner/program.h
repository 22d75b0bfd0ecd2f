#pragma once
// The program around the application library: one instance per user, the
// top-level window, the library's entry on the event loop, and the end of the
// program when that entry fails. main.cpp passes the real parts; tests pass
// their own entry, failure presenter and instance name.

#include "runner/single_instance.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace runner {

// Exit code of a start that could not bring the application up.
inline constexpr int kStartupFailedExitCode = 1;
// How long the program waits for the application to quit for an update
// before it ends its own process.
inline constexpr std::chrono::milliseconds kQuitForUpdateLimit{1500};

// The application library's entry, given the command line without the program path.
using AppEntry = std::function<QCoro::Task<void>(QStringList args)>;
// Tells the user why start-up failed; returns once they have seen it.
using FailurePresenter = std::function<void(const QString &error)>;

class DesktopPorts;

struct ProgramOptions {
    AppEntry app;
    FailurePresenter onFailure;
    QString instanceName = SingleInstance::defaultName();
    // What serves "zelto/desktop"; none: the desktop's own over the window.
    std::function<std::shared_ptr<DesktopPorts>(QWidget *window)> desktopPorts = {};
};

// Runs the program until its event loop ends and returns the exit code: 0 at
// once when another instance runs and took `args`; kStartupFailedExitCode
// after the entry failed (the instance is released first, so a later start is
// not swallowed by this process, then `onFailure` runs); 0 once the window is
// destroyed. Once the program begins to quit it is no longer the instance: a
// later start runs on its own. A quit request on the instance socket calls
// "quitForUpdate" on "zelto/lifecycle" and ends the process with 0 after
// kQuitForUpdateLimit at the latest.
int runProgram(const QStringList &args, ProgramOptions options);

// The plain error message of a failed start-up (a modal dialog).
void showStartupFailure(const QString &error);
// Its text: what happened, in the interface language, then the error.
QString startupFailureText(const QString &error);

// Shows `window` (also when hidden or minimised), raises it and gives it the focus.
void bringToFront(QWidget *window);

// Files and folders this process creates from here on are its user's alone
// (umask 077; no effect on Windows).
void restrictFileModes();

} // namespace runner
