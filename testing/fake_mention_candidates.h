#pragma once
// The chat server's "mention_candidates" action, for tests and the
// devserver: the people and agents of each conversation, a failure for
// chosen conversations, and an optional delay on the clock (a late reply).

#include "testing/fake_server.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <optional>

namespace testing_support {

class FakeMentionCandidates {
public:
    // Lists of user maps ({"id", "name"}) per conversation id.
    QHash<qint64, Json> people;
    QHash<qint64, Json> agents;
    QSet<qint64> failing;                 // answered with a server error
    std::chrono::milliseconds delay{0};   // clock time before each answer

    // The answer to a "mention_candidates" request; none for any other request.
    std::optional<FakeResponse> answer(const RecordedRequest &request);
    // How many requests asked for `conversationId`.
    int requests(qint64 conversationId) const { return asked_.value(conversationId); }
    int requests() const;

private:
    QHash<qint64, int> asked_;
};

} // namespace testing_support
