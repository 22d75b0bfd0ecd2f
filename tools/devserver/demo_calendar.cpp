/*
 * Builds the demo's calendar replies as JSON from fixed tables and a list of posted events. Table
 * entries are stored as day offsets, so they move with the `today` the caller passes in, while
 * holidays are tied to month and day. demoCalendarKeepPost() adds to a list that lives as long as
 * the process, and demoCalendarItems() appends the posts in the asked range after the table's
 * entries. demoCalendarCounts() takes such an item array and needs just `dateKey`, `calendarType`
 * and `isClosed` from it.
 */
#include "tools/devserver/demo_calendar.h"

#include <vector>

namespace devserver {

namespace {

// One row of the table, turned into a calendar item by demoCalendarItems(). The texts go straight
// into std::string and JSON, so a missing one must be "" and not a null pointer.
struct DemoCalEntry {
    // Counted from today: -2 is the day before yesterday, 0 is today.
    int dayOffset;
    int days;  // 1: a single day
    const char *type;
    const char *typeLabel;
    const char *title;
    const char *start;  // "" for all day
    // May be "" while `start` is set: the item then has no end and its time shows the start alone.
    const char *end;
    const char *who;
    const char *place;
    const char *icon;
    bool closed;
    int sourceId;
};

// An item's id and link come from its position here, so a row put in the middle renumbers those
// after it; add new rows at the end to keep the ids.
const DemoCalEntry kDemoCalEntries[] = {
    {0, 1, "meeting", "Meeting", "Sales stand-up", "09:30", "09:45", "Aiko Tanaka", "Room 3", "fa-handshake", false, 0},
    {0, 1, "event", "Event", "Quote review with Osaka Trading", "14:00", "15:30", "Bruno Costa", "Osaka office", "fa-calendar", false, 0},
    {1, 1, "visit", "Visit", "Site visit: Kobe warehouse", "10:00", "12:00", "Daichi Sato", "Kobe", "fa-route", false, 0},
    {2, 3, "absence", "Absence", "Chloe on leave", "", "", "Chloe Martin", "", "fa-umbrella", false, 0},
    {-2, 1, "task_bug", "Bug", "Invoice PDF shows wrong tax", "11:00", "", "Bruno Costa", "", "fa-bug", false, 0},
    {3, 1, "task_idea", "Idea", "Self-service quote portal", "16:00", "", "Aiko Tanaka", "", "fa-lightbulb", false, 0},
    {-1, 1, "demand", "Demand", "New showroom layout", "13:00", "", "Emi Suzuki", "", "fa-diagram-project", false, 0},
    {-3, 1, "meeting", "Meeting", "Monthly closing", "17:00", "18:00", "Daichi Sato", "Room 1", "fa-handshake", true, 0},
    {5, 1, "deadline", "Deadline", "Tender submission", "23:59", "", "", "", "fa-list-check", false, 0},
    {7, 1, "external", "External", "Trade fair Tokyo Big Sight", "", "", "", "Tokyo Big Sight", "fa-calendar", false, 0},
};

// The one list shared by the writer, demoCalendarKeepPost(), and the reader, demoCalendarItems().
// It has no lock, so both belong on the same thread.
std::vector<Json> &keptPosts() {
    static std::vector<Json> posts;
    return posts;
}

std::string demoCalText(const QString &s) { return s.toStdString(); }

} // namespace

Json demoCalendarItems(const QDate &from, const QDate &to, const QDate &today) {
    Json out = Json::array();
    int n = 0;
    for (const DemoCalEntry &e : kDemoCalEntries) {
        // Counted before the range check, so an entry keeps its id whatever range is asked for:
        // the fourth row is "cal-4" even when the first three are filtered out.
        ++n;
        // Both ends are inclusive, hence the minus one: offset 2 with 3 days runs from today+2 to
        // today+4.
        const QDate first = today.addDays(e.dayOffset), last = first.addDays(e.days - 1);
        // An overlap test, not a test of the first day: the absence from today+2 to today+4 still
        // shows in a range that starts at today+4.
        if (last < from || first > to) continue;
        const QString key = first.toString(Qt::ISODate);
        // An empty start makes the entry all day: it runs from 00:00 on the first day to 23:59 on
        // the last, with an empty `timeLabel`.
        const bool allDay = QLatin1String(e.start).isEmpty();
        const QString start = key + QLatin1Char(' ') + QString::fromLatin1(allDay ? "00:00" : e.start) + QStringLiteral(":00");
        const QString endTime = QString::fromLatin1(allDay ? "23:59" : e.end);
        // `startAt` uses the first day and `endAt` the last, so the end of a multi-day entry falls
        // on a later date than its `dateKey`. `time` reads "09:30 - 09:45" with both times and
        // "11:00" when the end is empty.
        Json item{{"id", "cal-" + std::to_string(n)},
                  {"title", e.title},
                  {"calendarType", e.type},
                  {"typeLabel", e.typeLabel},
                  {"source", "agenda"},
                  {"sourceId", n},
                  {"dateKey", demoCalText(key)},
                  {"startAt", demoCalText(start)},
                  {"endAt", endTime.isEmpty() ? "" : demoCalText(last.toString(Qt::ISODate) + QLatin1Char(' ') + endTime + QStringLiteral(":00"))},
                  {"timeLabel", allDay ? "" : e.start},
                  {"time", allDay ? "00:00 - 23:59" : std::string(e.start) + (QLatin1String(e.end).isEmpty() ? "" : std::string(" - ") + e.end)},
                  {"isClosed", e.closed},
                  {"assignedUserName", e.who},
                  {"location", e.place},
                  {"icon", e.icon},
                  {"description", std::string("Demo item: ") + e.title + ". Details on https://revave.example/calendar/" + std::to_string(n)},
                  {"view_url", "https://revave.example/calendar/" + std::to_string(n)},
                  {"statusLabel", e.closed ? "Closed" : "Open"},
                  {"statusText", e.closed ? "#475569" : "#15803D"},
                  {"statusBg", e.closed ? "rgba(71,85,105,0.12)" : "rgba(21,128,61,0.12)"}};
        out.push_back(std::move(item));
    }
    for (const Json &post : keptPosts()) {
        // Posts are placed by `dateKey` alone. One whose date is empty or not an ISO date stays in
        // the list but is left out here.
        const QDate day = QDate::fromString(QString::fromStdString(post.value("dateKey", std::string())), Qt::ISODate);
        if (day.isValid() && day >= from && day <= to) out.push_back(post);
    }
    return out;
}

Json demoCalendarHolidays(const QDate &from, const QDate &to) {
    Json out = Json::object();
    struct Fixed {
        int month, day;
        const char *name;
        bool holiday;
    } const fixed[] = {{1, 1, "New Year's Day", true},  {2, 11, "National Foundation Day", true},
                       {3, 20, "Vernal Equinox Day", true}, {4, 29, "Showa Day", true},
                       {5, 3, "Constitution Day", true},  {5, 5, "Children's Day", true},
                       {11, 3, "Culture Day", true},      {11, 23, "Labour Thanksgiving Day", true},
                       {12, 20, "Year-end working Saturday", false}};
    // A range may cross a new year, so the table is tried for each year it touches: 15 December to
    // 10 January gives 20 December of the first year and 1 January of the next.
    for (int year = from.year(); year <= to.year(); ++year)
        for (const Fixed &f : fixed) {
            const QDate d(year, f.month, f.day);
            if (d < from || d > to) continue;
            // A special working day is listed too, with `is_holiday` false and blue in place of
            // red, so a reader must check the flag and not just that the key exists.
            out[demoCalText(d.toString(Qt::ISODate))] = {{"name", f.name}, {"is_holiday", f.holiday}, {"color", f.holiday ? "#DC2626" : "#2563EB"}};
        }
    return out;
}

Json demoCalendarSources() {
    return Json::array({{{"type", "event"}, {"label", "Events"}, {"accent", "#2563EB"}},
                        {{"type", "meeting"}, {"label", "Meetings"}, {"accent", "#7C3AED"}},
                        {{"type", "visit"}, {"label", "Visits"}, {"accent", "#0891B2"}},
                        {{"type", "absence"}, {"label", "Absences"}, {"accent", "#F59E0B"}},
                        {{"type", "task"}, {"label", "Tasks"}, {"accent", "#0A58CA"}},
                        {{"type", "task_bug"}, {"label", "Bugs"}, {"accent", "#DC2626"}},
                        {{"type", "task_idea"}, {"label", "Ideas"}, {"accent", "#EAB308"}},
                        {{"type", "task_translation"}, {"label", "Translations"}, {"accent", "#14B8A6"}},
                        {{"type", "demand"}, {"label", "Demands"}, {"accent", "#DB2777"}}});
}

Json demoCalendarCounts(const Json &events) {
    Json out = Json::object();
    for (const Json &e : events) {
        const std::string day = e.value("dateKey", std::string());
        const std::string type = e.value("calendarType", std::string("event"));
        if (day.empty()) continue;
        // operator[] creates the day and the type as needed; a new type starts as null, which the
        // next line turns into [0, 0] before anything is added.
        Json &pair = out[day][type];
        if (!pair.is_array()) pair = Json::array({0, 0});
        // Index 1 counts closed items and index 0 open ones; an item without `isClosed` is open.
        // Two open meetings and a closed one on a day give [2, 1].
        pair[e.value("isClosed", false) ? 1 : 0] = pair[e.value("isClosed", false) ? 1 : 0].get<int>() + 1;
    }
    return out;
}

void demoCalendarKeepPost(const testing_support::RecordedRequest &request, qint64 id) {
    const QString date = request.formValue(QStringLiteral("date"));
    const QString start = request.formValue(QStringLiteral("start_at"));
    const QString end = request.formValue(QStringLiteral("end_at"));
    const QString type = request.formValue(QStringLiteral("type"));
    // The times are cut out by position, which expects "yyyy-MM-dd HH:mm" with or without seconds:
    // characters 11 to 15 of "2030-05-06 09:30:00" are "09:30". No `isClosed` is stored, so
    // demoCalendarCounts() takes a post as open.
    keptPosts().push_back({{"id", std::to_string(id)},
                           {"title", demoCalText(request.formValue(QStringLiteral("title")))},
                           {"description", demoCalText(request.formValue(QStringLiteral("description")))},
                           {"calendarType", type.isEmpty() ? "event" : demoCalText(type)},
                           {"typeLabel", type == u"meeting" ? "Meeting" : type == u"task" ? "Task" : "Event"},
                           {"source", "agenda"},
                           {"dateKey", demoCalText(date)},
                           {"startAt", demoCalText(start)},
                           {"endAt", demoCalText(end)},
                           {"timeLabel", demoCalText(start.mid(11, 5))},
                           {"time", demoCalText(start.mid(11, 5) + QStringLiteral(" - ") + end.mid(11, 5))},
                           {"assignedUserId", request.formValue(QStringLiteral("assigned_user_id")).toLongLong()},
                           {"isMine", true},
                           {"view_url", "https://revave.example/calendar/" + std::to_string(id)}});
}

} // namespace devserver
