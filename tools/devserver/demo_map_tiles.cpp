/*
 * Answers map tile requests with PNG pictures drawn on the spot, so no tile data has to be stored.
 * The request's path picks one of two opaque base maps or two see-through overlays, and the
 * coordinates come from the path for the base maps and from the query for the overlays. Only
 * coordinates that pass the range check reach the drawing. Nothing is kept between requests.
 */
#include "tools/devserver/demo_map_tiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace devserver {

namespace {

enum class TileKind { Standard, Pale, Parcels, OrMap };

// Text needs the fonts of a GUI application: the screenshot tool has them,
// the devserver's own process (a core application) has none, and drawing a
// text there ends it. Its tiles go without their labels.
bool canDrawText() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

QByteArray demoTilePng(TileKind kind, int z, int x, int y) {
    const bool labels = canDrawText();
    const bool overlay = kind == TileKind::Parcels || kind == TileKind::OrMap;
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    // Overlays start fully transparent, so a base map under them stays visible between their
    // lines.
    img.fill(overlay ? QColor(Qt::transparent) : kind == TileKind::Pale ? QColor(0xF4, 0xF1, 0xEA) : QColor(0xE8, 0xEE, 0xE4));
    QPainter p(&img);
    if (kind == TileKind::Parcels) {
        p.setPen(QPen(QColor(200, 60, 60, 140), 1, Qt::DashLine));
        // Lines fall at 32, 96, 160 and 224; starting half a step in keeps the 64-pixel spacing
        // across tile borders (224 to 256 + 32) and draws none on the border itself.
        for (int i = 32; i < 256; i += 64) {
            p.drawLine(i, 0, i, 255);
            p.drawLine(0, i, 255, i);
        }
    } else if (kind == TileKind::OrMap) {
        p.setPen(QPen(QColor(40, 90, 200, 120), 3));
        p.drawLine(0, 200, 255, 150);
        if (labels) {
            p.setPen(QColor(40, 90, 200, 200));
            QFont f;
            f.setPixelSize(11);
            p.setFont(f);
            p.drawText(QRect(8, 160, 240, 20), Qt::AlignLeft, QStringLiteral("OrMap %1/%2/%3").arg(z).arg(x).arg(y));
        }
    } else {
        p.setPen(QPen(QColor(0xC8, 0xD0, 0xC4), 1));
        for (int i = 0; i < 256; i += 32) {
            p.drawLine(i, 0, i, 255);
            p.drawLine(0, i, 255, i);
        }
        p.setPen(QPen(QColor(0x9A, 0xA8, 0x96), 2));
        p.drawRect(0, 0, 255, 255);
        if (labels) {
            p.setPen(QColor(0x55, 0x60, 0x55));
            QFont f;
            f.setPixelSize(18);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter,
                       QStringLiteral("%1\n%2/%3/%4").arg(kind == TileKind::Pale ? QStringLiteral("pale") : QStringLiteral("osm")).arg(z).arg(x).arg(y));
        }
    }
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

std::optional<testing_support::FakeResponse> DemoMapTiles::answer(const testing_support::RecordedRequest &r) {
    // The optional first group tells pale from standard: "/xyz/pale/3/4/2.png" gives Pale with z
    // 3, x 4, y 2. Eight digits at most keep x and y within an int, and \z, unlike $, refuses a
    // trailing newline.
    static const QRegularExpression xyz(QStringLiteral(R"(^/(xyz/pale/)?(\d{1,2})/(\d{1,8})/(\d{1,8})\.png\z)"));
    TileKind kind;
    int z = 0, x = 0, y = 0;
    if (r.path.endsWith(QLatin1String("/api/maps/parcels.php")) || r.path.endsWith(QLatin1String("/api/maps/ormap.php"))) {
        kind = r.path.endsWith(QLatin1String("parcels.php")) ? TileKind::Parcels : TileKind::OrMap;
        // toInt gives 0 for text that is no number, so such a request gets the tile at 0 rather
        // than an error.
        z = r.queryValue(QStringLiteral("z")).toInt();
        x = r.queryValue(QStringLiteral("x")).toInt();
        y = r.queryValue(QStringLiteral("y")).toInt();
    } else if (const auto m = xyz.match(r.path); m.hasMatch()) {
        kind = m.captured(1).isEmpty() ? TileKind::Standard : TileKind::Pale;
        z = m.captured(2).toInt();
        x = m.captured(3).toInt();
        y = m.captured(4).toInt();
    } else {
        // No answer means the path is not a tile path at all; a tile path with bad coordinates
        // gets a 404 below.
        return std::nullopt;
    }
    // Zoom z has 2^z tiles a side: at z 3, x 7 passes and x 8 is a 404. The test of z must come
    // first, as it keeps the shifts within an int.
    if (z < 0 || z > 22 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z)) return testing_support::FakeResponse::text("no tile", 404);
    return testing_support::FakeResponse::text(demoTilePng(kind, z, x, y), 200, "image/png")
        .withHeader("Cache-Control", "max-age=86400");
}

} // namespace devserver
