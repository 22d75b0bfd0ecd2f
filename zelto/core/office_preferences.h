#pragma once
// Whether the live office keeps running while the user is on another tab:
// one boolean per user in the preferences ("zelto.office.background." and the
// user id; absent means true).

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelto {

class OfficePreferences {
public:
    OfficePreferences() = delete;

    static inline const QString kKeyPrefix = QStringLiteral("zelto.office.background.");

    // Keep the office running in the background; true at start.
    static framework::Observable<bool> &background();
    // The key of `userId` (0 when nobody is signed in).
    static QString key(qint64 userId);

    // Reads the current user's value; nothing when that user is loaded already.
    static QCoro::Task<void> load();
    // Shows `v` at once and stores it for the current user.
    static QCoro::Task<void> setBackground(bool v);

    // Tests: back to the initial state (no user loaded).
    static void resetForTesting();
};

} // namespace zelto
