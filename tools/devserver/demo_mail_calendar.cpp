// The demo mailbox's calendar, laid out around today: timed and all-day
// events, a trip across a week boundary, events of the shared agendas of the
// back office (one of them read-only, with its address there), an imported
// one and a busy day; the agendas, people and departments an event can be
// linked to. Saves and deletes are kept while the devserver runs.

#include "tools/devserver/demo_mailbox.h"

namespace devserver {

void DemoMailbox::seedCalendar(const QDate &today) {
    auto day = [&](int offset) { return today.addDays(offset).toString(Qt::ISODate).toStdString(); };
    // The Friday of this week and the Tuesday after it.
    const int toFriday = (5 - today.dayOfWeek() + 7) % 7;
    std::vector<Json> events = {
        Json{{"id", "e1"}, {"title", "Team meeting"}, {"date", day(0)}, {"start", "10:00"}, {"end", "11:00"}, {"location", "Room 2"},
             {"color", "#1a73e8"}, {"source", "revave"}, {"calendarId", 5}, {"calendarName", "Sales"}, {"audience", "everyone"}},
        Json{{"id", "e2"}, {"title", "Lunch with Sofia"}, {"date", day(0)}, {"start", "12:30"}, {"end", "13:30"}, {"color", "#188038"},
             {"source", "personal"}},
        Json{{"id", "e3"}, {"title", "Offsite"}, {"date", day(2)}, {"allDay", true}, {"color", "#9334e6"}, {"source", "revave"},
             {"calendarId", 6}, {"calendarName", "Office"}, {"audience", "department"}},
        Json{{"id", "e4"}, {"title", "Trade fair Osaka"}, {"date", day(toFriday)}, {"endDate", day(toFriday + 4)}, {"allDay", true},
             {"color", "#e37400"}, {"location", "Intex Osaka"}, {"source", "personal"}},
        Json{{"id", "e5"}, {"title", "Board meeting"}, {"date", day(1)}, {"start", "15:00"}, {"end", "16:30"}, {"color", "#d93025"},
             {"source", "revave"}, {"readonly", true}, {"calendarId", 7}, {"calendarName", "Board"}, {"calendarOwner", "Kenji Watanabe"},
             {"location", "Head office, 5F"}, {"notes", "Quarterly figures and the new office plan."},
             {"url", "https://revave.zelto.test/agenda/event/77"}},
        Json{{"id", "e6"}, {"title", "Dentist"}, {"date", day(5)}, {"start", "8:30"}, {"end", "9:00"}, {"source", "google"}},
        Json{{"id", "e7"}, {"title", "Customer visit"}, {"date", day(-3)}, {"start", "14:00"}, {"end", "15:30"}, {"color", "#12b5cb"},
             {"location", "Compras Nordeste"}, {"source", "revave"}, {"calendarId", 5}, {"calendarName", "Sales"}, {"audience", "people"},
             {"userIds", Json::array({102, 104})}},
        Json{{"id", "e8"}, {"title", "Release week"}, {"date", day(8)}, {"endDate", day(12)}, {"color", "#e52592"}, {"source", "personal"}},
        Json{{"id", "e9"}, {"title", "Gym"}, {"date", day(-7)}, {"start", "7:00"}, {"end", "8:00"}, {"color", "#5f6368"}},
    };
    // A busy day: more events than its cell has room for.
    for (int i = 0; i < 5; ++i)
        events.push_back(Json{{"id", "busy" + std::to_string(i)}, {"title", "Interview " + std::to_string(i + 1)}, {"date", day(3)},
                              {"start", std::to_string(9 + i) + ":00"}, {"end", std::to_string(9 + i) + ":45"}, {"color", "#188038"}});
    calendar_.set(std::move(events));
    calendar_.setAudiences(Json{
        {"canPublish", true},
        {"calendars", Json::array({Json{{"id", 5}, {"name", "Sales"}, {"canContribute", true}},
                                   Json{{"id", 6}, {"name", "Office"}, {"canContribute", true}},
                                   Json{{"id", 7}, {"name", "Board"}, {"canContribute", false}}})},
        {"people", Json::array({Json{{"id", 101}, {"name", "Daniel Park"}}, Json{{"id", 102}, {"name", "Beatriz Santos"}},
                                Json{{"id", 103}, {"name", "Lucas Pereira"}}, Json{{"id", 104}, {"name", "Sofia Reyes"}},
                                Json{{"id", 105}, {"name", "佐藤 美咲"}}})},
        {"departments", Json::array({Json{{"id", 201}, {"name", "Sales"}}, Json{{"id", 202}, {"name", "Support"}},
                                     Json{{"id", 203}, {"name", "Engineering"}}})},
        {"manageUrl", "https://revave.zelto.test/agenda/manage"}});
}

} // namespace devserver
