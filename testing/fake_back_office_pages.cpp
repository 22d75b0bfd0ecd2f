/*
 * Routes a request by path and method to a small HTML page or to a JSON answer about tickets and
 * social posts, and yields nothing for other requests. In the JSON handlers a queued scripted
 * answer wins over the built-in one, and a scripted decision leaves the stored post as it was.
 * Posts sit in one map keyed by message id: the detail handler reads it and the decide handler
 * changes it, so a decision has to carry the version the post has by then.
 */
#include "testing/fake_back_office_pages.h"

#include <QCryptographicHash>

namespace testing_support {

namespace {

// Both texts are escaped here, so callers pass them plain, such as an id straight from the query.
FakeResponse pagesPage(const QString &title, const QString &line) {
    const QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8() +
                            "</title></head><body style=\"font-family:sans-serif;margin:40px\"><h1>" +
                            title.toHtmlEscaped().toUtf8() + "</h1><p>" + line.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    return FakeResponse::text(html, 200, "text/html; charset=utf-8");
}

// 3 and "3" both give 3; null, a fraction such as 3.5 or text that is no number gives 0.
qint64 pagesInt(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

// The queue must not be empty, since front() on an empty deque is undefined; each caller checks
// first.
FakeResponse pagesTakeFirst(std::deque<FakeResponse> &queue) {
    FakeResponse r = std::move(queue.front());
    queue.pop_front();
    return r;
}

} // namespace

QString FakeBackOfficePages::entryAddress(const QString &ticket) const {
    QString base = base_;
    while (base.endsWith(u'/')) base.chop(1);
    return base + QStringLiteral("/api/mobile/v1/browser_enter.php?t=") + ticket;
}

// The counter makes each seed differ, and a fresh object repeats the same sequence, so tests are
// reproducible. The hash has 64 hex digits, of which 48 are kept.
QString FakeBackOfficePages::newTicket() {
    const QByteArray seed = "ticket-" + QByteArray::number(++tickets_);
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(48));
}

std::optional<FakeResponse> FakeBackOfficePages::answer(const RecordedRequest &r) {
    const QString &path = r.path;
    if (path == u"/api/mobile/v1/browser_ticket.php" && r.method == u"POST") return ticket(r);
    if (path == u"/api/mobile/v1/browser_enter.php")
        return pagesPage(QStringLiteral("REVAVE"), QStringLiteral("Signed in with a one-time ticket."));
    if (path == u"/api/ai/drawing_bom.php" || path == u"/system/api/ai/drawing_bom.php")
        return pagesPage(QStringLiteral("Drawing list ") + r.queryValue(QStringLiteral("id")),
                          QStringLiteral("Action: ") + r.queryValue(QStringLiteral("action")));
    if (path == u"/modules/email_marketing/social_queue.php")
        return pagesPage(QStringLiteral("Social queue"), QStringLiteral("Editing draft ") + r.queryValue(QStringLiteral("id")));
    if (path == u"/api/chat/social_post.php") {
        if (r.method == u"GET") return detail(r);
        if (r.method == u"POST") return decide(r);
    }
    return std::nullopt;
}

FakeResponse FakeBackOfficePages::ticket(const RecordedRequest &r) {
    // Noted before any answer is chosen, so refused and scripted requests are listed too.
    ticketTargets << r.formValue(QStringLiteral("to"));
    if (!ticketAnswers.empty()) return pagesTakeFirst(ticketAnswers);
    if (!r.hasHeader("Authorization")) return FakeResponse::json(Json{{"ok", false}, {"error", "login_required"}}, 401);
    return FakeResponse::json(Json{{"ok", true}, {"url", entryAddress(newTicket()).toStdString()}});
}

FakeResponse FakeBackOfficePages::detail(const RecordedRequest &r) {
    const qint64 id = r.queryValue(QStringLiteral("message_id")).toLongLong();
    if (!detailAnswers.empty()) return pagesTakeFirst(detailAnswers);
    if (!posts_.contains(id)) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    // Built before the hook runs, so the client sees the old state: it reads version 3, the hook
    // makes it 4, and a decision for 3 then gets 409.
    FakeResponse answer = FakeResponse::json(Json{{"ok", true}, {"social_post", posts_[id]}});
    if (afterDetail) afterDetail(id, posts_[id]);
    return answer;
}

FakeResponse FakeBackOfficePages::decide(const RecordedRequest &r) {
    const Json body = r.json.value_or(Json::object());
    const QString action = QString::fromStdString(body.value("action", std::string()));
    const qint64 id = pagesInt(body.value("message_id", Json()));
    const qint64 version = pagesInt(body.value("version", Json()));
    // Noted before any check. The number shown is the draft id, while the post is looked up by
    // message id.
    decisions << QStringLiteral("%1 %2 v%3").arg(action).arg(pagesInt(body.value("draft_id", Json()))).arg(version);
    if (!decideAnswers.empty()) return pagesTakeFirst(decideAnswers);
    if (!posts_.contains(id)) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    Json &post = posts_[id];
    const QString status = QString::fromStdString(post.value("status", std::string()));
    const bool open = status == u"pending" || status == u"approved" || status == u"rejected";
    // A post already decided stays open: approving version 3 gives 4, and rejecting 4 gives 5. A
    // missing confirmation or unknown action gets the same 409, with the current post.
    if (!open || pagesInt(post.value("version", Json())) != version || body.value("confirmed", false) != true ||
        (action != u"approve" && action != u"reject"))
        return FakeResponse::json(Json{{"ok", false}, {"error", "version_conflict"}, {"social_post", post}}, 409);
    post["status"] = action == u"approve" ? "approved" : "rejected";
    post["version"] = version + 1;
    return FakeResponse::json(Json{{"ok", true}, {"social_post", post}});
}

} // namespace testing_support
