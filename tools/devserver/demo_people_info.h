#pragma once
// The demo's answers for a conversation's details and the group editor: a
// person's profile ("user_profile"), the group photo upload
// ("upload_group_photo", kept in memory and served under
// "/demo/group-photos/"), the guest invitation link ("group_invite_link"),
// and what was shared in a conversation ("conversation_media",
// "conversation_links"), read from its demo messages.

#include "testing/fake_server.h"

#include <functional>
#include <optional>

namespace devserver {

// The messages of a demo conversation.
using DemoMessagesOf = std::function<nlohmann::ordered_json(qint64 conversationId)>;

std::optional<testing_support::FakeResponse> demoPeopleInfo(const QString &action,
                                                            const testing_support::RecordedRequest &request,
                                                            const nlohmann::ordered_json &bootstrap,
                                                            const DemoMessagesOf &messagesOf);
// The uploaded group photos (GET "/demo/group-photos/<token>.jpg").
std::optional<testing_support::FakeResponse> demoGroupPhoto(const testing_support::RecordedRequest &request);

} // namespace devserver
