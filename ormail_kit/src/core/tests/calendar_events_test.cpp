/*
 * Checks the calendar's event wrapper, its day and clock text helpers and the order in which
 * events fill a day. Events are built from JSON objects and read back through getters, which turn
 * missing or unusable fields into fixed fallbacks. The date tests run on a fake clock and switch
 * the time zone, because today() and the fallback for unreadable keys depend on both. The last
 * test builds a day index and asks it for single days.
 */
#include "ormail_kit/src/core/calendar_events.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace ormail_kit::cal {
namespace {

Ev ev(Json j) { return Ev::fromJson(j); }

TEST(MailCalendarEvent, GettersReadTheRawObject) {
    const Ev plain = ev(Json{{"id", 7}, {"title", "A"}, {"date", "2025-03-04"}, {"allDay", "true"}});
    EXPECT_EQ(plain.event.id, QStringLiteral("7"));
    EXPECT_FALSE(plain.event.allDay) << "only the JSON true";
    EXPECT_EQ(plain.endDate(), QString());
    EXPECT_EQ(plain.last(), QStringLiteral("2025-03-04"));
    EXPECT_FALSE(plain.multi());
    EXPECT_FALSE(plain.readonly());
    EXPECT_EQ(plain.audience(), QStringLiteral("everyone"));
    EXPECT_EQ(plain.calendarId(), 0);
    EXPECT_TRUE(plain.userIds().empty());
    EXPECT_EQ(plain.startMin(), -1);

    // An end date that is empty, equal or earlier gives a single day.
    for (const char *end : {"", "2025-03-04", "2025-03-01", "garbage"}) {
        const Ev e = ev(Json{{"date", "2025-03-04"}, {"endDate", end}});
        // The end behaves as text here, not as a checked date: "garbage" sorts after "2025-03-04"
        // because letters follow digits, so last() returns it, while "2025-03-01" sorts before and
        // the first day wins.
        EXPECT_EQ(e.last(), end == std::string("garbage") ? QStringLiteral("garbage") : QStringLiteral("2025-03-04")) << end;
    }
    const Ev multi = ev(Json{{"date", "2025-03-04"}, {"endDate", "2025-03-06"}, {"start", "9:30"}, {"readonly", true},
                            {"source", "revave"}, {"calendarName", "Sales"}, {"calendarOwner", "Ana"}, {"url", "https://x.test/e/1"},
                            {"audience", "people"}, {"calendarId", "12"},
                            {"userIds", Json::array({"3", 0, "x", -2, 7})}});
    EXPECT_TRUE(multi.multi());
    EXPECT_EQ(multi.last(), QStringLiteral("2025-03-06"));
    EXPECT_EQ(multi.startMin(), 570);
    EXPECT_TRUE(multi.readonly());
    EXPECT_TRUE(multi.isRevave());
    EXPECT_EQ(multi.calendarName(), QStringLiteral("Sales"));
    EXPECT_EQ(multi.calendarOwner(), QStringLiteral("Ana"));
    EXPECT_EQ(multi.url(), QStringLiteral("https://x.test/e/1"));
    EXPECT_EQ(multi.audience(), QStringLiteral("people"));
    EXPECT_EQ(multi.calendarId(), 12);
    // The text "3" is converted to a number; 0, "x" and -2 are no usable ids and drop out, and the
    // rest keep their order.
    EXPECT_EQ(multi.userIds(), (std::vector<qint64>{3, 7}));
    EXPECT_EQ(ev(Json{{"calendarId", "abc"}}).calendarId(), 0);
    EXPECT_TRUE(ev(Json{{"userIds", "1,2"}}).userIds().empty()) << "not a list";
}

class MailCalendarDates : public testing_support::FakeClockTest {};

TEST_F(MailCalendarDates, DayArithmeticUnderZonesWithAndWithoutSummerTime) {
    struct Case {
        const char *key;
        int n;
        const char *expected;
    };
    // 27 October 2024 lasts 25 hours in Lisbon, so adding 24 hours to its midnight would end at
    // 23:00 on the same day; the expected 28th needs calendar days. Going back 365 days from
    // 2025-01-15 gives 16 January, not 15, since 29 February 2024 lies between.
    const Case cases[] = {
        {"2024-02-28", 1, "2024-02-29"}, {"2024-12-31", 1, "2025-01-01"}, {"2025-03-01", -1, "2025-02-28"},
        {"2024-03-30", 2, "2024-04-01"},  // over the spring change in Lisbon
        {"2024-10-26", 1, "2024-10-27"}, {"2024-10-27", 1, "2024-10-28"},  // the autumn change
        {"2025-01-15", -365, "2024-01-16"}, {"0999-01-01", 0, "0999-01-01"},
    };
    for (const char *zone : {"Europe/Lisbon", "Asia/Tokyo", "America/Sao_Paulo"}) {
        testing_support::ScopedTz tz(zone);
        for (const Case &c : cases) EXPECT_EQ(_addDays(QString::fromLatin1(c.key), c.n), QString::fromLatin1(c.expected)) << zone << " " << c.key;
        // An unreadable key counts as today (10:00 UTC on 15 January 2026 is the same day in these zones).
        EXPECT_EQ(_addDays(QStringLiteral("not a day"), 1), QStringLiteral("2026-01-16")) << zone;
        EXPECT_EQ(today(), QDate(2026, 1, 15)) << zone;
    }
    // 16:00 UTC is 01:00 on the 16th in Tokyo, nine hours ahead, so a UTC date would give the 15th
    // here.
    clock.setWall(QDateTime(QDate(2026, 1, 15), QTime(16, 0), Qt::UTC));
    testing_support::ScopedTz tokyo("Asia/Tokyo");
    EXPECT_EQ(today(), QDate(2026, 1, 16)) << "today is the local date";
}

TEST(MailCalendarTexts, ParseAndFormatDayKeys) {
    EXPECT_EQ(_ymd(QDate(2025, 3, 4)), QStringLiteral("2025-03-04"));
    EXPECT_EQ(_ymd(QDate(987, 12, 1)), QStringLiteral("0987-12-01"));
    EXPECT_EQ(_parseYmd(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    // The format is strict: padded month and day, ASCII digits, dashes and nothing after them.
    // Dates that do not exist are refused too, not rolled over into the next month. fromUtf8 is
    // needed for the full-width digits.
    for (const char *bad : {"2025-02-30", "2025-13-01", "2025-3-4", "25-03-04", "2025-03-04 ", "", "２０２５-03-04", "2025/03/04"})
        EXPECT_FALSE(_parseYmd(QString::fromUtf8(bad))) << bad;
}

TEST(MailCalendarTexts, ClockTexts) {
    struct Min {
        const char *text;
        int minutes;
    };
    // A part that is not a number counts as 0, and nothing is capped: "25:99" gives 25 * 60 + 99 =
    // 1599.
    for (const Min &m : {Min{"9", 540}, Min{"ab:cd", 0}, Min{"9:30", 570}, Min{"25:99", 1599}, Min{"10:x", 600}, Min{"", 0}, Min{"07:05", 425}})
        EXPECT_EQ(_toMin(QString::fromLatin1(m.text)), m.minutes) << m.text;
    // Minutes wrap at 1440, one day: 1500 - 1440 = 60, shown as 01:00.
    EXPECT_EQ(_fmtMin(1500), QStringLiteral("01:00"));
    EXPECT_EQ(_fmtMin(0), QStringLiteral("00:00"));
    EXPECT_EQ(_fmtMin(1410 + 60), QStringLiteral("00:30"));

    struct Time {
        const char *lang;
        const char *text;
        const char *shown;
    };
    // Japanese uses a twelve-hour clock where hours 0 and 12 both show as 12, while English pads
    // the hour to two digits. Text that is not a time with two-digit minutes, such as "14:5",
    // passes through unchanged.
    const Time times[] = {
        {"ja", "0:05", "午前 12:05"}, {"ja", "12:00", "午後 12:00"}, {"ja", "23:45", "午後 11:45"}, {"ja", "9:30", "午前 9:30"},
        {"en", "7:30", "07:30"}, {"pt", "14:5", "14:5"}, {"en", "allday", "allday"}, {"ja", "", ""},
    };
    for (const Time &t : times)
        EXPECT_EQ(_kTime(QString::fromLatin1(t.lang), QString::fromLatin1(t.text)), QString::fromUtf8(t.shown)) << t.lang << " " << t.text;
}

TEST(MailCalendarTexts, WeekdaysAndPatternsPerLanguage) {
    // Weekday 0 is Sunday, unlike QDate, which numbers Monday 1 to Sunday 7.
    EXPECT_EQ(_kDow(L(QStringLiteral("ja")), 0), QString::fromUtf8("日"));
    EXPECT_EQ(_kDow(L(QStringLiteral("ja")), 6), QString::fromUtf8("土"));
    EXPECT_EQ(_kDow(L(QStringLiteral("en")), 0), QStringLiteral("Sun"));
    EXPECT_EQ(_kDow(L(QStringLiteral("en")), 3), QStringLiteral("Wed"));
    EXPECT_EQ(_kDow(L(QStringLiteral("pt_BR")), 1), QStringLiteral("Seg")) << "dots removed, capitalised, three letters";
    EXPECT_EQ(_fmt(L(QStringLiteral("en")), QDate(2025, 3, 4), QStringLiteral("EEEE, d MMMM")), QStringLiteral("Tuesday, 4 March"));
    EXPECT_EQ(_cap(QStringLiteral("março")), QStringLiteral("Março"));
    EXPECT_EQ(_cap(QString()), QString());
}

TEST(MailCalendarTexts, TimeLabelOfTheReadOnlySheet) {
    EXPECT_EQ(_timeLabel(ev(Json{{"date", "2025-03-04"}, {"start", "10:00"}, {"end", "11:00"}})), QStringLiteral(" · 10:00–11:00"));
    EXPECT_EQ(_timeLabel(ev(Json{{"date", "2025-03-04"}, {"start", "10:00"}})), QStringLiteral(" · 10:00"));
    EXPECT_EQ(_timeLabel(ev(Json{{"date", "2025-03-04"}, {"start", "10:00"}, {"allDay", true}})), QString());
    // A multi-day event without a start shows its first and last day instead of hours.
    EXPECT_EQ(_timeLabel(ev(Json{{"date", "2025-03-04"}, {"endDate", "2025-03-06"}})), QStringLiteral(" · 2025-03-04 – 2025-03-06"));
}

TEST(MailCalendarDays, ByDayForDayAndTheCellOrder) {
    const std::vector<Ev> events = {
        ev(Json{{"id", "late"}, {"title", "B"}, {"date", "2025-03-04"}, {"start", "14:00"}}),
        ev(Json{{"id", "trip"}, {"title", "Trip"}, {"date", "2025-03-02"}, {"endDate", "2025-03-05"}}),
        ev(Json{{"id", "allday"}, {"title", "Z"}, {"date", "2025-03-04"}, {"allDay", true}, {"start", "08:00"}}),
        ev(Json{{"id", "early"}, {"title", "A"}, {"date", "2025-03-04"}, {"start", "09:00"}}),
        ev(Json{{"id", "nodate"}, {"title", "?"}}),
        ev(Json{{"id", "other"}, {"title", "C"}, {"date", "2025-03-05"}, {"start", "9:00"}}),
    };
    const DayIndex index = _byDay(events);
    // The index lists hold positions in events, so they are valid just for this vector in this
    // order.
    auto ids = [&](const std::vector<int> &list) {
        QStringList out;
        for (int i : list) out << events[size_t(i)].event.id;
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(ids(index.byDay.at(QStringLiteral("2025-03-04"))), QStringLiteral("allday,early,late"));
    EXPECT_EQ(ids(index.byDay.at(QStringLiteral("2025-03-02"))), QStringLiteral("trip")) << "a multi-day event under its first day";
    EXPECT_EQ(ids(index.multi), QStringLiteral("trip"));
    EXPECT_EQ(ids(_forDay(events, index, QDate(2025, 3, 4))), QStringLiteral("trip,allday,early,late"));
    // The trip is kept under its first day and in multi, yet that day must list it once.
    EXPECT_EQ(ids(_forDay(events, index, QDate(2025, 3, 2))), QStringLiteral("trip"));
    EXPECT_EQ(ids(_forDay(events, index, QDate(2025, 3, 6))), QString());

    // Timeless first; then the start's minute ("9:00" before "14:00"), the start text and the title.
    std::vector<Ev> cell = {events[0], events[2], events[3], events[5],
                            ev(Json{{"title", "0"}, {"start", "09:00"}})};
    // "9:00" and "09:00" are both minute 540, so the start text decides, and 0 sorts before 9;
    // titles then order the two "09:00" events, 0 before A. Z is all-day, so its 08:00 is not
    // used.
    std::stable_sort(cell.begin(), cell.end(), _sortDay);
    QStringList titles;
    for (const Ev &e : cell) titles << e.event.title;
    EXPECT_EQ(titles.join(QLatin1Char(',')), QStringLiteral("Z,0,A,C,B"));
}

} // namespace
} // namespace ormail_kit::cal
