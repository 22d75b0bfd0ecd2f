#pragma once
// The demo company's work calendar besides the board's tasks: events,
// meetings, visits, a multi-day absence, bug and idea tasks, a demand and
// closed items around today; Japanese holidays and a special working
// Saturday; the calendar's sources; and the events posted to
// "api/calendar.php", kept until the devserver stops so they show after the
// calendar reloads.

#include "testing/fake_server.h"

#include <QDate>
#include <QString>

namespace devserver {

using Json = nlohmann::ordered_json;

// The demo items from `from` to `to` (inclusive), `today` being the demo's today.
Json demoCalendarItems(const QDate &from, const QDate &to, const QDate &today);
// Day key -> {name, is_holiday, color} of the holidays and working days in the range.
Json demoCalendarHolidays(const QDate &from, const QDate &to);
Json demoCalendarSources();
// Day key -> type -> [open, closed] of `events`.
Json demoCalendarCounts(const Json &events);
// Keeps a posted event (the form of "api/calendar.php") under `id`.
void demoCalendarKeepPost(const testing_support::RecordedRequest &request, qint64 id);

} // namespace devserver
