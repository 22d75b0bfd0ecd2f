/*
 * Answers the mention candidates of a conversation from the public maps and counts each such
 * request by conversation id.
 */
#include "testing/fake_mention_candidates.h"

namespace testing_support {

std::optional<FakeResponse> FakeMentionCandidates::answer(const RecordedRequest &request) {
    if (request.queryValue(QStringLiteral("action")) != u"mention_candidates") return std::nullopt;
    const qint64 id = request.formValue(QStringLiteral("conversation_id")).toLongLong();
    // Counted before the outcome is chosen, so failed requests count too; an id that is not a
    // number counts under 0.
    ++asked_[id];
    // `failing` wins over any lists set; a conversation without lists gets empty arrays.
    FakeResponse r = failing.contains(id)
                         ? FakeResponse::json(Json{{"ok", false}, {"error", "unavailable"}}, 500)
                         : FakeResponse::json(Json{{"ok", true},
                                                   {"people", people.value(id, Json::array())},
                                                   {"agents", agents.value(id, Json::array())}});
    r.delay = delay;
    return r;
}

int FakeMentionCandidates::requests() const {
    int n = 0;
    for (int v : asked_) n += v;
    return n;
}

} // namespace testing_support
