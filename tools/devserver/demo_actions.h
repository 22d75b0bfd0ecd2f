#pragma once
// Demo message actions: the chat server's "message_action_state" (every
// message may be pinned and forwarded) and "message_mark_set" (pins and stars
// kept for the run), and the pin marks of a conversation as they stand after
// the user's changes, so that the room's pinned banner follows them, and the
// translation of a message.

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace devserver {

class DemoActions {
public:
    using Json = nlohmann::ordered_json;

    // The answer of `action`; none for actions answered elsewhere.
    static std::optional<testing_support::FakeResponse> answer(const QString &action,
                                                               const testing_support::RecordedRequest &request);
    // "translate_message": a marked copy of the message's body (among
    // `messages`, its conversation's) in the target language.
    static testing_support::FakeResponse translateMessage(const testing_support::RecordedRequest &request, const Json &messages);
    // `marks` (the conversation's marks without the user's changes) with the
    // pins the user set or removed among `messages` applied.
    static Json marks(Json marks, const Json &messages);
};

} // namespace devserver
