#pragma once
// The one source of time for product code. Production uses the steady clock,
// the system wall clock and QTimer; tests install a FakeClock and advance it.

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>

namespace framework {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    using TimerId = std::uint64_t;

    Clock();
    virtual ~Clock();
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    // The clock in force: the system clock unless a test installed another.
    static Clock &I();
    // Installs `clock` process-wide; nullptr restores the system clock.
    // The caller keeps ownership and must uninstall before destroying it.
    static void install(Clock *clock);

    // True while `clock` exists (timers use this before cancelling on a clock
    // that a test may already have destroyed).
    static bool isLive(const Clock *clock);

    virtual TimePoint steadyNow() const = 0;
    TimePoint now() const { return steadyNow(); }
    // Wall time as a local QDateTime (millisecond precision).
    virtual QDateTime wallNow() const = 0;
    // Wall time in microseconds since the Unix epoch.
    virtual std::int64_t wallMicros() const = 0;

    // Runs `fn` once, `delay` from now, on the UI event loop. Returns an id
    // for cancel(); never 0 and unique across all clocks of the process.
    virtual TimerId schedule(Duration delay, std::function<void()> fn) = 0;
    // Cancels a scheduled callback; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

protected:
    static TimerId nextTimerId();
};

// Deterministic clock for tests. Time moves only through advance(); due
// callbacks fire in deadline order (ties in scheduling order), each with the
// clock standing exactly at its deadline.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime wallStart = QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC));
    ~FakeClock() override;

    TimePoint steadyNow() const override { return steady_; }
    QDateTime wallNow() const override;
    std::int64_t wallMicros() const override { return wallMicros_; }
    TimerId schedule(Duration delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward by `d`, firing every callback that falls due on the way,
    // including callbacks scheduled by those callbacks within the window.
    void advance(Duration d);
    // Moves the wall clock only (a user changing the system time).
    void setWall(const QDateTime &wall);
    // Number of callbacks still waiting.
    std::size_t pendingCount() const { return entries_.size(); }
    // Time until the earliest pending callback, or -1 ms when none.
    Duration nextDue() const;

private:
    struct Key {
        TimePoint deadline;
        TimerId id;
        bool operator<(const Key &o) const { return deadline != o.deadline ? deadline < o.deadline : id < o.id; }
    };
    void moveTo(TimePoint t);

    TimePoint steady_{};
    std::int64_t wallMicros_ = 0;
    std::map<Key, std::function<void()>> entries_;
    std::map<TimerId, TimePoint> deadlines_;
};

// A restartable timer on the clock in force when it is started. Destroying it
// cancels it. The callback may stop, restart or destroy the timer. A repeating
// timer never runs faster than once a millisecond (an interval of 0 counts as 1 ms).
class Timer {
public:
    explicit Timer(std::function<void()> onFire = {});
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void setCallback(std::function<void()> onFire) { onFire_ = std::move(onFire); }
    // (Re)starts the timer: any pending shot is cancelled first.
    void start(Duration interval, bool repeating = false);
    void stop();
    bool isActive() const { return id_ != 0; }
    Duration interval() const { return interval_; }

private:
    void arm();

    std::function<void()> onFire_;
    Duration interval_{0};
    bool repeating_ = false;
    Clock *clock_ = nullptr;
    Clock::TimerId id_ = 0;
};

// co_await sleepFor(d): resumes when the clock in force has moved `d` on.
// A coroutine destroyed while sleeping cancels its wake-up.
class SleepAwaiter {
public:
    explicit SleepAwaiter(Duration d) : d_(d) {}
    SleepAwaiter(const SleepAwaiter &) = delete;
    SleepAwaiter(SleepAwaiter &&o) noexcept : d_(o.d_) {}
    ~SleepAwaiter() {
        if (id_ && Clock::isLive(clock_)) clock_->cancel(id_);
    }
    bool await_ready() const noexcept { return d_.count() <= 0; }
    void await_suspend(std::coroutine_handle<> h) {
        clock_ = &Clock::I();
        id_ = clock_->schedule(d_, [this, h] {
            id_ = 0;
            h.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    Duration d_;
    Clock *clock_ = nullptr;
    Clock::TimerId id_ = 0;
};

inline SleepAwaiter sleepFor(Duration d) { return SleepAwaiter(d); }

} // namespace framework
