#pragma once
// Network connectivity state: the connection kinds the system reports and an
// online flag derived from them. The system's answer comes from
// QNetworkInformation where a backend loads; without one (and always in test
// mode) the state is a settable source that stays online until told otherwise.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace platform {

class Connectivity {
public:
    // The process-wide instance; loads the system backend on first use.
    static Connectivity &I();

    // The connection kinds now: some of "ethernet", "wifi", "mobile",
    // "bluetooth", "other"; just "none" without any connection. Empty while
    // nothing is known.
    QCoro::Task<QStringList> check();

    // The last reported kinds; listeners hear every change.
    framework::Observable<QStringList> &kinds() { return kinds_; }
    // False only while the kinds are "none"; true at start.
    framework::Observable<bool> &online() { return online_; }

    // Whether the state follows the system (QNetworkInformation).
    bool followsSystem() const { return followsSystem_; }

    // Reports new connection kinds (the settable source; tests). While the
    // system backend is followed, its next report replaces these.
    void setKinds(const QStringList &kinds);

    Connectivity(const Connectivity &) = delete;
    Connectivity &operator=(const Connectivity &) = delete;

private:
    Connectivity();
    void followSystem();
    void refreshFromSystem();

    framework::Observable<QStringList> kinds_;
    framework::Observable<bool> online_{true};
    bool followsSystem_ = false;
};

} // namespace platform
