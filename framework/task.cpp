/*
 * Keeps one process-wide error sink behind a mutex; plain and named sinks share its slot, and
 * while it is empty errors are logged.
 */
#include "framework/task.h"

#include <QDebug>
#include <QLoggingCategory>

#include <mutex>
#include <stdexcept>

namespace framework {

Q_LOGGING_CATEGORY(lcTask, "zelto-task")

namespace {
std::mutex &sinkMutex() {
    static std::mutex m;
    return m;
}
NamedErrorSink &sinkSlot() {
    static NamedErrorSink sink;
    return sink;
}
} // namespace

void setErrorSink(ErrorSink sink) {
    NamedErrorSink named;
    // An empty sink stays empty; wrapped in the lambda it would count as set and block the default
    // logging.
    if (sink) named = [sink = std::move(sink)](std::exception_ptr error, const QString &) { sink(error); };
    detail::setNamedErrorSink(std::move(named));
}

void detail::setNamedErrorSink(NamedErrorSink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

QString describeError(std::exception_ptr error) {
    if (!error) return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void reportError(std::exception_ptr error, const QString &task) noexcept {
    NamedErrorSink sink;
    {
        // Copied under the lock but called after its release, so a sink may itself call
        // setErrorSink() without deadlocking on the non-recursive mutex.
        std::lock_guard lock(sinkMutex());
        sink = sinkSlot();
    }
    try {
        if (sink) {
            sink(error, task);
        } else if (task.isEmpty()) {
            qCWarning(lcTask) << "unhandled error in a task:" << describeError(error);
        } else {
            qCWarning(lcTask) << "unhandled error in task" << task << ":" << describeError(error);
        }
    } catch (...) {
        // A throwing sink stops here, as an exception leaving a noexcept function would end the
        // process.
        qCWarning(lcTask) << "the error receiver failed";
    }
}

} // namespace framework
