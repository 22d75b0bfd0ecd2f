/*
 * Adds a fixed set of conversations to a workspace's bootstrap and plays a timed series of live
 * events into two of them, the group and the agent's chat. script() builds the series as pairs of
 * a delay in milliseconds and an event, and attach() schedules every pair on the chat server at
 * each run. The conversation and user ids tie the two halves together, so events only make sense
 * to a client whose bootstrap went through addTo(). The finished reply also passes through the
 * caller's addMessage, which puts it into the conversation on the server's side.
 */
#include "tools/devserver/demo_header.h"

#include "tools/devserver/demo_activity.h"
#include "tools/devserver/demo_room.h"

#include <QDateTime>
#include "tools/devserver/demo_ticker.h"

#include "framework/clock.h"

#include <cstdio>

namespace devserver {

namespace {

// Both the check for a running show and the ticker itself use this name, so they must stay the
// same.
const char *const kShowTimerName = "demo-header-show";
// Plain ASCII, which matters because script() cuts it by bytes; a multi-byte character could be
// split into invalid UTF-8. Its 129 characters also set how long the streaming lasts.
const char *const kReply = "Here is the summary you asked for: three open quotes, one waiting for approval, "
                           "and the delivery for Kanto Steel moved to Friday.";

// Entries in `extra` are applied last, so they replace a default with the same key, such as the
// presence.
Json person(qint64 id, const char *name, Json extra = Json::object()) {
    Json u{{"id", id}, {"name", name}, {"presence", "online"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) u[it.key()] = it.value();
    return u;
}

// As with person(), `extra` wins over the defaults. The fixed time gives all these conversations
// the same last message time.
Json conv(qint64 id, const char *name, Json extra) {
    Json c{{"id", id}, {"name", name}, {"last_message_at", "2026-12-14 16:00:00"}, {"unread_count", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    return c;
}

// Here `extra` goes into the inner "data" object, beside the user and state, not onto the event
// itself.
Json typing(qint64 conversation, qint64 user, const char *name, const char *state, Json extra = Json::object()) {
    Json data{{"user_id", user}, {"user_name", name}, {"state", state}};
    for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
    return Json{{"type", "user_typing"}, {"conversation_id", conversation}, {"data", data}};
}

} // namespace

// Appends without looking for earlier copies, so a second call on the same workspace would list
// every conversation twice.
void DemoHeader::addTo(Json &workspace) {
    // The list lives inside `workspace`, so pushing to it changes the bootstrap directly. Without
    // a list nothing is added.
    Json *list = bootstrapConversations(workspace);
    if (!list) return;
    // Has the same id as the sender in the scripted agent events, which lets a client match them
    // to this user.
    const Json agent = person(kAgentUserId, "Orion", {{"is_bot", true}, {"is_agent", true}});
    const Json kinds = Json::array({
        conv(kDirectId, "Header: Aiko (busy by choice)",
             {{"type", "direct"}, {"other_user_id", 2},
              {"other_user", person(2, "Aiko Tanaka", {{"manual_presence", "busy"}, {"custom_status", {{"emoji", "🌴"}, {"text", "Back on Monday"}}}})}}),
        conv(kBotId, "Header: Orion agent", {{"type", "direct"}, {"other_user_id", kAgentUserId}, {"other_user", agent}}),
        conv(kCallTestId, "Header: call test bot",
             {{"type", "direct"}, {"other_user_id", 92}, {"other_user", person(92, "Echo", {{"is_bot", true}, {"is_call_test", true}})}}),
        conv(kGroupId, "Header: project group", {{"type", "group"}, {"is_group", true}}),
        conv(9105, "Header: invisible Chloe",
             {{"type", "direct"}, {"other_user_id", 4}, {"other_user", person(4, "Chloe Martin", {{"manual_presence", "invisible"}})}}),
        conv(9106, "Header: website, department", {{"source", "site"}, {"department_name", "Support desk"}, {"site_status", "open"},
                                                   {"external", {{"kind", "site"}, {"party", "website"}, {"display_name", "Mia Lopes"}}}}),
        conv(9107, "Header: website, assignee", {{"source", "site"}, {"assigned_user_name", "Bruno Silva"}, {"site_status", "resolved"}}),
        conv(9108, "Header: website, nobody", {{"source", "site"}, {"site_status", "archived"}}),
        conv(9109, "Header: supplier portal",
             {{"type", "direct"}, {"other_user_id", 3}, {"other_user", person(3, "Bruno Silva")},
              {"external", {{"kind", "supplier_portal"}, {"party", "supplier"}, {"display_name", "Kanto Steel"}, {"person", "Ken Ito"},
                            {"role_labels", {{"en", "Supplier"}, {"pt", "Fornecedor"}, {"jp", "仕入先"}}},
                            {"portal_url", "https://portal.example/threads/9109"}}}}),
        conv(9110, "Header: work order", {{"source", "context"}, {"type", "group"},
                                          {"context", {{"type", "ticket"}, {"code", "OS-1042"}, {"client_name", "Acme"},
                                                       {"entity_url", "https://office.example/os/1042"}}}}),
        conv(9111, "Header: report without links", {{"source", "context"}, {"type", "group"},
                                                    {"context", {{"type", "report"}, {"code", "RL-77"}, {"client_name", "Acme"}}}}),
    });
    for (const Json &c : kinds) list->push_back(c);
}

// `nowMs` is the wall-clock time at which the run starts. It is needed for the absolute "eta_at"
// alone; the delays are relative to the start and rise from entry to entry.
std::vector<std::pair<int, Json>> DemoHeader::script(qint64 nowMs) {
    std::vector<std::pair<int, Json>> out;
    // Two people typing in the group.
    out.push_back({0, typing(kGroupId, 2, "Aiko Tanaka", "start")});
    // Overlaps with the first typist: both are typing from 500 to 5000 ms, then Bruno alone until
    // 5500.
    out.push_back({500, typing(kGroupId, 3, "Bruno Silva", "start")});
    out.push_back({5000, typing(kGroupId, 2, "Aiko Tanaka", "stop")});
    out.push_back({5500, typing(kGroupId, 3, "Bruno Silva", "stop")});
    // The agent thinks, expecting to finish in 70 s; the time passes while it still thinks.
    out.push_back({6000, typing(kBotId, kAgentUserId, "Orion", "start",
                                {{"phase", "thinking"}, {"is_agent", true}, {"eta_at", nowMs + 6000 + 70000},
                                 {"eta_labels", {{"en", "about {n} min left"}, {"pt", "cerca de {n} min"}, {"jp", "残り約{n}分"}}},
                                 {"late_labels", {{"en", "taking a little longer"}, {"pt", "demorando um pouco mais"}, {"jp", "少し時間がかかっています"}}}})});
    // It streams its draft, then the message arrives.
    const std::string reply = kReply;
    // The agent's estimate ends at 76000 ms, so by now it is 8 seconds overdue. From here on all
    // times hang on `at`, and a longer kReply pushes back everything that follows.
    int at = 84000;
    for (std::size_t n = 12; n < reply.size(); n += 12, at += 400)
        out.push_back({at, Json{{"type", "agent_stream"}, {"stream_conversation_id", kBotId},
                                {"data", {{"user_id", kAgentUserId}, {"user_name", "Orion"}, {"text", reply.substr(0, n)}}}}});
    // The loop stops short of the full length, so the whole text is sent here. With 129 characters
    // it sends ten prefixes, of 12 up to 120, and `at` is then 88000. Each event carries the text
    // from its beginning, not just the new piece.
    out.push_back({at, Json{{"type", "agent_stream"}, {"stream_conversation_id", kBotId},
                            {"data", {{"user_id", kAgentUserId}, {"user_name", "Orion"}, {"text", reply}}}}});
    // Typing ends at 88300, before the message itself arrives at 89500.
    out.push_back({at + 300, typing(kBotId, kAgentUserId, "Orion", "stop")});
    // "demo_body" is meant for attach(), which takes it out before the event is sent.
    out.push_back({at + 1500, Json{{"type", "message_created"}, {"conversation_id", kBotId}, {"sender_id", kAgentUserId},
                                   {"demo_body", reply}}});
    // An image being generated.
    out.push_back({at + 9000, typing(kBotId, kAgentUserId, "Orion", "start",
                                     {{"phase", "image"}, {"is_agent", true},
                                      {"meta", {{"title", "A steel bridge at dawn"}, {"eta_seconds", 40}, {"width", 1024}, {"height", 768}}}})});
    // The image phase runs from 97000 to 137000 ms, matching its "eta_seconds" of 40. This is the
    // last event and falls within the 180000 ms between runs; a script longer than that would mix
    // its events with those of the next run.
    out.push_back({at + 49000, typing(kBotId, kAgentUserId, "Orion", "stop")});
    return out;
}

void DemoHeader::attach(testing_support::FakeServer *chat,
                        std::function<void(qint64 conversationId, qint64 senderId, const std::string &body)> addMessage) {
    // Keeps a second call for the same server from playing the show twice at once.
    if (DemoTicker::runsOn(chat, kShowTimerName)) return;
    // Captures `addMessage` by value because the runs happen long after attach() has returned.
    auto run = [chat, addMessage] {
        std::fprintf(stderr, "[chat] header show starts\n");
        std::fflush(stderr);
        // The script is built afresh for each run, so the agent's expected finish is always
        // counted from that run's start.
        for (auto [delay, event] : script(framework::Clock::I().wallNow().toMSecsSinceEpoch())) {
            // Each callback owns a copy of its event, and is mutable so that it can remove a field
            // from that copy.
            testing_support::later(chat, std::chrono::milliseconds(delay), [chat, addMessage, event]() mutable {
                // The message is added before the event goes out, so a client that reacts by
                // loading the conversation can find it there. An empty addMessage is allowed; the
                // event is then still sent.
                if (event.contains("demo_body")) {
                    if (addMessage) addMessage(event.value("conversation_id", 0LL), event.value("sender_id", 0LL),
                                               event.value("demo_body", std::string()));
                    event.erase("demo_body");
                }
                pushDemoEvent(chat, event);
            });
        }
    };
    // The show lasts about two and a half minutes; it starts again after a pause.
    new DemoTicker(chat, kShowTimerName, std::chrono::milliseconds(kShowEveryMs * 3), run);
    // The first run comes 8 seconds after attaching instead of waiting for the ticker's
    // three-minute interval.
    testing_support::later(chat, std::chrono::seconds(8), run);
}

} // namespace devserver
