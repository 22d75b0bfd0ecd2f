// The release dialog's pager on the FakeClock: a page change is at once, the
// strip slides there over 260 ms on an ease-out cubic curve, and a sideways
// drag goes to the neighbouring page (a short one springs back).

#include "orvane_whats_new/whats_new_pager.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cmath>

using namespace std::chrono_literals;

namespace orvane_whats_new {
namespace {

class WhatsNewPagerTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        pager.resize(400, 200);
        for (const char *text : {"one", "two", "three"}) pager.addPage(new QLabel(QString::fromLatin1(text)));
    }
    // A left-button drag from the middle of the current page by `dx` pixels.
    void drag(int dx) {
        QWidget *page = pager.currentWidget();
        const QPointF from(200, 100);
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            // The pointer's place on screen: the page itself moves under it while dragged.
            QMouseEvent e(type, at, pager.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(page, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + QPointF(dx * step / 4.0, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::NoButton);
    }

    WhatsNewPager pager;
};

TEST_F(WhatsNewPagerTest, APageChangeIsAtOnceAndTheStripSlidesThereOver260Ms) {
    EXPECT_EQ(pager.currentIndex(), 0);
    EXPECT_DOUBLE_EQ(pager.position(), 0);
    pager.setCurrentIndex(1);
    EXPECT_EQ(pager.currentIndex(), 1) << "the page is the new one before the strip has moved";
    EXPECT_EQ(qobject_cast<QLabel *>(pager.currentWidget())->text(), "two");
    EXPECT_TRUE(pager.sliding());
    advance(128ms);
    const double t = 128.0 / 260;
    // Cubic, not quadratic: past 1 - (1 - t)^2 half way through.
    EXPECT_NEAR(pager.position(), 1 - std::pow(1 - t, 3), 0.02);
    EXPECT_GT(pager.position(), 1 - std::pow(1 - t, 2) + 0.05);
    EXPECT_TRUE(pager.widget(0)->isVisibleTo(&pager) && pager.widget(1)->isVisibleTo(&pager)) << "both pages on screen while sliding";
    EXPECT_LT(pager.widget(1)->x(), 400);
    advance(160ms);  // past 260 ms and the step after it
    EXPECT_FALSE(pager.sliding());
    EXPECT_DOUBLE_EQ(pager.position(), 1);
    EXPECT_EQ(pager.widget(1)->x(), 0);
    EXPECT_FALSE(pager.widget(0)->isVisibleTo(&pager));
    pager.setCurrentIndex(7);
    EXPECT_EQ(pager.currentIndex(), 1) << "no such page";
}

TEST_F(WhatsNewPagerTest, ADragGoesToTheNeighbouringPageAndAShortOneSpringsBack) {
    QSignalSpy swiped(&pager, &WhatsNewPager::swiped);
    struct Step {
        int dx;
        int page;  // after the drag
    };
    for (const Step s : {Step{-30, 0}, Step{-150, 1}, Step{-150, 2}, Step{-150, 2}, Step{150, 1}}) {
        SCOPED_TRACE(s.dx);
        drag(s.dx);
        EXPECT_EQ(pager.currentIndex(), s.page);
        advance(300ms);
        EXPECT_DOUBLE_EQ(pager.position(), s.page) << "settled on the page";
    }
    ASSERT_EQ(swiped.size(), 3) << "a short drag and one past the last page change nothing";
    EXPECT_EQ(swiped[0][0].toInt(), 1);
    EXPECT_EQ(swiped[1][0].toInt(), 2);
    EXPECT_EQ(swiped[2][0].toInt(), 1);
}

} // namespace
} // namespace orvane_whats_new
