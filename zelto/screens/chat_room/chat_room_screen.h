#pragma once
// A conversation's room: its header, the message list over the engine's
// message list, and the composer. It opens the conversation in the engine
// after it was first shown, closes it while its retained page is hidden and
// for good when it goes (saving its scroll offset for the next room of the
// same conversation), tells the engine in embedded rooms whether the list is
// at its newest end, asks for older history one request at a time, and takes
// files dropped from the desktop when the user may write: picked, pasted and
// dropped files meet in the attach preview inside the room's AttachmentHost.
//
// Children for widget tests: "chat-room-title" (QLabel), "chat-room-back"
// (QPushButton, pushed rooms only), "chat-room-messages" (ChatListView over a
// ChatListModel, newest first), "chat-room-empty" (the spinner or "no
// messages" view), "self-memo-empty", "chat-room-drop-overlay", and in the
// composer slot "chat-room-composer" holding the Composer ("composer", see
// composer.h; its attach button runs the attach menu and the file dialog).
// A message the user sends brings the list back to its newest end; a failed
// one is retried from its own footer or discarded from its actions.
//
// Seams for the views built elsewhere: header() (a title-only header),
// composerSlot(), actionsRequested (the message actions), the accessories
// around a bubble (reply chip, link preview, read strip, side lines), albums
// and the voice player draw through MessageBubble's layout.

#include "zelto/core/composer_state.h"
#include "zelto/core/models/message.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace zelto {

class ChatListModel;
class Composer;
struct ChatListItem;
struct BubbleParams;
class ChatListView;
class ChatRoomImages;
class RetainedPageScope;
class RoomActions;
struct Conversation;

class ChatRoomScreen : public QWidget {
    Q_OBJECT
public:
    // An embedded room is shown inside a desktop panel or beside the agents
    // list; a pushed one is a page of its own.
    explicit ChatRoomScreen(qint64 conversationId, QWidget *parent = nullptr);
    ChatRoomScreen(qint64 conversationId, bool embedded, QWidget *parent = nullptr);
    ~ChatRoomScreen() override;

    // Within this distance of the newest end the list counts as at its end.
    static constexpr qreal kAtEndSlack = 48;
    // Older history is asked for this close to the oldest loaded message.
    static constexpr qreal kOlderSlack = 400;
    // Queued files wait this many rounds of kQueueRound for the composer.
    static constexpr int kQueueRounds = 40;
    static constexpr framework::Duration kQueueRound{500};

    qint64 conversationId() const { return conversationId_; }
    bool embedded() const { return embedded_; }
    bool atEnd() const { return atEnd_; }
    bool loadingOlder() const { return loadingOlder_; }
    bool dragOver() const { return dragOver_; }
    ChatListView *list() const { return list_; }
    // The composer's state; none while the composer slot is empty.
    ComposerState *composer() const;
    // The composer itself (attach seams: composerWidget()->onAttach for the
    // attach button, composer()->reviewFiles for the attach preview).
    Composer *composerWidget() const { return composerWidget_; }

    // The header's place; the title-only header by default.
    QWidget *header() const { return header_; }
    // The composer's place.
    QWidget *composerSlot() const { return composerSlot_; }

    // message actions, selection, search and the pinned banner
    RoomActions *roomActions() const { return roomActions_; }
    // Shows the search bar, or hides it when shown (the header's search button).
    void showSearch();

    // Files dropped on the room: existing regular files go to the composer's
    // attach preview.
    QCoro::Task<void> onDrop(QStringList paths);
    // The send language the header proposes for the conversation's translation settings.
    static QString suggestedSendLang();

    // message text spans: what a click on a text's span does (tests replace them).
    static std::function<void(QWidget *context, const QString &url)> openLink;
    static std::function<void(QWidget *context, qint64 userId)> openUser;
    static std::function<void(QWidget *context, const QString &url)> openDrawingBom;

signals:
    // The actions of a message were asked for (right click, long press).
    void actionsRequested(const Message &message);
    // An attachment or picture without a screen of its own should open in the viewer.
    void openAttachmentRequested(const Message &message, const QString &url, const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildComposer();
    void showMessages();
    void showConversation();
    void showSiteActions(const std::optional<Conversation> &c);
    void updateListArea();
    void onOffset(qreal offset);
    void setActive(bool active);
    // The desktop panel around the room changed: becoming the focused one of
    // several panels gives the composer the keyboard focus.
    void followPanelFocus();
    // After this turn, the composer takes the keyboard focus if the panel is
    // still the focused one and the focus does not already lie in the room.
    void focusComposerLater();
    void setDragOver(bool on);
    bool mayWrite() const;
    std::optional<Conversation> conversation() const;
    BubbleParams paramsFor(const ChatListItem &item) const;
    // Notes the newest waiting messages of mine; true when one is new.
    bool noteWaiting(const QList<Message> &messages);
    QCoro::Task<void> qaAttach(QList<PendingAttachment> files);
    // A received file opened: on the application's own screen when it has one, after the scan warning
    // unless the list `asked` already.
    void openInChat(const Message &message, const QString &url, const QString &name, bool asked);

    qint64 conversationId_;
    bool embedded_ = false;
    bool opened_ = false;
    bool shownOnce_ = false;
    bool lastActive_ = false;
    bool lastPanelFocused_ = false;
    bool atEnd_ = true;
    bool loadingOlder_ = false;
    bool dragOver_ = false;
    bool selfMemo_ = false;
    bool group_ = false;
    bool direct_ = false;
    qreal initialOffset_ = 0;
    QWidget *header_ = nullptr;
    QWidget *siteActions_ = nullptr;  // website and portal conversations only
    QLabel *title_ = nullptr;
    QStackedWidget *area_ = nullptr;
    ChatListView *list_ = nullptr;
    ChatListModel *model_ = nullptr;
    ChatRoomImages *images_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *emptyText_ = nullptr;
    QWidget *selfEmpty_ = nullptr;
    QWidget *overlay_ = nullptr;
    QWidget *composerSlot_ = nullptr;
    Composer *composerWidget_ = nullptr;
    bool listSeen_ = false;
    QSet<QString> waitingKeys_;  // my waiting messages among the newest, by key
    QPointer<RetainedPageScope> scope_;
    framework::Subscription messagesSub_;
    framework::Subscription conversationsSub_;
    framework::Subscription loadingSub_;
    framework::Subscription uploadStateSub_;
    framework::Subscription uploadProgressSub_;
    // message actions, selection, search and the pinned banner
    RoomActions *roomActions_ = nullptr;
    // message text spans: rows drawn while their mention names were awaited
    mutable QSet<QString> awaitingNames_;
};

} // namespace zelto
