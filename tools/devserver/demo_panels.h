#pragma once
// The demo answers of the composer's assistant: "reply_suggestions" for the
// conversation with Bruno Silva (102), mixed entries as a real server sends
// them; every other conversation gets an empty list.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// The chat actions served here; none for the others.
std::optional<testing_support::FakeResponse> demoPanels(const QString &action,
                                                        const testing_support::RecordedRequest &request);

} // namespace devserver
