#pragma once
// Coroutine helpers: every asynchronous operation returns QCoro::Task<T>.
// A task that is started and not awaited goes through detach(), so that an
// exception escaping it reaches the process-wide error sink instead of
// vanishing with the discarded task.

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace framework {

using ErrorSink = std::function<void(std::exception_ptr)>;

// Installs the process-wide sink for errors that escape detached tasks.
// Passing an empty function restores the default, which logs the error.
void setErrorSink(ErrorSink sink);

// Hands an error to the current sink. Never throws.
void reportError(std::exception_ptr error) noexcept;

// Text of an exception for log lines ("unknown error" for non-std exceptions).
QString describeError(std::exception_ptr error);

namespace detail {
template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        reportError(std::current_exception());
    }
}
} // namespace detail

// Starts (or keeps running) a task without awaiting it. The coroutine stays
// alive until it finishes; an escaping exception goes to the error sink.
// Mind lambda coroutines: their captures die with the lambda object, so a
// detached `[&]() -> Task {...}()` must not touch captures after its first
// suspension; pass what it needs as parameters (copied into the frame).
template <typename T>
void detach(QCoro::Task<T> &&task) {
    detail::runDetached(std::move(task));
}

} // namespace framework
