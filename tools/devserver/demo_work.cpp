/*
 * Builds the demo company's records as one JSON object, which DemoWork hands to its fake office
 * when it is constructed. It starts from the sample company, replaces the stages, cases, quotes,
 * tickets and current user, and adds to the reports and files; other keys stay as the sample has
 * them. Values are picked from short tables by running number, so each start gives the same
 * records except for the case due dates, which move with the current day. Records refer to each
 * other by computed ids, so the number formulas have to change together.
 */
#include "tools/devserver/demo_work.h"

#include <QDateTime>

#include <string>

namespace devserver {

using Json = nlohmann::ordered_json;

namespace {

struct Stage {
    const char *key, *label, *color, *icon;
    bool pipeline;
};
// The order is the order in which cases are numbered. The first and last stages are outside the
// pipeline, and the key "done" is also tested by name when a case is marked overdue.
const Stage kStages[] = {
    {"todo", "To do", "#64748B", "fa-inbox", false},         {"purchasing", "Purchasing", "#2563EB", "fa-cart-shopping", true},
    {"receiving", "Receiving", "#0891B2", "fa-truck-ramp-box", true}, {"making", "Making", "#7C3AED", "fa-gear", true},
    {"delivery", "Delivery", "#EA580C", "fa-truck", true},   {"billing", "Billing", "#CA8A04", "fa-file-invoice-dollar", true},
    {"done", "Done", "#16A34A", "fa-circle-check", false},
};
// The loops below index these tables with literal sizes, 4 clients, 3 people and 7 products, so
// shortening one without changing its modulus would read past the end.
const char *const kClients[] = {"Kato Steel", "Mori Foods", "Sato Logistics", "Hayashi Motors"};
const char *const kPeople[] = {"Aiko Tanaka", "Ren Suzuki", "Mika Ito"};
const char *const kProducts[] = {"Conveyor frame", "Guard rails", "Test rig", "Control panel", "Loading ramp", "Jig plate", "Pallet rack"};

// Pads to two digits, 7 to "07", which the ISO dates below need; 49 stays "49".
std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The back office's day (Japan time), which the dues follow so some are past.
QDate officeToday() { return QDateTime::currentDateTimeUtc().addSecs(9 * 3600).date(); }

} // namespace

Json demoWorkCompany() {
    Json company = testing_support::FakeWorkOffice::sampleCompany();
    Json stages = Json::array();
    for (const Stage &s : kStages)
        stages.push_back(Json{{"key", s.key}, {"label", s.label}, {"color", s.color}, {"icon", s.icon}, {"pipeline", s.pipeline}});
    Json cases = Json::array();
    // Runs on across the stages, from 0 to 48, so the case ids are 1001 to 1049 without repeats.
    int n = 0;
    // Seven cases a stage: three pages of the cases list.
    for (const Stage &s : kStages)
        for (int k = 0; k < 7; ++k, ++n) {
            const int id = 1001 + n;
            const std::string product = kProducts[n % 7];
            const QDate dueDay = officeToday().addDays(n % 28 - 10);
            const std::string due = dueDay.toString(Qt::ISODate).toStdString();
            // The product's id is the case id times ten, 1001 giving 10010, and the files further
            // down are keyed by the same product. The ticket id, 1 + n % 3, stays within the three
            // tickets made below.
            cases.push_back(Json{
                {"id", id}, {"case_no", "C-" + std::to_string(id)}, {"product_no", "P-" + two(n + 1)}, {"title", product},
                {"client", kClients[n % 4]}, {"client_no", "K-" + two(n % 4 + 1)}, {"end_user", std::string(kClients[(n + 1) % 4]) + " plant"},
                {"responsible", kPeople[n % 3]}, {"state", s.key}, {"state_label", s.label}, {"state_color", s.color},
                {"state_icon", s.icon}, {"section", n % 2 ? "elec" : "mech"}, {"section_label", n % 2 ? "Elec" : "Mech"},
                {"section_color", n % 2 ? "#0891B2" : "#7C3AED"}, {"due", due},
                {"overdue", dueDay < officeToday() && std::string(s.key) != "done"}, {"internal", n == 13},
                {"products", Json::array({Json{{"id", id * 10}, {"name", product}, {"product_no", "P-" + two(n + 1)}, {"title", product},
                                               {"state_label", s.label}, {"state_color", s.color}, {"qty", std::to_string(1 + n % 4)},
                                               {"due", due}, {"file_count", 2},
                                               {"web_url", "https://revave.example/products/" + std::to_string(id * 10)}}})},
                {"ticket", Json{{"id", 1 + n % 3}, {"code", "T-" + std::to_string(1 + n % 3)}, {"title", product}}}});
        }
    Json quotes = Json::array();
    for (int q = 0; q < 6; ++q) {
        // For q = 0 the material is 80000, the margin 8 % of it or 6400 and the labor 3000, which
        // makes a subtotal of 89400 and a tax of 8940. The rate grows by two points a quote, and
        // margin_percent below repeats that formula.
        const double material = 80000 + 15000 * q, margin = material * (0.08 + 0.02 * q), labor = 3000 * (q + 1);
        const double subtotal = material + margin + labor, tax = subtotal * 0.10;
        const bool sent = q % 2 == 0;
        // Sums appear twice: as numbers under "money", and as text with a yen sign, cut to whole
        // yen by int(). The single item has quantity 4 at a quarter of the material, so its total
        // equals the material. The margin turns from red to green at q = 2, that is at 12 %.
        quotes.push_back(Json{
            {"id", 2001 + q}, {"case_no", "Q-" + std::to_string(2001 + q)}, {"title", kProducts[(q + 2) % 7]},
            {"client", kClients[q % 4]}, {"client_code", "K-" + two(q % 4 + 1)}, {"client_no", "K-" + two(q % 4 + 1)},
            {"type_label", q % 3 ? "Parts" : "Assembly"}, {"responsible", kPeople[q % 3]},
            {"status", sent ? "sent" : "draft"}, {"status_label", sent ? "Sent" : "Draft"}, {"status_icon", sent ? "fa-paper-plane" : "fa-pen"},
            {"status_tone", sent ? Json{{"fg", "#0A58CA"}, {"bg", "#EFF6FF"}} : Json{{"fg", "#B45309"}, {"bg", "#FFFBEB"}}},
            {"quote_date", "2026-12-" + two(q + 1) + " 10:00:00"}, {"delivery_date", "2027-01-" + two(q + 10)},
            {"margin_percent", 8 + 2 * q}, {"margin_rate", std::to_string(8 + 2 * q) + "%"},
            {"review", Json{{"ka2", q % 2 == 0}, {"ka3", q % 3 == 0}}}, {"draft_kept", !sent},
            {"money", Json{{"material", material}, {"margin_total", margin}, {"labor", labor}, {"additional", q == 3 ? 5000 : 0},
                           {"subtotal", subtotal}, {"tax_percent", 10}, {"tax", tax}, {"total", subtotal + tax}}},
            {"items", Json::array({Json{{"name", "Steel plate"}, {"sku", "SP-9"}, {"unit", "pc"}, {"quantity", 4}, {"unit_price", material / 4},
                                        {"total", material}, {"minutes", 60 * (q + 1)}}})},
            {"amount", "¥" + std::to_string(int(subtotal + tax))}, {"subtotal", "¥" + std::to_string(int(subtotal))},
            {"margin", "¥" + std::to_string(int(margin))}, {"margin_color", q < 2 ? "#DC2626" : "#16A34A"},
            {"status_color", sent ? "#0A58CA" : "#B45309"}, {"created", "2026-12-" + two(q + 1)}, {"due", "2027-01-" + two(q + 10)},
            {"end_user", std::string(kClients[(q + 1) % 4]) + " plant"}, {"blocked", q == 3 ? "Waiting for the customer's drawing" : ""},
            {"tags", q == 1 ? Json::array({Json{{"label", "Urgent"}, {"fg", "#B91C1C"}, {"bg", "#FEF2F2"}}}) : Json::array()}});
    }
    // Ids 1 to 3 are the ones the cases point to. The people table has three entries and is
    // indexed directly by t, which limits the loop.
    Json tickets = Json::array();
    for (int t = 0; t < 3; ++t)
        tickets.push_back(Json{{"id", 1 + t}, {"code", "T-" + std::to_string(1 + t)}, {"title", kProducts[t]}, {"client", kClients[t]},
                               {"priority_label", t == 0 ? "High" : "Normal"}, {"responsible", kPeople[t]}, {"created_by", kPeople[(t + 1) % 3]},
                               {"department", "Production"}, {"due_date", "2026-12-" + two(18 + t)}, {"updated_at", "2026-12-1" + std::to_string(t) + " 08:30:00"},
                               {"status_label", "Open"}, {"file_count", 2},
                               {"comments", Json::array({Json{{"body", "Material ordered."}, {"author", kPeople[(t + 1) % 3]},
                                                              {"created_at", "2026-12-09 17:00:00"}, {"mine", false}}})}});
    // A copy of the sample's list, so its reports stay and this one is added; the result is put
    // back at the end.
    Json reports = company["reports"];
    reports.push_back(Json{{"id", 303}, {"subject", "Export button missing"}, {"page_title", "Reports"}, {"author", "Mika Ito"},
                           {"status", "corrected"}, {"status_label", "Corrected"}, {"created_at", "2026-12-11 09:45:00"},
                           {"resolved_at", "2026-12-12 16:00:00"}});
    // Also a copy that is put back. Its keys are a kind and an id, such as "ticket:2", and
    // products use the "ticket:" prefix as well.
    Json files = company["files"];
    for (int t = 2; t <= 3; ++t) files["ticket:" + std::to_string(t)] = files["ticket:1"];
    // Each case's product lists the drawings of ticket 1.
    for (const Json &c : cases) files["ticket:" + std::to_string(c.value("id", 0) * 10)] = files["ticket:1"];
    files["report:301"] = Json::array({Json{{"index", 0}, {"name", "screen.png"}, {"ext", "png"}, {"mime", "image/png"}, {"size", 1200}, {"viewer", "image"}}});
    company["stages"] = stages;
    company["cases"] = cases;
    company["quotes"] = quotes;
    company["tickets"] = tickets;
    company["reports"] = reports;
    company["files"] = files;
    // Spelled as the first entry of kPeople, who is responsible for every third case, so the
    // current user has work of their own.
    company["me"] = "Aiko Tanaka";
    return company;
}

} // namespace devserver
