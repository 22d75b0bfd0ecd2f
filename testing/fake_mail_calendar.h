#pragma once
// What the mail service keeps of the user's calendar, shared by the fake
// service of the tests and the devserver's demo mailbox: "calendar/events"
// answers every event at once with the "audiences" object (agendas, people,
// departments, whether the user may publish), a POST of "calendar/events"
// creates an event (no "id": a new "ev-N") or changes the one with that id,
// and "calendar/events/delete" removes one. Read-only events are refused
// with 403 "blocked", an unknown id with 404 "not_found", a save without a
// title with 400 "invalid".

#include "testing/fake_server.h"

#include <QString>

#include <optional>
#include <vector>

namespace testing_support {

class FakeMailCalendar {
public:
    void set(std::vector<Json> events) { events_ = std::move(events); }
    const std::vector<Json> &events() const { return events_; }
    // The "audiences" object of the events answer (none leaves the key out).
    void setAudiences(std::optional<Json> audiences) { audiences_ = std::move(audiences); }

    // The answer to a request on `path` (relative to the service's prefix); none for another path.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request);

private:
    int indexOf(const std::string &id) const;

    std::vector<Json> events_;
    std::optional<Json> audiences_ = Json{{"canPublish", false}, {"calendars", Json::array()}};
    int nextId_ = 1;
};

} // namespace testing_support
