/*
 * Keeps a calendar as a list of JSON events and answers the requests that list, save and delete
 * them. One POST path both creates and changes: an id in the body selects the event to change, and
 * no id makes a new one. Refusals are returned before anything is modified, so a refused request
 * leaves the list as it was.
 */
#include "testing/fake_mail_calendar.h"

namespace testing_support {

namespace {

FakeResponse calendarRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// Ids compare as text, so a stored number 7 is found by "7" as well as by 7. Any other type gives
// an empty id, which a save takes as a new event.
std::string calendarId(const Json &v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return {};
}

} // namespace

int FakeMailCalendar::indexOf(const std::string &id) const {
    for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].is_object() && calendarId(events_[i].value("id", Json())) == id) return int(i);
    return -1;
}

std::optional<FakeResponse> FakeMailCalendar::answer(const QString &path, const RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (get && path == QLatin1String("calendar/events")) {
        Json reply{{"ok", true}, {"events", events_}};
        if (audiences_) reply["audiences"] = *audiences_;
        return FakeResponse::json(reply);
    }
    if (post && path == QLatin1String("calendar/events")) {
        // The value() check has to come first: body is const, and operator[] on a const object
        // needs the key to be there.
        if (!body.value("title", Json()).is_string() || body["title"].get<std::string>().empty())
            return calendarRefusal(400, "invalid", "A title is needed.");
        const std::string id = calendarId(body.value("id", Json()));
        Json event = body;
        if (id.empty()) {
            event["id"] = "ev-" + std::to_string(nextId_++);
            event["source"] = body.value("scope", std::string()) == "revave" ? "revave" : "personal";
            events_.push_back(event);
        } else {
            const int at = indexOf(id);
            if (at < 0) return calendarRefusal(404, "not_found", "No such event.");
            Json &kept = events_[size_t(at)];
            if (kept.value("readonly", false)) return calendarRefusal(403, "blocked", "This event cannot be changed.");
            // Merges key by key: fields the request leaves out keep their stored values.
            for (const auto &[k, v] : body.items()) kept[k] = v;
            // Scope "revave" sets the source; any other scope keeps the event's own, or "personal"
            // when it has none.
            kept["source"] = body.value("scope", std::string()) == "revave" ? "revave" : kept.value("source", Json("personal"));
            event = kept;
        }
        return FakeResponse::json(Json{{"ok", true}, {"event", event}});
    }
    if (post && path == QLatin1String("calendar/events/delete")) {
        const int at = indexOf(calendarId(body.value("id", Json())));
        if (at < 0) return calendarRefusal(404, "not_found", "No such event.");
        if (events_[size_t(at)].value("readonly", false)) return calendarRefusal(403, "blocked", "This event cannot be changed.");
        events_.erase(events_.begin() + at);
        return FakeResponse::json(Json{{"ok", true}});
    }
    return std::nullopt;
}

} // namespace testing_support
