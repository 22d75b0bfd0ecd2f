#include "platform/share.h"

namespace platform {

namespace {
Share *installedShare = nullptr;
} // namespace

Share &Share::I() {
    static SystemShare system;
    return installedShare ? *installedShare : system;
}

void Share::install(Share *share) { installedShare = share; }

} // namespace platform
