#include "tools/devserver/demo_purchases.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QPainter>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoPurchases::Json;

namespace {

struct Stage {
    const char *key, *label, *color;
};
const Stage kStages[] = {{"requested", "Requested", "#0d6efd"},
                         {"approved", "Approved", "16a34a"},
                         {"transit", "In transit", "#d97706"},
                         {"received", "Received", "#0f766e"},
                         {"rejected", "Rejected", "#dc2626"}};

const char *kTitles[] = {"Safety gloves (L)", "Drill bits 6 mm", "Label printer tape", "Cable ties 200 mm",
                         "Hex key set", "Monitor arm", "Shop towels", "Packing tape", "Work boots 27 cm",
                         "Solder wire 0.8 mm", "Spray paint, grey", "Torque wrench"};
const char *kPeople[] = {"Aiko Tanaka", "Bruno Lima", "Carla Souza", "Daiki Mori"};

// The steps follow the request's own day: requested then, decided the next day,
// shipped on the third and received on the fifth.
Json timelineFor(int stage, const QString &requester, int createdDay) {
    const auto at = [createdDay](int later, const char *time) {
        return QDate(2026, 11, createdDay).addDays(later).toString(Qt::ISODate).toStdString() + " " + time;
    };
    Json steps = Json::array();
    steps.push_back({{"key", "requested"}, {"label", "Requested"}, {"actor_name", requester.toStdString()},
                     {"actor_id", 7}, {"at", at(0, "09:14:33")}, {"note", "Needed for the line 2 setup."}});
    if (stage >= 1 && stage != 4)
        steps.push_back({{"key", "approved"}, {"label", "Approved"}, {"actor_name", "Bruno Lima"}, {"actor_id", 12},
                         {"at", at(1, "14:02:10")}});
    if (stage == 4)
        steps.push_back({{"key", "rejected"}, {"label", "Rejected"}, {"by", "Bruno Lima"}, {"at", at(1, "10:20:00")},
                         {"note", "Use the stock in warehouse B."}});
    if (stage >= 2 && stage != 4)
        steps.push_back({{"key", "transit"}, {"label", "Shipped by the supplier"}, {"by", "Monotaro"}, {"at", at(3, "08:00:00")}});
    if (stage == 3)
        steps.push_back({{"key", "received"}, {"label", "Received"}, {"actor_name", "Carla Souza"}, {"actor_id", 15},
                         {"at", at(5, "16:45:12")}});
    return steps;
}

Json buildRequests() {
    Json all = Json::array();
    for (int i = 0; i < 12; ++i) {
        const int id = 1201 + i;
        const int stage = i % 5;
        const QString requester = QString::fromLatin1(kPeople[i % 2 == 0 ? 0 : 1 + (i % 3)]);
        const int createdDay = 1 + i % 9;
        Json r{{"id", id},
               {"title", kTitles[i]},
               {"tab", i % 2 == 0 ? "mine" : "team"},
               {"quantity", i % 4 == 1 ? Json(2.5) : Json(1 + i % 6)},
               {"unit", i % 4 == 1 ? "kg" : "pcs"},
               {"requester", requester.toStdString()},
               {"requester_id", i % 2 == 0 ? 7 : 20 + i},
               {"stage", kStages[stage].key},
               {"stage_label", kStages[stage].label},
               {"stage_color", i == 11 ? "not-a-colour" : kStages[stage].color},
               {"expected_at", stage < 3 ? "2026-11-2" + std::to_string(i % 9) : ""},
               {"created_at", "2026-11-0" + std::to_string(createdDay) + " 09:14:33"},
               {"case_id", i % 3 == 0 ? 0 : 40 + i % 3},
               {"case_label", i % 3 == 0 ? "" : (i % 3 == 1 ? "C-041 Line 2 retrofit" : "C-042 Office move")},
               {"can_see_price", i % 4 != 3},
               {"currency", i == 2 ? "usd" : "JPY"},
               {"unit_price", i == 2 ? Json(12.5) : Json(1200 + 350 * i)},
               {"total", i == 2 ? Json(37.5) : Json((1200 + 350 * i) * (1 + i % 6))},
               {"revave_url", "https://revave.example/purchases/" + std::to_string(id)},
               {"supplier", i % 2 ? "Monotaro" : "Askul"},
               {"where", stage == 3 ? "Warehouse B, shelf 4" : ""},
               {"reason", i % 3 == 0 ? "Replacement for worn-out stock." : ""},
               {"timeline", timelineFor(stage, requester, createdDay)},
               {"withdrawals", Json::array()}};
        if (i % 5 != 4) r["photo"] = "api/mobile/v1/purchase_photo.php?id=" + std::to_string(id);
        if (i % 4 == 0) r["product_link"] = "https://shop.example/item/" + std::to_string(id);
        if (stage >= 1 && stage != 4) {
            r["decided_by"] = "Bruno Lima";
            r["buyer"] = i % 2 ? "Bruno Lima" : "Erika Sato";
            r["buyer_id"] = 12;
        }
        if (stage == 3) {
            r["received_at"] = "2026-11-07 16:45:12";
            r["withdrawals"] = Json::array({{{"actor_name", "Aiko Tanaka"}, {"actor_id", 7}, {"quantity", 1}, {"unit", "pcs"},
                                             {"last_at", "2026-11-08 10:02:00"}}});
        }
        if (i % 3 == 0) r["notes"] = "Please deliver to the back entrance.";
        all.push_back(r);
    }
    return all;
}

Json labels() {
    return {{"title", "My purchases"}, {"expected", "Expected"}, {"sub", "Choose a request to see its details."}};
}

std::string summaryKey(const char *key) { return key; }

QString &otherPhotoBase() {
    static QString base;
    return base;
}

// The request as served now: one photo lives on the other server, whose port changes from run to run.
Json served(Json r) {
    if (r.value("id", 0) == DemoPurchases::kOtherPortPhoto && r.contains("photo") && !otherPhotoBase().isEmpty())
        r["photo"] = (otherPhotoBase() + QString::fromStdString(r["photo"].get<std::string>())).toStdString();
    return r;
}

Json summary(const Json &full) {
    const Json r = served(full);
    Json s = Json::object();
    for (const char *key : {"id", "title", "photo", "quantity", "unit", "requester", "case_label", "stage_label",
                            "stage_color", "expected_at"})
        if (r.contains(key)) s[summaryKey(key)] = r[key];
    return s;
}

FakeResponse list(const RecordedRequest &req) {
    const QString tab = req.queryValue(QStringLiteral("tab")) == u"team" ? QStringLiteral("team") : QStringLiteral("mine");
    const QString q = req.queryValue(QStringLiteral("q")).trimmed().toLower();
    const QString stage = req.queryValue(QStringLiteral("stage"));
    const QString caseFilter = req.queryValue(QStringLiteral("case"));
    const QString from = req.queryValue(QStringLiteral("from")), to = req.queryValue(QStringLiteral("to"));
    Json matching = Json::array();
    std::map<std::string, int> counts;
    for (const Json &r : DemoPurchases::requests()) {
        if (QString::fromStdString(r.value("tab", "")) != tab) continue;
        const QString title = QString::fromStdString(r.value("title", "")).toLower();
        if (!q.isEmpty() && !title.contains(q) && !QString::number(r.value("id", 0)).contains(q)) continue;
        const QString created = QString::fromStdString(r.value("created_at", "")).left(10);
        if (!from.isEmpty() && created < from) continue;
        if (!to.isEmpty() && created > to) continue;
        const qint64 caseId = r.value("case_id", 0);
        if (caseFilter == u"none" && caseId != 0) continue;
        if (!caseFilter.isEmpty() && caseFilter != u"none" && QString::number(caseId) != caseFilter) continue;
        ++counts[r.value("stage", "")];
        if (!stage.isEmpty() && QString::fromStdString(r.value("stage", "")) != stage) continue;
        matching.push_back(r);
    }
    const int total = int(matching.size());
    const int pages = std::max(1, (total + DemoPurchases::kPageSize - 1) / DemoPurchases::kPageSize);
    const int page = std::clamp(req.queryValue(QStringLiteral("page")).toInt(), 1, pages);
    Json items = Json::array();
    for (int i = (page - 1) * DemoPurchases::kPageSize; i < std::min(total, page * DemoPurchases::kPageSize); ++i)
        items.push_back(summary(matching[i]));
    Json stages = Json::array();
    for (const Stage &s : kStages) stages.push_back({{"key", s.key}, {"label", s.label}, {"count", counts[s.key]}});
    return FakeResponse::json({{"items", items},
                               {"pagination", {{"page", page}, {"pages", pages}, {"total", total}, {"has_more", page < pages}}},
                               {"stages", stages},
                               {"cases", Json::array({{{"id", 41}, {"label", "C-041 Line 2 retrofit"}},
                                                      {{"id", 42}, {"label", "C-042 Office move"}},
                                                      {{"id", 0}, {"label", "ignored"}}})},
                               {"capabilities", {{"team", true}}},
                               {"labels", labels()},
                               {"requires_badge", false}});
}

} // namespace

const Json &DemoPurchases::requests() {
    static const Json all = buildRequests();
    return all;
}

QByteArray DemoPurchases::photo(qint64 id) {
    QImage image(320, 240, QImage::Format_RGB32);
    const QColor colours[] = {QColor(0xDB, 0xEA, 0xFE), QColor(0xDC, 0xFC, 0xE7), QColor(0xFE, 0xF3, 0xC7), QColor(0xFC, 0xE7, 0xF3)};
    image.fill(colours[id % 4]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x41, 0x55, 60));
    p.drawRoundedRect(QRectF(90, 60, 140, 120), 18, 18);
    p.setBrush(QColor(0x33, 0x41, 0x55, 120));
    p.drawEllipse(QPointF(160, 120), 28 + id % 5 * 4, 28 + id % 5 * 4);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void DemoPurchases::setOtherPhotoBase(const QString &base) {
    otherPhotoBase() = base.endsWith(u'/') ? base : base + u'/';
}

std::optional<FakeResponse> DemoPurchases::photoAnswer(const RecordedRequest &r) {
    if (r.path != u"/api/mobile/v1/purchase_photo.php") return std::nullopt;
    return FakeResponse::text(photo(r.queryValue(QStringLiteral("id")).toLongLong()), 200, "image/png");
}

std::optional<FakeResponse> DemoPurchases::answer(const RecordedRequest &r) {
    if (auto picture = photoAnswer(r)) return picture;
    if (r.path != u"/api/mobile/v1/my_purchases.php") return std::nullopt;
    if (r.queryValue(QStringLiteral("id")).isEmpty()) return list(r);
    const qint64 id = r.queryValue(QStringLiteral("id")).toLongLong();
    for (const Json &item : requests())
        if (item.value("id", 0) == id && id != 1212) return FakeResponse::json({{"item", served(item)}, {"labels", labels()}});
    return FakeResponse::json({{"error", "not_found"}, {"message", "This request no longer exists."}}, 404);
}

} // namespace devserver
