#include "tools/devserver/demo_partners.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

DemoPartners::Json DemoPartners::cards() {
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
    if (action != u"cards" && action != u"media") return std::nullopt;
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
    return FakeResponse::json(Json{{"ok", true},
                                   {"items", all},
                                   {"page", 1},
                                   {"total", all.size()},
                                   {"has_more", false},
                                   {"can_edit", true}});
}

} // namespace devserver
