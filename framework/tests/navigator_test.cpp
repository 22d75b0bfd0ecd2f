#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

using framework::Navigator;

namespace {

QWidget *page(const QString &name) {
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// Awaits a push and records its answer.
QCoro::Task<void> record(QCoro::Task<QVariant> push, std::optional<QVariant> *out) {
    *out = co_await push;
}

// A page that pushes a picker and writes the answer into itself. With a
// plain pushNamed() the write lands in freed memory when the navigator (and
// so this page) is deleted while the picker is open.
class PickerPage : public QWidget {
public:
    explicit PickerPage(int *resumed) : resumed_(resumed) {}
    QCoro::Task<void> choose() {
        auto push = Navigator::of(this)->pushNamedFor(this, "pick");
        const std::optional<QVariant> picked = co_await push;
        if (!picked) co_return;
        chosen_ = picked->toString();
        ++*resumed_;
    }
    int *resumed_;
    QString chosen_;
};

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest() {
        window.resize(400, 300);
        nav = new Navigator(&window);
        framework::detach(nav->push(page("home"), "home"));
    }
    void TearDown() override {
        delete nav.data();
        testing_support::pumpEvents();  // lets the pending pushes finish
    }
    QWidget window;
    QPointer<Navigator> nav;
};

TEST_F(NavigatorTest, PushAndPopKeepTheStackAndShowTheTopPage) {
    EXPECT_FALSE(nav->canPop());
    EXPECT_FALSE(nav->pop());  // the first page stays
    EXPECT_EQ(nav->depth(), 1);

    int changes = 0;
    QObject::connect(nav, &Navigator::stackChanged, [&] { ++changes; });
    framework::detach(nav->push(page("a"), "a"));
    framework::detach(nav->push(page("b"), "b"));
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "a", "b"}));
    EXPECT_EQ(nav->currentRouteName(), "b");
    EXPECT_EQ(nav->currentPage()->objectName(), "b");
    EXPECT_TRUE(nav->canPop());

    QPointer<QWidget> b = nav->currentPage();
    EXPECT_TRUE(nav->pop());
    EXPECT_EQ(nav->currentPage()->objectName(), "a");
    EXPECT_EQ(nav->findChild<QStackedWidget *>("navigator-stack")->currentWidget(), nav->currentPage());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());  // popped pages are destroyed
    EXPECT_EQ(changes, 3);
}

TEST_F(NavigatorTest, RemoveTakesAPageOffWhereverItStands) {
    std::optional<QVariant> a;
    QWidget *middle = page("a");
    framework::detach(record(nav->push(middle, "a"), &a));
    framework::detach(nav->push(page("b"), "b"));
    QPointer<QWidget> gone = middle;
    EXPECT_TRUE(nav->remove(middle));
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "b"}));
    EXPECT_EQ(nav->currentPage()->objectName(), "b");
    EXPECT_FALSE(nav->remove(middle));
    testing_support::pumpEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isValid());
    // The top page: the one below shows.
    EXPECT_TRUE(nav->remove(nav->currentPage()));
    EXPECT_EQ(nav->currentPage()->objectName(), "home");
    EXPECT_EQ(nav->findChild<QStackedWidget *>("navigator-stack")->currentWidget(), nav->currentPage());
}

TEST_F(NavigatorTest, PushAnswersWithTheValueItIsPoppedWith) {
    std::optional<QVariant> answer;
    framework::detach(record(nav->push(page("pick"), "pick"), &answer));
    EXPECT_FALSE(answer);
    nav->pop(QStringLiteral("chosen"));
    EXPECT_FALSE(answer);  // delivered after the pop, on the next loop turn
    testing_support::pumpEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toString(), "chosen");
}

TEST_F(NavigatorTest, PopToFirstAnswersEveryPoppedPageWithNoValue) {
    std::optional<QVariant> a, b;
    framework::detach(record(nav->push(page("a"), "a"), &a));
    framework::detach(record(nav->push(page("b"), "b"), &b));
    nav->popToFirst();
    EXPECT_EQ(nav->routeNames(), QStringList{"home"});
    testing_support::pumpEvents();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isValid());
    EXPECT_FALSE(b->isValid());
}

TEST_F(NavigatorTest, NamedRoutesBuildTheirPageFromTheArguments) {
    nav->registerRoute("chat_room", [](const QVariant &args) { return page("chat_room/" + args.toString()); });
    EXPECT_TRUE(nav->hasRoute("chat_room"));
    framework::detach(nav->pushNamed("chat_room", 5));
    EXPECT_EQ(nav->currentRouteName(), "chat_room");
    EXPECT_EQ(nav->currentPage()->objectName(), "chat_room/5");
    EXPECT_THROW(nav->pushNamed("nowhere"), std::invalid_argument);
    EXPECT_EQ(nav->depth(), 2);
}

TEST_F(NavigatorTest, PageThatDeletesItselfLeavesTheStack) {
    std::optional<QVariant> answer;
    QWidget *self = page("self");
    framework::detach(record(nav->push(self, "self"), &answer));
    framework::detach(nav->push(page("top"), "top"));
    delete self;  // not the top one
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "top"}));
    testing_support::pumpEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isValid());
}

TEST_F(NavigatorTest, OfFindsTheEnclosingNavigatorAndRootIsClearedWithIt) {
    QWidget *inner = new QWidget();
    auto *child = new QWidget(inner);
    framework::detach(nav->push(inner, "inner"));
    EXPECT_EQ(Navigator::of(child), nav.data());
    EXPECT_EQ(Navigator::of(&window), nullptr);

    nav->makeRoot();
    EXPECT_EQ(Navigator::root(), nav.data());
    std::optional<QVariant> pending;
    framework::detach(record(nav->push(page("x"), "x"), &pending));
    delete nav.data();
    EXPECT_EQ(Navigator::root(), nullptr);
    testing_support::pumpEvents();
    ASSERT_TRUE(pending);  // the push does not hang when its navigator goes away
    EXPECT_FALSE(pending->isValid());
}

} // namespace

namespace {
TEST_F(NavigatorTest, PageAwaitingItsPushEndsQuietlyWhenItGoesWithTheNavigator) {
    nav->registerRoute("pick", [](const QVariant &) { return page("pick"); });
    int resumed = 0;
    auto *picker = new PickerPage(&resumed);
    framework::detach(nav->push(picker, "picker"));
    framework::detach(picker->choose());
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "picker", "pick"}));
    delete nav.data();  // deletes the picker page with the stack
    testing_support::pumpEvents();
    EXPECT_EQ(resumed, 0);
}

TEST_F(NavigatorTest, PageAwaitingItsPushGetsTheAnswerWhileItLives) {
    nav->registerRoute("pick", [](const QVariant &) { return page("pick"); });
    int resumed = 0;
    auto *picker = new PickerPage(&resumed);
    framework::detach(nav->push(picker, "picker"));
    framework::detach(picker->choose());
    nav->pop(QStringLiteral("ana"));
    testing_support::pumpEvents();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(picker->chosen_, "ana");
    EXPECT_EQ(nav->currentPage(), picker);
}

TEST_F(NavigatorTest, PushForAnswersWithNothingOnceTheRequesterIsGone) {
    auto requester = std::make_unique<QObject>();
    std::optional<std::optional<QVariant>> answer;
    auto capture = [](QCoro::Task<std::optional<QVariant>> push,
                      std::optional<std::optional<QVariant>> *out) -> QCoro::Task<void> { *out = co_await push; };
    auto push = nav->pushFor(requester.get(), page("p"), "p");
    framework::detach(capture(std::move(push), &answer));
    requester.reset();
    nav->pop(QStringLiteral("late"));
    testing_support::pumpEvents();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->has_value());
    EXPECT_THROW(nav->pushNamedFor(&window, "nowhere"), std::invalid_argument);
}

// A page with one text field, named after the page.
QWidget *pageWithField(const QString &name) {
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *field = new QLineEdit(w);
    field->setObjectName(name + "-field");
    (new QVBoxLayout(w))->addWidget(field);
    return w;
}

// A dialog or a sheet lies over the page below: that page stays shown and
// follows the window's size (no picture of it goes stale or stretches), but
// while it is covered its keys rest and the focus cannot reach it; the focus
// it had comes back when the overlay goes. A full page pushed above hides both.
TEST_F(NavigatorTest, AnOverlayLiesOverTheLivePageBelowAndKeepsItsKeysAndFocus) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    nav->resize(window.size());
    QWidget *below = pageWithField("below");
    int fired = 0;
    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), below, [&] { ++fired; });
    framework::detach(nav->push(below, "below"));
    auto *belowField = below->findChild<QLineEdit *>("below-field");
    belowField->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), belowField);

    QWidget *overlay = pageWithField("over");
    framework::detach(nav->pushOverlay(overlay, "dialog"));
    auto *overField = overlay->findChild<QLineEdit *>("over-field");
    EXPECT_EQ(nav->currentPage(), overlay);
    EXPECT_TRUE(below->isVisible()) << "the page below shows through";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), nav->rect());
    EXPECT_EQ(QApplication::focusWidget(), overField) << "the focus moves onto the overlay";
    EXPECT_FALSE(refresh->isEnabled()) << "the covered page's shortcut rests";
    QTest::keyClick(overField, Qt::Key_F5);
    EXPECT_EQ(fired, 0);

    // Tab, a click or the page's own call: the focus stays on the overlay.
    belowField->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), overField);

    // The window grows: the overlay and the page below both follow.
    window.resize(640, 480);
    nav->resize(window.size());
    testing_support::pumpEvents();
    EXPECT_EQ(overlay->geometry(), nav->rect());
    EXPECT_EQ(below->size(), nav->size());

    // A full page above hides both; when it goes, both show again.
    framework::detach(nav->push(page("full"), "full"));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(below->isVisible());
    EXPECT_TRUE(nav->pop());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(below->isVisible());
    EXPECT_FALSE(refresh->isEnabled());

    overField->setFocus();
    EXPECT_TRUE(nav->pop());
    EXPECT_TRUE(refresh->isEnabled()) << "uncovered, the shortcut works again";
    EXPECT_EQ(QApplication::focusWidget(), belowField) << "the focus goes back where the overlay found it";
    QTest::keyClick(belowField, Qt::Key_F5);
    EXPECT_EQ(fired, 1);

    // An overlay taken off from under another overlay leaves the top one in charge.
    QWidget *first = pageWithField("first");
    QWidget *second = pageWithField("second");
    framework::detach(nav->pushOverlay(first, "dialog"));
    framework::detach(nav->pushOverlay(second, "dialog"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(below->isVisible());
    EXPECT_TRUE(nav->remove(first));
    EXPECT_EQ(nav->currentPage(), second);
    EXPECT_TRUE(below->isVisible());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(nav->pop());
    EXPECT_TRUE(refresh->isEnabled());
}

} // namespace
