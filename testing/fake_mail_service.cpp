/*
 * Plays the mail service for the tests and the devserver: a request comes in through answer, is
 * recorded when there is a server, and gets a scripted response if one is queued, otherwise the
 * one byDefault works out. byDefault serves the sign-in paths, then checks the token and passes
 * the rest to mailbox, which tries its own paths and the helper objects in turn until one replies.
 * State such as rows_, me_ and settings_ is shared between these steps, so an action shows in
 * later lists. nullopt means that nobody knew the path.
 */
#include "testing/fake_mail_service.h"

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse mailRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

} // namespace

FakeMailService::FakeMailService(bool listen)
    : accepts_([](const QString &ticket) { return !ticket.isEmpty(); }),
      me_(Json{{"email", "ana@mail.test"},
               {"displayName", "Ana Souza"},
               {"initials", "AS"},
               {"accounts", Json::array({"ana@mail.test"})},
               {"activeAccount", "ana@mail.test"}}),
      meta_(Json{{"brand", Json{{"appName", "OrMail"}, {"accent", "#142a44"}}}, {"pushEnabled", false}}) {
    // Set before the early return, like onDraftGone below, so an instance without a server is
    // ready for direct calls to answer. Both lambdas hold `this`, which ties them to the object's
    // address.
    mailboxOn_ = listen;
    // The draft a send or a schedule continued leaves the Drafts folder.
    outgoing_.onDraftGone = [this](qint64 uid) {
        std::erase_if(rows_[QStringLiteral("INBOX.Drafts")], [uid](const Json &r) { return r.value("uid", qint64(0)) == uid; });
    };
    if (!listen) return;
    server_ = std::make_unique<FakeServer>();
    server_->setFallback([this](const RecordedRequest &r) {
        // The server needs a response for whatever arrives, so a path nobody answered becomes a
        // 404 here; a direct caller of answer sees the nullopt instead.
        if (auto a = answer(r)) return *a;
        return mailRefusal(404, "not_found", "No such path.");
    });
    server_->start();
}

FakeMailService::~FakeMailService() = default;

QString FakeMailService::baseUrl() const {
    // Needs the server, so it may only be called on an object built with `listen` true.
    QString url = server_->baseUrl().toString();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

void FakeMailService::script(const QString &method, const QString &path, FakeResponse response) {
    // Responses queue up under the method and the path without its prefix, such as "GET messages",
    // because answer looks them up in that form. They are used once, in the order given; when the
    // queue is empty the default answer returns.
    scripted_[method + QLatin1Char(' ') + path].push_back(std::move(response));
}

std::vector<RecordedRequest> FakeMailService::requestsTo(const QString &path) const {
    std::vector<RecordedRequest> out;
    // Holds scripted requests too, as answer records before it looks at the queue. Without a
    // server received_ stays empty and so does this result.
    for (const auto &r : received_)
        if (r.path == kPrefix + path) out.push_back(r);
    return out;
}

bool FakeMailService::readOnly() const {
    // Worked out anew at each call, because "accounts/switch" changes activeAccount. Both sides
    // are lowered since the switch stores the address in the spelling of the request.
    const QString active = QString::fromStdString(me_.value("activeAccount", std::string())).toLower();
    for (const Json &a : me_.value("readOnlyAccounts", Json::array()))
        if (a.is_string() && QString::fromStdString(a.get<std::string>()).toLower() == active) return true;
    return false;
}

QString FakeMailService::bearer(const RecordedRequest &request) const {
    const QByteArray auth = request.header("Authorization");
    return auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
}

std::optional<FakeResponse> FakeMailService::answer(const RecordedRequest &request) {
    if (!request.path.startsWith(kPrefix)) return std::nullopt;
    const QString path = request.path.mid(kPrefix.size());
    if (server_) received_.push_back(request);  // a long-running devserver keeps nothing
    auto queued = scripted_.find(request.method + QLatin1Char(' ') + path);
    // A scripted response replaces the default one entirely: no token is checked, no state
    // changes, and neither nextDelays_ nor delay_ applies to it, only its own delay.
    if (queued != scripted_.end() && !queued->second.empty()) {
        FakeResponse next = std::move(queued->second.front());
        queued->second.pop_front();
        if (next.delay.count() > 0) due_.push_back(framework::Clock::I().now() + next.delay);
        return next;
    }
    std::optional<FakeResponse> reply = byDefault(path, request);
    // A delay queued for the path is used up only when there is a reply to put it on, and it
    // overrides one the reply already had, such as an attachment's.
    if (auto next = nextDelays_.find(path); reply && next != nextDelays_.end() && !next->second.empty()) {
        reply->delay = next->second.front();
        next->second.pop_front();
    }
    // Zero stands for "not set", so a queued delay of 0 ms also ends up as delay_. The time noted
    // in due_ must be taken after this, from the final delay.
    if (reply && reply->delay.count() == 0) reply->delay = delay_;
    if (reply && reply->delay.count() > 0) due_.push_back(framework::Clock::I().now() + reply->delay);
    return reply;
}

std::optional<std::chrono::milliseconds> FakeMailService::untilNextAnswer() {
    const framework::TimePoint now = framework::Clock::I().now();
    // Answers already due, including those due right now, are forgotten first. With answers due at
    // 100 ms and 250 ms and the clock at 100, the first is dropped and the result is 150 ms;
    // nullopt means nothing is pending.
    std::erase_if(due_, [now](framework::TimePoint t) { return t <= now; });
    if (due_.empty()) return std::nullopt;
    const auto next = *std::min_element(due_.begin(), due_.end());
    return std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
}

std::optional<FakeResponse> FakeMailService::byDefault(const QString &path, const RecordedRequest &request) {
    const QString token = bearer(request);
    if (path == QLatin1String("auth/sso/exchange") && request.method == QLatin1String("POST")) {
        const QString ticket =
            request.json && request.json->is_object() ? QString::fromStdString(request.json->value("ott", std::string())) : QString();
        // A ticket works once. It is marked as used only after it was accepted, so a refused one
        // can still succeed later if accepts_ changes its mind.
        if (!accepts_(ticket) || usedTickets_.count(ticket))
            return mailRefusal(401, "invalid_ticket", "The sign-in ticket is not valid.");
        usedTickets_.insert(ticket);
        // Numbered by the tokens issued, not by those still valid: after "mail-tok-1" logs out,
        // the next sign-in gets "mail-tok-2" and not the old name again.
        const QString fresh = QStringLiteral("mail-tok-%1").arg(issued_.size() + 1);
        issued_.push_back(fresh);
        valid_.insert(fresh);
        return FakeResponse::json(Json{{"ok", true}, {"token", fresh.toStdString()}});
    }
    if (path == QLatin1String("meta") && request.method == QLatin1String("GET")) return FakeResponse::json(meta_);
    if (path == QLatin1String("me") && request.method == QLatin1String("GET")) {
        if (!isValid(token)) return mailRefusal(401, "", "Sign in again.");
        return FakeResponse::json(me_);
    }
    if (path == QLatin1String("auth/logout") && request.method == QLatin1String("POST")) {
        // Logging out with an unknown or missing token also answers ok, as erasing nothing is no
        // error.
        valid_.erase(token);
        return FakeResponse::json(Json{{"ok", true}});
    }
    // Stands before the token checks because these answers are meant for callers who have not
    // signed in.
    if (auto reply = mailboxOn_ ? accounts_.publicAnswer(path, request) : std::nullopt) return reply;
    if (path == QLatin1String("password/change") || path.startsWith(QLatin1String("auth/devices"))) {
        if (!isValid(token)) return mailRefusal(401, "", "Sign in again.");
        // Served even with the mailbox off. valid_ is passed so that revoking the current device
        // can end this token; a path or method hostless_ does not know goes on below.
        if (auto reply = hostless_.answer(path, request, token, valid_)) return reply;
    }
    if (!mailboxOn_) return std::nullopt;
    // Refused before the mailbox reads it: a request without a valid token changes nothing.
    if (!isValid(token)) return mailRefusal(401, "", "Sign in again.");
    return mailbox(path, request);
}

std::optional<FakeResponse> FakeMailService::attachment(const QString &path, const RecordedRequest &request) {
    const QStringList parts = path.split(QLatin1Char('/'));
    bool ok = false;
    const qint64 uid = parts.value(1).toLongLong(&ok);
    const QString what = parts.value(2);
    // Accepts "attachment/7", "attachment/7/scan" and "attachment/7/preview". A uid that is no
    // number, another third part or a fourth one gives nullopt, while a well-formed path with no
    // stored attachment gets a 404.
    if (!ok || parts.size() > 3 || (parts.size() == 3 && what != QLatin1String("scan") && what != QLatin1String("preview")))
        return std::nullopt;
    const auto it = attachments_.find({uid, request.queryValue(QStringLiteral("part"))});
    if (it == attachments_.end()) return mailRefusal(404, "not_found", "No such attachment.");
    const FakeMailAttachment &a = it->second;
    FakeResponse reply;
    if (what == QLatin1String("scan")) {
        Json body = a.scanReply;
        // An "ok" set by the test wins; otherwise it follows the status, true for 200 and false
        // for 422.
        if (body.is_object() && !body.contains("ok")) body["ok"] = a.scanStatus < 400;
        reply = FakeResponse::json(body, a.scanStatus);
    } else if (what == QLatin1String("preview")) {
        reply = a.previewStatus >= 400 ? FakeResponse::json(a.previewError, a.previewStatus)
                                       : FakeResponse::text(a.preview, a.previewStatus, "application/pdf");
    } else {
        // From 400 up the bytes are withheld and the error is named after the status, so 410 gives
        // "http_410".
        reply = a.status >= 400 ? mailRefusal(a.status, ("http_" + std::to_string(a.status)).c_str(), "")
                                : FakeResponse::text(a.bytes, a.status, "application/octet-stream");
    }
    reply.delay = a.delay;
    return reply;
}

Json FakeMailService::row(qint64 uid, const QString &subject, const QString &threadKey, const QString &fromName,
                          const QString &fromAddr) {
    // A read, unflagged mail with a fixed date; callers change the fields they care about. Without
    // `fromAddr` the sender's address is built from the uid, so rows with different uids get
    // different senders.
    return Json{{"uid", uid},
                {"subject", subject.toStdString()},
                {"snippet", ""},
                {"threadKey", threadKey.toStdString()},
                {"fromName", fromName.toStdString()},
                {"fromAddr", (fromAddr.isEmpty() ? QStringLiteral("sender%1@mail.test").arg(uid) : fromAddr).toStdString()},
                {"toName", "Ana Souza"},
                {"toAddr", "ana@mail.test"},
                {"toCount", 1},
                {"date", "2026-01-15T09:00:00Z"},
                {"unread", false},
                {"flagged", false},
                {"hasAttachments", false}};
}

bool FakeMailService::act(qint64 uid, const QString &op, const QString &folder, const QString &dest) {
    // Looking up an unknown folder creates an empty one, which "counts" then lists with 0 unread.
    auto &list = rows_[folder];
    const auto it = std::find_if(list.begin(), list.end(), [uid](const Json &r) { return r.value("uid", qint64(0)) == uid; });
    if (it == list.end()) return false;
    if (op == QLatin1String("read") || op == QLatin1String("unread")) {
        (*it)["unread"] = op == QLatin1String("unread");
        return true;
    }
    if (op == QLatin1String("star") || op == QLatin1String("unstar")) {
        (*it)["flagged"] = op == QLatin1String("star");
        return true;
    }
    QString to;
    if (op == QLatin1String("trash")) to = QStringLiteral("INBOX.Trash");
    else if (op == QLatin1String("archive")) to = QStringLiteral("INBOX.Archive");
    else if (op == QLatin1String("spam")) to = QStringLiteral("INBOX.spam");
    else if (op == QLatin1String("move") && !dest.isEmpty())
        to = dest == QLatin1String("__archive") ? QStringLiteral("INBOX.Archive") : dest;
    else return false;
    // Copied first, because erasing invalidates `it`. The row goes to the front of its new folder.
    // When source and target are the same it is not put back, so "trash" on a mail in INBOX.Trash
    // deletes it.
    Json moved = *it;
    list.erase(it);
    if (to != folder) rows_[to].insert(rows_[to].begin(), std::move(moved));
    return true;
}

std::optional<FakeResponse> FakeMailService::mailbox(const QString &path, const RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    const auto text = [&body](const char *key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    if (get && path == QLatin1String("messages")) {
        const QString folder = request.queryValue(QStringLiteral("folder"));
        const QString tab = request.queryValue(QStringLiteral("tab"));
        // A missing or unreadable page becomes 1 and a size below 1 becomes 50.
        const int page = std::max(1, request.queryValue(QStringLiteral("page")).toInt());
        int size = request.queryValue(QStringLiteral("size")).toInt();
        if (size < 1) size = 50;
        // Pointers into rows_ avoid copying rows that are not on the page; they hold because
        // nothing alters the folder before the copies are made. A row without a "tab" shows under
        // every tab.
        std::vector<const Json *> matching;
        for (const Json &r : rows_[folder])
            if (tab.isEmpty() || !r.contains("tab") || QString::fromStdString(r.value("tab", std::string())) == tab)
                matching.push_back(&r);
        Json list = Json::array();
        // With 120 matches and a size of 50, page 2 runs from index 50 to 99 and page 3 gives the
        // last 20; page 4 starts at 150 and is empty. "total" stays 120 throughout.
        for (size_t i = size_t(page - 1) * size_t(size); i < matching.size() && list.size() < size_t(size); ++i)
            list.push_back(*matching[i]);
        Json reply{{"ok", true}, {"messages", list}, {"total", qint64(matching.size())}, {"page", page}, {"size", size}};
        if (folder == QLatin1String("INBOX")) reply["counts"] = tabCounts_;
        return FakeResponse::json(reply);
    }
    if (get && path == QLatin1String("counts")) {
        Json counts = Json::object();
        for (const auto &[folder, list] : rows_) {
            int unread = 0;
            for (const Json &r : list) unread += r.value("unread", false) ? 1 : 0;
            counts[folder.toStdString()] = Json{{"unread", unread}};
        }
        return FakeResponse::json(Json{{"ok", true}, {"counts", counts}});
    }
    if (post && path == QLatin1String("action")) {
        const Json uid = body.value("uid", Json());
        // A uid of the wrong type, a mail not in the folder and an operation act does not know all
        // get the same 404.
        if (!uid.is_number_integer() || !act(uid.get<qint64>(), text("op"), text("folder"), text("dest")))
            return mailRefusal(404, "not_found", "Message not found.");
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (post && path == QLatin1String("action/bulk")) {
        int done = 0;
        for (const Json &uid : body.value("uids", Json::array()))
            if (uid.is_number_integer() && act(uid.get<qint64>(), text("op"), text("folder"))) ++done;
        // Uids that fail are skipped without an error: three uids of which one is missing answer
        // ok with "done" 2.
        return FakeResponse::json(Json{{"ok", true}, {"done", done}});
    }
    if (get && path == QLatin1String("folders"))
        return FakeResponse::json(Json{{"ok", true}, {"tags", folders_.tags()}, {"palette", Json::array()}});
    if (get && path == QLatin1String("quota"))
        return FakeResponse::json(quota_.is_null() ? Json{{"ok", true}, {"quota", Json{{"used", 0}, {"limit", 1000}}}} : quota_);
    if (post && path == QLatin1String("accounts/switch")) {
        const QString email = text("email");
        bool known = false;
        for (const Json &a : me_.value("accounts", Json::array()))
            if (a.is_string() && QString::fromStdString(a.get<std::string>()).compare(email, Qt::CaseInsensitive) == 0) known = true;
        if (!known) return mailRefusal(404, "not_found", "No such mailbox.");
        // From here on readOnly judges by this mailbox, so the switch can also change whether
        // drafts and sends are accepted.
        me_["activeAccount"] = email.toStdString();
        me_["email"] = email.toStdString();
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (auto reply = accounts_.answer(path, request, me_)) return reply;
    if (auto reply = settingsPages_.answer(path, request, settings_)) return reply;
    if (get && path.startsWith(QLatin1String("attachment/"))) return attachment(path, request);
    if (get && path.startsWith(QLatin1String("message/"))) {
        bool ok = false;
        const qint64 uid = path.mid(8).toLongLong(&ok);
        const QString folder = request.queryValue(QStringLiteral("folder"));
        // A message set in full is found by folder and uid together. act moves only the row, so
        // after a move the new folder has no full message and the loop below builds one from the
        // row.
        if (const auto it = messages_.find({folder, uid}); ok && it != messages_.end()) return FakeResponse::json(it->second);
        for (const Json &r : rows_[folder])
            if (ok && r.value("uid", qint64(0)) == uid) {
                Json m = r;
                m["folder"] = folder.toStdString();
                m["text"] = "Body of " + r.value("subject", std::string());
                return FakeResponse::json(m);
            }
        return mailRefusal(404, "not_found", "Message not found.");
    }
    if (get && path == QLatin1String("thread")) return FakeResponse::json(Json{{"ok", true}, {"messages", threadRows_}});
    if (get && path == QLatin1String("settings")) {
        Json reply = settings_;
        // Added to the copy, so that "ok" does not become one of the stored settings.
        reply["ok"] = true;
        return FakeResponse::json(reply);
    }
    if (post && path == QLatin1String("settings")) {
        for (const auto &[k, v] : body.items()) {
            // Other keys are replaced whole, but signatures merge by mailbox, so that saving one
            // keeps the rest. With signatures kept for A and B, sending null for A and a text for
            // C leaves B and C.
            if (k != "mailboxSignatures" || !v.is_object()) {
                settings_[k] = v;
                continue;
            }
            Json &kept = settings_["mailboxSignatures"];
            if (!kept.is_object()) kept = Json::object();
            for (const auto &[box, text] : v.items()) {
                if (text.is_null()) kept.erase(box);
                else kept[box] = text;
            }
        }
        // "me" repeats these two settings, so they are copied there for the next GET "me" to agree
        // with what was saved.
        if (body.contains("signature")) me_["signature"] = body["signature"];
        if (const Json &ai = body.value("ai", Json()); ai.is_object() && ai.contains("autoTranslate"))
            me_["autoTranslate"] = ai["autoTranslate"];
        Json reply = settings_;
        reply["ok"] = true;
        return FakeResponse::json(reply);
    }
    if (post && path.startsWith(QLatin1String("folders")))
        if (auto change = folders_.post(path, body)) return change->reply;
    // Asked on all paths that got this far; it gives nullopt for those not its own. scheduled_ is
    // lent so that a new schedule appears in GET "scheduled", and the clock's microseconds are
    // divided by 1000 to get the milliseconds "fireAt" uses.
    if (auto reply = outgoing_.answer(path, request, readOnly(), scheduled_, framework::Clock::I().wallMicros() / 1000))
        return reply;
    if (auto reply = contacts_.answer(path, request)) return reply;
    if (auto reply = calendar_.answer(path, request)) return reply;
    if (auto reply = chat_.answer(path, request)) return reply;
    if (get && path == QLatin1String("scheduled")) return scheduled_.list();
    if (post && path.startsWith(QLatin1String("scheduled/")))
        if (auto reply = scheduled_.post(path, body, framework::Clock::I().wallMicros() / 1000)) return *reply;
    if (get && path == QLatin1String("search")) {
        // The rows of the folder whose subject, sender or snippet holds the words.
        const QString q = request.queryValue(QStringLiteral("q")).trimmed();
        Json found = Json::array();
        for (const Json &r : rows_[request.queryValue(QStringLiteral("folder"))])
            for (const char *key : {"subject", "fromName", "fromAddr", "snippet"})
                if (!q.isEmpty() && QString::fromStdString(r.value(key, std::string())).contains(q, Qt::CaseInsensitive)) {
                    found.push_back(r);
                    // One matching field is enough; without the break a row matching in subject
                    // and snippet would be listed twice. An empty query finds nothing.
                    break;
                }
        return FakeResponse::json(Json{{"ok", true}, {"messages", found}});
    }
    if (post && path == QLatin1String("ai")) {
        if (!aiPending_) return FakeResponse::json(aiAnswer_);
        const QString job = QStringLiteral("job-%1").arg(aiJobs_.size() + 1);
        // Holds how many polls still answer "pending". With 2, the first two polls of the job are
        // pending and the third gives aiAnswer_; with 0 the first poll does. The job stays, so
        // later polls get the answer again.
        aiJobs_[job] = *aiPending_;
        return FakeResponse::json(Json{{"ok", true}, {"jobId", job.toStdString()}, {"pending", true}});
    }
    if (get && path.startsWith(QLatin1String("ai/job/"))) {
        const auto it = aiJobs_.find(path.mid(7));
        if (it == aiJobs_.end()) return mailRefusal(404, "not_found", "No such job.");
        if (it->second > 0) {
            --it->second;
            return FakeResponse::json(Json{{"ok", true}, {"pending", true}});
        }
        return FakeResponse::json(aiAnswer_);
    }
    if (post && path == QLatin1String("share")) {
        const Json uid = body.value("uid", Json());
        if (!uid.is_number_integer()) return mailRefusal(400, "bad_request", "No message.");
        // Only whether a password was given is reported; the uid needs to be an integer but is not
        // looked up in any folder.
        const bool locked = !text("password").isEmpty();
        return FakeResponse::json(Json{{"ok", true},
                                       {"url", QStringLiteral("https://mail.test/s/%1").arg(++shares_).toStdString()},
                                       {"hasPassword", locked},
                                       {"expiresAt", shareExpiresAt_.toStdString()}});
    }
    // Reached only when contacts_.answer above had no reply for the request.
    if (get && path == QLatin1String("contacts"))
        return FakeResponse::json(Json{{"ok", true}, {"contacts", contacts_.search(request.queryValue(QStringLiteral("q")))}});
    if (get && path == QLatin1String("stream")) {
        FakeResponse stream;
        // A line starting with a colon is a comment in server-sent events, so the client receives
        // data but no event. The connection is then left open, as a live stream with no news would
        // be.
        stream.sse = {{": open\n\n", std::chrono::milliseconds(0)}};
        stream.closeAfterSse = false;
        return stream;
    }
    return std::nullopt;
}

} // namespace testing_support
