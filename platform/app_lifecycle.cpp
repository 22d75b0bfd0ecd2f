/*
 * Gives the application its AppLifecycle: the one set by install(), or else a default that reports
 * whether Qt's application state is active.
 */
#include "platform/app_lifecycle.h"

#include <QGuiApplication>

namespace platform {

namespace {

class SystemAppLifecycle final : public AppLifecycle {
public:
    SystemAppLifecycle() {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                             [this](Qt::ApplicationState s) { report(s == Qt::ApplicationActive); });
        }
    }
};

AppLifecycle *&installedLifecycle() {
    static AppLifecycle *installed = nullptr;
    return installed;
}

} // namespace

AppLifecycle &AppLifecycle::I() {
    if (AppLifecycle *l = installedLifecycle()) return *l;
    // Made on the first call without an installed one; a QGuiApplication must exist by then, or
    // state changes are not reported.
    static SystemAppLifecycle *system = new SystemAppLifecycle();
    return *system;
}

void AppLifecycle::install(AppLifecycle *lifecycle) { installedLifecycle() = lifecycle; }

} // namespace platform
