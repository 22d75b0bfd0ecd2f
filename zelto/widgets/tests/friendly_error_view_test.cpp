/*
 * Drives the friendly error view with a fake clock, on its own and inside a GuardedBuild whose
 * factory throws on demand. In the second setup a failed build shows the view, the view counts
 * down and asks for another build, and the part either tells the same view that it failed again or
 * replaces it with the content. Build counts, report counts and pending timers show which step
 * ran. The language and version strings are global, so the fixture sets them before a test and
 * puts known values back after it.
 */
#include "zelto/widgets/friendly_error_view.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"

#include "framework/guarded_build.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/clipboard.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto {
namespace {

framework::CaughtError failure(const char *text, QString stack = {}) {
    return {std::make_exception_ptr(std::runtime_error(text)), std::move(stack), QStringLiteral("building part"),
            QStringLiteral("widgets library")};
}

// A test fills `part`, which owns its error view, or `view`, which stands alone, or neither;
// advance() and clock come from the base fixture.
class FriendlyErrorViewTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        appVersion = QStringLiteral("1.2.3");
        appBuild = QStringLiteral("45");
    }
    void TearDown() override {
        // The widgets go first and pending events are run, so no error view is alive when the
        // language and version change back.
        part.reset();
        view.reset();
        pumpEvents();
        AppLang::code().set(savedLang);
        appVersion = QStringLiteral("0");
        appBuild = QStringLiteral("0");
        FakeClockTest::TearDown();
    }

    // A part whose factory fails while `failing` holds, showing the friendly view.
    void makePart() {
        framework::GuardedBuild::Hooks hooks;
        hooks.errorView = [](const framework::CaughtError &e) { return std::make_unique<FriendlyErrorView>(e); };
        hooks.report = [this](const framework::CaughtError &) { ++reports; };
        part = std::make_unique<framework::GuardedBuild>(
            [this]() -> std::unique_ptr<QWidget> {
                // `failing` is read on each build, so a test can clear it between the first
                // failure and a retry.
                if (failing) throw std::runtime_error("still broken");
                auto ok = std::make_unique<QLabel>(QStringLiteral("content"));
                ok->setObjectName(QStringLiteral("content"));
                return ok;
            },
            QStringLiteral("part"), hooks);
        // Large enough for the full layout, which needs at least 240 by 230.
        part->resize(400, 500);
        part->show();
    }
    FriendlyErrorView *shown() const { return qobject_cast<FriendlyErrorView *>(part->current()); }
    template <typename T = QWidget>
    T *child(QWidget *in, const char *name) const {
        return in->findChild<T *>(QString::fromLatin1(name));
    }
    QString hint(FriendlyErrorView *v) const { return child<QLabel>(v, "friendly-error-hint")->text(); }

    QString savedLang;
    bool failing = true;
    int reports = 0;
    std::unique_ptr<framework::GuardedBuild> part;
    std::unique_ptr<FriendlyErrorView> view;
};

TEST_F(FriendlyErrorViewTest, LayoutFollowsTheSpaceGiven) {
    struct Case {
        int w, h;
        bool compact;
        int illustration;  // full layout only
    };
    // The cases sit on both sides of each limit: 239 wide or 229 high is compact, 240 by 230 is
    // full, and the illustration grows from 72 to 96 between heights 379 and 380.
    const std::vector<Case> cases = {
        {600, 200, true, 0}, {200, 600, true, 0}, {239, 400, true, 0}, {240, 229, true, 0},
        {240, 230, false, 72}, {300, 300, false, 72}, {300, 379, false, 72}, {300, 380, false, 96}, {800, 900, false, 96},
    };
    view = std::make_unique<FriendlyErrorView>(failure("boom"));
    view->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        view->resize(c.w, c.h);
        pumpEvents();
        EXPECT_EQ(view->compact(), c.compact);
        // Both layouts exist at the same time and only their visibility changes, which is why the
        // compact title can still be read after the loop ends in the full layout.
        EXPECT_EQ(child(view.get(), "friendly-error-compact")->isVisible(), c.compact);
        EXPECT_EQ(child(view.get(), "friendly-error-full")->isVisible(), !c.compact);
        if (!c.compact) {
            EXPECT_EQ(child(view.get(), "friendly-error-illustration")->size(), QSize(c.illustration, c.illustration));
        }
    }
    EXPECT_EQ(child<QLabel>(view.get(), "friendly-error-compact-title")->text(), QStringLiteral("Couldn't load this right now"));
    EXPECT_EQ(child<QLabel>(view.get(), "friendly-error-title")->text(), QStringLiteral("Couldn't load this right now"));
}

// Five automatic retries after 2, 4, 8, 16 and 30 s, each 500 ms after its
// countdown ran out; the view keeps its state across the failures.
TEST_F(FriendlyErrorViewTest, CountsDownAndRetriesFiveTimes) {
    makePart();
    // A QPointer turns null if the view is deleted, so replacing the view on a retry would show up
    // below instead of leaving a dangling pointer.
    QPointer<FriendlyErrorView> v = shown();
    ASSERT_TRUE(v);
    EXPECT_EQ(reports, 1);
    auto *button = child<QPushButton>(v, "friendly-error-retry");
    int attempt = 0;
    for (int seconds : FriendlyErrorView::kCountdownSeconds) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(v->attempt(), attempt);
        EXPECT_EQ(v->countdown(), seconds);
        EXPECT_EQ(hint(v), QStringLiteral("We'll try again automatically in %1 s.").arg(seconds));
        // Stops one second short: for 2 s this advances 1 s, for 30 s it advances 29 s, and 1 is
        // left in both.
        advance(std::chrono::seconds(seconds - 1));
        EXPECT_EQ(v->countdown(), 1);
        EXPECT_FALSE(v->retrying());
        advance(1s);
        EXPECT_TRUE(v->retrying());
        EXPECT_EQ(v->countdown(), 0);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->text(), QStringLiteral("Loading…"));
        EXPECT_EQ(part->buildCount(), attempt + 1);
        // 499 ms and then 1 ms pin the delay at 500 ms: no build before it, one build right at its
        // end.
        advance(499ms);
        EXPECT_EQ(part->buildCount(), attempt + 1);
        advance(1ms);
        ++attempt;
        EXPECT_EQ(part->buildCount(), attempt + 1);
        ASSERT_EQ(shown(), v.data());  // told of the failure, not replaced
        EXPECT_FALSE(v->retrying());
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), QStringLiteral("Try again"));
    }
    EXPECT_EQ(v->attempt(), 5);
    EXPECT_EQ(v->countdown(), 0);
    EXPECT_EQ(hint(v), QStringLiteral("Check your connection and tap Try again."));
    EXPECT_EQ(clock.pendingCount(), 0u);  // idle: nothing more planned
    // The first failure and the five retries.
    EXPECT_EQ(reports, 6);
}

TEST_F(FriendlyErrorViewTest, TapStopsTheCountdownWithoutCountingAsAnAttempt) {
    makePart();
    FriendlyErrorView *v = shown();
    advance(1s);
    ASSERT_EQ(v->countdown(), 1);
    child<QPushButton>(v, "friendly-error-retry")->click();
    EXPECT_TRUE(v->retrying());
    child<QPushButton>(v, "friendly-error-retry")->click();  // does not react while retrying
    // The 500 ms retry delay ends inside this second and the build fails, which starts a new 2 s
    // countdown. Only 500 ms of that have passed at the checks, so it still reads 2. If the old
    // countdown were alive, it would run out here as well.
    advance(1s);  // the old countdown no longer runs out
    EXPECT_EQ(part->buildCount(), 2);
    EXPECT_EQ(shown(), v);
    EXPECT_EQ(v->attempt(), 0);
    EXPECT_EQ(v->countdown(), 2);  // the same length again
    // The compact button retries too.
    child<QPushButton>(v, "friendly-error-compact-retry")->click();
    EXPECT_TRUE(v->retrying());
}

TEST_F(FriendlyErrorViewTest, DisappearsWhenThePartBuildsAgain) {
    makePart();
    QPointer<FriendlyErrorView> v = shown();
    // Cleared after the first build has failed, so the retry at 2.5 s is the one that succeeds.
    failing = false;
    advance(2s);
    advance(500ms);
    pumpEvents();
    EXPECT_TRUE(v.isNull());
    ASSERT_NE(part->current(), nullptr);
    EXPECT_EQ(part->current()->objectName(), QStringLiteral("content"));
    EXPECT_FALSE(part->failed());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// With no GuardedBuild around the view, nothing rebuilds or reports a new failure. The automatic
// retry still counts as attempt 1, but no next countdown starts, although four of the five are
// unused, and the hint asks for a tap.
TEST_F(FriendlyErrorViewTest, WithoutAnEnclosingPartTheRetryEndsIdle) {
    view = std::make_unique<FriendlyErrorView>(failure("boom"));
    view->resize(400, 500);
    view->show();
    advance(2s);
    EXPECT_TRUE(view->retrying());
    advance(500ms);
    EXPECT_FALSE(view->retrying());
    EXPECT_EQ(view->countdown(), 0);
    EXPECT_EQ(view->attempt(), 1);
    EXPECT_EQ(hint(view.get()), QStringLiteral("Check your connection and tap Try again."));
}

TEST_F(FriendlyErrorViewTest, ClosingStopsEveryTimer) {
    makePart();
    advance(2s);  // retrying: the delay and the spinner run
    EXPECT_GT(clock.pendingCount(), 0u);
    part.reset();
    pumpEvents();
    EXPECT_EQ(clock.pendingCount(), 0u);
    advance(60s);  // nothing left to fire on a deleted view
}

TEST_F(FriendlyErrorViewTest, BackLinkOnlyWhenThereIsAPageToGoBackTo) {
    view = std::make_unique<FriendlyErrorView>(failure("boom"));
    view->resize(400, 500);
    view->show();
    EXPECT_FALSE(child(view.get(), "friendly-error-back")->isVisible());

    framework::Navigator nav;
    nav.makeRoot();
    // detach lets the pushes run without waiting for their results. Two pages are needed: with
    // "chat" on top, "home" is the page to go back to.
    framework::detach(nav.push(new QWidget, QStringLiteral("home")));
    framework::detach(nav.push(new QWidget, QStringLiteral("chat")));
    auto other = std::make_unique<FriendlyErrorView>(failure("boom"));
    other->resize(400, 500);
    other->show();
    auto *back = child<QPushButton>(other.get(), "friendly-error-back");
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), QStringLiteral("Back"));
    back->click();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(back->isVisible());  // follows the navigator
    // Destroyed while `nav`, which it follows, still exists.
    other.reset();
    pumpEvents();
}

TEST_F(FriendlyErrorViewTest, DetailsShowTheTechnicalTextAndCopyIt) {
    // Only the middle frame counts as the app's own: the std:: frame is dropped, and so is the
    // ormail_kit one. The frame number and the two trailing spaces must be gone from the result.
    const QString stack = QStringLiteral(
        "#0   0x7f00 in std::terminate() at /usr/include/c++/12/bits/exception.h:10\n"
        "#1   0x7f01 in zelto::ChatRoomScreen::build() at /src/zelto/screens/chat/chat_room.cpp:120  \n"
        "#2   0x7f02 in ormail_kit::Inbox::paint() at /src/ormail_kit/inbox.cpp:9");
    // The message has two lines, of which only the first appears in the technical text.
    view = std::make_unique<FriendlyErrorView>(failure("boom\nmore", stack));
    view->resize(400, 600);
    view->show();
    QWidget *box = child(view.get(), "friendly-error-details");
    auto *toggle = child<QPushButton>(view.get(), "friendly-error-details-toggle");
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Details ▾"));
    toggle->click();
    EXPECT_TRUE(view->showDetails());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Details ▴"));

    const QString expected = QStringLiteral(
        "std::runtime_error: boom\n"
        "0x7f01 in zelto::ChatRoomScreen::build() at /src/zelto/screens/chat/chat_room.cpp:120\n"
        "ZELTO 1.2.3+45 · Windows");
    EXPECT_EQ(view->technical(), expected);
    EXPECT_EQ(child<QLabel>(view.get(), "friendly-error-technical")->text(), expected);
    EXPECT_EQ(child<QLabel>(view.get(), "friendly-error-note")->text(),
              QStringLiteral("The team has already been notified automatically."));

    auto *copy = child<QPushButton>(view.get(), "friendly-error-copy");
    // The cache key identifies the icon's contents, so a different key after the click means a
    // different icon was set.
    const qint64 copyIcon = copy->icon().cacheKey();
    // Puts other text on the clipboard first, so finding the expected text later proves that the
    // click copied it.
    platform::Clipboard::setText(QStringLiteral("before"));
    EXPECT_FALSE(view->copied());
    copy->click();
    EXPECT_EQ(platform::Clipboard::text(), expected);
    EXPECT_TRUE(view->copied());
    EXPECT_NE(copy->icon().cacheKey(), copyIcon);  // the check mark

    toggle->click();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(FriendlyErrorViewTest, TechnicalTextWithoutOwnFramesHasTwoLines) {
    struct Case {
        const char *stack;
        int lines;
    };
    // Two lines are the error and the version; an own frame adds a third. A path under zelto/ or
    // orvane_wiki/ counts as own, while zelto inside a library name such as libzelto_app.so does
    // not.
    const std::vector<Case> cases = {
        {"", 2},
        {"#0 std::terminate()\n#1 QWidget::event(QEvent*)", 2},
        {"#7 package:zelto/screens/home.dart 12:3", 3},
        {"#12  orvane_wiki/wiki_client.cpp:40", 3},
        {"#3 libzelto_app.so!somewhere", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stack);
        const QString text = FriendlyErrorView::technicalText(failure("x", QString::fromUtf8(c.stack)));
        EXPECT_EQ(text.split(QLatin1Char('\n')).size(), c.lines) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('#')));
    }
}

TEST_F(FriendlyErrorViewTest, TextsFollowTheLanguage) {
    view = std::make_unique<FriendlyErrorView>(failure("boom"));
    view->resize(400, 500);
    view->show();
    // The clock has not moved, so the hint keeps its 2 s and only the language changes, on a view
    // that is already showing.
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(hint(view.get()), QStringLiteral("Vamos tentar de novo sozinhos em 2 s."));
    EXPECT_EQ(child<QPushButton>(view.get(), "friendly-error-retry")->text(), QStringLiteral("Tentar de novo"));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(hint(view.get()), QStringLiteral("2 秒後に自動でもう一度試します。"));
    EXPECT_EQ(child<QLabel>(view.get(), "friendly-error-title")->text(), QStringLiteral("今は読み込めませんでした"));
}

} // namespace
} // namespace zelto
