/*
 * Checks a stack of pages that are built by a function on first use and then kept, so that coming
 * back finds the same widget with its state. Scopes around the pages tell whether a page is
 * current in its own stack and in the stacks around it, and periodic reloads follow the page's
 * visibility. Time comes from a fake clock that tests move with advance, so periods and delays are
 * checked to the millisecond without waiting.
 */
#include "zelto/widgets/retained_stack.h"

#include "testing/fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelto {
namespace {

using namespace std::chrono_literals;

class RetainedStackTest : public testing_support::FakeClockTest {
protected:
    // A page that counts how often it was built.
    RetainedStack::Builder counted(const QString &name, std::function<QWidget *()> make = {}) {
        // Counts at the moment the stack calls the builder, not when the map is filled, so an
        // unvisited page stays at zero. The function keeps a pointer to the fixture; the stacks
        // are locals of the tests and end before it.
        return [this, name, make] {
            ++built[name];
            QWidget *w = make ? make() : new QWidget;
            w->setObjectName(name);
            return w;
        };
    }
    std::map<QString, int> built;
};

TEST_F(RetainedStackTest, KeptPagesKeepTheirStateAndOnlyTheCurrentOneShows) {
    RetainedStack stack;
    stack.resize(300, 200);
    stack.setPages({
        {"edit", counted("edit", [] { return new QLineEdit; })},
        {"scroll", counted("scroll", [] {
             auto *area = new QScrollArea;
             auto *tall = new QWidget;
             tall->setFixedSize(100, 2000);
             area->setWidget(tall);
             return area;
         })},
        {"once", counted("once")},
    });
    // Set before the first page is chosen. Pages not named here are kept when left.
    stack.setDropWhenLeft({QStringLiteral("once")});
    stack.setCurrent(QStringLiteral("edit"));
    stack.show();
    auto *edit = qobject_cast<QLineEdit *>(stack.page(QStringLiteral("edit")));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("half a message"));

    stack.setCurrent(QStringLiteral("scroll"));
    auto *area = qobject_cast<QScrollArea *>(stack.page(QStringLiteral("scroll")));
    ASSERT_NE(area, nullptr);
    // A scroll bar clamps its value to its range. The content is 2000 high in a stack of 200, so
    // 700 is well inside and can be read back unchanged later.
    area->verticalScrollBar()->setValue(700);
    EXPECT_FALSE(edit->isVisible());  // hidden: not painted, no input
    EXPECT_TRUE(area->isVisible());

    // A round trip that leaves and re-enters both pages. The same pointer, text, scroll value and
    // a build count of 1 together show that nothing was rebuilt and restored.
    stack.setCurrent(QStringLiteral("edit"));
    stack.setCurrent(QStringLiteral("scroll"));
    EXPECT_EQ(stack.page(QStringLiteral("edit")), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("half a message"));
    EXPECT_EQ(area->verticalScrollBar()->value(), 700);
    EXPECT_EQ(built["edit"], 1);
    EXPECT_EQ(built["scroll"], 1);

    // A page of dropWhenLeft goes once another page is current, and comes back new.
    stack.setCurrent(QStringLiteral("once"));
    stack.setCurrent(QStringLiteral("edit"));
    EXPECT_EQ(stack.page(QStringLiteral("once")), nullptr);
    stack.setCurrent(QStringLiteral("once"));
    EXPECT_EQ(built["once"], 2);
    EXPECT_EQ(stack.kept(), (QStringList{"edit", "scroll", "once"}));

    // A key without a page shows nothing; a page removed from the map is discarded.
    stack.setCurrent(QStringLiteral("nothing"));
    // Choosing an unknown key hides the kept pages but does not discard them; only the new map
    // below does that.
    for (const QString &key : stack.kept()) EXPECT_FALSE(stack.page(key)->isVisible()) << key.toStdString();
    stack.setPages({{"edit", counted("edit")}});
    EXPECT_EQ(stack.kept(), QStringList{"edit"});
}

TEST_F(RetainedStackTest, ScopesFollowTheCurrentPageAndTheOuterScope) {
    RetainedStack outer;
    RetainedStack *inner = nullptr;
    // The inner stack is created inside the builder of the outer page, so the pointer stays null
    // until "tabs" is made current for the first time.
    outer.setPages({
        {"tabs", [&] {
             auto *host = new QWidget;
             auto *box = new QVBoxLayout(host);
             inner = new RetainedStack(host);
             box->addWidget(inner);
             inner->setPages({{"a", counted("a")}, {"b", counted("b")}});
             inner->setCurrent(QStringLiteral("a"));
             return host;
         }},
        {"page", counted("page")},
    });
    outer.setCurrent(QStringLiteral("tabs"));
    outer.show();
    ASSERT_NE(inner, nullptr);
    QWidget *a = inner->page(QStringLiteral("a"));
    EXPECT_TRUE(RetainedPageScope::isActive(a));
    EXPECT_TRUE(RetainedPageScope::isActive(&outer));  // no enclosing scope

    int changes = 0;
    QObject::connect(RetainedPageScope::of(a), &RetainedPageScope::activeChanged, [&] { ++changes; });
    outer.setCurrent(QStringLiteral("page"));
    EXPECT_FALSE(RetainedPageScope::isActive(a));  // its own layer is current, the outer one is not
    // Switches the inner stack while its host page is hidden: "b" becomes current there but is not
    // active, as the outer layer is not.
    inner->setCurrent(QStringLiteral("b"));
    EXPECT_FALSE(RetainedPageScope::isActive(inner->page(QStringLiteral("b"))));
    outer.setCurrent(QStringLiteral("tabs"));
    EXPECT_TRUE(RetainedPageScope::isActive(inner->page(QStringLiteral("b"))));
    EXPECT_FALSE(RetainedPageScope::isActive(a));
    // Page a turns inactive when the outer stack leaves "tabs". The inner switch to b changes
    // nothing for it, and on return b is current, so a stays inactive and is not told again.
    EXPECT_EQ(changes, 1);  // told once, when it changed
}

TEST_F(RetainedStackTest, APageLeftWithATooltipAnimatesForAnother300ms) {
    RetainedStack stack;
    stack.setPages({{"a", counted("a")}, {"b", counted("b")}, {"c", counted("c")}});
    stack.setCurrent(QStringLiteral("a"));
    stack.show();
    // The layer around page a, which can be held across the switches below because this page is
    // kept when left.
    auto *layerA = RetainedPageScope::of(stack.page(QStringLiteral("a")));

    stack.setCurrent(QStringLiteral("b"));  // no tooltip: it stops at once
    EXPECT_FALSE(layerA->animating());

    stack.setCurrent(QStringLiteral("a"));
    // The tooltip belongs to page a, and it has to be visible at the moment of the switch for the
    // delay to apply.
    QToolTip::showText(QPoint(10, 10), QStringLiteral("tip"), stack.page(QStringLiteral("a")));
    ASSERT_TRUE(QToolTip::isVisible());
    stack.setCurrent(QStringLiteral("c"));
    EXPECT_FALSE(layerA->active());
    EXPECT_FALSE(layerA->isVisible());
    EXPECT_TRUE(layerA->animating());
    advance(299ms);
    EXPECT_TRUE(layerA->animating());
    advance(1ms);
    EXPECT_FALSE(layerA->animating());
}

// A page whose reload the test finishes by hand.
struct Reloads {
    // Counts reloads begun, whether or not they have finished.
    int started = 0;
    std::shared_ptr<bool> release = std::make_shared<bool>(true);  // finish at once
    RetainedRefresh::Refresh refresh() {
        return [this]() -> QCoro::Task<void> {
            ++started;
            // The coroutine holds its own share of the flag and uses nothing else after its first
            // wait, so a waiting reload does not depend on the function object or on this struct.
            // The flag is looked at once a second, so a release takes effect at the next of those
            // steps.
            const auto gate = release;
            while (!*gate) co_await framework::sleepFor(1s);
        };
    }
};

TEST_F(RetainedStackTest, RefreshEvery60sWhileVisibleAndOnceWhenShownAgain) {
    Reloads shown, hidden;
    RetainedStack stack;
    stack.setPages({
        {"shown", [&] {
             auto *page = new QWidget;
             new RetainedRefresh(page, shown.refresh());
             return page;
         }},
        {"other", counted("other")},
    });
    stack.setCurrent(QStringLiteral("shown"));
    stack.show();
    advance(0ms);
    EXPECT_EQ(shown.started, 0);  // built visible: its own first load, no extra
    advance(60s);
    EXPECT_EQ(shown.started, 1);

    stack.setCurrent(QStringLiteral("other"));
    // Three full periods pass while the page is hidden; they must neither run nor be made up for
    // one by one later.
    advance(180s);
    EXPECT_EQ(shown.started, 1);  // hidden: no periodic work

    stack.setCurrent(QStringLiteral("shown"));
    // The reload is not run inside setCurrent itself, but once the event loop gets its turn, which
    // advance(0ms) gives it.
    EXPECT_EQ(shown.started, 1);
    advance(0ms);
    EXPECT_EQ(shown.started, 2);  // once, after being shown again
    advance(59s);
    EXPECT_EQ(shown.started, 2);  // the cycle starts over from the re-show
    advance(1s);
    EXPECT_EQ(shown.started, 3);

    // A page built hidden waits until it is shown.
    QWidget host;
    auto *box = new QVBoxLayout(&host);
    RetainedStack nested;
    box->addWidget(&nested);
    nested.setPages({{"p", [&] {
                          auto *page = new QWidget;
                          new RetainedRefresh(page, hidden.refresh());
                          return page;
                      }},
                     {"q", counted("q")}});
    nested.setCurrent(QStringLiteral("q"));
    host.show();
    // Page p is not current, so it has not been built yet and two periods pass without a reload.
    // Its first period starts when it is built below.
    advance(120s);
    nested.setCurrent(QStringLiteral("p"));
    advance(0ms);
    EXPECT_EQ(hidden.started, 0);  // first built now, while visible
    advance(60s);
    EXPECT_EQ(hidden.started, 1);
    // The nested stack is a local object, not one made with new, so it is taken out of the host
    // before both go out of scope.
    box->removeWidget(&nested);
    nested.setParent(nullptr);
}

TEST_F(RetainedStackTest, ATickWhileTheLastReloadRunsIsSkipped) {
    Reloads slow;
    *slow.release = false;
    QWidget page;
    new RetainedRefresh(&page, slow.refresh());
    page.show();
    advance(60s);
    EXPECT_EQ(slow.started, 1);
    advance(60s);
    advance(60s);
    EXPECT_EQ(slow.started, 1);  // still running: no overlapping reloads
    *slow.release = true;
    // Ticks fall at 60, 120 and 180 seconds, and the last two are skipped. One more second lets
    // the waiting reload see the open gate and end at 181; the 59 after that reach the tick at
    // 240, which starts the second reload.
    advance(1s);
    advance(59s);
    EXPECT_EQ(slow.started, 2);
}

TEST_F(RetainedStackTest, TheSavedDataBannerRetriesOnTap) {
    int retries = 0;
    SavedDataWarning banner([&] { ++retries; });
    banner.resize(300, 40);
    banner.show();
    // Press and release are sent straight to the banner, both at a point inside its 300 by 40. The
    // release lists no button as still held, as in a real click, and the pair must call the retry
    // function once, not twice.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&banner, &press);
    QApplication::sendEvent(&banner, &release);
    EXPECT_EQ(retries, 1);
    EXPECT_NE(banner.findChild<QWidget *>(QStringLiteral("saved-data-warning-text")), nullptr);
}

} // namespace
} // namespace zelto
