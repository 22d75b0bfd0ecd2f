#pragma once
// The user's typing signals per conversation: a "start" at most once per
// 3 s of the same kind (typing or recording), a new "start" at once when the
// kind changes, and a "stop" by itself 5 s after the last activity.

#include "framework/clock.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>

namespace zelto {

class TypingSignals {
public:
    static constexpr framework::Duration kStartGap{3000};
    static constexpr framework::Duration kAutoStop{5000};

    // `send` puts one signal on the wire (start or stop, and whether a start
    // announces a recording); `allowed` tells whether a conversation takes signals.
    using Send = std::function<void(qint64 conversationId, bool start, bool recording)>;
    using Allowed = std::function<bool(qint64 conversationId)>;
    TypingSignals(Send send, Allowed allowed);

    // The user is active (typing, or recording with `recording`) or no longer is.
    void signal(qint64 conversationId, bool active, bool recording = false);
    // Whether a "start" was sent and its "stop" not yet.
    bool started(qint64 conversationId) const { return sentAt_.contains(conversationId); }
    // Forgets every conversation without sending anything (the engine stops).
    void clear();

private:
    Send send_;
    Allowed allowed_;
    QHash<qint64, qint64> sentAt_;  // ms of the last "start"
    QHash<qint64, bool> on_;        // whether that "start" announced a recording
    std::map<qint64, std::unique_ptr<framework::Timer>> timers_;
};

} // namespace zelto
