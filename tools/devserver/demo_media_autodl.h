#pragma once
// The demo's rules for downloading media without asking: the chat actions
// "media_autodl_prefs" and "media_autodl_prefs_set", kept in memory for as long
// as the server runs, and the summary in the bootstrap answer. The room of
// every message kind starts in mode "off", so its received photos and videos
// show the download gate on any network. With ZELTO_DEMO_AUTODL_REFUSE=1 in
// the environment every save is refused (to see the change taken back).

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

std::optional<testing_support::FakeResponse> demoMediaAutodl(const QString &action,
                                                             const testing_support::RecordedRequest &request);
// Puts the summary into a bootstrap answer ("media_autodl_prefs").
void addDemoMediaAutodl(nlohmann::ordered_json &bootstrap);

} // namespace devserver
