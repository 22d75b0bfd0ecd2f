#pragma once
// The mail service's side of the accounts a sign-in reaches, for the fake
// service of the tests: "accounts" (the linked mailboxes, the active one
// marked from "me"), "accounts/add" (links the mailbox: an outside one of a
// free account also joins its mailboxes), "accounts/remove" (unlinks it;
// 404 "not_found" for one not linked), "free/me" (404 "not_free" unless a
// free account is set), "free/discover" (answered without a token: the
// reply set for the address's domain, else nothing found), "account/delete"
// (keeps the reason) and "saas/me" (the reply
// set, "saas" false by default). A wrong password for "accounts/add" is
// scripted by the test.

#include "testing/fake_server.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace testing_support {

class FakeMailAccounts {
public:
    // The list answered to "accounts" (any value: a test may give a non-list).
    void setAccounts(Json accounts) { accounts_ = std::move(accounts); }
    const Json &accounts() const { return accounts_; }
    // The "account" object of "free/me"; none answers "not_free".
    void setFreeAccount(std::optional<Json> account) { free_ = std::move(account); }
    const std::optional<Json> &freeAccount() const { return free_; }
    // The reply of "free/discover" for addresses at `domain`.
    void setDiscovery(const QString &domain, Json reply) { discovery_[domain.toLower()] = std::move(reply); }
    // The reply of "saas/me".
    void setSaas(Json reply) { saas_ = std::move(reply); }
    // The reasons "account/delete" was given, in order.
    const std::vector<QString> &deleteReasons() const { return deleteReasons_; }

    // A linked mailbox as "accounts" lists it.
    static Json account(const QString &email, bool primary = false, bool removable = true, const QString &name = {});

    // The answer on `path` for a request without a valid token ("free/discover" only); none otherwise.
    std::optional<FakeResponse> publicAnswer(const QString &path, const RecordedRequest &request);
    // The answer on `path`; `me` is the signed-in user (its "accounts" follow the changes).
    // None for another path.
    std::optional<FakeResponse> answer(const QString &path, const RecordedRequest &request, Json &me);

private:
    Json accounts_ = Json::array();
    std::optional<Json> free_;
    std::map<QString, Json> discovery_;
    Json saas_ = Json{{"ok", true}, {"saas", false}};
    std::vector<QString> deleteReasons_;
};

} // namespace testing_support
