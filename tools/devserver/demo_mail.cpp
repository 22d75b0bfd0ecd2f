/*
 * Puts the demo mail API together from parts that are asked in turn, the first answer winning.
 * Requests that need no token come first, then the token check, then the profile, AI, chat and
 * general parts, and last the mailbox. Answers about the user and the settings are patched on the
 * way out so that the AI and chat parts show in them. The notification preferences are a separate
 * endpoint with a document of their own.
 */
#include "tools/devserver/demo_mail.h"

#include "framework/clock.h"

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeMailService;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// The chat and general parts reach the mailbox through callbacks that hold `this`, so the object
// must stay where it was built. Both go through the mailbox's ordinary request handling with a
// made-up request.
DemoMail::DemoMail()
    : mailbox_(framework::Clock::I().wallNow()), ai_(framework::Clock::I().wallNow()), chat_([this](const QString &words) {
          // The inbox rows the mailbox's own search finds; for no words, the newest (nearly every mail holds an "e").
          RecordedRequest find;
          find.method = QStringLiteral("GET");
          find.path = FakeMailService::kPrefix + QStringLiteral("search");
          find.query = {{QStringLiteral("q"), words.isEmpty() ? QStringLiteral("e") : words}, {QStringLiteral("folder"), QStringLiteral("INBOX")}};
          std::vector<Json> rows;
          if (auto reply = mailbox_.answer(QStringLiteral("search"), find)) {
              // A reply that can't be parsed, or has no message array, gives no rows instead of an
              // exception.
              const Json j = Json::parse(reply->body.toStdString(), nullptr, false);
              if (j.is_object() && j.value("messages", Json()).is_array())
                  for (const Json &r : j["messages"]) rows.push_back(r);
          }
          return rows;
      }),
      general_([this](const Json &patch) {
          RecordedRequest save;
          save.method = QStringLiteral("POST");
          save.path = FakeMailService::kPrefix + QStringLiteral("settings");
          save.json = patch;
          mailbox_.answer(QStringLiteral("settings"), save);
      }) {
    service_.setTicketRule([](const QString &ticket) { return ticket.startsWith(QLatin1String("demo-ott-")); });
    // Hands over the mailbox's profile as it is now; `answer` repeats this after changes to the
    // accounts.
    service_.setMe(mailbox_.me());
    service_.setMeta(Json{{"brand",
                           Json{{"appName", "OrMail"},
                                {"name", "Or"},
                                {"nameAccent", "Mail"},
                                {"company", "ORVANE"},
                                {"tagline", "Seu e-mail Orvane, simples e seguro."},
                                {"accent", "#142a44"},
                                {"accent2", "#d8a33b"}}},
                          {"pushEnabled", false}});
}

// The order of the steps decides who answers and what needs a token. Paths outside the mail prefix
// get none from here, apart from those the picture, shared page and service steps take.
std::optional<FakeResponse> DemoMail::answer(const RecordedRequest &request) {
    if (auto picture = DemoMailbox::picture(request)) return picture;
    if (auto shared = ai_.page(request)) return shared;
    // The service answers before the token check below; only its "me" answer gets the AI and chat
    // additions.
    if (auto own = service_.answer(request)) {
        if (request.path == FakeMailService::kPrefix + QStringLiteral("me")) {
            ai_.patch(*own);
            chat_.patchMe(*own, mailbox_.active());
        }
        return own;
    }
    if (!request.path.startsWith(FakeMailService::kPrefix)) return std::nullopt;
    // The provider lookup of the outside mailboxes is asked without a token.
    if (request.path == FakeMailService::kPrefix + QStringLiteral("free/discover"))
        return mailbox_.answer(QStringLiteral("free/discover"), request);
    const QByteArray auth = request.header("Authorization");
    // Position 7 is the first character after "Bearer ".
    if (!auth.startsWith("Bearer ") || !service_.isValid(QString::fromUtf8(auth.mid(7))))
        return FakeResponse::json(Json{{"ok", false}, {"error", ""}, {"message", "Sign in again."}}, 401);
    if (auto profile = profile_.answer(request.path.mid(FakeMailService::kPrefix.size()), request)) return profile;
    const QString path = request.path.mid(FakeMailService::kPrefix.size());
    if (auto ai = ai_.answer(path, request)) return ai;
    if (auto chat = chat_.answer(path, request)) return chat;
    if (auto general = general_.answer(path, request)) return general;
    const bool settings = path == QLatin1String("settings");
    // Noted before the mailbox answers, so the patches further down already reflect this change.
    // The chat part takes note of a POST only.
    if (settings && request.json && request.json->is_object()) {
        ai_.noteSettings(*request.json);
        if (request.method == QLatin1String("POST")) chat_.noteSettings(*request.json);
    }
    // Remembered to see whether the request switched mailboxes. Requests under "accounts/" refresh
    // the profile in any case, since they can change it without a switch.
    const QString active = mailbox_.active();
    auto reply = mailbox_.answer(path, request);
    if (mailbox_.active() != active || path.startsWith(QLatin1String("accounts/"))) service_.setMe(mailbox_.me());
    if (settings && !reply && request.method == QLatin1String("POST")) {
        // The mailbox keeps no settings of its own: the patch answers with the settings as they now are.
        RecordedRequest read = request;
        read.method = QStringLiteral("GET");
        reply = mailbox_.answer(path, read);
    }
    if (settings && reply) {
        ai_.patch(*reply);
        chat_.patchSettings(*reply);
    }
    return reply;
}

namespace {

// One document for the whole process: saasAnswer changes it in place, so choices last until the
// server ends.
Json &mailNotifyPrefs() {
    static Json prefs = {
        {"categories",
         {Json{{"key", "new_mail"}, {"label", "New mail"}, {"description", "A message arrives in the inbox"},
               {"push", true}, {"email", false}},
          Json{{"key", "scheduled"}, {"label", "Scheduled mail"}, {"description", "A scheduled message was sent or failed"},
               {"push", true}, {"email", true}},
          Json{{"key", "storage"}, {"label", "Storage"}, {"description", "The mailbox is close to full"},
               {"push", false}, {"email", true}},
          Json{{"key", "security"}, {"label", "Security"}, {"description", "New sign-ins to the mailbox"},
               {"push", true}, {"email", true}, {"locked", true}, {"locked_reason", "Security notices always reach you."}}}},
        {"labels", {{"push", "Push"}, {"email", "E-mail"}}},
        {"intro", "Choose how OrMail tells you about your mailbox."}};
    return prefs;
}

} // namespace

std::optional<FakeResponse> DemoMail::saasAnswer(const RecordedRequest &request) {
    if (!request.path.endsWith(QLatin1String("/api/ormail/saas.php"))) return std::nullopt;
    // The action is checked before the method, so an unknown one gets 400 whatever the method.
    if (request.queryValue(QStringLiteral("action")) != QLatin1String("notify_prefs"))
        return FakeResponse::json(Json{{"ok", false}, {"error", "unknown_action"}, {"message", "Unknown action."}}, 400);
    Json &doc = mailNotifyPrefs();
    if (request.method == QLatin1String("POST")) {
        // A POST without a usable body counts as no changes and returns the current preferences.
        const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
        const Json changes = body.value("changes", Json::object());
        if (changes.is_object())
            for (Json &c : doc["categories"]) {
                const std::string key = c.value("key", "");
                // Walking the document's own categories means unknown keys in the request have no
                // effect. Locked ones keep their values: a change to "security" is passed over
                // while one to "storage" in the same request applies.
                if (!changes.contains(key) || !changes[key].is_object() || c.value("locked", false)) continue;
                // Channels left out or not boolean stay as they are, so {"storage": {"push":
                // true}} leaves its e-mail choice alone.
                for (const char *channel : {"push", "email"})
                    if (changes[key].contains(channel) && changes[key][channel].is_boolean()) c[channel] = changes[key][channel];
            }
    } else if (request.method != QLatin1String("GET")) {
        return std::nullopt;
    }
    // A copy, so that "ok" doesn't end up in the stored document.
    Json reply = doc;
    reply["ok"] = true;
    return FakeResponse::json(reply);
}

} // namespace devserver
