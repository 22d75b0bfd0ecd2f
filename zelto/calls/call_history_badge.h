#pragma once
// The number of missed calls the user has not looked at yet, for the rail's
// and the drawer's calls entry: read with the call history's "list" action
// (one entry is enough, the count comes with it) now and every 30 s while the
// home shell runs.

#include "zelto/desktop/polled_count.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelto {

class CallHistoryBadge {
public:
    static constexpr framework::Duration kInterval{30000};

    static CallHistoryBadge &I();
    CallHistoryBadge(const CallHistoryBadge &) = delete;
    CallHistoryBadge &operator=(const CallHistoryBadge &) = delete;

    // Unseen missed calls; 0 at first and after a change of token.
    framework::Observable<int> &count() { return count_; }
    // Refreshes now and every kInterval (one timer).
    void start();
    void stop();
    bool running() const { return poll_.running(); }
    // Whether a refresh is on its way (a refresh asked meanwhile does nothing).
    bool busy() const { return poll_.busy(); }
    // One request at a time: a call while one runs does nothing. Failures
    // leave the count as it is.
    QCoro::Task<void> refresh();

    void resetForTesting();

private:
    CallHistoryBadge();

    framework::Observable<int> count_{0};
    PolledCount poll_;
    QString token_;  // the token the count belongs to
};

} // namespace zelto
