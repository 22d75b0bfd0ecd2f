#pragma once
// Guards for awaits made on behalf of an object. After a suspension the object
// may be gone (a page deleted with its navigator, a service stopped); the
// guarded await tells the coroutine so, and the coroutine ends without
// touching it:
//
//   QCoro::Task<void> MembersPage::pickMember() {
//       auto push = framework::guarded(this, Navigator::of(this)->pushNamed("pick"));
//       const std::optional<QVariant> picked = co_await push;
//       if (!picked) co_return;        // this page is gone: touch nothing of it
//       label_->setText(picked->toString());
//   }
//
// The guard answers std::nullopt (false for a task without a value) when the
// object is gone by the time the awaited task ends; a null object counts as
// gone. An exception of the awaited task reaches the coroutine while the object
// lives; once it is gone the exception goes to the error sink instead, so no
// handler of the coroutine runs for a dead object and nothing is lost.

#include "framework/task.h"
#include "framework/task_scope.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace framework {

namespace detail {
template <typename T, typename Alive>
QCoro::Task<std::optional<T>> guardedBy(Alive alive, QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive()) {
        if (error) reportError(error);
        co_return std::optional<T>{};
    }
    if (error) std::rethrow_exception(error);
    co_return value;
}

template <typename Alive>
QCoro::Task<bool> guardedVoidBy(Alive alive, QCoro::Task<void> task) {
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive()) {
        if (error) reportError(error);
        co_return false;
    }
    if (error) std::rethrow_exception(error);
    co_return true;
}
} // namespace detail

// Awaits `task` for `context`: its value while `context` still exists, else std::nullopt.
template <typename T>
QCoro::Task<std::optional<T>> guarded(QObject *context, QCoro::Task<T> task) {
    return detail::guardedBy([guard = QPointer<QObject>(context)] { return !guard.isNull(); }, std::move(task));
}
// Awaits `task` for `context`: true when it ended with `context` still there.
inline QCoro::Task<bool> guarded(QObject *context, QCoro::Task<void> task) {
    return detail::guardedVoidBy([guard = QPointer<QObject>(context)] { return !guard.isNull(); }, std::move(task));
}

// Awaits `task` for a coroutine of a task scope: its value while the scope
// still runs, else std::nullopt (the stopped coroutine then ends).
template <typename T>
QCoro::Task<std::optional<T>> guarded(const ScopeToken &scope, QCoro::Task<T> task) {
    return detail::guardedBy([scope] { return scope.alive(); }, std::move(task));
}
// Awaits `task` for a coroutine of a task scope: true when it ended with the scope still running.
inline QCoro::Task<bool> guarded(const ScopeToken &scope, QCoro::Task<void> task) {
    return detail::guardedVoidBy([scope] { return scope.alive(); }, std::move(task));
}

} // namespace framework
