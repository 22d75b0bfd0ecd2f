#pragma once
// One result that several callers await: the first caller starts the work,
// the others wait for the same value or failure. Keyed tables of such jobs
// give "one download per address however many callers ask at once".
//
// Waiters resume directly, in the order they came, when the work ends; a
// waiter destroyed while waiting (its coroutine gone) leaves the line.

#include "framework/task.h"

#include <QString>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace framework {

template <typename T>
struct SharedJob {
    struct Waiter;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::deque<Waiter *> waiters;

    struct Waiter {
        std::shared_ptr<SharedJob> job;
        std::coroutine_handle<> handle;
        bool queued = false;
        explicit Waiter(std::shared_ptr<SharedJob> j) : job(std::move(j)) {}
        Waiter(const Waiter &) = delete;
        Waiter(Waiter &&o) noexcept : job(o.job) {}
        ~Waiter() {
            if (queued) std::erase(job->waiters, this);
        }
        bool await_ready() const noexcept { return job->done; }
        void await_suspend(std::coroutine_handle<> h) {
            handle = h;
            queued = true;
            job->waiters.push_back(this);
        }
        T await_resume() {
            if (job->error) std::rethrow_exception(job->error);
            return *job->value;
        }
    };

    void finish() {
        done = true;
        // One at a time from the live line: a resumed caller may end another waiter.
        while (!waiters.empty()) {
            Waiter *next = waiters.front();
            waiters.pop_front();
            next->queued = false;
            next->handle.resume();
        }
    }
};

template <typename T>
inline QCoro::Task<void> runShared(std::shared_ptr<SharedJob<T>> job, QCoro::Task<T> work, std::function<void()> onEnd) {
    try {
        job->value.emplace(co_await std::move(work));
    } catch (...) {
        job->error = std::current_exception();
    }
    if (onEnd) onEnd();
    job->finish();
}

// The job of `key` in `table`; when there is none, one started with `start()`
// and recorded (`onEnd` runs when it ends, before its waiters resume).
template <typename T, typename Start>
std::shared_ptr<SharedJob<T>> sharedJobFor(std::map<QString, std::shared_ptr<SharedJob<T>>> &table, const QString &key, Start start,
                                           std::function<void()> onEnd, const QString &name) {
    if (const auto it = table.find(key); it != table.end()) return it->second;
    auto job = std::make_shared<SharedJob<T>>();
    table.emplace(key, job);
    framework::detach(runShared<T>(job, start(), std::move(onEnd)), name);
    return job;
}


} // namespace framework
