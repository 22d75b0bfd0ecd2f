// Wall items, rugs and the pixel font.

#include "orvane_sales_design_tv/office/office_art_wall.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane_sales_design_tv {
namespace {

// The painted pixels of a buffer as '#' and '.' rows.
QString wallMask(const Px &px, int x0, int y0, int w, int h) {
    // A pixel counts as painted when its top eight bits, the alpha, are not zero, so the mask
    // shows shape and says nothing about colour. Tests that care about colour compare px.at
    // directly.
    QString out;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x)
            out += (px.at(x, y) >> 24) ? u'#' : u'.';
        // The last row gets a line break too, so an expected string must end with \n.
        out += u'\n';
    }
    return out;
}

// pixelText returns the width it advanced, four columns a character: three for the glyph and one
// blank. Glyphs are five rows high, which is why the buffers here have a height of 5.
TEST(OfficeWallArt, PixelTextWritesGlyphsAndAdvancesFour) {
    Px px(20, 5);
    EXPECT_EQ(pixelText(px, "ab", 0, 0, "#ffffff"), 8);
    EXPECT_EQ(wallMask(px, 0, 0, 8, 5), QStringLiteral(".#..##..\n"
                                                       "#.#.#.#.\n"
                                                       "###.##..\n"
                                                       "#.#.#.#.\n"
                                                       "#.#.##..\n"));
    // Column 1 of the top row is the tip of the "a". The mask sees only alpha, so this line is
    // what checks that the ink is opaque white.
    EXPECT_EQ(px.at(1, 0), 0xFFFFFFFFu);

    // The two UTF-8 bytes of the accented letter must be decoded into one character, or the
    // advance would be 8 instead of 4. Comparing whole buffers then shows that it was drawn
    // exactly as a question mark.
    Px q(8, 5), accented(8, 5);
    EXPECT_EQ(pixelText(q, "?", 0, 0, "#ffffff"), 4);
    EXPECT_EQ(pixelText(accented, QString::fromUtf8("é"), 0, 0, "#ffffff"), 4);
    EXPECT_EQ(accented, q) << "a character without a glyph is written as ?";

    Px empty(8, 5);
    EXPECT_EQ(pixelText(empty, "", 0, 0, "#ffffff"), 0);
    EXPECT_EQ(empty, Px(8, 5));

    // Text starting at x 10 still returns 8, so the result is a distance and not an end position.
    // The mask starts at column 9 to show that nothing is painted left of the start.
    Px ones(24, 5);
    EXPECT_EQ(pixelText(ones, "11", 10, 0, "#ffffff"), 8);
    EXPECT_EQ(wallMask(ones, 9, 0, 9, 5), QStringLiteral("..#...#..\n"
                                                         ".##..##..\n"
                                                         "..#...#..\n"
                                                         "..#...#..\n"
                                                         ".###.###.\n"));
    // The middle dot and the space have glyphs of their own.
    Px dot(4, 5);
    pixelText(dot, QString(QChar(0x00b7)) + " ", 0, 0, "#ffffff");
    EXPECT_EQ(wallMask(dot, 0, 0, 4, 5), QStringLiteral("....\n....\n.#..\n....\n....\n"));
}

TEST(OfficeWallArt, EveryPainterHasItsSizeAndTellingPixels) {
    struct Pixel {
        int x, y;
        QString colour; // empty: transparent
    };
    struct Case {
        const char *name;
        // Wrapping the painters in a function without parameters lets one loop run them all,
        // although they take different arguments.
        std::function<Px()> paint;
        int width, height;
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {"sign", [] { return sign(30, "#3fbf7f"); }, 30, 12,
         {{0, 0, "#2b2f3b"}, {2, 5, "#3fbf7f"}, {10, 5, "#f6f2e8"}, {10, 10, shade("#f6f2e8", -0.2)}, {29, 11, "#2b2f3b"}}},
        {"wallClock", [] { return wallClock(); }, 12, 12, {{6, 6, "#f7f4ec"}, {6, 0, "#2b2f3b"}, {0, 0, ""}}},
        {"bigClock", [] { return bigClock(); }, 28, 28,
         {{14, 5, "#2b2f3b"}, {19, 6, "#2b2f3b"}, {23, 14, "#2b2f3b"}, {9, 6, "#2b2f3b"}, {14, 14, "#f7f4ec"}, {0, 0, ""}}},
        {"timeClock", [] { return timeClock(); }, 18, 20,
         {{4, 5, "#5af27a"}, {11, 6, "#5af27a"}, {3, 3, "#1b2236"}, {8, 16, "#c0504d"}, {5, 13, "#5d636e"}}},
        {"wallScreen", [] { return wallScreen(48, 22); }, 48, 22,
         {{2, 2, ""}, {45, 18, ""}, {1, 2, "#1b1e27"}, {46, 18, "#1b1e27"}, {20, 0, "#3a4152"}, {22, 21, "#3a4152"}}},
        {"whiteboard", [] { return whiteboard(56); }, 56, 18,
         {{0, 0, "#b8bec9"}, {40, 12, "#fbfcfd"}, {10, 16, "#8a919d"}, {48, 15, "#e74c3c"}}},
        {"poster", [] { return poster("a"); }, 12, 14, {{0, 0, "#2b2f3b"}, {2, 10, "#ffffff"}}},
        {"rug", [] { return rug(32, 20, std::nullopt); }, 32, 20,
         {{1, 1, shade("#a84a4a", -0.2)}, {2, 2, "#a84a4a"}, {4, 4, shade("#a84a4a", 0.12)}, {8, 8, "#a84a4a"},
          {3, 0, "#e8dcc0"}, {30, 19, "#e8dcc0"}, {4, 0, shade("#a84a4a", -0.2)}}},
    };
    for (const Case &c : cases) {
        const Px px = c.paint();
        EXPECT_EQ(px.width(), c.width) << c.name;
        EXPECT_EQ(px.height(), c.height) << c.name;
        // An empty colour demands the whole value 0 and not just zero alpha, so a transparent
        // pixel that kept some colour would fail.
        for (const Pixel &p : c.pixels)
            EXPECT_EQ(px.at(p.x, p.y), p.colour.isEmpty() ? 0u : pxColor(p.colour)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST(OfficeWallArt, WallScreenLeavesItsScreenOpen) {
    const Px px = wallScreen(48, 22);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 48; ++x) {
            // The opening is 44 by 17 pixels, columns 2 to 45 and rows 2 to 18. The frame around
            // it must be painted down to row 19; rows 20 and 21 are left out of the check because
            // they need not be filled across the full width.
            const bool open = x >= 2 && x <= 45 && y >= 2 && y <= 18;
            if (open) {
                // ASSERT ends the test at the first wrong pixel, which avoids up to 1056 messages
                // for one misplaced edge.
                ASSERT_EQ(px.at(x, y), 0u) << x << "," << y;
            } else if (y < 20) {
                ASSERT_NE(px.at(x, y), 0u) << x << "," << y;
            }
        }
}

TEST(OfficeWallArt, SeededItemsRepeatAndFollowTheirSeeds) {
    EXPECT_EQ(whiteboard(56), whiteboard(56));
    EXPECT_EQ(poster("lobby"), poster("lobby"));
    EXPECT_EQ(poster(""), poster(""));
    // The sheet colour is the first draw of the seed's generator.
    const char *palette[5] = {"#f2c14e", "#57b8ff", "#ff7a59", "#8bd450", "#c47dff"};
    for (const char *seed : {"", "lobby", "x", "dept:2"}) {
        // This repeats the poster's own steps: hash the seed, start a generator, scale the first
        // draw by 5. A draw of 0.5 gives floor(2.5) = 2 and so "#ff7a59". Any draw added ahead of
        // the colour in the painter would break the match.
        Arng r = arng(ahash(QString::fromLatin1(seed)));
        const int i = static_cast<int>(std::floor(r() * 5));
        EXPECT_EQ(poster(seed).at(1, 1), pxColor(palette[i])) << seed;
    }
    // The whiteboard's first line starts at 3 + floor(r * 5) and is floor(r * (w - 16)) + 6 long.
    for (int w : {48, 56, 70}) {
        // The seed text holds the width, "wb56" for 56, so boards of different widths get
        // different scribbles. The offset has to be drawn before the length, as the painter does.
        Arng r = arng(ahash(QStringLiteral("wb%1").arg(w)));
        const int o = static_cast<int>(std::floor(r() * 5));
        const int n = static_cast<int>(std::floor(r() * (w - 16)));
        const Px px = whiteboard(w);
        // With w 56 and two draws of 0.5, o is 2 and n is 20: the line runs from column 5 to
        // column 30, 26 pixels, and columns 4 and 31 are bare board. These four checks pin both
        // ends.
        EXPECT_EQ(px.at(o + 3, 3), pxColor("#3a7bd5")) << w;
        EXPECT_EQ(px.at(o + 3 + n + 5, 3), pxColor("#3a7bd5")) << w;
        EXPECT_EQ(px.at(o + 3 + n + 6, 3), pxColor("#fbfcfd")) << w;
        EXPECT_EQ(px.at(o + 2, 3), pxColor("#fbfcfd")) << w;
    }
}

TEST(OfficeWallArt, SmallRugKeepsBorderFieldAndFringes) {
    const Px px = rug(8, 8, QStringLiteral("#3a7bd5"));
    // On the 32 by 20 rug above, pixel (4, 4) lies in the lighter band. At 8 by 8 there is no
    // space for it and the same pixel keeps the plain field colour, while border and fringe are
    // still drawn.
    EXPECT_EQ(px.at(4, 4), pxColor("#3a7bd5")) << "no inner band or centre";
    EXPECT_EQ(px.at(3, 0), pxColor("#e8dcc0"));
    EXPECT_EQ(px.at(6, 7), pxColor("#e8dcc0"));
    EXPECT_EQ(px.at(0, 3), pxColor(shade("#3a7bd5", -0.2)));
}

} // namespace
} // namespace orvane_sales_design_tv
