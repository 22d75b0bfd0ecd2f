/*
 * Supplies the version and build number from compile-time macros unless a replacement loader is
 * set.
 */
#include "platform/package_info.h"

namespace platform {

namespace {

PackageInfo::Loader &loaderSlot() {
    static PackageInfo::Loader loader;
    return loader;
}

// As this is a coroutine, the exception reaches the caller when the task is awaited, not when
// load() is called.
QCoro::Task<PackageInfo> buildInfo() {
    const PackageInfo info{QStringLiteral(ZELTO_VERSION), QStringLiteral(ZELTO_BUILD_NUMBER)};
    if (info.version.isEmpty() || info.buildNumber.isEmpty())
        throw PackageInfoError("this build carries no version or build number");
    co_return info;
}

} // namespace

QCoro::Task<PackageInfo> PackageInfo::load() {
    if (const Loader &loader = loaderSlot()) return loader();
    return buildInfo();
}

void PackageInfo::setLoader(Loader loader) { loaderSlot() = std::move(loader); }

} // namespace platform
