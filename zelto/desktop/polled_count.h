#pragma once
// What the home window's polled counters share (the menu counters, the
// missed-call count): a periodic refresh on the clock, one request at a time,
// and a generation that a reset bumps so that a reply still in flight from
// before changes nothing.

#include "framework/clock.h"
#include "framework/task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelto {

class PolledCount {
public:
    // `refresh` is the owner's refresh, run by the timer and by start().
    PolledCount(framework::Duration interval, QString what, std::function<QCoro::Task<void>()> refresh)
        : interval_(interval), what_(std::move(what)), refresh_(std::move(refresh)) {
        timer_.setCallback([this] { framework::detach(refresh_(), what_); });
    }
    PolledCount(const PolledCount &) = delete;
    PolledCount &operator=(const PolledCount &) = delete;

    // The periodic refresh (when none runs) and a refresh now.
    void start() {
        if (!timer_.isActive()) timer_.start(interval_, true);
        framework::detach(refresh_(), what_);
    }
    void stop() { timer_.stop(); }
    bool running() const { return timer_.isActive(); }

    // A refresh begins: none when one is already on its way, else its ticket.
    std::optional<quint64> enter() {
        if (busy_) return std::nullopt;
        busy_ = true;
        return generation_;
    }
    // Whether a refresh is on its way.
    bool busy() const { return busy_; }
    // Whether the refresh of `ticket` still speaks for the counter (no reset since).
    bool current(quint64 ticket) const { return ticket == generation_; }
    // The refresh of `ticket` ended.
    void leave(quint64 ticket) {
        if (current(ticket)) busy_ = false;
    }
    // No timer, nothing on its way; replies from before are dropped.
    void reset() {
        ++generation_;
        timer_.stop();
        busy_ = false;
    }

private:
    framework::Duration interval_;
    QString what_;
    std::function<QCoro::Task<void>()> refresh_;
    framework::Timer timer_;
    bool busy_ = false;
    quint64 generation_ = 0;
};

} // namespace zelto
