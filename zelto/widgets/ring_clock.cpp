/*
 * Runs one repeating timer for as long as the holder count is above zero. Time is read from the
 * framework clock, not counted in ticks, so late ticks do not slow the animation. Each stop banks
 * the time of its run and the next run adds to it.
 */
#include "zelto/widgets/ring_clock.h"

#include "platform/preferences.h"

#include <chrono>

namespace zelto {

namespace {
const QString kReduceMotionKey = QStringLiteral("reduce_motion");
}

RingClock::RingClock() { timer_.setCallback([this] { onTick(); }); }

RingClock &RingClock::I() {
    static RingClock *clock = new RingClock;  // lives as long as the process
    return *clock;
}

void RingClock::retain() {
    if (holders_++ > 0) return;
    runningSince_ = framework::Clock::I().now();
    timer_.start(kPeriod, true);
}

void RingClock::release() {
    if (--holders_ > 0) return;
    // A surplus release leaves 0 and not a negative count, so the next retain still starts the
    // timer.
    holders_ = 0;
    timer_.stop();
    // Must precede the reset: stopwatchMs() needs runningSince_ to add this run.
    if (runningSince_) banked_ = stopwatchMs();
    runningSince_.reset();
}

qint64 RingClock::stopwatchMs() const {
    if (!runningSince_) return banked_;
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return banked_ + duration_cast<milliseconds>(framework::Clock::I().now() - *runningSince_).count();
}

void RingClock::onTick() {
    // Updated before the signals, so their receivers read the new time.
    elapsedMs_ = stopwatchMs();
    emit tick();
    if (ticks_++ % 2 == 0) emit pulse();
}

framework::Observable<bool> &RingClock::reduceMotion() {
    static framework::Observable<bool> value(platform::Preferences::I().getBool(kReduceMotionKey).value_or(false));
    return value;
}

void RingClock::setReduceMotion(bool on) {
    platform::Preferences::I().setBool(kReduceMotionKey, on);
    reduceMotion().set(on);
}

void RingClock::resetForTesting() {
    timer_.stop();
    holders_ = 0;
    ticks_ = 0;
    elapsedMs_ = 0;
    banked_ = 0;
    runningSince_.reset();
}

} // namespace zelto
