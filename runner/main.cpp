// The ZELTO program: one instance per user, the top-level window, and the
// application library started on the event loop with the command line.

#include "framework/app_host.h"
#include "framework/task.h"
#include "runner/main_window.h"
#include "runner/single_instance.h"
#include "zelto/main.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("ZELTO"));
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    runner::SingleInstance instance;
    if (instance.claim(args) == runner::SingleInstance::Role::Secondary) return 0;
    QObject::connect(&instance, &runner::SingleInstance::argumentsReceived, &app,
                     [](const QStringList &handed) { framework::AppHost::I().handOverArguments(handed); });

    auto window = runner::createMainWindow();
    framework::AppHost::I().registerWindow(window.get());
    framework::detach(zelto::main(args));
    const int code = QApplication::exec();
    framework::AppHost::I().reset();
    return code;
}
