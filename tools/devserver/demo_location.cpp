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

FakeResponse locationRefusal(int status, const char *error, const char *message, const Json &share = Json()) {
    Json body{{"ok", false}, {"error", error}, {"message", message}};
    if (share.is_object()) body["share"] = share;
    return FakeResponse::json(body, status);
}

std::string isoNow(qint64 addSeconds = 0) {
    return framework::Clock::I().wallNow().toUTC().addSecs(addSeconds).toString(Qt::ISODate).toStdString();
}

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
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) return false;
    share["lat"] = *lat;
    share["lng"] = *lng;
    if (const auto acc = number(request, "accuracy")) share["accuracy_m"] = static_cast<qint64>(std::llround(*acc));
    if (const auto heading = number(request, "heading")) share["heading"] = *heading;
    if (const auto speed = number(request, "speed")) share["speed"] = *speed;
    share["position_at"] = isoNow();
    return true;
}

bool over(const Json &share) {
    if (!share.value("active", false)) return true;
    const auto end = QDateTime::fromString(QString::fromStdString(share.value("expires_at", std::string())), Qt::ISODate);
    return end.isValid() && end <= framework::Clock::I().wallNow();
}

} // namespace

std::optional<FakeResponse> DemoServices::answerLocation(const QString &action, const RecordedRequest &request) {
    if (!action.startsWith(QLatin1String("location_"))) return std::nullopt;
    const Json user = workspace_["account"]["user"];
    const qint64 me = user.value("id", 1LL);
    if (action == QLatin1String("location_share_start")) {
        const qint64 conv = locationField(request, "conversation_id").toLongLong();
        if (!conversation(conv)) return locationRefusal(404, "not_found", "No such conversation.");
        const bool live = locationField(request, "kind") == QLatin1String("live");
        const int minutes = locationField(request, "duration_min").toInt();
        if (live && (minutes < 1 || minutes > 480)) return locationRefusal(422, "bad_duration", "Choose 15 minutes to 8 hours.");
        Json share{{"share_id", ++lastShareId_},
                   {"conversation_id", conv},
                   {"user_id", me},
                   {"user_name", user.value("name", std::string())},
                   {"user_avatar_url", user.value("avatar_url", std::string())},
                   {"kind", live ? "live" : "static"},
                   {"active", live},
                   {"started_at", isoNow()}};
        if (live) share["expires_at"] = isoNow(qint64(minutes) * 60);
        if (!takePosition(share, request)) return locationRefusal(422, "bad_position", "The position is missing.");
        shares_[lastShareId_] = share;
        const QString clientId = locationField(request, "client_msg_id");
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
        if (it == shares_.end() || it->second.value("user_id", 0LL) != me)
            return locationRefusal(404, "share_not_found", "No such location share.");
        Json &share = it->second;
        if (action == QLatin1String("location_share_stop")) {
            share["active"] = false;
            share["ended_at"] = isoNow();
        } else if (over(share)) {
            share["active"] = false;
            return locationRefusal(409, "share_ended", "This location share has ended.", share);
        } else if (!takePosition(share, request)) {
            return locationRefusal(422, "bad_position", "The position is missing.");
        }
        push(Json{{"type", "location_update"}, {"conversation_id", share["conversation_id"]}, {"data", share}});
        return FakeResponse::json(Json{{"ok", true}, {"share", share}});
    }
    if (action == QLatin1String("location_conversation")) {
        const qint64 conv = locationField(request, "conversation_id").toLongLong();
        Json list = Json::array();
        for (auto &[id, share] : shares_) {
            if (share.value("conversation_id", 0LL) != conv) continue;
            if (share.value("active", false) && over(share)) share["active"] = false;
            list.push_back(share);
        }
        return FakeResponse::json(Json{{"ok", true}, {"shares", list}});
    }
    return std::nullopt;
}

} // namespace devserver
