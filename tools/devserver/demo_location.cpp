// The demo chat server's location shares: a share starts with a location
// message in its conversation, takes the owner's updates while it is live
// and ends when stopped or when its time is up; each change goes out as a
// "location_update" event to every open socket and stream (the other members).

#include "tools/devserver/demo_services.h"

#include "framework/clock.h"

#include <QDateTime>

#include <cmath>

namespace devserver {

namespace {

QString locationField(const RecordedRequest &request, const char *name) {
    return request.formValue(QString::fromLatin1(name));
}

// The default `share` is a JSON null, which is no object, so the "share" key appears only in
// refusals that pass one.
FakeResponse locationRefusal(int status, const char *error, const char *message, const Json &share = Json()) {
    Json body{{"ok", false}, {"error", error}, {"message", message}};
    if (share.is_object()) body["share"] = share;
    return FakeResponse::json(body, status);
}

// UTC time in ISO form, shifted by the given seconds: -3600 gives an hour ago. `over` parses the
// same form back.
std::string isoNow(qint64 addSeconds = 0) {
    return framework::Clock::I().wallNow().toUTC().addSecs(addSeconds).toString(Qt::ISODate).toStdString();
}

// Empty when the field is no number. Qt also reads "nan" and "inf" as doubles, hence the finite
// check before a value can reach the JSON.
std::optional<double> number(const RecordedRequest &request, const char *name) {
    bool ok = false;
    const double v = locationField(request, name).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Writes the request's position into `share`; false when it holds none.
bool takePosition(Json &share, const RecordedRequest &request) {
    const auto lat = number(request, "lat");
    const auto lng = number(request, "lng");
    // Both coordinates are checked before the first write, so a refused request leaves the share
    // as it was.
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) return false;
    share["lat"] = *lat;
    share["lng"] = *lng;
    // The optional fields overwrite only when sent; an update without a heading keeps the earlier
    // one.
    if (const auto acc = number(request, "accuracy")) share["accuracy_m"] = static_cast<qint64>(std::llround(*acc));
    if (const auto heading = number(request, "heading")) share["heading"] = *heading;
    if (const auto speed = number(request, "speed")) share["speed"] = *speed;
    share["position_at"] = isoNow();
    return true;
}

// A share is over once it is inactive or its end time is reached, the exact second included. An
// active share without a readable expires_at has no end by time.
bool over(const Json &share) {
    if (!share.value("active", false)) return true;
    const auto end = QDateTime::fromString(QString::fromStdString(share.value("expires_at", std::string())), Qt::ISODate);
    return end.isValid() && end <= framework::Clock::I().wallNow();
}

} // namespace

// Gives nothing for names outside "location_" and also for "location_" names it doesn't handle,
// such as "location_ping", which demoConnectionLocation answers. The acting user is the
// workspace's account, not one named in the request.
std::optional<FakeResponse> DemoServices::answerLocation(const QString &action, const RecordedRequest &request) {
    if (!action.startsWith(QLatin1String("location_"))) return std::nullopt;
    const Json user = workspace_["account"]["user"];
    const qint64 me = user.value("id", 1LL);
    if (action == QLatin1String("location_share_start")) {
        const qint64 conv = locationField(request, "conversation_id").toLongLong();
        if (!conversation(conv)) return locationRefusal(404, "not_found", "No such conversation.");
        const bool live = locationField(request, "kind") == QLatin1String("live");
        const int minutes = locationField(request, "duration_min").toInt();
        // A missing or unreadable duration converts to 0, so a live share without one is refused.
        // A static share ignores the field.
        if (live && (minutes < 1 || minutes > 480)) return locationRefusal(422, "bad_duration", "Choose 15 minutes to 8 hours.");
        // The id is taken before the position is checked, so a start refused for its position
        // leaves a gap in the numbers. A static share is inactive from the beginning, and later
        // updates to it are refused as ended.
        Json share{{"share_id", ++lastShareId_},
                   {"conversation_id", conv},
                   {"user_id", me},
                   {"user_name", user.value("name", std::string())},
                   {"user_avatar_url", user.value("avatar_url", std::string())},
                   {"kind", live ? "live" : "static"},
                   {"active", live},
                   {"started_at", isoNow()}};
        // Minutes become seconds: 15 gives an end 900 seconds from now. Static shares get no
        // expires_at at all.
        if (live) share["expires_at"] = isoNow(qint64(minutes) * 60);
        if (!takePosition(share, request)) return locationRefusal(422, "bad_position", "The position is missing.");
        shares_[lastShareId_] = share;
        const QString clientId = locationField(request, "client_msg_id");
        // The message holds its own copy of the share as it was at the start; later updates change
        // the entry in `shares_`, not this copy. Its created_at is written nine hours ahead of UTC
        // and without a zone mark, so 00:06 UTC reads 09:06:00, unlike the share's own UTC times.
        Json message{{"id", ++nextMessageId_},
                     {"conversation_id", conv},
                     {"sender_id", me},
                     {"sender_name", user.value("name", std::string())},
                     {"body", ""},
                     {"media_type", "location"},
                     {"media_id", "loc-" + std::to_string(lastShareId_)},
                     {"location", share},
                     {"is_mine", true},
                     {"client_msg_id", clientId.toStdString()},
                     {"created_at", framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600)
                                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}};
        noteSent(message);
        push(Json{{"type", "location_update"}, {"conversation_id", conv}, {"data", share}});
        return FakeResponse::json(Json{{"ok", true}, {"share", share}, {"message", message}});
    }
    if (action == QLatin1String("location_share_update") || action == QLatin1String("location_share_stop")) {
        const auto it = shares_.find(locationField(request, "share_id").toLongLong());
        // Another user's share gets the same 404 as an unknown id, so only the owner can move or
        // stop one.
        if (it == shares_.end() || it->second.value("user_id", 0LL) != me)
            return locationRefusal(404, "share_not_found", "No such location share.");
        Json &share = it->second;
        // Stopping needs no position and skips the end check, so it also succeeds on a share that
        // has run out. The end check precedes takePosition in the next branch, so a late update
        // can't move an ended share.
        if (action == QLatin1String("location_share_stop")) {
            share["active"] = false;
            share["ended_at"] = isoNow();
        } else if (over(share)) {
            share["active"] = false;
            // The 409 carries the share in its final state, so the client can show it as ended
            // without asking again.
            return locationRefusal(409, "share_ended", "This location share has ended.", share);
        } else if (!takePosition(share, request)) {
            return locationRefusal(422, "bad_position", "The position is missing.");
        }
        // Reached by a stop and by an accepted update; the refusals above return before any event
        // goes out.
        push(Json{{"type", "location_update"}, {"conversation_id", share["conversation_id"]}, {"data", share}});
        return FakeResponse::json(Json{{"ok", true}, {"share", share}});
    }
    if (action == QLatin1String("location_user")) {
        // the person's last connection-location record: near Shibuya an hour ago
        const qint64 who = locationField(request, "user_id").toLongLong();
        // An unreadable id converts to 0 and lands here too, as does the user's own id: the answer
        // is ok with a null record, not an error.
        if (who <= 0 || who == me) return FakeResponse::json(Json{{"ok", true}, {"last", nullptr}});
        return FakeResponse::json(Json{{"ok", true},
                                       {"last", {{"id", 9000 + who}, {"source", "gps"}, {"lat", 35.658}, {"lng", 139.7016},
                                                 {"accuracy_m", 30}, {"place_en", "Shibuya, Tokyo, Japan"}, {"place_ja", "渋谷"},
                                                 {"app", "zelto_app"}, {"platform", "android"}, {"created_at", isoNow(-3600)}}}});
    }
    if (action == QLatin1String("location_conversation")) {
        const qint64 conv = locationField(request, "conversation_id").toLongLong();
        Json list = Json::array();
        for (auto &[id, share] : shares_) {
            if (share.value("conversation_id", 0LL) != conv) continue;
            // Running out of time has no timer here: a live share is marked inactive when it is
            // listed or updated after its end. Listing sends no event. Ended shares stay in the
            // list.
            if (share.value("active", false) && over(share)) share["active"] = false;
            list.push_back(share);
        }
        return FakeResponse::json(Json{{"ok", true}, {"shares", list}});
    }
    return std::nullopt;
}

namespace {
// The colleague's walk around Shibuya station, one point per step.
constexpr double kWalkLat = 35.6580, kWalkLng = 139.7016;
// Fixed ids, used as the keys in `shares_`; walkColleague finds its share by kColleagueShare.
constexpr qint64 kColleagueShare = 690, kStaticShare = 689, kOwnShare = 691;
} // namespace

// Puts three shares into a conversation, each with its message: an ended static one and a live one
// from the other member, then a live one of the user's own. Without a known conversation the other
// member falls back to user 2.
void DemoServices::addLocationDemo(qint64 conversationId) {
    Json &list = messagesOf(conversationId);
    const Json user = workspace_["account"]["user"];
    const qint64 me = user.value("id", 1LL);
    const Json *c = conversation(conversationId);
    const qint64 other = c ? c->value("other_user_id", 2LL) : 2;
    // Relies on addMessage appending to `list`, so that `back()` is the new message. The sender
    // name found there is copied into both the stored share and the message's copy, which keeps
    // the two alike.
    auto locationMessage = [&](const Json &share, qint64 sender, const char *at) {
        addMessage(conversationId, sender, "", at, nextOpeningId(conversationId));
        Json &m = list.back();
        m["media_type"] = "location";
        m["media_id"] = "loc-" + std::to_string(share.value("share_id", 0LL));
        m["location"] = share;
        Json &stored = shares_[share.value("share_id", 0LL)];
        stored = share;
        stored["user_name"] = m.value("sender_name", std::string());
        m["location"]["user_name"] = stored["user_name"];
    };
    locationMessage(Json{{"share_id", kStaticShare}, {"conversation_id", conversationId}, {"user_id", other}, {"kind", "static"},
                         {"active", false}, {"lat", 35.6812}, {"lng", 139.7671}, {"accuracy_m", 15},
                         {"position_at", isoNow(-3600)}, {"started_at", isoNow(-3600)}},
                    other, "2026-12-14 09:06:00");
    locationMessage(Json{{"share_id", kColleagueShare}, {"conversation_id", conversationId}, {"user_id", other}, {"kind", "live"},
                         {"active", true}, {"lat", kWalkLat}, {"lng", kWalkLng}, {"accuracy_m", 12},
                         {"position_at", isoNow()}, {"started_at", isoNow(-600)}, {"expires_at", isoNow(8 * 3600)}},
                    other, "2026-12-14 09:07:00");
    locationMessage(Json{{"share_id", kOwnShare}, {"conversation_id", conversationId}, {"user_id", me}, {"kind", "live"},
                         {"active", true}, {"lat", 35.6595}, {"lng", 139.7005}, {"accuracy_m", 20},
                         {"position_at", isoNow()}, {"started_at", isoNow(-300)}, {"expires_at", isoNow(2 * 3600)}},
                    me, "2026-12-14 09:08:00");
}

// Moves the colleague one step and announces it; does nothing until addLocationDemo has stored the
// share.
void DemoServices::walkColleague() {
    const auto it = shares_.find(kColleagueShare);
    if (it == shares_.end()) return;
    Json &share = it->second;
    ++walkStep_;
    // A step is 0.25 radians, so a round takes about 25 steps. Taking 0.0030 off the longitude
    // makes angle 0 fall on the starting point: step 1 lies about 0.00062 degrees north and
    // 0.00009 west of it.
    const double angle = walkStep_ * 0.25;
    share["lat"] = kWalkLat + 0.0025 * std::sin(angle);
    share["lng"] = kWalkLng + 0.0030 * std::cos(angle) - 0.0030;
    share["position_at"] = isoNow();
    share["active"] = true;
    share["expires_at"] = isoNow(8 * 3600);  // the demo walk never ends
    push(Json{{"type", "location_update"}, {"conversation_id", share["conversation_id"]}, {"data", share}});
}

} // namespace devserver
