/*
 * Overlays in-memory demo state on the chat and back-office services, which are reached through
 * `next`. load() has to run first, because it sets the demo user and the lists the handlers read.
 * chat() and revave() then answer a request here or pass it on. Conversations in extra_ keep their
 * messages in own_, while others are fetched through `next` and adjusted by hidden_, muted_ and
 * the deletion sets. What is handed out is recorded in seen_, which deleteMessages() and the delta
 * answers look up. Timed agent replies and deletions for everyone reach connected clients through
 * push().
 */
#include "tools/devserver/demo_ops.h"
#include "tools/devserver/demo_context.h"
#include "tools/devserver/demo_room.h"
#include "tools/devserver/demo_accessories.h"
#include "tools/devserver/demo_people.h"
#include "tools/devserver/demo_site.h"
#include "tools/devserver/demo_tasks.h"
#include "tools/devserver/demo_visitors.h"
#include "tools/devserver/demo_replies.h"

#include "framework/clock.h"
#include "testing/fake_chat_sends.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace devserver {

namespace {

// load() creates both conversations under these fixed ids. The agent's id is also tested by the
// handlers: conversation_delete refuses it, and sendMessage() starts agentAnswers() for it.
constexpr qint64 kAgentId = 900;
constexpr qint64 kAgentConversation = 601;
constexpr qint64 kSiteConversation = 501;

// A missing key, a null value and a parent that is not an object all give null, so calls can be
// chained down a path without testing each level. The result is a reference into `map`, so `map`
// must outlive it.
const Json &part(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// Ids come as integers, floating numbers or text: 12, 12.7 and "12" all give 12. Null, booleans
// and text that is not a whole number give 0, which callers treat as having no id.
qint64 number(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) return static_cast<qint64>(v.get<double>());
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}


// Text that is not a whole number gives 0, so a handler tests for "not given" with id <= 0.
qint64 fieldNumber(const RecordedRequest &request, const char *name) { return formField(request, name).toLongLong(); }

// With exceptions switched off, bad text gives a discarded value that is neither object nor array.
// The callers' is_object() and is_array() tests are therefore their error handling too, and must
// stay.
Json parseText(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

Json bodyOf(const FakeResponse &response) {
    return Json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
}


// A 2xx answer that refuses, as the chat server sends them.
FakeResponse notOk(const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}});
}

// Unlike notOk(), this puts the refusal in the HTTP status as well as in the body.
FakeResponse opsRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// Server times are Japan time without a zone.
std::string japanNow(int secondsFromNow = 0) {
    // Going through UTC to a fixed nine-hour offset makes the result independent of the host's
    // zone: 15:30 UTC on 14 December gives "2026-12-15 00:30:00". In this fixed layout text order
    // is time order, which the sort in bootstrap() and the search in loadOlder() rely on.
    return framework::Clock::I().wallNow().toUTC()
        .addSecs(secondsFromNow)
        .toTimeZone(QTimeZone(9 * 3600))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// A request with one form field replaced or added.
RecordedRequest withField(RecordedRequest request, const QString &name, const QString &value) {
    // The request is a copy, so the caller's own stays as it was. The first field of that name is
    // replaced; one is appended when there is none.
    for (auto &f : request.form)
        if (f.first == name) {
            f.second = value;
            return request;
        }
    request.form.push_back({name, value});
    return request;
}

const char *const kPastLines[] = {"Did you see the report from Monday?", "Yes, the numbers look good.",
                                  "Let's review them on Thursday.",      "I booked the small meeting room.",
                                  "Can you bring the printouts?",        "Sure, I will print three copies.",
                                  "The client asked for a new quote.",   "I will prepare it this afternoon."};

} // namespace

// Returns false with `error` set when the file cannot be read or has no chat bootstrap. Invalid
// JSON ends in the second case, as part() finds nothing in a discarded value. Both tests come
// before the first member is written, so a failed load leaves the state as it was.
bool DemoOps::load(const QString &workspacePath, QString &error) {
    QFile file(workspacePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(workspacePath);
        return false;
    }
    const QByteArray bytes = file.readAll();
    const Json workspace = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    const Json &boot = part(part(part(workspace, "chat"), "actions"), "bootstrap");
    if (!boot.is_object()) {
        error = QStringLiteral("%1 has no chat bootstrap").arg(workspacePath);
        return false;
    }
    const Json &account = part(part(workspace, "account"), "user");
    me_ = number(part(account, "id"));
    users_ = part(boot, "contacts").is_array() ? part(boot, "contacts") : Json::array();
    // The account joins the contacts so that userById(me_) finds the demo user's own name for sent
    // messages. It goes last, so a contact with the same id is found first.
    if (account.is_object()) users_.push_back(account);
    conversations_ = part(boot, "conversations").is_array() ? part(boot, "conversations") : Json::array();
    groups_ = part(boot, "groups").is_array() ? part(boot, "groups") : Json::array();

    // The demo agent's conversation and a website visitor's chat.
    const Json agent{{"id", kAgentId}, {"name", "Zelto Assistant"}, {"is_agent", true}, {"avatar_url", "/demo/avatars/900.png"}};
    // A conversation of this layer needs two entries under one id: the list row in extra_ and the
    // messages in own_. The row repeats the last message's text and time, so the two have to be
    // changed together.
    extra_[kAgentConversation] = Json{{"id", kAgentConversation}, {"type", "direct"}, {"name", "Zelto Assistant"},
                                      {"other_user_id", kAgentId}, {"other_user", agent},
                                      {"last_message_preview", "Ask me anything about your workspace."},
                                      {"last_message_at", "2026-12-14 08:00:00"}, {"unread_count", 0}};
    // The outermost braces list the array's elements, so this is an array holding one message
    // object.
    own_[kAgentConversation] = Json::array({{{"id", ++nextId_}, {"conversation_id", kAgentConversation}, {"sender_id", kAgentId},
                                             {"sender_name", "Zelto Assistant"}, {"body", "Ask me anything about your workspace."},
                                             {"created_at", "2026-12-14 08:00:00"}}});
    // The "source" marks this as a website chat: siteStatus() accepts it for that reason, and
    // openConversation() skips it when looking for a direct conversation by user. "thread_id" ties
    // it to the entry in visitors_ below.
    extra_[kSiteConversation] = Json{{"id", kSiteConversation}, {"type", "direct"}, {"source", "site"}, {"name", "Visitor from the website"},
                                     {"thread_id", 9001}, {"site_status", ""}, {"assigned_user_id", nullptr},
                                     {"other_user", {{"id", 950}, {"name", "Website visitor"}}},
                                     {"last_message_preview", "Hello, do you ship to Osaka?"},
                                     {"last_message_at", "2026-12-14 17:50:00"}, {"unread_count", 1}};
    own_[kSiteConversation] = Json::array({{{"id", ++nextId_}, {"conversation_id", kSiteConversation}, {"sender_id", 950},
                                            {"sender_name", "Website visitor"}, {"body", "Hello, do you ship to Osaka?"},
                                            {"created_at", "2026-12-14 17:50:00"}}});
    visitors_[9001] = Json{{"thread_id", 9001}, {"conversation_id", kSiteConversation}, {"kind", "site"}, {"is_participant", true},
                           {"pending", false}, {"title", "Visitor from the website"}, {"last_message_at", "2026-12-14 17:50:00"}};
    // A "conversation_id" of 0 means that nobody has opened this visitor yet; externalOpen()
    // creates the conversation and writes its id back here. The map is keyed by the same number as
    // "thread_id".
    visitors_[9002] = Json{{"thread_id", 9002}, {"conversation_id", 0}, {"kind", "portal"}, {"is_participant", false},
                           {"pending", true}, {"badge", 1}, {"title", "Portal: invoice question"},
                           {"name", "Rui Tanaka"}, {"company", "Tanaka Trading"}, {"preview", "A question about invoice 2211."},
                           {"last_message_at", "2026-12-14 18:10:00"}};
    visitors_[9003] = Json{{"thread_id", 9003}, {"conversation_id", 0}, {"kind", "site"}, {"is_participant", false},
                           {"pending", true}, {"badge", 2}, {"title", "Website: opening hours"},
                           {"name", "Emma Costa"}, {"preview", "Are you open on the holiday?"},
                           {"last_message_at", "2026-12-14 18:12:00"}};
    addDemoQueueItems(visitors_);
    addDemoSiteConversations(extra_, own_, me_);
    addContextQueueItems(visitors_);  // the context tab's waiting portals
    return true;
}

bool DemoOps::authorized(const RecordedRequest &request) const {
    // The first test is needed because, with no token set, a header holding just "Bearer " would
    // otherwise compare equal.
    return !token_.isEmpty() && request.header("Authorization") == "Bearer " + token_.toUtf8();
}

void DemoOps::push(const Json &event) {
    if (!chat_) return;
    const QByteArray text = QByteArray::fromStdString(event.dump());
    chat_->sendToWebSockets({testing_support::WsFrame::Kind::Text, text});
    // Both transports carry the same JSON. The event stream needs the "data: " prefix and a blank
    // line to end the event, and dump() without indentation writes no line breaks that could split
    // it.
    chat_->sendToSseStreams("data: " + text + "\n\n");
}

Json DemoOps::userById(qint64 id) const {
    // An unknown id still gives a usable person, such as "User 7" for id 7, so callers need no
    // null test.
    for (const Json &u : users_)
        if (number(part(u, "id")) == id) return u;
    return Json{{"id", id}, {"name", "User " + std::to_string(id)}};
}

Json *DemoOps::extraConversation(qint64 id) {
    // A null result means that the conversation is not kept by this layer. Otherwise the pointer
    // leads into extra_, so a write through it changes the stored conversation.
    const auto it = extra_.find(id);
    return it == extra_.end() ? nullptr : &it->second;
}

Json DemoOps::queue() const {
    Json items = Json::array();
    qint64 pending = 0;
    for (const auto &[thread, item] : visitors_) {
        if (hidden_.count(number(part(item, "conversation_id")))) continue;
        items.push_back(item);
        // The total adds up badges rather than items: waiting visitors with badges 1 and 2 give 3.
        // An item without a badge adds 0, and one without a boolean "pending" is not counted as
        // waiting.
        if (part(item, "pending").is_boolean() && part(item, "pending").get<bool>()) pending += number(part(item, "badge"));
    }
    return Json{{"items", items}, {"pending_extra", pending}};
}

// ---- the chat server

FakeResponse DemoOps::chat(const RecordedRequest &request, const Next &next) {
    // Pictures are fetched with GET, so they have to be handled before the next test, which passes
    // on whatever is not a POST.
    if (request.method == QLatin1String("GET") && request.path.startsWith(QLatin1String("/demo/avatars/")))
        return avatar(request.path);
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return next(request);
    const QString action = request.queryValue(QStringLiteral("action"));
    // An action needs an entry here and a branch below. The assign, transfer, archive and resolve
    // actions have no branch of their own and fall through to siteStatus() at the end, as would a
    // new entry without a branch.
    static const QStringList mine = {
        "bootstrap", "open_conversation", "load_older_messages", "delete_messages", "mute_conversation", "archive_for_me",
        "conversation_delete", "group_members", "save_group", "delete_group", "leave_group",
        "external_queue", "external_open", "external_leave", "assign_conversation", "transfer_conversation",
        "archive_conversation", "resolve_conversation", "website_reopen", "send_message", "message_marks"};
    if (!mine.contains(action)) return next(request);
    if (!authorized(request)) return next(request);  // the services refuse it as they do

    const qint64 id = fieldNumber(request, "conversation_id");
    // bootstrap is exempt from these two hand-overs because its answer covers the whole workspace,
    // whatever conversation id the request carries.
    if (DemoRoom::owns(id) && action != u"bootstrap") return next(request);  // the room demo answers these
    if (id == DemoAccessories::kConversationId && action != u"bootstrap") return next(request);  // and the accessories demo
    if (action == u"bootstrap") return bootstrap(request, next);
    if (action == u"open_conversation") return openConversation(request, next);
    if (action == u"load_older_messages") return loadOlder(request, next);
    if (action == u"delete_messages") return deleteMessages(request);
    if (action == u"send_message") return sendMessage(request, next);
    if (action == u"message_marks") {
        // This layer keeps no marks for its own conversations, so they get an empty list instead
        // of a forwarded call.
        if (extraConversation(id)) return ok(Json{{"marks", Json::array()}});
        return next(request);
    }
    if (action == u"mute_conversation") {
        // An explicit false is stored too: bootstrap() and openConversation() replace the
        // service's "muted" flag with this entry, so unmuting also overrides a conversation that
        // the service reports as muted.
        muted_[id] = formField(request, "muted") == QLatin1String("1");
        changed();
        return ok();
    }
    if (action == u"archive_for_me" || action == u"delete_group" || action == u"leave_group") {
        // Hiding erases nothing. The conversation, its messages and its group entry stay in their
        // maps, so an action that takes the id out of hidden_ brings them back; saveGroup() does
        // so for a group.
        hidden_.insert(id);
        changed();
        return ok();
    }
    if (action == u"conversation_delete") {
        if (id == kAgentConversation) return notOk("kept", "The assistant's conversation stays.");
        hidden_.insert(id);
        changed();
        // The list is empty because no message was deleted; the conversation is merely hidden.
        return ok(Json{{"deleted_ids", Json::array()}});
    }
    if (action == u"group_members") return groupMembers(id);
    if (action == u"save_group") return saveGroup(request);
    if (action == u"external_queue") return ok(queue());
    if (action == u"external_open") return externalOpen(fieldNumber(request, "thread_id"));
    if (action == u"external_leave") {
        // A hidden id disappears from the conversation list and from queue(). The visitor's entry
        // stays with its conversation id, so external_open on the same thread brings back the chat
        // with its messages.
        hidden_.insert(id);
        for (auto &[thread, item] : visitors_)
            if (number(part(item, "conversation_id")) == id) item["is_participant"] = false;
        changed();
        return ok();
    }
    if (action == u"website_reopen") {
        // The request names the website thread, not the conversation: thread 9001 leads to
        // conversation 501. Taking that id out of hidden_ also brings back a chat that was
        // archived or left.
        for (auto &[cid, c] : extra_)
            if (number(part(c, "thread_id")) == fieldNumber(request, "thread_id")) {
                c["site_status"] = "open";
                hidden_.erase(cid);
                changed();
                return ok(Json{{"conversation", c}});
            }
        return opsRefusal(404, "not_found", "No such website thread.");
    }
    return siteStatus(action, id);
}

// Strips this layer's mark from the client's revisions, asks the service, lays the local state
// over its reply and marks the new revisions. A reply that is not a 200 with a JSON object goes
// back unchanged.
FakeResponse DemoOps::bootstrap(const RecordedRequest &request, const Next &next) {
    // The client's revisions count only when they carry this overlay's version.
    const Json known = parseText(formField(request, "known_revisions"));
    // With version_ 4 the suffix is ".o4": a client revision "abc.o4" is forwarded as "abc", while
    // "abc.o3" is dropped. The service then hears of no known revision for that section, even if
    // its own data is unchanged.
    const std::string suffix = ".o" + std::to_string(version_);
    Json forward = Json::object();
    if (known.is_object())
        for (const auto &[section, value] : known.items())
            if (value.is_string()) {
                const std::string v = value.get<std::string>();
                // The length test comes first because the subtraction is unsigned and would wrap
                // for a shorter text. A value that is nothing but the suffix is dropped as well.
                if (v.size() > suffix.size() && v.compare(v.size() - suffix.size(), suffix.size(), suffix) == 0)
                    forward[section] = v.substr(0, v.size() - suffix.size());
            }
    FakeResponse response = next(withField(request, QStringLiteral("known_revisions"), QString::fromStdString(forward.dump())));
    Json reply = bodyOf(response);
    if (response.status != 200 || !reply.is_object()) return response;

    // The overlay touches a list section only when the reply contains it; one that the service
    // left out stays left out.
    if (reply.contains("conversations") && reply["conversations"].is_array()) {
        Json list = Json::array();
        for (Json c : reply["conversations"]) {
            const qint64 cid = number(part(c, "id"));
            if (hidden_.count(cid)) continue;
            if (const auto m = muted_.find(cid); m != muted_.end()) c["muted"] = m->second;
            list.push_back(std::move(c));
        }
        for (const auto &[cid, c] : extra_)
            if (!hidden_.count(cid)) {
                Json copy = c;
                if (const auto m = muted_.find(cid); m != muted_.end()) copy["muted"] = m->second;
                list.push_back(std::move(copy));
            }
        // Newest first, with ties keeping their order. Comparing the dumped text avoids an
        // exception on a missing time, and the equal quotes around the strings do not disturb the
        // date order.
        std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) {
            return part(a, "last_message_at").dump() > part(b, "last_message_at").dump();
        });
        // The preview is replaced only while the row still shows the message that was taken back,
        // which means that both its time and its text match. Once a later message has moved the
        // row on, the entry no longer applies.
        for (Json &c : list)
            if (const auto t = takenBackNewest_.find(number(part(c, "id")));
                t != takenBackNewest_.end() && part(c, "last_message_at").dump() == t->second.first &&
                part(c, "last_message_preview") == Json(t->second.second))
                c["last_message_preview"] = kDeletedPreview;
        reply["conversations"] = std::move(list);
    }
    if (reply.contains("groups") && reply["groups"].is_array()) {
        Json list = Json::array();
        for (const Json &g : reply["groups"])
            if (!hidden_.count(number(part(g, "conversation_id")))) list.push_back(g);
        for (const Json &g : extraGroups_)
            if (!hidden_.count(number(part(g, "conversation_id")))) list.push_back(g);
        reply["groups"] = std::move(list);
    }
    // A contact without a picture gets a path that avatar() answers, such as "/demo/avatars/7.png"
    // for user 7.
    if (reply.contains("contacts") && reply["contacts"].is_array())
        for (Json &u : reply["contacts"])
            if (u.is_object() && part(u, "avatar_url").is_null())
                u["avatar_url"] = "/demo/avatars/" + std::to_string(number(part(u, "id"))) + ".png";
    // These two are written into each successful reply, whatever revisions the client sent, unlike
    // the sections above. The agent's entry is read from the conversation that load() created.
    reply["agents"] = Json::array({extra_[kAgentConversation]["other_user"]});
    reply["external_queue"] = queue();
    // "abc" leaves as "abc.o4" and is stripped again at the top when the client sends it back.
    // Once version_ has another value, the old marks no longer match.
    if (reply.contains("cache_revisions") && reply["cache_revisions"].is_object())
        for (auto &[section, value] : reply["cache_revisions"].items())
            if (value.is_string()) value = value.get<std::string>() + suffix;
    return FakeResponse::json(reply);
}

// ---- messages

Json DemoOps::pastOf(qint64 id) {
    // The past is built once per conversation and then kept. A conversation that is not in the
    // workspace file gets an empty list, which is stored too, so this layer's own conversations
    // have no invented past.
    if (const auto it = past_.find(id); it != past_.end()) return it->second;
    Json &list = past_[id] = Json::array();
    const Json *c = nullptr;
    for (const Json &x : conversations_)
        if (number(part(x, "id")) == id) c = &x;
    if (!c) return list;
    // A conversation without another user, such as a group, takes user 2 as the other speaker.
    const qint64 other = number(part(*c, "other_user_id")) ? number(part(*c, "other_user_id")) : 2;
    // Two messages a day over the three weeks before the workspace's first day.
    const QDateTime first(QDate(2026, 11, 22), QTime(9, 0));
    for (int i = 0; i < kPastMessages; ++i) {
        // Messages 1, 4, 7 and so on are the demo user's. Message i is sent i times 11 hours after
        // the start: message 0 at 09:00 on 22 November, message 1 at 20:00, message 2 at 07:00 the
        // next day.
        const qint64 sender = i % 3 == 1 ? me_ : other;
        const Json sent = userById(sender);
        // deleteMessages() recognises the past by the id range from index 0 to kPastMessages - 1,
        // so ids must rise with the index and stay apart from those of live messages.
        list.push_back(Json{{"id", pastMessageId(id, i)},
                            {"conversation_id", id},
                            {"sender_id", sender},
                            {"sender_name", part(sent, "name")},
                            {"is_mine", sender == me_},
                            {"body", kPastLines[i % int(std::size(kPastLines))]},
                            {"created_at", first.addSecs(qint64(i) * 11 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}});
    }
    return list;
}

void DemoOps::remember(qint64 conversation, const Json &messages) {
    // Called with messages in the form they are shown in; a later copy replaces an earlier one
    // under the same id. What has not passed through here cannot be deleted, as deleteMessages()
    // looks it up in seen_.
    if (!messages.is_array()) return;
    for (const Json &m : messages)
        if (m.is_object()) seen_[conversation][number(part(m, "id"))] = m;
}

// A message as this conversation shows it now: none when deleted for me, its deleted form when deleted for all.
Json DemoOps::shownForm(qint64 conversation, const Json &message) const {
    const qint64 id = number(part(message, "id"));
    // Tested before the deletion for everyone, so a message deleted both ways is left out
    // altogether rather than shown in its deleted form.
    if (const auto me = deletedForMe_.find(conversation); me != deletedForMe_.end() && me->second.count(id)) return Json();
    if (const auto all = deletedForAll_.find(conversation); all != deletedForAll_.end() && all->second.count(id)) {
        Json gone = deletedForm(message);
        // The same word that openConversation() puts into "message_revisions", so the message and
        // the revision list agree.
        gone["rev"] = "deleted";
        return gone;
    }
    return message;
}

// Gives the whole conversation with the oldest message first: the invented past, then the live
// messages, each in its shown form. If the service gives no usable answer, only the past remains.
Json DemoOps::fullHistory(qint64 id, const Next &next) {
    Json all = pastOf(id);
    Json live = Json::array();
    // An entry here means that the messages live in this layer, so the service is not asked for
    // them.
    if (const auto it = own_.find(id); it != own_.end()) {
        live = it->second;
    } else {
        RecordedRequest window;
        window.method = QStringLiteral("POST");
        window.path = QStringLiteral("/modules/chat/api");
        window.query = {{QStringLiteral("action"), QStringLiteral("open_conversation")}};
        // The request is made up here, so it has to carry the token itself; the services check it
        // on their own.
        window.headers = {{"Authorization", "Bearer " + token_.toUtf8()}};
        window.form = {{QStringLiteral("conversation_id"), QString::number(id)}, {QStringLiteral("limit"), QStringLiteral("200")}};
        const Json answer = bodyOf(next(window));
        if (answer.is_object() && part(answer, "messages").is_array()) live = answer["messages"];
    }
    for (const Json &m : live) all.push_back(m);
    Json out = Json::array();
    for (const Json &m : all)
        if (Json shown = shownForm(id, m); !shown.is_null()) out.push_back(std::move(shown));
    // Messages reached by scrolling back become deletable this way.
    remember(id, out);
    return out;
}

// Works in three ways: without an id it finds or creates a direct conversation for the user and
// calls itself with that id, for one in extra_ it answers from own_, and for others it forwards
// the call and adjusts the reply.
FakeResponse DemoOps::openConversation(const RecordedRequest &request, const Next &next) {
    qint64 id = fieldNumber(request, "conversation_id");
    if (id <= 0) {
        // By user: the direct conversation of the workspace, else a new one.
        const qint64 user = fieldNumber(request, "user_id");
        if (user <= 0) return opsRefusal(400, "invalid_user", "Which user?");
        // The workspace's conversations are tried before this layer's, and hidden ones are
        // skipped. The nested call carries a conversation id, so it does not come back to this
        // branch.
        for (const Json &c : conversations_)
            if (number(part(c, "other_user_id")) == user && !hidden_.count(number(part(c, "id"))))
                return openConversation(withField(request, QStringLiteral("conversation_id"), QString::number(number(part(c, "id")))), next);
        for (const auto &[cid, c] : extra_)
            if (number(part(part(c, "other_user"), "id")) == user && part(c, "source").is_null() && !hidden_.count(cid))
                return openConversation(withField(request, QStringLiteral("conversation_id"), QString::number(cid)), next);
        const Json person = userById(user);
        // The id follows from the user, so user 7 gets 4007. If the user hid that conversation
        // earlier, it starts again under the same id with an empty message list.
        id = 4000 + user;
        extra_[id] = Json{{"id", id}, {"type", "direct"}, {"name", part(person, "name")}, {"other_user_id", user},
                          {"other_user", person}, {"last_message_preview", ""}, {"last_message_at", japanNow()},
                          {"unread_count", 0}};
        own_[id] = Json::array();
        // Has to happen before the nested call, which answers 404 for a hidden id.
        hidden_.erase(id);
        changed();
        return openConversation(withField(request, QStringLiteral("conversation_id"), QString::number(id)), next);
    }
    if (Json *c = extraConversation(id)) {
        if (hidden_.count(id)) return opsRefusal(404, "not_found", "No such conversation.");
        // Testing the count first means that opening an already read conversation does not count
        // as a change.
        if (formField(request, "mark_read") == QLatin1String("1") && number(part(*c, "unread_count")) != 0) {
            (*c)["unread_count"] = 0;
            changed();
        }
        Json all = Json::array();
        for (const Json &m : own_[id])
            if (Json shown = shownForm(id, m); !shown.is_null()) all.push_back(std::move(shown));
        remember(id, all);
        // A request without a limit reads as 0 and is raised to 1. With 250 messages and a limit
        // of 200 the window starts at index 50 and has_more_history is true; comparing the sizes
        // before subtracting keeps the unsigned start from wrapping.
        const qint64 limit = std::clamp<qint64>(fieldNumber(request, "limit"), 1, 200);
        const std::size_t from = all.size() > std::size_t(limit) ? all.size() - std::size_t(limit) : 0;
        Json window = Json::array();
        for (std::size_t i = from; i < all.size(); ++i) window.push_back(all[i]);
        return ok(Json{{"conversation", *c}, {"messages", std::move(window)}, {"has_more_history", from > 0}});
    }

    FakeResponse response = next(request);
    Json answer = bodyOf(response);
    if (response.status != 200 || !answer.is_object()) return response;
    // The demo past lies before the first live message.
    if (!pastOf(id).empty()) answer["has_more_history"] = true;
    if (const auto m = muted_.find(id); m != muted_.end() && answer["conversation"].is_object()) answer["conversation"]["muted"] = m->second;
    const auto shownList = [&](const Json &list) {
        Json out = Json::array();
        for (const Json &m : list)
            if (Json shown = shownForm(id, m); !shown.is_null()) out.push_back(std::move(shown));
        return out;
    };
    if (answer.contains("messages")) {
        answer["messages"] = shownList(answer["messages"]);
        remember(id, answer["messages"]);
    }
    // In this form of the answer "message_ids" lists the window, while "messages_delta" holds the
    // bodies that came along. Deletions stay in this layer, so both have to be corrected here.
    if (answer.contains("message_ids") && answer["message_ids"].is_array()) {
        // Comes before the loop so that messages arriving with this very answer are found in seen_
        // as well.
        remember(id, answer["messages_delta"]);
        Json ids = Json::array(), delta = Json::array();
        for (const Json &mid : answer["message_ids"]) {
            const qint64 n = number(mid);
            const auto stored = seen_[id].find(n);
            // Without a stored copy there is no shown form to build, so the id passes through
            // unchanged.
            if (stored == seen_[id].end()) {
                ids.push_back(mid);
                continue;
            }
            const Json shown = shownForm(id, stored->second);
            // Deleted for me: the id leaves the window, and the last step below then keeps its
            // body out of the delta.
            if (shown.is_null()) continue;
            ids.push_back(mid);
            // The service does not know that the message was taken back, so its delta cannot be
            // relied on to include it. The deleted form is added here together with a matching
            // revision.
            if (part(shown, "deleted").is_boolean()) {
                answer["message_revisions"][std::to_string(n)] = "deleted";
                delta.push_back(shown);
            }
        }
        // The service's bodies come after the deleted forms. One is skipped if its id is already
        // in the delta, so the original text cannot return beside the deleted form, or if its id
        // has left the window.
        for (const Json &m : answer["messages_delta"])
            if (std::none_of(delta.begin(), delta.end(), [&](const Json &d) { return d["id"] == m["id"]; }) &&
                std::any_of(ids.begin(), ids.end(), [&](const Json &i) { return number(i) == number(part(m, "id")); }))
                delta.push_back(m);
        answer["message_ids"] = std::move(ids);
        answer["messages_delta"] = std::move(delta);
    }
    return FakeResponse::json(answer);
}

FakeResponse DemoOps::loadOlder(const RecordedRequest &request, const Next &next) {
    const qint64 id = fieldNumber(request, "conversation_id");
    const qint64 before = fieldNumber(request, "before_message_id");
    const std::string beforeTs = formField(request, "before_ts").toStdString();
    const qint64 limit = std::clamp<qint64>(fieldNumber(request, "limit"), 1, 100);
    const Json all = fullHistory(id, next);
    std::size_t end = all.size();
    // `end` is exclusive: the page stops just before the message that the client already has.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (number(part(all[i], "id")) == before) {
            end = i;
            break;
        }
    // The named message may be absent, for example because it was deleted for me. The page then
    // ends before the first message that is not older than "before_ts", compared as text.
    if (end == all.size()) {
        end = 0;
        while (end < all.size() && part(all[end], "created_at").get<std::string>() < beforeTs) ++end;
    }
    // With the boundary at index 30 and a limit of 20 the page runs from 10 to 29, and
    // has_more_history is true because ten messages remain before it.
    const std::size_t from = end > std::size_t(limit) ? end - std::size_t(limit) : 0;
    Json page = Json::array();
    for (std::size_t i = from; i < end; ++i) page.push_back(all[i]);
    return ok(Json{{"messages", std::move(page)}, {"has_more_history", from > 0}});
}

FakeResponse DemoOps::deleteMessages(const RecordedRequest &request) {
    const qint64 id = fieldNumber(request, "conversation_id");
    const bool forAll = formField(request, "scope") == QLatin1String("all");
    // The field holds a JSON array as text. Anything else deletes nothing and gives an answer with
    // three empty lists.
    const Json ids = parseText(formField(request, "message_ids"));
    Json deleted = Json::array(), failed = Json::array(), copies = Json::array();
    if (ids.is_array())
        for (const Json &v : ids) {
            const qint64 n = number(v);
            // A deletion works on messages that were handed out before; an unknown id is reported
            // as failed while the rest of the list goes on.
            const auto stored = seen_[id].find(n);
            // The demo past is kept for everyone: it shows how a partial deletion comes back.
            const bool past = n >= pastMessageId(id, 0) && n <= pastMessageId(id, kPastMessages - 1);
            if (stored == seen_[id].end() || (forAll && past)) {
                failed.push_back(Json{{"id", n}, {"message", "This message is too old to delete for everyone."}});
                continue;
            }
            (forAll ? deletedForAll_ : deletedForMe_)[id].insert(n);
            deleted.push_back(n);
            // Has to follow the insert above, since shownForm() gives the deleted form only once
            // the id is in the set.
            if (forAll) copies.push_back(shownForm(id, stored->second));
            // The newest message handed out, taken back for all: the list's preview changes with it.
            if (forAll && n == seen_[id].rbegin()->first) {
                std::string said = part(stored->second, "body").is_string() ? part(stored->second, "body").get<std::string>() : "";
                if (said.empty() && part(stored->second, "attachment_name").is_string()) said = part(stored->second, "attachment_name").get<std::string>();
                // Keeps the time and the text that the list row would show, the body or else the
                // attachment's name. bootstrap() compares both with the row before it replaces the
                // preview.
                takenBackNewest_[id] = {part(stored->second, "created_at").dump(), said};
                changed();
            }
        }
    Json answer{{"deleted", deleted}, {"failed", failed}, {"messages", copies}};
    // A deletion for me concerns this user's view alone and is not announced. An attempt in which
    // each id failed sends no event either.
    if (!deleted.empty() && forAll)
        push(Json{{"type", "message_deleted"}, {"conversation_id", id}, {"scope", "all"}, {"user_id", me_}, {"message_ids", deleted}});
    return ok(std::move(answer));
}

FakeResponse DemoOps::sendMessage(const RecordedRequest &request, const Next &next) {
    const qint64 id = fieldNumber(request, "conversation_id");
    Json *c = extraConversation(id);
    if (!c) return next(request);
    // This layer's conversations keep their own messages.
    const QString body = formField(request, "body");
    const Json sender = userById(me_);
    Json message{{"id", ++nextId_}, {"conversation_id", id}, {"sender_id", me_}, {"sender_name", part(sender, "name")},
                 {"is_mine", true}, {"body", body.toStdString()}, {"client_msg_id", formField(request, "client_msg_id").toStdString()},
                 {"created_at", japanNow()}};
    if (const qint64 reply = fieldNumber(request, "reply_to_message_id"); reply > 0) {
        message["reply_to_message_id"] = reply;
        // The lookup function is asked first, if one is set; this layer's own messages serve only
        // when it finds nothing. Without a target the message keeps the replied-to id but gets no
        // "reply_to" excerpt.
        std::optional<Json> target = findMessage_ ? findMessage_(id, reply) : std::nullopt;
        for (const Json &m : own_[id])
            if (!target && number(part(m, "id")) == reply) target = m;
        if (target) message["reply_to"] = testing_support::FakeChatSends::replyToOf(*target);
    }
    own_[id].push_back(message);
    (*c)["last_message_preview"] = body.toStdString();
    (*c)["last_message_at"] = part(message, "created_at");
    changed();
    // This only schedules the agent's steps, after the user's message has been stored, so the
    // question stands before the reply in own_.
    if (id == kAgentConversation) agentAnswers(id, body);
    return ok(Json{{"message", message}, {"conversation", *c}});
}

// The agent thinks, searches, then writes its reply as a stream, and posts it.
void DemoOps::agentAnswers(qint64 conversation, const QString &question) {
    if (!chat_) return;
    // Each question takes a new number. The last step compares it, so when a second question
    // arrives before the first reply is posted, only the second reply is stored.
    const int run = ++agentRuns_;
    const auto phase = [this, conversation](const char *name, const char *pt, const char *ja, const char *en, int etaSeconds) {
        Json data{{"user_id", std::to_string(kAgentId)}, {"user_name", "Zelto Assistant"}, {"state", "start"}, {"phase", name},
                  {"is_agent", true}, {"labels", {{"pt", pt}, {"ja", ja}, {"en", en}}}};
        // With 0 seconds the estimate and its labels are left out, as for the searching phase.
        // "eta_at" is an absolute time in milliseconds, not a remaining duration.
        if (etaSeconds > 0) {
            data["eta_at"] = framework::Clock::I().wallNow().toMSecsSinceEpoch() + qint64(etaSeconds) * 1000;
            data["eta_labels"] = {{"en", "About {n} min left"}, {"pt", "Cerca de {n} min"}, {"ja", "残り約{n}分"}};
            data["late_labels"] = {{"en", "Taking longer than expected"}, {"pt", "Está demorando mais"}, {"ja", "予定より時間がかかっています"}};
        }
        push(Json{{"type", "agent_typing"}, {"conversation_id", conversation}, {"data", data}});
    };
    // The delays all count from the question, not from the step before: thinking at 0.8 s,
    // searching at 2.6 s, the first word at 4.32 s and one more word every 120 ms.
    testing_support::later(chat_, std::chrono::milliseconds(800), [phase] { phase("thinking", "Pensando…", "考え中…", "Thinking…", 60); });
    testing_support::later(chat_, std::chrono::milliseconds(2600), [phase] { phase("searching", "Pesquisando…", "検索中…", "Searching…", 0); });
    const QString reply = QStringLiteral("You asked: \"%1\". Here is what I found: your next meeting is on Thursday at 10:00, "
                                         "two tasks are due this week, and the sales team has a new lead from the fair.")
                              .arg(question.left(80));
    const QStringList words = reply.split(u' ');
    // Each event carries the whole text so far, not just the new word, so a client can simply
    // replace its draft. The draft is copied into the step when it is scheduled.
    for (int i = 1; i <= words.size(); ++i)
        testing_support::later(chat_, std::chrono::milliseconds(4200 + i * 120), [this, conversation, draft = words.mid(0, i).join(u' ')] {
            push(Json{{"type", "agent_stream"}, {"stream_conversation_id", conversation},
                      {"data", {{"user_id", kAgentId}, {"user_name", "Zelto Assistant"}, {"text", draft.toStdString()}}}});
        });
    // Three word steps after the last word: a reply of 40 words finishes streaming at 9000 ms and
    // is posted at 9360 ms.
    testing_support::later(chat_, std::chrono::milliseconds(4200 + int(words.size() + 3) * 120), [this, conversation, reply, run] {
        if (run != agentRuns_) return;  // a newer question takes over
        Json message{{"id", ++nextId_}, {"conversation_id", conversation}, {"sender_id", kAgentId},
                     {"sender_name", "Zelto Assistant"}, {"body", reply.toStdString()}, {"created_at", japanNow()}};
        own_[conversation].push_back(message);
        // Looked up again when the step runs instead of keeping a pointer across the delay.
        if (Json *c = extraConversation(conversation)) {
            (*c)["last_message_preview"] = reply.left(60).toStdString();
            (*c)["last_message_at"] = part(message, "created_at");
        }
        changed();
        // The event names the conversation and the sender but not the text, so the message has to
        // be in own_ before it goes out.
        push(Json{{"type", "message_created"}, {"conversation_id", conversation}, {"sender_id", kAgentId}});
        std::fprintf(stderr, "[chat] demo agent answered in conversation %lld\n", static_cast<long long>(conversation));
        std::fflush(stderr);
    });
}

// ---- conversations and groups

FakeResponse DemoOps::groupMembers(qint64 id) const {
    Json members = Json::array();
    Json found;
    for (const Json *list : {&groups_, &extraGroups_})
        for (const Json &g : *list)
            if (number(part(g, "conversation_id")) == id) {
                found = g;
                for (const Json &m : part(g, "member_ids")) members.push_back(userById(number(m)));
            }
    // A group without members is refused in the same way as an unknown id.
    if (members.empty()) return opsRefusal(404, "not_found", "No such group.");
    // The demo user manages every group; the others of the workspace can be added.
    Json addable = Json::array();
    for (const Json &u : users_) {
        const qint64 uid = number(part(u, "id"));
        if (uid <= 0 || uid == me_) continue;
        // Leaves the people who can still be added: members, the demo user and entries without a
        // usable id are taken out.
        if (std::none_of(members.begin(), members.end(), [uid](const Json &m) { return number(part(m, "id")) == uid; }))
            addable.push_back(u);
    }
    Json answer{{"conversation_id", id}, {"members", std::move(members)}, {"addable_contacts", std::move(addable)},
                {"can_manage", true}, {"created_by_user_id", me_}, {"admin_user_ids", Json::array({me_})}};
    if (found.is_object() && found.contains("name")) answer["group_name"] = found["name"];
    if (found.is_object() && found.contains("group_photo")) {
        answer["group_photo"] = found["group_photo"];
        // A stored photo without a URL gives an empty text, so the two photo fields appear
        // together or not at all.
        answer["group_photo_url"] = found.value("group_photo_url", Json(""));
    }
    return ok(std::move(answer));
}

// Creates a group when no id is given and otherwise replaces the one with that id. The name is
// checked first, so a refused call changes nothing.
FakeResponse DemoOps::saveGroup(const RecordedRequest &request) {
    qint64 id = fieldNumber(request, "conversation_id");
    const std::string name = formField(request, "group_name").trimmed().toStdString();
    if (name.empty()) return notOk("invalid_name", "A group needs a name.");
    Json members = parseText(formField(request, "member_user_ids"));
    if (!members.is_array()) members = Json::array();
    // The demo user is added when the list leaves them out, so even an unreadable member list
    // gives a group of one.
    if (std::none_of(members.begin(), members.end(), [this](const Json &m) { return number(m) == me_; })) members.push_back(me_);
    // The first new group gets 3001. Deleting a group hides it without shrinking extraGroups_, so
    // its number is not given out again.
    if (id <= 0) id = 3000 + static_cast<qint64>(extraGroups_.size()) + 1;
    Json conversation{{"id", id}, {"type", "group"}, {"name", name}, {"group_name", name},
                      {"last_message_preview", "Group saved"}, {"last_message_at", japanNow()}, {"unread_count", 0}};
    extra_[id] = conversation;
    // Adds an empty message list for a new group but leaves the messages of an edited one in
    // place, which a plain assignment would wipe.
    own_.try_emplace(id, Json::array());
    Json group{{"conversation_id", id}, {"name", name}, {"member_ids", members}, {"last_message_at", part(conversation, "last_message_at")}};
    // A photo uploaded in the editor names its picture by its token.
    if (const QString photo = formField(request, "group_photo"); !photo.isEmpty()) {
        const std::string url = "/demo/group-photos/" + photo.toStdString() + ".jpg";
        group["group_photo"] = photo.toStdString();
        group["group_photo_url"] = url;
        conversation["group_photo_url"] = url;
        // extra_ received a copy further up, before the URL was added, so the conversation has to
        // be stored again.
        extra_[id] = conversation;
    }
    bool replaced = false;
    for (Json &g : extraGroups_)
        if (number(part(g, "conversation_id")) == id) {
            // An edit that brings no new photo keeps the group's earlier one, since the whole
            // entry is replaced just below.
            if (!group.contains("group_photo") && g.contains("group_photo")) {
                group["group_photo"] = g["group_photo"];
                group["group_photo_url"] = g.value("group_photo_url", Json(""));
            }
            g = group;
            replaced = true;
        }
    if (!replaced) extraGroups_.push_back(group);
    // Saving a group that was hidden brings it back into the lists.
    hidden_.erase(id);
    changed();
    return ok(Json{{"conversation", conversation}, {"conversation_id", id}});
}

// Assigning makes the demo user responsible, and transferring clears the assignee without touching
// the status. Archiving and resolving set the status alone; the conversation stays in the list.
FakeResponse DemoOps::siteStatus(const QString &action, qint64 id) {
    Json *c = extraConversation(id);
    if (!c || (part(*c, "source") != "site" && !part(*c, "external").is_object()))
        return notOk("not_a_website_chat", "Only website chats have a status.");
    const Json me = userById(me_);
    if (action == u"assign_conversation") {
        (*c)["assigned_user_id"] = me_;
        (*c)["assigned_user_name"] = part(me, "name");
        // Assigning opens a chat that had no status yet, but one already archived or resolved
        // keeps its status.
        if (part(*c, "site_status").get<std::string>().empty()) (*c)["site_status"] = "open";
    } else if (action == u"transfer_conversation") {
        (*c)["assigned_user_id"] = nullptr;
        (*c)["assigned_user_name"] = "";
    } else if (action == u"archive_conversation") {
        (*c)["site_status"] = "archived";
    } else if (action == u"resolve_conversation") {
        (*c)["site_status"] = "resolved";
    } else {
        return notOk("unknown_action", "Unknown action.");
    }
    changed();
    return ok(Json{{"conversation", *c}});
}

FakeResponse DemoOps::externalOpen(qint64 threadId) {
    const auto it = visitors_.find(threadId);
    if (it == visitors_.end()) return opsRefusal(404, "not_found", "This visitor has left.");
    Json &item = it->second;
    qint64 id = number(part(item, "conversation_id"));
    // The conversation is created on the first opening only; later ones find its id in the
    // visitor's entry and keep its messages.
    if (id <= 0) {
        // Thread 9002 becomes conversation 5002 with customer 8002. Only the last three digits
        // count, so thread ids have to differ in them.
        id = 5000 + threadId % 1000;
        const bool portal = part(item, "kind") == "portal";
        // The visitor's name, else the thread's title; what they wrote, else the title.
        const auto text = [&item](const char *key) {
            const Json &v = part(item, key);
            return v.is_string() && !v.get<std::string>().empty() ? v : part(item, "title");
        };
        const Json who = text("name"), said = text("preview");
        extra_[id] = Json{{"id", id}, {"type", "direct"}, {"source", portal ? "portal" : "site"}, {"name", who},
                          {"thread_id", threadId}, {"site_status", "open"}, {"assigned_user_id", me_},
                          {"other_user", {{"id", 8000 + threadId % 1000}, {"name", portal ? "Portal customer" : "Website visitor"}}},
                          {"last_message_preview", said}, {"last_message_at", part(item, "last_message_at")},
                          {"unread_count", 0}};
        own_[id] = Json::array({{{"id", ++nextId_}, {"conversation_id", id}, {"sender_id", 8000 + threadId % 1000},
                                 {"sender_name", portal ? "Portal customer" : "Website visitor"},
                                 {"body", said}, {"created_at", part(item, "last_message_at")}}});
        // Links the visitor to the new conversation, so that the next opening, external_leave and
        // queue() can find it.
        item["conversation_id"] = id;
    }
    item["is_participant"] = true;
    // Takes the visitor's badge out of the total in queue(): opening 9002 lowers it by 1.
    item["pending"] = false;
    hidden_.erase(id);
    changed();
    return ok(Json{{"conversation_id", id}, {"conversation", extra_[id]}});
}

// ---- avatars

FakeResponse DemoOps::avatar(const QString &path) const {
    static const QColor colours[] = {QColor(0x4f, 0x86, 0xc6), QColor(0xe0, 0x7a, 0x5f), QColor(0x81, 0xb2, 0x9a),
                                     QColor(0xf2, 0xcc, 0x8f), QColor(0x9b, 0x72, 0xcf)};
    // Takes the digits out of the last path segment: "/demo/avatars/900.png" gives 900. A name
    // that is not a number gives 0 and is refused.
    const qint64 who = path.section(u'/', -1).section(u'.', 0, 0).toLongLong();
    if (who <= 0) return opsRefusal(404, "not_found", "No such avatar.");
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The same person gets the same colour each time: 900 % 5 picks the first. The test for
        // who <= 0 above keeps the index from being negative.
        painter.setBrush(colours[who % 5]);
        painter.drawEllipse(0, 0, 96, 96);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(30, 18, 36, 36);
        // Reaches down to y 106 in an image 96 high, so the cut-off oval looks like shoulders
        // below the head.
        painter.drawEllipse(16, 58, 64, 48);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A memory buffer has no file name to tell the format from, so it has to be named.
    image.save(&buffer, "PNG");
    return FakeResponse::text(bytes, 200, "image/png");
}

// ---- the back office

FakeResponse DemoOps::revave(const RecordedRequest &request, const Next &next) {
    // Answers the task list and the calendar; other paths and methods go on to `next`, as does a
    // request for a single task.
    const bool tasks = request.path.endsWith(QLatin1String("/api/tasks.php"));
    const bool calendar = request.path.endsWith(QLatin1String("/api/calendar.php"));
    if (request.method != QLatin1String("GET") || (!tasks && !calendar)) return next(request);
    // One task is the work demo's to answer (it checks the token itself).
    if (tasks && !request.queryValue(QStringLiteral("id")).isEmpty()) return next(request);
    // Refused here directly, whereas chat() passes a request without the right token on to the
    // services.
    if (!authorized(request)) return opsRefusal(401, "unauthorized", "Sign in first.");
    if (tasks) {
        // The elements are objects rather than key and value pairs, so the braces make an array
        // that push_back() can extend below.
        Json list = {{{"id", "t-101"}, {"title", "Send the quote to Osaka Trading"}, {"status", "doing"}, {"due_date", "2026-12-17"}},
                     {{"id", "t-102"}, {"title", "Prepare the fair report"}, {"status", "todo"}, {"due_date", "2026-12-18"}},
                     {{"id", "t-103"}, {"title", "Call back the new lead"}, {"status", "todo"}, {"due_date", "2026-12-16"}},
                     {{"id", "t-104"}, {"title", "Renew the office lease"}, {"status", "done"}, {"due_date", "2026-12-10"}}};
        for (const Json &t : DemoTasks::engineTasks()) list.push_back(t);
        for (const Json &t : demoVisitorTasks()) list.push_back(t);  // follow-ups of visitor conversations
        return ok(Json{{"tasks", std::move(list)}});
    }
    // The events lie in two lists, e-1 and e-2 under "events" and e-3 under "data", so a reader
    // that takes only one of them misses some.
    return ok(Json{{"events",
                    {{{"id", "e-1"}, {"title", "Sales stand-up"}, {"date", "2026-12-16"}, {"time", "09:30"}, {"end_time", "09:45"}},
                     {{"id", "e-2"}, {"title", "Quote review"}, {"date", "2026-12-17"}, {"time", "10:00"}, {"end_time", "11:00"}}}},
                   {"data", {{{"id", "e-3"}, {"title", "Year-end party"}, {"date", "2026-12-25"}, {"time", "18:00"}, {"end_time", "21:00"}}}}});
}

} // namespace devserver
