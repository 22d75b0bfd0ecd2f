// The desktop panel grid in the signed-in client: the empty grid, three
// panels with the focus frame, the hints of a drop beside, a swap and a dock,
// the attention frame, a stacked shape with its dividers and a maximised panel.

#include "tools/screenshots/shots.h"

#include "orvane_whats_new/orvane_whats_new.h"
#include "zelto/core/kit_instances.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/desktop/desktop_panel_grid.h"

#include <QScopeGuard>

#include <utility>

namespace shots {

void shootPanelGrid(Shooter &shots, const QString &email, const QString &password) {
    const Size wide{"wide", 1900, 1000};
    // The release notes would open over the panels: this client has offered them already.
    orvane_whats_new::OrvaneWhatsNew &notes = zelto::whatsNew();
    const bool notesOffered = std::exchange(notes.shownThisRun, true);
    const auto restoreNotes = qScopeGuard([&notes, notesOffered] { notes.shownThisRun = notesOffered; });
    auto app = signedInApp(shots, wide.width, wide.height, email, password, "the conversations");
    if (!app) return;
    zelto::DesktopPane &pane = zelto::DesktopPane::I();
    auto *grid = app->findChild<zelto::DesktopPanelGrid *>();
    if (!grid) return shots.fail(QStringLiteral("the panel grid did not show"));
    pumpUntil([] { return false; }, 500ms);
    while (!pane.panels().isEmpty()) pane.closeFocused();
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-empty"));

    QList<qint64> ids;
    for (const zelto::Conversation &c : zelto::ChatController::I().conversations.value())
        if (ids.size() < 5) ids << c.id;
    if (ids.size() < 5) return shots.fail(QStringLiteral("the demo has fewer than five conversations"));
    pane.open(ids[0]);
    (void)pane.openBeside(ids[1]);
    (void)pane.openBeside(ids[2]);
    pane.focus(ids[1]);
    pumpUntil([] { return false; }, 800ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-three"));

    const QRectF middle = grid->rects().value(1);
    grid->hover(std::pair{ids[3], middle.center()});
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-drop-beside"));
    grid->hover(std::pair{ids[0], middle.center()});
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-drop-swap"));
    grid->hover(std::pair{ids[3], QPointF(middle.center().x(), middle.bottom() - 40)});
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-drop-dock"));
    grid->dropAt(ids[3], QPointF(middle.center().x(), middle.bottom() - 40));
    grid->hover(std::nullopt);
    pumpUntil([] { return false; }, 600ms);
    pane.bumpAttention(ids[0], 3);
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-stacked-attention"));

    pane.toggleMaximize(ids[1]);
    pumpUntil([] { return false; }, 500ms);
    shots.shoot(app.get(), wide, QStringLiteral("panel-grid-maximised"));
    pane.toggleMaximize(ids[1]);
    while (!pane.panels().isEmpty()) pane.closeFocused();
    pumpEvents();
    signOutAndClose(shots, app);
}

} // namespace shots
