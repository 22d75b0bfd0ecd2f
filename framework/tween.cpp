/*
 * Recomputes the value from the elapsed clock time at each tick, so a late tick lands further
 * along instead of stretching the run.
 */
#include "framework/tween.h"

#include <algorithm>
#include <chrono>

namespace framework {

void Tween::animateTo(double target, Duration duration) {
    if (target == to_ && (timer_.isActive() || value_ == target)) return;
    from_ = value_;
    to_ = target;
    start_ = Clock::I().now();
    duration_ = duration;
    if (duration.count() <= 0) {
        jumpTo(target);
        return;
    }
    timer_.setCallback([this] { step(); });
    timer_.start(kStep, true);
}

void Tween::jumpTo(double value) {
    timer_.stop();
    from_ = to_ = value_ = value;
    if (onValue_) onValue_(value_);
}

void Tween::step() {
    const double t = std::clamp(std::chrono::duration<double, std::milli>(Clock::I().now() - start_).count() /
                                    static_cast<double>(duration_.count()),
                                0.0, 1.0);
    const double rest = 1 - t;
    const double eased = curve_ == Curve::EaseOutCubic ? 1 - rest * rest * rest : 1 - rest * rest;
    // Halfway from 0 to 100 gives 75 quadratic or 87.5 cubic; the last step takes to_ itself, free
    // of rounding.
    value_ = t >= 1 ? to_ : from_ + (to_ - from_) * eased;
    // Stopped before the callback, so a new animation started there keeps running.
    if (t >= 1) timer_.stop();
    if (onValue_) onValue_(value_);
}

} // namespace framework
