#pragma once
// Albums in a chat room: folding the list's message rows into album rows,
// and what a click on an album or a notification card does there (the
// viewer, downloads, the in-chat opening of a file, the message actions).

#include "zelto/core/album_runs.h"
#include "zelto/core/models/message.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/subscription.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace zelto {

class AlbumViewerScreen;
class ChatListView;

// The rows of buildChatItems (newest first) of `oldestFirst` with the
// messages of each album folded into one row keyed by its album key; the
// album row takes the oldest message as its message and start of group.
QList<ChatListItem> foldAlbumItems(QList<ChatListItem> items, const QList<Message> &oldestFirst);
// The album's message at `index`, or the row's own message.
Message albumMessageAt(const ChatListItem &item, int index);

// The albums the message actions of a room act on: the bundle of files
// around a message, downloaded as one zip (or one file alone).
class BundleAlbums : public RoomAlbums {
public:
    QList<Message> albumOf(const QList<Message> &list, const Message &m) const override;
    QCoro::Task<void> downloadAll(QList<Message> messages, QString baseName) override;
};

class AlbumRoom : public QObject {
    Q_OBJECT
public:
    using MessageFn = std::function<void(const Message &)>;
    // Repaints `list` whenever the download policy changes.
    AlbumRoom(ChatListView *list, QWidget *room);

    // A click on an album or a card of the row `item`.
    void handle(const ChatListItem &item, const BubbleHit &hit);
    // Pushes the viewer on `messages` at `index`; returns it.
    AlbumViewerScreen *openViewer(const QList<Message> &messages, int index);

    // The room's operations (empty: nothing happens). onActions serves the
    // album's tiles and rows, onViewerActions the viewer's more button (onActions when empty).
    MessageFn onActions, onViewerActions, onReply, onForward, onShowReads;
    std::function<void(const QList<Message> &)> onForwardAll;
    // The in-chat opening of a file (the attachment host's), which asks
    // first when the scan flags the file and runs `fallback` for a file it
    // has no screen for; onOpen alone when empty.
    std::function<void(const Message &, MessageFn fallback)> openInChat;
    MessageFn onOpen;  // the fallback; the attachment viewer by default
    // Downloads of one file and of the whole album (the attachment operations by default).
    MessageFn onDownload;
    std::function<void(const QList<Message> &)> onDownloadAll;
    std::function<void(const QString &)> onOpenLink;

private:
    QPointer<ChatListView> list_;
    QPointer<QWidget> room_;
    framework::Subscription policy_;
};

} // namespace zelto
