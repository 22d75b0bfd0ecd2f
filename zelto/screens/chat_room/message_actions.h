#pragma once
// What a chat room does to its existing messages: the message context menu
// (one at a time, fed by the message's action state), the handling of the
// chosen entry, the selection with its copy and delete, replying and
// forwarding. MessageActions belongs to one room; the room's widgets (the
// selection header, the forward sheet, the pinned banner, the swipe) call it.
//
// Everything it reaches outside itself goes through MessageActionRoutes, whose
// defaults call the engine and the shared dialogs; tests replace single
// entries with recording ones. Albums and the attachment viewer come through
// RoomAlbums: the room's view of the album runs of its list.

#include "zelto/core/models/message.h"
#include "zelto/widgets/adaptive_menu.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

// What the server lets the user do with one message.
struct MessageActionState {
    bool canPin = false;
    bool canForward = false;
    bool pinned = false;
    bool starred = false;
    bool confirmed = false;  // the answer carried "ok": true
    bool operator==(const MessageActionState &) const = default;

    // Reads an answer of "message_action_state" (the flags at the top or under "state").
    static MessageActionState fromJson(const Json &answer);
};

// The state of `m` from the server ("message_action_state", at most 8 s);
// the all-false state for messages that are not live, and on any failure.
inline constexpr framework::Duration kActionStateLimit{8000};
QCoro::Task<MessageActionState> fetchMessageActionState(Message m);

// Whether `view` is still where the user left it: shown, or hidden only
// because pages of its navigators (the attachment viewer) lie over the page
// that holds it. A view hidden inside its page (the room of a conversation
// the user left for another) is not; menus that waited for the server open
// only over a view still in place.
bool viewStillInPlace(const QWidget *view);

// Where the menu is shown and what the room knows about the message.
struct MessageMenuContext {
    int albumSize = 1;
    bool mayWrite = true;
    bool selfMemo = false;
};

// The entries the context menu offers `m`, in their order ("react:" entries
// are the reaction row above them, not listed here). `albumCount` is the
// size of the album around `m` (1 alone), `canWrite` whether the user takes
// part in the conversation, `self` whether it is the user's own conversation
// with themselves.
QList<MenuEntry> messageContextEntries(const Message &m, const MessageActionState &state, int albumCount, bool canWrite,
                                       bool self);
// The six quick reactions of the menu's row.
const QStringList &quickReactions();

struct MessageMenuChoice {
    std::optional<QString> id;
    MessageActionState state;
};
// Fetches the state, shows the menu at the last pointer press (title,
// subtitle, reaction row) and answers the choice with the state used.
QCoro::Task<MessageMenuChoice> showMessageContextMenu(QWidget *context, Message m, int albumCount, bool canWrite);
// The menu alone, for a state already known.
QCoro::Task<MessageMenuChoice> showMessageMenu(QWidget *context, Message m, MessageActionState state, int albumCount,
                                               bool canWrite, bool self);

// The room's view of albums: the album run around a message, and the download
// of several files as one zip (AttachmentBundle). The room's default treats
// every message as its own album; the album views replace it.
class RoomAlbums {
public:
    virtual ~RoomAlbums() = default;
    // The run of `m` within `list` (oldest first); empty when `m` is not in an album.
    virtual QList<Message> albumOf(const QList<Message> &list, const Message &m) const;
    // Saves the files of `messages` under `baseName`.
    virtual QCoro::Task<void> downloadAll(QList<Message> messages, QString baseName);
};

// Attachment-bearing messages of `messages` that one download may take: a
// server id, not deleted, not a GIF or sticker, an address or a local file.
QList<Message> downloadableOf(const QList<Message> &messages);
// The clipboard text of a selection: the trimmed non-blank bodies of the
// messages that are not deleted, oldest first, a blank line between two.
QString selectionCopyText(const QList<Message> &messages);
// The toast after a deletion of `n` messages.
QString deletedToast(int n, bool forEveryone);
// The failure toast of an action.
QString actionFailedText();
// The failure toast of an export (save, share, open with).
QString exportFailedText();

// Saves ("save"), shares ("share") or opens with another program (any other
// mode) the attachment of `m`, or shares its text when it has none; a
// flagged file passes the scan dialog first. Failures end in a toast.
QCoro::Task<void> exportMessage(QWidget *context, Message m, QString mode);

// What the actions reach; the defaults call the engine, the dialogs and the clipboard.
struct MessageActionRoutes {
    std::function<void(const Message &, const QString &emoji)> react;
    // Makes the message the conversation's reply target and focuses the composer.
    std::function<void(const Message &)> reply;
    std::function<void(const Message &)> toggleTranslation;
    std::function<QCoro::Task<void>(qint64 target, Message)> forward;
    std::function<QCoro::Task<void>()> retry;
    std::function<QCoro::Task<void>(Message)> discard;
    // How many of the messages the server deleted.
    std::function<QCoro::Task<int>(QList<Message>, bool forEveryone)> deleteMessages;
    std::function<void(const Message &, bool pinned)> applyPin;
    std::function<bool(const QString &)> copy;
    std::function<void(const QString &)> toast;

    std::function<QCoro::Task<MessageMenuChoice>(Message, MessageMenuContext)> menu;
    std::function<QCoro::Task<void>(Message, std::optional<bool> group)> info;
    std::function<QCoro::Task<void>(Message, QString id)> exportMessage;
    std::function<QCoro::Task<void>(Message)> saveSticker;
    std::function<QCoro::Task<void>(Message)> makeSticker;
    std::function<QCoro::Task<void>(Message, QString title)> saveMemory;
    std::function<QCoro::Task<void>(Message, bool personalSender)> report;
    // The conversation picked in the forward sheet, or none.
    std::function<QCoro::Task<std::optional<qint64>>()> pickForwardTarget;
    // "all", "me", or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QList<Message>)> askDelete;
    // Closes the topmost page (the attachment viewer) before "reply" and "select" from it.
    std::function<void()> closeViewer;
};

class MessageActions : public QObject {
    Q_OBJECT
public:
    // `room` is the widget the dialogs and menus open over.
    MessageActions(QWidget *room, qint64 conversationId);
    ~MessageActions() override;

    MessageActionRoutes routes;
    void setAlbums(std::shared_ptr<RoomAlbums> albums) { albums_ = std::move(albums); }
    RoomAlbums &albums() const { return *albums_; }
    qint64 conversationId() const { return conversationId_; }

    // The menu of `m` and the chosen action; nothing while a menu is open.
    // Never fails: a failure of the menu or the action ends in a toast.
    QCoro::Task<void> open(Message m, bool fromPreview = false);
    bool menuOpen() const { return menuOpen_; }
    // Carries out `id` for `m` with `state` (what open does after the menu).
    QCoro::Task<void> run(QString id, Message m, MessageActionState state, bool fromPreview = false);

    // ---- selection
    bool selecting() const { return !selected_.isEmpty(); }
    const QSet<qint64> &selectedIds() const { return selected_; }
    bool isSelected(qint64 id) const { return selected_.contains(id); }
    // The selected messages of the current list, oldest first.
    QList<Message> selectedMessages() const;
    static bool selectable(const Message &m);
    void toggleSelect(const Message &m);
    void clearSelection();
    // Drops ids whose messages left the list (the room calls it on every change).
    void pruneSelection();
    // True when a message in the selection has a text to copy / a file to download.
    bool selectionCopyable() const;
    bool selectionDownloadable() const;
    void copySelected();
    QCoro::Task<void> downloadSelected();
    // The back action: clears a selection and answers true, else false.
    bool handleBack();

    // ---- the actions themselves
    void reply(const Message &m);
    QCoro::Task<void> deleteMessages(QList<Message> messages);
    QCoro::Task<void> forward(Message m);
    // Every message of the album in turn, one request after the other.
    QCoro::Task<void> forwardAll(QList<Message> messages);

    // Tests: whether a message would be acted on (still in the list, not turned deleted).
    std::optional<Message> fresh(const Message &m) const;

signals:
    void selectionChanged();
    // A message became the conversation's reply target (the composer shows its chip).
    void replied(const Message &message);

private:
    QList<Message> current() const;
    QString displayName() const;
    MessageMenuContext menuContext(const Message &m) const;
    QCoro::Task<void> runGuarded(QString id, Message m, MessageActionState state);
    QCoro::Task<void> setMark(QString kind, Message m, MessageActionState state);
    void installDefaults();

    QPointer<QWidget> room_;
    qint64 conversationId_;
    bool menuOpen_ = false;
    QSet<qint64> selected_;
    std::shared_ptr<RoomAlbums> albums_;
};

} // namespace zelto
