/*
 * Checks how the stats block turns a Json list of items into tiles. The static helpers for
 * columns, tile width and delta text are tested alone first, then whole layouts. A layout is
 * judged by the RichLook it returns: the texts shown, how often an id occurs and where its pieces
 * lie.
 */
#include "zelto/widgets/rich_blocks/stats_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include <QTextLayout>

namespace zelto::rich::test {
namespace {

class RichStatsTest : public RichFixture {};

TEST_F(RichStatsTest, ColumnsAndTileWidthsByCountAndWidth) {
    struct Case {
        int tiles;
        qreal width;
        int columns;
        qreal tile;
    };
    // Tiles sit 8 px apart and their width is rounded down: three at 500 give (500 - 2 * 8) / 3 =
    // 161.33, so 161. Three columns fit at 460 but no longer at 459, where two columns of 225
    // remain.
    const Case cases[] = {
        {1, 500, 1, 500}, {2, 800, 2, 396}, {3, 459, 2, 225}, {3, 460, 3, 148}, {3, 500, 3, 161}, {8, 500, 3, 161},
        {2, 100, 2, 46},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles at " << c.width);
        EXPECT_EQ(RichStatsBlock::columns(c.tiles, c.width), c.columns);
        EXPECT_EQ(RichStatsBlock::tileWidth(c.tiles, c.width), c.tile);
    }
}

TEST_F(RichStatsTest, DeltaLines) {
    // A null `want` marks the case where just the leading plus is checked. A numeric string counts
    // as a number; other text and null give an empty line.
    const std::pair<Json, const char *> cases[] = {
        {12.5, "+12.5%"}, {"12.5", "+12.5%"}, {-3.456, "-3.46%"}, {0, "0%"}, {"n/a", ""}, {Json(), ""}, {1e300, nullptr},
    };
    for (const auto &[delta, want] : cases) {
        SCOPED_TRACE(delta.dump());
        if (want) {
            EXPECT_EQ(RichStatsBlock::deltaText(delta), QString::fromLatin1(want));
        } else {
            EXPECT_TRUE(RichStatsBlock::deltaText(delta).startsWith(u'+'));
        }
    }
    const RichLook look = RichStatsBlock::layout(
        context(500), Json{{"items", {{{"label", "Orders"}, {"value", 1234567}, {"delta", "n/a"}}, {{"value", "x"}, {"delta", -2}}}}});
    EXPECT_TRUE(look.texts.contains(QStringLiteral("1234567")));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("-2%")));
    // One and not two: "n/a" has no delta text, so its tile gets no delta piece.
    EXPECT_EQ(look.ids.count(QStringLiteral("rich-stat-delta")), 1);
}

TEST_F(RichStatsTest, TilesFlowAndStayInsideTheirWidth) {
    Json items = Json::array();
    // Item 4 carries 60 digits for a tile 161 px wide, and item 8 is one past the eight that are
    // shown.
    for (int i = 0; i < 9; ++i) items.push_back({{"label", "L" + std::to_string(i)}, {"value", std::string(i == 4 ? 60 : 3, '9')}});
    items[2] = "not a map";
    const RichLook look = RichStatsBlock::layout(context(500), Json{{"title", "Week"}, {"items", items}});
    EXPECT_EQ(look.ids.count(QStringLiteral("rich-stat")), 8);  // the ninth is not shown; the non-map is an empty tile
    EXPECT_FALSE(look.texts.contains(QStringLiteral("L8")));
    EXPECT_EQ(look.texts.first(), QStringLiteral("Week"));
    for (const RichPiece &p : look.pieces) EXPECT_LE(p.rect.right(), 500.5);
    // The long value shrinks to its tile instead of wrapping.
    for (const RichPiece &p : look.pieces)
        if (p.kind == RichPiece::Kind::Text && p.text && p.text->text() == QString(60, u'9')) {
            EXPECT_EQ(p.text->lineCount(), 1);
        }
    const RichLook none = RichStatsBlock::layout(context(500), Json{{"title", "Only the heading"}});
    EXPECT_EQ(none.texts, QStringList{QStringLiteral("Only the heading")});
}

} // namespace
} // namespace zelto::rich::test
