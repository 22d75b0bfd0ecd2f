#pragma once
// The demo back office's release notes, "api/whats_new" (query "app",
// "version", "history"): a release between the bundled ones with two
// entries, the first with a picture this server draws, and one newer than
// the running build, which the client keeps back.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// The answer for the release-notes path; none for the others.
std::optional<testing_support::FakeResponse> demoWhatsNew(const testing_support::RecordedRequest &request);

} // namespace devserver
