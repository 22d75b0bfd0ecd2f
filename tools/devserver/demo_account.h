#pragma once
// The demo's account deletion on the back office, "api/mobile/zelto_account.php":
// GET answers whether the account may be deleted, POST with action "delete"
// and confirm "DELETE" answers that it was. Nothing is deleted: the client
// signs out after the answer. With ZELTO_DEMO_ACCOUNT_KEEP=1 in the
// environment the GET answers that the account cannot be deleted (the
// information dialog), with ZELTO_DEMO_ACCOUNT_REFUSE=1 the POST refuses.

#include "testing/fake_server.h"

#include <optional>

namespace devserver {

std::optional<testing_support::FakeResponse> demoAccountDeletion(const testing_support::RecordedRequest &request);

} // namespace devserver
