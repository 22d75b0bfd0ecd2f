#pragma once
// A start that does not wait for the stored session: a user who was signed
// out when the program last ran gets the login screen at once, and the secure
// store is read after it is shown.

#include <QCoro/QCoroTask>

namespace zelto {

// Whether the preferences name a signed-in user: false after a sign-out and
// on a first run.
bool sessionUserStored();

// Session::load() for a start that did not wait for it (the login screen is
// shown already): a stored session it finds is announced as a late answer of
// the secure store is (changed, then restored), unless the user signed in or
// out meanwhile.
QCoro::Task<void> loadSessionAfterStart();

} // namespace zelto
