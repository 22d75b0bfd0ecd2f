#pragma once
// A demo conversation for what lies around the bubbles: replies (to a text,
// to a photo without caption, with a map missing its sender), links with
// every kind of preview (plain, image and site only, audio, moved, failing,
// slow), read positions from several readers, internal notes with server
// labels (one with several lines, one empty), automatic messages to the
// client, and an AI reply with its tool activity. The chat server answers
// "open_conversation", "load_older_messages" and "link_preview" for them here.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

using Json = nlohmann::ordered_json;

class DemoAccessories {
public:
    static constexpr qint64 kConversationId = 9311;

    static Json conversation();
    // Oldest first.
    static Json messages(qint64 me);
    // The chat server's hook: none for requests that are not these.
    static std::optional<testing_support::FakeResponse> serve(const testing_support::RecordedRequest &request, const Json &workspace,
                                                              bool signedIn);
    // Lists the conversation in the workspace's bootstrap.
    static void addTo(Json &workspace);
};

} // namespace devserver
