#pragma once
// The demo chat server's connection location: the company policy (every
// 15 minutes, the notice not yet acknowledged), the pings it is sent, about
// 40 days of the demo user's history over two devices and two apps, grouped
// by day and place and served page by page, and a team of five that the demo
// user administers (one seen long ago, one with two live devices). Kept in
// memory for as long as the server runs.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// The answer of the actions "location_prefs", "location_prefs_save",
// "location_notice_ack", "location_ping", "location_history_days",
// "location_history_delete", "location_team" and "location_admin_save";
// none for every other action.
std::optional<testing_support::FakeResponse> demoConnectionLocation(const QString &action,
                                                                    const testing_support::RecordedRequest &request);

// Whether the company notice counts as acknowledged (at start: not yet). The
// screenshot tool acknowledges it, so the notice stands over no other page.
void setDemoLocationNoticeAcknowledged(bool acknowledged);

} // namespace devserver
