/*
 * Checks two ways of telling listeners about a value: an Observable holds a value and calls its
 * listeners inside set(), while a Broadcast queues what add() is given and delivers it when the
 * event loop turns. Most tests attach listeners that record what they hear, make a change, and
 * compare the record. Listeners end either with the Subscription handle that listen() returns or
 * with a QObject passed as context. Much of the rest is about lifetimes: listeners, contexts and
 * sources that go away before, during or after a delivery. Broadcast tests must pump events before
 * they look for a result, Observable tests need not.
 */
#include "framework/broadcast.h"
#include "framework/observable.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using framework::Subscription;

namespace {

using Ints = std::vector<int>;

TEST(ObservableTest, NotifiesOnlyOnChange) {
    struct Case {
        int initial;
        Ints sets;
        Ints notified;
    };
    // In the last row the value starts at 5, so setting 5 is silent; 6 and then 5 each differ from
    // the value before them, which gives {6, 5}. A value heard earlier is reported again if
    // another came between.
    const std::vector<Case> cases = {
        {0, {0, 0}, {}},
        {0, {1, 1, 2, 2, 0}, {1, 2, 0}},
        {5, {5, 6, 5}, {6, 5}},
    };
    for (const auto &c : cases) {
        framework::Observable<int> value(c.initial);
        Ints seen;
        // The handle has to be kept in a variable: a dropped Subscription takes its listener off,
        // and the test would then record nothing.
        auto sub = value.listen([&](const int &v) { seen.push_back(v); });
        for (int v : c.sets) value.set(v);
        EXPECT_EQ(seen, c.notified) << "initial " << c.initial;
        EXPECT_EQ(value.value(), c.sets.empty() ? c.initial : c.sets.back());
    }
}

TEST(ObservableTest, ForceNotifiesEvenWhenEqual) {
    framework::Observable<QString> value(QStringLiteral("a"));
    int calls = 0;
    auto sub = value.listen([&](const QString &) { ++calls; });
    value.force(QStringLiteral("a"));
    EXPECT_EQ(calls, 1);
}

TEST(ObservableTest, ListenerAddedDuringANotificationSeesOnlyTheNextOne) {
    framework::Observable<int> value(0);
    Ints late;
    Subscription lateSub;
    auto first = value.listen([&](const int &) {
        // Runs inside the delivery of 1, so the new listener misses that value and first hears 2.
        // The active() check stops the second round from replacing the subscription with another.
        if (!lateSub.active()) lateSub = value.listen([&](const int &v) { late.push_back(v); });
    });
    value.set(1);
    EXPECT_TRUE(late.empty());
    value.set(2);
    EXPECT_EQ(late, Ints{2});
}

// Listeners are called in the order they were added, so A takes B off before B's turn and B hears
// neither value. C drops its own handle from inside its callback, hears 1 and is gone before 2.
// Only A is left to be counted.
TEST(ObservableTest, ListenerRemovedDuringANotificationIsSkipped) {
    framework::Observable<int> value(0);
    Ints seenB, seenC;
    Subscription b, c;
    auto a = value.listen([&](const int &v) {
        if (v == 1) b.reset();  // removes a later listener
    });
    b = value.listen([&](const int &v) { seenB.push_back(v); });
    c = value.listen([&](const int &v) {
        seenC.push_back(v);
        c.reset();  // removes itself
    });
    value.set(1);
    value.set(2);
    EXPECT_TRUE(seenB.empty());
    EXPECT_EQ(seenC, Ints{1});
    EXPECT_EQ(value.listenerCount(), 1u);
}

TEST(ObservableTest, ValueSetByAListenerReachesEveryoneLastAndNoStaleValueFollows) {
    framework::Observable<int> value(0);
    Ints seenA, seenB;
    auto a = value.listen([&](const int &v) {
        seenA.push_back(v);
        // Changes the value while 1 is still being delivered. B comes after A and has not heard 1
        // yet; it must get 2 and never the outdated 1, or its last word would disagree with
        // value().
        if (v == 1) value.set(2);
    });
    auto b = value.listen([&](const int &v) { seenB.push_back(v); });
    value.set(1);
    EXPECT_EQ(seenA, (Ints{1, 2}));
    EXPECT_EQ(seenB, Ints{2});
    EXPECT_EQ(value.value(), 2);
}

TEST(ObservableTest, SubscriptionsAreRaiiAndOutliveTheirObservable) {
    auto value = std::make_unique<framework::Observable<int>>(0);
    int calls = 0;
    Subscription sub = value->listen([&](const int &) { ++calls; });
    {
        // Moving hands the listener over: the source handle turns inactive and the end of this
        // block, not the end of the test, removes the listener. That is why set(2) leaves the
        // count at 1.
        Subscription moved = std::move(sub);
        EXPECT_FALSE(sub.active());
        value->set(1);
        EXPECT_EQ(calls, 1);
    }  // the moved-to handle went away: listener removed
    value->set(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value->listenerCount(), 0u);

    Subscription late = value->listen([&](const int &) { ++calls; });
    value.reset();
    late.reset();  // observable already gone: nothing to do, no crash
    EXPECT_FALSE(late.active());
}

TEST(ObservableTest, ListenerMayDestroyTheObservable) {
    auto value = std::make_unique<framework::Observable<int>>(0);
    Ints seen;
    auto a = value->listen([&](const int &v) {
        seen.push_back(v);
        // Destroys the observable while its own set() is still on the call stack. The round must
        // still reach B with a usable value (1 * 10 = 10), so a delivery may not rely on the
        // observable's members once a listener has run.
        value.reset();
    });
    auto b = value->listen([&](const int &v) { seen.push_back(v * 10); });
    value->set(1);
    EXPECT_EQ(seen, (Ints{1, 10}));
}

TEST(ObservableBindingTest, ContextListenerHearsTheCurrentValueAtOnceAndGoesWithItsContext) {
    for (const bool callNow : {true, false}) {
        framework::Observable<int> value(3);
        auto context = std::make_unique<QObject>();
        Ints seen;
        // No handle is kept here: the listener lives as long as its context. With callNow it hears
        // 3 before listen() returns and 4 later; without it, only 4.
        value.listen(context.get(), [&](const int &v) { seen.push_back(v); }, callNow);
        EXPECT_EQ(seen, callNow ? Ints{3} : Ints{});
        value.set(4);
        EXPECT_EQ(value.listenerCount(), 1u);
        context.reset();
        EXPECT_EQ(value.listenerCount(), 0u);
        value.set(5);
        EXPECT_EQ(seen, callNow ? (Ints{3, 4}) : Ints{4});
    }
}

TEST(ObservableBindingTest, ListenerWhoseContextDiesDuringANotificationIsNotCalled) {
    framework::Observable<int> value(0);
    auto *widget = new QObject();
    Ints seen;
    // Added first so that the widget is gone before its own listener's turn. The value may change
    // only once in this test, as a second round would delete the widget again.
    auto killer = value.listen([&](const int &) { delete widget; });
    value.listen(widget, [&](const int &v) { seen.push_back(v); });
    value.set(1);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(value.listenerCount(), 1u);
}

TEST(ObservableBindingTest, ContextOutlivingItsObservableAndNullContexts) {
    auto context = std::make_unique<QObject>();
    int calls = 0;
    {
        // Here the observable goes first and the context after it, the reverse of the tests above.
        // The single counted call is the immediate one asked for with true.
        framework::Observable<int> shortLived(0);
        shortLived.listen(context.get(), [&](const int &) { ++calls; }, true);
    }
    context.reset();  // nothing left to tell: no crash
    EXPECT_EQ(calls, 1);

    framework::Observable<int> value(0);
    framework::Broadcast<int> stream;
    // A listener with no context would have nothing to end it, so a null one is refused with an
    // exception, and the zero total shows that nothing was registered before the throw.
    EXPECT_THROW(value.listen(nullptr, [](const int &) {}), std::invalid_argument);
    EXPECT_THROW(stream.listen(nullptr, [](const int &) {}), std::invalid_argument);
    EXPECT_EQ(value.listenerCount() + stream.listenerCount(), 0u);
}

// The first event is pumped while the context lives and arrives. The second is still queued when
// the context dies, and the later pump must not run a callback for it.
TEST(BroadcastBindingTest, EventsPendingWhenTheContextDiesNeverReachIt) {
    framework::Broadcast<int> stream;
    auto context = std::make_unique<QObject>();
    Ints seen;
    stream.listen(context.get(), [&](const int &v) { seen.push_back(v); });
    stream.add(1);
    testing_support::pumpEvents();
    stream.add(2);
    context.reset();
    testing_support::pumpEvents();
    EXPECT_EQ(seen, Ints{1});
    EXPECT_EQ(stream.listenerCount(), 0u);
}

// The stream is a fixture member, so it outlives the subscriptions that the test bodies hold as
// locals.
class BroadcastTest : public ::testing::Test {
protected:
    framework::Broadcast<int> stream;
};

TEST_F(BroadcastTest, DeliversOnTheNextLoopTurnInOrderToEveryListener) {
    Ints a, b;
    auto subA = stream.listen([&](const int &v) { a.push_back(v); });
    auto subB = stream.listen([&](const int &v) { b.push_back(v); });
    stream.add(1);
    stream.add(2);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    testing_support::pumpEvents();
    EXPECT_EQ(a, (Ints{1, 2}));
    EXPECT_EQ(b, (Ints{1, 2}));
}

TEST_F(BroadcastTest, NothingReachesAListenerWhoseSubscriptionIsGone) {
    Ints seen;
    auto sub = stream.listen([&](const int &v) { seen.push_back(v); });
    stream.add(1);
    sub.reset();
    testing_support::pumpEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(stream.listenerCount(), 0u);
}

// The listeners are looked up at delivery, not at add(): 7 is queued while nobody listens and
// still reaches a listener that joins before the loop turns.
TEST_F(BroadcastTest, ListenersPresentAtDeliveryReceiveTheEvent) {
    stream.add(7);
    Ints seen;
    auto sub = stream.listen([&](const int &v) { seen.push_back(v); });
    testing_support::pumpEvents();
    EXPECT_EQ(seen, Ints{7});
}

TEST_F(BroadcastTest, ListenerRemovedByAnotherDuringDeliveryIsSkipped) {
    Ints seen;
    // Declared before the first listener because that one captures it by reference; it is filled
    // in before any event is delivered.
    Subscription second;
    auto first = stream.listen([&](const int &) { second.reset(); });
    second = stream.listen([&](const int &v) { seen.push_back(v); });
    stream.add(1);
    testing_support::pumpEvents();
    EXPECT_TRUE(seen.empty());
}

TEST(BroadcastLifetimeTest, EventsPendingWhenTheStreamGoesAwayAreDropped) {
    Ints seen;
    // Declared outside the block so that it outlives the stream. The queued event must vanish with
    // the stream, and the reset() at the end must cope with a source that no longer exists.
    Subscription sub;
    {
        framework::Broadcast<int> shortLived;
        sub = shortLived.listen([&](const int &v) { seen.push_back(v); });
        shortLived.add(1);
    }
    testing_support::pumpEvents();
    EXPECT_TRUE(seen.empty());
    sub.reset();
}

} // namespace
