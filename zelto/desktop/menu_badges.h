#pragma once
// The counters the back office keeps for menu entries (open cases, requests
// waiting for approval, ...), keyed by an entry's badge key. Polled every
// 30 s while the window is in use; a server without the endpoint (404), or
// one that refuses it (403 without an authentication failure), stops the
// polling for good.

#include "zelto/desktop/polled_count.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

namespace zelto {

class MenuBadges {
public:
    static constexpr framework::Duration kInterval{30000};
    static constexpr framework::Duration kTimeout{20000};
    static inline const QString kPath = QStringLiteral("api/mobile/menu_badges.php");

    static MenuBadges &I();
    MenuBadges(const MenuBadges &) = delete;
    MenuBadges &operator=(const MenuBadges &) = delete;

    framework::Observable<QMap<QString, int>> &counts() { return counts_; }
    // The count of `badgeKey`; 0 for an empty key or one without a counter.
    int of(const QString &badgeKey) const;
    // One request at a time. A reply without a `counters` map keeps the counts.
    QCoro::Task<void> refresh();
    // Unless stopped for good: the 30 s refresh (when none runs) and a refresh now.
    void start();
    void stop();
    bool running() const { return poll_.running(); }
    // Whether a refresh is on its way (a refresh asked for meanwhile leaves at once).
    bool refreshing() const { return poll_.busy(); }
    bool stoppedForGood() const { return stoppedForGood_; }
    // Sign-out: no polling, nothing on its way counts, a stop for good is
    // lifted and the counts are forgotten.
    void clear();

    void resetForTesting();

private:
    MenuBadges();

    framework::Observable<QMap<QString, int>> counts_;
    PolledCount poll_;
    bool stoppedForGood_ = false;
};

} // namespace zelto
