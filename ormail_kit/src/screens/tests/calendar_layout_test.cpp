/*
 * Checks the functions that turn a list of events into plain layout data for the month grid, the
 * day agenda, the list and the year view. No widgets are involved, and today or the current time
 * is passed in, so the results do not depend on the clock. Bars and agenda rows refer to events by
 * their index, so a result must be read with the same vector it was made from. The agenda and the
 * list also need the day index that _byDay() builds from that vector.
 */
#include "ormail_kit/src/screens/calendar_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ormail_kit::cal {
namespace {

// The id serves as the title too, so failures name the event. An event with an empty start counts
// as all day even though allDay is sent as false, as "april" shows in the list test.
Ev ev(const char *id, const char *date, const char *endDate = "", const char *start = "", bool allDay = false) {
    return Ev::fromJson(Json{{"id", id}, {"title", id}, {"date", date}, {"endDate", endDate}, {"start", start}, {"allDay", allDay}});
}

// Returns a reference into the grid, so the grid must outlive its use. A row covers seven days
// from its first day even when the weekend is hidden. A day outside the grid throws, which fails
// the test at once instead of comparing some default row.
const WeekRow &rowOf(const MonthGrid &g, const QDate &day) {
    for (const WeekRow &r : g.rows)
        if (day >= r.first && day < r.first.addDays(7)) return r;
    throw std::logic_error("no row");
}

const DayCell &cellOf(const MonthGrid &g, const QDate &day) {
    for (const DayCell &c : rowOf(g, day).cells)
        if (c.day == day) return c;
    throw std::logic_error("no cell");
}

// "id@col+span lane <>" for each bar of a row.
QString bars(const std::vector<Ev> &events, const WeekRow &row) {
    // Columns count from 0 among those shown: Monday is 1 in a full week and 0 when the weekend is
    // hidden. "<" marks a bar that began before this row, ">" one that goes on after it.
    QStringList out;
    for (const BarSegment &s : row.segments)
        out << QStringLiteral("%1@%2+%3 L%4%5%6")
                   .arg(events[size_t(s.ev)].event.id)
                   .arg(s.col)
                   .arg(s.span)
                   .arg(s.lane)
                   .arg(s.contL ? QStringLiteral(" <") : QString())
                   .arg(s.contR ? QStringLiteral(" >") : QString());
    return out.join(QStringLiteral(", "));
}

const QString en = QStringLiteral("en");

TEST(MailCalendarMonthGrid, SixRowsFromTheSundayOnOrBeforeTheFirst) {
    // June 2025 starts on a Sunday: the grid starts on it and ends 41 days later.
    const MonthGrid june = monthGrid({}, QDate(2025, 6, 10), QDate(2025, 6, 10), false, en);
    EXPECT_EQ(june.start, QDate(2025, 6, 1));
    ASSERT_EQ(june.rows.size(), 6u);
    EXPECT_EQ(june.rows.back().cells.back().day, QDate(2025, 7, 12));
    EXPECT_TRUE(june.rows.back().cells.back().otherMonth);
    EXPECT_TRUE(june.rows.back().cells.back().lastColumn);
    EXPECT_EQ(june.rows[0].height, 78) << "a row without bars";
    // February 2026 would fit four rows and still gets six.
    const MonthGrid feb = monthGrid({}, QDate(2026, 2, 1), QDate(2026, 1, 15), false, en);
    EXPECT_EQ(feb.start, QDate(2026, 2, 1));
    EXPECT_EQ(feb.rows.size(), 6u);

    const MonthGrid march = monthGrid({}, QDate(2025, 3, 31), QDate(2025, 3, 4), false, QStringLiteral("ja"));
    // 1 March 2025 is a Saturday, so the grid steps back six days to Sunday 23 February.
    EXPECT_EQ(march.start, QDate(2025, 2, 23));
    EXPECT_TRUE(cellOf(march, QDate(2025, 3, 4)).today);
    EXPECT_FALSE(cellOf(march, QDate(2025, 3, 4)).selected);
    EXPECT_TRUE(cellOf(march, QDate(2025, 3, 31)).selected);
    EXPECT_TRUE(cellOf(march, QDate(2025, 2, 28)).otherMonth);
    EXPECT_EQ(cellOf(march, QDate(2025, 3, 20)).holiday, QString::fromUtf8("春分の日"));
    // Weekdays are numbered from Sunday as 0, not from 1 to 7 as QDate::dayOfWeek() does.
    EXPECT_EQ(cellOf(march, QDate(2025, 3, 9)).weekday, 0);
}

TEST(MailCalendarMonthGrid, BarsInLanesAndRowHeights) {
    // The week of Sunday 9 March 2025.
    const std::vector<Ev> three = {ev("mon-wed", "2025-03-10", "2025-03-12"), ev("tue-thu", "2025-03-11", "2025-03-13"),
                                   ev("thu-fri", "2025-03-13", "2025-03-14")};
    const MonthGrid g = monthGrid(three, QDate(2025, 3, 1), QDate(2025, 3, 1), false, en);
    const WeekRow &row = rowOf(g, QDate(2025, 3, 10));
    // A bar takes the lowest lane that is free on its days. tue-thu overlaps mon-wed and goes to
    // lane 1; thu-fri starts the day after mon-wed ends and takes lane 0 again, so two lanes are
    // enough for three bars.
    EXPECT_EQ(bars(three, row), QStringLiteral("mon-wed@1+3 L0, tue-thu@2+3 L1, thu-fri@4+2 L0"));
    EXPECT_EQ(row.lanes, 2);
    EXPECT_EQ(row.height, 108);
    EXPECT_EQ(chipRoom(row.height, row.lanes), 3);

    struct Lanes {
        int lanes, height, chips;
    };
    // The height grows with the lanes, from 92 for one to 108 for two, until it stops at 220. From
    // there on more lanes take their space from the chips: 10 lanes leave room for 2, 11 for 1, 12
    // for none, and 14 must give 0 rather than a negative number.
    for (const Lanes &c : {Lanes{0, 78, 3}, Lanes{1, 92, 3}, Lanes{10, 220, 2}, Lanes{11, 220, 1}, Lanes{12, 220, 0}, Lanes{14, 220, 0}})
        EXPECT_EQ((std::pair{rowHeight(c.lanes), chipRoom(rowHeight(c.lanes), c.lanes)}), (std::pair{c.height, c.chips})) << c.lanes;

    // Thirteen overlapping bars: the row stops at 220 and shows no chips.
    std::vector<Ev> many;
    for (int i = 0; i < 13; ++i) many.push_back(ev("m", "2025-03-10", "2025-03-11"));
    // This day has no bar over it, yet it shows no chip either: the room for chips is worked out
    // per row from its lanes, not per day.
    many.push_back(ev("single", "2025-03-12"));
    const MonthGrid crowded = monthGrid(many, QDate(2025, 3, 1), QDate(2025, 3, 1), false, en);
    const WeekRow &full = rowOf(crowded, QDate(2025, 3, 10));
    EXPECT_EQ(full.lanes, 13);
    EXPECT_EQ(full.height, 220);
    EXPECT_EQ(cellOf(crowded, QDate(2025, 3, 12)).chips, 0);
    EXPECT_GT(kLabelBand + kLaneHeight * 12 + 15, full.height) << "the 13th lane lies below the row's bottom";

    // An event that began before the grid shows from the first row, continued.
    const std::vector<Ev> early = {ev("early", "2025-02-20", "2025-02-25")};
    // The grid starts on 23 February, so of the six days only the 23rd to the 25th are left: three
    // columns from column 0.
    const MonthGrid m = monthGrid(early, QDate(2025, 3, 1), QDate(2025, 3, 1), false, en);
    EXPECT_EQ(bars(early, m.rows[0]), QStringLiteral("early@0+3 L0 <"));
}

TEST(MailCalendarMonthGrid, WorkdaysOnlyHidesTheWeekend) {
    const std::vector<Ev> events = {ev("fri-tue", "2025-03-14", "2025-03-18"), ev("weekend", "2025-03-15", "2025-03-16"),
                                    ev("sat", "2025-03-15", "", "10:00")};
    // Weeks start on Sunday, so a Saturday to Sunday event is cut into two bars on two rows. "sat"
    // appears in neither string because a timed event on a single day becomes a chip and not a
    // bar.
    const MonthGrid all = monthGrid(events, QDate(2025, 3, 1), QDate(2025, 3, 1), false, en);
    EXPECT_EQ(bars(events, rowOf(all, QDate(2025, 3, 10))), QStringLiteral("fri-tue@5+2 L0 >, weekend@6+1 L1 >"));
    EXPECT_EQ(bars(events, rowOf(all, QDate(2025, 3, 17))), QStringLiteral("fri-tue@0+3 L0 <, weekend@0+1 L1 <"));

    const MonthGrid work = monthGrid(events, QDate(2025, 3, 1), QDate(2025, 3, 1), true, en);
    EXPECT_EQ(work.weekdays, (std::vector<int>{1, 2, 3, 4, 5}));
    for (const WeekRow &r : work.rows) {
        ASSERT_EQ(r.cells.size(), 5u);
        EXPECT_EQ(r.cells.front().weekday, 1);
        EXPECT_TRUE(r.cells.back().lastColumn);
    }
    // Friday is now column 4. The bar is still marked as going on although the next day, Saturday,
    // has no column, and the event that lies wholly in the weekend gets no bar at all.
    EXPECT_EQ(bars(events, rowOf(work, QDate(2025, 3, 10))), QStringLiteral("fri-tue@4+1 L0 >"));
    EXPECT_EQ(bars(events, rowOf(work, QDate(2025, 3, 17))), QStringLiteral("fri-tue@0+2 L0 <"));
}

TEST(MailCalendarMonthGrid, ChipsAndTheirOpacity) {
    std::vector<Ev> events;
    for (const char *t : {"09:00", "10:00", "11:00", "12:00", "13:00"}) events.push_back(ev("five", "2025-03-19", "", t));
    for (const char *t : {"09:00", "10:00", "11:00"}) events.push_back(ev("three", "2025-03-05", "", t));
    for (const char *t : {"09:00", "10:00", "11:00"}) events.push_back(ev("three-later", "2025-03-26", "", t));
    const QDate today(2025, 3, 12);
    const MonthGrid g = monthGrid(events, today, today, false, en);
    const DayCell &five = cellOf(g, QDate(2025, 3, 19));
    // The cell keeps all five events while chips says how many are drawn; the difference of two is
    // what fades the last chip.
    EXPECT_EQ(five.events.size(), 5u);
    EXPECT_EQ(five.chips, 3);
    EXPECT_EQ(five.opacity, (std::vector<double>{1.0, 1.0, 0.35})) << "the last chip shows that some are hidden";
    EXPECT_EQ(cellOf(g, QDate(2025, 3, 5)).opacity, (std::vector<double>{0.75, 0.75, 0.75})) << "a past day";
    // Exactly three events fit, so nothing is hidden and the last chip keeps its full opacity.
    EXPECT_EQ(cellOf(g, QDate(2025, 3, 26)).opacity, (std::vector<double>{1.0, 1.0, 1.0}));

    // Thousands of events on one day: three chips, nothing more to lay out.
    std::vector<Ev> flood(5000, ev("x", "2025-03-19", "", "09:00"));
    EXPECT_EQ(cellOf(monthGrid(flood, today, today, false, en), QDate(2025, 3, 19)).chips, 3);
}

TEST(MailCalendarAgenda, TheNowMarkerAndTheEmptyDay) {
    // Given out of order on purpose: the agenda must put the all-day event first and then sort by
    // time, as all, nine, half, two.
    const std::vector<Ev> events = {ev("nine", "2025-03-04", "", "9:00"), ev("two", "2025-03-04", "", "14:00"),
                                    ev("half", "2025-03-04", "", "11:30"), ev("all", "2025-03-04", "", "", true)};
    const DayIndex index = _byDay(events);
    const L l(en);
    const QDate day(2025, 3, 4);
    // The 20 seconds must not count. The time is compared in whole minutes, 11 * 60 + 30 = 690, so
    // an event at 11:30 has already started.
    const QDateTime at1130(day, QTime(11, 30, 20));
    const DayAgenda a = dayAgenda(l, events, index, day, at1130, false);
    EXPECT_EQ(a.heading, QStringLiteral("Tuesday, 4 March"));
    ASSERT_EQ(a.events.size(), 4u);
    EXPECT_EQ(events[size_t(a.events[0])].event.id, QStringLiteral("all"));
    EXPECT_EQ(a.nowMinutes, 690);
    // nowAt is the index of the row the marker goes in front of. It equals the number of events
    // when all have started, and is -1 when the day is not today.
    ASSERT_EQ(a.nowAt, 3) << "after 11:30 (it started this minute), before 14:00";
    EXPECT_EQ(events[size_t(a.events[3])].event.id, QStringLiteral("two"));
    EXPECT_EQ(dayAgenda(l, events, index, day, QDateTime(day, QTime(15, 0)), false).nowAt, 4) << "everything started: the last row";
    // At 8:00 the marker stands after the all-day event at index 0 and before 9:00.
    EXPECT_EQ(dayAgenda(l, events, index, day, QDateTime(day, QTime(8, 0)), false).nowAt, 1);
    EXPECT_EQ(dayAgenda(l, events, index, day, QDateTime(day.addDays(1), QTime(8, 0)), false).nowAt, -1) << "not today";

    const QDate empty(2025, 3, 20);
    const DayAgenda none = dayAgenda(l, events, index, empty, QDateTime(empty, QTime(8, 0)), false);
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(none.heading, QStringLiteral("Thursday, 20 March · Vernal Equinox Day"));
    // The last argument says that a load is running. The day must not be reported as empty then,
    // since its events may still arrive; the marker is placed all the same.
    const DayAgenda loading = dayAgenda(l, events, index, empty, QDateTime(empty, QTime(8, 0)), true);
    EXPECT_FALSE(loading.empty) << "a load is under way";
    EXPECT_EQ(loading.nowAt, 0);
}

TEST(MailCalendarToolbar, StepsAndTitles) {
    struct Step {
        QDate from;
        int direction;
        const char *mode;
        QDate to;
    };
    // A day the target month lacks is cut to that month's last day: 31 March back one month gives
    // 28 February, and 29 February 2024 back one year gives 28 February 2023. Only "year" moves by
    // a year; "list" and an unknown mode move by a month.
    const Step steps[] = {
        {QDate(2025, 3, 31), -1, "month", QDate(2025, 2, 28)}, {QDate(2025, 1, 30), 1, "list", QDate(2025, 2, 28)},
        {QDate(2025, 12, 15), 1, "month", QDate(2026, 1, 15)}, {QDate(2025, 1, 15), -1, "month", QDate(2024, 12, 15)},
        {QDate(2024, 2, 29), -1, "year", QDate(2023, 2, 28)},  {QDate(2024, 7, 4), 1, "year", QDate(2025, 7, 4)},
        {QDate(2025, 5, 9), 1, "anything", QDate(2025, 6, 9)},
    };
    for (const Step &s : steps) EXPECT_EQ(_step(s.from, s.direction, QString::fromLatin1(s.mode)), s.to) << s.from.toString().toStdString() << " " << s.mode;

    struct Title {
        const char *locale;
        const char *mode;
        const char *text;
    };
    // The order of year and month and the year's suffix depend on the locale. The list shows one
    // month at a time and so has a month title.
    const Title titles[] = {
        {"ja", "month", "2025.03"}, {"pt_BR", "list", "Março de 2025"}, {"en", "month", "March 2025"},
        {"ja", "year", "2025年"},   {"pt_BR", "year", "2025"},          {"en", "year", "2025"},
    };
    for (const Title &t : titles)
        EXPECT_EQ(_title(L(QString::fromLatin1(t.locale)), QDate(2025, 3, 17), QString::fromLatin1(t.mode)), QString::fromUtf8(t.text)) << t.locale;
}

TEST(MailCalendarList, BlocksPerDayAndRowTimes) {
    const std::vector<Ev> events = {ev("trip", "2025-03-14", "2025-03-18"), ev("sat", "2025-03-15", "", "10:00"),
                                    ev("wed", "2025-03-19", "", "7:30"), ev("april", "2025-04-02")};
    const DayIndex index = _byDay(events);
    const QDate today(2025, 3, 17);
    const std::vector<ListBlock> blocks = listBlocks(events, index, QDate(2025, 3, 1), false, today, en);
    QStringList days;
    for (const ListBlock &b : blocks) days << QString::number(b.day.day()) + QLatin1Char(':') + QString::number(b.events.size());
    // Each entry is day:count. The trip gives one block for each of its days from 14 to 18, and
    // the 15th counts 2 because "sat" joins it. Days without events get no block, and the April
    // event stays out of March.
    EXPECT_EQ(days.join(QLatin1Char(' ')), QStringLiteral("14:1 15:2 16:1 17:1 18:1 19:1"));
    EXPECT_TRUE(blocks[0].past);
    EXPECT_TRUE(blocks[3].today);
    // The 18th comes after today, the 17th; past is set only for days before today.
    EXPECT_FALSE(blocks[4].past);
    const std::vector<ListBlock> work = listBlocks(events, index, QDate(2025, 3, 1), true, today, en);
    EXPECT_EQ(work.size(), 4u) << "the weekend's days left out";
    EXPECT_TRUE(listBlocks({ev("sat", "2025-03-15")}, _byDay({ev("sat", "2025-03-15")}), QDate(2025, 3, 1), true, today, en).empty());
    EXPECT_TRUE(listBlocks(events, index, QDate(2025, 5, 1), false, today, en).empty());
    // 20 March is a holiday but has no event, and a holiday alone makes no block, so the count
    // stays at six.
    EXPECT_EQ(listBlocks(events, index, QDate(2025, 3, 1), false, today, QStringLiteral("ja")).size(), 6u);

    const L l(en);
    EXPECT_EQ(listTimeText(l, events[0]), QStringLiteral("3/14 – 3/18"));
    EXPECT_EQ(listTimeText(l, events[2]), QStringLiteral("07:30"));
    EXPECT_EQ(listTimeText(l, events[3]), QStringLiteral("All day"));
    // An end date that cannot be read is shown as the text that was sent, while the valid start is
    // still formatted.
    EXPECT_EQ(listTimeText(l, ev("odd", "2025-03-14", "2025-99-01")), QStringLiteral("3/14 – 2025-99-01"));
}

TEST(MailCalendarYear, CountsLevelsGeometryAndTotals) {
    // "newyear" and "forever" cross year borders, so each year must count only the days that fall
    // inside it. "bad" and "none" have no usable date and must be left out without stopping the
    // count.
    const std::vector<Ev> events = {ev("newyear", "2024-12-30", "2025-01-01"), ev("a", "2025-03-04"), ev("b", "2025-03-04"),
                                    ev("c", "2025-03-04"), ev("d", "2025-03-04"), ev("sat", "2025-03-08"),
                                    ev("forever", "2025-12-31", "2031-01-01"), ev("bad", "soon"), ev("none", "")};
    const YearCounts y2024 = yearCounts(events, 2024);
    EXPECT_EQ(y2024.count(QDate(2024, 12, 30)), 1);
    EXPECT_EQ(y2024.count(QDate(2024, 12, 31)), 1);
    EXPECT_EQ(monthTotal(y2024, 12, false), 2) << "once per day covered";
    const YearCounts y2025 = yearCounts(events, 2025);
    EXPECT_EQ(y2025.count(QDate(2025, 1, 1)), 1);
    EXPECT_EQ(y2025.count(QDate(2025, 1, 2)), 0);
    EXPECT_EQ(y2025.count(QDate(2025, 3, 4)), 4);
    EXPECT_EQ(y2025.count(QDate(2025, 12, 31)), 1);
    // Four events on the 4th and one on Saturday the 8th.
    EXPECT_EQ(monthTotal(y2025, 3, false), 5);
    EXPECT_EQ(monthTotal(y2025, 3, true), 4) << "the Saturday left out";
    // 2030 lies wholly inside "forever", with neither its start nor its end in that year; 2031
    // holds just its last day.
    EXPECT_EQ(yearCounts(events, 2030).count(QDate(2030, 6, 1)), 1);
    EXPECT_EQ(yearCounts(events, 2031).count(QDate(2031, 1, 1)), 1);

    // Two and three events share a level, and from four on the level stays at 3 however many there
    // are.
    for (const auto &[count, level] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {40, 3}})
        EXPECT_EQ(heatLevel(count), level) << count;

    struct Geometry {
        double width;
        bool workdays;
        int perLine;
        double circle;
    };
    // The number of months per line changes exactly at 600 and 900. At 900 a month is (900 - 16 -
    // 36) / 4 = 212 wide, and seven circles of 27.286 take 191 of it. The circle stays between 16
    // and 28: at width 200 it does not shrink below 16, and five workday columns at 600 reach 28
    // where seven columns get only 23.667.
    for (const Geometry &g : {Geometry{599, false, 2, 28}, Geometry{600, false, 3, 23.667}, Geometry{900, false, 4, 27.286},
                              Geometry{200, false, 2, 16}, Geometry{600, true, 3, 28}}) {
        const YearGeometry got = yearGeometry(g.width, g.workdays);
        EXPECT_EQ(got.perLine, g.perLine) << g.width;
        EXPECT_NEAR(got.circle, g.circle, 0.01) << g.width;
    }
    EXPECT_NEAR(yearGeometry(900, false).monthWidth, (900.0 - 16 - 36) / 4, 1e-9);

    const L l(en);
    // Parts with nothing to say are dropped together with their separator: no holiday name, or a
    // count of 0. A count of 1 uses the singular.
    EXPECT_EQ(yearDayTooltip(l, QDate(2025, 3, 4), QString(), 4), QStringLiteral("4 Mar 2025 · 4 events"));
    EXPECT_EQ(yearDayTooltip(l, QDate(2025, 3, 20), QStringLiteral("Vernal Equinox Day"), 1), QStringLiteral("20 Mar 2025 · Vernal Equinox Day · 1 event"));
    EXPECT_EQ(yearDayTooltip(l, QDate(2025, 3, 21), QString(), 0), QStringLiteral("21 Mar 2025"));
}

} // namespace
} // namespace ormail_kit::cal
