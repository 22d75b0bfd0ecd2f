/*
 * Holds one cancel callback and runs it at most once, on reset(), destruction or being assigned
 * over; moving passes that duty to the new handle.
 */
#pragma once

#include <functional>
#include <utility>

namespace framework {

// RAII handle of a listener: destroying or reset()ing it removes the listener.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription &&o) noexcept : cancel_(std::exchange(o.cancel_, {})) {}
    Subscription &operator=(Subscription &&o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    void reset() {
        // cancel_ is emptied before the call, so a callback that reaches reset() again finds
        // nothing left to run.
        if (auto c = std::exchange(cancel_, {})) c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

} // namespace framework
