#pragma once
// The back office's public sign-in answers: which outside identity providers
// the demo offers.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// GET "api/public/login_providers.php": the back office's own accounts and
// Google enabled, Apple and Facebook announced. None for other requests.
std::optional<testing_support::FakeResponse> demoLoginAnswer(const testing_support::RecordedRequest &request);

} // namespace devserver
