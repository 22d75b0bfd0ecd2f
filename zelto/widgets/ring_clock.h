#pragma once
// The one clock that animates every avatar ring of the process. Rings that
// want to move retain it and release it when they stop (hidden, minimised,
// reduced motion); it ticks every 33 ms while anyone holds it. Its elapsed
// time survives stops, so every ring on screen shows the same phase and a
// ring shown later joins it. `pulse` fires on every second tick, for the
// small decorations.

#include "framework/clock.h"
#include "framework/observable.h"

#include <QObject>

namespace zelto {

class RingClock : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kPeriod{33};

    static RingClock &I();

    void retain();
    void release();

    int holders() const { return holders_; }
    bool running() const { return timer_.isActive(); }
    // Milliseconds of animation so far (read at the last tick).
    qint64 elapsedMs() const { return elapsedMs_; }
    qint64 ticks() const { return ticks_; }

    // The user's wish for still rings ("reduce_motion" in the preferences;
    // off unless set). Rings stop and start as it changes.
    static framework::Observable<bool> &reduceMotion();
    static void setReduceMotion(bool on);

    // Tests: no holder, no timer, time and ticks back to 0.
    void resetForTesting();

signals:
    void tick();
    void pulse();

private:
    RingClock();
    void onTick();
    qint64 stopwatchMs() const;

    int holders_ = 0;
    qint64 ticks_ = 0;
    qint64 elapsedMs_ = 0;
    qint64 banked_ = 0;  // stopwatch time of earlier runs
    std::optional<framework::TimePoint> runningSince_;
    framework::Timer timer_;
};

} // namespace zelto
