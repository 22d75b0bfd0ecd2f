#pragma once
// The application library's entry: brings the process-wide services up in a
// fixed order and hands the root view to the window.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <vector>

namespace zelto {

// Called once by the program with its command line without the program path
// (empty when there is none). Returns once the root view has been handed over.
QCoro::Task<void> main(QStringList args);

namespace startup {

struct Step {
    QString name;
    std::function<QCoro::Task<void>(const QStringList &args)> run;
    // A failure of this step is logged and start-up goes on; any other
    // failure ends start-up and reaches the error handlers.
    bool swallowErrors = false;
};

// The start-up steps, in the order they run.
std::vector<Step> steps();

// Runs `steps` one after the other with the command line.
QCoro::Task<void> run(std::vector<Step> steps, QStringList args);

// Called with each step's name just before the step runs; empty: nothing.
void setTrace(std::function<void(const QString &name)> trace);

// True while the stored session that start-up began to read is not read yet
// (a slow or locked keychain): start-up and the window go on meanwhile, and
// the root view waits for it. The text size of the session's user is loaded
// before it turns false.
framework::Observable<bool> &sessionLoading();

} // namespace startup

} // namespace zelto
