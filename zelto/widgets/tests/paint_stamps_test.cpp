#include "zelto/widgets/message_footer.h"
#include "zelto/widgets/paint_stamps.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The largest difference of one channel between two images of one size.
int maxDifference(const QImage &a, const QImage &b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({most, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                             std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
    }
    return most;
}

QImage canvas() {
    QImage img(160, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xF1, 0xF5, 0xF9));
    return img;
}

// One fresh canvas painted directly, and two painted through the kept
// images (the first makes them, the second reuses them), each at `scale`.
struct ThreeWays {
    QImage direct, kept, again;
};
ThreeWays paintedThreeWays(const std::function<QImage()> &fresh, qreal scale, const std::function<void(QPainter &)> &direct,
                           const std::function<void(QPainter &)> &kept) {
    ThreeWays out{fresh(), fresh(), fresh()};
    {
        QPainter p(&out.direct);
        p.scale(scale, scale);
        direct(p);
    }
    for (QImage *img : {&out.kept, &out.again}) {
        QPainter p(img);
        p.scale(scale, scale);
        kept(p);
    }
    return out;
}

// A bubble-like shape: a translucent shadow, an opaque fill and an outline.
void shape(QPainter &p, const QRectF &box) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, 18));
    p.drawPath(path.translated(0, 1));
    p.setBrush(QColor(0x0D, 0x6E, 0xFD));
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    p.drawPath(path);
}

TEST(PaintStampsTest, StampsLandWhereTheDirectPaintDoes) {
    struct Case {
        QPointF offset;
        qreal scale;
    };
    const Case cases[] = {{{0, 0}, 1}, {{10.25, 7.6}, 1}, {{3.9, 20.03}, 1}, {{5.5, 2.25}, 1.5}, {{1.3, 4.7}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y() << " x" << c.scale);
        const QRectF box(c.offset + QPointF(4, 3), QSizeF(60, 36.4));
        const auto [direct, stamped, again] = paintedThreeWays(canvas, c.scale, [&](QPainter &p) { shape(p, box); }, [&](QPainter &p) {
            paint_stamps::draw(p, box, 2, "test-shape", [&](QPainter &sp) { shape(sp, box); });
        });
        // Only the rounding of the kept image's premultiplied layers and of its place
        // (to 1/64 pixel) tells them apart; half a pixel off would differ by far more.
        EXPECT_LE(maxDifference(direct, stamped), 6);
        // The second is drawn from the kept stamp.
        EXPECT_EQ(maxDifference(stamped, again), 0);
    }
}

// The top of `box` rounded, its bottom edge flat: a file card's preview area.
void area(QPainter &p, const QRectF &box) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(box.bottomLeft());
    path.lineTo(box.left(), box.top() + 8);
    path.arcTo(QRectF(box.left(), box.top(), 16, 16), 180, -90);
    path.lineTo(box.right() - 8, box.top());
    path.arcTo(QRectF(box.right() - 16, box.top(), 16, 16), 90, -90);
    path.lineTo(box.bottomRight());
    path.closeSubpath();
    p.fillPath(path, QColor(255, 255, 255, 26));
}

// An outline only: the rows between its ends are blank but for its sides.
void outline(QPainter &p, const QRectF &box) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

TEST(PaintStampsTest, BandedShapesLandWhereTheDirectPaintDoesAtEveryHeight) {
    struct Case {
        QPointF offset;
        qreal scale;
        qreal height;
    };
    const Case cases[] = {{{0, 0}, 1, 90},     {{10.25, 7.6}, 1, 90},  {{10.25, 3.1}, 1, 146.25}, {{3.9, 20.03}, 1, 57.3},
                          {{5.5, 2.25}, 1.5, 120.6}, {{1.3, 4.7}, 2, 75.1}, {{0.4, 0.9}, 2, 40}};
    using Shape = void (*)(QPainter &, const QRectF &);
    const std::pair<const char *, Shape> shapes[] = {{"bubble", shape}, {"area", area}, {"outline", outline}};
    for (const auto &[name, paint] : shapes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << name << " at " << c.offset.x() << "," << c.offset.y() << " x" << c.scale << " high "
                                            << c.height);
            const QRectF box(c.offset + QPointF(4, 3), QSizeF(61.5, c.height));
            auto canvas = [] {
                QImage img(200, 420, QImage::Format_ARGB32_Premultiplied);
                img.fill(QColor(0x0D, 0x6E, 0xFD));
                return img;
            };
            const auto [direct, banded, again] = paintedThreeWays(canvas, c.scale, [&](QPainter &p) { paint(p, box); }, [&](QPainter &p) {
                paint_stamps::drawBanded(p, box, 2, 16 + 2, 16 + 2, QByteArray("banded-") + name, [&](QPainter &sp) { paint(sp, box); });
            });
            // As for whole stamps: only the rounding of the kept layers and of the ends' places.
            EXPECT_LE(maxDifference(direct, banded), 6);
            EXPECT_EQ(maxDifference(banded, again), 0) << "drawn again from the kept ends and sides";
        }
    }
}

TEST(PaintStampsTest, SizesAndPaintersThatCannotStampAreKeptApart) {
    QImage a = canvas(), b = canvas();
    {
        QPainter p(&a);
        paint_stamps::draw(p, QRectF(10, 10, 40, 30), 2, "sized", [&](QPainter &sp) { shape(sp, QRectF(10, 10, 40, 30)); });
        paint_stamps::draw(p, QRectF(10, 50, 80, 30), 2, "sized", [&](QPainter &sp) { shape(sp, QRectF(10, 50, 80, 30)); });
    }
    {
        QPainter p(&b);
        shape(p, QRectF(10, 10, 40, 30));
        shape(p, QRectF(10, 50, 80, 30));
    }
    EXPECT_LE(maxDifference(a, b), 6);
    // A rotated or translucent painter paints directly.
    QImage rotated = canvas(), rotatedDirect = canvas();
    {
        QPainter p(&rotated);
        p.rotate(10);
        p.setOpacity(0.5);
        paint_stamps::draw(p, QRectF(30, 10, 40, 30), 2, "sized", [&](QPainter &sp) { shape(sp, QRectF(30, 10, 40, 30)); });
    }
    {
        QPainter p(&rotatedDirect);
        p.rotate(10);
        p.setOpacity(0.5);
        shape(p, QRectF(30, 10, 40, 30));
    }
    EXPECT_EQ(maxDifference(rotated, rotatedDirect), 0);
}

TEST(PaintStampsTest, MetaTextsSitWhereDrawTextPutsThem) {
    // The time of a row, at whole and fractional places: drawn from its kept layout, as drawText draws it.
    for (const QPointF origin : {QPointF(8, 8), QPointF(8.5, 20.3), QPointF(3.25, 41.9)}) {
        SCOPED_TRACE(testing::Message() << origin.x() << "," << origin.y());
        MetaItem time;
        time.part = MetaPart::Time;
        time.text = QStringLiteral("13:51");
        time.color = QColor(0x94, 0xA3, 0xB8);
        time.pixelSize = 10;
        time.lineHeight = 1.1;
        const QList<PlacedMetaItem> placed = layoutMetaItems({time}, origin);
        ASSERT_EQ(placed.size(), 1);
        QImage ours = canvas(), drawn = canvas();
        {
            QPainter p(&ours);
            paintMetaItems(p, placed);
        }
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            QFont f;
            f.setPixelSize(10);
            p.setFont(f);
            p.setPen(time.color);
            p.drawText(placed[0].rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, placed[0].shown);
        }
        EXPECT_EQ(maxDifference(ours, drawn), 0);
    }
}

} // namespace
} // namespace zelto::test
