/*
 * Checks that the loaded version is the one compiled into the test, and that a replacement loader
 * holds until an empty one is set.
 */
#include "platform/package_info.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

using testing_support::await;

namespace {

TEST(PackageInfoTest, ReportsTheBuildsVersionUnlessReplaced) {
    const auto info = await(platform::PackageInfo::load());
    EXPECT_EQ(info.version, QStringLiteral(ZELTO_TEST_VERSION));
    EXPECT_FALSE(info.buildNumber.isEmpty());

    platform::PackageInfo::setLoader([]() -> QCoro::Task<platform::PackageInfo> {
        throw platform::PackageInfoError("unavailable");
        // Never reached, but it makes the lambda a coroutine, so the exception travels in the task
        // and appears on await.
        co_return {};
    });
    EXPECT_THROW(await(platform::PackageInfo::load()), platform::PackageInfoError);
    platform::PackageInfo::setLoader({});
    EXPECT_EQ(await(platform::PackageInfo::load()).version, info.version);
}

} // namespace
