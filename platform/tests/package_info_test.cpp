#include "platform/package_info.h"

#include "platform/tests/await_result.h"

#include <gtest/gtest.h>

using platform_tests::awaitResult;

namespace {

TEST(PackageInfoTest, ReportsTheBuildsVersionUnlessReplaced) {
    const auto info = awaitResult(platform::PackageInfo::load());
    EXPECT_EQ(info.version, QStringLiteral(ZELTO_TEST_VERSION));
    EXPECT_FALSE(info.buildNumber.isEmpty());

    platform::PackageInfo::setLoader([]() -> QCoro::Task<platform::PackageInfo> {
        throw platform::PackageInfoError("unavailable");
        co_return {};
    });
    EXPECT_THROW(awaitResult(platform::PackageInfo::load()), platform::PackageInfoError);
    platform::PackageInfo::setLoader({});
    EXPECT_EQ(awaitResult(platform::PackageInfo::load()).version, info.version);
}

} // namespace
