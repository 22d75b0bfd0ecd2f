/*
 * Turns the system's lists of connection kinds into one online flag and two announcements. init
 * sets the starting state silently; later reports go through report, which compares them with the
 * state kept from the one before.
 */
#include "zelto/core/net.h"

#include "framework/task.h"
#include "platform/connectivity.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcNet, "zelto-net")

namespace {
bool hasConnection(const QStringList &kinds) { return !kinds.contains(QStringLiteral("none")); }
} // namespace

Net &Net::I() {
    static Net instance;
    return instance;
}

QCoro::Task<void> Net::init() {
    try {
        auto check = platform::Connectivity::I().check();
        const QStringList kinds = co_await std::move(check);
        lastKinds_ = kinds;
        online_.set(hasConnection(kinds));
    } catch (...) {
        qCWarning(lcNet) << "network state query failed:" << framework::describeError(std::current_exception());
    }
    // A repeated init queries again but must not subscribe twice, or each report would be applied
    // twice.
    if (!platform_.active())
        platform_ = platform::Connectivity::I().kinds().listen([this](const QStringList &kinds) { report(kinds); });
}

void Net::report(const QStringList &kinds) {
    const bool now = hasConnection(kinds);
    // Read before the flag is overwritten. From "none" to "wifi" both announcements follow, from
    // "wifi" to "ethernet" only onChange, and to "none" neither.
    const bool was = online_.value();
    online_.set(now);
    const bool changed = kinds != lastKinds_;
    lastKinds_ = kinds;
    if (now && !was) onBack_.add(Event{});
    if (now && changed) onChange_.add(Event{});
}

void Net::resetForTesting() {
    platform_.reset();
    online_.set(true);
    lastKinds_.clear();
}

} // namespace zelto
