// The day helpers and the item's day span, in UTC and in a zone whose summer
// time starts and ends inside the tested months.

#include "doravu_virovevi/src/model.h"

#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace doravu_virovevi {
namespace {

// Checks the date arithmetic that the views rest on: an item's last day, the visible range per
// view, day keys and the sort order. This helper builds local times, so the tests that depend on
// the zone run once per zone and set it before they build any date. They compare calendar dates,
// so code that steps by 24 hours fails where a day has 23 or 25. The last two tests need no zone
// and cover invalid input and the order of items.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

QCalItem span(QDateTime start, std::optional<QDateTime> end) {
    QCalItem i;
    i.start = start;
    i.end = end;
    i.timed = true;
    return i;
}

class ZoneTest : public ::testing::TestWithParam<const char *> {};

TEST_P(ZoneTest, EndDayFollowsMidnightRules) {
    // Has to come before the table: its local times are built under the zone in force.
    testing_support::ScopedTz tz(GetParam());
    struct Case {
        const char *name;
        QDateTime start;
        std::optional<QDateTime> end;
        QDate endDay;
    };
    // An end at midnight belongs to the day before, and milliseconds are ignored: 7 March
    // 0:00:00.400 still ends on the 6th, 0:00:01 on the 7th. A missing end, or one not after the
    // start, leaves the item on its start day.
    const std::vector<Case> cases = {
        {"to next midnight", at(2025, 3, 5, 10), at(2025, 3, 6), QDate(2025, 3, 5)},
        {"over midnight", at(2025, 3, 5, 22), at(2025, 3, 6, 2), QDate(2025, 3, 6)},
        {"no end", at(2025, 3, 5, 10), std::nullopt, QDate(2025, 3, 5)},
        {"end equals start", at(2025, 3, 5, 10), at(2025, 3, 5, 10), QDate(2025, 3, 5)},
        {"end before start", at(2025, 3, 5, 10), at(2025, 3, 1, 10), QDate(2025, 3, 5)},
        {"midnight and ms", at(2025, 3, 5, 10), at(2025, 3, 7, 0, 0, 0, 400), QDate(2025, 3, 6)},
        {"one second past", at(2025, 3, 5, 10), at(2025, 3, 7, 0, 0, 1), QDate(2025, 3, 7)},
        // Summer time starts on 30 March and ends on 26 October in Europe.
        {"across spring change", at(2025, 3, 29, 10), at(2025, 4, 1), QDate(2025, 3, 31)},
        {"across autumn change", at(2025, 10, 25, 22), at(2025, 10, 27), QDate(2025, 10, 26)},
    };
    for (const Case &c : cases) {
        const QCalItem i = span(c.start, c.end);
        EXPECT_EQ(i.endDay(), c.endDay) << c.name;
        // multiDay must agree with endDay, so an end before the start does not make an item
        // multi-day.
        EXPECT_EQ(i.multiDay(), c.endDay > c.start.date()) << c.name;
    }
}

TEST_P(ZoneTest, VisibleRangesAndSundaysStepByCalendarDays) {
    testing_support::ScopedTz tz(GetParam());
    struct Case {
        QCalView view;
        QDate anchor;
        QCalRange range;
    };
    // A month covers six whole weeks from the Sunday on or before its first: 1 June plus 41 days
    // is 12 July, even though June would fit in five rows. A list covers just the calendar month,
    // 29 days in February 2024.
    const std::vector<Case> cases = {
        {QCalView::day, QDate(2025, 3, 30), {QDate(2025, 3, 30), QDate(2025, 3, 30)}},
        {QCalView::week, QDate(2025, 3, 30), {QDate(2025, 3, 30), QDate(2025, 4, 5)}},
        {QCalView::week, QDate(2025, 4, 5), {QDate(2025, 3, 30), QDate(2025, 4, 5)}},
        {QCalView::week, QDate(2025, 10, 28), {QDate(2025, 10, 26), QDate(2025, 11, 1)}},
        // March 2025 starts on a Saturday; June 2025 on a Sunday.
        {QCalView::month, QDate(2025, 3, 17), {QDate(2025, 2, 23), QDate(2025, 4, 5)}},
        {QCalView::month, QDate(2025, 6, 30), {QDate(2025, 6, 1), QDate(2025, 7, 12)}},
        {QCalView::month, QDate(2025, 10, 1), {QDate(2025, 9, 28), QDate(2025, 11, 8)}},
        {QCalView::list, QDate(2024, 2, 10), {QDate(2024, 2, 1), QDate(2024, 2, 29)}},
        {QCalView::list, QDate(2025, 2, 10), {QDate(2025, 2, 1), QDate(2025, 2, 28)}},
        {QCalView::year, QDate(2025, 7, 4), {QDate(2025, 1, 1), QDate(2025, 12, 31)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qcalVisibleRange(c.view, c.anchor), c.range)
            << qcalViewName(c.view).toStdString() << " " << c.anchor.toString(Qt::ISODate).toStdString();

    // A Sunday is its own week start, and a Saturday goes back the full 6 days.
    EXPECT_EQ(qcalSunday(QDate(2025, 3, 30)), QDate(2025, 3, 30));
    EXPECT_EQ(qcalSunday(QDate(2025, 4, 5)), QDate(2025, 3, 30));
    // Only the date counts: 23:30 on the day summer time ends stays on that Sunday.
    EXPECT_EQ(qcalSunday(at(2025, 10, 26, 23, 30)), QDate(2025, 10, 26));
    // 1 November 2025 is a Saturday, so the grid starts 6 days earlier, in October.
    EXPECT_EQ(qcalGridStart(at(2025, 11, 15, 12)), QDate(2025, 10, 26));
    // Every cell of a month grid across a change has its own key.
    const QDate start = qcalGridStart(QDate(2025, 10, 1));
    QSet<QString> keys;
    // In a zone where 26 October has 25 hours, steps of 24 hours from midnight would give that
    // date twice and leave fewer than 42 keys.
    for (int i = 0; i < 42; ++i) keys.insert(qcalKey(start.addDays(i)));
    EXPECT_EQ(keys.size(), 42);
    EXPECT_TRUE(keys.contains(QStringLiteral("2025-10-26")));
    EXPECT_TRUE(keys.contains(QStringLiteral("2025-10-27")));
}

// UTC has no clock changes, Lisbon has both of those in the tables, and São Paulo lies behind UTC.
INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, ::testing::Values("UTC", "Europe/Lisbon", "America/Sao_Paulo"));

TEST(QCalModelTest, KeysWeekdaysAndBadDates) {
    EXPECT_EQ(qcalKey(QDate(2025, 3, 5)), QStringLiteral("2025-03-05"));
    // The year is padded to four digits, so keys keep one length.
    EXPECT_EQ(qcalKey(QDate(987, 3, 7)), QStringLiteral("0987-03-07"));
    EXPECT_EQ(qcalKey(QDate()), QString());
    EXPECT_EQ(qcalWeekday(QDate(2025, 3, 2)), 0);
    EXPECT_EQ(qcalWeekday(QDate(2025, 3, 8)), 6);
    EXPECT_FALSE(qcalSunday(QDate()).isValid());
    // An invalid date gives an empty range, not one counted from some default day.
    EXPECT_EQ(qcalVisibleRange(QCalView::month, QDate()), QCalRange{});
    QCalItem noStart;
    EXPECT_FALSE(noStart.valid());
    EXPECT_FALSE(noStart.multiDay());
    EXPECT_EQ(qcalViewFromName(QStringLiteral("list")), QCalView::list);
    // An unknown name gives no value instead of a default view.
    EXPECT_EQ(qcalViewFromName(QStringLiteral("agenda")), std::nullopt);
}

TEST(QCalModelTest, CompareRanksThenStartThenTitle) {
    const auto item = [](QString title, QDateTime start, bool allDay, bool task, bool timed) {
        QCalItem i;
        i.title = std::move(title);
        i.start = std::move(start);
        i.allDay = allDay;
        i.task = task;
        i.timed = timed;
        return i;
    };
    // Starts last and has the last title and the task flag too, so it can only come first if
    // all-day is looked at before everything else.
    const QCalItem allDayLate = item("z", at(2025, 3, 5, 23), true, true, false);
    // Starts earliest and still sorts last, since the rank is compared before the start.
    const QCalItem task = item("a", at(2025, 3, 5, 1), false, true, true);
    const QCalItem timed9 = item("b", at(2025, 3, 5, 9), false, false, true);
    // Differs from the item above only in the case of its title, so the title decides.
    const QCalItem timed9b = item("B", at(2025, 3, 5, 9), false, false, true);
    const QCalItem untimed = item("c", at(2025, 3, 5, 9, 0, 1), false, false, false);
    struct Case {
        const char *name;
        QCalItem a, b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"all-day before timed", allDayLate, timed9, -1},
        {"task after everything", task, untimed, 1},
        {"all-day with task flag is all-day", allDayLate, task, -1},
        {"start to the second", timed9, untimed, -1},
        {"upper case first", timed9b, timed9, -1},
        {"equal", timed9, timed9, 0},
    };
    for (const Case &c : cases) {
        const int r = qcalCompare(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only the sign matters: 5 gives 1 - 0 and -3
        // gives 0 - 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.name;
    }
}

} // namespace
} // namespace doravu_virovevi
