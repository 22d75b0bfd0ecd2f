// The ZELTO program: one instance per user, the top-level window, and the
// application library started on the event loop with the command line.

#include "runner/application.h"
#include "runner/first_frame.h"
#include "runner/program.h"
#include "zelto/main.h"

int main(int argc, char **argv) {
    runner::markProcessStart();
    // Before anything is written: the user's data is theirs alone.
    runner::restrictFileModes();
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("ZELTO"));
    runner::Application app(argc, argv);
    runner::installFirstFrameReport();
    return runner::runProgram(QCoreApplication::arguments().mid(1),
                              {.app = zelto::main, .onFailure = runner::showStartupFailure});
}
