/*
 * Turns a chat room's message rows into album rows and carries out what a click on such a row asks
 * for. foldAlbumItems() stores in an album row the messages it stands for; AlbumRoom::handle()
 * reads them back from the clicked row, picks one with albumMessageAt() where a single message is
 * needed, and passes it to a callback of the room. The constructor fills in defaults for opening,
 * downloading and links; the other callbacks start empty, and an empty one is skipped. Pushing the
 * viewer, downloads and reactions run as detached tasks, so a click doesn't wait for them.
 */
#include "zelto/screens/album_viewer_room.h"

#include "zelto/core/attachment_bundle.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/nav.h"
#include "zelto/screens/album_viewer.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/routes.h"

#include "framework/task.h"

#include <QHash>

#include <vector>

namespace zelto {

QList<ChatListItem> foldAlbumItems(QList<ChatListItem> items, const QList<Message> &oldestFirst) {
    const QList<AlbumRun> runs = albumRuns(oldestFirst);
    const qsizetype n = oldestFirst.size();
    std::vector<int> runOf(static_cast<size_t>(n), -1);
    {
        // The runs are laid end to end over oldestFirst, so they must cover it in order and
        // without gaps. Messages of a run without a mode keep -1 and stay ordinary rows: a text
        // followed by three album photos gives {-1, 1, 1, 1}.
        qsizetype at = 0;
        for (int r = 0; r < runs.size(); ++r) {
            for (qsizetype k = 0; k < runs[r].messages.size() && at < n; ++k, ++at)
                if (runs[r].mode) runOf[static_cast<size_t>(at)] = r;
        }
    }
    QList<ChatListItem> out;
    out.reserve(items.size());
    QHash<int, qsizetype> placed;
    qsizetype j = n;  // message rows come newest first: oldestFirst[n - 1] down to [0]
    for (ChatListItem &item : items) {
        // Other kinds of rows pass through without moving j; if they moved it, the message rows
        // after them would be matched to the wrong run.
        if (item.kind != ChatListItem::Kind::Message || j <= 0) {
            out.append(std::move(item));
            continue;
        }
        --j;
        const int r = runOf[static_cast<size_t>(j)];
        if (r < 0) {
            out.append(std::move(item));
            continue;
        }
        // Photos p1, p2, p3 arrive as rows p3, p2, p1: p3's row becomes the album, the other two
        // are dropped after overwriting its firstOfGroup, and p1's value is the one that remains.
        if (const auto it = placed.constFind(r); it != placed.constEnd()) {
            // An older message of the album: the album starts where its oldest message does.
            out[*it].firstOfGroup = item.firstOfGroup;
            continue;
        }
        const AlbumRun &run = runs[r];
        item.key = albumKey(run.messages, *run.mode);
        item.album = run.messages;
        item.albumMode = run.mode;
        item.message = run.messages.front();
        // Read before the append, out.size() is the index the album row is about to take.
        placed.insert(r, out.size());
        out.append(std::move(item));
    }
    return out;
}

// An index out of range, such as -1, falls back to the album's oldest message, and a row without
// an album to its own message.
Message albumMessageAt(const ChatListItem &item, int index) {
    if (index >= 0 && index < item.album.size()) return item.album[index];
    return item.album.isEmpty() ? item.message : item.album.front();
}

QList<Message> BundleAlbums::albumOf(const QList<Message> &list, const Message &m) const {
    return AttachmentBundle::albumOf(list, m);
}

// Both parameters are taken by value, so they live in the coroutine's frame for as long as the
// download runs.
QCoro::Task<void> BundleAlbums::downloadAll(QList<Message> messages, QString baseName) {
    auto saving = AttachmentBundle::downloadAll(AttachmentBundle::refsOf(messages), std::move(baseName));
    co_await std::move(saving);
}

AlbumRoom::AlbumRoom(ChatListView *list, QWidget *room) : QObject(room), list_(list), room_(room) {
    // The callbacks can outlive the room, so those that need it hold this guarded pointer and do
    // nothing once it is null.
    QPointer<AlbumRoom> self(this);
    // Placeholders become pictures (and back) as the policy changes.
    policy_ = MediaAutoDownload::I().state().listen([self](const auto &) {
        if (self && self->list_) self->list_->invalidateAll();
    });
    onOpen = [self](const Message &m) {
        if (!self) return;
        AttachmentRef ref = AttachmentRef::fromMessage(m);
        // Past the scan warning: a dangerous file is fetched acknowledged.
        if (const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw)) ref.address = scan->ackUrl(ref.address);
        framework::detach(Routes::openAttachment(self->room_, ref.address, ref.name, ref.mime, {}, {}, ref.localAccess()),
                          QStringLiteral("album open"));
    };
    onDownload = [self](const Message &m) {
        if (self) framework::detach(downloadScanned(self->room_, m), QStringLiteral("album download"));
    };
    onDownloadAll = [](const QList<Message> &album) {
        // An empty album or an unknown conversation leaves the base name empty.
        const auto c = album.isEmpty() ? std::nullopt : ChatController::I().conversation(album.front().conversationId);
        framework::detach(AttachmentBundle::downloadAll(AttachmentBundle::refsOf(album), c ? c->displayName() : QString()),
                          QStringLiteral("album download all"));
    };
    onOpenLink = [](const QString &url) { framework::detach(Nav::openExternal(url), QStringLiteral("notification link")); };
}

AlbumViewerScreen *AlbumRoom::openViewer(const QList<Message> &messages, int index) {
    // The viewer takes copies of the callbacks, so one set on the room later doesn't reach a
    // viewer that is already open.
    auto *viewer = new AlbumViewerScreen(messages, index, onReply, onForward, onViewerActions ? onViewerActions : onActions);
    framework::detach(Nav::push(room_, viewer, QStringLiteral("album")), QStringLiteral("album viewer"));
    return viewer;
}

void AlbumRoom::handle(const ChatListItem &item, const BubbleHit &hit) {
    const QString &action = hit.albumAction;
    // Links come before the test for an empty album, because a card's row can have a link and no
    // album.
    if (action == u"open-link") {
        if (onOpenLink && !hit.url.isEmpty()) onOpenLink(hit.url);
        return;
    }
    if (item.album.isEmpty()) return;
    const Message m = albumMessageAt(item, hit.albumIndex);
    if (action == u"tile") openViewer(item.album, hit.albumIndex);
    else if (action == u"unlock") {
        for (const Message &each : item.album) MediaAutoDownload::I().markDownloaded(each);
    } else if (action == u"doc" || action == u"cad") {
        // File rows and drawing cards alike warn about the scan in the opening.
        if (openInChat) openInChat(m, onOpen);
        else if (onOpen) onOpen(m);
    } else if (action == u"doc-download") {
        if (onDownload) onDownload(m);
    } else if (action == u"download-all") {
        if (onDownloadAll) onDownloadAll(item.album);
    } else if (action == u"forward-all") {
        if (onForwardAll) onForwardAll(item.album);
    } else if (action == u"react") {
        framework::detach(ChatController::I().react(m, hit.emoji), QStringLiteral("album react"));
    } else if (action == u"reads") {
        if (onShowReads) onShowReads(m);
    }
}

} // namespace zelto
