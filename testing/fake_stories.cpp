/*
 * Plays the stories part of a chat server by answering requests according to their "action" query
 * item. Tests queue answers, before or after install(), because the handler reads the members at
 * each request. It captures this object, which must therefore outlive the server's use of the
 * fallback. The static builders make the JSON for feed answers.
 */
#include "testing/fake_stories.h"

#include <algorithm>

namespace testing_support {

void FakeStories::feed(const Json &reply, std::chrono::milliseconds delay) {
    FakeResponse answer = FakeResponse::json(reply);
    answer.delay = delay;
    feed(std::move(answer));
}

void FakeStories::install(FakeServer &server) {
    server.setFallback([this](const RecordedRequest &r) {
        const QString action = r.queryValue(QStringLiteral("action"));
        if (action == u"stories_feed") {
            ++feedsAsked_;
            if (feeds_.empty()) return FakeResponse::json(Json{{"enabled", false}});
            const FakeResponse answer = feeds_[std::min(next_, feeds_.size() - 1)];
            // next_ stops at the size, not at the last index: after two answers are used up the
            // second repeats, and a third queued later is served next.
            if (next_ < feeds_.size()) ++next_;
            return answer;
        }
        if (action.startsWith(QLatin1String("story_"))) {
            if (action == u"story_view") viewed_ << r.formValue(QStringLiteral("story_id"));
            // viewAnswer goes before any script and returns before asked_ counts the request,
            // while viewed_ has already recorded it.
            if (action == u"story_view" && viewAnswer) return *viewAnswer;
            // The count before this request is the script index, so the first request takes answer
            // 0.
            const int n = asked_[action]++;
            const auto script = scripts_.constFind(action);
            if (script != scripts_.constEnd() && !script->empty())
                return (*script)[std::min<std::size_t>(std::size_t(n), script->size() - 1)];
            return FakeResponse::json(Json{{"ok", true}});
        }
        if (other) return other(r);
        return FakeResponse::json(Json{{"error", "unknown action"}}, 404);
    });
}

Json FakeStories::story(qint64 id, const QString &kind, const QString &createdAt, bool seen) {
    return Json{{"id", id},
                {"kind", kind.toStdString()},
                {"status", "ready"},
                {"created_at", createdAt.toStdString()},
                {"seen", seen},
                {"media_url", kind == u"text" ? "" : "media/" + std::to_string(id) + ".bin"}};
}

Json FakeStories::author(qint64 userId, const QString &name, Json stories, bool mine) {
    return Json{{"user_id", userId}, {"name", name.toStdString()}, {"avatar_url", ""}, {"mine", mine}, {"stories", std::move(stories)}};
}

} // namespace testing_support
