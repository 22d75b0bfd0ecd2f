/*
 * Tests the table block from its helpers up to a live widget. The helpers read cells, count
 * columns, tell numeric columns and measure widths; the layouts built on them are checked for
 * frozen columns, sideways scrolling and which rows are laid out. Scroll offsets and the measured
 * grid live in the context's states under its key, so a test that scrolls lays out again with the
 * same context to see the effect. The last test sends wheel events to a RichBlocks widget and
 * looks at which rows it then shows.
 */
#include "zelto/widgets/rich_blocks/table_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "testing/fixtures.h"

#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

namespace zelto::rich::test {
namespace {

class RichTableTest : public RichFixture {
protected:
    // A cell reads as text, row, dash, column, for example "cell0-1", so each one is unique and
    // xOf and yOf can find it by its text.
    static Json rows(int n, int cells, const std::string &text = "cell") {
        Json out = Json::array();
        for (int r = 0; r < n; ++r) {
            Json row = Json::array();
            for (int c = 0; c < cells; ++c) row.push_back(text + std::to_string(r) + "-" + std::to_string(c));
            out.push_back(row);
        }
        return out;
    }
    // The x of the first text piece showing `text`, or NaN.
    static qreal xOf(const RichLook &look, const QString &text) {
        for (const RichPiece &p : look.pieces)
            if (p.kind == RichPiece::Kind::Text && p.text && p.text->text() == text) return p.rect.x();
        return std::nan("");
    }
    // Like xOf, gives NaN for a text that was not laid out. NaN equals nothing, not even itself,
    // so EXPECT_EQ on a missing text fails instead of passing by accident.
    static qreal yOf(const RichLook &look, const QString &text) {
        for (const RichPiece &p : look.pieces)
            if (p.kind == RichPiece::Kind::Text && p.text && p.text->text() == text) return p.rect.y();
        return std::nan("");
    }
};

TEST_F(RichTableTest, CellTextsAndColumnCount) {
    const Json row = Json::array({1234.5, "x", true, nullptr, Json::object()});
    EXPECT_EQ(RichTableBlock::cellText(row, 0), QStringLiteral("1,234.5"));
    EXPECT_EQ(RichTableBlock::cellText(row, 1), QStringLiteral("x"));
    EXPECT_EQ(RichTableBlock::cellText(row, 2), QStringLiteral("true"));
    // Null, an index past the end and a row that is not an array all read as empty text, so ragged
    // rows need no special care.
    EXPECT_EQ(RichTableBlock::cellText(row, 3), QString());
    EXPECT_EQ(RichTableBlock::cellText(row, 9), QString());
    EXPECT_EQ(RichTableBlock::cellText(Json::object(), 0), QString());
    // The larger of the header and the longest row counts: 3 names against 5 cells give 5. In the
    // case below, a string in place of the columns or of a row adds nothing, and the empty row
    // leaves 0.
    EXPECT_EQ(RichTableBlock::columnCount(Json{{"columns", {"a", "b", "c"}}, {"rows", {{1, 2, 3, 4, 5}}}}), 5);
    EXPECT_EQ(RichTableBlock::columnCount(Json{{"columns", "a"}, {"rows", {Json::array(), "x"}}}), 0);
}

TEST_F(RichTableTest, NumericColumns) {
    const char *numeric[] = {"12", "1,234", "R$ 1.234,56", "45%", "3件", "-5", "$12", "€ 3", "12 kg"};
    for (const char *t : numeric) EXPECT_TRUE(RichTableBlock::isNumericText(QString::fromUtf8(t))) << t;
    // A number at the front is not enough: "12 kg" passes above, "12 apples" does not. A lone dash
    // has no digit to go with its sign.
    const char *text[] = {"N/A", "-", "abc", "12 apples", "1e5x"};
    for (const char *t : text) EXPECT_FALSE(RichTableBlock::isNumericText(QString::fromUtf8(t))) << t;

    // Blank text, null and a missing cell do not stop a column from being numeric. The single
    // "N/A" added further down does.
    const Json mixed = Json::array({{12}, {"1,234"}, {"R$ 1.234,56"}, {"45%"}, {"3件"}, {"  "}, {nullptr}, Json::array()});
    EXPECT_TRUE(RichTableBlock::isNumeric(mixed, 0));
    Json withNa = mixed;
    withNa.push_back({"N/A"});
    EXPECT_FALSE(RichTableBlock::isNumeric(withNa, 0));
    EXPECT_FALSE(RichTableBlock::isNumeric(Json::array({{""}, {nullptr}}), 0));  // only blanks
    // A boolean is shown as a word, so it makes the column a text column even beside a number.
    EXPECT_FALSE(RichTableBlock::isNumeric(Json::array({{1}, {true}}), 0));
}

TEST_F(RichTableTest, WidthsSlackAndFreezing) {
    // 10 px of content gets 64; 500 px gets 240
    const Json narrow{{"columns", {"a"}}, {"rows", {{"b"}}}};
    EXPECT_EQ(RichTableBlock::measuredWidths(narrow, 1).front(), 64);
    const Json wide{{"columns", {std::string(120, 'W')}}};
    EXPECT_EQ(RichTableBlock::measuredWidths(wide, 1).front(), 240);
    // rows beyond the 80th are not measured
    Json long80 = rows(81, 1, "x");
    // Index 80 is the 81st row, the first one past the measured range, so its 200 letters leave
    // the column at the minimum of 64.
    long80[80][0] = std::string(200, 'W');
    EXPECT_EQ(RichTableBlock::measuredWidths(Json{{"rows", long80}}, 1).front(), 64);

    // three narrow columns in 420 px share the slack and nothing scrolls
    const RichLook shared = RichTableBlock::layout(context(420), Json{{"columns", {"a", "b", "c"}}, {"rows", {{1, 2, 3}}}});
    EXPECT_FALSE(shared.has(QStringLiteral("rich-table-frozen")));
    EXPECT_FALSE(shared.has(QStringLiteral("rich-table-h")));
    // three wide ones freeze the first column
    const Json wideRows = rows(3, 3, std::string(40, 'W'));
    const RichLook frozen = RichTableBlock::layout(context(420), Json{{"rows", wideRows}});
    EXPECT_TRUE(frozen.has(QStringLiteral("rich-table-frozen")));
    EXPECT_TRUE(frozen.has(QStringLiteral("rich-table-h")));
    // one column wider than the bubble scrolls sideways, unfrozen
    const RichLook single = RichTableBlock::layout(context(200), Json{{"rows", {{std::string(60, 'W')}}}});
    EXPECT_FALSE(single.has(QStringLiteral("rich-table-frozen")));
    EXPECT_TRUE(single.has(QStringLiteral("rich-table-h")));
    // no column: the fallback under the heading
    const RichLook fallback = RichTableBlock::layout(context(300), Json{{"title", "T"}, {"rows", {Json::array()}}, {"fallback", "none"}});
    EXPECT_EQ(fallback.texts, (QStringList{"T", "none"}));
    EXPECT_FALSE(fallback.has(QStringLiteral("rich-table")));
}

TEST_F(RichTableTest, BodyHeightAndRowsInView) {
    // Rows are 34 px high and the body stops growing at 324 px. Five rows take 170 and do not
    // scroll; twenty take 680, which leaves 356 to scroll.
    const RichTableGrid five({"a"}, {"a"}, rows(5, 1), {100}, {false}, false, 100);
    EXPECT_EQ(five.bodyHeight(), 170);
    EXPECT_EQ(five.maxV(), 0);
    const RichTableGrid twenty({"a"}, {"a"}, rows(20, 1), {100}, {false}, false, 100);
    EXPECT_EQ(twenty.bodyHeight(), 324);
    EXPECT_EQ(twenty.maxV(), 20 * 34 - 324);
    EXPECT_EQ(twenty.visibleRows(0), std::make_pair(0, 10));
    // The pair is the first row in view and one past the last. Offset 180 lies inside row 5, which
    // starts at 170; the view ends at 504, inside row 14 (476 to 510), so the end is 15.
    EXPECT_EQ(twenty.visibleRows(34 * 5 + 10), std::make_pair(5, 15));
    const RichTableGrid none({"a"}, {"a"}, Json::array(), {100}, {false}, false, 100);
    EXPECT_EQ(none.bodyHeight(), 0);
    // 1000 rows: only those in view are laid out
    const RichLook big = RichTableBlock::layout(context(300), Json{{"columns", {"a", "b"}}, {"rows", rows(1000, 2)}});
    EXPECT_EQ(big.ids.count(QStringLiteral("rich-table-row")), 10);
    // 36 px of header above the capped body.
    EXPECT_EQ(big.height, 36 + 324);
    // a row given as a map is an empty striped row
    const RichLook odd = RichTableBlock::layout(context(300), Json{{"columns", {"a"}}, {"rows", {Json::object(), {"x"}}}});
    EXPECT_EQ(odd.ids.count(QStringLiteral("rich-table-row")), 2);
}

TEST_F(RichTableTest, FrozenColumnStaysWhileTheRestScrollsAndBothListsMoveTogether) {
    const RichContext ctx = context(420);
    const Json block{{"columns", {"name", "b", "c", "d"}}, {"rows", rows(30, 4, std::string(12, 'W'))}};
    const RichLook before = RichTableBlock::layout(ctx, block);
    ASSERT_TRUE(before.has(QStringLiteral("rich-table-frozen")));
    const QString first = QString(12, u'W') + QStringLiteral("0-0");
    const QString second = QString(12, u'W') + QStringLiteral("0-1");
    const qreal frozenX = xOf(before, first), bodyX = xOf(before, second);
    ASSERT_FALSE(std::isnan(frozenX));
    ASSERT_FALSE(std::isnan(bodyX));

    // sideways: the right part moves, the frozen column does not
    const RichScroll *right = before.scroll(QStringLiteral("rich-table-v"));
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->scroll(QPointF(50, 0)));
    const RichLook sideways = RichTableBlock::layout(ctx, block);
    EXPECT_EQ(xOf(sideways, first), frozenX);
    EXPECT_EQ(xOf(sideways, second), bodyX - 50);

    // down in the frozen column: the other list follows to the same row
    const RichScroll *left = sideways.scroll(QStringLiteral("rich-table-v0"));
    ASSERT_TRUE(left);
    // Three rows of 34 px make 102, well within the 30 * 34 - 324 = 696 that can be scrolled, so
    // nothing is clamped and both offsets must read 102.
    EXPECT_TRUE(left->scroll(QPointF(0, 34 * 3)));
    EXPECT_EQ(ctx.states->tables.value(ctx.key).v0, 102);
    EXPECT_EQ(ctx.states->tables.value(ctx.key).v, 102);
    const RichLook down = RichTableBlock::layout(ctx, block);
    const QString row3first = QString(12, u'W') + QStringLiteral("3-0"), row3second = QString(12, u'W') + QStringLiteral("3-1");
    // A missing cell would give NaN and fail here, so this also shows that both parts laid out row
    // 3.
    EXPECT_EQ(yOf(down, row3first), yOf(down, row3second));
    EXPECT_TRUE(std::isnan(xOf(down, first)));  // row 0 is out of view: not laid out
    // and back up from the right part; both clamp at their ends
    EXPECT_TRUE(down.scroll(QStringLiteral("rich-table-v"))->scroll(QPointF(0, -10000)));
    EXPECT_EQ(ctx.states->tables.value(ctx.key).v0, 0);
    EXPECT_FALSE(RichTableBlock::layout(ctx, block).scroll(QStringLiteral("rich-table-v"))->scroll(QPointF(0, -5)));
}

// A scrolled frame reuses the measured grid; changed cells, columns or width measure again.
TEST_F(RichTableTest, TheMeasuredGridIsKeptOnlyWhileTheTableStaysTheSame) {
    const RichContext ctx = context(420);
    Json block{{"columns", {"name", "n"}}, {"rows", Json::array({Json::array({"a", 1}), Json::array({"b", 2})})}};
    (void)RichTableBlock::layout(ctx, block);
    const auto kept = ctx.states->tableGrids.value(ctx.key);
    ASSERT_TRUE(kept);
    (void)RichTableBlock::layout(ctx, block);
    EXPECT_EQ(ctx.states->tableGrids.value(ctx.key), kept);

    // `shown` is a text the new layout must contain, so a grid that is replaced but still filled
    // with the old cells or names would fail.
    const struct {
        const char *what;
        std::function<void(Json &, qreal &)> change;
        QString shown;
    } cases[] = {
        {"a cell", [](Json &b, qreal &) { b["rows"][0][0] = std::string(30, 'W') + "new"; }, QString(30, u'W') + "new"},
        {"a row", [](Json &b, qreal &) { b["rows"].push_back(Json::array({"c", 3})); }, QStringLiteral("c")},
        {"a column name", [](Json &b, qreal &) { b["columns"][0] = "who"; }, QStringLiteral("who")},
        {"the width", [](Json &, qreal &w) { w = 300; }, QStringLiteral("name")},
    };
    for (const auto &c : cases) {
        Json changed = block;
        qreal width = 420;
        c.change(changed, width);
        // The states stay shared with `ctx`, so this layout meets the grid left by the preceding
        // one and has to replace it.
        RichContext at = ctx.withWidth(width);
        const auto before = ctx.states->tableGrids.value(ctx.key);
        const RichLook look = RichTableBlock::layout(at, changed);
        EXPECT_NE(ctx.states->tableGrids.value(ctx.key), before) << c.what;
        EXPECT_TRUE(look.texts.contains(c.shown)) << c.what;
        // measured like a table never seen
        RichContext fresh = at;
        // Empty states hold no grid, which forces a full measurement to compare with.
        fresh.states = std::make_shared<RichBlockStates>();
        const RichLook first = RichTableBlock::layout(fresh, changed);
        EXPECT_EQ(look.width, first.width) << c.what;
        EXPECT_EQ(look.has(QStringLiteral("rich-table-frozen")), first.has(QStringLiteral("rich-table-frozen"))) << c.what;
        // The 1 stands in the second column, so its x depends on the width measured for the first.
        EXPECT_EQ(xOf(look, QStringLiteral("1")), xOf(first, QStringLiteral("1"))) << c.what;
    }
}

} // namespace
} // namespace zelto::rich::test

namespace zelto::rich::test {
namespace {

TEST_F(RichTableTest, TheWheelScrollsTheTableInAWidgetAndLeavesOtherPlacesToTheParent) {
    Json block{{"type", "table"}, {"columns", {"a", "b"}}, {"rows", Json::array()}};
    // Forty rows take 1360 px against a 324 px body: rows 0 to 9 show at first, and row 12 appears
    // only after scrolling.
    for (int r = 0; r < 40; ++r) block["rows"].push_back({"row" + std::to_string(r), r});
    RichBlocks blocks(3, Json{{"v", 1}, {"blocks", {block, {{"type", "text"}, {"text", "below"}}}}});
    blocks.resize(400, 600);
    blocks.show();
    testing_support::pumpEvents();
    const auto rowShown = [&](const char *text) { return blocks.look().texts.contains(QString::fromLatin1(text)); };
    EXPECT_TRUE(rowShown("row0"));
    EXPECT_FALSE(rowShown("row12"));
    const QPointF onTable(100, 100);
    // A negative vertical angle scrolls down, and 120 is one notch of an ordinary wheel, so this
    // is three notches.
    QWheelEvent down(onTable, blocks.mapToGlobal(onTable), QPoint(), QPoint(0, -120 * 3), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&blocks, &down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_FALSE(rowShown("row0"));
    // Row 12 spans 408 to 442, so with row 0 gone the offset now lies between 84 and 442.
    EXPECT_TRUE(rowShown("row12"));
    // below the table: the parent's to scroll
    const QPointF below(100, blocks.look().height - 4);
    QWheelEvent other(below, blocks.mapToGlobal(below), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&blocks, &other);
    // Qt passes an ignored wheel event on to the parent widget, which is how a surrounding scroll
    // area gets to move.
    EXPECT_FALSE(other.isAccepted());
}

} // namespace
} // namespace zelto::rich::test
