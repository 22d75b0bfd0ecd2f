/*
 * Answers the demo's chat and back-office requests from one JSON workspace held in memory. load()
 * reads it and lets the demo rooms add their conversations; chat() and revave() then try the
 * special answerers in a fixed order and fall back to the answers recorded under an action or a
 * route. A conversation's messages are made when it is first needed and then kept in messages_,
 * which the live side adds to. Changes to the conversation list raise its revision, by which
 * bootstrap() knows what a client already has. Nothing can be pushed to clients before
 * attachRealtime() has been called.
 */
#include "tools/devserver/demo_services.h"
#include "tools/devserver/demo_room.h"
#include "tools/devserver/demo_accessories.h"
#include "tools/devserver/demo_albums.h"  // albums
#include "tools/devserver/demo_rich.h"    // rich messages
#include "tools/devserver/demo_social.h"
#include "tools/devserver/demo_activity.h"
#include "tools/devserver/demo_contacts.h"
#include "tools/devserver/demo_context.h"
#include "tools/devserver/demo_engops.h"
#include "tools/devserver/demo_header.h"
#include "tools/devserver/demo_login.h"
#include "tools/devserver/demo_panels.h"
#include "tools/devserver/demo_prefs.h"
#include "tools/devserver/demo_location_history.h"
#include "tools/devserver/demo_media_autodl.h"  // media auto-download rules
#include "tools/devserver/demo_people_info.h"  // profiles, group photos, shared media
#include "tools/devserver/demo_visitors.h"  // the visitor flows
#include "tools/devserver/demo_rings.h"
#include "tools/devserver/demo_stories.h"
#include "tools/devserver/demo_voice.h"
#include "tools/devserver/demo_actions.h"
#include "tools/devserver/demo_personal.h"
#include "tools/devserver/demo_composer.h"
#include "tools/devserver/demo_reads.h"  // who read a message
#include "tools/devserver/demo_replies.h"

#include "framework/clock.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace devserver {

namespace {

// The one shape of all refusals here: a code for the program in "error" and a sentence for the
// user in "message".
FakeResponse refusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// Gives a null value for a missing key or a non-object, so that calls can be nested without
// checking each level. The result refers into the map given, which must therefore outlive it; the
// shared null lasts as long as the program.
const Json &member(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// Form fields first (what the client sends), then the query.
QString field(const RecordedRequest &request, const QString &name) {
    // The first form field of that name wins, even when it is empty; the query is asked only if
    // the form has no such field.
    for (const auto &f : request.form)
        if (f.first == name) return f.second;
    return request.queryValue(name);
}

} // namespace

// On failure workspace_ keeps its former content, as the parsed file is moved in only after the
// check.
bool DemoServices::load(const QString &path, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // account.user must be there because login() and other answers index it without asking again.
    if (parsed.is_discarded() || !parsed.is_object() || !member(member(parsed, "account"), "user").is_object()) {
        error = QStringLiteral("%1 is not a demo workspace (a JSON object with account.user)").arg(path);
        return false;
    }
    workspace_ = std::move(parsed);
    // The rooms add their conversations before addPreviews() runs, since that walks the finished
    // list and finds out which of them answer for themselves.
    DemoRoom::addTo(workspace_);
    DemoAccessories::addTo(workspace_);
    DemoHeader::addTo(workspace_);  // conversations of every header kind
    DemoAlbums::addTo(workspace_);  // albums
    DemoRich::addTo(workspace_);    // rich messages
    DemoSocial::addTo(workspace_);  // back-office pages from messages
    addPreviews();
    // Only the sections named here can be left out of a bootstrap. Revision 1 reaches the client
    // as "r1".
    for (const char *section : {"conversations", "contacts", "groups"}) revisions_[section] = 1;
    return true;
}

void DemoServices::setCredentials(const QString &password, const QString &token) {
    password_ = password;
    token_ = token;
}

QString DemoServices::email() const {
    const Json &e = member(member(workspace_, "account"), "email");
    return e.is_string() ? QString::fromStdString(e.get<std::string>()) : QString();
}

// The address is compared without outer spaces and without regard to case, the password exactly.
// Both mistakes get the same refusal. The chat and the back office share this answer, so either
// sign-in yields the same token.
FakeResponse DemoServices::login(const QString &email, const QString &password) const {
    if (email.trimmed().compare(this->email(), Qt::CaseInsensitive) != 0 || password != password_)
        return refusal(401, "invalid_credentials", "Wrong email or password.");
    return FakeResponse::json(Json{{"ok", true}, {"token", token_.toStdString()}, {"user", workspace_["account"]["user"]}});
}

bool DemoServices::authorized(const RecordedRequest &request) const {
    return request.header("Authorization") == "Bearer " + token_.toUtf8();
}

// The first answerer that returns something ends the search, so its place in this order matters: a
// part asked earlier hides a later one, and all of them hide the workspace's recorded answer to
// the same action.
FakeResponse DemoServices::chat(const RecordedRequest &request) {
    if (request.method == QLatin1String("GET") && request.path == QLatin1String("/modules/chat/stream")) {
        if (!authorized(request)) return refusal(401, "unauthorized", "Sign in first.");
        FakeResponse stream;
        // A line that starts with a colon is a comment in an event stream: it shows the client
        // that the stream is open without being an event. The stream then stays open for push().
        stream.sse = {{": connected\n\n", std::chrono::milliseconds(0)}};
        stream.closeAfterSse = false;
        return stream;
    }
    if (auto file = uploadedFile(request)) return std::move(*file);
    if (auto image = demoMediaImage(request)) return std::move(*image);
    if (auto photo = demoGroupPhoto(request)) return std::move(*photo);  // uploaded group photos
    if (auto image = DemoPersonal::image(request)) return std::move(*image);  // the user's own stickers
    const bool chatAction = request.method == QLatin1String("POST") && request.path == QLatin1String("/modules/chat/api");
    const QString action = request.queryValue(QStringLiteral("action"));
    // The live side notes what the client opens and types before anything answers.
    if (chatAction && authorized(request))
        if (auto reply = demoActivity(chat_, action, request, workspace_)) return std::move(*reply);
    // A fixed room knows only its own list, so its answer is completed with the messages that came
    // since.
    if (auto fixed = fixedRoomAnswer(request, authorized(request))) return withLiveMessages(request, std::move(*fixed));
    if (auto image = demoRingsAnswer(request)) return std::move(*image);
    if (auto reply = demoAccountAnswer(request)) return std::move(*reply);
    if (auto stories = demoStoriesAnswer(request, authorized(request))) return std::move(*stories);
    // Whatever gets past this line is a POST to the chat API, so the rest need only look at the
    // action.
    if (!chatAction) return refusal(404, "not_found", "Not found.");
    // Must come before the token check, as a client signing in has no token yet.
    if (action == QLatin1String("login")) return login(field(request, "email"), field(request, "password"));
    if (!authorized(request)) return refusal(401, "unauthorized", "Sign in first.");
    if (action == QLatin1String("bootstrap")) return bootstrap(request);
    if (action == QLatin1String("realtime_token"))
        return FakeResponse::json(Json{{"ok", true}, {"realtime", realtimeSettings()}});
    if (action == QLatin1String("open_conversation")) return openConversation(request);
    if (action == QLatin1String("message_marks")) return messageMarks(request);
    // The id is compared as a JSON value: an entry whose id is a text is then merely unequal,
    // where reading it as a number would throw.
    if (action == QLatin1String("conversation_meta")) {
        const qint64 id = field(request, "conversation_id").toLongLong();
        for (const Json &c : workspace_["chat"]["actions"]["bootstrap"]["conversations"])
            if (c.is_object() && c.value("id", Json(0)) == id)
                return FakeResponse::json(Json{{"ok", true}, {"conversation", c}});
        return refusal(404, "not_found", "No such conversation.");
    }
    if (auto reply = demoContactsAnswer(action, request)) return std::move(*reply);
    if (auto reply = demoContextAnswer(action, request)) return std::move(*reply);  // business contexts
    if (auto reply = DemoPersonal::answer(action, request)) return std::move(*reply);  // my stickers, memory
    if (auto reply = DemoActions::answer(action, request)) return std::move(*reply);  // pins and stars
    if (action == QLatin1String("message_reads")) return messageReads(request);  // who read a message
    if (action == QLatin1String("translate_message"))  // the message menu's translation
        return DemoActions::translateMessage(request, messagesOf(field(request, "conversation_id").toLongLong()));
    if (auto reply = demoEngops(action, request, workspace_["account"]["user"])) return std::move(*reply);
    if (action == QLatin1String("user_profile")) {  // the own profile, decorated as the bootstrap is
        // Wrapped in an object with "current_user" because addDemoRings() is given a whole
        // bootstrap elsewhere. It is a copy, so the decoration does not pile up in the workspace.
        Json own{{"current_user", member(member(member(member(workspace_, "chat"), "actions"), "bootstrap"), "current_user")}};
        addDemoRings(own);
        if (auto reply = demoOwnProfile(action, request, own["current_user"])) return std::move(*reply);
    }
    if (auto reply = demoPrefs(action, request)) return std::move(*reply);
    if (auto reply = demoMediaAutodl(action, request)) return std::move(*reply);  // media auto-download rules
    // The messages are handed over as a function, so they are looked up, and made if need be, only
    // for the conversation asked about.
    if (auto reply = demoPeopleInfo(action, request, workspace_["chat"]["actions"]["bootstrap"],
                                    [this](qint64 id) { return messagesOf(id); }))
        return std::move(*reply);  // profiles, group photos, shared media and links
    if (auto reply = demoVisitors(action, request, workspace_)) return std::move(*reply);  // visitor profiles, hand-off, tasks
    if (auto reply = demoPanels(action, request)) return std::move(*reply);
    if (auto reply = demoComposer(action, request, workspace_)) return std::move(*reply);  // mentions, translation
    if (auto reply = demoConnectionLocation(action, request)) return std::move(*reply);  // connection location
    if (auto reply = answerLocation(action, request)) return std::move(*reply);  // location shares
    if (auto reply = answerSend(action, request)) return std::move(*reply);
    // What no part has answered is looked up by its action's name among the workspace's recorded
    // answers; null means there is none.
    const Json &answer = member(member(member(workspace_, "chat"), "actions"), action.toStdString().c_str());
    // The engine asks every 7 s: the demo user, as the workspace names them.
    if (answer.is_null() && action == QLatin1String("presence"))
        return FakeResponse::json(Json{{"ok", true}, {"current_user", workspace_["account"]["user"]}});
    if (answer.is_null()) return FakeResponse::json(Json{{"ok", false}, {"error", "unknown_action"}});
    return FakeResponse::json(answer);
}

// Null until a server is attached. Each call gives a new token by counting up: with the token
// "abc" the first is "abc-rt1", the next "abc-rt2". The bootstrap and the realtime_token action
// share the count.
Json DemoServices::realtimeSettings() {
    if (!chat_) return Json();
    ++realtimeTokens_;
    // Has to lead to the "/realtime" path that attachRealtime() sets up.
    const QString url = chat_->wsUrl().resolved(QUrl(QStringLiteral("realtime"))).toString();
    return Json{{"url", url.toStdString()},
                {"token", (token_ + QStringLiteral("-rt%1").arg(realtimeTokens_)).toStdString()},
                {"token_ttl_seconds", 3600}};
}

FakeResponse DemoServices::messageReads(const RecordedRequest &request) {
    const qint64 id = field(request, "message_id").toLongLong();
    // A missing or unreadable id is read as 0 and refused here too.
    if (id <= 0) return refusal(422, "invalid_message", "No such message.");
    const Json &contacts = member(member(member(member(workspace_, "chat"), "actions"), "bootstrap"), "contacts");
    const qint64 me = member(member(workspace_, "account"), "user").value("id", 1LL);
    // The request is looked up by message id alone, so every conversation filled so far is
    // searched.
    for (const auto &[conversationId, list] : messages_)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].value("id", 0LL) == id) {
                const Json *c = conversation(conversationId);
                // The last argument tells whether this is the newest message of its conversation:
                // with 6 messages it is true for index 5 only.
                return FakeResponse::json(demoMessageReads(id, list[i], c ? *c : Json(), contacts, me, i + 1 == list.size()));
            }
    // A message of the demo rooms: read by some, as in a group.
    return FakeResponse::json(demoMessageReads(id, Json(), Json(), contacts, me, true));
}

// Works on a copy, so leaving out a section does not remove it from the workspace. Example: at
// revisions conversations 3 and contacts 1, a client that knows "r2" and "r1" gets the
// conversations anew, while the contacts are dropped and named in "cache_unchanged".
FakeResponse DemoServices::bootstrap(const RecordedRequest &request) {
    Json reply = workspace_["chat"]["actions"]["bootstrap"];
    const QByteArray knownText = field(request, "known_revisions").toUtf8();
    // An empty or broken text gives no object, and the client then gets every section in full.
    const Json known = Json::parse(knownText.constBegin(), knownText.constEnd(), nullptr, false);
    Json revisions = Json::object();
    Json unchanged = Json::array();
    for (const auto &[section, revision] : revisions_) {
        const std::string current = "r" + std::to_string(revision);
        revisions[section] = current;
        if (known.is_object() && known.value(section, Json()) == current) {
            reply.erase(section);
            unchanged.push_back(section);
        }
    }
    // Lists all sections, the unchanged ones too, so the client can send the whole set back next
    // time.
    reply["cache_revisions"] = revisions;
    reply["cache_unchanged"] = unchanged;
    addDemoPrefs(reply);
    addDemoMediaAutodl(reply);  // media auto-download rules
    addDemoRings(reply);
    // Deletion for everyone, on the server's clock.
    if (reply.contains("message_delete"))
        reply["message_delete"]["server_time"] = framework::Clock::I().wallNow().toSecsSinceEpoch();
    if (chat_) reply["realtime"] = realtimeSettings();
    return FakeResponse::json(reply);
}

// Keeps a plain pointer to the server without owning it. From here on push() reaches clients and
// realtimeSettings() has an address to give.
void DemoServices::attachRealtime(testing_support::FakeServer *chat, std::chrono::milliseconds colleagueEvery) {
    chat_ = chat;
    chat->onWebSocket(QStringLiteral("/realtime"), testing_support::WsScript{{{testing_support::WsFrame::Kind::Text,
                                                                             R"({"type":"hello"})"}}});
    // The ping is plain text, not JSON, and is accepted with outer spaces and in any case. The
    // server is also the connection's context, so the connection ends with it.
    QObject::connect(chat, &testing_support::FakeServer::webSocketMessage, chat, [chat](const QByteArray &text) {
        if (text.trimmed().toLower() == "ping") chat->sendToWebSockets({testing_support::WsFrame::Kind::Text, "pong"});
    });
    colleague_.setCallback([this] { colleagueWrites(); });
    colleague_.start(colleagueEvery, true);
    // The walk has its own timer of 10 seconds, independent of how often the colleague writes.
    walk_.setCallback([this] { walkColleague(); });
    walk_.start(std::chrono::seconds(10), true);
    DemoActivity::I().takeBack = [this](qint64 id) { return takeBackMessage(id); };
    DemoActivity::I().forgetRooms();
    // the header's live show; the agent's reply lands in its conversation
    DemoHeader::attach(chat, [this](qint64 id, qint64 sender, const std::string &body) { addMessage(id, sender, body, "2026-12-14 18:30:00"); });
}

// Returns the id of the message taken back, or 0 when the conversation is unknown or too few of
// the colleague's messages are left.
qint64 DemoServices::takeBackMessage(qint64 conversationId) {
    Json *c = conversation(conversationId);
    if (!c) return 0;
    const qint64 other = c->value("other_user_id", 2LL);
    // Pointers into the list are enough, as nothing is added or removed while they are in use.
    std::vector<Json *> theirs;
    for (Json &m : messagesOf(conversationId))
        if (m.value("sender_id", 0LL) == other && !m.value("deleted", false)) theirs.push_back(&m);
    // A few of the colleague's messages always stay.
    if (theirs.size() < 3) return 0;
    // The newest one goes first. With three left this still takes one and leaves two; the next
    // call then returns 0.
    Json &m = *theirs.back();
    const int rev = m.value("rev", 1);
    m = deletedForm(m);
    // The raised revision makes the message differ from what a caching client knows, so
    // openConversation() sends it again in its deleted form. It is read before the replacement,
    // which need not carry it over.
    m["rev"] = rev + 1;
    // Taking back the newest message changes the list's preview too, as the
    // server gives it: its deleted line in the three languages.
    const Json &all = messagesOf(conversationId);
    if (!all.empty() && all.back().value("id", 0LL) == m.value("id", 0LL)) {
        (*c)["last_message_preview"] = kDeletedPreview;
        ++revisions_["conversations"];
    }
    return m.value("id", 0LL);
}

// One counter picks both the conversation and the line, each by its own remainder: with 3
// conversations, turn 4 writes the fifth line in the second conversation.
void DemoServices::colleagueWrites() {
    static const char *const lines[] = {"Could you check the new quote?", "The client called again.",
                                        "Lunch at noon?", "I pushed the slides to the shared folder.",
                                        "Meeting moved to 3 pm."};
    Json &list = workspace_["chat"]["actions"]["bootstrap"]["conversations"];
    if (!list.is_array() || list.empty()) return;
    Json &c = list[static_cast<std::size_t>(colleagueTurn_) % list.size()];
    const char *line = lines[colleagueTurn_ % int(std::size(lines))];
    ++colleagueTurn_;
    const qint64 id = c.value("id", 0LL);
    messagesOf(id);  // the opening messages come before this one
    // Server times are Japan time without a zone.
    const QString at = framework::Clock::I().wallNow().toUTC().toTimeZone(QTimeZone(9 * 3600)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The offset of 9 * 3600 seconds makes 00:30 UTC read 09:30 here.
    addMessage(id, c.value("other_user_id", 2LL), line, at.toStdString());
    // Must not come before the opening messages are made: they take their closing line from the
    // preview that this call replaces.
    showNewest(c, messagesOf(id).back());
    c["unread_count"] = c.value("unread_count", 0) + 1;
    std::fprintf(stderr, "[chat] demo colleague writes in conversation %lld\n", id);
    std::fflush(stderr);
    // Sent only when message, preview and unread count are in place, so a client that asks again
    // at once finds them.
    push(Json{{"type", "conversation_updated"}});
    push(Json{{"type", "message_created"}, {"conversation_id", id}, {"sender_id", c.value("other_user_id", 2LL)}});
}

// Empty means an ordinary conversation, answered from messages_. addPreviews() uses the same call
// to find out which rooms are fixed.
std::optional<FakeResponse> DemoServices::fixedRoomAnswer(const RecordedRequest &request, bool signedIn) {
    const qint64 me = member(member(workspace_, "account"), "user").value("id", 1LL);
    if (auto room = DemoRoom::serve(request, workspace_, signedIn)) return room;
    if (auto reply = DemoAccessories::serve(request, workspace_, signedIn)) return reply;
    if (auto albums = DemoAlbums::serve(request, me, signedIn)) return albums;  // albums
    if (auto rich = DemoRich::serve(request, me, signedIn)) return rich;        // rich messages
    return DemoSocial::serveChat(request, me, signedIn);                        // back-office pages from messages
}

// The fixed demo rooms answer from their own lists: the newest window also
// holds the live messages since (sent to them, or the colleague's), and their
// list entry as it is now.
FakeResponse DemoServices::withLiveMessages(const RecordedRequest &request, FakeResponse fixed) {
    if (fixed.status != 200 || request.queryValue(QStringLiteral("action")) != QLatin1String("open_conversation")) return fixed;
    const qint64 id = field(request, "conversation_id").toLongLong();
    // Indexing a missing "messages" only adds a null to this parsed copy; the test then fails and
    // the room's own answer goes out untouched.
    Json answer = Json::parse(fixed.body.constBegin(), fixed.body.constEnd(), nullptr, false);
    if (!answer.is_object() || !answer["messages"].is_array()) return fixed;
    Json &window = answer["messages"];
    // For a fixed room this list starts empty, without the opening lines, so only messages added
    // since are appended.
    for (const Json &m : messagesOf(id)) window.push_back(m);
    const std::size_t limit = std::size_t(std::clamp<qint64>(field(request, "limit").toLongLong(), 1, 200));
    // Cuts from the old end. With 48 of the room's messages, 5 live ones and a limit of 50, the
    // first 3 go and the client is told that there is more history.
    if (window.size() > limit) {
        window.erase(window.begin(), window.begin() + std::ptrdiff_t(window.size() - limit));
        answer["has_more_history"] = true;
    }
    if (Json *c = conversation(id)) {
        // Marked first and copied afterwards, so the entry in the answer already shows no unread
        // messages.
        markRead(request, *c, window);
        answer["conversation"] = *c;
    }
    FakeResponse out = FakeResponse::json(answer, fixed.status);
    // The body is built anew, so the headers of the room's answer have to be carried over.
    out.headers = fixed.headers;
    return out;
}

// Acts only when the client asks for it and something is unread; opening a room again neither
// raises the revision nor sends another event.
void DemoServices::markRead(const RecordedRequest &request, Json &c, const Json &window) {
    if (field(request, "mark_read") != QLatin1String("1") || c.value("unread_count", 0) == 0) return;
    c["unread_count"] = 0;
    ++revisions_["conversations"];
    const qint64 me = member(member(workspace_, "account"), "user").value("id", 1LL);
    // Names the last message of the window as the one read up to, or 0 when the window is empty.
    push(Json{{"type", "conversation_read"}, {"conversation_id", c.value("id", 0LL)}, {"user_id", me},
              {"message_id", window.empty() ? Json(0) : window.back()["id"]}});
}

// Keeps the list in step with the room. Without the new revision a client that knows the old one
// would be told that its list is unchanged.
void DemoServices::showNewest(Json &c, const Json &message) {
    c["last_message_preview"] = previewOf(message);
    c["last_message_at"] = message.value("created_at", std::string());
    ++revisions_["conversations"];
}

// Does two jobs in one pass: it notes in fixedRooms_ which conversations answer for themselves and
// fills in the previews that are missing.
void DemoServices::addPreviews() {
    Json *list = bootstrapConversations(workspace_);
    if (!list) return;
    for (Json &c : *list) {
        if (!c.is_object()) continue;
        const qint64 id = c.value("id", 0LL);
        // A made-up request, asked as if signed in, stands for a client opening the room; one
        // message is enough for the preview.
        RecordedRequest open;
        open.method = QStringLiteral("POST");
        open.path = QStringLiteral("/modules/chat/api");
        open.query = {{QStringLiteral("action"), QStringLiteral("open_conversation")}};
        open.form = {{QStringLiteral("conversation_id"), QString::number(id)}, {QStringLiteral("limit"), QStringLiteral("1")}};
        const auto fixed = fixedRoomAnswer(open, true);
        // Noted before the check for an existing preview. Otherwise a fixed room with its own
        // preview would get the opening lines of messagesOf() on top of its messages.
        if (fixed) fixedRooms_.insert(id);
        if (c.contains("last_message_preview")) continue;
        // The newest message: a fixed room's last one with an id (the rest are
        // the outbox's), else the closing line of the opening messages.
        Json newest = Json{{"body", "Hello"}};
        if (fixed) {
            // Each match overwrites the one before, so the last stays: of the ids 5, 6 and -1 it
            // is message 6.
            const Json answer = Json::parse(fixed->body.constBegin(), fixed->body.constEnd(), nullptr, false);
            newest = Json();
            if (answer.is_object() && answer["messages"].is_array())
                for (const Json &m : answer["messages"])
                    if (m.is_object() && m.value("id", Json(0)).is_number_integer() && m["id"].get<qint64>() > 0) newest = m;
        }
        c["last_message_preview"] = previewOf(newest);
    }
}

// Points into the workspace's list, so changes through it show in the next bootstrap. Null when
// there is no such conversation.
Json *DemoServices::conversation(qint64 id) {
    Json &list = workspace_["chat"]["actions"]["bootstrap"]["conversations"];
    if (!list.is_array()) return nullptr;
    for (Json &c : list)
        if (c.is_object() && c.value("id", Json(0)) == id) return &c;
    return nullptr;
}

Json &DemoServices::messagesOf(qint64 id) {
    auto it = messages_.find(id);
    if (it != messages_.end()) return it->second;
    // The empty list must be in the map before anything is added: addMessage() calls this method
    // again and has to find it, or the two would call each other without end.
    Json &list = messages_[id] = Json::array();
    if (fixedRooms_.count(id)) return list;
    const Json *c = conversation(id);
    const qint64 other = c ? c->value("other_user_id", 2LL) : 2;
    static const char *const opening[] = {"Good morning!", "Morning. Did the quote go out?",
                                          "Yes, this morning.", "Great, thanks."};
    // The colleague and user 1 take turns, from 09:00 to 09:03. The time is put together with a
    // single digit, so it holds for up to ten lines.
    for (int i = 0; i < int(std::size(opening)); ++i)
        addMessage(id, i % 2 == 0 ? other : 1, opening[i], "2026-12-14 09:0" + std::to_string(i) + ":00", nextOpeningId(id));
    // The first greeting comes with the server's own Japanese translation.
    if (!list.empty())
        list[0]["pretranslation"] = Json{{"source_text", list[0].value("body", std::string())},
                                         {"target_lang", "ja"},
                                         {"translated_text", "おはようございます！"},
                                         {"source_lang", "en"}};
    // The voice note starts as an ordinary message without text; the next line lays the note's
    // fields over it. Even conversation ids get note 1, odd ones note 2.
    addMessage(id, other, "", "2026-12-14 09:05:00", nextOpeningId(id));
    list.back().update(DemoVoice::noteFields(int(id % 2) + 1));
    const Json &all = workspace_["chat"]["actions"]["bootstrap"]["conversations"];
    // Only the second conversation of the list gets the location demo.
    if (c && all.is_array() && all.size() > 1 && all[1].value("id", Json(0)) == id) addLocationDemo(id);
    // The closing line repeats the preview, so that the list and the opened room show the same
    // newest message.
    if (c) addMessage(id, other, c->value("last_message_preview", std::string("Hello")),  // as addPreviews() says
                      c->value("last_message_at", std::string("2026-12-14 18:00:00")), nextOpeningId(id));
    return list;
}

// The slot is the number of messages the conversation has so far: the first opening line gets slot
// 0, the voice note slot 4. Such ids do not depend on which conversation is opened first. 0 means
// no reserved id is left, and addMessage() then takes one from its counter.
qint64 DemoServices::nextOpeningId(qint64 conversationId) const {
    const auto it = messages_.find(conversationId);
    const std::size_t n = it == messages_.end() ? 0 : it->second.size();
    if (conversationId < 0 || conversationId >= kOpeningConversations || n >= std::size_t(kOpeningSlots)) return 0;
    return openingMessageId(conversationId, int(n));
}

void DemoServices::addMessage(qint64 conversationId, qint64 senderId, const std::string &body, const std::string &at, qint64 id) {
    // Makes the opening messages first if the conversation is still untouched, so the new one
    // lands after them.
    Json &list = messagesOf(conversationId);
    const qint64 me = member(member(workspace_, "account"), "user").value("id", 1LL);
    // Stays when no contact has the sender's id.
    std::string name = "Demo User";
    const Json &contacts = member(member(member(member(workspace_, "chat"), "actions"), "bootstrap"), "contacts");
    if (contacts.is_array())
        for (const Json &u : contacts)
            if (u.is_object() && u.value("id", Json(0)) == senderId) name = u.value("name", std::string());
    // An id of 0 or less asks for the next one of the running counter. Every message starts at
    // revision 1, which the message cache compares.
    list.push_back(Json{{"id", id > 0 ? id : ++nextMessageId_},
                        {"conversation_id", conversationId},
                        {"sender_id", senderId},
                        {"sender_name", name},
                        {"is_mine", senderId == me},
                        {"body", body},
                        {"created_at", at},
                        {"rev", 1}});
}

FakeResponse DemoServices::openConversation(const RecordedRequest &request) {
    const qint64 id = field(request, "conversation_id").toLongLong();
    Json *c = conversation(id);
    if (!c) return refusal(404, "not_found", "No such conversation.");
    const Json &all = messagesOf(id);
    const qint64 limit = std::clamp<qint64>(field(request, "limit").toLongLong(), 1, 200);
    // The window is the newest part: 60 messages and a limit of 50 start at index 10, so there is
    // more history. A missing limit counts as 1.
    const std::size_t from = all.size() > std::size_t(limit) ? all.size() - std::size_t(limit) : 0;

    // Before the reply is built, as that copies the conversation with its unread count.
    markRead(request, *c, all);
    Json reply{{"ok", true}, {"conversation", *c}, {"has_more_history", from > 0}};
    // A client without the message cache gets every message of the window in full.
    if (field(request, "message_cache_protocol") != QLatin1String("1")) {
        Json window = Json::array();
        for (std::size_t i = from; i < all.size(); ++i) window.push_back(all[i]);
        reply["messages"] = std::move(window);
        return FakeResponse::json(reply);
    }
    // The message cache: ids of the window, the bodies the client lacks, the revisions it now holds.
    const QByteArray knownText = field(request, "known_message_revisions").toUtf8();
    const Json known = Json::parse(knownText.constBegin(), knownText.constEnd(), nullptr, false);
    Json ids = Json::array(), delta = Json::array(), revisions = Json::object();
    for (std::size_t i = from; i < all.size(); ++i) {
        const Json &m = all[i];
        const std::string key = std::to_string(m.value("id", 0LL));
        ids.push_back(m["id"]);
        revisions[key] = m["rev"];
        // A body is sent when the client does not know the message or knows another revision.
        // Example: it knows 7 and 8 at revision 1, 8 is now at 2 and 9 is new; the ids are 7, 8
        // and 9, the delta holds 8 and 9.
        if (!known.is_object() || !known.contains(key) || known[key] != m["rev"]) delta.push_back(m);
    }
    reply["message_ids"] = std::move(ids);
    reply["messages_delta"] = std::move(delta);
    reply["message_revisions"] = std::move(revisions);
    return FakeResponse::json(reply);
}

FakeResponse DemoServices::messageMarks(const RecordedRequest &request) {
    const qint64 id = field(request, "conversation_id").toLongLong();
    if (!conversation(id)) return refusal(404, "not_found", "No such conversation.");
    // The first demo message of each conversation is pinned (a fixed room has its own).
    const Json &all = messagesOf(id);
    Json marks = Json::array();
    // The built-in pin is only the start of the list; DemoActions adds what it knows about these
    // messages.
    if (!all.empty() && !fixedRooms_.count(id)) marks.push_back(Json{{"kind", "pin"}, {"message_id", all.front()["id"]}});
    return FakeResponse::json(Json{{"ok", true}, {"marks", DemoActions::marks(std::move(marks), all)}});
}

// Sends the same JSON to sockets and streams. dump() without an indent gives a single line, which
// the stream needs: its event is one "data:" line, ended by the empty line after it.
void DemoServices::push(const Json &event) {
    if (!chat_) return;
    const QByteArray text = QByteArray::fromStdString(event.dump());
    chat_->sendToWebSockets({testing_support::WsFrame::Kind::Text, text});
    chat_->sendToSseStreams("data: " + text + "\n\n");
}

FakeResponse DemoServices::revave(const RecordedRequest &request) const {
    if (auto reply = demoSignInAnswer(request, token_, workspace_["account"]["user"])) return std::move(*reply);
    if (auto photo = DemoAlbums::revave(request)) return std::move(*photo);  // albums
    if (request.method == QLatin1String("POST") && request.path == QLatin1String("/system/api/mobile/login.php"))
        return login(request.formValue("email"), request.formValue("password"));
    if (request.method == QLatin1String("POST") && request.path.endsWith(QLatin1String("/api/mobile/client_error.php")))
        return clientError(request);
    // Without the token this part is passed over, not refused; the request goes on to the answers
    // below.
    if (auto reply = authorized(request) ? demoEngopsRevave(request) : std::nullopt) return std::move(*reply);
    if (auto answer = demoLoginAnswer(request)) return *answer;
    return routes("revave", request);
}

// A report without readable JSON is still accepted and logged with an empty text.
FakeResponse DemoServices::clientError(const RecordedRequest &request) const {
    if (!authorized(request)) return refusal(401, "unauthorized", "Sign in first.");
    // Only the error's first line: the stack and the rest stay out of the log.
    const Json report = request.json.value_or(Json::object());
    const Json &error = member(report, "error");
    const QString text = error.is_string() ? QString::fromStdString(error.get<std::string>()) : QString();
    // Cut to 200 characters, so one report stays one short line in the log.
    std::fprintf(stderr, "[revave] client error: %s\n", qPrintable(text.section(QLatin1Char('\n'), 0, 0).left(200)));
    std::fflush(stderr);
    return FakeResponse::json(Json{{"ok", true}});
}

// The key is method and path, such as "GET /some/page"; the query plays no part. The route is
// looked up before the token is checked, so an unknown one gives 404 to everyone and only a known
// one asks for a sign-in.
FakeResponse DemoServices::routes(const char *section, const RecordedRequest &request) const {
    const std::string key = (request.method + u' ' + request.path).toStdString();
    const Json &answer = member(member(member(workspace_, section), "routes"), key.c_str());
    if (answer.is_null()) return refusal(404, "not_found", "Not found.");
    if (!authorized(request)) return refusal(401, "unauthorized", "Sign in first.");
    return FakeResponse::json(answer);
}

} // namespace devserver
