/*
 * Keeps a reader's mark off messages older than the newest one known to carry it. A read event
 * goes through advanceReadPosition; a fresh batch of messages goes through reconcileReadPositions,
 * which maps readers to their newest message and drops what that map outdates. Both only remove
 * positions: neither adds a reader or merges incoming messages into the list.
 */
#include "zelto/core/read_positions.h"

#include <QHash>

namespace zelto {

// The count leads because it is a field apart from the list and can change while the receipts stay
// the same.
QString readPositionSignature(const Message &m) {
    QString out = QString::number(m.readPositionCount);
    out += u'|';
    bool first = true;
    for (const ReadReceipt &r : m.readPositions) {
        if (!first) out += u'|';
        first = false;
        out += QString::number(r.userId) + u':' + r.name + u':' + r.avatarUrl + u':' + r.readAt;
    }
    return out;
}

namespace {
template <typename Drop>
Message withoutPositions(const Message &m, Drop drop) {
    Message copy = m;
    copy.readPositions.removeIf(drop);
    // Set from the receipts that remain, replacing whatever total the message carried before.
    copy.readPositionCount = copy.readPositions.size();
    return copy;
}
} // namespace

QList<Message> advanceReadPosition(const QList<Message> &messages, qint64 reader, qint64 messageId, bool *changed) {
    QList<Message> out = messages;
    bool any = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        // With messageId 12 the reader goes from 10 and 11, but stays on 12 if already there.
        if (m.id >= messageId) continue;
        const auto isReader = [reader](const ReadReceipt &r) { return r.userId == reader; };
        if (std::none_of(m.readPositions.begin(), m.readPositions.end(), isReader)) continue;
        out[i] = withoutPositions(m, isReader);
        any = true;
    }
    if (changed) *changed = any;
    return any ? out : messages;
}

QHash<qint64, qint64> newestReadPositions(const QList<Message> &incoming) {
    QHash<qint64, qint64> newest;  // reader -> highest message id that shows the reader
    for (const Message &m : incoming)
        for (const ReadReceipt &r : m.readPositions) {
            auto it = newest.find(r.userId);
            if (it == newest.end()) {
                // Ids of 0 or less never enter the map, so a position on such a message outdates
                // nothing.
                if (0 < m.id) newest.insert(r.userId, m.id);
            } else if (*it < m.id) {
                *it = m.id;
            }
        }
    return newest;
}

std::optional<Message> withoutOlderPositions(const Message &m, const QHash<qint64, qint64> &newest) {
    if (m.readPositions.isEmpty() || newest.isEmpty()) return std::nullopt;
    const qint64 id = m.id;
    const auto drop = [&newest, id](const ReadReceipt &r) {
        const auto it = newest.constFind(r.userId);
        // Strictly newer: with reader 7 mapped to 12, a receipt on message 10 goes and one on 12
        // stays.
        return it != newest.constEnd() && *it > id;
    };
    if (std::none_of(m.readPositions.begin(), m.readPositions.end(), drop)) return std::nullopt;
    return withoutPositions(m, drop);
}

QList<Message> reconcileReadPositions(const QList<Message> &current, const QList<Message> &incoming) {
    const QHash<qint64, qint64> newest = newestReadPositions(incoming);
    if (newest.isEmpty()) return current;
    QList<Message> out = current;
    bool any = false;
    for (qsizetype i = 0; i < current.size(); ++i)
        if (auto changed = withoutOlderPositions(current[i], newest)) {
            out[i] = std::move(*changed);
            any = true;
        }
    return any ? out : current;
}

} // namespace zelto
