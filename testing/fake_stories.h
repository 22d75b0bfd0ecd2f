#pragma once
// The stories actions of a fake chat server: "stories_feed" answers from a
// script (in order, the last repeating; each answer may wait on the clock or
// fail), "story_view" and the other story actions are recorded and answered
// with {"ok": true}, or with `viewAnswer` when set. Every other action goes to
// `other` (404 when empty).

#include "testing/fake_server.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

class FakeStories {
public:
    // Installs the script as the fallback of `server`.
    void install(FakeServer &server);

    // Queues a feed answer.
    void feed(FakeResponse answer) { feeds_.push_back(std::move(answer)); }
    void feed(const Json &reply, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Answers of one story action, in order, the last repeating; an action
    // without a script answers {"ok": true}.
    void script(const QString &action, FakeResponse answer) { scripts_[action].push_back(std::move(answer)); }
    int asked(const QString &action) const { return asked_.value(action); }

    std::optional<FakeResponse> viewAnswer;
    FakeServer::Handler other;

    int feedsAsked() const { return feedsAsked_; }
    // The story_id of every "story_view", in order.
    const QStringList &viewed() const { return viewed_; }

    // A story map with the keys the feed gives.
    static Json story(qint64 id, const QString &kind, const QString &createdAt, bool seen = false);
    // An author entry of the feed.
    static Json author(qint64 userId, const QString &name, Json stories, bool mine = false);

private:
    std::vector<FakeResponse> feeds_;
    std::size_t next_ = 0;
    int feedsAsked_ = 0;
    QStringList viewed_;
    QHash<QString, std::vector<FakeResponse>> scripts_;
    QHash<QString, int> asked_;
};

} // namespace testing_support
