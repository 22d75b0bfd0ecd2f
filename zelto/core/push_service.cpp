#include "zelto/core/push_service.h"

namespace zelto {

PushService &PushService::I() {
    static PushService *instance = new PushService();
    return *instance;
}

QCoro::Task<void> PushService::signOut() { co_return; }

} // namespace zelto
