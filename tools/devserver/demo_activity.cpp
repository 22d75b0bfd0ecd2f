/*
 * Simulates a colleague who reacts to what the client does. Each chat action passes through the
 * answer step, which notes the workspace and the room in use, and a ticker on the chat server
 * later turns those notes into presence, typing and deletion events. The notes live in a single
 * object for the process, shared by the request side and the ticker. Events go to sockets and
 * event streams alike.
 */
#include "tools/devserver/demo_activity.h"

#include "tools/devserver/demo_ticker.h"

#include <algorithm>
#include <cstdio>

namespace devserver {

namespace {

// The name by which a server is checked for an already running ticker.
const char *const kStepTimerName = "demo-activity";
// Indexed by the step number modulo its length; the third entry, "busy", falls on the same steps
// as the manual status "busy" in the presence event.
const char *const kPresenceCycle[] = {"online", "away", "busy", "online"};

// Accepts a number or a digit string; anything else is 0, which the callers take as no user or no
// match.
qint64 numberOf(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

// The colleague of a conversation: its other user.
qint64 counterpartOf(const Json &conversation) {
    // The flat other_user_id is preferred, then the id inside other_user. A conversation with
    // neither, such as a group, gives 0.
    if (!conversation.is_object()) return 0;
    if (const qint64 id = numberOf(conversation.value("other_user_id", Json()))) return id;
    const Json other = conversation.value("other_user", Json());
    return other.is_object() ? numberOf(other.value("id", Json())) : 0;
}

} // namespace

// The dump has no line breaks, since those inside strings are escaped, so one "data:" line holds
// the whole event and the blank line ends it for the stream.
void pushDemoEvent(testing_support::FakeServer *server, const Json &event) {
    const QByteArray text = QByteArray::fromStdString(event.dump());
    server->sendToWebSockets({testing_support::WsFrame::Kind::Text, text});
    server->sendToSseStreams("data: " + text + "\n\n");
}

DemoActivity &DemoActivity::I() {
    static DemoActivity activity;
    return activity;
}

std::optional<FakeResponse> DemoActivity::answer(const QString &action, const RecordedRequest &request, const Json &workspace) {
    // Copied because the ticker builds its events later, when no request is at hand.
    workspace_ = workspace;
    const qint64 conversation = request.formValue(QStringLiteral("conversation_id")).toLongLong();
    if (action == QLatin1String("open_conversation") && conversation > 0) {
        // Opening is only noted: the function still returns none for this action, so the messages
        // must be answered elsewhere. A request without mark_read counts as asked for, not as
        // viewed.
        asked_ = conversation;
        if (request.formValue(QStringLiteral("mark_read")) == u"1") viewed_ = conversation;
    }
    if (action == QLatin1String("typing")) {
        if (conversation <= 0) return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_conversation"}}, 400);
        // A stop also comes from a room being left.
        if (request.formValue(QStringLiteral("state")) != u"stop") viewed_ = conversation;
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action != QLatin1String("presence")) return std::nullopt;
    // A choice is remembered; the periodic refresh (no choice) reads it back.
    const bool chosen = std::any_of(request.form.cbegin(), request.form.cend(),
                                    [](const auto &f) { return f.first == QLatin1String("manual_presence"); });
    // The presence of the field decides, not its value: an empty manual_presence is a choice too
    // and returns to automatic.
    if (chosen) {
        const QString choice = request.formValue(QStringLiteral("manual_presence")).trimmed().toLower();
        // The client's words are turned into the server's: "available" is kept as "online" and
        // "invisible" as "offline". Any word not listed clears the choice.
        if (choice == QLatin1String("available")) manual_ = QStringLiteral("online");
        else if (choice == QLatin1String("invisible")) manual_ = QStringLiteral("offline");
        else if (choice == QLatin1String("away") || choice == QLatin1String("busy")) manual_ = choice;
        else manual_.clear();
    }
    // Works on a copy of the user, so the workspace keeps its own values and the choice lives only
    // in manual_. Automatic presence is reported as "online".
    Json user = workspace.value("account", Json::object()).value("user", Json::object());
    user["manual_presence"] = manual_.toStdString();
    user["presence"] = manual_.isEmpty() ? "online" : manual_.toStdString();
    return FakeResponse::json(Json{{"ok", true}, {"current_user", user}});
}

// Builds one step in a fixed order: presence, typing start, perhaps a deletion, typing stop. The
// ticker counts on the stop being last. The deletion is left out when takeBack is unset or gives
// 0.
std::vector<Json> DemoActivity::nextEvents() {
    const Json conversations = workspace_.value("chat", Json::object())
                                   .value("actions", Json::object())
                                   .value("bootstrap", Json::object())
                                   .value("conversations", Json::array());
    qint64 conversation = openConversation();
    qint64 colleague = 0;
    for (const Json &c : conversations)
        if (numberOf(c.value("id", Json())) == conversation) colleague = counterpartOf(c);
    // Also reached when the open room is a group or is not in the bootstrap list, because no
    // colleague is found for it.
    if (!colleague) {
        // Nothing open: the colleague of the first direct conversation, presence only.
        conversation = 0;
        for (const Json &c : conversations)
            if ((colleague = counterpartOf(c))) break;
    }
    std::vector<Json> out;
    if (!colleague) return out;
    // Counts only steps that have a colleague. Step 0 is online and typing, step 1 away and
    // recording, step 2 busy with a deletion; with cycles of four and three the pattern repeats
    // after 12 steps.
    const int turn = turn_++;
    out.push_back(Json{{"type", "presence_updated"},
                       {"user_id", colleague},
                       {"presence", kPresenceCycle[turn % int(std::size(kPresenceCycle))]},
                       {"manual_status", turn % 4 == 2 ? "busy" : "auto"}});
    if (conversation <= 0) return out;
    out.push_back(Json{{"type", "user_typing"},
                       {"conversation_id", conversation},
                       {"data", {{"user_id", colleague}, {"state", "start"}, {"phase", turn % 3 == 1 ? "recording" : "typing"}}}});
    // Every third step the colleague takes back one of the conversation's messages.
    if (turn % 3 == 2)
        if (const qint64 taken = takeBack ? takeBack(conversation) : 0; taken > 0)
            out.push_back(Json{{"type", "message_deleted"},
                               {"conversation_id", conversation},
                               {"scope", "all"},
                               {"user_id", colleague},
                               {"message_ids", Json::array({taken})}});
    out.push_back(Json{{"type", "user_typing"},
                       {"conversation_id", conversation},
                       {"data", {{"user_id", colleague}, {"state", "stop"}}}});
    return out;
}

void DemoActivity::attach(testing_support::FakeServer *server) {
    // This is called for every chat action, so without the check each request would start one more
    // ticker.
    if (DemoTicker::runsOn(server, kStepTimerName)) return;
    new DemoTicker(server, kStepTimerName, std::chrono::milliseconds(kEveryMs), [server] {
        std::vector<Json> events = I().nextEvents();
        if (events.empty()) return;
        // The last event (typing stops) follows a moment later, as a person's would.
        const Json last = events.back();
        // The last event is held back and the others go out at once. A step with presence only has
        // a single event, which is then sent without delay by the else branch below.
        events.pop_back();
        for (const Json &event : events) pushDemoEvent(server, event);
        // The stop follows after 3 seconds, well inside the 9 seconds between steps, so it arrives
        // before the next start.
        if (last.value("type", "") == "user_typing")
            testing_support::later(server, std::chrono::milliseconds(kTypingStopMs), [server, last] { pushDemoEvent(server, last); });
        else
            pushDemoEvent(server, last);
        std::fprintf(stderr, "[chat] demo colleague is active (conversation %lld)\n", I().openConversation());
        std::fflush(stderr);
    });
}

std::optional<FakeResponse> demoActivity(testing_support::FakeServer *chat, const QString &action,
                                         const RecordedRequest &request, const Json &workspace) {
    // Attached before answering, whatever the action is; with a null server the answers still work
    // but no events are sent.
    if (chat) DemoActivity::I().attach(chat);
    return DemoActivity::I().answer(action, request, workspace);
}

} // namespace devserver
