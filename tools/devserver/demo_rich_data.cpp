// The data blocks of the rich demo conversation and the live chart's answers.

#include "tools/devserver/demo_rich.h"

#include <QDateTime>
#include <QHash>

#include <cmath>

namespace devserver {
namespace {

// Requests answered so far, keyed by message and block, such as "933109/live-orders". The counts
// last for the whole run, so reopening the conversation does not start a live period again.
QHash<QString, int> &liveCounts() {
    static QHash<QString, int> counts;
    return counts;
}

// The values are stored as doubles, so 38 is written as 38.0 in the JSON. A gap cannot be passed
// here, because a list of doubles has no null.
Json demoSeries(const char *name, std::initializer_list<double> values) {
    Json data = Json::array();
    for (double v : values) data.push_back(v);
    return Json{{"name", name}, {"data", data}};
}

Json demoTable() {
    const char *customers[] = {"Kobe Metal Co.", "Sato Trading", "Osaka Parts", "Nagoya Tools", "Yokohama Steel",
                               "Sendai Works", "Fukuoka Supply", "Hiroshima Gear", "Sapporo Fasteners", "Kyoto Precision",
                               "Nara Machines", "Chiba Bearings", "Kawasaki Frames", "Niigata Castings", "Okayama Springs",
                               "Kumamoto Axles", "Shizuoka Valves", "Kanazawa Dies", "Matsuyama Pumps", "Toyama Rollers",
                               "Gifu Brackets", "Nagano Bolts"};
    const char *regions[] = {"Kansai", "Kanto", "Chubu", "Kyushu", "Tohoku", "Hokkaido"};
    Json rows = Json::array();
    int i = 0;
    for (const char *c : customers) {
        // Orders run 48, 51, 54, 42 and so on, while the revenue below falls with each row, so
        // sorting by one column gives a different order from the other. With 22 customers the
        // lowest count is 6; a list of 25 would reach zero.
        const int orders = 48 - i * 2 + (i % 3) * 5;
        const double revenue = 1240000.0 - i * 41000 + (i % 4) * 23500;
        // The cast to an integer keeps std::to_string from adding six decimals to the amount: row
        // 0 reads "¥1240000". The share is put together from two integers, so row 8 gives 12 - 1
        // and 8, "11.8%".
        rows.push_back(Json::array({c, regions[i % 6], orders, "¥" + std::to_string(static_cast<long long>(revenue)),
                                    std::to_string(12 - i % 7) + "." + std::to_string(i % 10) + "%",
                                    i % 5 == 4 ? Json() : Json("2026-12-" + std::to_string(10 + i % 6))}));
        ++i;
    }
    return Json{{"type", "table"}, {"id", "customers"}, {"title", "Top customers this quarter"},
                {"columns", {"Customer", "Region", "Orders", "Revenue", "Share", "Last order"}}, {"rows", rows},
                {"fallback", "Table: the top customers of the quarter"}};
}

// Searching, reading, summarising, writing: one step every 30 s, 1 % every 2 s from 35 %.
Json demoProgress(int elapsed) {
    // Integer division, capped at 100: 129 seconds gives 35 + 64 = 99, and 130 seconds is the
    // first moment that counts as done.
    const int pct = std::min(100, 35 + elapsed / 2);
    const bool done = pct >= 100;
    const char *labels[] = {"Collect the orders", "Match the invoices", "Check the returns", "Write the summary"};
    Json steps = Json::array();
    // Index of the running step; those before it are done and those after it pending. At 0 seconds
    // it is 1, so the first step is already finished. It waits at 3 from 60 seconds until the
    // percentage is full, then becomes 4, which matches no step and so marks all four as done.
    const int current = done ? 4 : std::min(3, 1 + elapsed / 30);
    for (int s = 0; s < 4; ++s)
        steps.push_back({{"label", labels[s]}, {"state", s < current ? "done" : s == current ? "running" : "pending"}});
    return Json{{"type", "progress"}, {"id", "import"}, {"kind", "analyze"}, {"title", "Quarterly report"},
                {"state", done ? "done" : "running"}, {"pct", pct},
                {"label", {{"pt", "Analisando os pedidos…"}, {"ja", "注文を分析しています…"}, {"en", "Analysing the orders…"}}},
                {"steps", steps}, {"fallback", "Report " + std::to_string(pct) + "% done"}};
}

// `base` must come without a trailing slash, as dataMessages() passes it. The picture names have
// to be ones that DemoRich::serve() draws, because any other name is answered with a line of text.
// The slides each lack something different: a picture, a text, bullets or a title.
Json demoSlides(const QString &base) {
    const auto pic = [&base](const char *name) { return (base + QStringLiteral("/demo/rich/") + QLatin1String(name)).toStdString(); };
    return Json{{"type", "slides"}, {"id", "catalogue"}, {"title", "Catalogue 2027 preview"},
                {"slides", {{{"title", "New brackets"}, {"text", "Three sizes, one mounting pattern."},
                             {"bullets", {"B-12 for light frames", "B-16 for doors", "B-20 for gates"}},
                             {"image_url", pic("bracket-poster.jpg")}},
                            {{"title", "Line 3 is back"}, {"text", "Assembly restarted on 2 December at full speed."},
                             {"image_url", pic("line-poster.jpg")}},
                            {{"title", "Prices"}, {"bullets", {"Valid from January", "Volume discounts from 500 pieces", "",
                                                               "Free delivery in Kansai"}}},
                            {{"title", "Orders per day"}, {"image_url", pic("chart.png")}},
                            {{"text", "Questions? Ask the assistant in this conversation."}}}},
                {"fallback", "Slides: catalogue preview"}};
}

} // namespace

// The first message takes `firstId` itself and the rest follow without gaps; the caller reads the
// last id back to go on counting. `createdAt` is used for every message. The base is trimmed again
// here because the caller hands over the address as it received it.
Json DemoRich::dataMessages(qint64 firstId, const std::string &createdAt, int elapsed, const QString &chatBase) {
    const qint64 c = kRichId, bot = 91;
    QString base = chatBase;
    while (base.endsWith(u'/')) base.chop(1);
    Json out = Json::array();
    qint64 id = firstId;
    auto add = [&](const std::string &body, Json rich) {
        out.push_back(Json{{"id", id++}, {"conversation_id", c}, {"sender_id", bot}, {"sender_name", "Assistant"},
                           {"is_mine", false}, {"body", body}, {"created_at", createdAt}, {"rich", std::move(rich)}});
    };
    // 0 for the first 30 seconds, 2 at 60 seconds, and 5 from 150 seconds on.
    const int step = std::min(5, elapsed / 30);  // a new revision with each step
    add("The report", {{"v", 1}, {"rev", step}, {"blocks", {demoProgress(elapsed), demoTable()}}});
    // Seven labels for the seven values of each daily series; two of the charts below share them.
    const Json weekLabels = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // In each chart the series are as long as the labels, since values and labels are matched by
    // position. The stock series is written out by hand instead of through demoSeries() because
    // September is null, a gap in the line.
    add("Charts",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "chart"}, {"id", "orders"}, {"chart", "column"}, {"title", "Orders per day"}, {"labels", weekLabels},
             {"series", {demoSeries("This week", {38, 42, 35, 51, 47, 22, 18}), demoSeries("Last week", {31, 36, 40, 44, 39, 25, 15})}}},
            {{"type", "chart"}, {"id", "regions"}, {"chart", "bar"}, {"title", "Revenue by region"}, {"unit", "¥"}, {"stacked", true},
             {"labels", {"Kansai", "Kanto", "Chubu", "Kyushu", "Tohoku"}},
             {"series", {demoSeries("Parts", {420000, 380000, 250000, 150000, 90000}),
                         demoSeries("Service", {120000, 160000, 70000, 40000, 30000})}}},
            {{"type", "chart"}, {"id", "stock"}, {"chart", "line"}, {"title", "Stock of B-12"}, {"unit", "pcs"},
             {"labels", {"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}},
             {"series", {{{"name", "B-12"}, {"data", {820, 760, nullptr, 690, 910, 870}}}}}},
            {{"type", "chart"}, {"id", "visits"}, {"chart", "area"}, {"title", "Website visits"}, {"stacked", true},
             {"labels", weekLabels},
             {"series", {demoSeries("Search", {120, 140, 135, 160, 150, 90, 80}), demoSeries("Direct", {60, 70, 65, 75, 80, 40, 35})}}}}}});
    // The channel values add up to 100, so each slice's value is also its percentage; the product
    // revenues add up to 3,580,000, of which brackets make about half.
    add("Shares",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "chart"}, {"id", "channels"}, {"chart", "pie"}, {"title", "Orders by channel"},
             {"labels", {"Web", "Phone", "E-mail", "Fax", "Visit"}}, {"series", {demoSeries("Orders", {54, 21, 15, 3, 7})}}},
            {{"type", "chart"}, {"id", "products"}, {"chart", "donut"}, {"title", "Revenue by product"}, {"unit", "¥"},
             {"labels", {"Brackets", "Hinges", "Rails", "Bolts"}},
             {"series", {demoSeries("Revenue", {1800000, 950000, 620000, 210000})}}}}}});
    // The id "live-orders" is what a client sends back as block_id to refresh this chart. Its six
    // labels are the same as those liveData() returns, so an update changes the values and not the
    // axis.
    add("Live and slides",
        {{"v", 1}, {"rev", 1}, {"blocks", {
            {{"type", "chart"}, {"id", "live-orders"}, {"chart", "line"}, {"title", "Orders today"},
             {"labels", {"9h", "10h", "11h", "12h", "13h", "14h"}},
             {"series", {demoSeries("Orders", {4, 7, 6, 9, 5, 8})}},
             {"live", {{"interval_s", 10}}}, {"fallback", "Orders today, updated live"}},
            demoSlides(base)}}});
    return out;
}

// The numbers depend only on how often this block has been asked for; `nowSeconds` is passed
// through as the update time, which keeps the result repeatable.
Json DemoRich::liveData(qint64 messageId, const QString &blockId, qint64 nowSeconds) {
    const QString key = QString::number(messageId) + u'/' + blockId;
    // A key not seen before starts at 0, so the first request counts as 1. Requests 1 to 12 get
    // data, and the 13th and later ones get the error.
    const int n = ++liveCounts()[key];
    if (n > kLiveRequests) return Json{{"ok", false}, {"error", "live_ended"}};
    Json labels = Json::array(), data = Json::array();
    for (int i = 0; i < 6; ++i) {
        labels.push_back(std::to_string(9 + i) + "h");
        // A sine wave around 6, so the values stay between 3 and 9; the request number shifts its
        // phase, which makes the line appear to travel. The first request gives 8, 9, 8, 5, 3, 3.
        data.push_back(std::round(6 + 3 * std::sin(0.9 * i + 0.7 * n)));
    }
    return Json{{"ok", true}, {"labels", labels}, {"series", {{{"name", "Orders"}, {"data", data}}}}, {"updated_at", nowSeconds}};
}

// With the counters gone, the next request for any block is its first again.
void DemoRich::resetForTesting() { liveCounts().clear(); }

} // namespace devserver
