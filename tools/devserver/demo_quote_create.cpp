/*
 * Answers the new-quote form's requests from fixed demo data. answer() filters by path, then by
 * token, then splits on the method: a GET takes its action from the query, any other method from
 * the JSON body. Preview and create both get their money from price(), so a created quote carries
 * the figures its preview showed for the same draft. What lasts between requests is the counter
 * behind the quote ids and the caller's list, which a create changes in place.
 */
#include "tools/devserver/demo_quote_create.h"

#include <QString>

#include <cmath>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;

constexpr double kDemoMargin = 15;
// The form's answer repeats this rate as a literal 4500 under "general", so the two have to change
// together.
constexpr double kDemoHourRate = 4500;
constexpr double kDemoTax = 10;

struct DemoClient {
    int id;
    const char *name;
    const char *code;
    const char *contact;
};
// An empty contact is a valid entry and goes out as an empty string. The ids are what a create's
// client_id is matched against.
const DemoClient kDemoClients[] = {{11, "Kato Steel", "K-01", "Kenji Kato"}, {12, "Mori Foods", "K-02", "Yui Mori"},
                                   {13, "Sato Logistics", "K-03", ""},       {14, "Hayashi Motors", "K-04", "Daichi Hayashi"},
                                   {15, "Kobe Machine Works", "K-05", ""},   {16, "Nagoya Plastics", "K-06", "Saki Ueda"},
                                   {17, "Osaka Dock Co.", "K-07", ""}};

// A typed number: "1,5" and "1.5" alike; anything unreadable is 0.
double typed(const Json &value) {
    // JSON numbers pass unchanged. A null or another type becomes empty text, which fails to parse
    // and gives 0. The comma is a decimal sign and not a thousands separator, so "1,500" reads as
    // 1.5.
    if (value.is_number()) return value.get<double>();
    QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Halves round away from zero: 2.5 gives 3.
double yen(double v) { return std::round(v); }

// Status 200 is the default, so a draft that fails a check comes back as a normal reply with "ok"
// false; wrong tokens and unknown actions pass their own status.
FakeResponse refused(const char *message, int status = 200) {
    return FakeResponse::json(Json{{"ok", false}, {"error", message}, {"message", message}}, status);
}

} // namespace

Json DemoQuoteCreate::price(const Json &body) {
    double margin = typed(body.value("margin_percent", Json()));
    // The text is tested and not the number, so that a typed "0" stays a margin of 0 while an
    // absent or empty one becomes 15.
    if (body.value("margin_percent", "").empty()) margin = kDemoMargin;
    double rate = typed(body.value("hour_rate", Json()));
    if (rate <= 0) rate = kDemoHourRate;
    double material = 0, labor = 0;
    for (const Json &item : body.value("items", Json::array())) {
        // Same test as for `named` in answer(), so the priced items are the ones that are counted
        // and stored.
        if (!item.is_object() || item.value("name", "").empty()) continue;
        const double qty = typed(item.value("quantity", Json()));
        material += qty * typed(item.value("unit_price", Json()));
        // The minutes are for the whole line and are not multiplied by the quantity: 90 minutes at
        // 4500 add 6750.
        labor += typed(item.value("minutes", Json())) / 60.0 * rate;
    }
    // The margin applies to material and not to labour, and each part is rounded before the sum so
    // that the shown parts add up. Quantity 3 at 1200 with 90 minutes gives material 3600, margin
    // 540, labour 6750, subtotal 10890, tax 1089 and total 11979.
    const double marginTotal = yen(material * margin / 100.0);
    const double subtotal = yen(material) + marginTotal + yen(labor);
    const double tax = yen(subtotal * kDemoTax / 100.0);
    return Json{{"material", yen(material)}, {"margin_total", marginTotal}, {"labor", yen(labor)}, {"additional", 0},
                {"subtotal", subtotal}, {"tax_percent", kDemoTax}, {"tax", tax}, {"total", subtotal + tax}};
}

std::optional<FakeResponse> DemoQuoteCreate::answer(const testing_support::RecordedRequest &r, Json &quotes) {
    if (r.path != QLatin1String("/api/mobile/quote_create.php")) return std::nullopt;
    // An empty token turns this check off.
    if (!token.isEmpty() && r.header("Authorization") != "Bearer " + token.toUtf8()) return refused("unauthorized", 401);
    if (r.method == QLatin1String("GET")) {
        const QString action = r.queryValue(QStringLiteral("action"));
        if (action == u"form")
            return FakeResponse::json(Json{
                {"ok", true},
                {"rule", Json{{"version", "2026.2"}, {"margin_percent", kDemoMargin},
                              {"hour_rates", Json::array({Json{{"key", "general"}, {"hour_rate", 4500}}, Json{{"key", "machining"}, {"hour_rate", 6000}}})}}},
                {"labor", Json{{"hour_rate", kDemoHourRate}, {"may_override", true}}},
                {"units", Json::array({"un", "pc", "kg", "m", "h"})},
                {"tax", Json{{"percent", kDemoTax}, {"label", "Consumption tax"}}},
                {"can_create", true}});
        if (action == u"clients") {
            // An empty search returns all clients. Otherwise the name or the code has to contain
            // it, in any case: "mori" finds one client, "k-0" finds all seven.
            const QString q = r.queryValue(QStringLiteral("q")).trimmed();
            Json items = Json::array();
            for (const DemoClient &c : kDemoClients)
                if (q.isEmpty() || QString::fromUtf8(c.name).contains(q, Qt::CaseInsensitive) || QString::fromUtf8(c.code).contains(q, Qt::CaseInsensitive))
                    items.push_back(Json{{"id", c.id}, {"name", c.name}, {"code", c.code}, {"contact", c.contact}});
            return FakeResponse::json(Json{{"ok", true}, {"items", items}});
        }
        return refused("unknown_action", 400);
    }
    // A missing JSON body becomes an empty object, which then ends as an unknown action instead of
    // failing here.
    const Json body = r.json.value_or(Json::object());
    const std::string action = body.value("action", "");
    Json named = Json::array();
    for (const Json &item : body.value("items", Json::array()))
        if (item.is_object() && !item.value("name", "").empty()) named.push_back(item);
    if (action == "preview") {
        if (named.empty()) return refused("Add at least one item.");
        return FakeResponse::json(Json{{"ok", true}, {"pricing", price(body)}});
    }
    if (action != "create") return refused("unknown_action", 400);
    if (body.value("title", "").empty()) return refused("The quote needs a title.");
    if (named.empty()) return refused("Add at least one item.");
    // Taken after the checks, so a refused draft uses up no number; the first quote is 2101, the
    // next 2102.
    const int id = 2101 + created_++;
    const Json pricing = price(body);
    // The typed name stands unless client_id matches a registered client, whose name then replaces
    // it.
    std::string client = body.value("client_name", "");
    if (body.contains("client_id"))
        for (const DemoClient &c : kDemoClients)
            if (body["client_id"] == c.id) client = c.name;
    // A line's total is quantity times unit price, without margin, labour or rounding.
    Json lines = Json::array();
    for (const Json &item : named)
        lines.push_back(Json{{"name", item.value("name", "")}, {"unit", item.value("unit", "")}, {"quantity", typed(item.value("quantity", Json()))},
                             {"unit_price", typed(item.value("unit_price", Json()))},
                             {"total", typed(item.value("quantity", Json())) * typed(item.value("unit_price", Json()))},
                             {"minutes", typed(item.value("minutes", Json()))}});
    // The newest quote goes first. `quotes` must already be an array, as insert throws on any
    // other JSON type.
    quotes.insert(quotes.begin(), Json{{"id", id}, {"case_no", "Q-" + std::to_string(id)}, {"title", body.value("title", "")}, {"client", client},
                                       {"status", "draft"}, {"status_label", "Draft"},
                                       {"status_tone", Json{{"fg", "#B45309"}, {"bg", "#FFFBEB"}}}, {"quote_date", "2026-12-17 10:00:00"},
                                       {"delivery_date", body.value("delivery_date", "")}, {"notes", body.value("notes", "")},
                                       {"margin_percent", typed(body.value("margin_percent", Json()))}, {"money", pricing}, {"items", lines},
                                       {"draft_kept", true}});
    return FakeResponse::json(Json{{"ok", true}, {"id", id}, {"title", body.value("title", "")}, {"item_count", named.size()},
                                   {"pricing", pricing}, {"web_url", "https://revave.example/quotes/" + std::to_string(id)}});
}

} // namespace devserver
