/*
 * Draws the state of the desktop pane singleton: the panel grid, a hairline and the side panel in
 * one row, plus a host widget for a page and the placeholder for no conversation. The views keep
 * no copy of that state; each change signal makes the pane view read it again and set what is
 * visible. Page and side scopes belong to the pane, so the widgets here only borrow them: they
 * reparent a scope to show it and let it go before they are destroyed.
 */
#include "zelto/desktop/desktop_pane_view.h"

#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_panel_grid.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {

DesktopPageArea::DesktopPageArea(QString key, QWidget *parent) : QWidget(parent), key_(std::move(key)) {
    setObjectName(QStringLiteral("page-area-") + key_);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    adopt();
}

// Runs before the QWidget destructor, which deletes whatever is still a child. Detaching the scope
// keeps the page and its navigator alive for the next area with this key.
DesktopPageArea::~DesktopPageArea() {
    for (auto *scope : findChildren<DesktopPageScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->hide();
        scope->setParent(nullptr);
    }
}

// Does nothing while the pane has no page for the key or the scope already sits here. Otherwise it
// takes the scope, even from another area, since a widget has one parent at a time.
void DesktopPageArea::adopt() {
    DesktopPageScope *scope = DesktopPane::I().page(key_);
    if (!scope || scope->parentWidget() == this) return;
    scope->setParent(this);
    layout()->addWidget(scope);
    // Changing the parent hides a widget, so it has to be shown again.
    scope->show();
}

void DesktopPageArea::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The page may have been opened after construction, or another area may have taken it
    // meanwhile; each showing claims it again.
    adopt();
}

DesktopSidePanel::DesktopSidePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pane-side"));
    setFixedWidth(kWidth);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

DesktopSidePanel::~DesktopSidePanel() {
    // As with the page area, the pane's view must not be deleted along with its host.
    for (auto *scope : findChildren<DesktopSideScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->hide();
        scope->setParent(nullptr);
    }
}

void DesktopSidePanel::adopt() {
    DesktopSideScope *side = DesktopPane::I().side();
    if (!side) return;
    if (side->parentWidget() != this) {
        side->setParent(this);
        layout()->addWidget(side);
    }
    side->show();
}

DesktopEmptyPane::DesktopEmptyPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktop-empty-pane"));
    setAutoFillBackground(false);
    auto *box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignCenter);
    auto *column = new QWidget(this);
    column->setMaximumWidth(kMaxWidth);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(24, 0, 24, 0);
    col->setSpacing(0);
    auto *tile = new QLabel(QStringLiteral("Z"), column);
    tile->setObjectName(QStringLiteral("empty-pane-tile"));
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background:#2563EB;color:white;border-radius:16px;font-size:24px;font-weight:700;"));
    auto *shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(37, 99, 235, 60));
    tile->setGraphicsEffect(shadow);
    col->addWidget(tile, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto *title = new QLabel(w(QStringLiteral("pick_conversation")), column);
    title->setObjectName(QStringLiteral("empty-pane-title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color:#0F172A;font-size:16px;font-weight:600;background:transparent;"));
    col->addWidget(title);
    col->addSpacing(4);
    auto *hint = new QLabel(w(QStringLiteral("pick_conversation_hint")), column);
    hint->setObjectName(QStringLiteral("empty-pane-hint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#64748B;font-size:14px;background:transparent;"));
    col->addWidget(hint);
    box->addWidget(column);
}

void DesktopEmptyPane::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Fills the whole widget, as automatic background filling is off; the texts are transparent
    // and let this colour through.
    p.fillRect(rect(), QColor(0xF8, 0xFA, 0xFC));
}

DesktopPaneView::DesktopPaneView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktop-pane"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new DesktopPanelGrid({}, this);
    side_ = new DesktopSidePanel(this);
    sideLine_ = new QWidget(this);
    sideLine_->setFixedWidth(1);
    sideLine_->setAutoFillBackground(true);
    QPalette line = sideLine_->palette();
    line.setColor(QPalette::Window, QColor(0xE2, 0xE8, 0xF0));
    sideLine_->setPalette(line);
    layout->setSpacing(0);
    layout->addWidget(grid_, 1);
    layout->addWidget(sideLine_);
    layout->addWidget(side_);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &DesktopPaneView::sync);
    // The signal reports only later changes, so the present state is read once here.
    sync();
}

DesktopPaneView::~DesktopPaneView() = default;

// Null when the grid has no slot for `id` or the slot's room is not a chat room screen.
ChatRoomScreen *DesktopPaneView::panel(qint64 id) const {
    const PanelSlot *slot = grid_->slotOf(id);
    return slot ? qobject_cast<ChatRoomScreen *>(slot->room()) : nullptr;
}

void DesktopPaneView::sync() {
    DesktopPane &pane = DesktopPane::I();
    const bool wide = pane.wide();
    grid_->setVisible(wide);
    // The side panel, on a wide layout from its width on; the entry stays
    // open while it is hidden.
    side_->adopt();
    // With the wide flag set and a side view open, a width of 1099 shows the grid alone and 1100
    // adds the line and the side panel.
    const bool showSide = wide && pane.side() && pane.hostWidth() >= DesktopPane::kSideBySideWidth;
    side_->setVisible(showSide);
    sideLine_->setVisible(showSide);
}

} // namespace zelto
