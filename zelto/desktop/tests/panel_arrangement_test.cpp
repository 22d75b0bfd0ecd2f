// The panel grid's shape as tables: capacity, the default arrangement, the
// rectangles and the fitness test, docking, removing, the divider drags and
// evening out, and the stored form read back.

#include "zelto/desktop/panel_arrangement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelto {
namespace {

using W = PanelArrangement::Weights;
using Json = PanelArrangement::Json;

// The text holds the orientation and the panel count of each line but no weights, so a comparison
// by text pins the shape alone.
std::string text(const PanelArrangement &a) { return a.toString().toStdString(); }

TEST(PanelArrangement, CapacityAndTheDefaultArrangement) {
    struct Case {
        QSizeF size;
        int capacity;
    };
    // A panel needs 360 by 320 and neighbours are one pixel apart, so 1100 holds three across (3 *
    // 360 + 2 = 1082) and 800 holds two down (2 * 320 + 1 = 641). The result stays within one and
    // six: 3000 by 300 would take eight across. At 720 wide two columns miss by a pixel and the
    // answer is one, although two rows would still fit.
    for (const Case &c : {Case{{1100, 800}, 6}, Case{{1100, 600}, 3}, Case{{300, 900}, 1}, Case{{3000, 300}, 6},
                          Case{{721, 641}, 4}, Case{{720, 641}, 1}})
        EXPECT_EQ(PanelArrangement::capacityFor(c.size), c.capacity) << c.size.width() << "x" << c.size.height();

    struct Auto {
        int n;
        QSizeF size;
        PanelArrangement expected;
    };
    // Zero panels still give one. Three do not fit across 800, so they become columns [1, 2],
    // while 1500 holds four in a row (4 * 360 + 3 = 1443). Four at 800 by 400 fit in no
    // arrangement, as two rows need 641, and end up in a single row.
    for (const Auto &c : {Auto{0, {1100, 800}, PanelArrangement::even({1})},
                          Auto{3, {1100, 800}, PanelArrangement::even({3})},
                          Auto{3, {800, 800}, PanelArrangement::even({1, 2}, true)},
                          Auto{5, {1100, 800}, PanelArrangement::even({3, 2})},
                          Auto{4, {1500, 800}, PanelArrangement::even({4})},
                          Auto{6, {800, 1000}, PanelArrangement::even({2, 2, 2})},
                          Auto{4, {800, 400}, PanelArrangement::even({4})}})
        EXPECT_EQ(PanelArrangement::autoFor(c.n, c.size), c.expected) << c.n << " " << text(c.expected);
}

TEST(PanelArrangement, RectanglesAndFitness) {
    EXPECT_EQ(PanelArrangement().rects({900, 700}), (QList<QRectF>{{0, 0, 900, 700}}));
    const auto two = PanelArrangement::even({2}).rects({1000, 700});
    ASSERT_EQ(two.size(), 2);
    // The divider's pixel comes off before the split: (1000 - 1) / 2 = 499.5, and the second panel
    // starts at 499.5 + 1.
    EXPECT_DOUBLE_EQ(two[0].width(), 499.5);
    EXPECT_DOUBLE_EQ(two[1].left(), 500.5);
    EXPECT_DOUBLE_EQ(two[1].width(), 499.5);

    // Columns [1, 2]: a full-height column, then two stacked; the last line
    // and panel take the remainder, one pixel between neighbours.
    const auto cols = PanelArrangement(true, {0.4, 0.6}, {{1}, {1, 3}}).rects({1001, 801});
    ASSERT_EQ(cols.size(), 3);
    // The width leaves 1001 - 1 = 1000 to share, so 0.4 is 400. The lone panel has no divider in
    // its column and keeps all 801 of the height, while the other column shares 800 as 1 to 3.
    EXPECT_EQ(cols[0], QRectF(0, 0, 400, 801));
    EXPECT_EQ(cols[1], QRectF(401, 0, 600, 200));
    EXPECT_EQ(cols[2], QRectF(401, 201, 600, 600));

    struct Fit {
        QSizeF size;
        bool fits;
    };
    // The minimum is tested with half a pixel of tolerance: 720 gives (720 - 1) / 2 = 359.5 per
    // panel and passes, 719.9 gives 359.45 and fails. The height follows the same rule at 319.5.
    for (const Fit &f : {Fit{{720, 319.5}, true}, Fit{{720, 319.4}, false}, Fit{{720, 700}, true}, Fit{{719.9, 700}, false}})
        EXPECT_EQ(PanelArrangement::even({2}).fits(f.size), f.fits) << f.size.width() << "x" << f.size.height();
}

TEST(PanelArrangement, WeightsAreAlwaysPositiveAndNormalised) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One unusable weight resets its whole list to equal shares, so {0, 1} becomes two halves and
    // not 0 and 1. The valid {2, 2} is only scaled to a sum of one.
    for (const W &bad : {W{0, 1}, W{-1, 2}, W{nan, 1}, W{std::numeric_limits<double>::infinity(), 1}}) {
        const PanelArrangement a(false, bad, {{1}, {2, 2}});
        EXPECT_EQ(a.outer(), (W{0.5, 0.5}));
        EXPECT_EQ(a.inner()[1], (W{0.5, 0.5}));
    }
    // Missing lines or panels are never lines of nothing.
    const PanelArrangement empty(false, {}, {});
    EXPECT_EQ(empty.count(), 1);
    // The empty first column is filled with one panel, which keeps the two outer weights matched
    // to two lines.
    EXPECT_EQ(PanelArrangement(true, {1, 1}, {{}, {1}}).shape(), (QList<int>{1, 1}));
}

TEST(PanelArrangement, AppendingDockingAndRemoving) {
    const QSizeF wide(1500, 800);
    EXPECT_EQ(PanelArrangement::even({2}).append(wide), PanelArrangement::even({3}));
    // A fourth in a row does not fit 1100 across: a new row below.
    EXPECT_EQ(text(PanelArrangement::even({3}).append({1100, 800})), "PanelArrangement(rows [3, 1])");
    // An empty size only appends.
    EXPECT_EQ(PanelArrangement::even({3}).append({}), PanelArrangement::even({4}));
    // Neither fits: the default for one more.
    EXPECT_EQ(PanelArrangement::even({1, 1}).append({1100, 500}), PanelArrangement::even({3}));

    const PanelArrangement twoRows = PanelArrangement::even({2, 1});
    // Docking at an edge adds a line across the whole grid, and the returned index is where the
    // new panel lands in reading order.
    const auto top = twoRows.dockEdge(DockSide::top);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->index, 0);
    EXPECT_EQ(text(top->arrangement), "PanelArrangement(rows [1, 2, 1])");
    // Two rows cannot express a panel along the full height at the left, so there is no result.
    EXPECT_FALSE(twoRows.dockEdge(DockSide::left));
    const auto below = PanelArrangement::even({2}).dockEdge(DockSide::bottom);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->index, 2);
    EXPECT_EQ(below->arrangement, PanelArrangement(false, {0.5, 0.5}, {{0.5, 0.5}, {1.0}}));
    // With a single row, a full-height panel at the left is just one more panel in it, and all
    // three get equal shares.
    const auto first = PanelArrangement::even({2}).dockEdge(DockSide::left);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->arrangement, PanelArrangement(false, {1}, {{1, 1, 1}}));

    // Docking beside a panel halves that panel's share, 0.5 into 0.25 and 0.25, and leaves the
    // other neighbour at 0.5.
    const auto right = PanelArrangement::even({2}).dock(0, DockSide::right);
    EXPECT_EQ(right.index, 1);
    EXPECT_EQ(right.arrangement, PanelArrangement(false, {1}, {{0.25, 0.25, 0.5}}));
    // Below a panel of a single row: the row turns into columns, the target's
    // column split.
    const auto split = PanelArrangement::even({3}).dock(1, DockSide::bottom);
    // Panels are numbered line by line, now down the columns: 0 is the first column, 1 the target,
    // 2 the new panel below it.
    EXPECT_EQ(split.index, 2);
    EXPECT_EQ(text(split.arrangement), "PanelArrangement(cols [1, 2, 1])");
    // Above a panel of the second of two rows: a new row between them.
    const auto between = twoRows.dock(2, DockSide::top);
    EXPECT_EQ(between.index, 2);
    // The target's row gives up half its height, 0.5 into 0.25 and 0.25, and the first row is
    // untouched.
    EXPECT_EQ(between.arrangement, PanelArrangement(false, {0.5, 0.25, 0.25}, {{1, 1}, {1}, {1}}));

    // Removing the only panel of a row removes the row as well.
    EXPECT_EQ(twoRows.remove(2), PanelArrangement::even({2}));
    // The remaining weights keep their ratio: 0.3 / 0.8 = 0.375 and 0.5 / 0.8 = 0.625.
    EXPECT_EQ(PanelArrangement(false, {1}, {{0.2, 0.3, 0.5}}).remove(0), PanelArrangement(false, {1}, {{0.375, 0.625}}));
    // The last panel cannot be removed, since an arrangement holds at least one.
    EXPECT_FALSE(PanelArrangement().remove(0));
    EXPECT_THROW((void)twoRows.locate(3), std::out_of_range);
    // Index 2 follows the two panels of row 0, so it is row 1, position 0; indexOf goes the other
    // way.
    EXPECT_EQ(twoRows.locate(2), (PanelArrangement::Place{1, 0}));
    EXPECT_EQ(twoRows.indexOf(1, 0), 2);
}

TEST(PanelArrangement, DividerDragsStopAtTheMinimumAndEvenOut) {
    const QSizeF size(1001, 901);
    const PanelArrangement row = PanelArrangement::even({2});
    // usable 1000: 500 + 100 = 600.
    EXPECT_EQ(row.resizeInner(0, 0, size, 100), PanelArrangement(false, {1}, {{0.6, 0.4}}));
    // Far past the neighbour: it keeps 360.
    EXPECT_EQ(row.resizeInner(0, 0, size, 900), PanelArrangement(false, {1}, {{0.64, 0.36}}));
    // A pair below twice the minimum stays.
    EXPECT_EQ(row.resizeInner(0, 0, {701, 900}, 50), row);
    // Rows trade height with 320 kept.
    const PanelArrangement rows = PanelArrangement::even({1, 1});
    // 450 - 500 is below the minimum, so the upper row stops at 320 of the usable 900 and the
    // lower one gets 580.
    EXPECT_EQ(rows.resizeOuter(0, size, -500), PanelArrangement(false, {320.0 / 900, 580.0 / 900}, {{1}, {1}}));
    // Columns: inner is vertical with 320, outer horizontal with 360.
    const PanelArrangement cols = PanelArrangement::even({1, 2}, true);
    // The expected weights are written in pixels, which works because the constructor scales them
    // to a sum of one.
    EXPECT_EQ(cols.resizeInner(1, 0, {1001, 901}, -400), PanelArrangement(true, {1, 1}, {{1}, {320, 580}}));
    EXPECT_EQ(cols.resizeOuter(0, {1001, 901}, -400), PanelArrangement(true, {360, 640}, {{1}, {1, 1}}));
    // Out-of-range dividers change nothing.
    EXPECT_EQ(cols.resizeInner(0, 0, size, 10), cols);
    EXPECT_EQ(cols.resizeOuter(1, size, 10), cols);

    const PanelArrangement skewed(false, {0.7, 0.3}, {{0.2, 0.8}, {1}});
    // Without an argument only the outer weights are evened out; with a line's index only the
    // weights inside that line are.
    EXPECT_EQ(skewed.equalized(), PanelArrangement(false, {1, 1}, {{0.2, 0.8}, {1}}));
    EXPECT_EQ(skewed.equalized(0), PanelArrangement(false, {0.7, 0.3}, {{1, 1}, {1}}));
}

TEST(PanelArrangement, TheStoredFormReadsBackAndRejectsWrongShapes) {
    const PanelArrangement sixty(false, {0.6, 0.4}, {{0.5, 0.5}, {1}});
    // The exact text pins the key order and the number format; weights are rounded to five
    // decimals, so a third is written as 0.33333.
    EXPECT_EQ(sixty.toJson().dump(), R"({"c":0,"o":[0.6,0.4],"i":[[0.5,0.5],[1.0]]})");
    EXPECT_EQ(PanelArrangement(true, {1, 2}, {{1}, {1, 1}}).toJson().dump(),
              R"({"c":1,"o":[0.33333,0.66667],"i":[[1.0],[0.5,0.5]]})");
    for (const PanelArrangement &a : {sixty, PanelArrangement::even({1, 2}, true), PanelArrangement::even({3, 3}),
                                      PanelArrangement::even({3}).dock(1, DockSide::bottom).arrangement}) {
        const auto back = PanelArrangement::fromJson(Json::parse(a.toJson().dump()));
        ASSERT_TRUE(back) << text(a);
        EXPECT_EQ(*back, a) << text(a);
    }
    // Only the integer 1 means columns.
    EXPECT_FALSE(PanelArrangement::fromJson(Json::parse(R"({"c":true,"o":[1],"i":[[1]]})"))->cols());
    EXPECT_TRUE(PanelArrangement::fromJson(Json::parse(R"({"o":[1],"i":[[1]],"c":1})"))->cols());
    // Reading is stricter than the constructor, which would repair a zero weight or an empty line.
    // The last case has seven panels, one more than the most capacityFor reports.
    for (const char *bad : {R"([1])", R"({"o":[],"i":[]})", R"({"o":[1],"i":[[1],[1]]})", R"({"o":[1,1],"i":[[1],[]]})",
                            R"({"o":[0],"i":[[1]]})", R"({"o":[1],"i":[[-1]]})", R"({"o":["1"],"i":[[1]]})",
                            R"({"o":[1],"i":[1]})", R"({"o":1,"i":[[1]]})", R"({"i":[[1]]})",
                            R"({"c":0,"o":[1],"i":[[1,1,1,1,1,1,1]]})"})
        EXPECT_FALSE(PanelArrangement::fromJson(Json::parse(bad))) << bad;
}

TEST(PanelArrangement, EqualityToleratesTinyDifferencesAndHashesByShape) {
    const PanelArrangement a(false, {0.5, 0.5}, {{1}, {1, 1}});
    const PanelArrangement b(false, {0.50004, 0.49996}, {{1}, {1, 1}});
    const PanelArrangement c(false, {0.6, 0.4}, {{1}, {1, 1}});
    // The weights differ by 0.00004, within the tolerance, and so count as equal.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Arrangements that compare equal must hash alike. Weights within the tolerance could still
    // hash apart, so they stay out of the hash, and a and c collide although they differ.
    EXPECT_EQ(qHash(a), qHash(c));
    EXPECT_NE(a, PanelArrangement(true, {0.5, 0.5}, {{1}, {1, 1}}));
    // Three panels in both, but split over a different number of rows.
    EXPECT_NE(a, PanelArrangement::even({1, 1, 1}));
    EXPECT_EQ(text(a), "PanelArrangement(rows [1, 2])");
    EXPECT_EQ(dockSideName(DockSide::bottom), "DockSide.bottom");
}

} // namespace
} // namespace zelto
