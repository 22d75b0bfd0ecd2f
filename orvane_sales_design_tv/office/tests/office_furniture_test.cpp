// Furniture, machine and vehicle sprites: sizes, sampled pixels, frames and
// mirrors.

#include "orvane_sales_design_tv/office/office_art.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane_sales_design_tv {
namespace {

// Checks furniture, plant, vehicle and flag sprites by painting them and reading back pixels. A
// table covers sizes and sample colours for most painters and paints each entry twice to prove it
// repeatable. The later tests look at what arguments and frame numbers may change: tones, lit
// screens, chair directions, place settings, sofa seams, sway and mirrors. They mostly compare two
// related sprites or measure where a colour begins and ends, so the expected tables are tied to
// the exact pixel layout.
int countColour(const Px &px, quint32 c) { return static_cast<int>(std::count(px.pixels().begin(), px.pixels().end(), c)); }

TEST(OfficeFurniture, EveryPainterHasItsSizeAndTellingPixels) {
    struct Pixel {
        int x, y;
        // Held as a QString so that a row can give either a literal or a tone worked out with
        // shade or mix.
        QString colour;
    };
    struct Case {
        const char *name;
        std::function<Px()> paint;
        int width, height;
        std::vector<Pixel> pixels;
    };
    // Matches the default colour of desk(), which the next test confirms; the desk row derives its
    // light and dark tones from it.
    const QString deskC = QStringLiteral("#c9955e");
    // Sizes are those of the finished sprite, not of the arguments: meetingTable(32, 26) is
    // expected to be 32 high, 6 rows more than its second argument.
    const Case cases[] = {
        {"desk", [] { return desk(); }, 32, 22,
         {{12, 9, "#b6bcc7"}, {0, 2, shade(deskC, 0.2)}, {1, 20, shade(deskC, -0.42)}, {7, 15, shade(deskC, 0.1)}}},
        {"monitor", [] { return monitorFrame(); }, 16, 14, {{0, 0, "#3a4052"}, {7, 12, "#3a4052"}, {4, 13, "#262a36"}}},
        {"bookshelf", [] { return bookshelf(); }, 32, 34,
         {{0, 0, shade("#7a5236", 0.2)}, {2, 2, "#3d2a1e"}, {2, 11, "#7a5236"}, {29, 31, "#7a5236"}, {29, 30, "#3d2a1e"}}},
        {"cabinet", [] { return cabinet(); }, 16, 24, {{6, 5, "#5d6676"}, {1, 8, "#7d8798"}, {0, 0, "#c3ccd8"}}},
        {"printer", [] { return printer(); }, 24, 24, {{16, 16, "#5af27a"}, {18, 16, "#f2c14e"}, {4, 11, "#3a3f4c"}}},
        {"rack", [] { return rack(); }, 16, 36, {{9, 4, "#151821"}, {2, 3, "#3f4759"}, {0, 35, "#14161d"}}},
        {"gpu", [] { return gpuBox(); }, 24, 30,
         {{2, 25, "#7a5cff"}, {12, 10, "#2a2f3d"}, {5, 1, "#201d37"}, {0, 29, "#0c0d12"}}},
        {"roundTable", [] { return roundTable(); }, 20, 18, {{9, 12, "#5a5048"}, {6, 16, "#3d3632"}}},
        {"meetingTable", [] { return meetingTable(32, 26); }, 32, 32,
         {{16, 6, "#57b8ff"}, {10, 4, "#3a3f4c"}, {6, 28, "#5a5048"}, {3, 0, "#ffffff"}}},
        {"longTable", [] { return longTable(32); }, 32, 22, {{6, 6, "#f6f2e8"}, {0, 8, "#d9706a"}, {2, 18, "#6a5340"}}},
        {"counter", [] { return counter(40); }, 40, 24,
         {{4, 12, "#7d6150"}, {28, 12, "#7d6150"}, {37, 12, "#6f5544"}, {0, 4, "#ffffff"}}},
        {"bench", [] { return bench(20); }, 20, 10, {{16, 7, "#4a3a2a"}, {5, 2, "#a88866"}}},
        {"sofa", [] { return sofa(std::nullopt, 28); }, 28, 20,
         {{5, 4, shade("#6b5b95", 0.2)}, {14, 11, shade("#6b5b95", -0.25)}, {13, 11, shade("#6b5b95", 0.08)}}},
        {"coffee", [] { return coffeeMachine(); }, 16, 22, {{5, 6, "#ff5e5e"}, {7, 6, "#5af27a"}, {7, 16, "#f6f2e8"}}},
        {"fridge", [] { return fridge(); }, 16, 32, {{4, 4, "#f2c14e"}, {5, 5, "#ff7a59"}, {12, 20, "#8a93a3"}}},
        {"vending", [] { return vending(); }, 18, 32,
         {{3, 4, "#f2c14e"}, {6, 4, "#5ad1e6"}, {3, 8, "#5ad1e6"}, {9, 20, "#5ad1e6"}, {9, 16, "#f2c14e"}}},
        {"cooler", [] { return cooler(); }, 12, 26, {{4, 13, "#3a7bd5"}, {7, 13, "#e74c3c"}, {4, 1, "#c7ecfb"}}},
        {"arcade", [] { return arcade("#57b8ff", true); }, 24, 36,
         {{10, 15, mix("#57b8ff", "#ffffff", 0.25)}, {6, 21, "#d64545"}, {4, 30, "#57b8ff"}}},
        {"clientDesk", [] { return clientDesk(); }, 32, 22, {{12, 3, "#1b2236"}, {9, 9, "#8a919d"}}},
        {"booth", [] { return booth(); }, 48, 40, {{22, 30, "#5b6b7d"}, {10, 18, "#9fd0f0"}, {5, 6, "#2b3a50"}}},
        {"plant", [] { return plant("bush", 0); }, 16, 26, {{8, 21, "#c96f4a"}, {4, 18, "#4a3324"}, {3, 18, "#e0855e"}, {4, 20, "#e89b74"}}},
        {"tree", [] { return tree(0); }, 28, 40, {{13, 30, "#8a6446"}, {10, 6, "#8fd07a"}}},
        {"lamp", [] { return streetLamp(); }, 12, 40, {{4, 5, "#fff3b0"}, {5, 20, "#3a3f4c"}}},
        {"ashtray", [] { return ashtray(); }, 8, 16, {{3, 2, "#3a3f4c"}, {3, 8, "#5d6474"}}},
        {"car", [] { return car("#d64545", 1); }, 36, 18,
         {{33, 8, "#fff3b0"}, {1, 8, "#ff4d4d"}, {8, 13, "#888"}, {20, 9, "#d64545"}}},
        {"elevator", [] { return elevatorFrame(); }, 36, 32, {{10, 20, "#2b2f3b"}, {15, 2, "#1a1d26"}, {0, 31, "#7e8796"}}},
    };
    for (const Case &c : cases) {
        const Px px = c.paint();
        EXPECT_EQ(px.width(), c.width) << c.name;
        EXPECT_EQ(px.height(), c.height) << c.name;
        for (const Pixel &p : c.pixels)
            EXPECT_EQ(px.at(p.x, p.y), pxColor(p.colour)) << c.name << " at " << p.x << "," << p.y;
        // A second paint catches a painter whose result depends on earlier calls, such as a random
        // sequence that is not restarted.
        EXPECT_EQ(c.paint(), px) << c.name << " is the same every time";
    }
}

TEST(OfficeFurniture, ColourArgumentsOnlyChangeTheirTones) {
    EXPECT_EQ(desk(), desk("#c9955e"));
    const Px dark = desk("#6b4a3a"), light = desk();
    EXPECT_EQ(dark.at(12, 9), light.at(12, 9)) << "the keyboard keeps its colour";
    EXPECT_EQ(dark.at(5, 5), pxColor("#6b4a3a"));
    // The unlit screen has a fixed tone, so the red passed in must not show there.
    EXPECT_EQ(arcade("#ff0000", false).at(10, 15), pxColor("#0d1020"));
    // The lit and dark arcade differ only on the screen.
    const Px lit = arcade("#57b8ff", true), unlit = arcade("#57b8ff", false);
    // Skips columns 6 to 17 of rows 10 to 19, the screen area, and requires the remaining pixels
    // to be equal.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 24; ++x)
            if (x < 6 || x >= 18 || y < 10 || y >= 20) {
                ASSERT_EQ(lit.at(x, y), unlit.at(x, y)) << x << "," << y;
            }
}

TEST(OfficeFurniture, MonitorScreenIsLeftClear) {
    const Px m = monitorFrame();
    int clear = 0;
    // The opening is 14 columns by 9 rows, which gives the 126 clear pixels expected below. A
    // single painted pixel inside it fails the test.
    for (int y = 1; y <= 9; ++y)
        for (int x = 1; x <= 14; ++x)
            clear += m.at(x, y) == 0;
    EXPECT_EQ(clear, 126);
    EXPECT_EQ(m.at(0, 13), 0u) << "no outline";
}

TEST(OfficeFurniture, ChairFramesTurnTheBack) {
    const QString c = QStringLiteral("#4f7cff");
    const quint32 body = pxColor(c), light = pxColor(shade(c, 0.2));
    const std::vector<Px> frames = chairFrames(c);
    // Stops the test on a wrong count, since the loop and the later checks index frames directly.
    ASSERT_EQ(frames.size(), 8u);
    // The top row of the chair's back: its first and last column, both inclusive, and its y
    // position.
    struct Back {
        int first, last, top;
    };
    // Across the eight frames the top row sinks from 2 to 8 and rises again. Frames 0 and 4 use
    // the same columns, 4 to 11, and differ only in height.
    const Back backs[8] = {{4, 11, 2}, {8, 13, 3}, {9, 13, 5}, {8, 13, 7}, {4, 11, 8}, {0, 5, 7}, {0, 3, 5}, {0, 5, 3}};
    for (int i = 0; i < 8; ++i) {
        const Px &f = frames[i];
        ASSERT_EQ(f.width(), 16);
        ASSERT_EQ(f.height(), 20);
        EXPECT_EQ(f.at(2, 17), pxColor("#1f2128")) << "caster, frame " << i;
        for (int x = backs[i].first; x <= backs[i].last; ++x)
            EXPECT_EQ(f.at(x, backs[i].top), light) << "frame " << i << " column " << x;
        // The neighbours on both sides must differ, so the span is exact and not merely a part of
        // a wider one.
        EXPECT_NE(f.at(backs[i].last + 1, backs[i].top), light) << "frame " << i;
        // Where the back starts at column 0 there is no left neighbour inside the sprite to read.
        if (backs[i].first > 0) {
            EXPECT_NE(f.at(backs[i].first - 1, backs[i].top), light) << "frame " << i;
        }
    }
    // These two pixels pin the paint order. Both lie in the back's columns below its top row, so
    // the tone found there, light or body, tells whether seat or back was painted last.
    EXPECT_EQ(frames[2].at(10, 10), light) << "frame 2: the seat covers the back";
    EXPECT_EQ(frames[4].at(6, 10), body) << "frame 4: the back covers the seat";
}

TEST(OfficeFurniture, PlaceSettingsSeamsAndEmptyWidths) {
    const quint32 tray = pxColor("#f6f2e8");
    // A whole group holds 22 tray pixels. Width 40 fits two, giving 44, while width 32 loses 4 of
    // them at the edge; width 11 fits none.
    EXPECT_EQ(countColour(longTable(32), tray), 40) << "two groups, the far tray cut at the edge";
    EXPECT_EQ(countColour(longTable(40), tray), 44) << "two whole groups";
    EXPECT_EQ(countColour(longTable(22), tray), 22) << "one group";
    EXPECT_EQ(countColour(longTable(11), tray), 0);
    EXPECT_EQ(longTable(48), longTable(48));

    const QString c = QStringLiteral("#6b5b95");
    const quint32 seam = pxColor(shade(c, -0.25));
    auto seams = [&](int w) {
        const Px s = sofa(c, w);
        std::vector<int> xs;
        // Leaves out three columns at each end, so only seams between the cushions are collected.
        for (int x = 3; x < w - 3; ++x)
            if (s.at(x, 11) == seam)
                xs.push_back(x);
        return xs;
    };
    // The positions fit equal shares of the width, rounded: 15 / 2 = 7.5 gives 8, and 32 / 3 gives
    // 10.67 and 21.33, hence 11 and 21. Width 14 is still a single cushion.
    EXPECT_EQ(seams(14), std::vector<int>{});
    EXPECT_EQ(seams(15), std::vector<int>{8});
    EXPECT_EQ(seams(28), std::vector<int>{14});
    EXPECT_EQ(seams(32), (std::vector<int>{11, 21}));

    // A zero or negative width must yield a sprite with no pixels, with -4 reported as width 0.
    // Height is not checked.
    for (const Px &empty : {counter(0), bench(0), longTable(0), sofa(c, 0), meetingTable(0, 0), counter(-4)}) {
        EXPECT_EQ(empty.width(), 0);
        EXPECT_TRUE(empty.pixels().empty());
    }
}

TEST(OfficeFurniture, SwayMirrorAndFrames) {
    EXPECT_EQ(plant("bush", 1), plant("fern", 1));
    // The sway runs centre, right, centre, left, so frames 0 and 2 are the same picture while 1
    // and 3 lean opposite ways.
    EXPECT_EQ(plant("monstera", 0), plant("monstera", 2));
    EXPECT_NE(plant("monstera", 0), plant("monstera", 1));
    EXPECT_EQ(plant("monstera", 1).at(11, 2), pxColor("#76c46a")) << "the top leaf moves right";
    EXPECT_NE(plant("monstera", 0).at(11, 2), pxColor("#76c46a"));
    EXPECT_EQ(plant("monstera", 3).at(4, 2), pxColor("#76c46a")) << "and left";
    // Compares column 4 from row 19 down with one reference pot, so neither the kind nor the frame
    // may shift or recolour it.
    for (int f = 0; f < 4; ++f)
        for (const char *kind : {"monstera", "tall", "bush"})
            for (int y = 19; y < 26; ++y)
                ASSERT_EQ(plant(kind, f).at(4, y), plant("bush", 0).at(4, y)) << "the pot stays, " << kind << f;
    EXPECT_EQ(tree(0), tree(2));
    EXPECT_NE(tree(1), tree(3));

    const Px right = car("#3a7bd5", 1), left = car("#3a7bd5", -1);
    // The sprite is 36 wide, so column x moves to 35 - x: the light sampled at 33 facing right
    // appears at 2 facing left.
    EXPECT_EQ(left, right.flipX());
    EXPECT_EQ(left.at(1, 8), pxColor("#fff3b0"));
    EXPECT_EQ(left.at(2, 8), pxColor("#fff3b0"));

    const std::vector<Px> bots = robot();
    ASSERT_EQ(bots.size(), 2u);
    EXPECT_EQ(bots[0].width(), 14);
    EXPECT_EQ(bots[0].height(), 10);
    EXPECT_EQ(bots[0].at(7, 5), pxColor("#2a8f7e"));
    EXPECT_EQ(bots[1].at(7, 5), pxColor("#5af2d6"));
    // Works on a copy and undoes the one pixel expected to change; if anything else differs
    // between the frames, the comparison fails.
    Px blink = bots[1];
    blink.setPixel(7, 5, bots[0].at(7, 5));
    EXPECT_EQ(blink, bots[0]) << "the frames differ only in the light";
    EXPECT_EQ(bots[0].at(0, 0), 0u);

    // The flag's cloth: its top row per column follows the wave.
    const int offsets[4][20] = {
        {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, -1, -1, -1, -2, -2, -1, -1, -1},
        {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, 0, 0, 1, 1, 2},
        {0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 1, 1, 1, 2, 2, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, -1, -1, -2},
    };
    // In the table above, frame 2 is frame 0 with the signs reversed, and frame 3 is frame 1
    // likewise, so the wave is half a cycle on after two frames.
    const std::vector<Px> flags = flagFrames();
    ASSERT_EQ(flags.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(flags[i].width(), 26);
        ASSERT_EQ(flags[i].height(), 44);
        // Cloth column j is drawn at sprite column j + 4. The count starts at 1, so sprite column
        // 4 is not measured.
        for (int j = 1; j < 20; ++j) {
            int top = 0;
            // The limit of 44 ends the search in an empty column, which then fails the check below
            // instead of running past the sprite.
            while (top < 44 && flags[i].at(j + 4, top) == 0)
                ++top;
            // The cloth is 12 rows high, from offset + 4 to offset + 15. In frame 0, column 15 has
            // offset -2, so it spans rows 2 to 13 and row 14 must be clear.
            EXPECT_EQ(top, offsets[i][j] + 4) << "frame " << i << " column " << j;
            EXPECT_EQ(flags[i].at(j + 4, offsets[i][j] + 15) != 0, true);
            EXPECT_EQ(flags[i].at(j + 4, offsets[i][j] + 16), 0u) << "no outline";
        }
        // The mark has to ride on the wave, so its row moves with the column's offset: in frame 0
        // both columns have offset 1 and are read at row 9.
        EXPECT_EQ(flags[i].at(10, offsets[i][6] + 8), pxColor("#ffffff")) << "j = 6 has no red mark";
        EXPECT_EQ(flags[i].at(11, offsets[i][7] + 8), pxColor("#d64545"));
    }
}

} // namespace
} // namespace orvane_sales_design_tv
