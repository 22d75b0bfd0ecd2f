#pragma once
// The back-office pages opened from messages, as a fake: browser tickets
// ("api/mobile/v1/browser_ticket.php" and its entry page), the drawing-list
// pages and the social posts of "api/chat/social_post.php" kept in memory.
// A decision is taken only for the post's current version: approve makes it
// "approved", reject "rejected", and either raises the version by one; an
// older version is refused with "ok": false. Tests script answers of their
// own ahead of these (good and bad tickets, refusals, failures) and may
// change a post between the detail and the decision (afterDetail).

#include "testing/fake_server.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace testing_support {

class FakeBackOfficePages {
public:
    // `base` is the back office's own address ("http://127.0.0.1:PORT/").
    explicit FakeBackOfficePages(QString base = {}) : base_(std::move(base)) {}
    void setBase(const QString &base) { base_ = base; }

    // The answer for a request to one of these pages; none for another path.
    std::optional<FakeResponse> answer(const RecordedRequest &request);

    // The entry address of a ticket `ticket` on this back office.
    QString entryAddress(const QString &ticket) const;
    // A ticket of 48 letters and digits, a new one each time.
    QString newTicket();

    // ---- social posts, by message id
    void setPost(qint64 messageId, Json post) { posts_[messageId] = std::move(post); }
    Json post(qint64 messageId) const { return posts_.value(messageId, Json::object()); }
    // Runs after each detail answer was made (a change meanwhile).
    std::function<void(qint64 messageId, Json &post)> afterDetail;

    // Answers used before the built-in ones, first in first out.
    std::deque<FakeResponse> ticketAnswers;
    std::deque<FakeResponse> detailAnswers;
    std::deque<FakeResponse> decideAnswers;

    // What was asked: the "to" of each ticket, "approve 12 v3" per decision.
    QStringList ticketTargets;
    QStringList decisions;

private:
    FakeResponse ticket(const RecordedRequest &request);
    FakeResponse detail(const RecordedRequest &request);
    FakeResponse decide(const RecordedRequest &request);

    QString base_;
    QHash<qint64, Json> posts_;
    int tickets_ = 0;
};

} // namespace testing_support
