#pragma once
// The demo answers of the reply-mode and translation preferences: the chat
// actions "reply_mode", "reply_mode_set", "translation_prefs" and
// "translation_prefs_set", kept in memory for as long as the server runs.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// The answer of one of the four actions; none for every other action.
std::optional<testing_support::FakeResponse> demoPrefs(const QString &action,
                                                       const testing_support::RecordedRequest &request);
// Puts the two summaries into a bootstrap answer ("reply_mode", "translation_prefs").
void addDemoPrefs(nlohmann::ordered_json &bootstrap);

} // namespace devserver
