#pragma once
// The demo's people decorations: avatar rings of every kind, custom statuses
// (one of them expires a minute after the devserver started) and profile
// banners of colour and image, on the demo user, the workspace's contacts
// and a few more colleagues, and the banner pictures themselves.

#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace devserver {

// Decorates the bootstrap's "current_user" and "contacts" (when present) and
// adds the decorated colleagues to the contacts.
void addDemoRings(nlohmann::ordered_json &bootstrap);

// GET "/demo/banners/<n>.png": a banner picture; none for other requests.
std::optional<testing_support::FakeResponse> demoRingsAnswer(const testing_support::RecordedRequest &request);

} // namespace devserver
