/*
 * Checks fillAreaDirect against QPainter itself. One test paints each band twice on copies of the
 * same striped canvas, once as a closed path through fillOutline and once directly, and compare
 * then measures how far the two images differ. The other test hands over image formats, painter
 * states and points that the function has to turn down, where it must return false and leave the
 * image as it was. Both painters of a comparison get the same hint and setUp, so a difference can
 * come only from the fill.
 */
#include "zelto/widgets/rich_blocks/chart_area_fill.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zelto::rich::test {
namespace {

// line[i] and floors[i] share one x, so both vectors must have the same length: fillOutline reads
// floors with the index of the line.
struct Band {
    std::vector<QPointF> line;
    std::vector<qreal> floors;
};

// `n` points from x0 `step` apart: the line at `line(i)`, the floor at `floor(i)`.
Band band(int n, qreal x0, qreal step, const std::function<qreal(int)> &line, const std::function<qreal(int)> &floor) {
    Band b;
    for (int i = 0; i < n; ++i) {
        b.line.emplace_back(x0 + step * i, line(i));
        b.floors.push_back(floor(i));
    }
    return b;
}

// Stripes under the band, so that the blend over other colours is compared too.
QImage canvas(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    // The white ground is opaque and the stripes are blended over it, 9 pixels wide at x 0, 24, 48
    // and so on.
    QImage img(size, format);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int x = 0; x < size.width(); x += 24) p.fillRect(QRect(x, 0, 9, size.height()), QColor(30, 160, 90, 200));
    return img;
}

// The outline as the chart filled it before: along the line, back along the floors.
void fillOutline(QPainter &p, const Band &b, const QColor &color) {
    // Starts at the floor below the first point, so the band must have at least one point.
    QPainterPath shape;
    shape.moveTo(b.line.front().x(), b.floors.front());
    for (const QPointF &pt : b.line) shape.lineTo(pt);
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and
    // stops without wrapping round.
    for (size_t j = b.line.size(); j-- > 0;) shape.lineTo(b.line[j].x(), b.floors[j]);
    shape.closeSubpath();
    p.fillPath(shape, color);
}

struct Compared {
    int worst = 0;        // the largest difference of a channel
    double share = 0;     // the share of pixels that differ at all
    bool drawn = false;   // whether the reference changed the canvas
};
// The three images must have the same size, since the loops take their bounds from the reference
// alone.
Compared compare(const QImage &reference, const QImage &direct, const QImage &before) {
    Compared c;
    long differing = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = reference.pixel(x, y), b = direct.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                    std::abs(qAlpha(a) - qAlpha(b))});
            c.worst = std::max(c.worst, d);
            // A pixel counts once, however many of its channels differ.
            differing += d > 0;
            c.drawn = c.drawn || a != before.pixel(x, y);
        }
    // The product is formed in double, which also keeps the division from being a whole-number one
    // that would give 0.
    c.share = double(differing) / (double(reference.width()) * reference.height());
    return c;
}

struct Case {
    std::string name;
    Band band;
    QColor color;
    // Runs on both painters after the antialiasing hint is set; a case that leaves it out gets
    // this empty default.
    std::function<void(QPainter &)> setUp = [](QPainter &) {};
};

TEST(ChartAreaFillTest, FillsAsThePainterFillsTheOutline) {
    const auto wave = [](qreal phase, qreal amp, qreal mid) {
        // Captures by value, because the parameters are gone by the time band calls the returned
        // function. The sine is subtracted since y grows downwards, so a positive amplitude lifts
        // the line above mid.
        return [=](int i) { return mid - amp * std::sin(0.3 * i + phase); };
    };
    QColor translucent = QColor::fromRgba(0xFF2A78D6);
    translucent.setAlphaF(0.32f);
    QColor faint = QColor::fromRgba(0xFFEB6834);
    faint.setAlphaF(0.14f);
    // The canvas is 420 by 200. The band that runs off it goes from x -40 to 540 with its floor at
    // 260, so it leaves the image at the left, the right and the bottom. The spikes stand 0.7
    // apart, so a single pixel column can hold parts of several edges.
    const std::vector<Case> cases = {
        {"a wavy line over a flat floor", band(60, 34.3, 6.17, wave(1, 64, 100), [](int) { return 176.0; }), faint},
        {"between two wavy lines", band(60, 34.3, 6.17, wave(2, 20, 90), wave(0.5, 15, 140)), translucent},
        {"a line that crosses its floor", band(40, 20, 9.5, wave(0, 50, 100), [](int) { return 100.0; }), translucent},
        {"spikes narrower than a pixel", band(200, 10.2, 0.7, [](int i) { return i % 2 ? 20.0 : 150.0; }, [](int) { return 170.0; }),
         faint},
        {"moved by a fraction and clipped through", band(60, 34.3, 6.17, wave(3, 60, 100), [](int) { return 176.0; }), translucent,
         [](QPainter &p) {
             // The translation comes first, so the clip is given in moved coordinates: its left
             // edge at 60 lies at 60.37 on the image.
             p.translate(0.37, 0.61);
             p.setClipRect(QRect(60, 70, 250, 60));
         }},
        {"running off the image", band(30, -40, 20, wave(1, 90, 40), [](int) { return 260.0; }), faint},
        {"flat on whole and half pixels", band(5, 50.5, 40, [](int i) { return i % 2 ? 60.0 : 60.5; }, [](int) { return 120.0; }),
         translucent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = canvas({420, 200});
        QImage reference = before, direct = before;
        {
            // The inner block destroys the painter, which ends the painting before the image is
            // compared.
            QPainter p(&reference);
            p.setRenderHint(QPainter::Antialiasing);
            c.setUp(p);
            fillOutline(p, c.band, c.color);
        }
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            c.setUp(p);
            // A refusal ends the whole test here, as there would be nothing to compare.
            ASSERT_TRUE(fillAreaDirect(p, c.band.line, c.band.floors, c.color));
        }
        const Compared d = compare(reference, direct, before);
        // Without this, two canvases that both stayed blank would pass as equal.
        EXPECT_TRUE(d.drawn);
        // edge pixels may land a step of coverage apart (sub-pixel spikes are all edge); nothing else differs
        EXPECT_LE(d.worst, 2);
        // Of the 84000 pixels of a canvas, fewer than 2520 may differ.
        EXPECT_LT(d.share, 0.03);
    }
}

// The caller relies on a false result meaning that nothing was painted, because it can then fill
// the area by other means without blending the colour twice.
TEST(ChartAreaFillTest, LeavesOtherDevicesAndPainterStatesToTheCaller) {
    // Lies wholly inside the 240 by 160 canvas, with x from 10 to 190 and y from 40 to 150, so a
    // refusal can't come from the band being out of sight.
    const Band b = band(10, 10, 20, [](int i) { return 40.0 + 5 * i; }, [](int) { return 150.0; });
    const QColor color(0, 0, 255, 80);
    const auto untouched = [&](QImage::Format format, const std::function<void(QPainter &)> &setUp, const Band &shape) {
        const QImage before = canvas({240, 160}, format);
        QImage img = before;
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        setUp(p);
        const bool took = fillAreaDirect(p, shape.line, shape.floors, color);
        p.end();
        // Both halves are needed: a false result after a partly painted area would fail as well.
        return !took && img == before;
    };
    const auto none = [](QPainter &) {};
    EXPECT_TRUE(untouched(QImage::Format_ARGB32, none, b));
    EXPECT_TRUE(untouched(QImage::Format_RGB888, none, b));
    // Scaling and rotation are turned down, while a plain translation is accepted, as the clipped
    // case of the test above shows.
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.scale(2, 2); }, b));
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.rotate(10); }, b));
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied, [](QPainter &p) { p.setOpacity(0.5); }, b));
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied,
                          [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Source); }, b));
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied,
                          [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }, b));
    // points out of order, or not numbers
    Band backwards = b;
    // The x values then run 30, 70, 50, 90, so the line steps back once.
    std::swap(backwards.line[2], backwards.line[3]);
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied, none, backwards));
    Band nan = b;
    // The bad number sits in the floors while the line stays valid, so checking the line alone
    // would not be enough.
    nan.floors[4] = std::nan("");
    EXPECT_TRUE(untouched(QImage::Format_ARGB32_Premultiplied, none, nan));
    // an RGB32 image takes it
    QImage rgb(240, 160, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    QPainter p(&rgb);
    p.setRenderHint(QPainter::Antialiasing);
    EXPECT_TRUE(fillAreaDirect(p, b.line, b.floors, color));
    p.end();
    // At x 100 the band reaches from 62.5 down to 150, so y 120 is well inside it and must no
    // longer be white.
    EXPECT_NE(rgb.pixel(100, 120), QColor(Qt::white).rgb());
}

} // namespace
} // namespace zelto::rich::test
