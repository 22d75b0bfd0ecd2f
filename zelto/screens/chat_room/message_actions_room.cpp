#include "zelto/screens/chat_room/message_actions_room.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/pinned_banner.h"
#include "zelto/screens/chat_room/room_search.h"
#include "zelto/screens/chat_room/selection_header.h"
#include "zelto/screens/chat_room/swipe_reply.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/task.h"

#include <QShortcut>
#include <QVBoxLayout>

namespace zelto {

RoomActions::RoomActions(ChatRoomScreen *room, QVBoxLayout *layout)
    : QObject(room), room_(room), gestures_(std::make_unique<RowGestures>()) {
    actions_ = new MessageActions(room, room->conversationId());
    const qint64 id = room->conversationId();
    QPointer<ChatRoomScreen> guard(room);
    actions_->routes.reply = [id, guard](const Message &m) {
        ChatController::I().replyTargets.insert(id, m);
        if (guard && guard->composer()) guard->composer()->focus();
    };

    int at = layout->indexOf(room->header());
    selectionHeader_ = new SelectionHeader(room);
    selectionHeader_->hide();
    layout->insertWidget(++at, selectionHeader_);
    search_ = new RoomSearchBar(room);
    search_->hide();
    layout->insertWidget(++at, search_);
    banner_ = new PinnedBanner(room);
    layout->insertWidget(++at, banner_);

    connect(actions_, &MessageActions::selectionChanged, this, &RoomActions::selectionChanged);
    connect(search_, &RoomSearchBar::changed, this, &RoomActions::searchChanged);
    connect(banner_, &PinnedBanner::clicked, this, [this](const Message &m) {
        framework::detach(actions_->open(m), QStringLiteral("message actions"));
    });
    connect(room, &ChatRoomScreen::actionsRequested, this, &RoomActions::requestActions);

    RowGestures &g = *gestures_;
    g.swipeEnabled = [](const Message &m) { return m.id >= 1 && !m.isNotification() && !m.isSystemLine(); };
    g.onReply = [this](const Message &m) { actions_->reply(m); };
    g.selecting = [this] { return actions_->selecting(); };
    g.selectable = [](const Message &m) { return MessageActions::selectable(m); };
    g.selected = [this](const Message &m) { return actions_->isSelected(m.id); };
    g.onToggle = [this](const Message &m) { actions_->toggleSelect(m); };
    room->list()->rowGestures = gestures_.get();
    // Escape is the back action while selecting.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), room, [this] { handleBack(); }, Qt::WidgetWithChildrenShortcut);
    escape_->setEnabled(false);
    messagesChanged();
}

// The list goes before this (it was made first), so it never sees the gestures gone.
RoomActions::~RoomActions() = default;

QList<Message> RoomActions::current() const {
    return ChatController::I().messagesFor(actions_->conversationId())->value();
}

void RoomActions::messagesChanged() {
    const QList<Message> messages = current();
    banner_->setMessages(messages);
    search_->setMessages(messages);
    actions_->pruneSelection();
    if (actions_->selecting()) selectionChanged();
}

void RoomActions::requestActions(const Message &m) {
    if (actions_->selecting()) {
        actions_->toggleSelect(m);
        return;
    }
    framework::detach(actions_->open(m), QStringLiteral("message actions"));
}

bool RoomActions::showsSingles() const { return actions_->selecting() || (search_ && !search_->isHidden()); }

void RoomActions::noteSingles() {
    if (showsSingles() == singles_) return;
    singles_ = !singles_;
    emit singlesChanged();
}

void RoomActions::selectionChanged() {
    if (!room_) return;
    noteSingles();
    const bool selecting = actions_->selecting();
    if (selecting) {
        SelectionHeader::Actions a;
        a.onCancel = [this] { actions_->clearSelection(); };
        a.onDelete = [this] {
            framework::detach(actions_->deleteMessages(actions_->selectedMessages()), QStringLiteral("delete"));
        };
        if (actions_->selectionCopyable()) a.onCopy = [this] { actions_->copySelected(); };
        if (actions_->selectionDownloadable())
            a.onDownloadAll = [this] { framework::detach(actions_->downloadSelected(), QStringLiteral("download all")); };
        selectionHeader_->set(static_cast<int>(actions_->selectedIds().size()), std::move(a));
    }
    if (QWidget *header = room_->header()) header->setVisible(!selecting);
    selectionHeader_->setVisible(selecting);
    escape_->setEnabled(selecting);
    // Entering or leaving selection changes every row's gutter.
    if (selecting != wasSelecting_) room_->list()->invalidateAll();
    wasSelecting_ = selecting;
    room_->list()->viewport()->update();
}

void RoomActions::decorate(BubbleParams &params) const {
    const QString q = search_->isVisible() ? search_->trimmedQuery() : QString();
    params.searchQuery = q;
    params.isSearchHit = !q.isEmpty() && search_->currentId() == params.message.id && params.message.id > 0;
}

void RoomActions::searchChanged() {
    if (!room_) return;
    noteSingles();
    const QString q = search_->isVisible() ? search_->trimmedQuery() : QString();
    const std::optional<qint64> hit = q.isEmpty() ? std::nullopt : search_->currentId();
    if (q == shownQuery_ && hit == shownHit_) return;
    // Only rows whose highlight changes are laid out again: those holding the
    // old or the new query, and the old and the new current hit.
    const QString oldLower = shownQuery_.toLower(), newLower = q.toLower();
    QStringList keys;
    for (const ChatListItem &item : room_->list()->model()->items()) {
        if (item.kind != ChatListItem::Kind::Message) continue;
        const Message &m = item.message;
        const bool touched = (q != shownQuery_ && ((!oldLower.isEmpty() && m.body.toLower().contains(oldLower)) ||
                                                   (!newLower.isEmpty() && m.body.toLower().contains(newLower)))) ||
                             (m.id > 0 && (m.id == shownHit_ || m.id == hit));
        if (touched) keys << item.key;
    }
    shownQuery_ = q;
    shownHit_ = hit;
    for (const QString &key : keys) room_->list()->invalidate(key);
    room_->list()->viewport()->update();
    scrollToHit();
}

void RoomActions::scrollToHit() {
    if (!shownHit_) return;
    ChatListView *list = room_->list();
    const QString key = QStringLiteral("m:") + QString::number(*shownHit_);
    const int row = list->model()->rowOf(key);
    if (row < 0) return;
    // Bring the hit's row into the middle of the view when it is not fully shown.
    for (int pass = 0; pass < 3; ++pass) {
        const QRect r = list->rowRect(row);
        const QRect view = list->viewport()->rect();
        if (!r.isEmpty() && view.contains(r)) return;
        if (r.isEmpty()) {
            // Not laid out yet: step towards it by a page.
            list->setOffset(list->offset() + view.height());
            continue;
        }
        list->setOffset(list->offset() + (view.center().y() - r.center().y()));
    }
}

bool RoomActions::handleBack() { return actions_->handleBack(); }

void RoomActions::showSearch() {
    if (search_->isVisible()) {
        search_->close();
        return;
    }
    search_->open();
    searchChanged();
}

} // namespace zelto
