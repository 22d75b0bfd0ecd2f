#pragma once
// What the engine starts and stops of location sharing: the company's
// connection-location pings and the user's own live location shares.

#include "framework/clock.h"
#include "framework/observable.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>

namespace zelto {

class ConnectionLocation {
public:
    static constexpr framework::Duration kInterval{60000};
    static ConnectionLocation &I();

    // Once until stopped: the 60 s timer and a first refresh.
    void start();
    void stop();
    bool started() const { return started_; }

private:
    ConnectionLocation();
    // One round of connection-location pings; comes with location sharing.
    void refresh() {}

    framework::Timer timer_;
    bool started_ = false;
};

class LiveShareService {
public:
    struct Share {
        qint64 id = 0;
        qint64 expiresAtMs = 0;
        qint64 userId = 0;
        bool operator==(const Share &) const = default;
    };
    static LiveShareService &I();

    // Restores the signed-in user's unexpired shares from "zelto_live_shares_v1".
    QCoro::Task<void> resume();
    // Forgets every own share, tells the server each one stopped, stores the empty list.
    QCoro::Task<void> stopAll();

    const QList<Share> &shares() const { return shares_; }

private:
    LiveShareService() = default;
    void store() const;
    QList<Share> shares_;
};

// The live location shares the server reports, by share id.
class LocationStore {
public:
    using Json = nlohmann::ordered_json;
    static LocationStore &I();

    // One share map ("share_id", "position_at", "active", ...): a share id of 0
    // or less is ignored; for a known share an active update older than the
    // stored position is ignored; otherwise the map creates or is merged into
    // the share, and listeners are told.
    void apply(const Json &share);
    framework::Observable<QMap<qint64, Json>> &shares() { return shares_; }
    void resetForTesting() { shares_.force({}); }

private:
    LocationStore() = default;
    framework::Observable<QMap<qint64, Json>> shares_;
};

} // namespace zelto
