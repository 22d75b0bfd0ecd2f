// The calls page of the signed-in demo client: the grouped history with a
// call chosen beside it (wide), the list alone and the pushed detail
// (narrow), and the new-call picker.

#include "tools/screenshots/shots.h"

#include "zelto/calls/call_picker.h"
#include "zelto/calls/calls_screen.h"
#include "zelto/calls/calls_state.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/core/kit_instances.h"
#include "zelto/screens/home/home_shell.h"

#include "orvane_whats_new/orvane_whats_new.h"

#include <QListView>
#include <QScopeGuard>
#include <QToolButton>

namespace shots {

// Walks one signed-in window through the calls page, first wide and then resized to narrow, so
// both layouts come from the same session and records. Each step starts an action and then polls
// the visible state before shooting, with a short pause for painting. The steps build on each
// other: the list must be loaded before a call is selected, and the picker is popped before the
// window shrinks. Signing out comes last.
void shootCallHistory(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size wide{"wide", 1600, 900}, narrow{"narrow", 420, 780};
    // The release notes would open over the page: this client has offered them already.
    orvane_whats_new::OrvaneWhatsNew &notes = zelto::whatsNew();
    // Set before the client starts, so the flag already holds when the home shell comes up. The
    // guard below puts the old value back on every way out, early returns included.
    const bool notesOffered = std::exchange(notes.shownThisRun, true);
    const auto restoreNotes = qScopeGuard([&notes, notesOffered] { notes.shownThisRun = notesOffered; });
    auto app = signedInApp(shots, wide.width, wide.height, email, password, "the calls page");
    if (!app) return;
    zelto::MenuItemData item;
    item.key = QStringLiteral("calls");
    item.target = QStringLiteral("screen:calls");
    app->findChild<zelto::HomeShell *>()->openTarget(item);
    zelto::CallsScreen *screen = nullptr;
    // Also assigns screen, which is usable only once this wait has succeeded. Asking for 30
    // records fills the list and covers the first() and at(1) lookups below.
    const auto listed = [&] {
        screen = app->findChild<zelto::CallsScreen *>();
        return screen && screen->isVisible() && !screen->state()->loading() && screen->state()->records().size() >= 30;
    };
    if (!pumpUntil(listed, 30s)) return shots.fail(QStringLiteral("the calls page listed no calls"));
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("calls"));

    const zelto::CallRecord first = screen->state()->records().first();
    framework::detach(screen->select(first));
    // The selection alone is not enough: the details of the other party load separately.
    if (!pumpUntil([&] { return screen->state()->selected() && !screen->state()->partyLoading(); }, 30s))
        return shots.fail(QStringLiteral("the calls page showed no detail"));
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("calls-detail"));

    app->findChild<QToolButton *>(QStringLiteral("calls-new"))->click();
    if (!pumpUntil([&] { return app->findChild<zelto::CallPicker *>() != nullptr; }, 30s))
        return shots.fail(QStringLiteral("the new-call picker did not open"));
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("calls-picker"));
    if (auto *nav = framework::Navigator::root()) nav->pop();
    pumpEvents();

    app->resize(narrow.width, narrow.height);
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), narrow, QStringLiteral("calls"));
    if (auto *page = zelto::DesktopPane::I().currentPage()) {
        // Takes the second record, as the first is already selected from the wide pass.
        framework::detach(screen->select(screen->state()->records().at(1)));
        // In the narrow layout the detail is pushed on the page's own navigator, so a depth above
        // 1 shows that it arrived.
        if (pumpUntil([&] { return page->navigator()->depth() > 1; }, 30s)) {
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(app.get(), narrow, QStringLiteral("calls-detail"));
            page->navigator()->popToFirst();
        } else {
            shots.fail(QStringLiteral("the narrow calls page pushed no detail"));
        }
    }
    pumpEvents();
    zelto::DesktopPane::I().closePage();
    signOutAndClose(shots, app);
}

} // namespace shots
