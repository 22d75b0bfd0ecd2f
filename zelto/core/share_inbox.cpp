/*
 * Builds the one inbox on first use; its coroutine only returns.
 */
#include "zelto/core/share_inbox.h"

namespace zelto {

ShareInbox &ShareInbox::I() {
    static ShareInbox instance;
    return instance;
}

QCoro::Task<void> ShareInbox::startIntake() { co_return; }

} // namespace zelto
