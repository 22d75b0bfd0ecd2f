/*
 * Application::notify passes Qt's own delivery as a callback to deliverReportingErrors, which
 * catches whatever it throws, so that one failing handler does not unwind the event loop.
 */
#include "runner/application.h"

#include "framework/guarded_build.h"

namespace runner {

bool deliverReportingErrors(QObject *receiver, const std::function<bool()> &dispatch) {
    try {
        return dispatch();
    } catch (...) {
        // Names the receiver by class and object name, such as "QPushButton save", or leaves it
        // empty for null.
        QString context = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        if (receiver && !receiver->objectName().isEmpty()) context += u' ' + receiver->objectName();
        framework::reportCaughtError({std::current_exception(), {}, context, QStringLiteral("event dispatch")});
        return false;
    }
}

bool Application::notify(QObject *receiver, QEvent *event) {
    return deliverReportingErrors(receiver, [&] { return QApplication::notify(receiver, event); });
}

} // namespace runner
