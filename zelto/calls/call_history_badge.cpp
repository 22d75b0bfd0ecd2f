/*
 * Keeps the number of unseen missed calls in step with the server. Each refresh first ties the
 * count to the session's token, then takes a ticket from the poll, and writes the reply's number
 * only if that ticket and that token still hold when the reply arrives.
 */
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

CallHistoryBadge::CallHistoryBadge()
    : poll_(kInterval, QStringLiteral("missed calls"), [] { return CallHistoryBadge::I().refresh(); }) {}

void CallHistoryBadge::start() { poll_.start(); }

void CallHistoryBadge::stop() { poll_.stop(); }

QCoro::Task<void> CallHistoryBadge::refresh() {
    const QString token = Session::I().token();
    // Comes before the ticket is asked for, so a new or emptied token sets the count to 0 even
    // while an older request is still under way.
    if (token != token_) {
        token_ = token;
        count_.set(0);
    }
    if (token.isEmpty()) co_return;
    const std::optional<quint64> ticket = poll_.enter();
    if (!ticket) co_return;
    try {
        auto request = Api::I().callHistory(QStringLiteral("list"), Json{{"limit", 1}});
        const Json reply = co_await std::move(request);
        // A reply for an earlier token says nothing of this one.
        if (poll_.current(*ticket) && Session::I().token() == token_ && token == token_)
            count_.set(static_cast<int>(asInt(json_fields::at(reply, "missed_unseen_count"))));
    } catch (const std::exception &e) {
        qCDebug(lcCallBadge) << "missed calls:" << e.what();
    }
    poll_.leave(*ticket);
}

void CallHistoryBadge::resetForTesting() {
    poll_.reset();
    token_.clear();
    count_.set(0);
}

} // namespace zelto
