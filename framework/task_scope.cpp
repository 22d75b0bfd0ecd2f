#include "framework/task_scope.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace framework {

namespace {
// Resumes on the next turn of the loop, so that stop() (often called from a
// destructor) returns before any coroutine of the scope runs again.
void resumeLater(std::coroutine_handle<> h) {
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
    } else {
        h.resume();
    }
}
} // namespace

void detail::ScopeState::stop() {
    alive = false;
    const auto waking = std::exchange(sleepers, {});
    for (ScopeSleep *s : waking) {
        if (s->id_ && Clock::isLive(s->clock_)) s->clock_->cancel(s->id_);
        s->id_ = 0;
        s->registered_ = false;
        s->state_ = nullptr;
        resumeLater(s->handle_);
    }
}

detail::ScopeState::~ScopeState() { stop(); }

ScopeSleep ScopeToken::sleepFor(Duration d) const { return ScopeSleep(state_.get(), d); }

ScopeSleep::~ScopeSleep() {
    // Only when the sleeping coroutine itself is destroyed: a fired or woken
    // sleeper is no longer registered.
    if (registered_) {
        if (id_ && Clock::isLive(clock_)) clock_->cancel(id_);
        unregister();
    }
}

void ScopeSleep::unregister() {
    if (!registered_) return;
    registered_ = false;
    if (state_) std::erase(state_->sleepers, this);
}

void ScopeSleep::await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    suspended_ = true;
    registered_ = true;
    state_->sleepers.push_back(this);
    clock_ = &Clock::I();
    id_ = clock_->schedule(d_, [this] {
        id_ = 0;
        unregister();
        elapsed_ = true;
        handle_.resume();
    });
}

TaskScope::TaskScope() : state_(std::make_shared<detail::ScopeState>()), running_(std::make_shared<std::size_t>(0)) {}

TaskScope::~TaskScope() { state_->stop(); }

void TaskScope::stop() {
    auto ended = std::exchange(state_, std::make_shared<detail::ScopeState>());
    ended->stop();
}

} // namespace framework
