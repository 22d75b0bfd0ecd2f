/*
 * Keeps one observable flag for the current user and mirrors it in the preferences. loadedUid
 * remembers whose value was read last, so load can be called often and reads again only after the
 * user changed.
 */
#include "zelto/core/office_preferences.h"

#include "zelto/core/session.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcOffice, "zelto-office")

namespace {
qint64 &loadedUid() {
    static qint64 uid = -1;  // so that the first load always reads
    return uid;
}
} // namespace

framework::Observable<bool> &OfficePreferences::background() {
    static framework::Observable<bool> v{true};
    return v;
}

QString OfficePreferences::key(qint64 userId) { return kKeyPrefix + QString::number(userId); }

QCoro::Task<void> OfficePreferences::load() {
    const qint64 uid = Session::I().userId();
    if (uid == loadedUid()) co_return;
    loadedUid() = uid;
    // The previous user's choice must not linger when the new user has no stored value or the read
    // fails.
    background().set(true);
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        if (loadedUid() == uid) background().set(prefs.getBool(key(uid)).value_or(true));
    } catch (...) {
        qCWarning(lcOffice) << "reading the office preference failed:" << framework::describeError(std::current_exception());
    }
}

// The flag changes before the write, so observers react at once, and a failed write leaves the new
// value in force for the running process. loadedUid is not touched: a first load after this call
// still reads the store.
QCoro::Task<void> OfficePreferences::setBackground(bool v) {
    background().set(v);
    try {
        platform::Preferences::I().setBool(key(Session::I().userId()), v);
    } catch (...) {
        qCWarning(lcOffice) << "writing the office preference failed:" << framework::describeError(std::current_exception());
    }
    co_return;
}

void OfficePreferences::resetForTesting() {
    loadedUid() = -1;
    background().set(true);
}

} // namespace zelto
