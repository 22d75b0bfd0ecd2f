#pragma once
// The rules that keep the conversation list: merging a partial update into the
// known record, the list order, the unread total with the set of conversations
// holding an unread mention, and the order of a conversation's messages.
// Plain functions, no I/O.

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/message.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelto {

// The known conversation `known` with the server's (often partial) `update`
// laid over it: an empty preview, source or name, a missing or nameless other
// user, a missing group photo or group map, and a shortened name keep what was known.
Conversation mergeConversationUpdate(const Conversation &known, const Conversation &update);

// True when `candidate` is a non-empty, strictly shorter prefix of `known`
// ("Sales" against "Sales Team"); compared exactly.
bool isShorterName(const QString &candidate, const QString &known);

// Newest activity first: `lastMessageAt` compared as text, greater first; an
// empty time sorts last. Equal times keep no particular order.
QList<Conversation> sortConversations(QList<Conversation> list);
bool newerActivity(const Conversation &a, const Conversation &b);

// Whether the conversation's server map marks an unread mention of the user.
bool hasUnreadMention(const Json &raw);

struct UnreadCount {
    QSet<qint64> mentionIds;
    qint64 total = 0;
};
// The unread total of `list` plus `pendingExtra`, and `mentionIds` brought up
// to date: unread conversations with a mention marker join it, read ones leave it,
// unread ones without a marker (and ids no longer listed) keep their mark.
UnreadCount countUnread(const QList<Conversation> &list, QSet<qint64> mentionIds, qint64 pendingExtra);

// The order of a conversation's messages (negative, zero, positive): by
// created-at text, messages waiting in the outbox after all others.
int compareMessages(const Message &a, const Message &b);

} // namespace zelto
