/*
 * Keeps time and runs delayed callbacks behind one replaceable clock. Clock::I() picks the
 * installed clock or falls back to a process-wide system clock built on QTimer, while FakeClock
 * holds its callbacks in a map sorted by deadline and runs them inside advance(). Timer takes the
 * clock in force each time it arms and remembers it, so it cancels on the clock that holds its
 * shot.
 */
#include "framework/clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace framework {

namespace {

// The system clock's constructor goes through here, so the set is complete before that static is
// and outlives it at exit.
std::unordered_set<const Clock *> &liveClocks() {
    static std::unordered_set<const Clock *> clocks;
    return clocks;
}

class SystemClock final : public Clock {
public:
    TimePoint steadyNow() const override { return std::chrono::steady_clock::now(); }
    QDateTime wallNow() const override { return QDateTime::currentDateTime(); }
    std::int64_t wallMicros() const override {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    TimerId schedule(Duration delay, std::function<void()> fn) override {
        const TimerId id = nextTimerId();
        auto *t = new QTimer();
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        QObject::connect(t, &QTimer::timeout, t, [this, id, fn = std::move(fn)]() mutable {
            // The id leaves the map before the callback runs, so cancelling it from inside finds
            // nothing.
            auto node = timers_.take(id);
            auto call = std::move(fn);
            if (node) node->deleteLater();
            call();
        });
        timers_.insert(id, t);
        // QTimer counts in int milliseconds: a negative delay becomes 0 and a longer one is cut to
        // INT32_MAX, about 24.8 days.
        t->start(static_cast<int>(std::clamp<Duration::rep>(delay.count(), 0, INT32_MAX)));
        return id;
    }
    void cancel(TimerId id) override {
        if (QTimer *t = timers_.take(id)) {
            t->stop();
            t->deleteLater();
        }
    }

private:
    QHash<TimerId, QTimer *> timers_;
};

SystemClock &systemClock() {
    static SystemClock c;
    return c;
}

Clock *&installed() {
    static Clock *c = nullptr;
    return c;
}

} // namespace

Clock::Clock() { liveClocks().insert(this); }

Clock::~Clock() { liveClocks().erase(this); }

bool Clock::isLive(const Clock *clock) { return clock && liveClocks().contains(clock); }

Clock::TimerId Clock::nextTimerId() {
    // Pre-increment makes the first id 1, which leaves 0 free to mean no pending shot in Timer.
    static TimerId next = 0;
    return ++next;
}

Clock &Clock::I() {
    Clock *c = installed();
    return c ? *c : systemClock();
}

void Clock::install(Clock *clock) { installed() = clock; }

// ---- FakeClock

FakeClock::FakeClock(QDateTime wallStart)
    : steady_(TimePoint{} + std::chrono::hours(1000)), wallMicros_(wallStart.toMSecsSinceEpoch() * 1000) {}

FakeClock::~FakeClock() {
    if (installed() == this) installed() = nullptr;
}

QDateTime FakeClock::wallNow() const { return QDateTime::fromMSecsSinceEpoch(wallMicros_ / 1000); }

Clock::TimerId FakeClock::schedule(Duration delay, std::function<void()> fn) {
    const TimerId id = nextTimerId();
    const TimePoint deadline = steady_ + std::max(delay, Duration(0));
    entries_.emplace(Key{deadline, id}, std::move(fn));
    deadlines_.emplace(id, deadline);
    return id;
}

void FakeClock::cancel(TimerId id) {
    auto it = deadlines_.find(id);
    if (it == deadlines_.end()) return;
    entries_.erase(Key{it->second, id});
    deadlines_.erase(it);
}

void FakeClock::moveTo(TimePoint t) {
    // Time never steps back: a callback that itself advanced the clock may already have passed the
    // target.
    if (t <= steady_) return;
    wallMicros_ += std::chrono::duration_cast<std::chrono::microseconds>(t - steady_).count();
    steady_ = t;
}

void FakeClock::advance(Duration d) {
    const TimePoint target = steady_ + std::max(d, Duration(0));
    // The earliest entry is looked up anew each round and extracted before its call, so callbacks
    // may schedule or cancel. With a 4 ms repeating timer just started, advancing by 10 ms fires
    // it at 4 and 8, then stops at 10 with the next shot due in 2.
    while (!entries_.empty() && entries_.begin()->first.deadline <= target) {
        auto node = entries_.extract(entries_.begin());
        deadlines_.erase(node.key().id);
        moveTo(node.key().deadline);
        node.mapped()();
    }
    moveTo(target);
}

void FakeClock::setWall(const QDateTime &wall) { wallMicros_ = wall.toMSecsSinceEpoch() * 1000; }

Duration FakeClock::nextDue() const {
    if (entries_.empty()) return Duration(-1);
    return std::chrono::duration_cast<Duration>(entries_.begin()->first.deadline - steady_);
}

// ---- Timer

Timer::Timer(std::function<void()> onFire) : onFire_(std::move(onFire)) {}

Timer::~Timer() { stop(); }

void Timer::start(Duration interval, bool repeating) {
    stop();
    interval_ = repeating ? std::max(interval, Duration(1)) : std::max(interval, Duration(0));
    repeating_ = repeating;
    arm();
}

void Timer::arm() {
    clock_ = &Clock::I();
    id_ = clock_->schedule(interval_, [this] {
        id_ = 0;
        // Re-arming before the call gives id_ the next shot, so a stop() inside the callback
        // cancels it.
        if (repeating_) arm();
        auto fn = onFire_;  // the callback may destroy this timer
        if (fn) fn();
    });
}

void Timer::stop() {
    if (id_ && Clock::isLive(clock_)) clock_->cancel(id_);
    id_ = 0;
}

} // namespace framework
