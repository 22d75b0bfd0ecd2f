/*
 * Finishes each call at once with a fixed answer and keeps no card.
 */
#include "zelto/core/nfc_bridge.h"

namespace zelto {

QCoro::Task<bool> NfcBridge::isSupported() { co_return false; }

QCoro::Task<bool> NfcBridge::setCard(Json card) {
    Q_UNUSED(card);
    co_return false;
}

QCoro::Task<void> NfcBridge::clearCard() { co_return; }

} // namespace zelto
