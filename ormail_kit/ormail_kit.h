#pragma once
// The embedded mail client as its host sees it: starting it for the host,
// signing it out with the host's session and extending the host's look with
// the mail client's own.

#include "ormail_kit/ormail_host.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPalette>

namespace ormail_kit {

// The host's palette with the mail client's design tokens.
struct MailTheme {
    QPalette palette;
    QColor brand;
    QColor accent = QColor(0x0D, 0x6E, 0xFD);
    bool dark = false;
};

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

    static MailTheme extendTheme(const QPalette &host);
};

} // namespace ormail_kit
