#include "zelto/desktop/desktop_pane_view.h"

#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelto {

DesktopPaneView::DesktopPaneView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktop-pane"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panels_ = new QWidget(this);
    panels_->setObjectName(QStringLiteral("pane-panels"));
    auto *panelRow = new QHBoxLayout(panels_);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(1);
    pages_ = new QWidget(this);
    pages_->setObjectName(QStringLiteral("pane-pages"));
    auto *pageBox = new QVBoxLayout(pages_);
    pageBox->setContentsMargins(0, 0, 0, 0);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("pane-side"));
    side_->setMinimumWidth(320);
    auto *sideBox = new QVBoxLayout(side_);
    sideBox->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panels_, 1);
    layout->addWidget(pages_, 1);
    layout->addWidget(side_);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, &DesktopPaneView::sync);
    sync();
}

DesktopPaneView::~DesktopPaneView() {
    for (auto *scope : pages_->findChildren<DesktopPageScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->hide();
        scope->setParent(nullptr);
    }
    for (auto *scope : side_->findChildren<DesktopSideScope *>(QString(), Qt::FindDirectChildrenOnly)) {
        scope->hide();
        scope->setParent(nullptr);
    }
}

bool DesktopPaneView::hasContent() const {
    const DesktopPane &pane = DesktopPane::I();
    return pane.currentPage() || (pane.desktopLayout() && (!pane.panels().isEmpty() || pane.side()));
}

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
        }
    }

    // The page area: the current page shown, the others kept hidden.
    DesktopPageScope *current = pane.currentPage();
    for (auto *scope : pages_->findChildren<DesktopPageScope *>(QString(), Qt::FindDirectChildrenOnly))
        if (scope != current) scope->hide();
    if (current) {
        if (current->parentWidget() != pages_) {
            current->setParent(pages_);
            pages_->layout()->addWidget(current);
        }
        current->show();
    }
    pages_->setVisible(current != nullptr);
    panels_->setVisible(!current && wide);

    // The side panel, on a wide layout only.
    if (DesktopSideScope *side = pane.side()) {
        if (side->parentWidget() != side_) {
            side->setParent(side_);
            side_->layout()->addWidget(side);
        }
        side->show();
    }
    side_->setVisible(wide && pane.side());
}

bool DesktopPaneView::eventFilter(QObject *watched, QEvent *event) {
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
    DesktopPane::I().setCapacity(DesktopPane::capacityFor(size()));
}

} // namespace zelto
