/*
 * Holds the client side of location sharing in three singletons that do not call each other. One
 * runs a timer between start and stop, one keeps the signed-in user's own shares, and one merges
 * share reports into an observable map. Own shares persist as a JSON list, so resume() must read
 * the same "id", "exp" and "uid" fields that store() writes.
 */
#include "zelto/core/location_services.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"

#include "framework/json_parse.h"
#include "platform/preferences.h"


namespace zelto {

namespace {
const QString kSharesKey = QStringLiteral("zelto_live_shares_v1");
}

ConnectionLocation &ConnectionLocation::I() {
    static ConnectionLocation *instance = new ConnectionLocation();
    return *instance;
}

ConnectionLocation::ConnectionLocation() : timer_([this] { refresh(); }) {}

void ConnectionLocation::start() {
    if (started_) return;
    started_ = true;
    timer_.start(kInterval, true);
    refresh();
}

void ConnectionLocation::stop() {
    if (!started_) return;
    timer_.stop();
    started_ = false;
}

LiveShareService &LiveShareService::I() {
    static LiveShareService *instance = new LiveShareService();
    return *instance;
}

QCoro::Task<void> LiveShareService::resume() {
    try {
        if (!Session::I().isLoggedIn()) co_return;
        const qint64 me = Session::I().userId();
        const qint64 now = framework::Clock::I().wallMicros() / 1000;
        QList<Share> kept;
        if (const auto text = platform::Preferences::I().getString(kSharesKey)) {
            const Json list = framework::parseOutsideJson<Json>(text->toStdString());
            for (const Json &e : asList(list)) {
                Share s{asInt(json_fields::at(e, "id")), asInt(json_fields::at(e, "exp")), asInt(json_fields::at(e, "uid"))};
                // An entry that expires exactly now is dropped, as is one saved under another user
                // id.
                if (s.id > 0 && s.expiresAtMs > now && s.userId == me) kept << s;
            }
        }
        // Assigned last, so a parse failure leaves the previous list in place.
        shares_ = kept;
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> LiveShareService::stopAll() {
    // Emptied before the first await, so a second call meanwhile finds nothing to stop, and the
    // loop walks a list no one else can change.
    const QList<Share> stopping = std::exchange(shares_, {});
    for (const Share &s : stopping) {
        try {
            Json params{{"share_id", s.id}};
            auto call = Api::I().chat(QStringLiteral("location_share_stop"), std::move(params));
            co_await std::move(call);
        } catch (const std::exception &) {
        }
    }
    store();
}

void LiveShareService::store() const {
    Json list = Json::array();
    for (const Share &s : shares_) list.push_back(Json{{"id", s.id}, {"exp", s.expiresAtMs}, {"uid", s.userId}});
    platform::Preferences::I().setString(kSharesKey, QString::fromStdString(list.dump()));
}

LocationStore &LocationStore::I() {
    static LocationStore *instance = new LocationStore();
    return *instance;
}

void LocationStore::apply(const Json &share) {
    const qint64 id = asInt(json_fields::at(share, "share_id"));
    if (id <= 0 || !share.is_object()) return;
    QMap<qint64, Json> next = shares_.value();
    auto it = next.find(id);
    if (it != next.end()) {
        const bool active = asBool(json_fields::at(share, "active"), true);
        const auto incoming = parseTs(json_fields::at(share, "position_at"));
        const auto stored = parseTs(json_fields::at(*it, "position_at"));
        // A missing "active" counts as true. With 10:05 stored, an active report from 10:04 is
        // dropped, but one with "active" false is still merged, so a late stop gets through.
        if (active && incoming && stored && *incoming < *stored) return;
        // Merged key by key: fields the report leaves out keep their stored values.
        for (const auto &[key, value] : share.items()) (*it)[key] = value;
    } else {
        next.insert(id, share);
    }
    shares_.force(std::move(next));
}

} // namespace zelto
