#pragma once
// The demo answers of the composer: "mention_candidates" (the people of a
// demo conversation and the workspace assistant; in the sales team group
// Chloe is both a person and an agent, as a real server sometimes lists her)
// and "translate_text" (a marked copy of the text in the target language).

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace devserver {

// The chat actions served here; none for the others.
std::optional<testing_support::FakeResponse> demoComposer(const QString &action, const testing_support::RecordedRequest &request,
                                                          const nlohmann::ordered_json &workspace);

} // namespace devserver
