#include "zelto/desktop/desktop_pane_view.h"

#include "zelto/screens/chat_room/chat_room_header_panel.h"

#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/panel_arrangement.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include "zelto/widgets/toast.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelto {

DesktopPageArea::DesktopPageArea(QString key, QWidget *parent) : QWidget(parent), key_(std::move(key)) {
    setObjectName(QStringLiteral("page-area-") + key_);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    adopt();
}

DesktopPageArea::~DesktopPageArea() {
    for (auto *scope : findChildren<DesktopPageScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->hide();
        scope->setParent(nullptr);
    }
}

void DesktopPageArea::adopt() {
    DesktopPageScope *scope = DesktopPane::I().page(key_);
    if (!scope || scope->parentWidget() == this) return;
    scope->setParent(this);
    layout()->addWidget(scope);
    scope->show();
}

void DesktopPageArea::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    adopt();
}

DesktopSidePanel::DesktopSidePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pane-side"));
    setFixedWidth(kWidth);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

DesktopSidePanel::~DesktopSidePanel() {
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

DesktopPaneView::DesktopPaneView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktop-pane"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panels_ = new QWidget(this);
    panels_->setObjectName(QStringLiteral("pane-panels"));
    auto *panelRow = new QHBoxLayout(panels_);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(1);
    side_ = new DesktopSidePanel(this);
    sideLine_ = new QWidget(this);
    sideLine_->setFixedWidth(1);
    sideLine_->setAutoFillBackground(true);
    QPalette line = sideLine_->palette();
    line.setColor(QPalette::Window, QColor(0xE2, 0xE8, 0xF0));
    sideLine_->setPalette(line);
    layout->setSpacing(0);
    layout->addWidget(panels_, 1);
    layout->addWidget(sideLine_);
    layout->addWidget(side_);
    setAcceptDrops(true);
    // A message from someone else in a panel the user does not look at marks it.
    newMessages_ = ChatController::I().messageCreated.listen([](qint64 id) {
        DesktopPane &pane = DesktopPane::I();
        if (!pane.panels().contains(id)) return;
        const auto list = ChatController::I().messagesFor(id);
        const QList<Message> &messages = list->value();
        if (!messages.isEmpty() && messages.last().isMine) return;
        pane.bumpAttention(id, 1);
    });
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &DesktopPaneView::sync);
    sync();
}

PanelDrop DesktopPaneView::planDrop(QPoint at, qint64 id) const {
    const DesktopPane &pane = DesktopPane::I();
    QList<QRect> rects;
    for (qint64 panel : pane.panels()) {
        const ChatRoomScreen *room = rooms_.value(panel);
        rects << (room ? QRect(room->mapTo(this, QPoint(0, 0)), room->size()) : QRect());
    }
    return planPanelDrop(pane.panels(), rects, panels_->geometry(), at, id);
}

void DesktopPaneView::dragEnterEvent(QDragEnterEvent *event) {
    if (PanelDragData::fromMime(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DesktopPaneView::dragMoveEvent(QDragMoveEvent *event) {
    if (PanelDragData::fromMime(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DesktopPaneView::dropEvent(QDropEvent *event) {
    const std::optional<PanelDragData> data = PanelDragData::fromMime(event->mimeData());
    if (!data || !DesktopPane::I().desktopLayout()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const PanelDrop plan = planDrop(event->position().toPoint(), data->conversationId);
    if (const auto refusal = DesktopPane::I().drop(data->conversationId, plan)) toast(*refusal);
}

DesktopPaneView::~DesktopPaneView() = default;

void DesktopPaneView::sync() {
    DesktopPane &pane = DesktopPane::I();
    const bool wide = pane.desktopLayout();

    // Panels: a room per open conversation, in panel order.
    auto *row = static_cast<QHBoxLayout *>(panels_->layout());
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        if (!pane.panels().contains(it.key()) || !wide) {
            if (it.value()) it.value()->deleteLater();
            if (it.value()) it.value()->hide();
            it = rooms_.erase(it);
        } else {
            ++it;
        }
    }
    if (wide) {
        for (qint64 id : pane.panels()) {
            QPointer<ChatRoomScreen> &room = rooms_[id];
            if (!room) {
                room = new ChatRoomScreen(id, true, panels_);
                room->installEventFilter(this);
                for (QWidget *child : room->findChildren<QWidget *>()) child->installEventFilter(this);
            }
            row->removeWidget(room);
            row->addWidget(room, 1);
            room->setProperty("focused", pane.focused() == id);
            room->show();
            // panel header: a maximised panel is shown alone
            if (!PanelControls::I().showsPanel(id)) room->hide();
        }
    }

    panels_->setVisible(wide);

    // The side panel, on a wide layout from its width on; the entry stays
    // open while it is hidden.
    side_->adopt();
    const bool showSide = wide && pane.side() && pane.layoutWidth() >= DesktopPane::kSideBySideWidth;
    side_->setVisible(showSide);
    sideLine_->setVisible(showSide);
}

bool DesktopPaneView::eventFilter(QObject *watched, QEvent *event) {
    // panel header: a press on a panel's close button does not focus that panel
    if (PanelControls::I().pressSkipsFocus(watched, event)) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        for (auto it = rooms_.cbegin(); it != rooms_.cend(); ++it) {
            const QWidget *room = it.value();
            if (room && (watched == room || room->isAncestorOf(qobject_cast<QWidget *>(watched)))) {
                DesktopPane::I().focus(it.key());
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopPaneView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    DesktopPane::I().setCapacity(PanelArrangement::capacityFor(QSizeF(size())));
}

} // namespace zelto
