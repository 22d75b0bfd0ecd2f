/*
 * Connects the room's list, header strips and stores with MessageActions, and redraws as few rows
 * as it can. Selection, search and translation changes arrive as signals or store notifications;
 * each handler compares the new state with the shown... members, which record what the rows were
 * last drawn with, invalidates the rows that differ and then stores the new state. The handlers
 * must therefore update those members whenever they invalidate, or the next comparison starts from
 * the wrong state. Bubbles fetch their highlight and translation through decorate when their
 * parameters are built.
 */
#include "zelto/screens/chat_room/message_actions_room.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/widgets/message_translation.h"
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
    // The id is captured by value and the room through a guarded pointer, so the reply target is
    // still recorded when the room or its composer is gone; just the focus is skipped.
    actions_->routes.reply = [id, guard](const Message &m) {
        ChatController::I().replyTargets.insert(id, m);
        if (guard && guard->composer()) guard->composer()->focus();
    };

    // Each insertion advances the index first, which fixes the order: with the header at 0, the
    // selection header gets 1, the search bar 2 and the banner 3.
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
    // The dots ask for repaints through this callback, so it holds a guarded pointer and does
    // nothing once the list is gone.
    QPointer<ChatListView> list(room->list());
    dots_ = std::make_unique<SelectDots>([list] {
        if (list) list->viewport()->update();
    });
    g.dotLook = [this](const Message &m) { return dots_->look(m.id, actions_->isSelected(m.id)); };
    // The list gets a plain pointer; gestures_ keeps the ownership, so it has to outlive the
    // list's use of it.
    room->list()->rowGestures = gestures_.get();
    // Escape is the back action while selecting.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), room, [this] { handleBack(); }, Qt::WidgetWithChildrenShortcut);
    // Enabled by selectionChanged while something is selected; otherwise Escape stays free for
    // other widgets.
    escape_->setEnabled(false);
    // The snapshot is taken before listening, so the first notification is compared with the
    // states known now and does not touch every translated row.
    shownStates_ = TranslationStore::I().states.value();
    TranslationStore::I().states.listen(this, [this](const auto &) { translationsChanged(); });
    // A changed setting may show, hide or start translations in every row.
    TranslationPrefs::I().changes().listen(this, [this](const auto &) {
        if (!room_) return;
        room_->list()->invalidateAll();
        room_->list()->viewport()->update();
    });
    connect(room->list(), &ChatListView::translationRequested, this,
            [this](const Message &m) { MessageTranslation::tap(actions_->conversationId(), m); });
    // Feeds the banner and the search with the messages that were in the list before the room was
    // set up.
    messagesChanged();
}

void RoomActions::translationsChanged() {
    if (!room_) return;
    // Only the rows of this conversation's messages whose state changed.
    const QHash<QString, TranslationState> now = TranslationStore::I().states.value();
    // The colon belongs to the prefix: without it conversation 12 would also match the keys of
    // conversation 123. A key starting "12:345" leads to the row "m:345", and the set merges
    // several keys of one message.
    const QString mine = QString::number(actions_->conversationId()) + u':';
    QSet<QString> rows;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.key().startsWith(mine) && shownStates_.value(it.key()) != it.value())
            rows.insert(QStringLiteral("m:") + it.key().section(u':', 1, 1));
    shownStates_ = now;
    for (const QString &key : rows) room_->list()->invalidate(key);
    if (!rows.isEmpty()) room_->list()->viewport()->update();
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
    // A selection that survives the pruning refreshes its header even if no id was dropped,
    // because an edited or deleted message can change whether copy and download are offered.
    if (actions_->selecting()) selectionChanged();
}

void RoomActions::requestActions(const Message &m) {
    if (actions_->selecting()) {
        actions_->toggleSelect(m);
        return;
    }
    framework::detach(actions_->open(m), QStringLiteral("message actions"));
}

bool RoomActions::showsSingles() const {
    // isHidden is the bar's own flag, unlike isVisible, so a search stays in force here while the
    // whole room is covered or not shown.
    return actions_->selecting() || (search_ && !search_->isHidden() && !search_->trimmedQuery().isEmpty());
}

// Called on every selection and search change, but it signals just when the answer flips. Moving
// from searching to selecting keeps the messages single and emits nothing. The flag is set before
// the signal, so a slot that calls back in finds it settled.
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
        // The handlers read the selection when clicked, not now. Copy and download are left unset
        // when no selected message suits them.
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
    // The dots of the messages that changed move to their new look.
    if (selecting) {
        // Marks just the difference. With {5, 7} drawn and {7, 9} selected, 9 turns on, 5 turns
        // off and 7 is left alone.
        const QSet<qint64> &now = actions_->selectedIds();
        for (qint64 id : now)
            if (!shownSelected_.contains(id)) dots_->changed(id, true);
        for (qint64 id : std::as_const(shownSelected_))
            if (!now.contains(id)) dots_->changed(id, false);
        shownSelected_ = now;
    } else {
        dots_->settle();
        // Forgetting the drawn ids makes the next selection count all its messages as newly
        // selected.
        shownSelected_.clear();
    }
    if (QWidget *header = room_->header()) header->setVisible(!selecting);
    selectionHeader_->setVisible(selecting);
    escape_->setEnabled(selecting);
    // Entering or leaving selection changes every row's gutter.
    if (selecting != wasSelecting_) room_->list()->invalidateAll();
    wasSelecting_ = selecting;
    // Needed even when no row was invalidated: toggling one more message changes its look but not
    // its layout.
    room_->list()->viewport()->update();
}

// Runs for each bubble being built, so an automatic translation is scheduled for messages that get
// a bubble, not for the whole history. Album bubbles get no translation. With no current match the
// optional key is empty and equals no message key.
void RoomActions::decorate(BubbleParams &params) const {
    const QString q = search_->isVisible() ? search_->trimmedQuery() : QString();
    params.searchQuery = q;
    params.isSearchHit = !q.isEmpty() && search_->currentKey() == params.message.key();
    if (params.album.isEmpty()) {
        params.translation = MessageTranslation::of(actions_->conversationId(), params.message);
        MessageTranslation::scheduleAuto(actions_->conversationId(), params.message);
    }
}

void RoomActions::searchChanged() {
    if (!room_) return;
    noteSingles();
    const QString q = search_->isVisible() ? search_->trimmedQuery() : QString();
    const std::optional<QString> hit = q.isEmpty() ? std::nullopt : search_->currentKey();
    const QStringList matched = q.isEmpty() ? QStringList() : search_->matchKeys();
    // Same query and same hit: new messages may still have changed the matches, so the list is
    // kept for the next comparison, but the view is not scrolled. Otherwise each arriving message
    // would pull the user back to the hit.
    if (q == shownQuery_ && hit == shownHit_) {
        shownMatchKeys_ = matched;
        return;
    }
    // Only rows whose highlight changes are laid out again: the matches of the
    // old and of the new query, and the old and the new current hit.
    const QStringList touched = touchedSearchRows(shownQuery_, shownMatchKeys_, shownHit_, q, matched, hit);
    shownQuery_ = q;
    shownHit_ = hit;
    shownMatchKeys_ = matched;
    ChatListView *list = room_->list();
    // Past a screenful or two, laying every row out again when it is drawn costs less.
    if (touched.size() > kTouchedRowsAtOnce) {
        list->invalidateAll();
    } else {
        const QSet<QString> rows(touched.cbegin(), touched.cend());
        for (const QString &key : rows) list->invalidate(key);
    }
    list->viewport()->update();
    // Comes after the invalidation, since the positions it reads depend on the new layout.
    scrollToHit();
}

void RoomActions::scrollToHit() {
    if (!shownHit_) return;
    ChatListView *list = room_->list();
    const int row = list->model()->rowOf(*shownHit_);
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
        // A larger offset moves the content down. With the view's centre at y 300 and the row's at
        // -100, the offset grows by 400 and the row lands in the middle.
        list->setOffset(list->offset() + (view.center().y() - r.center().y()));
    }
}

bool RoomActions::handleBack() { return actions_->handleBack(); }

// Going from "an" with matches a, b to "ann" with match b returns a, b, b plus the hits, as each
// match needs its highlight redrawn. Going from "an" to "AN" with the same matches and the same
// hit returns nothing.
QStringList touchedSearchRows(const QString &oldQuery, const QStringList &oldKeys, const std::optional<QString> &oldHit,
                              const QString &newQuery, const QStringList &newKeys, const std::optional<QString> &newHit) {
    QStringList out;
    // The bubbles find the query regardless of case: a query that differs only
    // in case draws the same highlights, and only the rows that gained or lost
    // the match (and a moved hit) change.
    const bool sameHighlights = oldQuery.compare(newQuery, Qt::CaseInsensitive) == 0;
    if (!sameHighlights) {
        out.reserve(oldKeys.size() + newKeys.size() + 2);
        out << oldKeys << newKeys;
    } else if (oldKeys != newKeys) {
        const QSet<QString> before(oldKeys.cbegin(), oldKeys.cend());
        const QSet<QString> after(newKeys.cbegin(), newKeys.cend());
        for (const QString &k : oldKeys)
            if (!after.contains(k)) out << k;
        for (const QString &k : newKeys)
            if (!before.contains(k)) out << k;
    }
    // A moved hit touches two rows: the old one loses the current-hit look and the new one gains
    // it. An absent hit adds no key.
    if (!sameHighlights || oldHit != newHit)
        for (const std::optional<QString> *h : {&oldHit, &newHit})
            if (*h) out << **h;
    return out;
}

// Works as a toggle. After opening, the highlights are refreshed directly, so text the bar already
// holds is shown without waiting for a keystroke.
void RoomActions::showSearch() {
    if (search_->isVisible()) {
        search_->close();
        return;
    }
    search_->open();
    searchChanged();
}

} // namespace zelto
