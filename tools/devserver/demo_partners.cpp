#include "tools/devserver/demo_partners.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {

// A demo card book of a few hundred cards over several companies, after the
// hand-made cards that show each marker of a row.
DemoPartners::Json demoBookCards() {
    static const char *companies[] = {"Kitsune Logistics", "Aoba Foods", "Costa & Filhos", "Hikari Electric",
                                      "Mori Design Studio", "Nagoya Steel", "Sakura Travel", "Umi Fisheries"};
    static const char *categories[] = {"Logistics", "Food", "Retail", "Industry", "Design", "Industry", "Travel", "Food"};
    static const char *first[] = {"Haruto", "Yui", "Sota", "Mei", "Ren", "Hina", "Lucas", "Ana", "Kaito", "Sara"};
    static const char *last[] = {"Sato", "Suzuki", "Takahashi", "Ito", "Silva", "Santos", "Kato", "Yamada"};
    static const char *titles[] = {"Sales", "Buyer", "Director", "", "Engineer", "Manager"};
    DemoPartners::Json out = DemoPartners::Json::array();
    for (int i = 0; i < 236; ++i) {
        const int c = i % 8;
        const std::string name = std::string(first[i % 10]) + " " + last[(i / 10) % 8];
        out.push_back({{"id", 600 + i},
                       {"name", name},
                       {"company", companies[c]},
                       {"title", titles[i % 6]},
                       {"category", categories[c]},
                       {"initial", name.substr(0, 1)},
                       {"has_card", i % 5 == 0},
                       {"favorite", i % 7 == 0},
                       {"visibility_state", i % 11 == 0 ? "private" : "team"},
                       {"status", i % 13 == 0 ? "draft" : "published"},
                       {"owner_name", i % 3 == 0 ? "Mina Sato" : "Ken Ito"},
                       {"is_owner", i % 3 == 0},
                       {"updated_at", "2026-11-" + std::to_string(10 + i % 18) + " 09:00:00"}});
    }
    return out;
}

bool demoCardMatches(const DemoPartners::Json &card, const RecordedRequest &request) {
    const QString filter = request.queryValue(QStringLiteral("filter"));
    if (filter == u"favorite" && !card.value("favorite", false)) return false;
    if (filter == u"mine" && card.value("owner_name", "") != "Mina Sato") return false;
    if (filter == u"private" && card.value("visibility_state", "team") == "team") return false;
    if (filter == u"draft" && card.value("status", "") != "draft") return false;
    const QString category = request.queryValue(QStringLiteral("category"));
    if (!category.isEmpty() && QString::fromStdString(card.value("category", "")) != category) return false;
    const QString company = request.queryValue(QStringLiteral("company"));
    if (!company.isEmpty() && QString::fromStdString(card.value("company", "")) != company) return false;
    const QString q = request.queryValue(QStringLiteral("q"));
    if (!q.isEmpty()) {
        const QString hay = QString::fromStdString(card.value("name", "") + " " + card.value("company", ""));
        if (!hay.contains(q, Qt::CaseInsensitive)) return false;
    }
    return true;
}

} // namespace

DemoPartners::Json DemoPartners::cards() {
    Json all = handCards();
    for (const Json &card : demoBookCards()) all.push_back(card);
    return all;
}

DemoPartners::Json DemoPartners::handCards() {
    return Json::array({
        {{"id", 501}, {"name", "Aiko Tanaka"}, {"name_kana", "タナカ アイコ"}, {"company", "Kitsune Logistics"},
         {"title", "Sales manager"}, {"category", "Logistics"}, {"color", "#0EA5A4"}, {"initial", "A"},
         {"has_card", true}, {"favorite", true}, {"visibility_state", "team"}, {"status", "published"},
         {"owner_name", "Mina Sato"}, {"updated_at", "2026-12-01 10:00:00"}},
        {{"id", 502}, {"name", "Bruno Costa"}, {"name_kana", ""}, {"company", "Costa & Filhos"}, {"title", ""},
         {"category", "Retail"}, {"color", ""}, {"initial", "B"}, {"has_card", false}, {"favorite", false},
         {"visibility_state", "private"}, {"status", "published"}, {"owner_name", "Mina Sato"}},
        {{"id", 503}, {"name", "Chie Mori"}, {"name_kana", "モリ チエ"}, {"company", "Mori Design Studio"},
         {"title", "Art director"}, {"category", ""}, {"color", ""}, {"initial", "C"}, {"has_card", false},
         {"favorite", true}, {"visibility_state", "private"}, {"status", "draft"}, {"owner_name", "Ken Ito"}},
        {{"id", 504}, {"name", ""}, {"company", ""}, {"title", "Buyer"}, {"category", "Food"}, {"initial", ""},
         {"has_card", false}, {"owner_name", "Ken Ito"}},
    });
}

QByteArray DemoPartners::frontImage(qint64 id) {
    QImage image(474, 300, QImage::Format_RGB32);
    image.fill(QColor(0xF8, 0xFA, 0xFC));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 474, 64), QColor(0x0E, 0xA5, 0xA4));
    // Lines standing in for the printed name and details (no fonts: the devserver has no GUI).
    p.fillRect(QRect(28, 100, 220 + int(id % 5) * 20, 26), QColor(0x1E, 0x29, 0x3B));
    p.fillRect(QRect(28, 150, 300, 14), QColor(0x64, 0x74, 0x8B));
    p.fillRect(QRect(28, 176, 260, 14), QColor(0x64, 0x74, 0x8B));
    p.fillRect(QRect(28, 230, 180, 12), QColor(0x94, 0xA3, 0xB8));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<FakeResponse> DemoPartners::answer(const RecordedRequest &request) const {
    if (request.method != QLatin1String("GET") || request.path != QLatin1String("/api/mobile.php")) return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != u"cards" && action != u"media" && action != u"bootstrap") return std::nullopt;
    if (token_.isEmpty() || request.header("Authorization") != "Bearer " + token_.toUtf8())
        return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
    const Json all = cards();
    if (action == u"media") {
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        for (const Json &card : all)
            if (card.value("id", 0LL) == id && card.value("has_card", false))
                return FakeResponse::text(frontImage(id), 200, "image/png");
        return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    }
    if (action == u"bootstrap") {
        Json counts{{"all", 0}, {"favorite", 0}, {"mine", 0}, {"private", 0}, {"draft", 0}, {"customers", 8}};
        for (const Json &card : all) {
            counts["all"] = counts["all"].get<int>() + 1;
            if (card.value("favorite", false)) counts["favorite"] = counts["favorite"].get<int>() + 1;
            if (card.value("owner_name", "") == "Mina Sato") counts["mine"] = counts["mine"].get<int>() + 1;
            if (card.value("visibility_state", "team") != "team") counts["private"] = counts["private"].get<int>() + 1;
            if (card.value("status", "") == "draft") counts["draft"] = counts["draft"].get<int>() + 1;
        }
        return FakeResponse::json(Json{{"ok", true},
                                       {"counts", counts},
                                       {"categories", Json::array({"Design", "Food", "Industry", "Logistics", "Retail", "Travel"})},
                                       {"user", {{"can_edit", true}}}});
    }
    Json matching = Json::array();
    for (const Json &card : all)
        if (demoCardMatches(card, request)) matching.push_back(card);
    const QString sort = request.queryValue(QStringLiteral("sort"));
    if (sort == u"name" || sort == u"company") {
        const std::string key = sort.toStdString();
        std::stable_sort(matching.begin(), matching.end(),
                         [&key](const Json &a, const Json &b) { return a.value(key, "") < b.value(key, ""); });
    } else if (sort == u"old") {
        std::reverse(matching.begin(), matching.end());
    }
    const qint64 page = std::max<qint64>(1, request.queryValue(QStringLiteral("page")).toLongLong());
    const qint64 perPage = std::clamp<qint64>(request.queryValue(QStringLiteral("per_page")).toLongLong(), 1, 100);
    Json items = Json::array();
    for (qint64 i = (page - 1) * perPage; i < qint64(matching.size()) && i < page * perPage; ++i)
        items.push_back(matching[std::size_t(i)]);
    return FakeResponse::json(Json{{"ok", true},
                                   {"items", items},
                                   {"page", page},
                                   {"total", matching.size()},
                                   {"has_more", page * perPage < qint64(matching.size())},
                                   {"can_edit", true}});
}

} // namespace devserver
