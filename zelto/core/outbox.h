#pragma once
// What the outbox needs besides the engine: splitting an over-long text into
// messages (message_split.h), and which failures stop the outbox (transient)
// and which only fail the one message (permanent).

#include "zelto/core/message_split.h"
#include "zelto/core/models/message.h"

#include "framework/clock.h"

#include <QString>
#include <QStringList>

namespace zelto {

// True for an HTTP answer that refuses the message for good: 400, 402 to
// 407, 409 to 428, 430 to 499. No answer (0), 401, 408, 429 and everything
// outside 4xx are transient.
bool isPermanentRefusal(int status);

// The retry delay after `attempt` earlier retries: 15 s shifted left by the
// attempt limited to 0..3 (15, 30, 60, then 120 s).
framework::Duration outboxRetryDelay(int attempt);

} // namespace zelto
