/*
 * Paints charts into an in-memory image and reads pixels back, with no stored reference pictures.
 * cartesian() and pie() turn a JSON block into ChartData, paint it and return the image.
 * cartesian() can also hand out the CartesianGeometry it painted with, so a test asks that
 * geometry where a value lies and samples there. near() compares the sampled pixel with a palette
 * colour, and over() works out what a dimmed colour has to look like. The area test instead
 * compares two paintings of one chart pixel by pixel.
 */
#include "zelto/widgets/rich_blocks/chart_painters.h"

#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelto::rich::test {
namespace {

class RichChartPaintersTest : public RichFixture {
protected:
    // The background fill lets a test tell "nothing drawn here" from a painted shape: an untouched
    // pixel still equals pal.background.
    static QImage canvas(QSizeF size, const RichPalette &pal) {
        QImage img(size.toSize(), QImage::Format_ARGB32);
        img.fill(pal.background);
        return img;
    }
    // A caller that passes `out` gets a copy of the geometry used for painting, so positions taken
    // from it match the pixels. Geometry made for another size or other data would put the samples
    // in the wrong place.
    static QImage cartesian(const Json &block, std::optional<int> selected = std::nullopt, QSizeF size = {300, 200},
                            const RichPalette &pal = RichPalette::light(), CartesianGeometry *out = nullptr) {
        const CartesianGeometry g(size, ChartData::fromBlock(block), chartLabelFont());
        if (out) *out = g;
        QImage img = canvas(size, pal);
        QPainter p(&img);
        CartesianPainter(g, pal, selected).paint(p);
        return img;
    }
    static QImage pie(const Json &block, std::optional<int> selected = std::nullopt, QSizeF size = {200, 180}) {
        QImage img = canvas(size, RichPalette::light());
        QPainter p(&img);
        PiePainter(ChartData::fromBlock(block), RichPalette::light(), selected, chartLabelFont()).paint(p, size);
        return img;
    }
    // Whether the colour at a point is `want` within a small tolerance.
    static bool near(const QImage &img, QPointF at, QColor want, int tolerance = 6) {
        const QColor c = img.pixelColor(at.toPoint());
        // Alpha is not compared, and one channel outside the tolerance is enough to fail.
        return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
               std::abs(c.blue() - want.blue()) <= tolerance;
    }
    // Whether `want` is at a point or one pixel around it (a thin antialiased line).
    static bool nearAround(const QImage &img, QPointF at, QColor want, int tolerance) {
        // Nine pixels are tried, since rounding a point to whole pixels can land just beside a
        // thin line.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (near(img, at + QPointF(dx, dy), want, tolerance)) return true;
        return false;
    }
    // `c` at `alpha` over `under`.
    static QColor over(QColor c, qreal alpha, QColor under) {
        // Mixes channel by channel and returns an opaque colour. For example, red 42 at 0.55 over
        // red 255 gives 42 * 0.55 + 255 * 0.45 = 137.85, about 138.
        return QColor::fromRgbF(c.redF() * alpha + under.redF() * (1 - alpha), c.greenF() * alpha + under.greenF() * (1 - alpha),
                                c.blueF() * alpha + under.blueF() * (1 - alpha));
    }
};

// An index past the end takes the last colour and a negative one the first. Wrapping over eight
// colours would instead give index 1 for 9 and index 7 for -1, so two series could share a colour
// from opposite ends of the palette.
TEST_F(RichChartPaintersTest, SeriesColoursClampWithoutWrapping) {
    const RichPalette &l = RichPalette::light(), &d = RichPalette::dark();
    EXPECT_EQ(seriesColor(l, 0), QColor::fromRgba(0xFF2A78D6));
    EXPECT_EQ(seriesColor(d, 1), QColor::fromRgba(0xFFD95926));
    EXPECT_EQ(seriesColor(l, 9), seriesColor(l, 7));
    EXPECT_EQ(seriesColor(l, -1), seriesColor(l, 0));
}

TEST_F(RichChartPaintersTest, ColumnsArePresentWhereTheyHaveValuesAndDimmedOutsideTheSelection) {
    const RichPalette &pal = RichPalette::light();
    const Json block{{"series", {{{"data", {10, 0, nullptr, 10}}}}}};
    // A placeholder that cartesian() overwrites through `out`; its 1 x 1 size is not used for
    // sampling.
    CartesianGeometry g(QSizeF(1, 1), ChartData(), QFont());
    const QImage img = cartesian(block, std::nullopt, {300, 200}, pal, &g);
    // The height of value 5 is halfway up a bar of 10, so a sample there is well inside the bar
    // and away from its antialiased edges.
    const qreal mid = g.pos(5);
    const QColor blue = seriesColor(pal, 0);
    EXPECT_TRUE(near(img, {g.bandCenter(0), mid}, blue));
    EXPECT_FALSE(near(img, {g.bandCenter(1), mid}, blue));  // zero: no bar
    EXPECT_FALSE(near(img, {g.bandCenter(2), mid}, blue));  // missing: no bar
    EXPECT_TRUE(near(img, {g.bandCenter(3), mid}, blue));

    const QImage selected = cartesian(block, 3, {300, 200}, pal, &g);
    EXPECT_TRUE(near(selected, {g.bandCenter(3), mid}, blue));
    // With column 3 selected, column 0 is expected at 55 % over the background. The tolerance is
    // 8, a little wider than for a plain colour, because the blend is rounded per channel.
    EXPECT_TRUE(near(selected, {g.bandCenter(0), mid}, over(blue, 0.55, pal.background), 8));
}

// Positive and negative values stack apart, both from zero: 3 covers 0 to 3, 4 goes on from 3 to
// 7, and -2 covers 0 down to -2. The samples at 1.5, -1 and 5 fall inside those three segments.
TEST_F(RichChartPaintersTest, StackedSegmentsPileUpWithASeparator) {
    const RichPalette &pal = RichPalette::light();
    CartesianGeometry g(QSizeF(1, 1), ChartData(), QFont());
    const QImage img = cartesian(Json{{"stacked", true}, {"series", {{{"data", {3}}}, {{"data", {-2}}}, {{"data", {4}}}}}},
                                 std::nullopt, {300, 240}, pal, &g);
    const qreal x = g.bandCenter(0);
    EXPECT_TRUE(near(img, {x, g.pos(1.5)}, seriesColor(pal, 0)));
    EXPECT_TRUE(near(img, {x, g.pos(-1)}, seriesColor(pal, 1)));
    EXPECT_TRUE(near(img, {x, g.pos(5)}, seriesColor(pal, 2)));
    EXPECT_TRUE(near(img, {x, g.pos(3)}, pal.background, 40));  // the separator line at the start of +4
}

TEST_F(RichChartPaintersTest, LinesRunThroughTheirPointsAndLeaveGaps) {
    const RichPalette &pal = RichPalette::light();
    CartesianGeometry g(QSizeF(1, 1), ChartData(), QFont());
    const QImage img = cartesian(Json{{"chart", "line"}, {"series", {{{"data", {5, nullptr, 7, 8}}}}}}, std::nullopt,
                                 {320, 200}, pal, &g);
    const QColor blue = seriesColor(pal, 0);
    // the lone first point is a dot; the line through the third and fourth
    EXPECT_TRUE(near(img, {g.bandCenter(0), g.pos(5)}, blue, 20));
    // The midpoint of two neighbouring points lies on their connection only if it is a straight
    // line, here at value 7.5.
    const QPointF a(g.bandCenter(2), g.pos(7)), b(g.bandCenter(3), g.pos(8));
    EXPECT_TRUE(nearAround(img, (a + b) / 2, blue, 30));
    // nothing between the dot and the line
    EXPECT_FALSE(near(img, {(g.bandCenter(0) + g.bandCenter(2)) / 2, g.pos(6)}, blue, 30));
}

TEST_F(RichChartPaintersTest, AreasLookAsTheirOutlinesFilledByThePainter) {
    const RichPalette &pal = RichPalette::light();
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "overlapping");
        Json series = Json::array();
        for (int s = 0; s < 4; ++s) {
            Json data = Json::array();
            // Values stay between 10 and 90, and the phase shift `s` makes the four series cross,
            // so the overlapping form has areas covering one another in changing order.
            for (int c = 0; c < 40; ++c) data.push_back(std::round(50 + 40 * std::sin(0.3 * c + s)));
            series.push_back({{"data", data}});
        }
        const QSizeF size(420, 200);
        const CartesianGeometry g(size, ChartData::fromBlock(Json{{"chart", "area"}, {"stacked", stacked}, {"series", series}}),
                                  chartLabelFont());
        QImage direct(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        direct.fill(pal.background);
        // The copy has to be taken before anything is painted, so that both images start with the
        // same size, format and background.
        QImage reference = direct;
        {
            QPainter p(&direct);
            CartesianPainter(g, pal, std::nullopt).paint(p);
        }
        // into a picture the chart fills its outlines with QPainter; played back onto the same kind of image
        QPicture picture;
        {
            // The inner scope ends this painter before the picture is played; a QPicture is
            // complete only once its painter has finished.
            QPainter p(&picture);
            CartesianPainter(g, pal, std::nullopt).paint(p);
        }
        {
            QPainter p(&reference);
            picture.play(&p);
        }
        int worst = 0, differing = 0, filled = 0;
        const QRect plot = g.plot().toAlignedRect();
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) {
                const QColor a = reference.pixelColor(x, y), b = direct.pixelColor(x, y);
                // The difference of a pixel is that of its worst channel, so a shift in one
                // channel is not averaged away.
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                worst = std::max(worst, d);
                differing += d > 0;
                filled += a != pal.background;
            }
        // Two blank images would also agree, so at least a quarter of the plot must be painted for
        // the comparison to mean something.
        EXPECT_GT(filled, plot.width() * plot.height() / 4);
        // Both limits count: no channel may be off by more than 2, and fewer than 1 % of the
        // plot's pixels may differ at all.
        EXPECT_LE(worst, 2);
        EXPECT_LT(differing, plot.width() * plot.height() / 100);
    }
}

TEST_F(RichChartPaintersTest, PieAndDonut) {
    const RichPalette &pal = RichPalette::light();
    // The size must equal the default size of pie(), or the points derived from this geometry
    // would miss the painted slices.
    const PieGeom geom = pieGeom({200, 180});
    const QPointF upRight = geom.center + QPointF(geom.radius * 0.5, -geom.radius * 0.5);
    const QPointF ring = geom.center + QPointF(geom.radius * 0.55, -geom.radius * 0.55);  // inside the ring, first quarter
    // a single slice is a full disc
    const QImage one = pie(Json{{"chart", "pie"}, {"series", {{{"data", {3}}}}}});
    EXPECT_TRUE(near(one, geom.center + QPointF(0, 3), seriesColor(pal, 0)));
    EXPECT_TRUE(near(one, geom.center + QPointF(-geom.radius / 2, geom.radius / 2), seriesColor(pal, 0)));
    // the donut's hole stays the background; its first slice starts at twelve o'clock, clockwise
    const Json donut{{"chart", "donut"}, {"series", {{{"data", {1, 3}}}}}};
    const QImage d = pie(donut);
    // The offset of 0.3 on both axes is about 0.42 of the radius from the centre, which is inside
    // the hole; the 0.55 offsets are about 0.78 away, on the ring.
    EXPECT_TRUE(near(d, geom.center + QPointF(geom.radius * 0.3, geom.radius * 0.3), pal.background));
    // Values 1 and 3 make the first slice a quarter of the circle, from twelve to three o'clock,
    // so the upper right shows colour 0 and the lower left colour 1.
    EXPECT_TRUE(near(d, ring, seriesColor(pal, 0)));
    EXPECT_TRUE(near(d, geom.center + QPointF(-geom.radius * 0.55, geom.radius * 0.55), seriesColor(pal, 1)));
    // selected: the other slices at 60 %
    const QImage sel = pie(donut, 1);
    EXPECT_TRUE(near(sel, ring, over(seriesColor(pal, 0), 0.6, pal.background), 8));
    // a pie fills its centre
    const QImage full = pie(Json{{"chart", "pie"}, {"series", {{{"data", {1, 3}}}}}});
    EXPECT_TRUE(near(full, upRight, seriesColor(pal, 0)));
    // nothing positive: nothing drawn, and no throw
    const QImage none = pie(Json{{"chart", "pie"}, {"series", {{{"data", {0, -1, "x"}}}}}});
    EXPECT_TRUE(near(none, geom.center, pal.background));
}

TEST_F(RichChartPaintersTest, BadInputPaintsWithoutFailing) {
    // The blocks are picked for their edges: no series at all, a range of 2e308 that overflows a
    // double to infinity, a stack with a missing value and an empty series, and three series
    // sharing one band.
    for (const Json &block : {Json::object(), Json{{"chart", "bar"}, {"series", {{{"data", {1e308, -1e308}}}}}},
                              Json{{"chart", "area"}, {"stacked", true}, {"series", {{{"data", {nullptr, 2}}}, {{"data", {}}}}}},
                              Json{{"chart", "bar"}, {"series", Json::array({Json{{"data", {1}}}, Json{{"data", {2}}},
                                                                            Json{{"data", {3}}}})}}}) {
        SCOPED_TRACE(block.dump());
        // Index 0 is selected even for the block without data, and 40 x 30 leaves little room for
        // a plot beside the labels. Getting back from this call is the main check.
        const QImage img = cartesian(block, 0, {40, 30});
        EXPECT_FALSE(img.isNull());
    }
}

} // namespace
} // namespace zelto::rich::test
