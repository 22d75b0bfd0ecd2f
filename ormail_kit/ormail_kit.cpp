#include "ormail_kit/ormail_kit.h"

namespace ormail_kit {

// The mail client keeps no session of its own in this build: nothing to
// sign out on the server and nothing to wipe.
QCoro::Task<void> OrmailKit::signOut() { co_return; }

bool OrmailKit::signedIn() { return false; }

MailTheme OrmailKit::extendTheme(const QPalette &host) {
    MailTheme t;
    t.palette = host;
    t.brand = host.color(QPalette::Highlight);
    t.dark = host.color(QPalette::Window).lightness() < 128;
    return t;
}

} // namespace ormail_kit
