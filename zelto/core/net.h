#pragma once
// Network state: whether the machine has a connection at all, the connection
// kinds last reported by the system, and two announcements: connectivity came
// back after an outage, and the set of kinds changed while connected. The
// conversation engine refreshes and flushes its outbox on them.

#include "framework/broadcast.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <variant>

namespace zelto {

class Net {
public:
    using Event = std::monostate;

    static Net &I();

    Net(const Net &) = delete;
    Net &operator=(const Net &) = delete;

    // Reads the current kinds and follows the system's reports from then on
    // (the subscription is made once per process). A failing query changes nothing.
    QCoro::Task<void> init();

    // False only while the system reports no connection; true at start.
    framework::Observable<bool> &online() { return online_; }
    // The kinds of the last report ("wifi", "ethernet", "mobile", "none", ...).
    const QStringList &lastKinds() const { return lastKinds_; }
    // Connectivity came back after an outage.
    framework::Broadcast<Event> &onBack() { return onBack_; }
    // The connection kinds changed while connected (after onBack of the same report).
    framework::Broadcast<Event> &onChange() { return onChange_; }

    // Applies one report of the system (what the subscription calls).
    void report(const QStringList &kinds);

    // Tests: drops the subscription and returns to the initial state.
    void resetForTesting();

private:
    Net() = default;

    framework::Observable<bool> online_{true};
    QStringList lastKinds_;
    framework::Broadcast<Event> onBack_;
    framework::Broadcast<Event> onChange_;
    framework::Subscription platform_;
};

} // namespace zelto
