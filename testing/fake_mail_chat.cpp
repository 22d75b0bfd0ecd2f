/*
 * Plays the assistant's side of a chat: a question takes the next queued turn, else asks the
 * responder, else gets the default turn. The turn is answered at once or stored as a job, which
 * later polls count down.
 */
#include "testing/fake_mail_chat.h"

namespace testing_support {

namespace {

Json withOk(Json answer) {
    if (answer.is_object() && !answer.contains("ok")) answer["ok"] = true;
    return answer;
}

} // namespace

std::optional<FakeResponse> FakeMailChat::answer(const QString &path, const RecordedRequest &request) {
    if (request.method == QLatin1String("POST") && path == QLatin1String("chat")) {
        const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
        const Json messages = body.value("messages", Json::array());
        FakeChatTurn turn;
        if (!turns_.empty()) {
            turn = std::move(turns_.front());
            turns_.pop_front();
        } else if (responder_) {
            turn = responder_(messages);
        }
        // Checked before the polls, so an error never becomes a job.
        if (turn.status >= 400) return FakeResponse::json(turn.answer, turn.status);
        // Tests whether a count is set, not its value: 0 still makes a job, ready at its first
        // poll.
        if (!turn.pendingPolls) return FakeResponse::json(withOk(turn.answer));
        const QString id = QStringLiteral("chat-job-%1").arg(++jobCount_);
        jobs_[id] = Job{withOk(turn.answer), *turn.pendingPolls};
        return FakeResponse::json(Json{{"ok", true}, {"jobId", id.toStdString()}, {"pending", true}});
    }
    if (request.method == QLatin1String("GET") && path.startsWith(QLatin1String("chat/job/"))) {
        const auto it = jobs_.find(path.mid(9));
        if (it == jobs_.end()) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "No such job."}}, 404);
        // With 2 polls, two requests get "pending" and the third the answer; -1 never reaches 0.
        if (it->second.polls != 0) {
            if (it->second.polls > 0) --it->second.polls;
            ++pendingAnswers_;
            return FakeResponse::json(Json{{"ok", true}, {"pending", true}});
        }
        Json done = it->second.answer;
        if (done.is_object()) done["pending"] = false;
        // A finished job is answered once; asking again gives 404.
        jobs_.erase(it);
        return FakeResponse::json(done);
    }
    return std::nullopt;
}

} // namespace testing_support
