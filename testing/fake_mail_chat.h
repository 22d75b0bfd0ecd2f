#pragma once
// The mail service's assistant, shared by the fake service of the tests and
// the devserver's demo mailbox: "chat" takes {"messages": [...]} and answers
// the next turn, at once or through a job that stays pending for the turn's
// polls of "chat/job/<id>" (a turn with no end of polls stays pending for
// ever, so the client's own time limit ends it); a turn can also refuse the
// question with an error answer. Without turns set, a responder builds the
// answer from the conversation.

#include "testing/fake_server.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace testing_support {

struct FakeChatTurn {
    FakeChatTurn(Json answer = Json{{"reply", "Hello."}}, std::optional<int> pendingPolls = {}, int status = 200)
        : answer(std::move(answer)), pendingPolls(pendingPolls), status(status) {}

    Json answer;                      // "ok" is added when missing
    std::optional<int> pendingPolls;  // none: answered at once; -1: pending for ever
    int status;                       // 400 and above: `answer` is the error body, at once
};

class FakeMailChat {
public:
    // The next questions' answers, one turn each in order.
    void push(FakeChatTurn turn) { turns_.push_back(std::move(turn)); }
    // Builds the turn of a question when no turn is queued (the demo's assistant).
    void setResponder(std::function<FakeChatTurn(const Json &messages)> responder) { responder_ = std::move(responder); }
    // Jobs answered "pending" so far, all jobs together.
    int pendingAnswers() const { return pendingAnswers_; }

    // The answer to "chat" and "chat/job/<id>" (relative paths); none for other paths.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request);

private:
    struct Job {
        Json answer;
        int polls = 0;  // -1: for ever
    };
    std::deque<FakeChatTurn> turns_;
    std::function<FakeChatTurn(const Json &)> responder_;
    std::map<QString, Job> jobs_;
    int jobCount_ = 0;
    int pendingAnswers_ = 0;
};

} // namespace testing_support
