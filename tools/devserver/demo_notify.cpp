/*
 * Serves two notification preference documents and a static credits page. demoNotifyPrefs()
 * chooses the document by the end of the path, merges a POST into it and answers with the whole
 * document, in Japanese if asked. The documents are function-local statics kept in English;
 * translated() works on a copy, so the language of one request does not reach the next.
 */
#include "tools/devserver/demo_notify.h"

namespace devserver {

using testing_support::FakeResponse;
using Json = nlohmann::ordered_json;

namespace {

// The language may come in the query or in the JSON body, as "jp" or "ja". The is_object() test
// comes first because value() throws on anything but an object.
bool japanese(const testing_support::RecordedRequest &request) {
    const QString lang = request.queryValue(QStringLiteral("ui_lang"));
    const std::string bodyLang = request.json && request.json->is_object() ? request.json->value("lang", "") : "";
    return lang == u"jp" || lang == u"ja" || bodyLang == "ja" || bodyLang == "jp";
}

// Returns the stored document itself, so what a POST writes through the reference stays until the
// server ends. "security" is locked, and a change to it is passed over.
Json &accountPrefs() {
    static Json prefs = {
        {"categories",
         {Json{{"key", "billing"}, {"label", "Plan & billing"}, {"description", "Invoices, renewals and payment problems"},
               {"push", true}, {"email", true}},
          Json{{"key", "limits"}, {"label", "Limits"}, {"description", "Storage and member limits close to full"},
               {"push", true}, {"email", false}},
          Json{{"key", "security"}, {"label", "Security"}, {"description", "New sign-ins and password changes"},
               {"push", true}, {"email", true}, {"locked", true},
               {"locked_reason", "Security notices always reach you."}},
          Json{{"key", "system"}, {"label", "System notices"}, {"description", "Maintenance and service news"},
               {"push", false}, {"email", true}}}},
        {"labels", {{"push", "Push"}, {"email", "E-mail"}}},
        {"intro", "Choose how ZELTO tells you about your account."}};
    return prefs;
}

// Only "site_chat" starts with an "enabled" value; "messages" and "mentions" get one when a POST
// first sets it. "calls" is locked and has no description.
Json &typePrefs() {
    static Json prefs = {
        {"general", true},
        {"categories",
         {Json{{"key", "messages"}, {"label", "Messages"}, {"description", "New messages in your conversations"}},
          Json{{"key", "mentions"}, {"label", "Mentions"}, {"description", "When someone @mentions you"}},
          Json{{"key", "site_chat"}, {"label", "Website chat"}, {"description", "Visitors writing on the website"},
               {"enabled", false}},
          Json{{"key", "calls"}, {"label", "Calls"}, {"locked", true}}}},
        {"labels", {{"general_hint", "Turn everything off at once, or choose each type."}}}};
    return prefs;
}

// Takes the document by value, so the stored one keeps its English texts. Labels and descriptions
// are found by category key; a key that is not in the table keeps its text, as do the channel
// labels and the locked reason.
Json translated(Json doc, bool ja) {
    if (!ja) return doc;
    static const std::map<std::string, std::pair<const char *, const char *>> names{
        {"billing", {"プラン・請求", "請求書・更新・支払いの問題"}},
        {"limits", {"上限", "ストレージやメンバーの上限が近いとき"}},
        {"security", {"セキュリティ", "新しいログインとパスワードの変更"}},
        {"system", {"システムのお知らせ", "メンテナンスとサービスのお知らせ"}},
        {"messages", {"メッセージ", "会話の新しいメッセージ"}},
        {"mentions", {"メンション", "@メンションされたとき"}},
        {"site_chat", {"Webサイトのチャット", "Webサイトの訪問者からのメッセージ"}},
        {"calls", {"通話", ""}}};
    for (Json &c : doc["categories"]) {
        auto it = names.find(c.value("key", ""));
        if (it == names.end()) continue;
        c["label"] = it->second.first;
        // "calls" has an empty text here, so it gets no description in Japanese either.
        if (*it->second.second) c["description"] = it->second.second;
    }
    if (doc.contains("intro")) doc["intro"] = "アカウントのお知らせの受け取り方を選べます。";
    return doc;
}

} // namespace

std::optional<FakeResponse> demoNotifyPrefs(const testing_support::RecordedRequest &request) {
    const bool account = request.path.endsWith(QLatin1String("/api/mobile/zelto_notify_prefs.php"));
    const bool types = request.path.endsWith(QLatin1String("/api/mobile/notification_prefs.php"));
    // No answer means that the path belongs to neither document; a method other than GET or POST
    // ends the same way below.
    if (!account && !types) return std::nullopt;
    Json &doc = account ? accountPrefs() : typePrefs();
    if (request.method == u"POST") {
        const Json body = request.json.value_or(Json::object());
        // The types document asks for the product in the body of a POST and in the query of a GET.
        // The check stands before the first write, so a refused request changes nothing.
        if (types && body.value("product", "") != "zelto")
            return FakeResponse::json(Json{{"ok", false}, {"message", "Unknown product."}}, 400);
        if (types && body.contains("general") && body["general"].is_boolean()) doc["general"] = body["general"];
        const Json changes = body.value("changes", Json::object());
        if (changes.is_object())
            for (Json &c : doc["categories"]) {
                const std::string key = c.value("key", "");
                // Unknown and locked categories are passed over without an error. The answer
                // carries the stored values, so the client sees that a locked switch did not move.
                if (!changes.contains(key) || c.value("locked", false)) continue;
                if (account && changes[key].is_object()) {
                    // Channels are merged one by one: {"billing": {"push": false}} turns push off
                    // and leaves e-mail as it was. Values that are not booleans are ignored.
                    for (const char *channel : {"push", "email"})
                        if (changes[key].contains(channel) && changes[key][channel].is_boolean())
                            c[channel] = changes[key][channel];
                } else if (types && changes[key].is_boolean()) {
                    c["enabled"] = changes[key];
                }
            }
    } else if (request.method != u"GET") {
        return std::nullopt;
    } else if (types && request.queryValue(QStringLiteral("product")) != u"zelto") {
        return FakeResponse::json(Json{{"ok", false}, {"message", "Unknown product."}}, 400);
    }
    // A POST gets the full document back as a GET does, with its changes already in it.
    return FakeResponse::json(translated(doc, japanese(request)));
}

std::optional<FakeResponse> demoCreditsPage(const testing_support::RecordedRequest &request) {
    if (request.method != u"GET" || !request.path.endsWith(QLatin1String("/assets/chat-media/credits.html"))) return std::nullopt;
    return FakeResponse::text(
        QByteArrayLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>GIF &amp; sticker credits</title></head>"
                          "<body><h1>GIF &amp; sticker credits</h1><ul><li>Demo stickers: drawn by the ZELTO devserver, "
                          "free to use in the demo.</li><li>Demo GIFs: generated frames, no third-party work.</li></ul>"
                          "</body></html>"),
        200, "text/html; charset=utf-8");
}

} // namespace devserver
