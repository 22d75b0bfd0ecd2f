#pragma once
// The users a message mentions, read from its raw "mentions" value.

#include "zelto/core/models/json_read.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelto {

struct MentionRef {
    qint64 userId = 0;
    QString name;  // as the message carried it; may be empty
    bool operator==(const MentionRef &) const = default;
};

// A list (or one value taken as a list of one) of ids or maps, in order,
// each user id once (the first wins), ids below 1 left out. Never fails.
QList<MentionRef> parseMentionRefs(const Json &raw);

// The users a list of references mentions.
QSet<qint64> mentionIds(const QList<MentionRef> &refs);

} // namespace zelto
