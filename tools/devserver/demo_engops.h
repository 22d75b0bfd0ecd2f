#pragma once
// The demo answers of the small engine operations: reactions, forwarding,
// the media catalog (a few demo items whose images this server draws) and
// favourites, the user's custom status, banner and decoration, link
// previews, business contexts, and the back office's task status change and
// calendar POST.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// The chat actions served here; none for the others. `user` is the demo user's map.
std::optional<FakeResponse> demoEngops(const QString &action, const RecordedRequest &request,
                                       const nlohmann::ordered_json &user);
// "user_profile" for the demo user `me` (the bootstrap's current user): the
// record with the status, banner and decoration as the user last set them;
// none for other users and actions.
std::optional<FakeResponse> demoOwnProfile(const QString &action, const RecordedRequest &request,
                                           const nlohmann::ordered_json &me);
// GET "/demo-media/<id>.svg": the drawing of a catalog item; none for other paths.
std::optional<FakeResponse> demoMediaImage(const RecordedRequest &request);
// POST ".../api/tasks.php" (action "update_status") and ".../api/calendar.php"; none for the rest.
std::optional<FakeResponse> demoEngopsRevave(const RecordedRequest &request);

} // namespace devserver
