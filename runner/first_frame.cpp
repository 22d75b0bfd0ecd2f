#include "runner/first_frame.h"

#include "framework/app_host.h"
#include "framework/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <cstdio>

namespace runner {

namespace {
framework::TimePoint &processStart() {
    static framework::TimePoint start = framework::Clock::I().now();
    return start;
}
} // namespace

void markProcessStart() { processStart() = framework::Clock::I().now(); }

FirstFrameWatcher::FirstFrameWatcher(QObject *parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameWatcher::eventFilter(QObject *watched, QEvent *event) {
    if (reported_) return QObject::eventFilter(watched, event);
    bool painting = false;
    if (event->type() == QEvent::Expose) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            exposed_ = true;
            painting = true;
        }
    } else if (exposed_ && event->type() == QEvent::Paint) {
        // The content that was pending is painted from here on.
        painting = true;
    }
    if (painting && !framework::AppHost::I().contentPending()) {
        reported_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // The widgets paint and flush while the event is handled; the queued
        // call runs once that is done.
        QMetaObject::invokeMethod(this, &FirstFrameWatcher::firstFrame, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

FirstFrameWatcher *installFirstFrameReport() {
    const bool report = qEnvironmentVariableIsSet(kFirstFrameVariable);
    framework::AppHost::I().expectFirstFrame();
    auto *watcher = new FirstFrameWatcher(QCoreApplication::instance());
    QObject::connect(watcher, &FirstFrameWatcher::firstFrame, watcher, [report] {
        if (report) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now() - processStart());
            std::printf("zelto-first-frame %lld\n", static_cast<long long>(elapsed.count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
        framework::AppHost::I().firstFrameShown();
    });
    framework::Clock::I().schedule(kFirstFrameWaitLimit, [] { framework::AppHost::I().firstFrameShown(); });
    return watcher;
}

} // namespace runner
