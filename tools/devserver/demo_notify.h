#pragma once
// The demo's notification preferences and credits page: the account notices
// ("api/mobile/zelto_notify_prefs.php": categories with channels, a locked
// one, channel labels), the notification types of the product "zelto"
// ("api/mobile/notification_prefs.php": a general switch and the types), both
// keeping changes in memory for the run, and the chat server's GIF and
// sticker credits ("assets/chat-media/credits.html").

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

std::optional<testing_support::FakeResponse> demoNotifyPrefs(const testing_support::RecordedRequest &request);
std::optional<testing_support::FakeResponse> demoCreditsPage(const testing_support::RecordedRequest &request);

} // namespace devserver
