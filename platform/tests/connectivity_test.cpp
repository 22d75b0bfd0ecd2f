/*
 * Feeds connection kinds by hand into the process-wide connectivity object and checks the online
 * flag, the listeners and the awaited check that follow from them.
 */
#include "platform/connectivity.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

using testing_support::await;

namespace {

TEST(ConnectivityTest, SettableSourceDrivesKindsAndOnline) {
    auto &c = platform::Connectivity::I();
    EXPECT_FALSE(c.followsSystem());  // test mode never asks the system
    EXPECT_TRUE(c.online().value());  // nothing known yet: online

    std::vector<bool> onlineSeen;
    std::vector<QStringList> kindsSeen;
    auto s1 = c.online().listen([&](bool v) { onlineSeen.push_back(v); });
    auto s2 = c.kinds().listen([&](const QStringList &k) { kindsSeen.push_back(k); });

    c.setKinds({QStringLiteral("wifi")});
    c.setKinds({QStringLiteral("none")});
    EXPECT_FALSE(c.online().value());
    EXPECT_EQ(await(c.check()), QStringList{QStringLiteral("none")});
    c.setKinds({QStringLiteral("none")});  // the same report again: no change
    c.setKinds({QStringLiteral("ethernet"), QStringLiteral("vpn")});
    EXPECT_TRUE(c.online().value());

    // Traced through the four reports: wifi keeps online true and so is silent here, none gives
    // false, none again changes nothing, ethernet with vpn gives true. That makes two online
    // changes but three changes of kinds.
    EXPECT_EQ(onlineSeen, (std::vector<bool>{false, true}));
    ASSERT_EQ(kindsSeen.size(), 3u);
    EXPECT_EQ(kindsSeen.back(), (QStringList{QStringLiteral("ethernet"), QStringLiteral("vpn")}));
}

} // namespace
