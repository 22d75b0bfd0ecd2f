#pragma once
// The program's QApplication: an exception that escapes an event handler is
// handed to the error reporter instead of ending the program.

#include <QApplication>

#include <functional>

namespace runner {

// Runs `dispatch` (one event's delivery to `receiver`); an exception that
// escapes it goes to the error reporter and the event counts as not handled.
bool deliverReportingErrors(QObject *receiver, const std::function<bool()> &dispatch);

class Application : public QApplication {
public:
    Application(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace runner
