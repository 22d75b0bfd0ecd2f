/*
 * Checks the calculations behind the charts without drawing anything. ChartData::fromBlock turns
 * loose JSON into series and labels, niceTicks chooses the axis steps, CartesianGeometry maps
 * values and categories to points and back, and the pie functions do the same for slices. The
 * geometry and pie tests build their input through fromBlock, so an error in the reading can show
 * up in them as well.
 */
#include "zelto/widgets/rich_blocks/chart_data.h"

#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include <cmath>
#include <numbers>

namespace zelto::rich::test {
namespace {

class RichChartDataTest : public RichFixture {};

Json series(std::initializer_list<Json> values, const char *name = "") {
    return Json{{"name", name}, {"data", Json(values)}};
}

// Bad input is replaced or left out and doesn't make the whole block fail.
TEST_F(RichChartDataTest, ReadsTheBlockTolerantly) {
    Json many = Json::array();
    for (int i = 0; i < 10; ++i) many.push_back(series({i}));
    // An entry that isn't a map becomes an empty series and keeps its place, so the later series
    // keep their indexes.
    many[1] = "not a map";
    const ChartData d = ChartData::fromBlock(
        Json{{"chart", "Pie"}, {"labels", {"a", 2, true}}, {"series", many}, {"unit", "kg"}, {"stacked", "true"}});
    EXPECT_EQ(d.kind, QStringLiteral("column"));  // only the six kinds, spelt exactly
    // Ten series go in and eight are kept.
    EXPECT_EQ(d.series.size(), 8u);
    EXPECT_TRUE(d.series[1].data.empty());
    EXPECT_EQ(d.labels, (QStringList{"a", "2", "true"}));
    EXPECT_FALSE(d.stacked);  // only the boolean true stacks
    EXPECT_EQ(d.unit, QStringLiteral("kg"));
    // Three labels against one value in each series: the longer of the two sets the count.
    EXPECT_EQ(d.count(), 3);
    // There is no label at index 5, so the position counted from one stands in for it.
    EXPECT_EQ(d.label(5), QStringLiteral("6"));

    // isEmpty: no series, only missing values; all zeros is a flat chart
    EXPECT_TRUE(ChartData::fromBlock(Json{{"series", Json::array()}}).isEmpty());
    // A text in the data counts as a missing value, just like null.
    EXPECT_TRUE(ChartData::fromBlock(Json{{"series", {series({nullptr, "x", "n/a"})}}}).isEmpty());
    EXPECT_FALSE(ChartData::fromBlock(Json{{"series", {series({0, 0})}}}).isEmpty());
    // a live reply's lists stand instead of the block's; a reply without one empties it
    const Json block{{"chart", "line"}, {"labels", {"x"}}, {"series", {series({1})}}};
    const Json labels = Json::array({"p", "q"}), none = Json::array();
    // The lists are passed by pointer, which lets an empty list be told from one that isn't given.
    const ChartData live = ChartData::fromBlock(block, &labels, &none);
    EXPECT_EQ(live.kind, QStringLiteral("line"));
    EXPECT_EQ(live.labels, (QStringList{"p", "q"}));
    EXPECT_TRUE(live.series.empty());
}

TEST_F(RichChartDataTest, NiceTicks) {
    // The target is a wish and not a limit: for 0 to 87 a target of 4 gives steps of 20 and five
    // intervals, a target of 3 gives steps of 25 and four. Equal bounds are widened to both sides,
    // swapped bounds are put in order, and bounds that aren't finite give 0 and 1.
    struct Case {
        int target;
        double low, high;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {4, 0, 1, {0, 0.25, 0.5, 0.75, 1}},
        {4, 0, 87, {0, 20, 40, 60, 80, 100}},
        {4, 0, 100, {0, 25, 50, 75, 100}},
        {3, 0, 87, {0, 25, 50, 75, 100}},
        {4, 40, 40, {20, 30, 40, 50, 60}},
        {4, 0, 0, {0, 1}},
        {4, 5, -5, {-5, -2.5, 0, 2.5, 5}},
        {4, 0, std::numeric_limits<double>::infinity(), {0, 1}},
        {4, std::nan(""), 1, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << ": " << c.low << ".." << c.high);
        EXPECT_EQ(niceTicks(c.target, c.low, c.high), c.ticks);  // exact: no floating-point residue
    }
    // A target of zero and a range close to nothing must not produce an endless or huge list.
    EXPECT_LE(niceTicks(0, -1e300, 1e300).size(), 21u);
    EXPECT_LE(niceTicks(4, 0, 1e-300).size(), 21u);
}

TEST_F(RichChartDataTest, RangeAndPlot) {
    const QFont style = chartLabelFont();
    // the same values as a line and as columns
    const CartesianGeometry line(QSizeF(400, 200), ChartData::fromBlock(Json{{"chart", "line"}, {"series", {series({40, 40, 40})}}}), style);
    // A line may start away from zero, so three equal values of 40 end up in the middle of the
    // axis.
    EXPECT_EQ(line.ticks(), (std::vector<double>{20, 30, 40, 50, 60}));
    const CartesianGeometry col(QSizeF(400, 200), ChartData::fromBlock(Json{{"series", {series({40, 40, 40})}}}), style);
    // Columns grow from zero, so their axis has to include it even though each value is 40.
    EXPECT_EQ(col.ticks(), (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(col.tickLabels().last(), QStringLiteral("40"));
    // stacked +5 and -3 in one category
    const CartesianGeometry stacked(QSizeF(400, 200),
                                    ChartData::fromBlock(Json{{"stacked", true}, {"series", {series({5}), series({-3})}}}), style);
    // Positive and negative values pile up on separate sides of zero; the range has to cover -3 to
    // 5 and not just their sum of 2.
    EXPECT_LE(stacked.lo(), -3);
    EXPECT_GE(stacked.hi(), 5);
    // no values at all: 0..1
    const CartesianGeometry empty(QSizeF(400, 200), ChartData::fromBlock(Json::object()), style);
    EXPECT_EQ(empty.lo(), 0);
    EXPECT_EQ(empty.hi(), 1);
    // One band remains without any values, so the width of a band is not a division by zero.
    EXPECT_EQ(empty.n(), 1);
    // plot margins: left after the widest tick label, 8 top, 4 right, 20 bottom
    const QRectF p = col.plot();
    EXPECT_EQ(p.top(), 8);
    // 400 less the margin of 4; the bottom below is 200 less 20.
    EXPECT_EQ(p.right(), 396);
    EXPECT_EQ(p.bottom(), 180);
    EXPECT_GT(p.left(), 8);
    // The lowest value sits on the bottom edge and the highest on the top one, because y grows
    // downwards.
    EXPECT_EQ(col.pos(col.lo()), p.bottom());
    EXPECT_EQ(col.pos(col.hi()), p.top());
    // Three categories share the width, so the middle of the first lies at half of a third.
    EXPECT_DOUBLE_EQ(col.bandCenter(0), p.left() + p.width() / 6);
    // bars: 4 top, 18 bottom, labels on the left capped at a third of the width
    const CartesianGeometry bar(QSizeF(300, 150),
                                ChartData::fromBlock(Json{{"chart", "bar"}, {"labels", {std::string(80, 'W')}}, {"series", {series({1})}}}), style);
    EXPECT_TRUE(bar.horizontal());
    // The 80 letters would need more room than the cap allows, so the plot starts at 102 + 8 =
    // 110.
    EXPECT_DOUBLE_EQ(bar.plot().left(), 0.34 * 300 + 8);
    EXPECT_EQ(bar.plot().top(), 4);
    EXPECT_EQ(bar.plot().bottom(), 132);
    // huge numbers stay finite
    const CartesianGeometry huge(QSizeF(300, 150), ChartData::fromBlock(Json{{"series", {series({1e308, -1e308})}}}), style);
    // The span between the two values is 2e308, more than a double can hold, so a plain
    // subtraction would give infinity.
    EXPECT_TRUE(std::isfinite(huge.pos(1e308)));
}

// A point just outside the plot still selects the nearest category, so the outer bars are easier
// to hit.
TEST_F(RichChartDataTest, IndexAtKeepsTheSixPixelMargin) {
    const CartesianGeometry g(QSizeF(400, 200), ChartData::fromBlock(Json{{"series", {series({1, 2, 3, 4})}}}), chartLabelFont());
    const QRectF p = g.plot();
    const qreal y = p.center().y();
    EXPECT_EQ(g.indexAt({p.left() - 5, y}), 0);
    EXPECT_EQ(g.indexAt({p.left() - 7, y}), std::nullopt);
    EXPECT_EQ(g.indexAt({p.right() + 5, y}), 3);
    // The right limit itself is already outside: 5 pixels still hit, 6 don't.
    EXPECT_EQ(g.indexAt({p.right() + 6, y}), std::nullopt);
    EXPECT_EQ(g.indexAt({g.bandCenter(2), y}), 2);
    // The margin applies below the plot too, even where the x is right in the middle of a band.
    EXPECT_EQ(g.indexAt({g.bandCenter(1), p.bottom() + 7}), std::nullopt);
}

TEST_F(RichChartDataTest, PieSlicesAndHits) {
    const ChartData small = ChartData::fromBlock(Json{{"chart", "pie"}, {"series", {series({5, 0, -2, nullptr, 3})}}});
    // Only values above zero become slices, yet each keeps the label of its original position,
    // which is why the 3 is called "5".
    const auto slices = pieSlices(small);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].label, QStringLiteral("1"));
    EXPECT_EQ(slices[1].label, QStringLiteral("5"));

    Json twelve = Json::array();
    for (int i = 1; i <= 12; ++i) twelve.push_back(i);
    const auto many = pieSlices(ChartData::fromBlock(Json{{"chart", "pie"}, {"series", {Json{{"data", twelve}}}}}));
    // The seven largest values come first in falling order, 12 down to 6, and the rest are added
    // up to 15.
    ASSERT_EQ(many.size(), 8u);
    EXPECT_EQ(many[0].value, 12);
    EXPECT_EQ(many[6].value, 6);
    EXPECT_EQ(many[7].label, QStringLiteral("Other"));
    EXPECT_EQ(many[7].value, 1 + 2 + 3 + 4 + 5);

    const QSizeF size(200, 180);
    const PieGeom g = pieGeom(size);
    EXPECT_EQ(g.center, QPointF(100, 90));
    // Half of the shorter side is 90, and 4 pixels are left free around the circle.
    EXPECT_EQ(g.radius, 86);
    // Shares of 1, 1 and 2 make a quarter, a quarter and a half, running clockwise from the top.
    const ChartData donut = ChartData::fromBlock(Json{{"chart", "donut"}, {"series", {series({1, 1, 2})}}});
    EXPECT_EQ(pieHit(size, donut, g.center), std::nullopt);  // the hole
    EXPECT_EQ(pieHit(size, donut, g.center + QPointF(0, -(g.radius - 2))), 0);  // twelve o'clock
    // Lies 3 pixels outside the circle and still hits, whereas 5 pixels further down don't. A
    // point right on a border belongs to the slice that ends there.
    EXPECT_EQ(pieHit(size, donut, g.center + QPointF(g.radius + 3, 0)), 0);  // three o'clock ends the first quarter
    EXPECT_EQ(pieHit(size, donut, g.center + QPointF(0, g.radius - 2)), 1);  // six o'clock ends the second
    EXPECT_EQ(pieHit(size, donut, g.center + QPointF(-(g.radius - 2), 0)), 2);
    EXPECT_EQ(pieHit(size, donut, g.center + QPointF(g.radius + 5, 0)), std::nullopt);
    const ChartData pie = ChartData::fromBlock(Json{{"chart", "pie"}, {"series", {series({1, 1, 2})}}});
    // A pie has no hole, so a point next to the centre, up and to the right, hits the first
    // quarter.
    EXPECT_EQ(pieHit(size, pie, g.center + QPointF(1, -1)), 0);
    // Without a positive value there is no slice to hit, not even at the centre.
    EXPECT_EQ(pieHit(size, ChartData::fromBlock(Json{{"chart", "pie"}, {"series", {series({0, -1})}}}), g.center),
              std::nullopt);
}

} // namespace
} // namespace zelto::rich::test
