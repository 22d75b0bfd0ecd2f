#pragma once
// The mentions a message carries, as the server sends them: a list of user
// ids, numeric texts or maps naming a user.

#include "zelto/core/models/json_read.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelto {

struct MentionRef {
    qint64 userId = 0;
    QString name;
    bool operator==(const MentionRef &) const = default;
};

// The references of a raw mentions value (a list, or one value taken as a list
// of one), in order, each user once (the first wins), ids below 1 left out.
QList<MentionRef> parseMentionRefs(const Json &raw);

// The users a list of references mentions.
QSet<qint64> mentionIds(const QList<MentionRef> &refs);

} // namespace zelto
