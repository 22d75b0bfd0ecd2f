// The app-links service: which arguments are links, the start link, and
// links handed over by later starts, also those that came before anyone
// listened.

#include "platform/app_links.h"

#include "framework/app_host.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(AppLinksTest, OnlyZeltoLinksCount) {
    // Accepted are a scheme in capitals, one without slashes and one with spaces around it.
    // Rejected are a switch, another scheme, a longer scheme that merely begins with zelto, a path
    // containing "zelto:", and a link with a space in its host.
    const QStringList args = {QStringLiteral("--autostart"),    QStringLiteral("ZELTO://Add?c=X1"),
                              QStringLiteral("https://a.jp/"),  QStringLiteral("zelto:auth"),
                              QStringLiteral(" zelto://chat?c=9 "), QStringLiteral("zeltox://add"),
                              QStringLiteral("/home/u/zelto:odd"), QStringLiteral("zelto://a b")};
    QStringList found;
    for (const QUrl &url : platform::AppLinks::linksIn(args)) found << url.toString();
    EXPECT_EQ(found, (QStringList{"zelto://add?c=X1", "zelto:auth", "zelto://chat?c=9"}))
        << "the scheme in any case, the host in lower case";
}

TEST(AppLinksTest, HandedOverLinksWaitForTheFirstListenerAndKeepTheirOrder) {
    platform::AppLinks &links = platform::AppLinks::I();
    // The service is one shared instance, so the start arguments are set explicitly. Two links are
    // given and the first becomes the initial link.
    links.setStartArguments({QStringLiteral("--x"), QStringLiteral("zelto://auth?code=1"), QStringLiteral("zelto://add")});
    EXPECT_EQ(testing_support::await(links.initialLink()), QUrl(QStringLiteral("zelto://auth?code=1")));
    EXPECT_EQ(testing_support::await(links.initialLink()), QUrl(QStringLiteral("zelto://auth?code=1")))
        << "asking again answers the same link";

    // Nobody listens yet, so these links have to be kept. The call without a link must add nothing
    // between them.
    framework::AppHost::I().handOverArguments({QStringLiteral("zelto://add?c=first")});
    framework::AppHost::I().handOverArguments({QStringLiteral("--nothing")});
    framework::AppHost::I().handOverArguments({QStringLiteral("zelto://add?c=second"), QStringLiteral("zelto://chat")});
    testing_support::pumpEvents();
    std::vector<QString> got;
    {
        auto sub = links.listen([&](const QUrl &u) { got.push_back(u.toString()); });
        EXPECT_TRUE(got.empty()) << "delivered on a later turn";
        testing_support::pumpEvents();
        // Handed over while the listener is active, this one must come after the three that had
        // waited.
        framework::AppHost::I().handOverArguments({QStringLiteral("zelto://add?c=third")});
        testing_support::pumpEvents();
    }
    EXPECT_EQ(got, (std::vector<QString>{"zelto://add?c=first", "zelto://add?c=second", "zelto://chat",
                                         "zelto://add?c=third"}));

    // A new start drops what was still waiting from before it.
    framework::AppHost::I().handOverArguments({QStringLiteral("zelto://add?c=stale")});
    // Lets the stale link reach the service before the new start; otherwise it could arrive
    // afterwards and the test would not show that waiting links are dropped.
    testing_support::pumpEvents();
    links.setStartArguments({});
    EXPECT_EQ(testing_support::await(links.initialLink()), std::nullopt);
    // Emptied so that the final check sees only what the new subscription delivers.
    got.clear();
    auto sub = links.listen([&](const QUrl &u) { got.push_back(u.toString()); });
    testing_support::pumpEvents();
    EXPECT_TRUE(got.empty());
}

} // namespace
