#pragma once
// Coroutine helpers: every asynchronous operation returns QCoro::Task<T>.
// A task that is started and not awaited goes through detach(), so that an
// exception escaping it reaches the process-wide error sink instead of
// vanishing with the discarded task.
//
// Compiler faults of g++ 12 (checked on 12.2 by tests/coroutine_canary_test.cpp;
// its disabled case tells whether a newer compiler still has them):
//
//  1. A lambda, or any brace-initialised aggregate whose members have
//     destructors, written inside a co_await expression is destroyed twice:
//     once at the suspension and once at the end of the full expression. With
//     a captured QString or shared_ptr that is a double free.
//       never:  co_await [s]() -> Task<int> { ... }();
//       never:  co_await run([s] { ... });          co_await send(Request{name});
//       write:  auto task = run([s] { ... });  co_await task;
//  2. `co_await (c ? f() : g())` destroys the chosen Task twice: the awaiting
//     coroutine hangs, throws, or touches freed memory.
//       never:  r = co_await (c ? f() : g());
//       write:  auto task = c ? f() : g();  r = co_await task;
//          or:  if (c) r = co_await f(); else r = co_await g();
//  Safe on this compiler: awaiting a named task or awaiter (`co_await task`,
//  `co_await std::move(task)`), a Task returned by a call (`co_await f(a, b)`)
//  whose arguments are named objects, plain values or class types with
//  constructors of their own (QString, QVariant), and awaiters with
//  constructors of their own (`co_await sleepFor(d)`). When in doubt, name the
//  task on the line before and await the name.

#include <QCoro/QCoroTask>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>

namespace framework {

using ErrorSink = std::function<void(std::exception_ptr)>;
// A sink that also learns the name the failed task was detached with (empty
// for unnamed tasks).
using NamedErrorSink = std::function<void(std::exception_ptr, const QString &task)>;

// Installs the process-wide sink for errors that escape detached tasks.
// Passing an empty function restores the default, which logs the error.
void setErrorSink(ErrorSink sink);

namespace detail {
void setNamedErrorSink(NamedErrorSink sink);
} // namespace detail

// The same for a sink that takes (error, task name).
template <typename F>
    requires(std::invocable<F &, std::exception_ptr, const QString &> && !std::invocable<F &, std::exception_ptr>)
void setErrorSink(F sink) {
    detail::setNamedErrorSink(NamedErrorSink(std::move(sink)));
}

// Hands an error to the current sink, with the name of the task it escaped
// (empty when unknown). Never throws.
void reportError(std::exception_ptr error, const QString &task = {}) noexcept;

// Text of an exception for log lines ("unknown error" for non-std exceptions).
QString describeError(std::exception_ptr error);

namespace detail {
template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QString name) {
    try {
        co_await task;
    } catch (...) {
        reportError(std::current_exception(), name);
    }
}
} // namespace detail

// Starts (or keeps running) a task without awaiting it. The coroutine stays
// alive until it finishes; an escaping exception goes to the error sink,
// together with `name` so the report says which task failed.
// Mind lambda coroutines: their captures die with the lambda object, so a
// detached `[&]() -> Task {...}()` must not touch captures after its first
// suspension; pass what it needs as parameters (copied into the frame).
template <typename T>
void detach(QCoro::Task<T> &&task, QString name = {}) {
    detail::runDetached(std::move(task), std::move(name));
}

} // namespace framework
