#pragma once
// A task scope owns the loops and tasks a service or widget starts, and ends
// them together: stop() (also run by the destructor) makes every token of the
// scope dead, wakes its sleepers with `false` and makes its guarded awaits
// answer std::nullopt, so no coroutine of the scope runs into its body again.
//
// A coroutine never keeps a reference to the scope itself (the scope may be
// gone when it resumes); it takes a ScopeToken by value and asks the token:
//
//   void Poller::start() {
//       auto loop = pollLoop(scope_.token());
//       scope_.start(std::move(loop), QStringLiteral("poll"));
//   }
//   QCoro::Task<void> Poller::pollLoop(framework::ScopeToken scope) {
//       while (co_await scope.sleepFor(kPollInterval)) {   // false: stopped
//           auto fetch = api_.fetch();
//           auto answer = co_await framework::guarded(scope, std::move(fetch));
//           if (!answer) co_return;                          // stopped meanwhile
//           apply(*answer);
//       }
//   }
//
// While a token is alive, its owner is too, provided the scope stops before the
// owner's other members go: declare it as the owner's last member (or call
// stop() first thing in the destructor). A stopped scope can start new tasks
// at once: they get the new tokens, the old ones stay dead.

#include "framework/clock.h"
#include "framework/task.h"

#include <coroutine>
#include <memory>
#include <vector>

namespace framework {

class ScopeSleep;

namespace detail {
// One run of a scope (from its start, or its last stop, to the next stop).
struct ScopeState {
    bool alive = true;
    std::vector<ScopeSleep *> sleepers;
    void stop();
    ~ScopeState();
};
} // namespace detail

// What a coroutine of a scope keeps: cheap to copy, says whether the scope
// (the run it was taken from) still goes on.
class ScopeToken {
public:
    // A token of no scope: never alive.
    ScopeToken() {}
    // False once the scope was stopped or destroyed.
    bool alive() const { return state_ && state_->alive; }
    // co_await token.sleepFor(d) -> bool: true when `d` passed on the clock in
    // force with the scope still running; false when the scope stopped (at
    // once when it already had, else on the loop turn after the stop).
    ScopeSleep sleepFor(Duration d) const;

private:
    friend class TaskScope;
    explicit ScopeToken(std::shared_ptr<detail::ScopeState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::ScopeState> state_;
};

// The awaiter of ScopeToken::sleepFor. Holds no owning members, so an awaiter
// destroyed twice by the compiler (see task.h) does no harm.
class ScopeSleep {
public:
    ScopeSleep(detail::ScopeState *state, Duration d) : state_(state), d_(d) {}
    ScopeSleep(const ScopeSleep &) = delete;
    ScopeSleep(ScopeSleep &&o) noexcept : state_(o.state_), d_(o.d_) {}
    ~ScopeSleep();

    bool await_ready() const noexcept { return !state_ || !state_->alive || d_.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h);
    bool await_resume() const noexcept { return suspended_ ? elapsed_ : state_ && state_->alive; }

private:
    friend struct detail::ScopeState;
    void unregister();

    detail::ScopeState *state_;
    Duration d_;
    Clock *clock_ = nullptr;
    Clock::TimerId id_ = 0;
    std::coroutine_handle<> handle_;
    bool suspended_ = false;
    bool registered_ = false;  // in state_->sleepers, with a timer pending
    bool elapsed_ = false;
};

class TaskScope {
public:
    TaskScope();
    // Stops the scope.
    ~TaskScope();
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    // The token of the current run, for a coroutine about to be started.
    ScopeToken token() const { return ScopeToken(state_); }
    // Keeps `task` running until it ends; an escaping exception goes to the
    // error sink under `name`.
    template <typename T>
    void start(QCoro::Task<T> &&task, QString name = {}) {
        detach(counted(std::move(task), running_), std::move(name));
    }

    // Ends the current run: its tokens go dead, its sleepers wake with false
    // on the next loop turn (their clock timers are cancelled now).
    void stop();

    // Tasks started here that have not ended yet (a stopped loop ends when it
    // next resumes and sees its token dead).
    std::size_t runningCount() const { return *running_; }

private:
    struct Decrement {
        std::shared_ptr<std::size_t> count;
        ~Decrement() { --*count; }
    };
    template <typename T>
    static QCoro::Task<void> counted(QCoro::Task<T> task, std::shared_ptr<std::size_t> count) {
        ++*count;
        const Decrement done{count};
        co_await task;
    }

    std::shared_ptr<detail::ScopeState> state_;
    std::shared_ptr<std::size_t> running_;
};

} // namespace framework
