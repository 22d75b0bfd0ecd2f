// The body's choice of view and the parameters it hands down, and the
// toolbar's title, presses and one- or two-row layout.

#include "doravu_virovevi/src/calendar.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace doravu_virovevi {
namespace {

// Drives the calendar body and its toolbar the way a host does: fill a parameter struct, hand it
// over with setParams, then check what the widgets show or report. The expected dates follow from
// one shared Wednesday, used as anchor and mostly as today too. The body test keeps one body and
// one struct and switches the view step by step, so each step starts from the state the previous
// one left. The toolbar tests write each callback into a list of strings, so both the presses and
// their order can be compared.
const QDate kWed(2026, 3, 11);

TEST(QCalBodyTest, DaysAndTitlesPerView) {
    EXPECT_EQ(qcalBodyDays(QCalView::day, kWed, true), QList<QDate>{kWed});
    // The week starts on Sunday: three days back from Wednesday the 11th is the 8th.
    const QList<QDate> week = qcalBodyDays(QCalView::week, kWed, false);
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.first(), QDate(2026, 3, 8));
    // The workdays flag drops Sunday the 8th and Saturday the 14th, which leaves Monday to Friday.
    const QList<QDate> work = qcalBodyDays(QCalView::week, kWed, true);
    ASSERT_EQ(work.size(), 5);
    EXPECT_EQ(work.first(), QDate(2026, 3, 9));
    EXPECT_EQ(work.last(), QDate(2026, 3, 13));

    struct Case {
        QCalView view;
        const char *code;
        QString want;
    };
    // The week title runs from Sunday the 8th to the 8th plus 6 days, the 14th, although the
    // anchor is the 11th.
    const std::vector<Case> cases = {
        {QCalView::year, "ja", QStringLiteral("2026年")},
        {QCalView::week, "en", QStringLiteral("03.08 - 03.14")},
        {QCalView::day, "pt", QStringLiteral("11 de março de 2026")},
        {QCalView::month, "tl", QStringLiteral("Marso 2026")},
        {QCalView::list, "en", QStringLiteral("March 2026")},
        {QCalView::list, "ja", QStringLiteral("2026.03")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qcalToolbarTitle(c.view, kWed, QCalLabels::of(c.code)), c.want) << c.code;
}

class QCalBodyViewTest : public testing_support::FakeClockTest {};

TEST_F(QCalBodyViewTest, ShowsTheViewAndHandsTheCallbacksDown) {
    QList<QDate> opened;
    QCalBodyParams p;
    p.anchor = kWed;
    p.today = kWed;
    p.now = QDateTime(kWed, QTime(10, 0));
    p.labels = QCalLabels::of("en");
    // Weekdays count from Sunday as 0, so Saturday is open here. It still gets no column below,
    // because workdaysOnly leaves five.
    p.openWeekdays = {1, 2, 3, 4, 5, 6};
    p.workdaysOnly = true;
    // The checks only ask whether this callback is set, not what it collects.
    p.onOpenDay = [&](QDate d) { opened << d; };
    OrvaneCalendarBody body;
    // Kept lower than the time grid so that there is something to scroll: the default hours 8 to
    // 19 make 12 rows of 44 px, 528 px in all.
    body.resize(900, 400);
    body.show();

    p.view = QCalView::week;
    body.setParams(p);
    auto *week = qobject_cast<QCalWeekView *>(body.current());
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->params().days.size(), 5);
    EXPECT_TRUE(bool(week->params().onOpenDay));
    // The struct sets no onCreate, and the empty function reaches the view as it is.
    EXPECT_FALSE(bool(week->params().onCreate));
    // The layout has to run first: a scroll bar clamps setValue to its range, so without a range
    // the 40 would be lost.
    testing_support::pumpEvents();
    week->scroll()->verticalScrollBar()->setValue(40);
    ASSERT_EQ(week->scroll()->verticalScrollBar()->value(), 40);

    // The day view drops onOpenDay: its head does not react.
    p.view = QCalView::day;
    body.setParams(p);
    // Day and week share one widget. A new one for the day view would start with its own scroll
    // offset and fail the check on 40 below.
    EXPECT_EQ(body.current(), week);
    EXPECT_FALSE(bool(week->params().onOpenDay));
    testing_support::pumpEvents();
    EXPECT_EQ(week->scroll()->verticalScrollBar()->value(), 40);

    p.view = QCalView::month;
    body.setParams(p);
    ASSERT_NE(qobject_cast<QCalMonthView *>(body.current()), nullptr);
    EXPECT_EQ(qobject_cast<QCalMonthView *>(body.current())->layout().columns.size(), 5);

    p.view = QCalView::list;
    body.setParams(p);
    ASSERT_NE(qobject_cast<QCalListView *>(body.current()), nullptr);

    p.view = QCalView::year;
    body.setParams(p);
    auto *year = qobject_cast<QCalYearView *>(body.current());
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->params().year, 2026);
    // Events run before the count, so that a week view released through the event loop is gone by
    // then.
    testing_support::pumpEvents();
    EXPECT_EQ(body.findChildren<QCalWeekView *>().size(), 0);
}

class QCalToolbarTest : public testing_support::FakeClockTest {
protected:
    // Builds a fresh struct on each call, without host controls and with workdaysOnly at its
    // default. The callbacks capture the fixture, which outlives the toolbar local to each test.
    QCalToolbarParams params() {
        QCalToolbarParams p;
        p.view = QCalView::week;
        p.anchor = kWed;
        p.labels = QCalLabels::of("en");
        p.onView = [this](QCalView v) { events << QStringLiteral("view:") + qcalViewName(v); };
        p.onToday = [this] { events << QStringLiteral("today"); };
        p.onPrev = [this] { events << QStringLiteral("prev"); };
        p.onNext = [this] { events << QStringLiteral("next"); };
        // The flag is formatted as a number, so on reads "workdays:1" and off "workdays:0".
        p.onWorkdays = [this](bool on) { events << QStringLiteral("workdays:%1").arg(on); };
        return p;
    }
    QStringList events;
};

TEST_F(QCalToolbarTest, PressesAreReportedAndNothingChangesByItself) {
    QCalToolbar bar;
    bar.resize(1000, 60);
    bar.setParams(params());
    bar.show();
    EXPECT_EQ(bar.findChild<QLabel *>("qcal-title")->text(), QStringLiteral("03.08 - 03.14"));
    EXPECT_EQ(bar.findChild<QToolButton *>("qcal-prev")->toolTip(), QStringLiteral("Previous"));
    // Week is already the current view, yet its press is expected in the list like the others.
    for (const char *name : {"qcal-today", "qcal-view-week", "qcal-view-year", "qcal-workdays"})
        QTest::mouseClick(bar.findChild<QPushButton *>(name), Qt::LeftButton);
    QTest::mouseClick(bar.findChild<QToolButton *>("qcal-prev"), Qt::LeftButton);
    QTest::mouseClick(bar.findChild<QToolButton *>("qcal-next"), Qt::LeftButton);
    EXPECT_EQ(events, (QStringList{"today", "view:week", "view:year", "workdays:1", "prev", "next"}));
    // Previous and next were pressed, but the title moves only when the host passes a new anchor.
    EXPECT_EQ(bar.findChild<QLabel *>("qcal-title")->text(), QStringLiteral("03.08 - 03.14"));
    QCalToolbarParams on = params();
    on.workdaysOnly = true;
    bar.setParams(on);
    QTest::mouseClick(bar.findChild<QPushButton *>("qcal-workdays"), Qt::LeftButton);
    // The button reports the opposite of the state it was given: off gave 1 above, on gives 0
    // here.
    EXPECT_EQ(events.last(), QStringLiteral("workdays:0"));
}

TEST_F(QCalToolbarTest, OneRowFromItsWidthAndTheHostsControls) {
    QCalToolbar bar;
    QCalToolbarParams p = params();
    auto *action = new QPushButton(QStringLiteral("Filter"));
    p.actions = {action};
    bar.setParams(p);
    // 760 is the narrowest width for one row; one pixel less, below, breaks into two.
    bar.resize(760, 60);
    bar.show();
    testing_support::pumpEvents();
    EXPECT_TRUE(bar.oneRow());
    // The rows are compared two parents up from each group; equal y there means one row.
    EXPECT_EQ(bar.leftGroup()->parentWidget()->parentWidget()->y(), bar.rightGroup()->parentWidget()->parentWidget()->y());
    bar.resize(759, 120);
    testing_support::pumpEvents();
    EXPECT_FALSE(bar.oneRow());
    EXPECT_GT(bar.rightGroup()->parentWidget()->parentWidget()->y(), bar.leftGroup()->parentWidget()->parentWidget()->y());
    EXPECT_EQ(action->parentWidget(), bar.rightGroup());
    // A control left out of a later call goes; the toolbar keeps its own.
    QPointer<QPushButton> gone(action);
    // These parameters carry no actions, so the button is left out. The QPointer turns null only
    // when the object is destroyed, so hiding or detaching it would not pass.
    bar.setParams(params());
    testing_support::pumpEvents();
    EXPECT_TRUE(gone.isNull());
    EXPECT_NE(bar.findChild<QPushButton *>("qcal-workdays"), nullptr);
}

} // namespace
} // namespace doravu_virovevi
