// Floor tiles and their per-thread cache.

#include "orvane_sales_design_tv/office/office_art.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

const char *const kFloorKinds[] = {"wood",  "carpet", "tile", "tech",     "concrete", "epoxy",
                                   "marble", "deck",  "pavement", "asphalt", "grass"};

TEST(OfficeFloors, EveryKindAndPatternIsAnOpaqueRepeatableTile) {
    for (const char *kind : kFloorKinds) {
        for (int pattern = 0; pattern < 8; ++pattern) {
            const Px tile = floorTile(kind, pattern, std::nullopt);
            ASSERT_EQ(tile.width(), 16);
            ASSERT_EQ(tile.height(), 16);
            for (quint32 p : tile.pixels())
                ASSERT_EQ(p >> 24, 255u) << kind << pattern;
            EXPECT_EQ(floorTile(kind, pattern, std::nullopt), tile) << kind << pattern;
        }
        EXPECT_NE(floorTile(kind, 1, std::nullopt), floorTile(kind, 1, QStringLiteral("#336699"))) << kind;
    }
    const Px lava = floorPx("lava", 0, QStringLiteral("#ff0000"));
    for (quint32 p : lava.pixels())
        ASSERT_EQ(p, 0xFF999999u);
}

TEST(OfficeFloors, PatternsShapeTheTiles) {
    // Wood: the seam of each plank's top row sits at 7 or 15, swapped
    // plank by plank between patterns 0 and 1.
    auto oddColumn = [](const Px &t, int y) {
        for (int x = 0; x < 16; ++x) {
            const quint32 other = t.at(x == 0 ? 1 : 0, y);
            if (t.at(x, y) != other && t.at(x, y) != t.at(x == 1 ? 2 : 1, y))
                return x;
        }
        return -1;
    };
    const Px w0 = floorTile("wood", 0, std::nullopt), w1 = floorTile("wood", 1, std::nullopt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(oddColumn(w0, 4 * i), i % 2 ? 15 : 7) << "plank " << i;
        EXPECT_EQ(oddColumn(w1, 4 * i), i % 2 ? 7 : 15) << "plank " << i;
    }
    // Wood is seeded by "wood3": the first number sets the first plank,
    // whose bottom row is one tone.
    Arng r = arng(ahash("wood3"));
    const QString plank = shade("#b98454", (r() - 0.5) * 0.16);
    const Px w3 = floorTile("wood", 3, std::nullopt);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(w3.at(x, 3), pxColor(shade(plank, -0.2))) << x;

    // Tech: vent slots for patterns 0, 3 and 6, rivets for the others.
    const QString tech = QStringLiteral("#3a4256");
    for (int pattern = 0; pattern < 8; ++pattern) {
        const Px t = floorTile("tech", pattern, std::nullopt);
        const bool vents = pattern % 3 == 0;
        EXPECT_EQ(t.at(5, 3) == pxColor(shade(tech, -0.25)), vents) << pattern;
        EXPECT_EQ(t.at(2, 2) == pxColor(shade(tech, 0.3)), !vents) << pattern;
    }
    // Tile: a given colour replaces the kind's own.
    EXPECT_EQ(floorTile("tile", 0, std::nullopt).at(4, 4), pxColor("#efe6d2"));
    EXPECT_EQ(floorTile("tile", 0, QStringLiteral("#ff0000")).at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(floorTile("tile", 0, QStringLiteral("#ff0000")).at(12, 4), pxColor(shade("#ff0000", -0.08)));
    // Deck: each board's right column is its dark joint.
    const Px deck = floorTile("deck", 2, std::nullopt);
    EXPECT_NE(deck.at(3, 0), deck.at(2, 0));
    EXPECT_EQ(deck.at(3, 0), deck.at(3, 15));
}

TEST(OfficeFloors, CacheSharesOneTilePerPattern) {
    const Px &a = floorPx("wood", 11, std::nullopt);
    const Px &b = floorPx("wood", 3, std::nullopt);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a, floorTile("wood", 3, std::nullopt));
    EXPECT_NE(&floorPx("wood", 4, std::nullopt), &a);
    EXPECT_NE(&floorPx("wood", 3, QStringLiteral("#b98454")), &a) << "a given colour is its own key";
    EXPECT_EQ(&floorPx("wood", -5, std::nullopt), &a) << "the low three bits of a negative value";
    // Many more tiles leave the first where it was.
    for (int i = 0; i < 300; ++i)
        floorPx("grass", i, _hex(i, 100, 50));
    EXPECT_EQ(&floorPx("wood", 3, std::nullopt), &a);
    // A colour that cannot be read fails every time: nothing is cached.
    EXPECT_THROW(floorPx("wood", 0, QStringLiteral("#zz")), OfficeFormatError);
    EXPECT_THROW(floorPx("wood", 0, QStringLiteral("#zz")), OfficeFormatError);
}

} // namespace
} // namespace orvane_sales_design_tv
