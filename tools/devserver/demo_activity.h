#pragma once
// The demo colleague's live side: answers to the client's "typing" and
// "presence" actions, and now and then the colleague's presence, typing and a
// deleted message in the conversation the client has open, sent on the
// realtime socket and the event stream.

#include "testing/fake_server.h"

#include <functional>
#include <optional>
#include <vector>

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// Sends one event to every realtime socket and event stream of `server`.
void pushDemoEvent(testing_support::FakeServer *server, const Json &event);

class DemoActivity {
public:
    static constexpr int kEveryMs = 9000;
    static constexpr int kTypingStopMs = 3000;

    // The activity of this process.
    static DemoActivity &I();

    // Notes what the client does and answers the chat actions this file
    // serves; none for the others. `workspace` is the demo workspace.
    std::optional<FakeResponse> answer(const QString &action, const RecordedRequest &request, const Json &workspace);
    // Starts the colleague's steps on `server`'s sockets and streams (once per server).
    void attach(testing_support::FakeServer *server);
    // The events of the colleague's next step, in order.
    std::vector<Json> nextEvents();
    // The conversation the colleague is active in: the one the user has open,
    // else the last one whose messages the client asked for.
    qint64 openConversation() const { return viewed_ ? viewed_ : asked_; }
    // A new chat server: its client has opened nothing yet.
    void forgetRooms() { viewed_ = asked_ = 0; }
    // Takes back one of the colleague's messages of a conversation on the
    // server's side and gives its id; 0 when there is none to take back.
    std::function<qint64(qint64 conversationId)> takeBack;

private:
    DemoActivity() = default;

    Json workspace_ = Json::object();
    QString manual_;  // the user's choice, in the server's words ("" = automatic)
    // Only a room on screen is read or typed in; the list's warm-up and the
    // syncs of rooms with news ask for messages without reading them.
    qint64 viewed_ = 0;
    qint64 asked_ = 0;
    int turn_ = 0;
};

// The one hook of the chat server's answers; `chat` is none without the live side.
std::optional<FakeResponse> demoActivity(testing_support::FakeServer *chat, const QString &action,
                                         const RecordedRequest &request, const Json &workspace);

} // namespace devserver
