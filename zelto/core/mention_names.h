#pragma once
// The names a message bubble draws its mentions with. They come from the
// engine (the names the message carries, every user it knows), then from the
// senders of the conversation's loaded messages, then from the
// conversation's members: asked for once per conversation and run with the
// chat action "mention_candidates". Each answer stored bumps `revision`, on
// which the bubbles still waiting for names draw their texts again. A failed
// request is not repeated while the application runs.

#include "zelto/core/models/message.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace zelto {

class MentionMembers {
public:
    static MentionMembers &I();

    // Increased by one each time the members of a conversation are stored.
    framework::Observable<int> revision{0};

    // The members of `conversationId` (user id -> trimmed name), once stored.
    const QHash<qint64, QString> *membersOf(qint64 conversationId) const;
    // Starts the member request of `conversationId`, at most once per run;
    // nothing for an id of 0 or below.
    void ask(qint64 conversationId);
    // Conversations asked for so far.
    const QSet<qint64> &asked() const { return asked_; }

    // Forgets everything (tests only: in the application the maps live for the whole run).
    void resetForTesting();

private:
    static QCoro::Task<void> fetch(qint64 conversationId, int generation);

    QHash<qint64, QHash<qint64, QString>> members_;
    QSet<qint64> asked_;
    int generation_ = 0;
};

// User id -> display name for drawing the mentions of `message`; may start
// the member request of its conversation.
QHash<qint64, QString> bubbleMentionNames(const Message &message);
// True while the message has a mention without a name and its conversation's
// members have not been stored yet.
bool bubbleWaitsMentionMembers(const Message &message);

} // namespace zelto
