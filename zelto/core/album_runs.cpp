/*
 * Splits a message list into display runs. albumKind decides whether a message may be in an album
 * at all, and albumRuns walks the list once, collecting neighbours in a pending run that it closes
 * when the next message does not fit. The order of the input is kept, so the list must already be
 * chronological for the time gaps to make sense.
 */
#include "zelto/core/album_runs.h"

#include "zelto/core/format.h"
#include "zelto/core/models/json_read.h"

#include <QDateTime>
#include <QStringList>

namespace zelto {

QString albumModeName(AlbumMode mode) { return mode == AlbumMode::media ? QStringLiteral("media") : QStringLiteral("doc"); }

std::optional<AlbumMode> albumKind(const Message &m) {
    if (m.attachmentUrl.isEmpty() || m.deleted) return std::nullopt;
    if (m.sendState == u"pending" || m.sendState == u"failed") return std::nullopt;
    if (!m.body.trimmed().isEmpty()) return std::nullopt;
    // A null replyTo and an empty object both mean no reply; anything else keeps the message out
    // of albums.
    if (m.replyToMessageId > 0 || !(m.replyTo.is_object() ? m.replyTo.empty() : m.replyTo.is_null())) return std::nullopt;
    if (!m.mediaType.isEmpty() || isPackMediaRef(m.mediaType, m.attachmentUrl)) return std::nullopt;
    if (m.source.startsWith(QLatin1String("notification"))) return std::nullopt;
    if (m.displayKind == u"internal_note" || m.displayKind == u"auto_to_client") return std::nullopt;
    if (m.isImage() || m.isVideo()) return AlbumMode::media;
    if (m.isAudio()) return std::nullopt;
    // Whatever attachment is neither picture, video nor audio ends up as a document.
    return AlbumMode::doc;
}

QString albumDay(const Message &m) { return localDayKey(m.createdAt); }

namespace {

// The result is in milliseconds despite the name; the caller divides by 1000.
std::optional<qint64> albumSeconds(const Message &m) {
    const auto t = parseTs(Json(m.createdAt.toStdString()));
    if (!t) return std::nullopt;
    return t->toMSecsSinceEpoch();
}

} // namespace

QList<AlbumRun> albumRuns(const QList<Message> &oldestFirst) {
    QList<AlbumRun> out;
    out.reserve(oldestFirst.size());
    QList<Message> pending;
    std::optional<AlbumMode> pendingMode;
    // The time of the last pending message, parsed once.
    std::optional<qint64> lastMs;

    auto flush = [&] {
        // A lone pending message loses its mode and becomes a single, which keeps the rule that a
        // set mode means two or more messages.
        if (pending.size() >= 2 && pendingMode) out.append(AlbumRun{std::move(pending), pendingMode});
        else
            for (Message &m : pending) out.append(AlbumRun{{std::move(m)}, std::nullopt});
        pending = {};
        pendingMode.reset();
        lastMs.reset();
    };

    for (const Message &m : oldestFirst) {
        const auto k = albumKind(m);
        if (!k) {
            // A message that cannot be in an album also ends the run before it, so an album never
            // reaches across it.
            flush();
            out.append(AlbumRun{{m}, std::nullopt});
            continue;
        }
        const auto ms = albumSeconds(m);
        bool joins = false;
        if (!pending.isEmpty() && k == pendingMode) {
            const Message &last = pending.back();
            // The comparison is with the previous message, not the first, so messages at 0, 100
            // and 200 seconds form one album. A time that does not parse prevents joining.
            if (last.senderId == m.senderId && last.isMine == m.isMine && albumDay(last) == albumDay(m) && lastMs && ms) {
                // Whole seconds, the fraction dropped.
                const qint64 gap = (*ms - *lastMs) / 1000;
                // A gap of 120999 ms counts as 120 and joins, while 121000 ms does not. The lower
                // bound accepts neighbours whose times run slightly backwards.
                joins = gap <= kAlbumGapSeconds && gap >= -kAlbumGapSeconds;
            }
        }
        if (!joins) {
            flush();
            pendingMode = k;
        }
        pending.append(m);
        lastMs = ms;
    }
    flush();
    return out;
}

QList<AlbumRun> singleRuns(const QList<Message> &oldestFirst) {
    QList<AlbumRun> out;
    out.reserve(oldestFirst.size());
    for (const Message &m : oldestFirst) out.append(AlbumRun{{m}, std::nullopt});
    return out;
}

// The key is built from the ids in order, so it changes when a message joins or leaves the album.
QString albumKey(const QList<Message> &messages, AlbumMode mode) {
    QStringList ids;
    ids.reserve(messages.size());
    for (const Message &m : messages) ids << QString::number(m.id);
    return QStringLiteral("album-") + albumModeName(mode) + u'-' + ids.join(u',');
}

} // namespace zelto
