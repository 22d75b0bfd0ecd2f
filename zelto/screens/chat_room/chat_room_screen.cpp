#include "zelto/screens/chat_room/chat_room_screen.h"

#include "zelto/core/text_scale.h"
#include "zelto/screens/chat_room/drawing_bom.h"

#include "zelto/screens/album_viewer_room.h"  // albums
#include "zelto/screens/chat_room/message_info.h"
#include "zelto/screens/chat_room/read_strip_access.h"
#include "zelto/screens/chat_room/site_actions.h"
#include "zelto/screens/chat_room/attachment_host.h"  // attachment host
#include "zelto/core/in_chat_open.h"  // in-chat opening

#include "zelto/core/chat_controller.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/mention_names.h"
#include "zelto/core/nav.h"
#include "zelto/screens/routes.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/tr.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/activity_bubble.h"
#include "zelto/screens/chat_room/chat_room_header.h"
#include "zelto/screens/chat_room/chat_room_images.h"
#include "zelto/screens/chat_room/message_actions.h"  // albums
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/room_search.h"
#include "zelto/screens/chat_room/composer.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/retained_stack.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <algorithm>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcChatRoom, "zelto-room")

// The overlay over a room that files are dragged over; it takes no pointer input.
class DropOverlay : public QWidget {
public:
    explicit DropOverlay(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chat-room-drop-overlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    static QString text() {
        return zelto::tr("Solte para enviar nesta conversa", "ドロップしてこのトークに送信", "Drop to send to this chat");
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(12, 12, -12, -12);
        p.setPen(QPen(QColor(0x0D, 0x6E, 0xFD), 2));
        p.setBrush(QColor(0xEF, 0xF6, 0xFF, 245));
        p.drawRoundedRect(box, 16, 16);
        // The icon: an arrow into a tray.
        const QPointF c = box.center() - QPointF(0, 20);
        p.setPen(QPen(QColor(0x0D, 0x6E, 0xFD), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(c + QPointF(0, -14), c + QPointF(0, 8));
        p.drawLine(c + QPointF(-8, 0), c + QPointF(0, 8));
        p.drawLine(c + QPointF(8, 0), c + QPointF(0, 8));
        p.drawLine(c + QPointF(-14, 16), c + QPointF(14, 16));
        QFont f;
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(QColor(0x1E, 0x3A, 0x8A));
        p.drawText(QRectF(box.left(), c.y() + 16 + 8, box.width(), 24), Qt::AlignHCenter | Qt::AlignTop, text());
    }
};

QStringList localFiles(const QMimeData *mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) out << url.toLocalFile();
    return out;
}

} // namespace

// message text spans
std::function<void(QWidget *, const QString &)> ChatRoomScreen::openLink = [](QWidget *, const QString &url) {
    framework::detach(Nav::openExternal(url), QStringLiteral("open link"));
};
std::function<void(QWidget *, qint64)> ChatRoomScreen::openUser = [](QWidget *context, qint64 userId) {
    Routes::openUser(context, userId);
};
std::function<void(QWidget *, const QString &)> ChatRoomScreen::openDrawingBom = [](QWidget *, const QString &url) {
    // The page needs the back-office sign-in: it opens through a browser ticket, never as a plain address.
    framework::detach(openDrawingBomOrToast(url), QStringLiteral("drawing list"));
};

ChatRoomScreen::ChatRoomScreen(qint64 conversationId, QWidget *parent) : ChatRoomScreen(conversationId, false, parent) {}

ChatRoomScreen::ChatRoomScreen(qint64 conversationId, bool embedded, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), embedded_(embedded) {
    setObjectName(QStringLiteral("chat-room"));
    auto &engine = ChatController::I();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // room header: the conversation's header bar; its back button pops the page (below)
    auto *roomHeader = new ChatRoomHeader(conversationId_, embedded_, this);
    header_ = roomHeader;
    QAbstractButton *back = roomHeader->backButton();
    title_ = new QLabel(roomHeader);  // the room's own title text, kept hidden
    title_->hide();
    layout->addWidget(header_);

    // The list area: the list, the spinner or "no messages" view, the self-memo view.
    area_ = new QStackedWidget(this);
    list_ = new ChatListView(area_);
    model_ = new ChatListModel(list_);
    images_ = new ChatRoomImages(list_);
    list_->setImages(images_);
    list_->paramsFor = [this](const ChatListItem &item) { return paramsFor(item); };
    list_->setModel(model_);
    // The messages follow the user's text size, as all other text does.
    list_->setTextScale(TextScale::value().value());
    TextScale::value().listen(list_, [list = list_](double s) { list->setTextScale(s); });
    area_->addWidget(list_);

    empty_ = new QWidget(area_);
    empty_->setObjectName(QStringLiteral("chat-room-empty"));
    auto *emptyCol = new QVBoxLayout(empty_);
    emptyCol->addStretch(1);
    auto *spinner = new Spinner(20, QColor(0x0D, 0x6E, 0xFD), empty_);
    emptyCol->addWidget(spinner, 0, Qt::AlignHCenter);
    emptyText_ = new QLabel(w(QStringLiteral("no_messages")), empty_);
    emptyText_->setObjectName(QStringLiteral("chat-room-empty-text"));
    emptyText_->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 14px;"));
    emptyCol->addWidget(emptyText_, 0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    area_->addWidget(empty_);

    selfEmpty_ = new QWidget(area_);
    selfEmpty_->setObjectName(QStringLiteral("self-memo-empty"));
    auto *selfCol = new QVBoxLayout(selfEmpty_);
    selfCol->setContentsMargins(28, 0, 28, 0);
    selfCol->addStretch(1);
    auto *selfTitle = new QLabel(selfMemoTitle(), selfEmpty_);
    selfTitle->setObjectName(QStringLiteral("self-memo-title"));
    selfTitle->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    selfCol->addWidget(selfTitle, 0, Qt::AlignHCenter);
    selfCol->addSpacing(4);
    auto *selfText = new QLabel(selfMemoEmpty(), selfEmpty_);
    selfText->setWordWrap(true);
    selfText->setAlignment(Qt::AlignHCenter);
    selfText->setStyleSheet(QStringLiteral("color: #64748B; font-size: 13px;"));
    selfCol->addWidget(selfText);
    selfCol->addStretch(1);
    area_->addWidget(selfEmpty_);
    layout->addWidget(area_, 1);
    // activity bubble: who is typing or at work, at the list's newest end
    layout->addWidget(new ActivityBubbleHost(conversationId_, this));

    composerSlot_ = new QWidget(this);
    composerSlot_->setObjectName(QStringLiteral("chat-room-composer"));
    layout->addWidget(composerSlot_);
    buildComposer();

    // message actions, selection, search and the pinned banner
    roomActions_ = new RoomActions(this, layout);
    connect(roomActions_, &RoomActions::singlesChanged, this, [this] { showMessages(); });  // albums fold again
    // the header's search button shows and hides the room search; the bar closing itself unmarks it
    connect(roomHeader, &ChatRoomHeader::searchingChanged, this, [this](bool on) {
        if (on != !roomActions_->searchBar()->isHidden()) roomActions_->showSearch();
    });
    connect(roomActions_->searchBar(), &RoomSearchBar::closed, roomHeader, [roomHeader] { roomHeader->setSearching(false); });

    overlay_ = new DropOverlay(this);
    setAcceptDrops(true);

    // attachment host: the attach preview covers and measures this room only
    new AttachmentHost(nullptr, this);

    connect(back, &QPushButton::clicked, this, [this] {
        // message actions: the back action ends a selection first
        if (roomActions_->handleBack()) return;
        if (auto *nav = framework::Navigator::of(this)) nav->pop();
    });
    connect(list_, &ChatListView::offsetChanged, this, &ChatRoomScreen::onOffset);
    connect(list_, &ChatListView::reactRequested, this, [](const Message &m, const QString &emoji) {
        framework::detach(ChatController::I().react(m, emoji), QStringLiteral("react"));
    });
    connect(list_, &ChatListView::retryRequested, this,
            [] { framework::detach(ChatController::I().retryNow(), QStringLiteral("retry")); });
    // media held back by the download policy: a tap lets it through, from now on
    connect(list_, &ChatListView::placeholderClicked, this, [](const Message &m) { MediaAutoDownload::I().markDownloaded(m); });
    connect(list_, &ChatListView::actionsRequested, this, &ChatRoomScreen::actionsRequested);
    // in-chat opening: models, drawings and prepared documents open on their screens, the rest as before
    connect(list_, &ChatListView::openRequested, this, &ChatRoomScreen::openInChat);
    connect(images_, &ChatRoomImages::changed, list_->viewport(), [this] { list_->viewport()->update(); });
    // albums: clicks on albums and cards; the actions of an album's message
    auto *albums = new AlbumRoom(list_, this);
    albums->setObjectName(QStringLiteral("chat-room-albums"));
    albums->onActions = [this](const Message &m) { emit actionsRequested(m); };
    {
        QPointer<MessageActions> actions = roomActions_->actions();
        actions->setAlbums(std::make_shared<BundleAlbums>());
        // The viewer's more button: "reply" and "select" close the viewer first.
        albums->onViewerActions = [actions](const Message &m) {
            if (actions) framework::detach(actions->open(m, true), QStringLiteral("album viewer actions"));
        };
        albums->onReply = [actions](const Message &m) {
            if (actions) actions->reply(m);
        };
        albums->onForward = [actions](const Message &m) {
            if (actions) framework::detach(actions->forward(m), QStringLiteral("album forward"));
        };
        albums->onForwardAll = [actions](const QList<Message> &album) {
            if (actions) framework::detach(actions->forwardAll(album), QStringLiteral("album forward all"));
        };
        albums->openInChat = [this](const Message &m, AlbumRoom::MessageFn fallback) {
            auto orElse = [fallback, m]() -> QCoro::Task<void> {
                if (fallback) fallback(m);
                co_return;
            };
            framework::detach(openAttachmentInChat(this, m, std::move(orElse)), QStringLiteral("album open in chat"));
        };
    }
    connect(list_, &ChatListView::albumClicked, albums, &AlbumRoom::handle);
    // who read it: the read strips of messages and albums list the message's readers
    const auto showReads = [this](const Message &m) {
        const auto c = conversation();
        framework::detach(showMessageInfo(this, m, c ? std::optional<bool>(c->isGroup()) : std::nullopt), QStringLiteral("who read it"));
    };
    connect(&list_->accessories(), &BubbleAccessoryRows::showReadsRequested, this, showReads);
    albums->onShowReads = showReads;
    exposeReadStrips(list_);
    // message text spans
    connect(list_, &ChatListView::linkRequested, this, [this](const QString &url) { openLink(this, url); });
    connect(list_, &ChatListView::mentionRequested, this, [this](qint64 userId) { openUser(this, userId); });
    connect(list_, &ChatListView::drawingBomRequested, this, [this](const QString &url) { openDrawingBom(this, url); });
    MentionMembers::I().revision.listen(this, [this](const int &) {
        // Names fetched later replace the raw mentions of the rows that waited.
        const QSet<QString> keys = std::exchange(awaitingNames_, {});
        for (const QString &key : keys) list_->invalidate(key);
    });

    // Start-up: the saved offset, and the files queued for this conversation.
    initialOffset_ = engine.scrollOffsets.value(conversationId, 0);
    if (auto queued = QaAttach::pending().take(conversationId); !queued.isEmpty())
        framework::detach(qaAttach(queued), QStringLiteral("queued attachments"));

    QPointer<ChatRoomScreen> self(this);
    messagesSub_ = engine.messagesFor(conversationId)->listen([self](const auto &) {
        if (self) self->showMessages();
    });
    conversationsSub_ = engine.conversations.listen([self](const auto &) {
        if (self) self->showConversation();
    });
    loadingSub_ = engine.workspaceLoading.listen([self](const auto &) {
        if (self) self->updateListArea();
    });
    // The pending state of the footer follows the upload phases live.
    uploadStateSub_ = engine.uploadStates.listen([self](const auto &) {
        if (!self) return;
        for (const ChatListItem &item : self->model_->items())
            if (item.kind == ChatListItem::Kind::Message && item.message.isPending()) self->list_->invalidate(item.key);
    });
    showConversation();
    showMessages();
    list_->setOffset(initialOffset_);
}

void ChatRoomScreen::buildComposer() {
    auto *col = new QVBoxLayout(composerSlot_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Autofocus: embedded rooms, in a desktop panel only the focused one's;
    // pushed rooms leave the focus alone. The panel's fields are set once the
    // room is built, so a panel's room looks at them after this turn.
    ChatPanelScope *panel = ChatPanelScope::of(this);
    composerWidget_ = new Composer(conversationId_, mayWrite(), embedded_ && !panel, composerSlot_);
    col->addWidget(composerWidget_);
    if (!panel) return;
    connect(panel, &ChatPanelScope::changed, this, &ChatRoomScreen::followPanelFocus);
    if (embedded_) focusComposerLater();
}

void ChatRoomScreen::followPanelFocus() {
    const ChatPanelScope *panel = ChatPanelScope::of(this);
    const bool focused = panel && panel->fields().focused;
    if (focused && !lastPanelFocused_ && panel->fields().multi) focusComposerLater();
    lastPanelFocused_ = focused;
}

void ChatRoomScreen::focusComposerLater() {
    QPointer<ChatRoomScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->isVisible()) return;
            const ChatPanelScope *panel = ChatPanelScope::of(self);
            if (!panel || !panel->fields().focused) return;
            const QWidget *focus = QApplication::focusWidget();
            if (focus && self->isAncestorOf(focus)) return;
            if (ComposerState *state = self->composer()) state->focus();
        },
        Qt::QueuedConnection);
}

// message actions: the header's search button
void ChatRoomScreen::showSearch() { roomActions_->showSearch(); }
ComposerState *ChatRoomScreen::composer() const { return composerWidget_ ? &composerWidget_->state() : nullptr; }

ChatRoomScreen::~ChatRoomScreen() {
    auto &engine = ChatController::I();
    if (opened_) engine.closeConversation(conversationId_);
    engine.scrollOffsets.insert(conversationId_, list_->offset());
}

std::optional<Conversation> ChatRoomScreen::conversation() const { return ChatController::I().conversation(conversationId_); }

bool ChatRoomScreen::mayWrite() const {
    const auto c = conversation();
    return !c || c->isParticipant || c->source == u"site";
}

QString ChatRoomScreen::suggestedSendLang() {
    return TranslationPrefs::uiLang() == u"ja" ? QStringLiteral("pt") : QStringLiteral("ja");
}

void ChatRoomScreen::showConversation() {
    const auto c = conversation();
    showSiteActions(c);
    title_->setText(c ? c->displayName() : QString::number(conversationId_));
    const bool selfMemo = c && c->isSelf();
    const bool group = !c || c->isGroup() || c->source == u"context" || c->source == u"site";
    const bool direct = c && c->isDirect();
    if (composerWidget_) composerWidget_->setWritable(mayWrite());
    if (selfMemo != selfMemo_ || group != group_ || direct != direct_) {
        selfMemo_ = selfMemo;
        group_ = group;
        direct_ = direct;
        showMessages();
        list_->invalidateAll();
    }
    updateListArea();
}

// Website and portal conversations: the hand-off bar first under the header,
// above the search bar and the pinned banner; made once the engine knows the
// conversation, which after a new sign-in may be later than the room.
void ChatRoomScreen::showSiteActions(const std::optional<Conversation> &c) {
    const bool wanted = c && showsSiteActions(*c);
    if (wanted && !siteActions_ && roomActions_) {
        auto *column = static_cast<QVBoxLayout *>(layout());
        siteActions_ = new SiteActionsBar(*c, this);
        column->insertWidget(column->indexOf(roomActions_->searchBar()), siteActions_);
    }
    if (siteActions_) siteActions_->setVisible(wanted);
}

BubbleParams ChatRoomScreen::paramsFor(const ChatListItem &item) const {
    BubbleParams p;
    p.message = item.message;
    // Sender lines start groups in group-like rooms and for somebody else's messages.
    p.showSender = item.firstOfGroup && (group_ || !item.message.isMine);
    // In a direct room only albums show who read them.
    p.showPositions = item.notSelfMemo && (!direct_ || !item.album.isEmpty());
    if (item.message.isPending())
        p.uploadPhase = ChatController::I().uploadStates.value().value(item.message.clientMsgId);
    p.meId = ChatController::I().me().id;
    // albums
    p.album = item.album;
    p.albumMode = item.albumMode;
    // room search: the hit and the highlight
    if (roomActions_) roomActions_->decorate(p);
    // message text spans
    if (const QHash<qint64, QString> names = bubbleMentionNames(item.message); !names.isEmpty()) {
        QList<qint64> ids = names.keys();
        std::sort(ids.begin(), ids.end());
        auto map = std::make_shared<NameMap>();
        for (qint64 id : ids) map->insert(id, names.value(id));
        p.mentionNames = std::move(map);
    }
    if (bubbleWaitsMentionMembers(item.message)) awaitingNames_.insert(item.key);
    return p;
}

void ChatRoomScreen::showMessages() {
    const QList<Message> &messages = ChatController::I().messagesFor(conversationId_)->value();
    // albums (every message stands alone while selecting or searching); new messages
    // that never join an album keep the model's fast path
    const bool singles = roomActions_ && roomActions_->showsSingles();
    // The first messages shown (the stored ones, waiting ones among them) were sent before.
    const bool sent = noteWaiting(messages) && listSeen_;
    listSeen_ = listSeen_ || !messages.isEmpty();
    model_->setMessages(messages, selfMemo_, singles ? ChatListModel::Fold{} : ChatListModel::Fold(foldAlbumItems),
                        ChatController::I().messageChange(conversationId_));
    // message actions: the banner, the search and the selection follow the list
    if (roomActions_) roomActions_->messagesChanged();
    updateListArea();
    // What the user just sent comes into view, wherever the list was scrolled.
    if (sent) list_->setOffset(0);
}

void ChatRoomScreen::updateListArea() {
    auto &engine = ChatController::I();
    if (model_->rowCount() > 0) {
        area_->setCurrentWidget(list_);
        return;
    }
    const bool refreshing = engine.workspaceLoading.value();
    if (!refreshing && selfMemo_) {
        area_->setCurrentWidget(selfEmpty_);
        return;
    }
    empty_->findChild<Spinner *>()->setVisible(refreshing);
    emptyText_->setVisible(!refreshing);
    area_->setCurrentWidget(empty_);
}

void ChatRoomScreen::onOffset(qreal offset) {
    auto &engine = ChatController::I();
    if (embedded_) {
        const bool atEnd = std::isfinite(offset) && offset <= kAtEndSlack;
        if (atEnd != atEnd_) {
            atEnd_ = atEnd;
            engine.setAtEnd(conversationId_, atEnd);
            // The focused panel back at its newest message has seen what marked it.
            if (atEnd && DesktopPane::I().focused() == conversationId_) DesktopPane::I().clearAttention(conversationId_);
        }
    }
    if (offset > list_->maxOffset() - kOlderSlack && !loadingOlder_ && list_->maxOffset() > 0 &&
        engine.hasMoreHistory(conversationId_)) {
        loadingOlder_ = true;
        list_->setLoadingOlder(true);
        QPointer<ChatRoomScreen> self(this);
        framework::detach([](QPointer<ChatRoomScreen> self, qint64 id) -> QCoro::Task<void> {
            try {
                co_await ChatController::I().loadOlder(id);
            } catch (const std::exception &e) {
                qCWarning(lcChatRoom) << "older history:" << e.what();
            }
            if (!self) co_return;
            self->loadingOlder_ = false;
            self->list_->setLoadingOlder(false);
        }(self, conversationId_), QStringLiteral("older history"));
    }
}

void ChatRoomScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // The retained page around the room, if any, decides when the conversation is open.
        scope_ = RetainedPageScope::of(this);
        if (scope_)
            connect(scope_, &RetainedPageScope::activeChanged, this, [this](bool) { setActive(RetainedPageScope::isActive(this)); });
    }
    setActive(RetainedPageScope::isActive(this));
}

void ChatRoomScreen::setActive(bool active) {
    if (active == lastActive_) return;
    lastActive_ = active;
    auto &engine = ChatController::I();
    if (!active) {
        if (opened_) engine.closeConversation(conversationId_);
        opened_ = false;
        return;
    }
    if (embedded_) {
        atEnd_ = list_->offset() <= kAtEndSlack;
        if (!atEnd_) engine.awayFromEnd.insert(conversationId_);
    }
    opened_ = true;
    framework::detach(engine.openConversation(conversationId_), QStringLiteral("open conversation"));
}

void ChatRoomScreen::setDragOver(bool on) {
    dragOver_ = on;
    overlay_->setGeometry(rect());
    overlay_->setVisible(on);
    if (on) overlay_->raise();
}

void ChatRoomScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

void ChatRoomScreen::dragEnterEvent(QDragEnterEvent *event) {
    if (!mayWrite() || localFiles(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
    setDragOver(true);
}

void ChatRoomScreen::dragMoveEvent(QDragMoveEvent *event) {
    if (!mayWrite()) return event->ignore();
    event->acceptProposedAction();
}

void ChatRoomScreen::dragLeaveEvent(QDragLeaveEvent *) { setDragOver(false); }

void ChatRoomScreen::dropEvent(QDropEvent *event) {
    setDragOver(false);
    if (!mayWrite()) return event->ignore();
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    framework::detach(onDrop(paths), QStringLiteral("drop"));
}

QCoro::Task<void> ChatRoomScreen::onDrop(QStringList paths) {
    setDragOver(false);
    QList<PendingAttachment> files;
    for (const QString &path : paths)
        if (auto file = PendingAttachment::fromPath(path)) files << *file;
    if (files.isEmpty() || !composer()) co_return;
    co_await composer()->attachFiles(files);
}

QCoro::Task<void> ChatRoomScreen::qaAttach(QList<PendingAttachment> files) {
    QPointer<ChatRoomScreen> self(this);
    for (int round = 0; round < kQueueRounds; ++round) {
        if (!self) co_return;
        co_await framework::sleepFor(kQueueRound);
        if (!self) co_return;
        if (ComposerState *state = self->composer()) {
            co_await state->attachFiles(files);
            co_return;
        }
    }
}

void ChatRoomScreen::openInChat(const Message &message, const QString &url, const QString &name, bool asked) {
    // Only the message's own file has a screen of its own; an inline picture of its text does not.
    if (name != message.attachmentName || inChatOpenRoute(message).isEmpty()) {
        emit openAttachmentRequested(message, url, name);
        // The attachment viewer, whose message actions are this message's.
        QPointer<MessageActions> actions = roomActions_ ? roomActions_->actions() : nullptr;
        auto onActions = [actions, message] {
            if (actions) framework::detach(actions->open(message, true), QStringLiteral("viewer message actions"));
        };
        framework::detach(Routes::openAttachment(this, url, name, {}, std::move(onActions)), QStringLiteral("open attachment"));
        return;
    }
    framework::detach(openAttachmentInChat(this, message, {}, !asked), QStringLiteral("open in chat"));
}

bool ChatRoomScreen::noteWaiting(const QList<Message> &messages) {
    // A message just sent is among the newest; older ones were seen when they were.
    constexpr qsizetype kSentLookback = 32;
    QSet<QString> now;
    for (qsizetype i = messages.size() - 1; i >= 0 && i >= messages.size() - kSentLookback; --i)
        if (const Message &m = messages[i]; m.id < 1 && m.inOutbox()) now.insert(m.key());
    bool added = false;
    for (const QString &key : std::as_const(now))
        if (!waitingKeys_.contains(key)) added = true;
    waitingKeys_ = std::move(now);
    return added;
}

} // namespace zelto
