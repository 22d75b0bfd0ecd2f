#pragma once
// A one-shot event a coroutine of the audio facility awaits with a time limit:
// fire() ends the wait, the limit ends it too. The waiting coroutine resumes
// on a later turn of the event loop, never inside the signal that fired.

#include "framework/clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <utility>

namespace platform {

class AudioWait {
public:
    AudioWait() : s_(std::make_shared<State>()) {}

    void fire() { finish(s_, true); }
    bool fired() const { return s_->done && s_->fired; }

    // co_await wait.until(limit): true when fired, false when the limit passed first.
    auto until(framework::Duration limit) { return Awaiter{s_, limit}; }

private:
    struct State {
        bool done = false;
        bool fired = false;
        std::coroutine_handle<> waiter;
        framework::Timer timer;
    };
    static void finish(const std::shared_ptr<State> &s, bool fired) {
        if (s->done) return;
        s->done = true;
        s->fired = fired;
        s->timer.stop();
        if (auto h = std::exchange(s->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    struct Awaiter {
        std::shared_ptr<State> s;
        framework::Duration limit;
        bool await_ready() const noexcept { return s->done; }
        void await_suspend(std::coroutine_handle<> h) {
            s->waiter = h;
            std::weak_ptr<State> weak = s;
            s->timer.setCallback([weak] {
                if (auto st = weak.lock()) finish(st, false);
            });
            s->timer.start(limit);
        }
        bool await_resume() const noexcept { return s->fired; }
    };
    std::shared_ptr<State> s_;
};

} // namespace platform
