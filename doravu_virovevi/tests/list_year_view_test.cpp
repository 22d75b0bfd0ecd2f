// The agenda grouping and rows, the year overview's grid, heat levels,
// totals and tooltips, and the mini month's taps and highlights.

#include "doravu_virovevi/src/list_year_view.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

namespace doravu_virovevi {
namespace {

// Tests the agenda from its grouping function up to clicks in the list, then the year overview
// from its arithmetic up to drawn pixels, and last the mini month. This helper gives items an id
// that is also their title, so results can be compared as lists of ids. Clicks are mostly aimed at
// rectangles the widgets report, and callbacks append to local lists that are checked afterwards.
// Colours are read from an image the widget renders into, so the reported geometry and the drawing
// have to agree.
QCalItem at(const QString &id, QDate s, QTime st, QDate e, QTime et, bool timed = true) {
    QCalItem i;
    i.id = id;
    i.title = id;
    i.start = QDateTime(s, st);
    i.end = QDateTime(e, et);
    i.timed = timed;
    i.color = 0xFF0B8043;
    return i;
}

TEST(QCalAgendaTest, GroupsByDayWithMultiDayItemsUnderEachDate) {
    const QDate apr(2026, 4, 15);
    // "across" starts in March, so only 1 and 2 April may show it, and "outside" starts the day
    // after the month ends. The last item has no start and must add nothing. The place of "ages"
    // matters, as it is removed by index below.
    const QList<QCalItem> items = {
        at("across", QDate(2026, 3, 30), QTime(9, 0), QDate(2026, 4, 2), QTime(9, 0)),
        at("sat", QDate(2026, 4, 4), QTime(9, 0), QDate(2026, 4, 4), QTime(10, 0)),
        at("late", QDate(2026, 4, 6), QTime(15, 0), QDate(2026, 4, 6), QTime(16, 0)),
        at("early", QDate(2026, 4, 6), QTime(8, 0), QDate(2026, 4, 6), QTime(9, 0)),
        at("ages", QDate(1900, 1, 1), QTime(0, 0), QDate(2999, 1, 1), QTime(0, 0)),
        at("outside", QDate(2026, 5, 1), QTime(9, 0), QDate(2026, 5, 1), QTime(10, 0)),
        QCalItem{},
    };
    // Writes each group as day and ids, in group order. "ages" is left out because it would appear
    // on every date, so a day holding only that item reads "3:".
    const auto describe = [](const QList<QCalAgendaDay> &days) {
        QStringList out;
        for (const QCalAgendaDay &d : days) {
            QStringList ids;
            for (const QCalItem &i : d.items)
                if (i.id != QLatin1String("ages")) ids << i.id;
            out << QString::number(d.date.day()) + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        return out;
    };
    const QList<QCalAgendaDay> all = qcalAgenda(apr, items, false);
    EXPECT_EQ(all.size(), 30); // the long item touches every date
    // "late" stands before "early": grouping keeps the order of the input and leaves sorting to
    // the model.
    EXPECT_EQ(describe(all).mid(0, 6), (QStringList{"1:across", "2:across", "3:", "4:sat", "5:", "6:late,early"}));
    QList<QCalItem> plain = items;
    // Removes "ages". Without it, dates that no item touches get no group.
    plain.removeAt(4);
    // 4 April is a Saturday, so the flag removes its whole group.
    EXPECT_EQ(describe(qcalAgenda(apr, plain, true)), (QStringList{"1:across", "2:across", "6:late,early"}));
    // Rows are sorted when built.
    QCalAgendaModel model;
    model.reset(qcalAgenda(apr, plain, false));
    EXPECT_EQ(model.builtRows(), 0);
    // The groups are 1, 2, 4 and 6 April, so row 3 is the 6th. Asking for it sorts that row alone,
    // which is why "early" now comes first and the built count goes from 0 to 1.
    EXPECT_EQ(model.items(3).first().id, QStringLiteral("early"));
    EXPECT_EQ(model.builtRows(), 1);
}

class QCalListViewTest : public testing_support::FakeClockTest {};

TEST_F(QCalListViewTest, EmptyMonthAndTaps) {
    QCalListParams p;
    p.anchor = QDate(2026, 4, 15);
    p.labels = QCalLabels::of("en");
    // The only item falls on a Saturday. With workdaysOnly nothing is left to list, so the empty
    // text shows although the month has an item.
    p.items = {at("sat", QDate(2026, 4, 4), QTime(9, 0), QDate(2026, 4, 4), QTime(10, 0))};
    p.workdaysOnly = true;
    QCalListView v;
    v.resize(800, 400);
    v.setParams(p);
    v.show();
    EXPECT_TRUE(v.emptyLabel()->isVisible());
    EXPECT_EQ(v.emptyLabel()->text(), QStringLiteral("No items this month."));

    QStringList tapped;
    QList<QDate> opened;
    p.workdaysOnly = false;
    p.onItem = [&](const QCalItem &i) { tapped << i.id; };
    p.onOpenDay = [&](QDate d) { opened << d; };
    p.items << at("second", QDate(2026, 4, 4), QTime(11, 0), QDate(2026, 4, 4), QTime(12, 0));
    v.setParams(p);
    // The list has to be laid out before visualRect gives usable coordinates.
    testing_support::pumpEvents();
    ASSERT_FALSE(v.emptyLabel()->isVisible());
    QListView *list = v.list();
    const QRect row = list->visualRect(v.model()->index(0));
    // The first click lands near the left edge, on the date.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.top() + 20));
    // The second lands 46 px down: past the 10 px and the first 24 px line, then 12 px into the
    // next, which is the middle of the second item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 400, row.top() + 10 + 24 + 12));
    // One entry in each list also shows that a click on the date taps no item and a click on an
    // item opens no day.
    EXPECT_EQ(opened, QList<QDate>{QDate(2026, 4, 4)});
    EXPECT_EQ(tapped, QStringList{"second"});
}

TEST(QCalYearTest, GridLevelsTotalsAndTips) {
    const QCalYearGrid wide = qcalYearGrid(1000);
    EXPECT_FALSE(wide.compact);
    EXPECT_EQ(wide.perLine, 3);
    // Three blocks of 305.33 px take 916 px, which leaves 84 px of the 1000 for the space around
    // them.
    EXPECT_NEAR(wide.blockWidth, 305.33, 0.01);
    const QCalYearGrid narrow = qcalYearGrid(300);
    EXPECT_TRUE(narrow.compact);
    EXPECT_EQ(narrow.perLine, 1);
    // Even a width too small for one block gives one per line, never zero.
    EXPECT_EQ(qcalYearGrid(10).perLine, 1);

    // The counts sit on both sides of each step: up to 0 is level 0, 1 is level 1, 2 and 3 are
    // level 2, and from 4 on it stays at 3.
    const std::vector<std::pair<int, int>> levels = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {400, 3}};
    for (const auto &[count, level] : levels) EXPECT_EQ(qcalHeatLevel(count), level) << count;
    EXPECT_EQ(*qcalHeatColor(3), QColor(0xC6, 0xDA, 0xFC));

    // February 2026 has 28 days and starts on a Sunday; August 2026 needs six rows.
    EXPECT_EQ(qcalYearWeekRows(2026, 2), 4);
    // 1 August is a Saturday, so 6 blank cells plus 31 days make 37, more than five rows of 7 can
    // hold.
    EXPECT_EQ(qcalYearWeekRows(2026, 8), 6);
    EXPECT_EQ(qcalYearWeekRows(2026, 3), 5);

    const QCalCounts counts = {{"2026-02-28", 2}, {"2026-03-01", 5}, {"2026-03-31", 1},
                               {"2026-03-15", -4}, {"2026-04-01", 9}, {"2025-03-02", 7}};
    // Only 5 and 1 count. The negative value adds nothing instead of lowering the sum to 2, and
    // the neighbouring months and March of another year stay out.
    EXPECT_EQ(qcalMonthTotal(2026, 3, counts), 6);

    const QCalLabels en = QCalLabels::of("en");
    const QCalDayMark holiday{QStringLiteral("Founding Day"), true, 0xFFD93025};
    const QCalDayMark work{QStringLiteral("Make-up day"), false, 0};
    const QCalDayMark bareWork{QString(), false, 0};
    // The name comes first and the count on a line of its own, which is dropped at zero. A mark
    // that is not a holiday adds the workday word, which stands alone when there is no name.
    EXPECT_EQ(qcalYearDayTip(&holiday, 3, en), QStringLiteral("Founding Day\n3 items"));
    EXPECT_EQ(qcalYearDayTip(&work, 0, en), QStringLiteral("Make-up day · Workday"));
    EXPECT_EQ(qcalYearDayTip(&bareWork, 1, en), QStringLiteral("Workday\n1 item"));
    EXPECT_EQ(qcalYearDayTip(nullptr, 0, en), QString());
}

TEST(QCalYearTest, RendersHeatAndTodayAndReportsTaps) {
    QCalYearParams p;
    p.year = 2026;
    p.labels = QCalLabels::of("en");
    p.today = QDate(2026, 3, 11);
    // Counts 1, 3 and 4 reach the three coloured levels. The key with month 13 matches no date of
    // the year, and the view has to draw with it present.
    p.counts = {{"2026-03-03", 1}, {"2026-03-04", 3}, {"2026-03-05", 4}, {"2026-13-01", 5}};
    QList<QDate> days, months;
    p.onOpenDay = [&](QDate d) { days << d; };
    p.onOpenMonth = [&](QDate d) { months << d; };
    QCalYearView v;
    v.resize(1000, 800);
    v.setParams(p);
    v.show();
    QCalYearCanvas *c = v.canvas();
    QImage img(c->size(), QImage::Format_ARGB32);
    c->render(&img);
    const auto fill = [&](QDate d) {
        const QRectF r = c->dayRect(d);
        // Reads near the left edge at mid height, to get the fill and not the digits.
        return QColor(img.pixel(int(r.left() + 4), int(r.center().y())));
    };
    EXPECT_EQ(fill(QDate(2026, 3, 3)), QColor(0xE8, 0xF0, 0xFE));
    EXPECT_EQ(fill(QDate(2026, 3, 4)), QColor(0xC6, 0xDA, 0xFC));
    EXPECT_EQ(fill(QDate(2026, 3, 5)), QColor(0x8A, 0xB4, 0xF8));
    // Today has no items here; the accent colour comes from the date alone.
    EXPECT_EQ(fill(QDate(2026, 3, 11)), palette::accent);
    EXPECT_EQ(fill(QDate(2026, 3, 6)), QColor(Qt::white));
    // titleRect takes the month from 1, so 5 is May, and the tap reports its first day.
    QTest::mouseClick(c, Qt::LeftButton, {}, c->titleRect(5).center().toPoint());
    QTest::mouseClick(c, Qt::LeftButton, {}, c->dayRect(QDate(2026, 7, 14)).center().toPoint());
    EXPECT_EQ(months, QList<QDate>{QDate(2026, 5, 1)});
    EXPECT_EQ(days, QList<QDate>{QDate(2026, 7, 14)});
    // Workdays-only hides the weekend columns.
    p.workdaysOnly = true;
    v.setParams(p);
    // 7 March is a Saturday: a hidden day has a null rectangle, while Friday the 6th keeps one.
    EXPECT_TRUE(c->dayRect(QDate(2026, 3, 7)).isNull());
    EXPECT_FALSE(c->dayRect(QDate(2026, 3, 6)).isNull());
}

TEST(QCalMiniMonthTest, TapsStepsAndHighlights) {
    QCalMiniParams p;
    // Any day of the month will do: the step buttons below still report the first of February and
    // of April.
    p.month = QDate(2026, 3, 20);
    p.today = QDate(2026, 3, 11);
    p.selected = QDate(2026, 3, 11);
    p.weekStart = QDate(2026, 3, 15);
    p.labels = QCalLabels::of("ja");
    QList<QDate> days, months;
    int years = 0;
    p.onDay = [&](QDate d) { days << d; };
    p.onMonth = [&](QDate d) { months << d; };
    p.onYear = [&] { ++years; };
    QCalMiniMonth m;
    m.resize(7 * 32, m.sizeHint().height());
    m.setParams(p);
    m.show();
    QTest::mouseClick(&m, Qt::LeftButton, {}, m.prevRect().center().toPoint());
    QTest::mouseClick(&m, Qt::LeftButton, {}, m.nextRect().center().toPoint());
    QTest::mouseClick(&m, Qt::LeftButton, {}, m.yearRect().center().toPoint());
    // Rows and columns count from 0. March 2026 starts on a Sunday, so this cell lies 5 * 7 + 6 =
    // 41 days after 1 March, which is 11 April: days of the next month can be tapped too.
    QTest::mouseClick(&m, Qt::LeftButton, {}, m.cellRect(5, 6).center().toPoint());
    // The tap on previous did not move the month shown, or next would have reported March. The
    // host has to pass the new month.
    EXPECT_EQ(months, (QList<QDate>{QDate(2026, 2, 1), QDate(2026, 4, 1)}));
    EXPECT_EQ(years, 1);
    EXPECT_EQ(days, QList<QDate>{QDate(2026, 4, 11)});
    QImage img(m.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    img.fill(Qt::white);
    m.render(&img);
    // Selected equal to today shows only the today style; the week row of the
    // 15th is tinted at its edges.
    const QRectF today = m.cellRect(1, 3);
    // Row 1, column 3 is 1 + 7 + 3 = 11 March. The point lies 10 px left of the centre to miss the
    // digits.
    EXPECT_EQ(QColor(img.pixel(int(today.center().x()) - 10, int(today.center().y()))), palette::accent);
    EXPECT_EQ(QColor(img.pixel(int(m.cellRect(2, 3).left()) + 1, int(m.cellRect(2, 3).center().y()))),
              QColor(0xE8, 0xF0, 0xFE));
    // The week after the tinted one must match the plain background, read here just below the
    // header.
    EXPECT_EQ(QColor(img.pixel(int(m.cellRect(3, 3).left()) + 1, int(m.cellRect(3, 3).center().y()))),
              QColor(img.pixel(1, int(m.headerHeight()) + 10)));
}

// The whole title shows in a narrow side panel too: a long month name is
// drawn smaller, a short one keeps the full size.
TEST(QCalMiniMonthTest, TheTitleFitsBesideTheYearButton) {
    // 224 is seven columns of 32 px; 190 is the narrow case.
    for (const int width : {190, 224}) {
        for (int month = 1; month <= 12; ++month) {
            QCalMiniParams p;
            p.month = QDate(2026, month, 1);
            p.labels = QCalLabels::of("en");
            QCalMiniMonth m;
            m.resize(width, m.sizeHint().height());
            m.setParams(p);
            SCOPED_TRACE(m.title().toStdString() + " at " + std::to_string(width));
            // The width is measured in the font the widget picked for this title, so a title that
            // had to shrink is measured at its smaller size.
            EXPECT_LE(QFontMetricsF(m.titleFont()).horizontalAdvance(m.title()), m.titleRect().width());
            if (month == 5) EXPECT_EQ(m.titleFont().pixelSize(), 14) << "May 2026 fits at full size";
        }
    }
}

} // namespace
} // namespace doravu_virovevi
