/*
 * Serves the chat call API from memory, for HTTP requests and for users acting in the same
 * process. answer() finds the user by bearer token and hands the action to act(), which runs
 * reply() and afterwards passes new signals to listeners. offer() opens a session in sessions_ and
 * end() erases it. queue() puts each signal into the receiver's inbox, which "poll" and
 * "bootstrap" read, and into pending_, which act() drains. Users have to be added first, because
 * queue() drops signals for unknown ids.
 */
#include "testing/fake_call_server.h"

namespace testing_support {

namespace {

// The first field of that name wins. A missing one gives an empty string, which toLongLong() turns
// into 0, so an absent id reads as 0.
QString callField(const FakeCallServer::Fields &fields, const char *name) {
    for (const auto &f : fields)
        if (f.first == QLatin1String(name)) return f.second;
    return {};
}

Json callOk(Json body = Json::object()) {
    body["ok"] = true;
    return body;
}

Json callFailed(const char *error) { return Json{{"ok", false}, {"error", error}}; }

// Lets queued() return a reference even for a user that does not exist.
const std::vector<Json> kNoCallSignals;

} // namespace

// Adding a known id again replaces token, name and avatar but keeps the inbox, so signal ids go on
// counting.
void FakeCallServer::addUser(qint64 id, const QString &token, std::string name, std::string avatarUrl) {
    User &u = users_[id];
    u.token = token;
    u.name = std::move(name);
    u.avatarUrl = std::move(avatarUrl);
}

void FakeCallServer::addConversation(qint64 conversation, qint64 a, qint64 b) { conversations_[conversation] = {a, b}; }

std::optional<FakeResponse> FakeCallServer::answer(const RecordedRequest &request) {
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat_calls/api"))
        return std::nullopt;
    std::optional<qint64> user;
    const QByteArray authorization = request.header("Authorization");
    // A user with an empty token cannot be reached over HTTP, only through act(). The loop runs to
    // the end, so of two users sharing a token the higher id is taken.
    for (const auto &[id, u] : users_)
        if (!u.token.isEmpty() && authorization == "Bearer " + u.token.toUtf8()) user = id;
    QString action = request.formValue(QStringLiteral("action"));
    if (action.isEmpty()) action = request.queryValue(QStringLiteral("action"));
    // An unauthorized request never reaches act() and so leaves no entry in actions().
    FakeResponse out = user ? FakeResponse::json(act(*user, action, request.form))
                            : FakeResponse::json(callFailed("unauthorized"), 401);
    out.delay = delay_;
    return out;
}

Json FakeCallServer::act(qint64 user, const QString &action, const Fields &fields) {
    ++depth_;
    actions_ << QString::number(user) + u' ' + action;
    Json out;
    try {
        // reply() only queues signals. Listeners run after it, when the session state is complete.
        out = reply(user, action, fields);
    } catch (...) {
        // Without this a throwing action would leave depth_ above zero and no later action would
        // deliver signals. Those queued before the throw stay in pending_ for the next action.
        --depth_;
        throw;
    }
    if (--depth_ == 0) {
        // Listeners may act again, which queues more: heard in order.
        while (!pending_.empty()) {
            // Taken out before the listener runs, because a listener that acts drains pending_
            // itself. With A1 and A2 waiting, a listener that queues B1 on hearing A1 causes A2
            // and then B1 to be delivered inside its own act(); the loop here then finds nothing
            // left.
            auto [to, signal] = std::move(pending_.front());
            pending_.erase(pending_.begin());
            if (auto l = listeners_.find(to); l != listeners_.end() && l->second) {
                // A copy, so that the listener may call listen() for its own user without
                // destroying the function being run.
                const Listener listener = l->second;
                listener(signal);
            }
        }
    }
    return out;
}

Json FakeCallServer::reply(qint64 user, const QString &action, const Fields &fields) {
    if (!users_.count(user)) return callFailed("unauthorized");
    if (action == u"bootstrap") {
        const std::vector<Json> &mine = queued(user);
        Json active = Json::object();
        Json replay = Json::array();
        // Only the callee of a call not yet accepted gets it back; for the caller, or once
        // accepted, "active_session" and "signals" stay empty.
        if (const auto s = sessionOf(user); s && s->callee == user && !s->accepted) {
            active = sessionJson(*s, user);
            active["status"] = "ringing";
            active["direction"] = "incoming";
            for (const Json &signal : mine)
                if (signal["session_id"] == s->id) replay.push_back(signal);
        }
        // The newest id of the whole inbox, so a poll starting from it does not repeat the signals
        // replayed here.
        return callOk({{"last_signal_id", mine.empty() ? Json(0) : mine.back()["id"]},
                   {"active_session", active},
                   {"signals", replay}});
    }
    if (action == u"poll") {
        // Polling removes nothing: with ids 1 to 3 queued, a last id of 1 gives 2 and 3 however
        // often it is asked. A missing id gives the whole inbox.
        const qint64 last = callField(fields, "last_signal_id").toLongLong();
        Json out = Json::array();
        for (const Json &signal : queued(user))
            if (signal["id"].get<qint64>() > last) out.push_back(signal);
        return callOk({{"signals", out}});
    }
    if (action == u"ice_servers") return callOk({{"ice_servers", iceServers_}});
    if (action == u"call_offer") return offer(user, fields);

    // The rest act on a session of this user's only.
    const auto s = sessionOf(user);
    // A request for a session that is over, or not this user's, is answered ok and changes
    // nothing, as when both sides hang up at once.
    if (!s || callField(fields, "session_id").toLongLong() != s->id) return callOk();
    const Session session = *s;
    const qint64 other = session.caller == user ? session.callee : session.caller;
    if (action == u"call_received") {
        if (user == session.callee) queue(session.caller, session, "received");
    } else if (action == u"respond_call") {
        if (user == session.callee && callField(fields, "decision") == u"accept" && !session.accepted) {
            // Written through the map, since `session` is a copy.
            sessions_[session.id].accepted = true;
            queue(session.caller, session, "accepted");
        }
    } else if (action == u"call_answer") {
        if (user == session.callee) queue(session.caller, session, "answer", {{"sdp", callField(fields, "sdp").toStdString()}});
    } else if (action == u"call_ice") {
        // Parsing without exceptions turns malformed text into a discarded value, which the object
        // check then refuses.
        Json candidate = Json::parse(callField(fields, "candidate").toStdString(), nullptr, false);
        if (!candidate.is_object()) return callFailed("bad_candidate");
        queue(other, session, "ice-candidate", {{"candidate", candidate}});
    } else if (action == u"call_reject") {
        if (user == session.callee && !session.accepted) end(session, user, "declined");
    } else if (action == u"call_end") {
        const QString reason = callField(fields, "reason");
        // The first match decides what the other side hears: "missed" wins even after acceptance.
        // Without a reason, an accepted call is "ended", and an unaccepted one is "cancelled" by
        // its caller or "declined" by its callee.
        const char *type = reason == u"missed" ? "missed"
                           : reason == u"failed" || session.accepted ? "ended"
                           : user == session.caller                   ? "cancelled"
                                                                      : "declined";
        end(session, user, type);
    }
    return callOk();
}

Json FakeCallServer::offer(qint64 user, const Fields &fields) {
    const qint64 conversation = callField(fields, "conversation_id").toLongLong();
    qint64 callee = callField(fields, "to_user_id").toLongLong();
    // A known "to_user_id" is used as given; otherwise the callee is the other member of the
    // conversation.
    if (callee <= 0 || !users_.count(callee)) callee = otherOf(conversation, user);
    if (callee <= 0) return callFailed("not_found");
    if (sessionOf(callee)) return callFailed("callee_busy");
    if (sessionOf(user)) return callFailed("caller_busy");
    Session s;
    s.id = ++lastSession_;
    s.conversationId = conversation;
    s.caller = user;
    s.callee = callee;
    s.video = callField(fields, "call_type") == u"video";
    sessions_[s.id] = s;
    // The invite goes first and so gets the lower signal id.
    queue(callee, s, "invite");
    queue(callee, s, "offer", {{"sdp", callField(fields, "sdp").toStdString()}});
    return callOk({{"session_id", s.id}});
}

void FakeCallServer::end(const Session &session, qint64 by, const char *typeForOther) {
    // `session` must not refer to the entry in sessions_, which is gone after this line but still
    // read below; reply() passes its own copy.
    sessions_.erase(session.id);
    queue(session.caller == by ? session.callee : session.caller, session, typeForOther);
}

void FakeCallServer::queue(qint64 to, const Session &session, const char *type, const Json &data) {
    auto u = users_.find(to);
    if (u == users_.end()) return;
    Json payload{{"session", sessionJson(session, to)}};
    if (!data.empty()) payload["data"] = data;
    // Ids start at 1 for each user and follow the last one in the inbox, which is never shortened.
    const qint64 id = u->second.inbox.empty() ? 1 : u->second.inbox.back()["id"].get<qint64>() + 1;
    Json signal{{"id", id}, {"signal_type", type}, {"session_id", session.id}, {"payload", payload}};
    u->second.inbox.push_back(signal);
    pending_.emplace_back(to, std::move(signal));
}

Json FakeCallServer::sessionJson(const Session &session, qint64 viewer) const {
    const qint64 other = session.caller == viewer ? session.callee : session.caller;
    Json otherUser{{"id", other}, {"name", ""}, {"avatar_url", ""}};
    if (auto u = users_.find(other); u != users_.end()) {
        otherUser["name"] = u->second.name;
        otherUser["avatar_url"] = u->second.avatarUrl;
    }
    return Json{{"id", session.id},
                {"conversation_id", session.conversationId},
                {"call_mode", session.video ? "video" : "audio"},
                {"other_user", otherUser}};
}

const std::vector<Json> &FakeCallServer::queued(qint64 user) const {
    auto u = users_.find(user);
    return u == users_.end() ? kNoCallSignals : u->second.inbox;
}

// offer() refuses a call while either side has a session, so a user is in one at most and the
// first match is enough.
std::optional<FakeCallServer::Session> FakeCallServer::sessionOf(qint64 user) const {
    for (const auto &[id, s] : sessions_)
        if (s.caller == user || s.callee == user) return s;
    return std::nullopt;
}

// Gives 0 for an unknown conversation or a user outside it, which offer() reports as "not_found".
qint64 FakeCallServer::otherOf(qint64 conversation, qint64 user) const {
    auto c = conversations_.find(conversation);
    if (c == conversations_.end()) return 0;
    if (c->second.first == user) return c->second.second;
    if (c->second.second == user) return c->second.first;
    return 0;
}

} // namespace testing_support
