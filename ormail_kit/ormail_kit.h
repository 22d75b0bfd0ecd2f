#pragma once
// The embedded mail client as its host sees it: starting it for the host,
// signing it out with the host's session and extending the host's look with
// the mail client's own.

#include "ormail_kit/ormail_host.h"
#include "ormail_kit/src/core/theme.h"

#include <QCoro/QCoroTask>

namespace ormail_kit {

class OrmailKit {
public:
    static constexpr int kSignOutLimitMs = 6000;

    // Runs the kit's start for `host` once per session (later calls join it):
    // the stored mail session of the same host user, else a ticket sign-in.
    static QCoro::Task<void> start(OrmailHost *host);
    // When the mail client is embedded and signed in, signs out on the mail
    // server (waiting at most 6 s, errors ignored); wipes the embedded session
    // in any case. The host's owner and tickets must still answer meanwhile.
    static QCoro::Task<void> signOut();
    // Whether an embedded mail session with a known user exists.
    static bool signedIn();

    // A copy of the host's theme carrying the mail tokens (any earlier ones
    // replaced) and the kit's elevated-button style; the rest stays the host's.
    static OrmailTheme extendTheme(const OrmailTheme &host);
};

} // namespace ormail_kit
