#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/app_state.h"

namespace ormail_kit {

QCoro::Task<void> OrmailKit::start(OrmailHost *host) { return AppState::I().startEmbedded(host); }

QCoro::Task<void> OrmailKit::signOut() {
    AppState &state = AppState::I();
    if (state.host() && state.token()) {
        // The server sign-out goes on after the wait; the session generation
        // that the wipe raises keeps its late steps off a new sign-in.
        const auto run = SharedRun<void>::start(state.signOut());
        co_await run.waitFor(std::chrono::milliseconds(kSignOutLimitMs));
    }
    co_await AppState::I().wipeEmbedded();
}

bool OrmailKit::signedIn() { return AppState::I().signedIn(); }

MailTheme OrmailKit::extendTheme(const QPalette &host) {
    MailTheme t;
    t.palette = host;
    t.brand = host.color(QPalette::Highlight);
    t.dark = host.color(QPalette::Window).lightness() < 128;
    return t;
}

} // namespace ormail_kit
