/*
 * Thins out activity reports into start and stop signals, using one timer per conversation. An
 * entry in sentAt_ means a start is open; the stop, asked for or by timer, removes it.
 */
#include "zelto/core/typing.h"

namespace zelto {

namespace {
qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now().time_since_epoch()).count();
}
} // namespace

TypingSignals::TypingSignals(Send send, Allowed allowed) : send_(std::move(send)), allowed_(std::move(allowed)) {}

void TypingSignals::signal(qint64 conversationId, bool active, bool recording) {
    if (conversationId <= 0 || !allowed_(conversationId)) return;
    if (!active) {
        // Without an open start there is nothing to stop, so repeated stops send nothing.
        if (!sentAt_.contains(conversationId)) return;
        // The id is a by-value parameter, so it stays valid when the timer and its callback go.
        timers_.erase(conversationId);  // a timer may be destroyed from its own callback
        sentAt_.remove(conversationId);
        on_.remove(conversationId);
        send_(conversationId, false, false);
        return;
    }
    const qint64 now = nowMs();
    const bool sameKind = recording == on_.value(conversationId, false);
    // With a start at 0 ms, the same kind at 3000 ms is held back and at 3001 ms is sent.
    if (!sameKind || now - sentAt_.value(conversationId, 0) > kStartGap.count() || !sentAt_.contains(conversationId)) {
        sentAt_.insert(conversationId, now);
        on_.insert(conversationId, recording);
        send_(conversationId, true, recording);
    }
    auto &timer = timers_[conversationId];
    if (!timer) timer = std::make_unique<framework::Timer>();
    timer->setCallback([this, conversationId] { signal(conversationId, false); });
    // Restarted on each activity, even when no start is sent, so the stop counts from the last
    // one.
    timer->start(kAutoStop);
}

void TypingSignals::clear() {
    timers_.clear();
    sentAt_.clear();
    on_.clear();
}

} // namespace zelto
