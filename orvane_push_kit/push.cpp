/*
 * Builds the one shared object on the first instance() call; both coroutines finish at once
 * without waiting on anything.
 */
#include "orvane_push_kit/push.h"

namespace orvane_push_kit {

OrvanePush &OrvanePush::instance() {
    static OrvanePush push;
    return push;
}

QCoro::Task<std::optional<PushPermissionStatus>> OrvanePush::permissionStatus() { co_return std::nullopt; }

QCoro::Task<void> OrvanePush::requestPermission() { co_return; }

} // namespace orvane_push_kit
