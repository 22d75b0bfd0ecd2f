#pragma once
// Who has read what: each reader is shown under the newest message that
// reader has read. These rules keep one position per reader as answers and
// read events arrive; untouched messages stay the same objects.

#include "zelto/core/models/message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace zelto {

// Text that changes whenever the message's read positions change.
QString readPositionSignature(const Message &m);

// Removes `reader`'s positions from every message older than `messageId`.
// The position on `messageId` itself arrives with a later answer.
// `changed` (when given) tells whether any message was rebuilt.
QList<Message> advanceReadPosition(const QList<Message> &messages, qint64 reader, qint64 messageId,
                                   bool *changed = nullptr);

// The newest message id that shows each reader among `incoming`.
QHash<qint64, qint64> newestReadPositions(const QList<Message> &incoming);
// `m` without the positions that `newest` shows on a newer message; none when it keeps them all.
std::optional<Message> withoutOlderPositions(const Message &m, const QHash<qint64, qint64> &newest);

// The current messages without the positions that `incoming` shows on a newer message.
QList<Message> reconcileReadPositions(const QList<Message> &current, const QList<Message> &incoming);

} // namespace zelto
