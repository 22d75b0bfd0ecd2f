// The week and day view: the hour range, overlap columns and block
// rectangles, the all-day row, the now line and the blocks as rendered, and
// the gestures; the grid's scroll offset across new parameters.

#include "doravu_virovevi/src/week_view.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace doravu_virovevi {
namespace {

// A Monday. The view tests start their week on the day before it, Sunday 8 March, so column i of a
// week stands for kMon plus i - 1 days.
const QDate kMon(2026, 3, 9);

// Builds a timed item on day d. endDays moves the end to a later date, so 23:00 to 1:00 with
// endDays 1 crosses midnight; with std::nullopt the end stays an invalid QDateTime.
QCalItem timed(const QString &id, QDate d, QTime s, std::optional<QTime> e, int endDays = 0) {
    QCalItem i;
    i.id = id;
    i.title = id;
    i.start = QDateTime(d, s);
    if (e) i.end = QDateTime(d.addDays(endDays), *e);
    i.timed = true;
    i.color = 0xFF0B8043;
    return i;
}

TEST(QCalWeekLayoutTest, HourRange) {
    struct Case {
        const char *name;
        QList<QCalItem> items;
        QCalHourRange want;
    };
    // Were tasks counted, this one would stretch the range to start at 5 and end at 23; the last
    // case wants the plain 8 to 19.
    QCalItem task = timed("t", kMon, QTime(5, 0), QTime(23, 30));
    task.task = true;
    // The range starts as 8 to 19 and items can only widen it: 7:30 rounds down to 7, 20:30 rounds
    // up to 21. An item without an end counts 30 minutes, so 19:45 reaches 20:15 and gives 21. The
    // last hour stops at 23, even for an end at 23:30 or midnight.
    const std::vector<Case> cases = {
        {"none", {}, {8, 19}},
        {"early start", {timed("a", kMon, QTime(7, 30), QTime(8, 15))}, {7, 19}},
        {"ends 20:30", {timed("a", kMon, QTime(18, 0), QTime(20, 30))}, {8, 21}},
        {"ends 23:30", {timed("a", kMon, QTime(22, 0), QTime(23, 30))}, {8, 23}},
        {"no end", {timed("a", kMon, QTime(19, 45), std::nullopt)}, {8, 21}},
        {"ends on the next midnight", {timed("a", kMon, QTime(21, 0), QTime(0, 0), 1)}, {8, 23}},
        {"multi-day and tasks do not count", {timed("m", kMon, QTime(3, 0), QTime(1, 0), 1), task}, {8, 19}},
    };
    for (const Case &c : cases) EXPECT_EQ(qcalHours(c.items), c.want) << c.name;
    // 528 is 12 rows of 44 pixels, which is what 8 to 19 gives when both the first and the last
    // hour get a row.
    EXPECT_DOUBLE_EQ(QCalHourRange{}.height(), 528);
}

TEST(QCalWeekLayoutTest, OverlapColumnsAndBlocks) {
    struct Case {
        const char *name;
        QList<QCalItem> items;
        QList<int> cols;
        int columns;
    };
    // The id comes from the start time, 9:30 giving "930", so a block can be told apart by when it
    // starts.
    const auto t = [](int h, int m, int eh, int em) {
        return timed(QString::number(h * 100 + m), kMon, QTime(h, m), QTime(eh, em));
    };
    // An item takes the lowest column that is free at its start, and an end equal to the next
    // start frees it. In "chain", 9:30 goes to column 1 because 9:00 still runs, and 10:00 returns
    // to column 0. The column count holds for the whole day: the lone 15:00 block is counted with
    // the 2 columns of the morning.
    const std::vector<Case> cases = {
        {"chain", {t(9, 0, 10, 0), t(9, 30, 10, 30), t(10, 0, 11, 0), t(15, 0, 16, 0)}, {0, 1, 0, 0}, 2},
        {"cluster", {t(9, 0, 12, 0), t(9, 15, 10, 0), t(9, 30, 10, 0), t(10, 0, 11, 0)}, {0, 1, 2, 1}, 3},
        {"touching ends share", {t(9, 0, 10, 0), t(10, 0, 11, 0)}, {0, 0}, 1},
        {"end before start counts 30 minutes",
         {timed("bad", kMon, QTime(9, 0), QTime(8, 0)), t(9, 20, 9, 40), t(9, 30, 10, 0)}, {0, 1, 0}, 2},
    };
    for (const Case &c : cases) {
        QList<QCalItem> sorted = c.items;
        // The items are put in qcalLess order before the blocks are computed, and the wanted
        // columns are listed in that order.
        std::sort(sorted.begin(), sorted.end(), qcalLess);
        const QCalDayBlocks b = qcalDayBlocks(sorted, 8);
        QList<int> cols;
        for (const QCalBlock &x : b.blocks) cols << x.col;
        EXPECT_EQ(cols, c.cols) << c.name;
        EXPECT_EQ(b.columns, c.columns) << c.name;
    }
    // A 10-minute item is 22 minutes tall; one without an end 30 minutes.
    const QCalDayBlocks b = qcalDayBlocks({timed("s", kMon, QTime(9, 30), QTime(9, 40)),
                                           timed("n", kMon, QTime(11, 0), std::nullopt)},
                                          8);
    // With 8 as the first hour, 9:30 lies 1.5 hours down, and 1.5 * 44 is 66.
    EXPECT_DOUBLE_EQ(b.blocks[0].top, 66);
    EXPECT_DOUBLE_EQ(b.blocks[0].h, 22.0 / 60 * 44);
    EXPECT_DOUBLE_EQ(b.blocks[1].h, 22);
    QCalBlock blk;
    blk.col = 1;
    blk.top = 44;
    blk.h = 44;
    // Two columns in 200 pixels are 100 wide each. Column 1 starts at 100 and loses 2 pixels on
    // both sides, giving 102 to 198; the height loses 2 at the bottom, 44 to 42.
    EXPECT_EQ(qcalBlockRect(blk, 200, 2), QRectF(102, 44, 96, 42));
}

// Heights must come from clock times, not elapsed time: from 1:00 to 4:00 only 2 hours pass on 29
// March and 4 on 25 October, yet the block is 3 hours tall on both. The zone is set before an item
// is built, since QDateTime reads its date and time as local time.
TEST(QCalWeekLayoutTest, BlocksFollowTheClockOnDaysOfSummerTimeChanges) {
    // The grid is drawn by the clock's hours, so a block ends at the line of
    // its end time also on days of 23 or 25 hours.
    testing_support::ScopedTz tz("Europe/Berlin");
    struct Case {
        const char *name;
        QDate day;
        QTime start, end;
        double hours;
    };
    // An invalid end time stands for "no end" and becomes std::nullopt below. In the last case
    // 1:45 plus 30 minutes would be 2:15, a time that day does not have, and the block must still
    // be half an hour tall.
    const std::vector<Case> cases = {
        {"ordinary day", QDate(2026, 3, 9), QTime(1, 0), QTime(4, 0), 3},
        {"23-hour day", QDate(2026, 3, 29), QTime(1, 0), QTime(4, 0), 3},
        {"25-hour day", QDate(2026, 10, 25), QTime(1, 0), QTime(4, 0), 3},
        {"25-hour day, after the change", QDate(2026, 10, 25), QTime(9, 0), QTime(10, 30), 1.5},
        {"no end just before the hour that is skipped", QDate(2026, 3, 29), QTime(1, 45), QTime(), 0.5},
    };
    for (const Case &c : cases) {
        const QCalDayBlocks b = qcalDayBlocks({timed("x", c.day, c.start, c.end.isValid() ? std::optional(c.end) : std::nullopt)}, 0);
        ASSERT_EQ(b.blocks.size(), 1) << c.name;
        // The first hour passed is 0, so the top counts from midnight: 1:45 is 1.75 * 44, or 77.
        EXPECT_DOUBLE_EQ(b.blocks[0].top, (c.start.hour() + c.start.minute() / 60.0) * 44) << c.name;
        EXPECT_DOUBLE_EQ(b.blocks[0].h, c.hours * 44) << c.name;
    }
}

// Sorts items into the all-day row and the hour grid. A timed item that crosses midnight moves to
// the all-day row of both its days as a copy with allDay set, marked "*" by ids; a task goes there
// too but keeps its flag.
TEST(QCalWeekLayoutTest, RowsOfTheAllDayLineAndTheGrid) {
    const QList<QDate> days = {kMon, kMon.addDays(1), kMon.addDays(2)};
    QCalItem task = timed("task", kMon, QTime(10, 0), QTime(11, 0));
    task.task = true;
    QCalItem allDay = timed("holiday", kMon.addDays(2), QTime(9, 0), QTime(17, 0));
    allDay.allDay = true;
    const QList<QCalItem> items = {timed("night", kMon, QTime(23, 0), QTime(1, 0), 1), task, allDay,
                                   timed("grid", kMon.addDays(1), QTime(9, 0), QTime(10, 0)),
                                   timed("elsewhere", kMon.addDays(5), QTime(9, 0), QTime(10, 0))};
    const QCalWeekRows r = qcalWeekRows(days, items);
    const auto ids = [](const QList<QCalItem> &l) {
        QStringList out;
        for (const QCalItem &i : l) out << i.id + (i.allDay ? QStringLiteral("*") : QString());
        return out;
    };
    EXPECT_EQ(ids(r.allDay.value(qcalKey(kMon))), (QStringList{"night*", "task"}));
    EXPECT_EQ(ids(r.allDay.value(qcalKey(kMon.addDays(1)))), QStringList{"night*"});
    EXPECT_EQ(ids(r.allDay.value(qcalKey(kMon.addDays(2)))), QStringList{"holiday*"});
    EXPECT_EQ(ids(r.grid.value(qcalKey(kMon.addDays(1)))), QStringList{"grid"});
    // "elsewhere" falls outside the three days and is dropped, and days without grid items get no
    // entry, so Tuesday's is the only one.
    EXPECT_EQ(r.grid.size(), 1);
    // The fullest day sets the height: Monday has two lines of 20, plus 4. With no all-day items
    // the height is 0, without the extra 4.
    EXPECT_DOUBLE_EQ(qcalAllDayHeight(days, r), 2 * 20 + 4);
    EXPECT_EQ(qcalAllDayHeight(days, qcalWeekRows(days, {items[3]})), 0);
    QList<QCalItem> many;
    for (int i = 0; i < 12; ++i) many << task;
    // Twelve lines would need 12 * 20 + 4 = 244 pixels, so the cap applies.
    EXPECT_DOUBLE_EQ(qcalAllDayHeight(days, qcalWeekRows(days, many)), kAllDayMax);
}

// Collects what the callbacks report. The lambdas capture the fixture, which outlives the views
// because these are local to the test bodies.
class QCalWeekViewTest : public testing_support::FakeClockTest {
protected:
    // Today is Tuesday 10 March, column 2 of the week, with "a" and "b" overlapping from 10:00 to
    // 11:00. onCreate stays unset, so a test that wants create gestures must add it.
    QCalWeekParams params(int days = 7) {
        QCalWeekParams p;
        const QDate sun = kMon.addDays(-1);
        for (int i = 0; i < days; ++i) p.days << sun.addDays(i);
        p.labels = QCalLabels::of("en");
        p.today = kMon.addDays(1);
        p.now = QDateTime(p.today, QTime(12, 30));
        p.openWeekdays = {1, 2, 3, 4, 5};
        p.items = {timed("a", kMon.addDays(1), QTime(9, 0), QTime(11, 0)),
                   timed("b", kMon.addDays(1), QTime(10, 0), QTime(11, 0)),
                   timed("late", kMon.addDays(3), QTime(21, 0), QTime(22, 0))};
        p.onItem = [this](const QCalItem &i) { tapped << i.id; };
        p.onOpenDay = [this](QDate d) { opened << d; };
        return p;
    }
    QStringList tapped;
    QList<QDate> opened, created;
};

TEST_F(QCalWeekViewTest, NowLineOnTodayOnlyAndOverlapsSideBySide) {
    QCalWeekView v;
    v.resize(64 + 7 * 100 + 20, 500);
    v.setParams(params());
    v.show();
    testing_support::pumpEvents();
    QCalTimeGrid *g = v.grid();
    QImage img(g->size(), QImage::Format_ARGB32);
    g->render(&img);
    const QCalHourRange hr = v.hours();
    // 12:30 is 4.5 hours below 8:00, so 198 pixels down; one more pixel puts the sample inside the
    // line.
    const qreal y = *qcalNowTop(v.params().now, v.params().today, hr) + 1;
    const int today = 2;
    const QRectF col = g->columnRect(today);
    EXPECT_EQ(QColor(img.pixel(int(col.center().x()), int(y))), palette::red);
    EXPECT_NE(QColor(img.pixel(int(g->columnRect(3).center().x()), int(y))), palette::red);
    // Both blocks of today at 10:30 stand side by side, each in its half.
    const QRectF a = g->blockRect(today, 0), b = g->blockRect(today, 1);
    EXPECT_LT(a.right(), b.left());
    EXPECT_NEAR(a.width(), col.width() / 2 - 4, 0.01);
    // At 10:30 both blocks are running. The row is 2.5 hours down, 110 pixels, and the samples sit
    // one pixel inside each block's left edge.
    const int y1030 = int((10.5 - hr.first) * kHourPx);
    EXPECT_EQ(QColor(img.pixel(int(a.left()) + 1, y1030)), QColor(0x0B, 0x80, 0x43));
    EXPECT_EQ(QColor(img.pixel(int(b.left()) + 1, y1030)), QColor(0x0B, 0x80, 0x43));
    // No all-day row without items for it.
    EXPECT_FALSE(v.allDayArea()->isVisible());
}

TEST_F(QCalWeekViewTest, ScrollOffsetSurvivesNewParameters) {
    QCalWeekView v;
    // The height is kept small so the grid has to scroll: even the default 12 hours take 528
    // pixels, which leaves room for an offset of 200.
    v.resize(800, 300);
    v.setParams(params());
    v.show();
    testing_support::pumpEvents();
    EXPECT_EQ(v.scroll()->verticalScrollBar()->value(), 0);
    v.scroll()->verticalScrollBar()->setValue(200);
    QCalWeekParams next = params();
    for (QDate &d : next.days) d = d.addDays(7);
    v.setParams(next);
    testing_support::pumpEvents();
    EXPECT_EQ(v.scroll()->verticalScrollBar()->value(), 200);
}

TEST_F(QCalWeekViewTest, GesturesInWeekAndDay) {
    QCalWeekParams p = params();
    p.onCreate = [this](QDate d) { created << d; };
    QCalWeekView v;
    v.resize(64 + 7 * 100 + 20, 500);
    v.setParams(p);
    v.show();
    testing_support::pumpEvents();
    const qreal w = v.dayWidth();
    // Day columns start 64 pixels from the left, so 3.5 widths further is the middle of column 3,
    // Wednesday 11 March.
    QTest::mouseClick(v.head(), Qt::LeftButton, {}, QPoint(int(64 + 3.5 * w), 30));
    EXPECT_EQ(opened, QList<QDate>{kMon.addDays(2)});
    QCalTimeGrid *g = v.grid();
    QTest::mouseClick(g, Qt::LeftButton, {}, g->blockRect(2, 1).center().toPoint());
    EXPECT_EQ(tapped, QStringList{"b"});
    QTest::mouseClick(g, Qt::RightButton, {}, QPoint(int(64 + 5.5 * w), 20));
    // Column 0 is Sunday, which has no items, so the press lands on empty grid. The fake clock
    // then reaches the long-press time before the release.
    const QPoint held(int(64 + 0.5 * w), 100);
    QTest::mousePress(g, Qt::LeftButton, {}, held);
    advance(std::chrono::milliseconds(kLongPressMs));
    QTest::mouseRelease(g, Qt::LeftButton, {}, held);
    EXPECT_EQ(created, (QList<QDate>{kMon.addDays(4), kMon.addDays(-1)}));

    // The day view: no head taps, and without onCreate no create gesture.
    QCalWeekParams d = params(1);
    d.days = {kMon.addDays(1)};
    d.onOpenDay = nullptr;
    QCalWeekView day;
    day.resize(400, 500);
    day.setParams(d);
    day.show();
    testing_support::pumpEvents();
    QTest::mouseClick(day.head(), Qt::LeftButton, {}, QPoint(200, 30));
    QTest::mouseClick(day.grid(), Qt::RightButton, {}, QPoint(200, 20));
    // Held for twice the long-press time, the press still counts as a tap on "a" because onCreate
    // is unset. The sizes checked below are those left by the week part, so the head tap and the
    // right click added nothing.
    QTest::mousePress(day.grid(), Qt::LeftButton, {}, day.grid()->blockRect(0, 0).center().toPoint());
    advance(std::chrono::milliseconds(2 * kLongPressMs));
    QTest::mouseRelease(day.grid(), Qt::LeftButton, {}, day.grid()->blockRect(0, 0).center().toPoint());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(tapped, (QStringList{"b", "a"}));
}

TEST_F(QCalWeekViewTest, AllDayRowTapGivesTheAllDayCopy) {
    QCalWeekParams p = params();
    p.items << timed("night", kMon, QTime(23, 0), QTime(1, 0), 1);
    QList<QCalItem> got;
    // Keeps whole items instead of ids, because the check is on the allDay flag.
    p.onItem = [&got](const QCalItem &i) { got << i; };
    QCalWeekView v;
    v.resize(800, 500);
    v.setParams(p);
    v.show();
    testing_support::pumpEvents();
    ASSERT_TRUE(v.allDayArea()->isVisible());
    // Column 2 is Tuesday, the second day of "night", so the tap also shows that the item can be
    // reached on the day it ends.
    QTest::mouseClick(v.allDayRow(), Qt::LeftButton, {}, v.allDayRow()->lineRect(2, 0).center().toPoint());
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].id, QStringLiteral("night"));
    EXPECT_TRUE(got[0].allDay);
}

} // namespace
} // namespace doravu_virovevi
