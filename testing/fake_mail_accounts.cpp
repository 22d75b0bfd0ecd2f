/*
 * Answers account requests of a fake mail service from JSON the test sets up. Each handler is
 * picked by method and path, and a request that fits none gives nullopt so the caller can go on. A
 * linked mailbox can stand in three places: accounts_ holds full records, `me["accounts"]` plain
 * addresses, and a free account's "mailboxes" its own records. Adding and removing update these
 * together, while the listing reads accounts_ and takes only the active mark from `me`.
 */
#include "testing/fake_mail_accounts.h"

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse accountRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// A missing key and a value that is not text both give an empty string, so callers need one
// isEmpty() check for either.
QString accountText(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool same(const Json &v, const QString &email) {
    return v.is_string() && QString::fromStdString(v.get<std::string>()).compare(email, Qt::CaseInsensitive) == 0;
}

// Drops `email` from the list `list` of addresses or of maps with "email".
void drop(Json &list, const QString &email) {
    // A test may have set a value that is no list; it stays as it is.
    if (!list.is_array()) return;
    // Builds a new list instead of erasing while looping: the order stays and every entry of the
    // address goes, whatever its case.
    Json kept = Json::array();
    for (const Json &e : list)
        if (!same(e, email) && !(e.is_object() && same(e.value("email", Json()), email))) kept.push_back(e);
    list = std::move(kept);
}

} // namespace

Json FakeMailAccounts::account(const QString &email, bool primary, bool removable, const QString &name) {
    return Json{{"email", email.toStdString()},
                {"displayName", name.toStdString()},
                {"imapHost", ""},
                {"lastIp", ""},
                {"primary", primary},
                {"removable", removable},
                {"hasAvatar", false},
                {"lastLogin", 0}};
}

std::optional<FakeResponse> FakeMailAccounts::publicAnswer(const QString &path, const RecordedRequest &request) {
    if (path != QLatin1String("free/discover") || request.method != QLatin1String("POST")) return std::nullopt;
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    const QString email = accountText(body, "email");
    const QString domain = email.section(QLatin1Char('@'), 1).toLower();
    // count() comes first because operator[] would insert an entry for an unknown domain. The
    // reply is a copy, so the additions below do not reach the stored one.
    Json reply = discovery_.count(domain) ? discovery_[domain] : Json{{"source", "none"}};
    if (!reply.contains("email")) reply["email"] = email.toStdString();
    reply["ok"] = true;
    return FakeResponse::json(reply);
}

std::optional<FakeResponse> FakeMailAccounts::answer(const QString &path, const RecordedRequest &request, Json &me) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (get && path == QLatin1String("accounts")) {
        if (!accounts_.is_array()) return FakeResponse::json(Json{{"ok", true}, {"accounts", accounts_}});
        const QString active = QString::fromStdString(me.value("activeAccount", std::string()));
        // The mark goes on a copy: "active" is worked out anew from `me` for each request and is
        // never stored.
        Json list = accounts_;
        for (Json &a : list)
            if (a.is_object()) a["active"] = same(a.value("email", Json()), active);
        return FakeResponse::json(Json{{"ok", true}, {"accounts", list}});
    }
    if (post && path == QLatin1String("accounts/add")) {
        const QString email = accountText(body, "email");
        if (email.isEmpty() || accountText(body, "password").isEmpty()) return accountRefusal(400, "invalid", "Email and password are required.");
        Json entry = account(email);
        const Json imap = body.value("imap", Json());
        // The host comes from a nested "imap" object when there is one, else from the flat
        // "imapHost" key.
        entry["imapHost"] = imap.is_object() ? imap.value("host", std::string()) : body.value("imapHost", std::string());
        if (accounts_.is_array()) accounts_.push_back(entry);
        if (!me["accounts"].is_array()) me["accounts"] = Json::array();
        me["accounts"].push_back(email.toStdString());
        // Only a mailbox sent with its own "imap" settings joins the free account's mailboxes.
        if (free_ && imap.is_object()) {
            if (!(*free_)["mailboxes"].is_array()) (*free_)["mailboxes"] = Json::array();
            (*free_)["mailboxes"].push_back(
                Json{{"email", email.toStdString()}, {"primary", false}, {"imap", imap}, {"smtp", body.value("smtp", Json::object())}});
        }
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (post && path == QLatin1String("accounts/remove")) {
        const QString email = accountText(body, "email");
        bool known = false;
        // What counts as linked is decided by the addresses in `me`, not by accounts_, which a
        // test can set separately.
        for (const Json &a : me.value("accounts", Json::array())) known = known || same(a, email);
        if (!known) return accountRefusal(404, "not_found", "No such mailbox.");
        drop(accounts_, email);
        drop(me["accounts"], email);
        if (free_) drop((*free_)["mailboxes"], email);
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (get && path == QLatin1String("free/me")) {
        if (!free_) return accountRefusal(404, "not_free", "This mailbox is not a free account.");
        return FakeResponse::json(Json{{"ok", true}, {"account", *free_}});
    }
    if (post && path == QLatin1String("account/delete")) {
        // Only the reason is kept, an empty one when none was sent, so the list grows by one per
        // request; the accounts stay.
        deleteReasons_.push_back(accountText(body, "reason"));
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (get && path == QLatin1String("saas/me")) return FakeResponse::json(saas_);
    return std::nullopt;
}

} // namespace testing_support
