// The month grid: lanes and bar segments per week row, the sizing rules, the
// arrow outline, what a rendered grid shows, and taps, long presses and
// secondary clicks mapped to the callbacks.

#include "doravu_virovevi/src/month_view.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTest>

namespace doravu_virovevi {
namespace {

QCalItem item(const QString &id, QDate s, int startHour, QDate e, int endHour, bool allDay = false) {
    QCalItem i;
    i.id = id;
    i.title = id;
    i.start = QDateTime(s, QTime(startHour, 0));
    i.end = QDateTime(e, QTime(endHour, 0));
    i.allDay = allDay;
    i.timed = !allDay;
    i.color = 0xFF0B8043;
    return i;
}

// "id a-b lane <>" per segment, "<" for before and ">" for after.
QStringList describe(const QCalWeekRow &row) {
    QStringList out;
    for (const QCalBarSeg &s : row.segments)
        out << QStringLiteral("%1 %2-%3 %4%5%6")
                   .arg(s.item.id)
                   .arg(s.a)
                   .arg(s.b)
                   .arg(s.lane)
                   .arg(s.before ? "<" : "")
                   .arg(s.after ? ">" : "");
    return out;
}

// March 2026: the 1st is a Sunday; weeks start 1, 8, 15, 22 March.
QDate mar(int d) { return QDate(2026, 3, d); }

TEST(QCalMonthLayoutTest, LanesAndSegmentsPerWeekRow) {
    struct Case {
        const char *name;
        QList<QCalItem> items;
        bool workdaysOnly;
        QDate sunday;
        QStringList want;
    };
    const std::vector<Case> cases = {
        {"friday to tuesday, first week", {item("x", mar(6), 9, mar(10), 9, true)}, false, mar(1), {"x 5-6 0>"}},
        {"friday to tuesday, second week", {item("x", mar(6), 9, mar(10), 9, true)}, false, mar(8), {"x 0-2 0<"}},
        {"workdays, first week", {item("x", mar(6), 9, mar(10), 9, true)}, true, mar(1), {"x 4-4 0>"}},
        {"workdays, second week", {item("x", mar(6), 9, mar(10), 9, true)}, true, mar(8), {"x 0-1 0<"}},
        {"saturday to sunday in workdays", {item("w", mar(7), 9, mar(8), 9, true)}, true, mar(1), {}},
        {"saturday to sunday in workdays, next row", {item("w", mar(7), 9, mar(8), 9, true)}, true, mar(8), {}},
        {"longer first on the same day",
         {item("short", mar(2), 9, mar(3), 9), item("long", mar(2), 9, mar(5), 9)}, false, mar(1),
         {"long 1-4 0", "short 1-2 1"}},
        {"lane reuse after the end, not on it",
         {item("a", mar(2), 9, mar(5), 9), item("b", mar(6), 9, mar(7), 9), item("c", mar(5), 9, mar(6), 9)}, false,
         mar(1), {"a 1-4 0", "c 4-5 1", "b 5-6 0"}},
        {"over midnight is a span", {item("n", mar(3), 23, mar(4), 1)}, false, mar(1), {"n 2-3 0"}},
        {"to the next midnight is not", {item("m", mar(3), 10, mar(4), 0)}, false, mar(1), {}},
    };
    for (const Case &c : cases) {
        const QCalWeekRow row = qcalWeekLanes(qcalMonthSpans(c.items), c.sunday, qcalMonthColumns(c.workdaysOnly));
        EXPECT_EQ(describe(row), c.want) << c.name;
    }
    // The ending-at-midnight item stays in its start day's list.
    const QCalMonthLayout m = qcalMonthLayout(mar(10), {item("m", mar(3), 10, mar(4), 0)}, false);
    EXPECT_EQ(m.perDay.value(QStringLiteral("2026-03-03")).size(), 1);
    EXPECT_EQ(m.rows.size(), 6);
    EXPECT_EQ(m.gridStart, mar(1));
}

TEST(QCalMonthLayoutTest, SizingAndBars) {
    struct Case {
        qreal w, h;
        bool compact;
        qreal row;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {600, -1, true, 86, false},   {800, -1, false, 96, false}, {1200, -1, false, 104, false},
        {800, 700, false, 112, false}, {800, 500, false, 96, true}, {600, 544, true, 86, false},
    };
    for (const Case &c : cases) {
        const QCalMonthSizing s = qcalMonthSizing(c.w, c.h);
        EXPECT_EQ(s.compact, c.compact) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(s.rowHeight, c.row) << c.w << "x" << c.h;
        EXPECT_EQ(s.scrolls, c.scrolls) << c.w << "x" << c.h;
    }
    QCalBarSeg seg;
    seg.a = 1;
    seg.b = 2;
    seg.lane = 1;
    EXPECT_EQ(qcalBarRect(seg, 700, 7), QRectF(103, 47, 194, 19));
    seg.before = seg.after = true;
    EXPECT_EQ(qcalBarRect(seg, 700, 7), QRectF(100, 47, 200, 19));
    // The arrow point reaches the end's middle; a rounded end does not.
    const QPainterPath arrow = qcalArrowClip(100, 19, true, true);
    EXPECT_TRUE(arrow.contains(QPointF(99.5, 9.5)));
    EXPECT_FALSE(arrow.contains(QPointF(99, 1)));
    EXPECT_TRUE(arrow.contains(QPointF(0.5, 9.5)));
    const QPainterPath round = qcalArrowClip(100, 19, false, false);
    EXPECT_TRUE(round.contains(QPointF(99, 9.5)));
    EXPECT_FALSE(round.contains(QPointF(99.6, 0.4)));
}

class QCalMonthViewTest : public testing_support::FakeClockTest {
protected:
    QCalMonthParams params() {
        QCalMonthParams p;
        p.anchor = mar(15);
        p.today = mar(11);
        p.labels = QCalLabels::of("en");
        p.openWeekdays = {1, 2, 3, 4, 5};
        p.marks.insert(QStringLiteral("2026-03-20"), QCalDayMark{QStringLiteral("Equinox"), true, 0xFFD93025});
        p.items = {item("bar", mar(6), 9, mar(10), 9, true), item("one", mar(12), 9, mar(12), 10)};
        p.onItem = [this](const QCalItem &i) { tapped << i.id; };
        p.onOpenDay = [this](QDate d) { opened << d; };
        return p;
    }
    QStringList tapped;
    QList<QDate> opened, created;
};

QImage grab(QWidget &w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img);
    return img;
}

TEST_F(QCalMonthViewTest, RendersTodayHolidaysAndArrowEnds) {
    QCalMonthView v;
    v.resize(700, 6 * 100 + 28);
    v.setParams(params());
    v.show();
    QCalMonthGrid *g = v.grid();
    ASSERT_EQ(g->width(), 700);
    const QImage img = grab(*g);
    // Today (Wednesday 11 March, row 1 column 3): the blue pill behind the number.
    const QRectF today = g->dayLabelRect(1, 3);
    EXPECT_EQ(QColor(img.pixel(today.left() + 3, today.center().y())), palette::accent);
    // The holiday (Friday 20 March) has the holiday background; an open Thursday none.
    EXPECT_EQ(QColor(img.pixel(g->cellRect(2, 5).center().toPoint())), palette::holidayBg);
    EXPECT_EQ(QColor(img.pixel(g->cellRect(2, 4).center().toPoint())), QColor(Qt::white));
    // The bar's first-week piece ends in an arrow: filled at the middle of its
    // right end, the Saturday's background at its top-right corner.
    const QCalBarSeg seg = v.layout().rows[0].segments.first();
    const QRectF br = g->barRect(0, seg);
    EXPECT_TRUE(seg.after);
    // The week lies before today: the bar is drawn at 0.8.
    const QColor past = qcalOverWhite(QColor(0x0B, 0x80, 0x43), 0.8);
    EXPECT_NEAR(QColor(img.pixel(int(br.right()) - 2, int(br.center().y()))).green(), past.green(), 3);
    EXPECT_EQ(QColor(img.pixel(int(br.right()) - 2, int(br.top()) + 1)), palette::saturdayBg);
}

TEST_F(QCalMonthViewTest, GesturesReachTheCallbacks) {
    QCalMonthParams p = params();
    p.onCreate = [this](QDate d) { created << d; };
    QCalMonthView v;
    v.resize(700, 628);
    v.setParams(p);
    v.show();
    QCalMonthGrid *g = v.grid();
    // A tap on the day number opens the day; a tap on a bar the item.
    QTest::mouseClick(g, Qt::LeftButton, {}, g->dayLabelRect(2, 2).center().toPoint());
    EXPECT_EQ(opened, QList<QDate>{mar(17)});
    QTest::mouseClick(g, Qt::LeftButton, {}, g->barRect(1, v.layout().rows[1].segments.first()).center().toPoint());
    EXPECT_EQ(tapped, QStringList{"bar"});
    // A tap on an item line in a cell.
    QCalCellScroll *cs = g->cellScroll(mar(12));
    ASSERT_NE(cs, nullptr);
    QTest::mouseClick(cs, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(tapped, (QStringList{"bar", "one"}));
    // A secondary click on the empty part of a cell, and on the item list.
    QTest::mouseClick(g, Qt::RightButton, {}, g->cellRect(3, 1).center().toPoint());
    QTest::mouseClick(cs, Qt::RightButton, {}, QPoint(10, 5));
    EXPECT_EQ(created, (QList<QDate>{mar(23), mar(12)}));
    // A long press on the fake clock creates and is not also a tap.
    const QPoint at = g->cellRect(4, 4).center().toPoint();
    QTest::mousePress(g, Qt::LeftButton, {}, at);
    advance(std::chrono::milliseconds(kLongPressMs));
    QTest::mouseRelease(g, Qt::LeftButton, {}, at);
    EXPECT_EQ(created.size(), 3);
    EXPECT_EQ(created.last(), QDate(2026, 4, 2));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(QCalMonthViewTest, NoCreateGestureWithoutOnCreate) {
    QCalMonthView v;
    v.resize(700, 628);
    v.setParams(params());
    v.show();
    QCalMonthGrid *g = v.grid();
    QTest::mouseClick(g, Qt::RightButton, {}, g->cellRect(3, 1).center().toPoint());
    // Held long on an item, the press is still a tap.
    QCalCellScroll *cs = g->cellScroll(mar(12));
    QTest::mousePress(cs, Qt::LeftButton, {}, QPoint(10, 5));
    advance(std::chrono::milliseconds(2 * kLongPressMs));
    QTest::mouseRelease(cs, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(tapped, QStringList{"one"});
}

TEST_F(QCalMonthViewTest, CrowdedCellFadesUntilScrolledToTheEnd) {
    QCalMonthParams p = params();
    for (int i = 0; i < 300; ++i) p.items.append(item(QString::number(i), mar(18), 9, mar(18), 10));
    QCalMonthView v;
    v.resize(700, 628);
    v.setParams(p);
    v.show();
    QCalCellScroll *cs = v.grid()->cellScroll(mar(18));
    ASSERT_NE(cs, nullptr);
    EXPECT_TRUE(cs->moreBelow());
    // The last rows of the viewport are faded towards transparent.
    QImage img(cs->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    cs->render(&img);
    const int dotX = 2 + 4;
    EXPECT_EQ(QColor(img.pixel(dotX, 9)).green(), 0x80);
    EXPECT_GT(QColor(img.pixel(dotX, cs->height() - 11)).green(), 0xC0);
    cs->scrollTo(cs->maxExtent() - 1);
    EXPECT_FALSE(cs->moreBelow());
    // The offset survives a rebuild with new parameters.
    const qreal offset = cs->offset();
    p.today = mar(19);
    v.setParams(p);
    EXPECT_EQ(v.grid()->cellScroll(mar(18)), cs);
    EXPECT_EQ(cs->offset(), offset);
    EXPECT_EQ(QCalCellScroll::fadeStop(0), 0);
    EXPECT_DOUBLE_EQ(QCalCellScroll::fadeStop(64), 0.75);
    EXPECT_EQ(QCalCellScroll::fadeStop(10), 0);
}

} // namespace
} // namespace doravu_virovevi
