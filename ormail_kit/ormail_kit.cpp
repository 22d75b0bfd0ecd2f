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

OrmailTheme OrmailKit::extendTheme(const OrmailTheme &host) {
    const bool dark = host.palette.color(QPalette::Window).lightness() < 128;
    QStringList families = host.font.families();
    const QString family = families.isEmpty() ? host.font.family() : families.takeFirst();
    const OrmailTheme mail = ormailTheme(kitThemeBrand(), dark, families, family);
    OrmailTheme out = host;
    out.tokens = mail.tokens;
    // One block of the kit's rules, replacing that of an earlier extension.
    static const QString open = QStringLiteral("/* ormail-kit */\n"), close = QStringLiteral("/* /ormail-kit */\n");
    QString sheet = host.styleSheet;
    if (const qsizetype a = sheet.indexOf(open), b = sheet.indexOf(close); a >= 0 && b > a)
        sheet.remove(a, b + close.size() - a);
    out.styleSheet = sheet + open + elevatedButtonStyle(*mail.tokens, family) + close;
    return out;
}

} // namespace ormail_kit
