/*
 * Each accessor hands out one process-wide key, created on its first call.
 */
#include "zelto/widgets/toast.h"

namespace zelto {

const NavigatorKey &navigatorKey() {
    static const NavigatorKey key;
    return key;
}

const MessengerKey &messengerKey() {
    static const MessengerKey key;
    return key;
}

} // namespace zelto
