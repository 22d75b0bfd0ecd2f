/*
 * Builds one fixed group conversation whose messages go through the forms a chat client has to
 * draw, and answers the chat API requests that concern it. addTo lists the conversation in the
 * workspace, and opening it then leads to serve, which builds the messages from the point of view
 * of the signed-in user. Link previews take the same way in, with their media addresses pointed
 * back at the demo server. For any request that is not its own, serve returns nullopt and leaves
 * the answer to its caller. Nothing is kept between calls, so ids and times come out the same each
 * time.
 */
#include "tools/devserver/demo_accessories.h"

#include "tools/devserver/demo_room.h"

#include "testing/fake_link_previews.h"

#include <QDateTime>

namespace devserver {
namespace {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// Counts minutes from a fixed 10:00 and not from the current time: at(90) gives 11:30:00.
std::string at(int minute) {
    return QDateTime(QDate(2026, 12, 15), QTime(10, 0)).addSecs(qint64(minute) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

std::string link(const char *kind) { return testing_support::fakeLinkAddress(QString::fromLatin1(kind)).toStdString(); }

// Everyone gets the same read time, 11:30, which is later than every message below. Repeated ids
// and empty names pass through unchanged.
Json readers(std::initializer_list<std::pair<qint64, const char *>> who) {
    Json out = Json::array();
    for (const auto &[id, name] : who) out.push_back(Json{{"user_id", id}, {"name", name}, {"read_at", at(90)}});
    return out;
}

} // namespace

Json DemoAccessories::conversation() {
    return Json{{"id", kConversationId}, {"type", "group"}, {"name", "Replies, links and notes"}, {"is_group", true},
                {"last_message_at", at(60)}, {"unread_count", 0}};
}

Json DemoAccessories::messages(qint64 me) {
    const qint64 aiko = 2, bruno = 3;
    Json out = Json::array();
    // Message ids follow from the conversation id, from kConversationId * 100 + 1 upwards. More
    // than 99 messages would run into the range of the next conversation id.
    qint64 id = kConversationId * 100;
    int minute = 0;
    const auto add = [&](qint64 sender, Json extra) {
        // Steps before use, so the first message is from 10:02 and the eighteenth, the last, from
        // 10:36. Messages must be added in the order they are to appear.
        minute += 2;
        // me is compared before the fixed ids, so for an account with id 2 Aiko's messages would
        // count as its own.
        Json m = {{"id", ++id}, {"conversation_id", kConversationId}, {"sender_id", sender},
                  {"sender_name", sender == me ? "Me" : sender == aiko ? "Aiko Tanaka" : "Bruno Costa"},
                  {"is_mine", sender == me}, {"created_at", at(minute)}};
        // The extra fields are laid over the common ones and win: the agent's message replaces
        // "Aiko Tanaka" with "Orchard Assistant" this way.
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        out.push_back(std::move(m));
    };
    add(aiko, {{"body", "The orchard notes are up: " + link("plain")}});
    add(me, {{"body", "Thanks! I listened to the briefing too: " + link("audio")},
             {"reply_to", {{"body", "The orchard notes are up:\nsee the link"}, {"sender_name", "Aiko Tanaka"}}}});
    // media cards: links whose media plays in the room or opens outside
    add(bruno, {{"body", "The walk along the rows: " + link("video")}});
    add(aiko, {{"body", "The talk from the meeting: " + link("youtube")}});
    add(me, {{"body", "And the short one: " + link("short")}});
    // The quoted message has an attachment name and no body, so a client must build the quote from
    // the name.
    add(bruno, {{"body", "Lovely light in that one."}, {"reply_to", {{"attachment_name", "photo.png"}, {"sender_name", "Me"}}}});
    // Both quoted fields are null, not absent, as for an original that can no longer be shown.
    add(me, {{"body", "Replying to something long gone."}, {"reply_to", {{"body", nullptr}, {"sender_name", nullptr}}}});
    add(aiko, {{"body", "The article moved: " + link("moved")}});
    add(bruno, {{"body", "Only a picture behind this one: " + link("image-only")}});
    add(aiko, {{"body", "This site is down: " + link("fails")}});
    add(me, {{"body", "And this one is slow: " + link("slow")}});
    add(aiko, {{"body", "Check the stock before promising a date.\nThe supplier is late again.\nAsk Bruno."},
               {"display_kind", "internal_note"},
               {"display_labels", {{"en", "Staff note — only the team sees this"}, {"pt", "Nota da equipe — só a equipe vê"},
                                   {"ja", "スタッフメモ — チームのみ"}}}});
    // A note without text and without labels, so the client has to supply its own wording.
    add(bruno, {{"body", ""}, {"display_kind", "internal_note"}});
    // Only English and Japanese labels here, while the note above also has Portuguese; a
    // Portuguese client needs a fallback.
    add(aiko, {{"body", "Thank you for writing! We answer within one working day."}, {"display_kind", "auto_to_client"},
               {"display_labels", {{"en", "Sent automatically to the visitor"}, {"ja", "訪問者へ自動送信"}}}});
    add(aiko, {{"body", ""}, {"display_kind", "auto_to_client"}});
    // The four activities differ on purpose in what they carry: one has everything, one is still
    // running without label or summary, one failed, and one has a status the client does not know.
    add(aiko, {{"body", "I checked the calendar and the stock: the harvest crew can start on Monday."}, {"sender_is_agent", true},
               {"sender_name", "Orchard Assistant"},
               {"tool_activity", {{"count", 4},
                                  {"items", Json::array({Json{{"kind", "mcp"}, {"name", "calendar.search"}, {"label", "Searched the calendar"},
                                                              {"status", "completed"}, {"summary", "3 free days next week"}},
                                                         Json{{"kind", "tool"}, {"name", "stock_lookup"}, {"status", "running"}},
                                                         Json{{"kind", "tool"}, {"name", "send_sms"}, {"label", "Texted the crew"},
                                                              {"status", "failed"}, {"summary", "No signal at the farm"}},
                                                         Json{{"kind", "mcp"}, {"name", "weather"}, {"status", "unknown_state"}}})}}}});
    // Seven entries with awkward ones among them: Aiko twice, a reader named "System" and one with
    // an empty name. The count of 7 is the raw length of the list, before any filtering.
    add(me, {{"body", "Great, Monday it is."},
             {"read_positions", readers({{aiko, "Aiko Tanaka"}, {bruno, "Bruno Costa"}, {aiko, "Aiko Tanaka"}, {4, "Chloe Martin"},
                                         {5, "Daichi Mori"}, {79, "System"}, {6, ""}})},
             {"read_position_count", 7}});
    // One reader is listed beside a count of 0, so a client shows which of the two it goes by.
    add(aiko, {{"body", "See you there."}, {"read_positions", readers({{bruno, "Bruno Costa"}})}, {"read_position_count", 0}});
    return out;
}

std::optional<FakeResponse> DemoAccessories::serve(const RecordedRequest &request, const Json &workspace, bool signedIn) {
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api") || !signedIn) return std::nullopt;
    // The action is read from the query string, while url and conversation_id below come from the
    // form body.
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action == u"link_preview") {
        if (!request.formValue(QStringLiteral("url")).startsWith(testing_support::fakeLinkAddress({}))) return std::nullopt;
        FakeResponse r = testing_support::fakeLinkPreview(request);
        // The preview pictures come from the demo server itself.
        const QString host = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        // The exact address is replaced wherever it occurs in the body; a preview without it
        // passes through unchanged.
        r.body.replace("https://images.zelto.test/orchard.png", (host + QStringLiteral("/demo/room/photo.jpg")).toUtf8());
        // media cards: the video link plays the room's short real video
        r.body.replace("https://links.zelto.test/media/walk.avi", (host + QStringLiteral("/demo/room/sample.avi")).toUtf8());
        return r;
    }
    if (action != u"open_conversation" && action != u"load_older_messages") return std::nullopt;
    // A missing or unreadable id counts as 0 in this comparison.
    if (request.formValue(QStringLiteral("conversation_id")).toLongLong() != kConversationId) return std::nullopt;
    // Stays 1 unless the workspace holds an account whose user has an integer id.
    qint64 me = 1;
    const Json &user = workspace.contains("account") ? workspace["account"].value("user", Json::object()) : Json::object();
    if (user.is_object() && user.contains("id") && user["id"].is_number_integer()) me = user["id"].get<qint64>();
    const bool older = action == u"load_older_messages";
    // Opening delivers the whole conversation, so a request for older messages gets an empty list
    // and has_more_history is false in both cases.
    return FakeResponse::json(Json{{"ok", true}, {"conversation", conversation()}, {"messages", older ? Json::array() : messages(me)},
                                   {"has_more_history", false}});
}

void DemoAccessories::addTo(Json &workspace) {
    // A workspace without a conversation list is left as it is. Each call appends another entry,
    // so call it once per workspace.
    if (Json *list = bootstrapConversations(workspace)) list->push_back(conversation());
}

} // namespace devserver
