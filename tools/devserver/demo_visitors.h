#pragma once
// The demo's visitor flows on the website and portal conversations 7361 to
// 7365: each visitor's profile with permissions that differ between them
// ("website_profile"), the client and supplier tags ("website_mark_kind"),
// sales leads kept in memory ("website_lead"), the departments and the
// hand-off to a colleague or a department ("website_departments",
// "website_handoff"), a group about the visitor ("website_create_group"),
// follow-up tasks that join the back office's task list
// ("website_create_task") and transcripts that are only logged on the
// console ("website_email_transcript"). Conversation 7364 refuses tasks and
// hand-offs with "ok": false, to show a refusal.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

// The answer of a visitor-flow action, or none for other actions.
std::optional<testing_support::FakeResponse> demoVisitors(const QString &action, const testing_support::RecordedRequest &request,
                                                          const nlohmann::ordered_json &workspace);
// The tasks created from visitor conversations, newest last, as the task list lists them.
nlohmann::ordered_json demoVisitorTasks();

} // namespace devserver
