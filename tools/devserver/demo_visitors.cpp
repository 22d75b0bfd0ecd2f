/*
 * Plays the back office for five invented visitor conversations. demoVisitors() picks the branch
 * by action name, checks the conversation id, then reads or changes one in-memory state that lasts
 * as long as the process. Profiles and leads are rebuilt from fixed seeds plus that state on each
 * request, so a tag or lead changed by one action shows up in the next profile. Hand-offs, groups
 * and transcripts store no record of themselves and only write a console line.
 */
#include "tools/devserver/demo_visitors.h"
#include "tools/devserver/demo_replies.h"

#include <cstdio>
#include <map>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

constexpr qint64 kFirst = 7361, kLast = 7365;
constexpr qint64 kRefusing = 7364;

struct VisitorState {
    // Holds only the conversations that carry a tag; one without an entry is reported with an
    // empty crm_kind.
    std::map<qint64, std::string> kinds{{7362, "client"}, {7365, "supplier"}};
    // Keyed by conversation id, so a visitor has at most one lead.
    std::map<qint64, Json> leads;
    Json tasks = Json::array();
    qint64 nextTask = 5101, nextGroup = 88001, nextLead = 301;
};

VisitorState &state() {
    static VisitorState s;
    return s;
}

// A refusal travels as an ordinary JSON answer with "ok" false, so a client has to look at the
// body and not just at the HTTP status.
FakeResponse refused(const char *code, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", code}, {"message", message}});
}

// The id must be one of the seeded ones, because at() throws for any other; demoVisitors() checks
// the range before calling. The seed's own kind goes out as origin.external_kind, while crm_kind
// comes from the state, so 7365 starts with "supplier" in both and clearing its tag empties only
// crm_kind.
Json profileOf(qint64 id) {
    struct Seed {
        const char *name, *company, *email, *phone, *locale, *kind, *page, *department, *assignee, *device, *first;
        int messages;
    };
    static const std::map<qint64, Seed> seeds{
        {7361, {"Haruto Sato", "Sato Kougyou", "haruto@sato-kougyou.example", "+81 52 555 0101", "ja", "website",
                "https://orvane.example/products/bulk", "Sales", "", "Chrome on Windows", "Can I order 200 units at once?", 4}},
        {7362, {"Maria Costa", "Costa & Filhos", "maria@costa.example", "+55 11 5555 0102", "pt", "website",
                "https://orvane.example/delivery", "Logistics", "Demo User", "Safari on iPhone", "When would it arrive in Nagoya?", 6}},
        {7363, {"Liam Walker", "", "liam.walker@example.com", "", "en", "", "https://orvane.example/invoices", "Accounting",
                "Demo User", "Firefox on Linux", "Could you send me a copy of the invoice?", 9}},
        {7364, {"", "", "", "", "fil", "website", "", "", "", "", "", 0}},
        {7365, {"Jonas Weber", "Weber Metals GmbH", "jonas@weber-metals.example", "+49 30 5555 0105", "de", "supplier", "",
                "Purchasing", "", "Edge on Windows", "The delivery date moved to Friday.", 12}},
    };
    const Seed &s = seeds.at(id);
    const auto kind = state().kinds.find(id);
    Json profile{{"name", s.name},         {"thread_id", 90000 + id},
                 {"company", s.company},   {"crm_kind", kind == state().kinds.end() ? "" : kind->second},
                 {"email", s.email},       {"phone", s.phone},
                 {"locale", s.locale},     {"origin", {{"external_kind", s.kind}, {"page_url", s.page}}},
                 {"department_name", s.department}, {"assigned_user_name", s.assignee},
                 {"device", s.device},     {"created_at", "2026-12-15 09:12:00"},
                 {"message_count", s.messages}, {"first_message", s.first}};
    return profile;
}

// Starts from fixed flags and empty objects, then puts the stored lead, if there is one, under
// pre_registration. Without a lead that key stays an empty object, so it is present either way.
Json leadOf(qint64 id) {
    Json lead{{"available", id != 7363}, {"can_edit", id != 7362}, {"pre_registration", Json::object()}, {"ai_lead", Json::object()}};
    if (id == 7361)
        lead["ai_lead"] = Json{{"summary", "Wants 200 units of the standard bracket."},
                               {"details", "Asked about volume pricing and a delivery in January."},
                               {"request", "Send a quote for 200 units."}};
    if (auto it = state().leads.find(id); it != state().leads.end()) lead["pre_registration"] = it->second;
    return lead;
}

// The entries differ in shape: conversation_id is a number in one, a string in another and absent
// from the phone entry, so a reader has to cope with all three.
Json historyOf(qint64 id) {
    if (id == 7361)
        return Json::array({Json{{"name", "Website: old question"}, {"created_at", "2026-12-12 11:00"}, {"preview", "Never mind, found it."},
                                 {"match", "email"}, {"conversation_id", 7364}},
                            Json{{"name", "Sato Kougyou (phone)"}, {"created_at", "2026-11-30 15:20"}, {"preview", "Called about a sample."},
                                 {"match", "company"}}});
    if (id == 7362)
        return Json::array({Json{{"name", "Website: invoice copy"}, {"created_at", "2026-12-14 16:30"}, {"preview", "Got it, thank you!"},
                                 {"match", "company"}, {"conversation_id", "7363"}}});
    return Json::array();
}

// Who may do what in each demo conversation: 7363 and 7364 may not create tasks.
Json permissionsOf(qint64 id) { return Json{{"create_task", id != 7363 && id != 7364}}; }

// The workspace must already hold chat, actions and bootstrap, since a const lookup of a missing
// key is undefined in this JSON library. Contacts may be absent, and an unknown person becomes,
// for example, "user 12".
QString nameOf(const Json &workspace, qint64 userId) {
    const Json &boot = workspace["chat"]["actions"]["bootstrap"];
    if (boot.contains("contacts"))
        for (const Json &u : boot["contacts"])
            if (u.is_object() && u.value("id", Json(0)) == userId) return QString::fromStdString(u.value("name", std::string()));
    return QStringLiteral("user %1").arg(userId);
}

void logLine(const QString &line) { std::fprintf(stderr, "zelto_devserver: %s\n", qPrintable(line)); }

} // namespace

std::optional<FakeResponse> demoVisitors(const QString &action, const RecordedRequest &request, const Json &workspace) {
    // No answer here leaves the action to the caller, and website_reopen is deliberately among
    // those passed on.
    if (!action.startsWith(QLatin1String("website_")) || action == u"website_reopen") return std::nullopt;
    // A missing or non-numeric id becomes 0, which lies outside the known range.
    const qint64 id = formField(request, "conversation_id").toLongLong();
    // Answered before the id is looked at, because the department list does not depend on a
    // conversation.
    if (action == u"website_departments")
        return ok(Json{{"departments", Json::array({Json{{"id", 11}, {"name", "Sales"}}, Json{{"id", 12}, {"name", "Logistics"}},
                                                    Json{{"id", 13}, {"name", "Accounting"}}, Json{{"id", 14}, {"name", "Purchasing"}}})}});
    const bool known = id >= kFirst && id <= kLast;
    if (action == u"website_profile") {
        // An unknown conversation still gets a successful profile answer, with an empty profile
        // and no right to create tasks; the actions below refuse it with not_found.
        if (!known) return ok(Json{{"permissions", {{"create_task", false}}}, {"profile", Json::object()}});
        return ok(Json{{"permissions", permissionsOf(id)}, {"profile", profileOf(id)}, {"lead", leadOf(id)}, {"history", historyOf(id)}});
    }
    if (!known) return refused("not_found", "This is not a visitor conversation.");
    if (action == u"website_mark_kind") {
        const QString kind = formField(request, "kind");
        // An empty kind clears the tag, and an unknown one is refused with the state unchanged.
        if (kind.isEmpty())
            state().kinds.erase(id);
        else if (kind == u"client" || kind == u"supplier")
            state().kinds[id] = kind.toStdString();
        else
            return refused("bad_kind", "Unknown tag.");
        return ok(Json{{"crm_kind", kind.toStdString()}});
    }
    if (action == u"website_lead") {
        const QString op = formField(request, "op");
        if (id == 7363) return refused("not_available", "Sales leads are not available for this visitor.");
        bool existing = false;
        if (op == u"create") {
            // Creating twice is harmless: the first call on 7361 stores lead 301 with existing
            // false, and a second call keeps that lead, its status included, and answers existing
            // true.
            existing = state().leads.count(id) > 0;
            if (!existing) {
                const Json profile = profileOf(id);
                const qint64 lead = state().nextLead++;
                state().leads[id] = Json{{"id", lead}, {"name", profile["name"]}, {"company_name", profile["company"]},
                                         {"status", "new"}, {"converted_client_id", 0},
                                         {"url", "https://revave.example/sales/leads/" + std::to_string(lead)}};
            }
        } else if (op == u"status") {
            const QString status = formField(request, "status");
            auto it = state().leads.find(id);
            // The status can only be set on a lead created earlier, and a refused value leaves the
            // old status in place.
            if (it == state().leads.end()) return refused("no_lead", "There is no lead to change.");
            if (status != u"new" && status != u"approved" && status != u"archived") return refused("bad_status", "Unknown status.");
            it->second["status"] = status.toStdString();
        } else {
            return refused("bad_op", "Unknown lead operation.");
        }
        return ok(Json{{"lead", leadOf(id)}, {"existing", existing}});
    }
    if (action == u"website_handoff") {
        if (id == kRefusing) return refused("archived", "This conversation is archived: reopen it before handing it on.");
        const qint64 user = formField(request, "target_user_id").toLongLong();
        const qint64 department = formField(request, "department_id").toLongLong();
        // One target is enough. If both are given, the person wins in the log line below.
        if (user <= 0 && department <= 0) return refused("no_target", "Choose a person or a department.");
        // The name and the note are filled in by one arg() call, so a "%3" inside the name is not
        // replaced by the note.
        logLine(QStringLiteral("hand-off of %1 to %2, note: %3")
                    .arg(id)
                    .arg(user > 0 ? nameOf(workspace, user) : QStringLiteral("department %1").arg(department), formField(request, "note")));
        return ok(Json{{"still_participant", true}});
    }
    if (action == u"website_create_group") {
        const qint64 group = state().nextGroup++;
        logLine(QStringLiteral("group %1 about %2 with %3 (%4)")
                    .arg(group)
                    .arg(id)
                    .arg(formField(request, "member_user_ids"), formField(request, "group_name")));
        return ok(Json{{"group_id", group}});
    }
    if (action == u"website_create_task") {
        if (id == kRefusing) return refused("forbidden", "You may not create tasks from this conversation.");
        // The same number appears in two forms: the first task is the string "t-5101" in the task
        // list and the number 5101 in the answer.
        const qint64 task = state().nextTask++;
        Json item{{"id", "t-" + std::to_string(task)}, {"title", formField(request, "title").toStdString()}, {"status", "todo"}};
        // due_date is left out altogether when no due time was sent, so readers of the list must
        // allow for its absence.
        if (const QString due = formField(request, "due_at"); !due.isEmpty()) item["due_date"] = due.toStdString();
        state().tasks.push_back(item);
        return ok(Json{{"task", {{"id", task}, {"title", item["title"]}}}});
    }
    if (action == u"website_email_transcript") {
        logLine(QStringLiteral("transcript of %1 (%2) to %3, note: %4")
                    .arg(id)
                    .arg(formField(request, "mode"), formField(request, "email"), formField(request, "note")));
        return ok();
    }
    // Reached by an unrecognised website_ action on a known conversation; on an unknown one it was
    // already refused with not_found.
    return std::nullopt;
}

// Returns a copy, so the caller can merge or reorder the list without touching the stored tasks.
Json demoVisitorTasks() { return state().tasks; }

} // namespace devserver
