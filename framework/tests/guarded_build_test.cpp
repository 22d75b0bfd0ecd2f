/*
 * Exercises GuardedBuild, a widget that runs a factory for its child and shows an error view when
 * the factory throws or gives nothing. The fixture's factory throws while failWith is set, so a
 * test switches between failure and success by changing that pointer before a build or rebuild().
 * Failures are observed through hooks that fill reported, or through the process-wide handler and
 * view builder, which TearDown resets because they outlive a test.
 */
#include "framework/guarded_build.h"
#include "framework/task.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <stdexcept>

using testing_support::pumpEvents;

namespace framework {
namespace {

// An error view that counts the failures it is told of.
class CountingView : public QLabel, public ErrorView {
public:
    explicit CountingView(const CaughtError &e) : QLabel(describeError(e.error)) {}
    // Runs when a rebuild fails while this view is already shown: the object stays and takes over
    // the text of the new error.
    void failedAgain(const CaughtError &e) override {
        ++again;
        setText(describeError(e.error));
    }
    int again = 0;
};

class GuardedBuildTest : public ::testing::Test {
protected:
    void TearDown() override {
        setCaughtErrorHandler({});
        setErrorViewBuilder({});
        // Replaced views are deleted from the event loop, so pumping here keeps them from
        // lingering into the next test.
        pumpEvents();
    }

    // The lambda reads failWith through this when it runs, not when factory() is called, which is
    // why a test can change the outcome of a later rebuild(). The fixture must outlive the part
    // that holds it.
    GuardedBuild::Factory factory() {
        return [this]() -> std::unique_ptr<QWidget> {
            // Counted before the throw, so failed builds use up numbers too: two failures and then
            // a success give "content 3".
            ++calls;
            if (failWith) throw std::runtime_error(failWith);
            auto w = std::make_unique<QLabel>(QStringLiteral("content %1").arg(calls));
            w->setObjectName(QStringLiteral("content"));
            return w;
        };
    }
    GuardedBuild::Hooks hooks() {
        GuardedBuild::Hooks h;
        h.errorView = [](const CaughtError &e) { return std::make_unique<CountingView>(e); };
        // Joins context and error text, so a part named "list" that fails with "bad row" yields
        // "building list / bad row".
        h.report = [this](const CaughtError &e) { reported.push_back(e.context + " / " + describeError(e.error)); };
        return h;
    }

    const char *failWith = nullptr;
    int calls = 0;
    std::vector<QString> reported;
};

TEST_F(GuardedBuildTest, BuildsTheChildOrShowsTheErrorView) {
    // The constructor builds at once, so the result can be checked without showing the widget or
    // pumping events.
    GuardedBuild ok(factory(), QStringLiteral("list"), hooks());
    EXPECT_FALSE(ok.failed());
    EXPECT_EQ(ok.current()->objectName(), QStringLiteral("content"));
    EXPECT_EQ(ok.current()->parentWidget(), &ok);
    EXPECT_TRUE(reported.empty());

    failWith = "bad row";
    GuardedBuild broken(factory(), QStringLiteral("list"), hooks());
    EXPECT_TRUE(broken.failed());
    // CountingView declares no Q_OBJECT, so qobject_cast cannot pick it out; dynamic_cast can.
    EXPECT_NE(dynamic_cast<CountingView *>(broken.current()), nullptr);
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("building list / bad row")}));
}

TEST_F(GuardedBuildTest, RebuildTellsTheErrorViewOrReplacesIt) {
    failWith = "first";
    GuardedBuild part(factory(), QStringLiteral("panel"), hooks());
    // A QPointer turns null when its widget is deleted, which lets the end of this test see when
    // the old view really goes.
    QPointer<QWidget> view = part.current();
    std::vector<bool> builds;
    // Connected after the constructor has already built once, so builds records the two rebuilds
    // only, while buildCount() includes the first build and reaches 3.
    QObject::connect(&part, &GuardedBuild::built, &part, [&](bool ok) { builds.push_back(ok); });

    failWith = "second";
    part.rebuild();
    ASSERT_EQ(part.current(), view.data());  // the same view, told of the new failure
    EXPECT_EQ(static_cast<CountingView *>(view.data())->again, 1);
    EXPECT_EQ(static_cast<CountingView *>(view.data())->text(), QStringLiteral("second"));

    failWith = nullptr;
    part.rebuild();
    EXPECT_FALSE(part.failed());
    EXPECT_EQ(part.current()->objectName(), QStringLiteral("content"));
    EXPECT_TRUE(view);  // deleted later: an error view may rebuild from its own handler
    pumpEvents();
    EXPECT_FALSE(view);
    EXPECT_EQ(builds, (std::vector<bool>{false, true}));
    EXPECT_EQ(part.buildCount(), 3);
    // "first" and "second" were reported; the successful third build adds nothing.
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(GuardedBuildTest, ProcessWideHandlerAndBuilderApplyWithoutHooks) {
    std::vector<CaughtError> caught;
    setCaughtErrorHandler([&](const CaughtError &e) { caught.push_back(e); });
    setErrorViewBuilder([](const CaughtError &e) { return std::make_unique<CountingView>(e); });
    failWith = "boom";
    GuardedBuild part(factory(), QStringLiteral("header"));
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].context, QStringLiteral("building header"));
    EXPECT_EQ(caught[0].library, QStringLiteral("widgets library"));
    EXPECT_TRUE(caught[0].stack.isEmpty());
    EXPECT_NE(dynamic_cast<CountingView *>(part.current()), nullptr);

    // Back to the defaults: a logged error and a plain label with its text.
    setCaughtErrorHandler({});
    setErrorViewBuilder({});
    // failWith is still "boom", so this build fails as well, but the removed handler is not told
    // and caught stays at one entry.
    GuardedBuild plain(factory(), QStringLiteral("header"));
    auto *label = qobject_cast<QLabel *>(plain.current());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("boom"));
    EXPECT_EQ(caught.size(), 1u);
}

// Nothing thrown by the factory, the reporter or the error view escapes.
TEST_F(GuardedBuildTest, FailuresOfTheHooksAreContained) {
    GuardedBuild::Hooks bad;
    bad.report = [](const CaughtError &) { throw std::runtime_error("reporter broke"); };
    bad.errorView = [](const CaughtError &) -> std::unique_ptr<QWidget> { throw std::runtime_error("view broke"); };
    failWith = "boom";
    std::unique_ptr<GuardedBuild> part;
    EXPECT_NO_THROW(part = std::make_unique<GuardedBuild>(factory(), QStringLiteral("x"), bad));
    auto *label = qobject_cast<QLabel *>(part->current());
    ASSERT_NE(label, nullptr);
    // The label carries the factory's error, not "view broke" or "reporter broke": failures of the
    // hooks do not replace the original one.
    EXPECT_EQ(label->text(), QStringLiteral("boom"));

    // A factory that gives no view counts as a failure.
    GuardedBuild empty([] { return std::unique_ptr<QWidget>(); }, QStringLiteral("y"), hooks());
    EXPECT_TRUE(empty.failed());

    // An int is not a std::exception, so containment has to cover thrown values of any type.
    setCaughtErrorHandler([](const CaughtError &) { throw 42; });
    EXPECT_NO_THROW(reportCaughtError({std::make_exception_ptr(std::runtime_error("z")), {}, {}, QStringLiteral("event dispatch")}));
}

TEST_F(GuardedBuildTest, OfFindsTheNearestEnclosingPart) {
    GuardedBuild outer(
        [] {
            auto inner = std::make_unique<QWidget>();
            inner->setObjectName(QStringLiteral("inner"));
            // A bare new is enough because the parent widget owns the label.
            new QLabel(inner.get());
            return inner;
        },
        QStringLiteral("outer"), hooks());
    auto *label = outer.current()->findChild<QLabel *>();
    EXPECT_EQ(GuardedBuild::of(label), &outer);
    // The search begins above the given widget, so a part is not its own enclosing part; with
    // nothing above it the answer is null.
    EXPECT_EQ(GuardedBuild::of(&outer), nullptr);
    EXPECT_EQ(GuardedBuild::of(nullptr), nullptr);
}

} // namespace
} // namespace framework
