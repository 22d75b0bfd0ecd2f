#pragma once
// Merging a server window into a conversation's message list, and the test
// that tells whether a new list shows anything the old one did not. Plain
// functions: the engine publishes and persists, these only compute.

#include "zelto/core/models/message.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelto {

struct MergeOptions {
    // The window replaces every local server message at or above its smallest id.
    bool replaceWindow = false;
    // The server has older messages than the window. A window that reaches no
    // local server message may then leave a gap above the local ones: they are
    // dropped rather than shown joined to it, and paging fetches them again.
    bool historyBelow = false;
    // A message whose upload just finished: its pending copy goes even when
    // the answer does not carry its client id.
    QString completedClientId;
    // The conversation's pinned ids when the marks are known; else the local
    // copy's flag is kept.
    const QSet<qint64> *pinned = nullptr;
    // The local server messages listed when the window was asked for, when
    // known. One listed since then and newer than the whole window was
    // published meanwhile (a send's answer, say) and stays.
    const QSet<qint64> *listedWhenAsked = nullptr;
};

// How much of the current list a merged one keeps as it was, at either end.
struct MergeKept {
    qsizetype head = 0;  // leading messages of the current list, unchanged and in place
    qsizetype tail = 0;  // its trailing messages, unchanged and last
};

// The new list: kept local server messages and the incoming ones by id,
// then the pending messages and local call records, in message order.
QList<Message> mergeMessages(const QList<Message> &current, const QList<Message> &incoming,
                             const MergeOptions &options = {}, MergeKept *kept = nullptr);

// The server's copy of a reply whose answer left the quote out keeps the
// quote of the local copy it replaces (a deleted copy keeps none).
void keepLocalReply(Message &serverCopy, const Message &local);

// True when `b` shows nothing that `a` does not (the fields the message view shows).
bool sameList(const QList<Message> &a, const QList<Message> &b);

} // namespace zelto
