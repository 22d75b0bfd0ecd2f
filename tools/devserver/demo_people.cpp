/*
 * Supplies six fixed waiting-queue items and puts them into the map the caller passes in, keyed by
 * thread id. Each item is copied, given a display title worked out from its name or company, and
 * then inserted. Nothing is kept here between calls, so the map holds the only lasting copy.
 */
#include "tools/devserver/demo_people.h"

namespace devserver {

void addDemoQueueItems(std::map<qint64, nlohmann::ordered_json> &visitors) {
    using Json = nlohmann::ordered_json;
    // The pending items carry a badge of 1 and no assignee, while the answered ones name an
    // assignee and leave the badge key out. The loop below reads thread_id, name and company
    // through a const reference, so a new item needs all three keys, even if name and company are
    // blank.
    const Json items = Json::array({
        {{"thread_id", 9011}, {"conversation_id", 0}, {"kind", "site"}, {"is_participant", false}, {"pending", true},
         {"badge", 1}, {"name", "Mika Arai"}, {"company", "Arai Bakery"}, {"context_code", ""},
         {"assigned_user_name", ""}, {"preview", "Do you deliver on Sundays?\nWe need 40 boxes."},
         {"last_message_at", "2026-12-14 18:20:00"}},
        {{"thread_id", 9012}, {"conversation_id", 0}, {"kind", "site"}, {"is_participant", false}, {"pending", false},
         {"name", ""}, {"company", ""}, {"context_code", ""}, {"assigned_user_name", "Ana Lima"},
         {"preview", "Thanks, I will wait."}, {"last_message_at", "2026-12-14 16:05:00"}},
        {{"thread_id", 9013}, {"conversation_id", 0}, {"kind", "supplier_portal"}, {"is_participant", false},
         {"pending", true}, {"badge", 1}, {"name", "Jonas Weber"}, {"company", "Weber Metals GmbH"},
         {"context_code", "PO-4471"}, {"assigned_user_name", ""}, {"preview", "The delivery date moved to Friday."},
         {"last_message_at", "2026-12-14 17:30:00"}},
        {{"thread_id", 9014}, {"conversation_id", 0}, {"kind", "client_portal"}, {"is_participant", false},
         {"pending", false}, {"name", "Carla Souza"}, {"company", "Souza & Filhos"}, {"context_code", "Q-2026-118"},
         {"assigned_user_name", "Ken Ito"}, {"preview", "Could you send the revised quote?"},
         {"last_message_at", "2026-12-14 15:10:00"}},
        {{"thread_id", 9015}, {"conversation_id", 0}, {"kind", "dx_client"}, {"is_participant", false},
         {"pending", true}, {"badge", 1}, {"name", ""}, {"company", "Kita Logistics"}, {"context_code", "DX-09"},
         {"assigned_user_name", ""}, {"preview", ""}, {"last_message_at", "2026-12-14 14:00:00"}},
        {{"thread_id", 9016}, {"conversation_id", 0}, {"kind", "partner_portal"}, {"is_participant", false},
         {"pending", false}, {"name", "Priya Nair"}, {"company", ""}, {"context_code", ""},
         {"assigned_user_name", "Ana Lima"}, {"preview", "Shared the onboarding files."},
         {"last_message_at", "2026-12-13 11:45:00"}},
    });
    for (const Json &item : items) {
        const qint64 thread = item["thread_id"].get<qint64>();
        Json shown = item;
        // A blank name falls back to the company: 9015 is titled by its company, while 9012 has
        // neither and ends up with an empty title.
        shown["title"] = item["name"].get<std::string>().empty() ? item["company"] : item["name"];
        // An existing entry with this id stays as it is, so calling twice adds nothing new.
        visitors.emplace(thread, std::move(shown));
    }
}

} // namespace devserver
