#pragma once
// Albums: consecutive attachment-only messages of one sender on one side, each
// at most two minutes after the previous one on the same day, are shown as one
// album; media (photos and videos) and documents form albums of their own.
// albumRuns groups a chronological message list into single messages and
// albums in one pass.

#include "zelto/core/models/message.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelto {

enum class AlbumMode { media, doc };

// "media" or "doc": part of an album's identity key.
QString albumModeName(AlbumMode mode);

struct AlbumRun {
    QList<Message> messages;          // never empty, in input order
    std::optional<AlbumMode> mode;    // set: two or more messages; none: exactly one
    bool operator==(const AlbumRun &) const = default;
};

// The longest gap between neighbours of one album, in whole seconds.
inline constexpr qint64 kAlbumGapSeconds = 120;

// The album mode of one message, or none when it never joins an album.
std::optional<AlbumMode> albumKind(const Message &m);
// The day key: the local date of createdAt (localDayKey), as the list's day labels have it.
QString albumDay(const Message &m);
// The runs of `oldestFirst`, in order; every message is in exactly one run.
QList<AlbumRun> albumRuns(const QList<Message> &oldestFirst);
// Every message as a single run (while selecting or searching).
QList<AlbumRun> singleRuns(const QList<Message> &oldestFirst);

// The identity key of an album box: "album-" + mode + "-" + ids joined with ",".
QString albumKey(const QList<Message> &messages, AlbumMode mode);

} // namespace zelto
