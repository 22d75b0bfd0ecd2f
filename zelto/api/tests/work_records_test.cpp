// The task board and calendar records over small replies: the defaults of an
// empty or malformed reply, the colour readers, and the back office's clock.

#include "zelto/api/work_calendar.h"
#include "zelto/api/work_records.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

Json parse(const char *text) { return Json::parse(text); }

TEST(WorkRecordsTest, AnEmptyOrMalformedReplyGivesTheDefaults) {
    // Three kinds of bad reply: an empty map, a reply that is no map at all, and a map whose
    // values have the wrong type. Even "seven" as a count must read as 0 instead of throwing.
    for (const Json &reply : {Json::object(), Json::array({1}), parse(R"J({"tasks": 5, "kanban": "x", "people": null,
        "labels": [], "kpi": "9", "counts": {"mine": "seven"}, "caps": true, "status_catalog": {}, "departments": 3})J")}) {
        SCOPED_TRACE(reply.dump());
        const TasksBoard b(reply);
        EXPECT_TRUE(b.tasks().isEmpty());
        EXPECT_TRUE(b.kanban().isEmpty());
        EXPECT_TRUE(b.people().isEmpty());
        EXPECT_TRUE(b.labels().isEmpty());
        EXPECT_TRUE(b.statuses().isEmpty());
        EXPECT_TRUE(b.priorities().isEmpty());
        EXPECT_TRUE(b.departments().isEmpty());
        EXPECT_EQ(b.kpi("total"), 0);
        EXPECT_EQ(b.count("mine"), 0);
        EXPECT_FALSE(b.canEdit() || b.canKanban() || b.canCreate());
        EXPECT_EQ(b.webUrl(), QString());
        EXPECT_EQ(b.cronMonth(), QString());
        EXPECT_FALSE(b.byId(1).has_value());
    }

    // A task without any keys can be completed and is not blocked, so a server has to forbid
    // completion explicitly.
    const WorkTask bare{Json::object()};
    EXPECT_EQ(bare.id(), 0);
    EXPECT_EQ(bare.status(), "todo");
    EXPECT_TRUE(bare.canComplete());
    EXPECT_FALSE(bare.completeBlocked());
    EXPECT_FALSE(bare.personal());
    // Both defaults are the same slate. The accent is opaque, and the surface has alpha 0x14,
    // which is 20 of 255 or about 8 percent.
    EXPECT_EQ(bare.statusAccent(), QColor::fromRgba(0xFF64748B));
    EXPECT_EQ(bare.statusSurface(), QColor::fromRgba(0x1464748B));
    EXPECT_TRUE(bare.participants().isEmpty());
}

TEST(WorkRecordsTest, TheBoardReadsItsKeys) {
    // The reply mixes types on purpose: ids and counts as text, flags as 0, 1, "1" or "no", nulls,
    // and list elements that are not maps. Each value must still read as the type its accessor
    // returns.
    const TasksBoard b(parse(R"J({
        "tasks": [{"id": "17", "title": "Call", "status": null, "complete_blocked": "1", "can_complete": 0,
                   "source_url": "https://s/1", "complete_source_url": "", "scope": "personal",
                   "status_accent": "#1D4ED8", "status_surface": "rgba(29, 78, 216, 0.12)",
                   "participants": [{"id": 3, "name": "Bo", "department": "ops", "other": 1}, 4]},
                  "not a task", {"id": 17, "title": "Second of the same id"}],
        "kanban": [{"user_id": 2, "name": "Ana", "overdue": "3", "color": "fff",
                    "items": [{"id": "17"}, {"secondary": true}, {"id": 9, "secondary": "1"}]}],
        "people": [{"id": 2, "name": "Ana", "photo": "p.png", "department": "sales"}],
        "labels": {"tasks_title": "Quadro", "empty": "", "n": 5},
        "status_catalog": [{"key": "doing", "label": "Doing"}, {"key": null, "label": "null"}],
        "departments": [{"key": "sales", "label": "Sales", "count": "4"}, {"key": "ops"}],
        "kpi": {"total": 12, "overdue": 2.9}, "counts": {"team": "5"},
        "caps": {"kanban": "true", "create": 1, "edit": "no"},
        "web_url": "https://b/tasks", "cron_month": "2026-01", "today": "2026-01-15"})J"));
    // The element that is plain text keeps its place as an empty task, so the list stays as long
    // as the one sent.
    ASSERT_EQ(b.tasks().size(), 3);
    const WorkTask &t = b.tasks()[0];
    EXPECT_EQ(t.id(), 17);
    // A null status reads like a missing one and gives the default.
    EXPECT_EQ(t.status(), "todo");
    EXPECT_TRUE(t.completeBlocked());
    EXPECT_FALSE(t.canComplete());
    // An empty complete_source_url gives way to source_url.
    EXPECT_EQ(t.completeSourceUrl(), "https://s/1");
    EXPECT_TRUE(t.personal());
    EXPECT_EQ(t.statusAccent(), QColor(0x1D, 0x4E, 0xD8));
    // The alpha is scaled to 255 and rounded: 0.12 * 255 = 30.6, which gives 31.
    EXPECT_EQ(t.statusSurface(), QColor(29, 78, 216, 31));
    ASSERT_EQ(t.participants().size(), 2);
    EXPECT_EQ(t.participants()[0].name, "Bo");
    // The participant sent as the bare number 4 becomes an empty one with id 0; the 4 is not taken
    // as its id.
    EXPECT_EQ(t.participants()[1].id, 0);
    EXPECT_EQ(b.tasks()[1].id(), 0);  // an element that is no object
    EXPECT_EQ(b.byId(17)->title(), "Call");  // the first of that id

    ASSERT_EQ(b.kanban().size(), 1);
    const KanbanColumn &c = b.kanban()[0];
    EXPECT_EQ(c.overdue(), 3);
    // Three digits without "#" are enough: each is doubled, so "fff" is white.
    EXPECT_EQ(c.color(), QColor(Qt::white));
    // A missing id reads as 0 and a missing "secondary" as false, while both true and "1" count as
    // true.
    EXPECT_EQ(c.items(), (QList<KanbanItem>{{17, false}, {0, true}, {9, true}}));
    EXPECT_EQ(b.people()[0].department, "sales");

    EXPECT_EQ(b.l(QStringLiteral("tasks_title"), QStringLiteral("Tasks")), "Quadro");
    // An empty label counts as missing and gives the fallback, but a number is turned into text,
    // so "n" gives "5" and not "x".
    EXPECT_EQ(b.l(QStringLiteral("empty"), QStringLiteral("fallback")), "fallback");
    EXPECT_EQ(b.l(QStringLiteral("n"), QStringLiteral("x")), "5");
    ASSERT_EQ(b.statuses().size(), 2);
    // A JSON null and the text "null" both read as an empty string, for the key and the label
    // alike.
    EXPECT_EQ(b.statuses()[1].key, QString());
    EXPECT_EQ(b.statuses()[1].label, QString());
    ASSERT_EQ(b.departments().size(), 2);
    EXPECT_EQ(b.departments()[0].count, 4);
    EXPECT_EQ(b.departments()[1].count, 0);
    EXPECT_EQ(b.kpi("total"), 12);
    // A fraction is cut off and not rounded: 2.9 gives 2.
    EXPECT_EQ(b.kpi("overdue"), 2);
    EXPECT_EQ(b.count("team"), 5);
    EXPECT_TRUE(b.canKanban());
    EXPECT_TRUE(b.canCreate());
    EXPECT_FALSE(b.canEdit());
    EXPECT_EQ(b.cronMonth(), "2026-01");
}

TEST(WorkRecordsTest, ColourTexts) {
    const QColor fallback = QColor::fromRgba(0xFF64748B);
    const struct {
        // Three or six hex digits are accepted, with or without "#" and with blanks around them.
        // "+12345" and the blank after "#" make six characters too, so length alone is not enough:
        // each character must be a hex digit.
        const char *text;
        QColor hex;
    } hexCases[] = {
        {"#1D4ED8", QColor(0x1D, 0x4E, 0xD8)}, {"1d4ed8", QColor(0x1D, 0x4E, 0xD8)}, {"  #fff ", QColor(Qt::white)},
        {"1D4ED8FF", fallback},                {"12345", fallback},                  {"#12G456", fallback},
        {"", fallback},                        {"+12345", fallback},                 {"# 12345", fallback},
    };
    for (const auto &c : hexCases) EXPECT_EQ(hexColor(QString::fromUtf8(c.text)), c.hex) << c.text;

    const QColor slate = QColor::fromRgba(0x1464748B);
    // Without an alpha the colour is opaque, and an alpha above 1 is capped, so 2 gives 255. A
    // channel keeps its low eight bits: 300 - 256 = 44. Text may stand before "rgb", a hex colour
    // is read as well, and capital "RGBA" does not match.
    const struct {
        const char *text;
        QColor rgba;
    } rgbaCases[] = {
        {"rgba(29, 78, 216, 0.12)", QColor(29, 78, 216, 31)},
        {"color: rgb(1,2,3)", QColor(1, 2, 3, 255)},
        {"rgba(300, 0, 0, 2)", QColor(44, 0, 0, 255)},
        {"rgba(0,0,0,0.5)", QColor(0, 0, 0, 128)},  // 127.5 rounds away from zero
        {"rgba(0,0,0,x)", slate},                   // no match: the pattern wants digits
        {"#0A58CA", QColor(0x0A, 0x58, 0xCA)},
        {"red", slate},
        {"RGBA(1,2,3)", slate},
    };
    for (const auto &c : rgbaCases) EXPECT_EQ(rgbaColor(QString::fromUtf8(c.text)), c.rgba) << c.text;
}

TEST(WorkRecordsTest, CalendarRangeAndItems) {
    // The first event exercises the fallbacks between keys, the second uses empty and "null" texts
    // in their place, and the third is a number, which becomes an item with nothing but defaults.
    const CalendarRange r(parse(R"J({
        "events": [{"id": 5, "calendarType": null, "type": "task", "startAt": "2024-05-01 09:30",
                    "endAt": "bad", "time": " 00:00 - 23:59 ", "timeLabel": "", "view_url": "", "site_url": "https://s"},
                   {"calendarType": "", "time": "00:00-23:59", "view_url": "null", "site_url": "https://s"}, 7],
        "sources": [{"type": "task", "label": "Tasks", "accent": "#0A58CA"}, {}],
        "open_weekdays": [1, 2, 3, 4, 5, 6, 6], "holidays": {"2024-05-03": {"name": "Day"}, "2024-05-04": 1},
        "caps": {"create": "1"}})J"));
    ASSERT_EQ(r.items().size(), 3);
    const CalItem &a = r.items()[0];
    EXPECT_EQ(a.id(), "5");
    // A null calendarType falls back to "type". The second item shows the difference: an empty
    // calendarType is kept as it is and does not become the default "event".
    EXPECT_EQ(a.type(), "task");
    EXPECT_EQ(a.start(), QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    EXPECT_FALSE(a.end().has_value());
    // The time is trimmed at its ends before it is compared, so " 00:00 - 23:59 " means all day.
    // The second item lacks the blanks around the dash and is not all-day.
    EXPECT_TRUE(a.allDay());
    EXPECT_FALSE(a.hasTime());
    EXPECT_EQ(a.webUrl(), QString());  // empty view_url is kept
    const CalItem &b = r.items()[1];
    EXPECT_EQ(b.type(), QString());
    EXPECT_FALSE(b.allDay());
    // Unlike an empty view_url, the text "null" counts as missing, so site_url is used.
    EXPECT_EQ(b.webUrl(), "https://s");
    EXPECT_EQ(r.items()[2].type(), "event");
    EXPECT_EQ(r.items()[2].accent(), QColor::fromRgba(0xFF1D4ED8));
    EXPECT_EQ(r.items()[2].surface(), QColor::fromRgba(0x1F1D4ED8));
    ASSERT_EQ(r.sources().size(), 2);
    EXPECT_EQ(r.sources()[1].accent, QColor::fromRgba(0xFF64748B));
    // The repeated 6 appears only once in the result.
    EXPECT_EQ(r.openWeekdays(), (QList<int>{1, 2, 3, 4, 5, 6}));
    // A holiday whose value is not a map keeps its date and gets an empty map.
    EXPECT_EQ(r.holidays().value(QStringLiteral("2024-05-04")), Json::object());
    EXPECT_TRUE(r.canCreate());

    // 0 is a valid day and 7 is not. When no valid day remains, the result is 1 to 5. The text "2"
    // and the number 2 are the same day, and "x" is dropped.
    const struct {
        const char *days;
        QList<int> open;
    } weekdays[] = {{"[0]", {0}}, {"[7]", {1, 2, 3, 4, 5}}, {"[]", {1, 2, 3, 4, 5}}, {"[\"2\", \"x\", 2]", {2}}};
    for (const auto &w : weekdays)
        EXPECT_EQ(CalendarRange(Json{{"open_weekdays", Json::parse(w.days)}}).openWeekdays(), w.open) << w.days;
}

TEST(WorkRecordsTest, TheBackOfficeClockKeepsWallFields) {
    // The separator may be a blank or "T", the seconds are optional, and a fraction is dropped, so
    // 15.250 seconds give 15. A date without a time, a day that does not exist and text before the
    // date give nothing.
    const struct {
        const char *text;
        std::optional<QDateTime> wall;
    } cases[] = {
        {"2024-05-01 09:30", QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)},
        {"2024-05-01T09:30", QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)},
        {" 2024-05-01T09:30:15+00:00", QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC)},
        {"2024-05-01T09:30:15.250Z", QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC)},
        {"2024-05-01", std::nullopt},
        {"", std::nullopt},
        {"2024-02-30 10:00", std::nullopt},
        {"x2024-05-01 09:30", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(revaveWall(QString::fromUtf8(c.text)), c.wall) << c.text;
    // A wall time that falls into a daylight-saving gap of the computer's zone stays as written.
    testing_support::ScopedTz tz("Europe/Berlin");
    // Berlin clocks jumped from 02:00 to 03:00 on that night, so 02:30 does not exist in local
    // time. The wall fields are held in a UTC value, where no such gap can move them.
    EXPECT_EQ(revaveWall(QStringLiteral("2024-03-31 02:30"))->time(), QTime(2, 30));

    // The office clock runs nine hours ahead of UTC: 15:30:12.900 on the 15th becomes 00:30:12 on
    // the 16th, with the milliseconds dropped and the fields again held as UTC.
    framework::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(15, 30, 12, 900), Qt::UTC));
    framework::Clock::install(&clock);
    EXPECT_EQ(revaveNow(), QDateTime(QDate(2026, 1, 16), QTime(0, 30, 12), Qt::UTC));
    // The installed clock is a local variable, so it has to be taken out before the test returns,
    // or the global pointer would outlive it.
    framework::Clock::install(nullptr);
}

} // namespace
} // namespace zelto
