#pragma once
// The demo's sign-up, browser sign-in and personal contacts: the chat
// server's "api/public/zelto_account.php" (the code of each registration is
// printed on the console), the contact actions, and the back office's start
// page of the browser sign-in (it signs in at once and sends the browser back
// to the client's loopback), the code exchange, and the sign-in of accounts
// made by sign-up.

#include "testing/fake_server.h"

#include <functional>
#include <optional>

namespace devserver {

// POST ".../api/public/zelto_account.php" with "signup_start" or
// "signup_confirm"; none for other requests.
std::optional<testing_support::FakeResponse> demoAccountAnswer(const testing_support::RecordedRequest &request);

// The "contacts_*" chat actions of the signed-in demo user; none for other actions.
std::optional<testing_support::FakeResponse> demoContactsAnswer(const QString &action,
                                                                const testing_support::RecordedRequest &request);

// The confirmed accounts made by sign-up: [{email, name, password_hash}].
nlohmann::ordered_json demoSignedUpAccounts();
// Replaces the accounts made by sign-up with `accounts` (as
// demoSignedUpAccounts() gives them); `changed` runs whenever one is confirmed.
void setDemoSignedUpAccounts(const nlohmann::ordered_json &accounts, std::function<void()> changed);

// GET ".../api/mobile/social_start.php", POST ".../social_exchange.php" and
// POST ".../login.php" for accounts made by sign-up. `token` and `user` are
// the demo session's; none for other requests.
std::optional<testing_support::FakeResponse> demoSignInAnswer(const testing_support::RecordedRequest &request,
                                                              const QString &token, const nlohmann::ordered_json &user);

} // namespace devserver
