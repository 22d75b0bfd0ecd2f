// The floor of the start-up benchmark: a bare Qt program that shows a window
// of the client's size holding one bold label, so that it loads and draws a
// font as the client's first frame does, and reports its first frame the same
// way.

#include "runner/first_frame.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv) {
    runner::markProcessStart();
    QApplication app(argc, argv);
    runner::installFirstFrameReport();
    QWidget window;
    window.move(runner::kWindowOrigin);
    window.resize(runner::kWindowSize);
    auto *label = new QLabel(QStringLiteral("ZELTO"), &window);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&window))->addWidget(label);
    window.show();
    return QApplication::exec();
}
