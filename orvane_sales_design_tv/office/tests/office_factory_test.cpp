// Factory sprites: sizes and telling pixels of every painter, the machine
// families and their fallback, the dock door's slats and the seeded rack.

#include "orvane_sales_design_tv/office/office_art_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace orvane_sales_design_tv {
namespace {

// Paints factory sprites and compares chosen pixels as packed 32-bit values whose top byte is
// alpha. Two tests walk tables of painters and machine families, turning colour names into packed
// values with pxColor before comparing. The others work out where a pattern must fall: the marks
// of a hazard stripe, the slats of a dock door and the levels of a rack. Whole sprites are
// compared where repeatability or a fallback matters, including a bake on a second thread.
struct FactoryPixel {
    int x, y;
    QString colour;
};

// Matches the whole packed value, alpha included, so the same tone with another alpha is not
// counted.
int factoryCount(const Px &px, quint32 c) {
    return static_cast<int>(std::count(px.pixels().begin(), px.pixels().end(), c));
}

TEST(OfficeFactoryArt, EveryPainterHasItsSizeAndTellingPixels) {
    struct Case {
        const char *name;
        // One call shape for painters with different parameters: each lambda fixes its own
        // arguments, such as 40 for the conveyor, which must then come out 40 wide.
        std::function<Px()> paint;
        int width, height;
        std::vector<FactoryPixel> pixels;
    };
    // The two forklift rows check the mirror. In a sprite 26 wide, column x lands on 25 - x, so
    // the samples at 20 and 24 facing right are expected at 5 and 1 facing left.
    const Case cases[] = {
        {"machine", [] { return machine(); }, 32, 34,
         {{24, 11, "#5af27a"}, {28, 11, "#ff5e5e"}, {4, 1, "#ff5e5e"}, {0, 26, "#2b2f3b"}, {4, 26, "#f2c14e"},
          {8, 27, "#2b2f3b"}, {5, 15, "#3a4a5c"}}},
        {"workbench", [] { return workbench(); }, 32, 22,
         {{5, 5, "#c96f4a"}, {24, 5, "#f2c14e"}, {27, 7, "#3a3f4c"}, {10, 17, "#4a5561"}}},
        {"pallet", [] { return pallet(); }, 20, 18, {{6, 7, "#6a4e30"}, {5, 0, "#ead1a5"}, {9, 16, "#7a5a2e"}}},
        {"conveyor", [] { return conveyor(40); }, 40, 12,
         {{20, 2, "#5d6474"}, {20, 5, "#3a3f4c"}, {20, 9, "#1f2229"}, {39, 11, "#2b2f3b"}, {20, 11, ""}}},
        {"wipBox", [] { return wipBox("#3fbf7f"); }, 12, 9, {{3, 3, "#3fbf7f"}, {5, 4, "#ffffff"}, {6, 8, "#8a6a3a"}}},
        {"forklift", [] { return forklift(1); }, 26, 22, {{20, 5, "#3a3f4c"}, {24, 15, "#5d636e"}, {18, 8, "#ffe08a"}}},
        {"forklift left", [] { return forklift(-1); }, 26, 22, {{5, 5, "#3a3f4c"}, {1, 15, "#5d636e"}}},
        {"toolCart", [] { return toolCart(); }, 16, 20, {{7, 4, "#e8eef4"}, {3, 6, "#8a2f2f"}, {3, 4, "#d64545"}}},
        {"locker", [] { return locker(); }, 32, 36, {{2, 8, "#6a7b8e"}, {5, 21, "#2b2f3b"}, {16, 35, "#55657a"}}},
        {"andonPole", [] { return andonPole(); }, 10, 26, {{4, 0, "#5d6474"}, {5, 5, "#2b2f3b"}, {4, 15, "#5f6b78"}}},
        {"planter", [] { return planter(); }, 32, 14,
         {{2, 2, "#4f9a52"}, {5, 3, "#3f7f45"}, {8, 4, "#6bb460"}, {16, 10, "#7d8592"}}},
        {"dockDoor shut", [] { return dockDoor(0); }, 40, 30,
         {{1, 0, "#2b2f3b"}, {4, 0, "#f2c14e"}, {10, 2, "#aab4c3"}, {10, 4, "#7d8798"}, {1, 10, "#5d636e"}}},
    };
    for (const Case &c : cases) {
        const Px px = c.paint();
        EXPECT_EQ(px.width(), c.width) << c.name;
        EXPECT_EQ(px.height(), c.height) << c.name;
        // An empty colour name stands for a fully transparent pixel, value 0, and is never passed
        // to pxColor.
        for (const FactoryPixel &p : c.pixels)
            EXPECT_EQ(px.at(p.x, p.y), p.colour.isEmpty() ? 0u : pxColor(p.colour)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(OfficeFactoryArt, EachFamilyHasItsOwnMachineAndUnknownOnesAreGeneric) {
    struct Case {
        const char *family;
        std::vector<FactoryPixel> pixels;
    };
    const Case cases[] = {
        {"generic", {{34, 15, "#5af27a"}, {2, 33, "#f2c14e"}, {6, 33, "#2b2f3b"}, {5, 42, "#3a3f4c"}, {33, 19, "#1b2236"}}},
        {"kago", {{8, 20, "#8d97a3"}, {10, 13, "#c6d0da"}, {12, 30, "#b98d58"}, {14, 22, "#c96f4a"}}},
        {"saw", {{20, 12, "#e8eef4"}, {2, 28, "#c6d0da"}, {30, 33, "#5af27a"}, {16, 38, "#f2c14e"}}},
        {"drill", {{17, 22, "#e8eef4"}, {35, 30, "#c9ced8"}, {36, 30, "#3f6fb5"}, {42, 42, "#3a3f4c"}}},
        {"brake", {{22, 11, "#5af27a"}, {24, 11, "#f2c14e"}, {20, 22, "#9aa6b2"}, {2, 5, "#6cc487"}}},
        {"weld", {{41, 18, "#5af27a"}, {12, 24, "#3a3f4c"}, {20, 20, "#8a6a4a"}}},
        {"press", {{42, 14, "#5af27a"}, {24, 12, "#c9ced8"}, {20, 30, "#6b4a1a"}}},
        {"grind", {{33, 12, "#5af27a"}, {20, 16, "#c96f4a"}, {10, 36, "#d64545"}}},
        {"paint", {{6, 9, "#b8c2cc"}, {22, 10, "#2b2f3b"}, {20, 22, "#3730a3"}}},
        {"assy", {{20, 16, "#0e7ab8"}, {17, 20, "#c9ced8"}, {38, 14, "#2b2f3b"}}},
        {"inspect", {{16, 5, "#f2c14e"}, {40, 15, "#6b7280"}, {12, 16, "#8a6a4a"}}},
        {"ship", {{15, 17, "#2b2f3b"}, {8, 39, "#7a5a2e"}}},
    };
    // Keyed by the full pixel list, so two families that paint the same picture collapse into one
    // entry and the final count drops below 12.
    std::set<std::vector<quint32>> distinct;
    for (const Case &c : cases) {
        const Px px = fabMachine(QString::fromLatin1(c.family));
        EXPECT_EQ(px.width(), 48) << c.family;
        EXPECT_EQ(px.height(), 44) << c.family;
        for (const FactoryPixel &p : c.pixels)
            EXPECT_EQ(px.at(p.x, p.y), pxColor(p.colour)) << c.family << " at " << p.x << "," << p.y;
        distinct.insert(px.pixels());
    }
    // The number equals the rows in the table above, so a family added there needs this count
    // raised too.
    EXPECT_EQ(distinct.size(), 12u) << "every family is drawn differently";
    // A name without a family of its own must give the generic sprite pixel for pixel, not an
    // empty one.
    EXPECT_EQ(fabMachine("lathe"), fabMachine("generic"));
    EXPECT_EQ(fabMachine(""), fabMachine("generic"));

    const Px weld = fabMachine("weld");
    // Strips start 3 columns apart and are sampled one pixel in, so the columns read are 3, 6, 9,
    // 12, 15 and 18.
    for (int x : {2, 5, 8, 11, 14, 17})
        EXPECT_EQ(weld.at(x + 1, 12), pxColor("#c0504d")) << "curtain strip at " << x;
}

TEST(OfficeFactoryArt, HazardStripeAlternatesTwoPixelMarks) {
    Px px(12, 2);
    _hazard(px, 0, 0, 10);
    const quint32 y = pxColor("#f2c14e"), d = pxColor("#2b2f3b");
    // The pattern repeats after 8 pixels: two yellow, two clear, two dark, two clear. A length of
    // 10 therefore ends with a second yellow mark at columns 8 and 9.
    const std::vector<quint32> row = {y, y, 0, 0, d, d, 0, 0, y, y, 0, 0};
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(px.at(x, 0), row[x]) << x;
        EXPECT_EQ(px.at(x, 1), row[x]) << x;
    }
}

TEST(OfficeFactoryArt, DockDoorRollsUpInSlats) {
    const quint32 slat = pxColor("#aab4c3");
    // One pixel row of each slat is counted at column 10.
    auto slats = [&](const Px &px) {
        int n = 0;
        // A slat is counted where its colour begins, so its height does not matter. The row above
        // is read only if the current row already matches, because && stops early.
        for (int y = 0; y < 30; ++y)
            n += px.at(10, y) == slat && px.at(10, y - 1) != slat;
        return n;
    };
    // Slats left at openings of 0, 0.25, 0.5, 0.75 and 1. The division by 4.0 below matters, as
    // integer division would give 0 for the first four.
    const int expected[5] = {9, 7, 5, 3, 0};
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(slats(dockDoor(i / 4.0)), expected[i]) << i;
    const Px open = dockDoor(1);
    // Searches the whole sprite, since the slat counter looks at column 10 alone.
    EXPECT_EQ(factoryCount(open, slat), 0);
    EXPECT_EQ(open.at(20, 15), pxColor("#27324a"));
}

TEST(OfficeFactoryArt, RackCartonsAreTheSameInEveryBakeAndThread) {
    const Px here = shelfRack();
    EXPECT_EQ(shelfRack(), here);
    Px there, fab;
    // A new thread starts with fresh thread-local state, so a seed or cache held per thread cannot
    // hide a difference. The join must come before the comparisons, because the lambda writes to
    // both locals by reference.
    std::thread([&] { there = shelfRack(), fab = fabMachine("press"); }).join();
    EXPECT_EQ(there, here);
    EXPECT_EQ(fab, fabMachine("press"));
    // Every level's beam is there and the first carton stands on it.
    for (int i = 0; i < 3; ++i) {
        // Levels are 11 rows apart, which puts the beams at rows 12, 23 and 34.
        EXPECT_EQ(here.at(16, 11 * i + 12), pxColor("#f08a24")) << i;
        // Reads the row directly above the beam, and only its alpha, so the test does not depend
        // on which colour the carton gets.
        EXPECT_NE(here.at(3, 11 * i + 11) >> 24, 0u) << "carton on level " << i;
    }
}

} // namespace
} // namespace orvane_sales_design_tv
