/*
 * Answers four chat actions about business contexts from data held in memory. demoContextAnswer
 * picks a handler by the action's name. Listing, resolving and creating share one process-wide
 * state, which is seeded on first use, so they may arrive in any order. Searching reads the
 * constant demand table alone, and creating turns a row of that table into a conversation that
 * later lists and resolves will find. addContextQueueItems stands apart from that state and fills
 * a map owned by its caller.
 */
#include "tools/devserver/demo_context.h"
#include "tools/devserver/demo_replies.h"

#include <QList>
#include <QStringList>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;

Json ctxDemoPerson(qint64 id, const char *name) { return Json{{"id", id}, {"name", name}}; }

// One row of the demand table. The type and id together identify a demand, and an empty client
// means that it has none. The pointers refer to string literals, so a row owns nothing and can be
// copied freely.
struct CtxDemoDemand {
    const char *type;
    qint64 id;
    const char *code;
    const char *title;
    const char *client;
    const char *status;
    const char *sector;
};

// ctxDemoSeed picks rows 0, 2, 4 and 5 by index, so reordering the table changes the seeded
// conversations. Rows 1 and 3 (WO-4102 and Q-2210) start without a conversation, which leaves them
// open for context_create.
const CtxDemoDemand kCtxDemoDemands[] = {
    {"work_order", 4101, "WO-4101", "Replace the press rollers", "Hoshino Ltd", "open", "production"},
    {"work_order", 4102, "WO-4102", "Night shift calibration", "", "scheduled", "production"},
    {"quote", 2207, "Q-2207", "Steel frames, 400 units", "Aoki & Co", "sent", "quotes"},
    {"quote", 2210, "Q-2210", "Packaging redesign", "Mori Foods", "draft", "quotes"},
    {"dx_project", 77, "DX-77", "Shop-floor tablets rollout", "Internal", "active", "dx"},
    {"dx_project", 81, "DX-81", "Invoice OCR pilot", "Sato Trading", "active", "dx"},
};

struct CtxDemoState {
    QList<Json> conversations;
    // Incremented before use, so the first created conversation gets 881. That stays above the
    // seeded ids 861 to 864 and the ids 871 and 872 used by the queue items.
    qint64 nextId = 880;
    bool seeded = false;
};

CtxDemoState &ctxDemoState() {
    static CtxDemoState s;
    return s;
}

// `count` is passed apart from `participants` because the list may name fewer people than take
// part: conversation 861 names seven and counts eleven.
Json ctxDemoConversation(qint64 id, const CtxDemoDemand &d, const char *audience, Json participants, qint64 count, qint64 unread,
                         const char *preview, const char *at, bool participant = true) {
    return Json{{"id", id},
                {"type", "group"},
                {"source", "context"},
                {"name", d.title},
                {"has_messages", true},
                {"is_participant", participant},
                {"unread_count", unread},
                {"last_message_preview", preview},
                {"last_message_at", at},
                {"context",
                 {{"id", d.id},
                  {"type", d.type},
                  {"code", d.code},
                  {"title", d.title},
                  {"status", d.status},
                  {"client_name", d.client},
                  {"sector", d.sector},
                  {"audience", audience},
                  {"participants", std::move(participants)},
                  {"participant_count", count},
                  {"entity_url", std::string("https://revave.example/records/") + d.code}}}};
}

// Must run before a handler touches the conversations. The list is assigned as a whole here, so an
// entry prepended earlier would be lost. The flag makes later calls return at once and keeps what
// was created since.
void ctxDemoSeed() {
    CtxDemoState &s = ctxDemoState();
    if (s.seeded) return;
    s.seeded = true;
    Json many = Json::array();
    const char *const names[] = {"Aiko Tanaka", "Bruno Costa", "Chika Ono", "Daiki Mori", "Emi Sato", "Felipe Lima", "Gen Ito"};
    for (int i = 0; i < 7; ++i) many.push_back(ctxDemoPerson(8001 + i, names[i]));
    s.conversations = {
        ctxDemoConversation(861, kCtxDemoDemands[0], "internal", many, 11, 3, "The rollers arrive on Thursday.", "2026-12-15 09:40:00"),
        ctxDemoConversation(862, kCtxDemoDemands[2], "external", Json::array({ctxDemoPerson(8001, "Aiko Tanaka"), ctxDemoPerson(8003, "Chika Ono")}), 2,
                            0, "", "2026-12-15 08:05:00"),
        ctxDemoConversation(863, kCtxDemoDemands[4], "internal", Json::array({ctxDemoPerson(8002, "Bruno Costa")}), 4, 1,
                            "Tablets for line 2 are configured.", "2026-12-14 17:30:00"),
        ctxDemoConversation(864, kCtxDemoDemands[5], "external", Json::array(), 0, 0, "Can you share last month's invoices?",
                            "2026-12-14 11:15:00", false),
    };
    // Index 1 is conversation 862 and holds just after the assignment above; context_create later
    // shifts the positions by prepending.
    s.conversations[1]["external"] = Json{{"kind", "client_portal"}, {"party", "Aoki & Co"}};
}

// A value that is not a string, null included, counts as empty text, so the comparisons below need
// no type checks.
QString ctxDemoLower(const Json &v) { return QString::fromStdString(v.is_string() ? v.get<std::string>() : std::string()).toLower(); }

// The conditions add up: a conversation is listed when it passes the sector, audience, state and
// text tests together. `q` and `sector` are compared with lower-cased values, so they have to be
// lower case themselves; ctxDemoList lowers `q` and passes the sector as sent.
bool ctxDemoListed(const Json &c, const QString &q, const QString &sector, const QString &audience, const QString &filter) {
    // The const operator[] requires the key to exist. It does, because the stored conversations
    // are built by ctxDemoConversation.
    const Json &ctx = c["context"];
    if (!sector.isEmpty() && sector != u"all" && ctxDemoLower(ctx.value("sector", Json(""))) != sector) return false;
    // Another audience value, such as an empty one, does not narrow the list.
    if (audience == u"internal" || audience == u"external")
        if (ctxDemoLower(ctx.value("audience", Json(""))) != audience) return false;
    if (filter == u"unread" && c.value("unread_count", 0) <= 0) return false;
    // No demo conversation is ever closed, so this filter gives an empty list.
    if (filter == u"closed") return false;
    if (q.isEmpty()) return true;
    for (const char *k : {"code", "title", "client_name"})
        if (ctxDemoLower(ctx.value(k, Json(""))).contains(q)) return true;
    // The last message is searched too: "thursday" finds 861 through its preview alone, while
    // "aoki" finds 862 through the client name.
    return ctxDemoLower(c.value("last_message_preview", Json(""))).contains(q);
}

FakeResponse ctxDemoList(const testing_support::RecordedRequest &r) {
    ctxDemoSeed();
    const QString q = formField(r, "q").trimmed().toLower();
    Json items = Json::array();
    for (const Json &c : ctxDemoState().conversations)
        if (ctxDemoListed(c, q, formField(r, "sector"), formField(r, "audience"), formField(r, "filter"))) items.push_back(c);
    return ok(Json{{"items", items}});
}

// The pointer leads into the shared list, so use or copy its target before the list changes. Both
// type and id must match, and the type is compared without regard to case.
const Json *ctxDemoConversationFor(const QString &type, qint64 id) {
    for (const Json &c : ctxDemoState().conversations)
        if (ctxDemoLower(c["context"].value("type", Json(""))) == type.toLower() && c["context"].value("id", 0LL) == id) return &c;
    return nullptr;
}

FakeResponse ctxDemoResolve(const testing_support::RecordedRequest &r) {
    ctxDemoSeed();
    const QString type = formField(r, "context_type").trimmed();
    const qint64 id = formField(r, "context_id").toLongLong();
    if (const Json *c = ctxDemoConversationFor(type, id)) {
        // The flag is set on a copy, so resolving does not alter the stored entry: 864 is answered
        // with true while the list still gives false.
        Json joined = *c;
        joined["is_participant"] = true;
        return ok(Json{{"conversation", joined}});
    }
    return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "This demand has no conversation yet."}});
}

// Demands that already have a conversation are found as well; it is ctxDemoCreate that refuses
// them.
FakeResponse ctxDemoSearch(const testing_support::RecordedRequest &r) {
    const QString q = formField(r, "q").trimmed().toLower();
    const QString sector = formField(r, "sector");
    Json items = Json::array();
    for (const CtxDemoDemand &d : kCtxDemoDemands) {
        if (!sector.isEmpty() && sector != u"all" && sector != QLatin1String(d.sector)) continue;
        // Joining the fields with spaces lets a query run across them: "wo-4102 night" matches the
        // end of the code and the start of the title.
        const QString hay = QStringList{QString::fromUtf8(d.code), QString::fromUtf8(d.title), QString::fromUtf8(d.client)}
                                .join(u' ')
                                .toLower();
        if (!q.isEmpty() && !hay.contains(q)) continue;
        items.push_back(Json{{"type", d.type}, {"id", d.id}, {"code", d.code}, {"title", d.title},
                             {"client_name", d.client}, {"status", d.status}});
    }
    return ok(Json{{"items", items}});
}

FakeResponse ctxDemoCreate(const testing_support::RecordedRequest &r) {
    ctxDemoSeed();
    const QString type = formField(r, "context_type").trimmed();
    const qint64 id = formField(r, "context_id").toLongLong();
    // Asked before the table, so a demand that is taken gets its own error instead of a second
    // conversation.
    if (ctxDemoConversationFor(type, id))
        return FakeResponse::json(Json{{"ok", false}, {"error", "context_already_exists"}});
    for (const CtxDemoDemand &d : kCtxDemoDemands) {
        if (type != QLatin1String(d.type) || id != d.id) continue;
        Json members = Json::array();
        const QByteArray ids = formField(r, "member_user_ids").toUtf8();
        // With exceptions turned off, malformed text gives a discarded value that is not an array,
        // and the conversation is then created without members. Entries that are not integers are
        // skipped: [8001, "x", 8002] gives two participants.
        const Json chosen = Json::parse(ids.isEmpty() ? QByteArray("[]") : ids, nullptr, false);
        if (chosen.is_array())
            for (const Json &m : chosen)
                if (m.is_number_integer()) members.push_back(ctxDemoPerson(m.get<qint64>(), "Participant"));
        Json c = ctxDemoConversation(++ctxDemoState().nextId, d, "internal", members, qint64(members.size()), 0,
                                     "Conversation created.", "2026-12-15 10:00:00");
        // Put in front so that the next list shows the new conversation first.
        ctxDemoState().conversations.prepend(c);
        return ok(Json{{"conversation", c}});
    }
    return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_context"}, {"message", "No such active demand."}});
}

} // namespace

std::optional<FakeResponse> demoContextAnswer(const QString &action, const testing_support::RecordedRequest &request) {
    if (action == QLatin1String("context_list")) return ctxDemoList(request);
    if (action == QLatin1String("context_resolve")) return ctxDemoResolve(request);
    if (action == QLatin1String("context_search")) return ctxDemoSearch(request);
    if (action == QLatin1String("context_create")) return ctxDemoCreate(request);
    return std::nullopt;
}

void addContextQueueItems(std::map<qint64, nlohmann::ordered_json> &visitors) {
    // The context codes belong to demands of the table above, but the conversation ids 871 and 872
    // are not among the seeded conversations.
    const Json items[] = {
        {{"thread_id", 9101}, {"conversation_id", 871}, {"kind", "supplier_portal"}, {"is_participant", false},
         {"has_messages", true}, {"pending", true}, {"badge", 2}, {"name", "Kenji Mori"}, {"company", "Mori Steel"},
         {"context_code", "WO-4101"}, {"context_title", "Replace the press rollers"}, {"context_sector", "production"},
         {"preview", "The new rollers passed inspection."}, {"last_message_at", "2026-12-15 09:55:00"}},
        {{"thread_id", 9102}, {"conversation_id", 872}, {"kind", "client_portal"}, {"is_participant", false},
         {"has_messages", true}, {"pending", false}, {"badge", 0}, {"name", "Yui Aoki"}, {"company", "Aoki & Co"},
         {"context_code", "Q-2210"}, {"context_title", "Packaging redesign"}, {"context_sector", "quotes"},
         {"assigned_user_name", "Bruno Costa"}, {"preview", "Could we get the revised quote today?"},
         {"last_message_at", "2026-12-15 08:20:00"}},
    };
    // emplace leaves an existing entry alone, so a thread already in the map keeps its state when
    // this is called again.
    for (const Json &item : items) visitors.emplace(item["thread_id"].get<qint64>(), item);
}

} // namespace devserver
