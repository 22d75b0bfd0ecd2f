#pragma once
// Writing the user's business card to an NFC tag. Desktops have no NFC: the
// answers are fixed.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>

namespace zelto {

class NfcBridge {
public:
    NfcBridge() = delete;

    // False on the desktop.
    static QCoro::Task<bool> isSupported();
    // Offers `card` to NFC readers; false on the desktop.
    static QCoro::Task<bool> setCard(Json card);
    // Withdraws the card; nothing to do on the desktop.
    static QCoro::Task<void> clearCard();
};

} // namespace zelto
