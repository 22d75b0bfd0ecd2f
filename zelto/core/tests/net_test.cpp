/*
 * Checks how Net turns the reported network kinds into its online value and its two event streams.
 * Reports arrive either directly through report() or from Connectivity, which Net follows once
 * init() has run. Any list holding "none" means offline; while online, a differing list gives
 * "change", with "back" ahead of it when an outage has ended. Events are delivered on a later turn
 * of the event loop, so tests pump it before reading them. Both objects are shared by the whole
 * process, so the fixture resets them around each test.
 */
#include "zelto/core/net.h"

#include "platform/connectivity.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::pumpEvents;

namespace zelto {
namespace {

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
    }
    void TearDown() override {
        Net::I().resetForTesting();
        platform::Connectivity::I().setKinds({});
        // Runs what is still queued while the fixture exists, since the listeners capture it, and
        // keeps it out of the next test.
        pumpEvents();
    }

    // Listens to the two streams, recording "back" and "change" in delivery order.
    void record() {
        back_ = Net::I().onBack().listen([this](const Net::Event &) { events << QStringLiteral("back"); });
        change_ = Net::I().onChange().listen([this](const Net::Event &) { events << QStringLiteral("change"); });
    }

    QStringList events;
    // Declared after `events`, which the listeners write to, so these are destroyed first.
    framework::Subscription back_, change_;
};

QStringList kinds(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *n : names) out << QString::fromLatin1(n);
    return out;
}

struct ReportCase {
    const char *name;
    // Empty means that nothing is known yet, which counts as online.
    QStringList before;      // the kinds at init
    QStringList report;      // what the system reports next
    bool online;
    QStringList events;      // delivered, in order
};

TEST_F(NetTest, EachReportSetsOnlineAndAnnouncesWhatChanged) {
    const std::vector<ReportCase> cases = {
        {"back after an outage", kinds({"none"}), kinds({"wifi"}), true, {"back", "change"}},
        {"another kind while online", kinds({"wifi"}), kinds({"ethernet"}), true, {"change"}},
        {"a second kind added", kinds({"wifi"}), kinds({"wifi", "vpn"}), true, {"change"}},
        {"same kinds again", kinds({"wifi"}), kinds({"wifi"}), true, {}},
        {"offline", kinds({"wifi"}), kinds({"none"}), false, {}},
        {"none beside another kind is offline", kinds({"wifi"}), kinds({"wifi", "none"}), false, {}},
        {"first report after an unknown start", {}, kinds({"ethernet"}), true, {"change"}},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand for each case, so that Net has forgotten the last case's kinds before
        // init() reads the new ones.
        SetUp();
        platform::Connectivity::I().setKinds(c.before);
        await(Net::I().init());
        EXPECT_EQ(Net::I().lastKinds(), c.before);
        EXPECT_EQ(Net::I().online().value(), !c.before.contains(QStringLiteral("none")));
        // Listening starts after init(), so the list holds what the report below brings.
        record();
        Net::I().report(c.report);
        EXPECT_TRUE(events.isEmpty());  // delivered on the next turn of the event loop
        pumpEvents();
        EXPECT_EQ(Net::I().online().value(), c.online);
        EXPECT_EQ(Net::I().lastKinds(), c.report);
        EXPECT_EQ(events, c.events);
        events.clear();
    }
}

TEST_F(NetTest, FollowsTheSystemThroughAnOutageOnce) {
    platform::Connectivity::I().setKinds(kinds({"wifi"}));
    await(Net::I().init());
    await(Net::I().init());  // a second init does not subscribe twice
    record();
    std::vector<bool> onlineSeen;
    auto sub = Net::I().online().listen([&](bool v) { onlineSeen.push_back(v); });

    auto &system = platform::Connectivity::I();
    system.setKinds(kinds({"none"}));
    pumpEvents();
    EXPECT_TRUE(events.isEmpty());  // going offline is seen only through online
    // Still offline, because "none" outweighs the other kind: neither stream speaks and online
    // does not repeat its false.
    system.setKinds(kinds({"none", "other"}));
    system.setKinds(kinds({"wifi"}));
    system.setKinds(kinds({"ethernet"}));
    pumpEvents();
    // Three reports were made before the loop ran, yet none is merged away: wifi gives "back" and
    // "change", ethernet another "change". Online went false once and true once, as ethernet did
    // not alter it.
    EXPECT_EQ(onlineSeen, (std::vector<bool>{false, true}));
    EXPECT_EQ(events, (QStringList{"back", "change", "change"}));
    EXPECT_EQ(Net::I().lastKinds(), kinds({"ethernet"}));
}

TEST_F(NetTest, OnlineUntilTheFirstAnswer) {
    EXPECT_TRUE(Net::I().online().value());
    EXPECT_TRUE(Net::I().lastKinds().isEmpty());
    await(Net::I().init());  // nothing known yet: stays online
    EXPECT_TRUE(Net::I().online().value());
}

} // namespace
} // namespace zelto
