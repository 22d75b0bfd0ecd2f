/*
 * Fills the caller's two maps with a fixed table of chats and the first message of each, both
 * keyed by conversation id. One table row feeds both entries, so the list preview and the message
 * body carry the same text and time. Two columns may be null, and whether they are decides which
 * keys and names an entry gets.
 */
#include "tools/devserver/demo_site.h"

namespace devserver {

void addDemoSiteConversations(std::map<qint64, nlohmann::ordered_json> &conversations,
                              std::map<qint64, nlohmann::ordered_json> &messages, qint64 me) {
    using Json = nlohmann::ordered_json;
    struct Seed {
        qint64 id;
        const char *name;
        const char *status;
        qint64 thread;
        // Null means unassigned; a number is the holder's user id and also brings the
        // assigned_user_name key.
        Json assignee;
        // Null makes the row a website chat; an object makes it a portal chat and changes the
        // source and both sender names.
        Json external;
        const char *said;
        const char *at;
    };
    const Json none;
    const Seed seeds[] = {
        {7361, "Website: bulk order", "open", 97361, none, none, "Can I order 200 units at once?", "2026-12-15 09:40:00"},
        {7362, "Website: delivery times", "open", 97362, Json(me), none, "When would it arrive in Nagoya?",
         "2026-12-15 09:20:00"},
        {7363, "Website: invoice copy", "resolved", 97363, Json(me), none, "Got it, thank you!", "2026-12-14 16:30:00"},
        {7364, "Website: old question", "archived", 0, none, none, "Never mind, found it.", "2026-12-12 11:00:00"},
        {7365, "Weber Metals GmbH", "open", 0, none,
         Json{{"kind", "supplier_portal"}, {"party", "Weber Metals GmbH"}, {"person", "Jonas Weber"}},
         "The delivery date moved to Friday.", "2026-12-15 08:55:00"},
    };
    for (const Seed &s : seeds) {
        // The last two digits carry over: 7361 gives visitor 9761 and, below, message 973661. Rows
        // whose ids differ by a multiple of 100 would share both.
        const qint64 visitor = 9700 + s.id % 100;
        Json c{{"id", s.id},
               {"type", "direct"},
               {"source", s.external.is_null() ? "site" : "portal"},
               {"name", s.name},
               {"thread_id", s.thread},
               {"site_status", s.status},
               {"assigned_user_id", s.assignee},
               {"other_user", {{"id", visitor}, {"name", s.external.is_null() ? "Website visitor" : "Jonas Weber"}}},
               {"last_message_preview", s.said},
               {"last_message_at", s.at},
               {"unread_count", 0}};
        if (!s.external.is_null()) c["external"] = s.external;
        if (s.assignee.is_number()) c["assigned_user_name"] = "Demo User";
        // emplace keeps an entry already stored under this id, so a repeated call does not
        // overwrite it.
        conversations.emplace(s.id, std::move(c));
        messages.emplace(s.id, Json::array({{{"id", 973600 + s.id % 100},
                                             {"conversation_id", s.id},
                                             {"sender_id", visitor},
                                             {"sender_name", s.external.is_null() ? "Website visitor" : "Jonas Weber"},
                                             {"body", s.said},
                                             {"created_at", s.at}}}));
    }
}

} // namespace devserver
