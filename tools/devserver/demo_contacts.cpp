/*
 * Plays the account, contact and sign-in endpoints against one in-memory world that lasts as long
 * as the process. Each answer function returns none for a request that is not its own, so the
 * caller can try them in turn. A sign-up is kept as pending until its code is confirmed; after
 * that it can log in and is handed out by demoSignedUpAccounts() for saving. Contact actions
 * mostly change a person's `contact_status`, from which the list and the search results are then
 * built.
 */
#include "tools/devserver/demo_contacts.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <sodium.h>

#include <cstdio>
#include <map>
#include <set>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = nlohmann::ordered_json;

// Named, not anonymous: the unity build puts this file beside others with helpers of the same names.
namespace contacts_demo {

// Random bytes as unpadded URL-safe base64, so the code can stand in a link or query without
// escaping. The length is that of the text, not of `bytes`: 9 bytes give 12 characters, 32 give
// 43.
QString randomCode(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw) c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Returns an empty string when libsodium cannot start or hash, for instance when memory runs out;
// callers must check for it before storing. The result carries its own salt and cost settings, so
// nothing else has to be saved with it.
std::string hashPassword(const std::string &password) {
    char hash[crypto_pwhash_STRBYTES];
    // sodium_init() returns 1 when it has already run, so only a negative value is a failure and
    // calling it each time is fine.
    if (sodium_init() < 0 ||
        crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return hash;
}

// The salt differs per hash, so hashing the password again and comparing texts would not work; the
// verify call reads the salt from the stored hash. An empty hash matches no password.
bool passwordMatches(const std::string &hash, const QString &password) {
    const QByteArray bytes = password.toUtf8();
    return !hash.empty() && sodium_init() >= 0 &&
           crypto_pwhash_str_verify(hash.c_str(), bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
}

FakeResponse demoRefusal(int status, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"message", message}}, status);
}

// The form wins over the query: a field that is present but empty in the form is returned empty,
// and the query is not looked at.
QString formField(const RecordedRequest &request, const char *name) {
    const QString key = QString::fromLatin1(name);
    for (const auto &f : request.form)
        if (f.first == key) return f.second;
    return request.queryValue(key);
}

// Empty for a body that is not a JSON object, a missing field and a value that is not a string, so
// a code sent as a number counts as missing.
std::string jsonField(const RecordedRequest &request, const char *name) {
    if (!request.json || !request.json->is_object()) return {};
    const auto it = request.json->find(name);
    return it != request.json->end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Registration {
    std::string email;
    std::string passwordHash;  // never the password itself: the accounts are kept in a file
    std::string name;
    // The six digits of the sign-up; empty for accounts loaded by setDemoSignedUpAccounts(), which
    // are confirmed from the start.
    std::string code;
    // Until this is true the account cannot log in, is not saved and does not reserve its e-mail
    // address.
    bool confirmed = false;
};

// What the demo remembers while it runs.
struct ContactsWorld {
    std::map<std::string, Registration> registrations;  // by reference
    std::map<std::string, std::string> challenges;      // one-time sign-in code -> PKCE challenge
    // Codes already exchanged, kept so that a second try can be told apart from a code that never
    // existed.
    std::set<std::string> usedCodes;
    Json me{{"handle", "aiko"}, {"eligible", true}, {"allow_id_search", true}};
    std::string linkCode = "AIKO2026demo";
    // Everyone the demo knows, by handle; "relation" and "contact_status" change as the user acts.
    Json people = Json::array({
        Json{{"id", 701}, {"name", "Dana Oliveira"}, {"email", "dana@example.com"}, {"avatar_url", "/demo/avatars/701.png"},
             {"handle", "dana"}, {"company_name", ""}, {"contact_status", "accepted"}},
        Json{{"id", 702}, {"name", "Kenji Mori"}, {"email", "kenji@example.com"}, {"avatar_url", "/demo/avatars/702.png"},
             {"handle", "kenji"}, {"company_name", "Mori Design"}, {"contact_status", "accepted"}},
        Json{{"id", 901}, {"name", "Bruno Lima"}, {"handle", "bruno"}, {"company_name", "Lima & Filhos"}, {"contact_status", "incoming"}},
        Json{{"id", 902}, {"name", "Carla Sato"}, {"handle", "carla"}, {"company_name", ""}, {"contact_status", "outgoing"}},
        Json{{"id", 904}, {"name", "Rui Campos"}, {"handle", "rui"}, {"company_name", "Campos Tech"}, {"contact_status", ""}},
        Json{{"id", 905}, {"name", "Yuki Arai"}, {"handle", "yuki"}, {"company_name", "ORVANE"}, {"contact_status", "company"}},
    });
    // Separate from `people`: the entry here at the start has no record there, so unblocking it
    // just removes it from this list.
    Json blocked = Json::array({Json{{"id", 903}, {"name", "Eva Nunes"}, {"avatar_url", ""}}});
    // Called after a sign-up is confirmed; empty until setDemoSignedUpAccounts() sets it.
    std::function<void()> accountsChanged;
};

ContactsWorld &contactsWorld() {
    static ContactsWorld world;
    return world;
}

// The pointer goes into the `people` array and allows changes in place. It holds only while that
// array is not resized or replaced, so use it at once and do not keep it. Null for an unknown id.
Json *personById(qint64 id) {
    for (Json &p : contactsWorld().people)
        if (p.value("id", 0LL) == id) return &p;
    return nullptr;
}

// Built from the request's Host header, so links lead back to the address and port by which the
// client reached the devserver.
QString chatBaseOf(const RecordedRequest &request) {
    return QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) + QStringLiteral("/");
}

Json meFor(const RecordedRequest &request) {
    // Works on a copy: the link depends on the request's host and the current code, so it is made
    // anew each time and not stored in the profile.
    Json me = contactsWorld().me;
    me["link_url"] = (chatBaseOf(request) + QStringLiteral("workspace/add.php?c=") +
                      QString::fromStdString(contactsWorld().linkCode))
                         .toStdString();
    return me;
}

// Adds `relation` to a copy of the person. Of the statuses, "company", "accepted" and "outgoing"
// pass through, while "incoming" and "" both become "none"; `contact_status` itself stays in the
// copy.
Json relationOf(const Json &p) {
    Json user = p;
    const std::string status = p.value("contact_status", "");
    user["relation"] = status == "company" ? "company" : status == "accepted" ? "accepted"
                       : status == "outgoing"                                 ? "outgoing"
                                                                              : "none";
    return user;
}

// The shared step of add by id, accept, decline and remove. It sets the new status whatever the
// old one was, and an empty status takes the person off the contact list.
FakeResponse setStatus(qint64 id, const char *status, const char *message) {
    Json *p = personById(id);
    if (!p) return demoRefusal(404, "No such person.");
    (*p)["contact_status"] = status;
    return FakeResponse::json(Json{{"ok", true}, {"message", message}});
}

// Sign-up takes two requests: `signup_start` stores an unconfirmed registration and returns its
// `ref`, then `signup_confirm` sends that `ref` back with the code.
std::optional<FakeResponse> accountAnswer(const RecordedRequest &request) {
    if (request.method != QLatin1String("POST") || !request.path.endsWith(QLatin1String("/api/public/zelto_account.php")))
        return std::nullopt;
    ContactsWorld &world = contactsWorld();
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action == QLatin1String("signup_start")) {
        const std::string email = jsonField(request, "email");
        if (email.empty() || jsonField(request, "password").size() < 8) return demoRefusal(422, "Check the form.");
        // Only confirmed accounts block an address. Someone who gave up halfway can send the form
        // again and gets a new `ref` and code.
        for (const auto &[ref, r] : world.registrations)
            if (r.confirmed && r.email == email)
                return FakeResponse::json(Json{{"ok", false}, {"message", "This e-mail already has an account."}});
        const std::string ref = randomCode(9).toStdString();
        // The upper bound is exclusive, so the code runs from 100000 to 999999: always six digits,
        // with no leading zero to lose.
        const std::string code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000)).toStdString();
        const std::string hash = hashPassword(jsonField(request, "password"));
        if (hash.empty()) return demoRefusal(500, "The account could not be made.");
        world.registrations[ref] = Registration{email, hash, jsonField(request, "name"), code};
        // The demo sends no mail; the code has to be read from the devserver's terminal.
        std::fprintf(stderr, "[chat] sign-up code for %s: %s\n", email.c_str(), code.c_str());
        std::fflush(stderr);
        return FakeResponse::json(Json{{"ok", true}, {"ref", ref}, {"message", "We sent a 6-digit code to " + email + "."}});
    }
    if (action == QLatin1String("signup_confirm")) {
        const auto it = world.registrations.find(jsonField(request, "ref"));
        if (it == world.registrations.end()) return demoRefusal(404, "This registration expired. Go back and send the form again.");
        // A wrong code leaves the registration in place, so the same `ref` can be tried again.
        if (it->second.code != jsonField(request, "code"))
            return FakeResponse::json(Json{{"ok", false}, {"message", "Wrong code."}});
        it->second.confirmed = true;
        // Comes after `confirmed` is set, because a listener that calls demoSignedUpAccounts()
        // would otherwise not find the new account.
        if (world.accountsChanged) world.accountsChanged();
        return FakeResponse::json(Json{{"ok", true}, {"message", "Account created."}});
    }
    return demoRefusal(400, "Unknown action.");
}

std::optional<FakeResponse> contactsAnswer(const QString &action, const RecordedRequest &request) {
    if (!action.startsWith(QLatin1String("contacts_"))) return std::nullopt;
    ContactsWorld &world = contactsWorld();
    // A missing or non-numeric id becomes 0, which no demo person has, so the status actions
    // answer 404.
    const qint64 userId = formField(request, "user_id").toLongLong();
    if (action == QLatin1String("contacts_list")) {
        Json contacts = Json::array();
        // Pending requests in both directions are listed along with accepted contacts. People with
        // no status or "company" are known to the search but left out here.
        for (const Json &p : world.people)
            if (p.value("contact_status", "") != "" && p.value("contact_status", "") != "company") contacts.push_back(p);
        return FakeResponse::json(Json{{"ok", true}, {"me", meFor(request)}, {"personal_contacts", contacts}, {"blocked", world.blocked}});
    }
    if (action == QLatin1String("contacts_search")) {
        // Handles are stored in lower case, so the typed text is lowered to make the search ignore
        // case.
        const std::string handle = formField(request, "handle").toLower().toStdString();
        for (const Json &p : world.people)
            if (p.value("handle", "") == handle) return FakeResponse::json(Json{{"ok", true}, {"user", relationOf(p)}});
        return demoRefusal(404, "No one uses this ID, or they do not let others find them.");
    }
    if (action == QLatin1String("contacts_add")) {
        // Adding by id only sends a request, which leaves the person "outgoing". Adding by link
        // code, below, makes the contact "accepted" at once.
        if (formField(request, "source") == QLatin1String("id")) return setStatus(userId, "outgoing", "Request sent.");
        const QString code = formField(request, "code");
        if (code == QLatin1String("RUI2026xy")) {
            if (Json *p = personById(904)) (*p)["contact_status"] = "accepted";
            return FakeResponse::json(Json{{"ok", true}, {"message", "Rui Campos is now a contact."}, {"conversation_id", 0}});
        }
        return demoRefusal(404, "This contact link is no longer valid.");
    }
    if (action == QLatin1String("contacts_resolve_code")) {
        const QString code = formField(request, "code");
        // The user's own link is recognised first and marked `is_self`, so a client can tell it
        // from someone else's. After a link reset the former code no longer matches here.
        if (code.toStdString() == world.linkCode)
            return FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 1}, {"name", "Aiko"}, {"handle", world.me["handle"]}}}, {"is_self", true}});
        if (code == QLatin1String("RUI2026xy"))
            if (const Json *p = personById(904)) return FakeResponse::json(Json{{"ok", true}, {"user", relationOf(*p)}, {"is_self", false}});
        return demoRefusal(404, "Not found.");
    }
    if (action == QLatin1String("contacts_accept")) return setStatus(userId, "accepted", "You are now contacts.");
    if (action == QLatin1String("contacts_decline")) return setStatus(userId, "", "Request declined.");
    if (action == QLatin1String("contacts_remove")) return setStatus(userId, "", "Removed.");
    if (action == QLatin1String("contacts_block")) {
        // Blocking also clears the status, so the person leaves the contact list. An unknown id
        // changes nothing but is still answered with ok.
        if (Json *p = personById(userId)) {
            world.blocked.push_back(Json{{"id", userId}, {"name", (*p)["name"]}, {"avatar_url", ""}});
            (*p)["contact_status"] = "";
        }
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("contacts_unblock")) {
        // Rebuilds the list without that id. The status cleared by the block is not restored, so
        // an unblocked person has to be added again.
        Json left = Json::array();
        for (const Json &b : world.blocked)
            if (b.value("id", 0LL) != userId) left.push_back(b);
        world.blocked = left;
        return FakeResponse::json(Json{{"ok", true}, {"message", "Unblocked."}});
    }
    if (action == QLatin1String("contacts_set_profile")) {
        const QString handle = formField(request, "handle");
        // One action serves two forms. A non-empty `allow_id_search` marks the search switch and
        // takes the other branch, even if a handle is sent along.
        if (!handle.isNull() && formField(request, "allow_id_search").isEmpty()) {
            // \A and \z tie the pattern to the whole text; unlike $, \z does not let a trailing
            // newline through. "ab" is too short and "Aiko" fails on its capital letter.
            static const QRegularExpression shape(QStringLiteral("\\A[a-z0-9._]{3,24}\\z"));
            if (!shape.match(handle).hasMatch())
                return FakeResponse::json(Json{{"ok", false}, {"message", "Use 3 to 24 lower-case letters, digits, dots or _."}});
            world.me["handle"] = handle.toStdString();
        } else {
            world.me["allow_id_search"] = formField(request, "allow_id_search") == QLatin1String("1");
        }
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("contacts_reset_link")) {
        world.linkCode = randomCode(9).toStdString();
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("contacts_invite_email")) {
        const QString email = formField(request, "email");
        if (!email.contains(QLatin1Char('@'))) return FakeResponse::json(Json{{"ok", false}, {"message", "Enter an e-mail address."}});
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("contacts_report_reasons"))
        return FakeResponse::json(Json{{"ok", true},
                                       {"reasons", Json::array({Json{{"key", "spam"}, {"label", "Spam"}},
                                                                Json{{"key", "harassment"}, {"label", "Harassment"}},
                                                                Json{{"key", "fraud"}, {"label", "Fraud or scam"}},
                                                                Json{{"key", "other"}, {"label", "Other"}}})}});
    if (action == QLatin1String("contacts_report")) {
        const bool block = formField(request, "block") == QLatin1String("1");
        // The same steps as `contacts_block`, taken only when the report asks for them and the
        // person is known. The `blocked` field in the reply repeats what was asked.
        if (block && personById(userId)) {
            world.blocked.push_back(Json{{"id", userId}, {"name", (*personById(userId))["name"]}, {"avatar_url", ""}});
            (*personById(userId))["contact_status"] = "";
        }
        return FakeResponse::json(Json{{"ok", true}, {"message", "Thank you. We will review it."}, {"blocked", block}});
    }
    return FakeResponse::json(Json{{"ok", false}, {"error", "unknown_action"}});
}

// Covers the browser sign-in with PKCE and the password login of signed-up accounts. In the first,
// `social_start.php` trades a challenge for a one-time code, and `social_exchange.php` trades the
// code and the matching verifier for `token`. The caller supplies `token` and `user`, so whoever
// signs in gets the same ones.
std::optional<FakeResponse> signInAnswer(const RecordedRequest &request, const QString &token, const Json &user) {
    ContactsWorld &world = contactsWorld();
    if (request.method == QLatin1String("GET") && request.path.endsWith(QLatin1String("/api/mobile/social_start.php"))) {
        // The demo's provider says yes at once and sends the browser back with a one-time code.
        const QUrl redirect(request.queryValue(QStringLiteral("redirect")));
        if (!redirect.isValid() || redirect.isEmpty()) return demoRefusal(400, "No redirect.");
        const QString code = randomCode(32);
        // Ties the code to the client that started the sign-in: only the holder of the verifier
        // behind this challenge can exchange it.
        world.challenges[code.toStdString()] = request.queryValue(QStringLiteral("challenge")).toStdString();
        QUrl back = redirect;
        QUrlQuery q;
        // The client's `state` goes back unchanged, so it can match the answer to its own request.
        q.addQueryItem(QStringLiteral("state"), request.queryValue(QStringLiteral("state")));
        q.addQueryItem(QStringLiteral("social_code"), code);
        back.setQuery(q);
        return FakeResponse::text("", 302).withHeader("Location", back.toString(QUrl::FullyEncoded).toUtf8());
    }
    if (request.method == QLatin1String("POST") && request.path.endsWith(QLatin1String("/system/api/mobile/social_exchange.php"))) {
        const std::string code = jsonField(request, "code");
        const auto it = world.challenges.find(code);
        // Both cases are a 409, but the error key tells a code used before from one that was never
        // issued.
        if (it == world.challenges.end())
            return FakeResponse::json(
                Json{{"ok", false}, {"error", world.usedCodes.count(code) ? "social_code_used" : "social_code_missing"}}, 409);
        // Copied before the erase, which makes `it` invalid. The code is spent before the verifier
        // is checked, so a wrong verifier uses it up as well and the sign-in must start again.
        const std::string challenge = it->second;
        world.challenges.erase(it);
        world.usedCodes.insert(code);
        // The S256 method of PKCE: the challenge is the SHA-256 of the verifier in unpadded
        // URL-safe base64, 43 characters for the 32 bytes. With padding left on, the comparison
        // would never match.
        const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(jsonField(request, "verifier")),
                                                           QCryptographicHash::Sha256);
        if (digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString() != challenge)
            return FakeResponse::json(Json{{"ok", false}, {"error", "social_state_mismatch"}}, 409);
        return FakeResponse::json(Json{{"ok", true}, {"token", token.toStdString()}, {"user", user}});
    }
    if (request.method == QLatin1String("POST") && request.path == QLatin1String("/system/api/mobile/login.php")) {
        // The order of the tests matters for speed: the costly password check runs only for a
        // confirmed account whose e-mail matches, ignoring case. With no match the function
        // returns none and not a refusal, so the caller decides on the reply.
        for (const auto &[ref, r] : world.registrations)
            if (r.confirmed && QString::fromStdString(r.email).compare(request.formValue(QStringLiteral("email")), Qt::CaseInsensitive) == 0 &&
                passwordMatches(r.passwordHash, request.formValue(QStringLiteral("password"))))
                return FakeResponse::json(Json{{"ok", true}, {"token", token.toStdString()}, {"user", user}});
    }
    return std::nullopt;
}

} // namespace contacts_demo

std::optional<FakeResponse> demoAccountAnswer(const RecordedRequest &request) { return contacts_demo::accountAnswer(request); }

// Pending sign-ups are left out, as are `ref` and code, which have no use after confirmation. The
// objects have the shape that setDemoSignedUpAccounts() reads back.
Json demoSignedUpAccounts() {
    Json out = Json::array();
    for (const auto &[ref, r] : contacts_demo::contactsWorld().registrations)
        if (r.confirmed) out.push_back(Json{{"email", r.email}, {"name", r.name}, {"password_hash", r.passwordHash}});
    return out;
}

// Replaces all registrations, pending ones included, so call it before sign-ups begin. Anything
// but an array leaves the demo with no accounts, and `changed` is set either way.
void setDemoSignedUpAccounts(const Json &accounts, std::function<void()> changed) {
    auto &world = contacts_demo::contactsWorld();
    world.registrations.clear();
    if (accounts.is_array())
        for (const Json &a : accounts) {
            if (!a.is_object()) continue;
            contacts_demo::Registration r{a.value("email", std::string()), a.value("password_hash", std::string()),
                                          a.value("name", std::string()), std::string(), true};
            // An account without an e-mail or hash could never log in, so it is dropped.
            if (r.email.empty() || r.passwordHash.empty()) continue;
            // The saved form has no `ref`, so a new random one serves as the map key.
            world.registrations[contacts_demo::randomCode(9).toStdString()] = std::move(r);
        }
    world.accountsChanged = std::move(changed);
}

std::optional<FakeResponse> demoContactsAnswer(const QString &action, const RecordedRequest &request) {
    return contacts_demo::contactsAnswer(action, request);
}

std::optional<FakeResponse> demoSignInAnswer(const RecordedRequest &request, const QString &token, const Json &user) {
    return contacts_demo::signInAnswer(request, token, user);
}

} // namespace devserver
