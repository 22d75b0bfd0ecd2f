#pragma once
// Conversations of every kind the room header knows (direct, bot, call-test
// bot, group, self-notes, website visitors with and without department and
// assignee, portal, business contexts with and without links), and a
// scripted live show over the realtime socket and the event stream, again
// and again: two people typing in the group, an agent thinking with an
// expected time that passes, a streamed draft that ends in its message, an
// image being generated.

#include "testing/fake_server.h"

#include <functional>
#include <string>

namespace devserver {

using Json = nlohmann::ordered_json;

class DemoHeader {
public:
    static constexpr qint64 kDirectId = 9101;
    static constexpr qint64 kBotId = 9102;
    static constexpr qint64 kCallTestId = 9103;
    static constexpr qint64 kGroupId = 9104;
    static constexpr qint64 kAgentUserId = 91;
    static constexpr int kShowEveryMs = 60000;

    // Adds the conversations to the workspace's bootstrap.
    static void addTo(Json &workspace);
    // The show's events from `atMs` since its start (each step once).
    static std::vector<std::pair<int, Json>> script(qint64 nowMs);
    // Runs the show on `chat`; `addMessage` puts the agent's finished reply
    // into the conversation on the server's side.
    static void attach(testing_support::FakeServer *chat,
                       std::function<void(qint64 conversationId, qint64 senderId, const std::string &body)> addMessage);
};

} // namespace devserver
