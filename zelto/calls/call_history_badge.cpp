#include "zelto/calls/call_history_badge.h"

#include "zelto/core/api.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"

#include "framework/task.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcCallBadge, "zelto-calls")

CallHistoryBadge &CallHistoryBadge::I() {
    static CallHistoryBadge badge;
    return badge;
}

CallHistoryBadge::CallHistoryBadge() {
    timer_.setCallback([] { framework::detach(CallHistoryBadge::I().refresh(), QStringLiteral("missed calls")); });
}

void CallHistoryBadge::start() {
    timer_.start(kInterval, true);
    framework::detach(refresh(), QStringLiteral("missed calls"));
}

void CallHistoryBadge::stop() { timer_.stop(); }

QCoro::Task<void> CallHistoryBadge::refresh() {
    const QString token = Session::I().token();
    if (token != token_) {
        token_ = token;
        count_.set(0);
    }
    if (busy_ || token.isEmpty()) co_return;
    busy_ = true;
    try {
        auto request = Api::I().callHistory(QStringLiteral("list"), Json{{"limit", 1}});
        const Json reply = co_await std::move(request);
        // A reply for an earlier token says nothing of this one.
        if (Session::I().token() == token_ && token == token_)
            count_.set(static_cast<int>(asInt(json_fields::at(reply, "missed_unseen_count"))));
    } catch (const std::exception &e) {
        qCDebug(lcCallBadge) << "chamadas perdidas:" << e.what();
    }
    busy_ = false;
}

void CallHistoryBadge::resetForTesting() {
    timer_.stop();
    busy_ = false;
    token_.clear();
    count_.set(0);
}

} // namespace zelto
