#pragma once
// A value moved from where it stands to a target over a duration, in steps
// on the app's clock (so a test's FakeClock drives it too), eased out
// (quadratic unless told cubic).

#include "framework/clock.h"

#include <functional>

namespace framework {

class Tween {
public:
    static constexpr Duration kStep{16};
    enum class Curve { EaseOutQuad, EaseOutCubic };
    explicit Tween(std::function<void(double)> onValue, Curve curve = Curve::EaseOutQuad)
        : onValue_(std::move(onValue)), curve_(curve) {}
    void animateTo(double target, Duration duration);
    // Jumps to `value` at once.
    void jumpTo(double value);
    double value() const { return value_; }
    double target() const { return to_; }
    bool running() const { return timer_.isActive(); }

private:
    void step();

    std::function<void(double)> onValue_;
    Curve curve_;
    double value_ = 0;
    double from_ = 0;
    double to_ = 0;
    TimePoint start_{};
    Duration duration_{0};
    Timer timer_;
};

} // namespace framework
