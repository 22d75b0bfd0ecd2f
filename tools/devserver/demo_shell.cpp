/*
 * Answers the workspace menu and the call history of the demo servers, and amends two chat answers
 * made by the handler behind it. chat() and revave() take that handler as `next` and hand it the
 * requests they do not answer themselves. For "bootstrap" and "open_conversation", chat() calls
 * `next` first and then works the demo agents into its JSON. The constructor fills history_,
 * noteCallRequest() appends to it and chat() serves it. The token from setToken() guards the menu,
 * the history and the noting of calls, so it has to be set before these work.
 */
#include "tools/devserver/demo_shell.h"

#include "tools/devserver/demo_replies.h"

#include "framework/clock.h"

#include <QDateTime>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoShell::Json;

namespace {

// The result points into `agents`, so the array must outlive it; passing a temporary would leave
// it dangling. An entry without an "id" counts as id 0.
const Json *agentWithId(const Json &agents, qint64 id) {
    for (const Json &a : agents)
        if (a.value("id", qint64(0)) == id) return &a;
    return nullptr;
}

// Ids arrive as JSON integers or as strings, so 9101 and "9101" both give 9101. Null, other types
// and text that is not a number give 0, which callers read as "no id".
qint64 idOf(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

// A conversation with one of the demo agents takes the agent's name and record.
void nameAgentConversation(Json &conversation, const Json &agents) {
    // value() throws on anything but an object, so a null or odd entry in the list is left as it
    // is.
    if (!conversation.is_object()) return;
    qint64 other = idOf(conversation.value("other_user_id", Json()));
    // The flat "other_user_id" wins; the nested record is looked at only when that gives 0.
    // contains() comes first because operator[] on a non-const object would insert a null
    // "other_user".
    if (other == 0 && conversation.contains("other_user") && conversation["other_user"].is_object())
        other = idOf(conversation["other_user"].value("id", Json()));
    if (const Json *agent = agentWithId(agents, other)) {
        // Reading through a const pointer needs the key to exist, so each record in agents() must
        // keep its "name".
        conversation["name"] = (*agent)["name"];
        // The whole record is replaced, not merged: fields that only the old "other_user" had are
        // gone.
        conversation["other_user"] = *agent;
    }
}

// A label in the menu's language: "pt", "jp" / "ja", else English.
struct MenuLabel {
    const char *pt;
    const char *ja;
    const char *en;
    const char *in(const QString &lang) const {
        // The comparison is exact and case-sensitive: "pt" gives Portuguese, while "PT", "pt-BR"
        // or an empty language falls through to English.
        if (lang == u"pt") return pt;
        if (lang == u"jp" || lang == u"ja") return ja;
        return en;
    }
};

// `target` comes before `icon` here but after it in the JSON. Both are plain strings, so swapped
// arguments would still compile.
Json entry(const char *key, const char *label, const char *target, const char *icon, const char *placement = "main") {
    return Json{{"key", key}, {"label", label}, {"icon", icon}, {"target", target}, {"placement", placement}};
}

// An entry of the back-office product, gathered into the rail's REVAVE section.
Json revaveEntry(const char *key, const char *label, const char *target, const char *icon) {
    Json e = entry(key, label, target, icon);
    e["scope"] = "revave";
    return e;
}

} // namespace

// Built afresh on each call. The bootstrap list and the renamed conversations both take their
// records from here, which keeps an agent's name and avatar the same in both places.
Json DemoShell::agents() {
    return Json::array({Json{{"id", 9101}, {"name", "Zelto Translator"}, {"is_ai_agent", true}, {"is_agent", true},
                             {"agent_specialty", "Translation between Portuguese, Japanese and English"},
                             {"avatar_url", "/demo/avatars/9101.png"}},
                        Json{{"id", 9102}, {"name", "Zelto Analyst"}, {"is_ai_agent", true}, {"is_agent", true},
                             {"agent_specialty", "Sales reports and forecasts"}, {"avatar_url", "/demo/avatars/9102.png"}}});
}

// Only the labels change with `lang`; ids, keys, targets and icons stay the same, so a client can
// rely on them in any language. The footer stands beside the sections, not inside one.
Json DemoShell::menu(const QString &lang) {
    auto t = [&lang](MenuLabel l) { return l.in(lang); };
    // Json::array is spelled out because a brace list with a single element, like the footer's,
    // can be read as a copy of that element instead of an array holding it.
    return Json{{"sections",
                 Json::array({Json{{"id", "chat"},
                                   {"label", t({"Chat", "チャット", "Chat"})},
                                   {"items", Json::array({entry("chats", t({"Chats", "チャット", "Chats"}), "chat:0", "fa-comments"),
                                                          entry("groups", t({"Grupos", "グループ", "Groups"}), "chat:1", "fa-users"),
                                                          entry("ai", t({"Agentes de IA", "AIエージェント", "AI agents"}), "screen:ai", "fa-robot")})}},
                              Json{{"id", "work"},
                                   {"label", t({"Trabalho", "仕事", "Work"})},
                                   {"items", Json::array({entry("tasks", t({"Tarefas", "タスク", "Tasks"}), "tab:1", "fa-list-check"),
                                                          entry("calendar", t({"Agenda", "予定", "Calendar"}), "tab:2", "fa-calendar"),
                                                          entry("purchases", t({"Minhas compras", "購入履歴", "My purchases"}), "screen:my_purchases", "fa-bag-shopping"),
                                                          entry("office", t({"Escritório", "オフィス", "Office"}), "screen:office", "fa-building"),
                                                          entry("partners", t({"Parceiros", "取引先", "Partners"}), "screen:partners", "fa-address-card"),
                                                          entry("ormail", t({"E-mail", "メール", "Mail"}), "screen:ormail", "fa-envelope"),
                                                          entry("memory", t({"Memória", "メモリー", "Memory"}), "screen:memory", "fa-book"),
                                                          entry("profile", t({"Perfil", "プロフィール", "Profile"}), "screen:profile", "fa-user", "bottom"),
                                                          entry("settings", t({"Ajustes", "設定", "Settings"}), "screen:settings", "fa-gear", "bottom")})}},
                              Json{{"id", "revave"},
                                   {"label", "REVAVE"},
                                   {"items", Json::array({revaveEntry("tickets", t({"Casos", "案件", "Cases"}), "screen:tickets", "fa-clipboard-list"),
                                                          revaveEntry("quotes", t({"Orçamentos", "見積", "Quotes"}), "screen:quotes", "fa-file-invoice-dollar"),
                                                          revaveEntry("reports", t({"Relatos", "レポート", "Reports"}), "screen:reports", "fa-bug"),
                                                          revaveEntry("announcements", t({"Avisos", "お知らせ", "Announcements"}), "screen:announcements", "fa-bullhorn"),
                                                          // the same module under another spelling: the module list
                                                          revaveEntry("quote_module", t({"Orçamentos (módulo)", "見積（モジュール）", "Quotes (module)"}), "screen:Quotes", "fa-calculator")})}}})},
                {"footer", Json::array({entry("help", t({"Ajuda", "ヘルプ", "Help"}), "web:https://zelto.example/help", "fa-circle-question")})}};
}

// Seeds the history by arithmetic on the call id, with no randomness, so each start gives the same
// calls.
DemoShell::DemoShell() {
    using testing_support::FakeCallHistory;
    // Parties: Aiko (conversation 101), Bruno (102), Chloe (no conversation
    // yet), the sales team (201) and the company phone.
    struct Party {
        // A conversation of 0 means the party has none, and a user of 0 means there is no single
        // peer.
        qint64 conversation, user;
        const char *name;
        const char *source;
    };
    // The loop below picks rows by index modulo 5, so a row added here needs that number changed
    // too. The first and last rows share their ids and differ only in the source.
    const Party parties[] = {{101, 2, "Aiko Tanaka", "zelto"}, {102, 3, "Bruno Silva", "zelto"},
                             {0, 4, "Chloe Martin", "zelto"},  {201, 0, "Sales team", "zelto"},
                             {101, 2, "Aiko Tanaka", "phone"}};
    // Indexed by id % 7, so the length must stay in step with that modulus. Call 7 takes the first
    // entry and call 1 the second.
    const char *dispositions[] = {"incoming", "outgoing", "missed", "outgoing", "declined", "incoming", "missed"};
    // 64 calls over the past weeks, newest last; runs of the same party now and then.
    const QDateTime start(QDate(2026, 11, 2), QTime(9, 0), Qt::UTC);
    int partyIndex = 0;
    for (qint64 id = 1; id <= 64; ++id) {
        // Ids divisible by 3 keep the previous party, which makes the runs. Otherwise odd ids move
        // two rows on and even ids one: calls 1 to 6 use rows 2, 3, 3, 4, 1, 1.
        if (id % 3 != 0) partyIndex = (partyIndex + 1 + static_cast<int>(id % 2)) % 5;
        const Party &p = parties[partyIndex];
        const char *disposition = dispositions[id % 7];
        const bool answered = QLatin1String(disposition) == QLatin1String("incoming") ||
                              QLatin1String(disposition) == QLatin1String("outgoing");
        // Calls are 7 hours apart plus 0 to 40 minutes, and the extra never outweighs the 7 hours,
        // so times rise with the id. Call 5 is an incoming voice call from row 1, 35 hours after
        // the start, with the last value 45 + 185 = 230. Calls that were not answered get 0 there.
        history_.records << FakeCallHistory::call(
            id, p.conversation, p.user, QString::fromUtf8(p.name), QString::fromUtf8(disposition),
            start.addSecs(id * 7 * 3600 + (id % 5) * 600).toString(Qt::ISODate),
            id % 4 == 0 ? QStringLiteral("video") : QStringLiteral("voice"), QString::fromUtf8(p.source),
            answered ? static_cast<int>(45 + (id * 37) % 1900) : 0);
    }
    // Of the ids above this mark, 62 is a missed one (62 % 7 = 6).
    history_.seenThrough = 60;  // the last few missed calls are new
    // Phone records carry a conversation id as well, so the source has to be checked too; the id
    // test rules out parties without a conversation. Absent fields count as no group, no source
    // and id 0.
    history_.canCall = [](const Json &record) {
        return !record.value("is_group", false) && record.value("source", std::string()) != "phone" &&
               record.value("conversation_id", 0) > 0;
    };
    // An unknown conversation still gets an object, with a source but no peer name. The ids and
    // names repeat those of the table above and must change with it.
    history_.party = [](qint64 conversationId) {
        if (conversationId == 101) return Json{{"peer_user_id", 2}, {"peer_name", "Aiko Tanaka"}, {"source", "zelto"}};
        if (conversationId == 102) return Json{{"peer_user_id", 3}, {"peer_name", "Bruno Silva"}, {"source", "zelto"}};
        if (conversationId == 201) return Json{{"peer_name", "Sales team"}, {"is_group", true}, {"source", "zelto"}};
        return Json{{"source", "zelto"}};
    };
    // One past the last seeded id, so calls added later do not reuse an id; it moves with the loop
    // bound.
    nextCallId_ = 65;
}

// Gives no answer of its own and silently ignores other paths, other actions and requests without
// the token. The action is read from the query but "call_type" from the form.
void DemoShell::noteCallRequest(const RecordedRequest &request) {
    if (request.path != QLatin1String("/modules/chat_calls/api") || !authorized(request)) return;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != QLatin1String("call_end") && action != QLatin1String("call_reject")) return;
    const bool declined = action == QLatin1String("call_reject");
    const bool video = request.formValue(QStringLiteral("call_type")) == QLatin1String("video");
    // The party is fixed whatever the request names. "call_end" is recorded as an outgoing call of
    // 60 and "call_reject" as declined with 0; any type but "video" counts as voice.
    history_.records << testing_support::FakeCallHistory::call(
        nextCallId_++, 101, 2, QStringLiteral("Aiko Tanaka"), declined ? QStringLiteral("declined") : QStringLiteral("outgoing"),
        framework::Clock::I().wallNow().toUTC().toString(Qt::ISODate), video ? QStringLiteral("video") : QStringLiteral("voice"),
        QStringLiteral("zelto"), declined ? 0 : 60);
}

bool DemoShell::authorized(const RecordedRequest &request) const {
    // The empty check matters: before setToken(), a bare "Bearer " header would otherwise match.
    return !token_.isEmpty() && request.header("Authorization") == "Bearer " + token_.toUtf8();
}

FakeResponse DemoShell::revave(const RecordedRequest &request, const Next &next) const {
    const bool rail = request.path == QLatin1String("/api/mobile/zelto_rail.php");
    const bool fallback = request.path == QLatin1String("/api/mobile/menu.php");
    if (request.method != QLatin1String("GET") || (!rail && !fallback)) return next(request);
    // Checked after the pass-through, so other routes keep the rules of `next`, and before the 404
    // switch, so a request without the token gets 401 in either mode.
    if (!authorized(request)) return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
    // The switch is read on each request and affects only the rail path; the fallback path serves
    // the same menu whether it is set or not.
    if (rail && qEnvironmentVariableIntValue("ZELTO_DEMO_RAIL_404") == 1)
        return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    return ok(menu(request.queryValue(QStringLiteral("ui_lang"))));
}

FakeResponse DemoShell::chat(const RecordedRequest &request, const Next &next) const {
    // Matched on the path alone, ahead of the POST test below, so the history sees requests of any
    // method.
    if (request.path == testing_support::FakeCallHistory::kPath) {
        if (!authorized(request)) return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
        return history_.answer(request);
    }
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return next(request);
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != QLatin1String("bootstrap") && action != QLatin1String("open_conversation")) return next(request);
    // No token check here: `next` decides who may read, and its refusals return unchanged through
    // the status test.
    FakeResponse answer = next(request);
    if (answer.status != 200) return answer;
    // With exceptions turned off, a body that is not JSON parses to a discarded value. That is no
    // object, so the original answer goes out untouched.
    Json body = Json::parse(answer.body.toStdString(), nullptr, false);
    if (!body.is_object()) return answer;
    const Json mine = agents();
    if (action == QLatin1String("bootstrap")) {
        // A missing or non-array list starts empty; otherwise the demo agents go after those
        // already there.
        Json list = body.contains("agents") && body["agents"].is_array() ? body["agents"] : Json::array();
        for (const Json &a : mine) list.push_back(a);
        body["agents"] = std::move(list);
        if (body.contains("conversations") && body["conversations"].is_array())
            for (Json &c : body["conversations"]) nameAgentConversation(c, mine);
    } else if (body.contains("conversation")) {
        nameAgentConversation(body["conversation"], mine);
    }
    FakeResponse out = FakeResponse::json(body, answer.status);
    // The body is serialized anew, but the headers set by `next` are carried over in place of the
    // fresh ones.
    out.headers = answer.headers;
    return out;
}

} // namespace devserver
