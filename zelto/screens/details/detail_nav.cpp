/*
 * Closes a detail screen by popping its route or by closing the desktop side panel, whichever
 * holds it. When a conversation follows, its callback runs after the closing, from a copy, since
 * the original may belong to the closed screen.
 */
#include "zelto/screens/details/detail_nav.h"

#include "framework/navigator.h"
#include "zelto/desktop/desktop_pane.h"

namespace zelto {

namespace {
bool isSideView(const QWidget *screen) {
    const DesktopSideScope *side = DesktopPane::I().side();
    return side && side->view() == screen;
}
} // namespace

bool closeDetailScreen(QWidget *screen, const QVariant &result) {
    if (!screen) return false;
    // Only the top page is popped; for a covered screen, pop() would remove the page above it.
    if (auto *nav = framework::Navigator::of(screen); nav && nav->currentPage() == screen && nav->canPop())
        return nav->pop(result);
    if (isSideView(screen)) {
        DesktopPane::I().closeSide();
        return true;
    }
    return false;
}

void closeAndOpenConversation(QWidget *screen, const OpenConversationFn &open, qint64 conversationId) {
    const OpenConversationFn keep = open;  // the screen may go with the pop
    closeDetailScreen(screen, QVariant::fromValue(conversationId));
    if (keep) keep(conversationId);
}

void backToFirstRoute(QWidget *screen) {
    if (!screen) return;
    if (isSideView(screen)) {
        DesktopPane::I().closeSide();
        return;
    }
    if (auto *nav = framework::Navigator::of(screen)) nav->popToFirst();
}

} // namespace zelto
