// The floor of the start-up benchmark: a bare Qt program that shows an empty
// window of the client's size and reports its first frame the same way.

#include "runner/first_frame.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    runner::markProcessStart();
    QApplication app(argc, argv);
    runner::installFirstFrameReport();
    QWidget window;
    window.move(runner::kWindowOrigin);
    window.resize(runner::kWindowSize);
    window.show();
    return QApplication::exec();
}
