#pragma once
// Several attachments at once: the album around a message and saving the
// files of several messages into the user's downloads folder (one file
// directly, several as one zip archive). The files come through the
// attachment cache; saved names follow AttachmentDownload::fileSystemName.

#include "zelto/core/attachment_download.h"
#include "zelto/core/models/message.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

class AttachmentBundle {
public:
    AttachmentBundle() = delete;
    static constexpr int kMaxFiles = 100;
    static constexpr qint64 kAlbumOfGapSeconds = 300;

    // The run of consecutive bundleable messages of m's sender, each within
    // 300 s of its neighbour, around m; empty when m is not in the list or
    // not bundleable.
    static QList<Message> albumOf(const QList<Message> &messages, const Message &m);
    // A reference for each message with a server id, not deleted, not a GIF
    // or sticker, with an attachment address or a local file.
    static QList<AttachmentRef> refsOf(const QList<Message> &messages);
    // Nothing for none; a toast and nothing more for over 100; one file is
    // saved directly, several as one zip "<base name>-<time>.zip". Failures
    // end in a toast. Returns the saved path (empty when nothing was saved).
    static QCoro::Task<QString> downloadAll(QList<AttachmentRef> refs, QString baseName);
};

// A zip archive (stored entries) of named files; names made safe and unique.
QByteArray zipArchive(const QList<std::pair<QString, QByteArray>> &files);

} // namespace zelto
