/*
 * Tests the whole column of blocks, from a message's JSON payload to a widget that reacts to
 * clicks. Most tests call a static layout() and inspect the RichLook it returns: its ids show
 * order and identity, its texts show what is visible, and its taps hold rectangles and actions.
 * Larger payloads come from a JSON fixture that also lists the expected ids. The later tests go
 * further, painting a look into an image, building the widget from a Message, and sending real
 * mouse events to see which tap runs.
 */
#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include "zelto/widgets/rich_blocks/media_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "testing/build_paths.h"
#include "testing/fake_launcher.h"
#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace zelto::rich::test {
namespace {

// Returns an independent copy of one named entry. The file is read and parsed anew at each call,
// so a test may change what it gets without touching another test.
Json fixture(const char *name) {
    QFile f(testing_support::fixturePath(QStringLiteral("rich_payloads.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Json::parse(f.readAll().toStdString())[name];
}

// Keeps the order and any duplicates, since both are part of what the column tests compare; ids of
// the column itself and of parts inside a block are dropped.
QStringList blockIds(const RichLook &look) {
    QStringList out;
    for (const QString &id : look.ids)
        if (id.startsWith(QLatin1String("rich-block-"))) out << id;
    return out;
}

// Turns the fixture's id list into the type blockIds() returns, so that one comparison covers
// number, order and spelling.
QStringList expected(const Json &ids) {
    QStringList out;
    for (const Json &id : ids) out << QString::fromStdString(id.get<std::string>());
    return out;
}

class RichBlocksTest : public RichFixture {};

TEST_F(RichBlocksTest, ColumnKeepsMapsInOrderUnderTheirKeys) {
    for (const char *name : {"mixed", "skipped non-maps", "identities", "duplicate ids"}) {
        SCOPED_TRACE(name);
        const Json f = fixture(name);
        const RichLook look = RichBlocks::layout(context(400), 9, f["payload"]);
        EXPECT_EQ(blockIds(look), expected(f["ids"]));
    }
    const RichLook mixed = RichBlocks::layout(context(400), 9, fixture("mixed")["payload"]);
    // The column's own id comes before those of its blocks and joins the message id, 9, with the
    // payload's revision, 3.
    EXPECT_EQ(mixed.ids.first(), QStringLiteral("rich-9-3"));
    // the chart without data shows its fallback as its empty state; a wrong-case type and a block
    // without type show their fallback texts in place of a block
    EXPECT_TRUE(mixed.texts.contains(QStringLiteral("Chart: sales by month")));
    EXPECT_TRUE(mixed.has(QStringLiteral("rich-chart-empty")));
    EXPECT_TRUE(mixed.texts.contains(QStringLiteral("wrong case")));
    EXPECT_TRUE(mixed.texts.contains(QStringLiteral("no type")));
    // The two are the wrong-case type and the block without a type. The chart also shows its
    // fallback text, but as its own empty state, so it must not raise this count.
    EXPECT_EQ(mixed.ids.count(QStringLiteral("rich-fallback")), 2);
    EXPECT_TRUE(mixed.has(QStringLiteral("rich-action-email")));
    EXPECT_TRUE(mixed.has(QStringLiteral("rich-image")));
}

TEST_F(RichBlocksTest, AtMostTwelveBlocks12PixelsApart) {
    const Json payload = fixture("fifteen")["payload"];
    // Gives pairs in display order, with the block itself in `second`.
    const auto blocks = richColumnBlocks(payload);
    ASSERT_EQ(blocks.size(), kMaxRichBlocks);
    // Numbering starts at 0, so the twelfth and last block kept is "block 11", and "block 12" is
    // the first one cut.
    EXPECT_EQ(blocks.last().second["text"], "block 11");
    const RichLook look = RichBlocks::layout(context(400), 1, payload);
    EXPECT_FALSE(look.texts.contains(QStringLiteral("block 12")));
    const RichLook one = RichTextBlock::layout(context(400), payload["blocks"][0]);
    // Works because the blocks are equally high at the same width. Twelve blocks have eleven gaps
    // between them, with none above the first or below the last.
    EXPECT_DOUBLE_EQ(look.height, 12 * one.height + 11 * kRichBlockGap);
}

TEST_F(RichBlocksTest, ColumnIdentityFollowsTheRevision) {
    // A payload without a revision gets the word "null", so the id keeps its three parts. Text
    // goes in without quotes, and a fraction is kept as written.
    EXPECT_EQ(richColumnId(5, Json{{"blocks", Json::array()}}), QStringLiteral("rich-5-null"));
    EXPECT_EQ(richColumnId(5, Json{{"rev", 2}}), QStringLiteral("rich-5-2"));
    EXPECT_EQ(richColumnId(5, Json{{"rev", "b"}}), QStringLiteral("rich-5-b"));
    EXPECT_EQ(richColumnId(5, Json{{"rev", 2.5}}), QStringLiteral("rich-5-2.5"));

    // A card expanded under one revision is collapsed under the next; the same revision keeps it.
    QStringList lines;
    // Nine lines make the body long enough for the card to be collapsed and to offer its toggle.
    for (int i = 0; i < 9; ++i) lines << QStringLiteral("line");
    Json payload = {{"rev", 1}, {"blocks", {{{"type", "action"}, {"id", "a"}, {"email", {{"body", lines.join(u'\n').toStdString()}}}}}}};
    // One context serves the three layouts. The toggle leaves its state behind outside the look,
    // and a later layout with the same context has to find it again.
    RichContext ctx = context(400);
    const RichLook before = RichBlocks::layout(ctx, 5, payload);
    ASSERT_NE(before.tap(QStringLiteral("rich-email-toggle")), nullptr);
    // No page is needed, as the toggle changes state and opens nothing. The existing look stays as
    // it was; the change shows in the next layout.
    before.tap(QStringLiteral("rich-email-toggle"))->run(nullptr);
    const RichLook expanded = RichBlocks::layout(ctx, 5, payload);
    EXPECT_TRUE(expanded.texts.contains(QStringLiteral("Collapse")));
    // The column id goes from rich-5-1 to rich-5-2 while message, block id and context stay the
    // same, so the revision alone accounts for the card being collapsed again.
    payload["rev"] = 2;
    EXPECT_TRUE(RichBlocks::layout(ctx, 5, payload).texts.contains(QStringLiteral("Show all")));
}

// Wrong types, missing fields, empty lists, huge numbers and deep nesting lay out (and paint) without failing.
TEST_F(RichBlocksTest, HostilePayloadsLayOutAndPaint) {
    for (const char *name : {"wrong types", "missing fields", "empty lists", "huge numbers", "deep nesting"}) {
        SCOPED_TRACE(name);
        for (const RichPalette *pal : {&RichPalette::light(), &RichPalette::dark()}) {
            const RichLook look = RichBlocks::layout(context(320, *pal), 3, fixture(name)["payload"]);
            EXPECT_GT(look.height, 0);
            // The cap of 4,000 keeps a very tall look from asking for a huge image; what lies
            // below is clipped. The added 1 makes up for the fraction lost in the cast.
            QImage img(320, std::min(4000, static_cast<int>(look.height) + 1), QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            paintRichLook(p, look, nullptr);
        }
    }
    const RichLook huge = RichBlocks::layout(context(320), 3, fixture("huge numbers")["payload"]);
    // Absurd numbers must not cost the reader the rest of the content: both texts are still there.
    EXPECT_TRUE(huge.texts.contains(QStringLiteral("a")));
    EXPECT_TRUE(huge.texts.contains(QStringLiteral("b")));
}

TEST_F(RichBlocksTest, FrameShowsTheHeadingOnlyWhenThereIsOne) {
    const RichLook body = RichFallbackText::layout(context(300), QStringLiteral("body"));
    const RichLook bare = RichBlockFrame::layout(context(300), QString(), body);
    // With neither heading nor trailing part the frame adds no height, not even the gap.
    EXPECT_EQ(bare.height, body.height);
    EXPECT_EQ(bare.texts, QStringList{QStringLiteral("body")});
    const RichLook framed = RichBlockFrame::layout(context(300), QStringLiteral("Heading"), body);
    EXPECT_EQ(framed.texts, (QStringList{QStringLiteral("Heading"), QStringLiteral("body")}));
    // The extra height is the 6 px gap plus the heading's own line, hence strictly more than 6.
    EXPECT_GT(framed.height, body.height + 6);
    const RichLook badge = RichFallbackText::layout(context(60), QStringLiteral("LIVE"));
    // A trailing part is shown even when the heading is empty, and it comes before the body in the
    // texts.
    const RichLook withTrailing = RichBlockFrame::layout(context(300), QString(), body, &badge);
    EXPECT_EQ(withTrailing.texts, (QStringList{QStringLiteral("LIVE"), QStringLiteral("body")}));
}

// A framed text block painted in both palettes: the text's colour, the
// heading and the link's accent are where the look puts them.
TEST_F(RichBlocksTest, TextBlockPaintsInThePaletteColours) {
    // The full-block characters fill their cells, which gives large areas of the pure text colour;
    // thin letters would be mostly antialiased pixels that match no palette colour.
    const Json block = {{"type", "text"}, {"title", "Summary"}, {"text", "██████ https://example.test/xx"}};
    for (const RichPalette *pal : {&RichPalette::light(), &RichPalette::dark()}) {
        SCOPED_TRACE(pal->isDark ? "dark" : "light");
        const RichLook look = RichTextBlock::layout(context(360, *pal), block);
        ASSERT_NE(look.tap(QStringLiteral("rich-text-link")), nullptr);
        QImage img(360, static_cast<int>(look.height) + 2, QImage::Format_ARGB32);
        img.fill(pal->background);
        QPainter p(&img);
        paintRichLook(p, look, nullptr);
        // The painter has to finish before the pixels are read.
        p.end();
        int primary = 0, accent = 0;
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
        };
        // Accent pixels count only inside the link's rectangle, which ties the colour to the place
        // where a tap would work.
        const QRectF link = look.tap(QStringLiteral("rich-text-link"))->rect;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (near(c, pal->textPrimary)) ++primary;
                if (near(c, pal->accent) && link.contains(x, y)) ++accent;
            }
        EXPECT_GT(primary, 200);  // the heading and the full blocks
        EXPECT_GT(accent, 20);    // the link
        // The heading comes first, the body 6 px under it.
        EXPECT_EQ(look.texts.first(), QStringLiteral("Summary"));
    }
}

TEST_F(RichBlocksTest, BuildRichBlocksOnlyForRenderablePayloads) {
    Message m;
    m.id = 44;
    // A message without a rich payload gives null, so a caller has to check before using the
    // widget.
    EXPECT_EQ(buildRichBlocks(m), nullptr);
    // This payload says v 2 and its text block has no text. The next one has neither trait and
    // does give a widget.
    m.richRaw = SharedJson(Json{{"v", 2}, {"blocks", {{{"type", "text"}}}}});
    EXPECT_EQ(buildRichBlocks(m), nullptr);
    m.richRaw = SharedJson(Json{{"rev", 7}, {"blocks", {{{"type", "text"}, {"text", "hello"}}}}});
    // The raw pointer belongs to the caller, as no parent was passed; the unique_ptr takes it
    // over.
    std::unique_ptr<RichBlocks> w(buildRichBlocks(m));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("rich-44-7"));
    // The height depends on the width because text wraps, so the width is chosen first and the
    // height asked for it.
    w->resize(300, w->heightForWidth(300));
    w->show();
    EXPECT_TRUE(w->look().texts.contains(QStringLiteral("hello")));
}

// Taps of one identity (the links of a text, the buttons of like blocks): a click
// runs the one under the pointer, and the ripple is drawn on the one held down.
TEST_F(RichBlocksTest, ClickRunsTheTapUnderThePointer) {
    // A row gives the blocks, the tap id they share and one outcome per tap in layout order. An
    // empty outcome stands for a tap that has no action.
    struct Case {
        const char *name;
        Json blocks;
        const char *id;
        QStringList outcomes;  // what a click on each tap of `id` opens, in order
    };
    const Json fileBlock = {{"type", "file"}, {"url", "https://h.test/b.zip"}};
    const Case cases[] = {
        {"two links of a text", {{{"type", "text"}, {"text", "see https://a.test/x or https://b.test/y"}}},
         "rich-text-link", {"open https://a.test/x", "open https://b.test/y"}},
        {"two action blocks",
         {{{"type", "action"}, {"link", {{"url", "https://a.test/x"}}}},
          {{"type", "action"}, {"link", {{"url", "https://b.test/y"}}}}},
         "rich-action-open", {"open https://a.test/x", "open https://b.test/y"}},
        {"two file blocks, the first without url", {{{"type", "file"}, {"name", "a.zip"}}, fileBlock},
         "rich-file-open", {"", "page https://h.test/b.zip"}},
    };
    testing_support::FakeLauncher launcher;
    framework::Navigator nav;
    nav.resize(800, 600);
    // Serves as parent for the widgets below, and is the navigator's base page, so a depth above 1
    // means that a click opened something.
    auto *page = new QWidget;
    framework::detach(nav.push(page));
    nav.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives on the stack although it has a parent: it is destroyed at the end of the pass,
        // before the page, and takes itself off the page's list of children.
        RichBlocks blocks(9, Json{{"blocks", c.blocks}}, page);
        blocks.resize(400, blocks.heightForWidth(400));
        blocks.show();
        // The rectangles are picked by id, so several entries are expected; matching by id alone
        // would run the first of them for any click.
        std::vector<QRectF> rects;
        for (const RichTap &t : blocks.look().taps)
            if (t.id == QLatin1String(c.id)) rects.push_back(t.rect);
        ASSERT_EQ(rects.size(), static_cast<size_t>(c.outcomes.size()));
        for (size_t i = 0; i < rects.size(); ++i) {
            SCOPED_TRACE(i);
            // Calls and pages of the previous click are cleared, otherwise they would be counted
            // as the outcome of this one.
            launcher.calls.clear();
            while (nav.depth() > 1) nav.pop();
            testing_support::pumpEvents();
            const QPoint centre = rects[i].center().toPoint();
            // the ripple: a point just inside each tap's left edge darkens only on the one held
            const auto edges = [&] {
                // Renders the widget afresh, so a ripple that has just begun is in the picture.
                const QImage shot = blocks.grab().toImage();
                QList<QRgb> out;
                for (const QRectF &r : rects) out << shot.pixel(QPointF(r.left() + 3, r.center().y()).toPoint());
                return out;
            };
            // Taken before the press, as the comparison is against this tap's own earlier pixels
            // and not against a fixed colour.
            const QList<QRgb> before = edges();
            QTest::mousePress(&blocks, Qt::LeftButton, {}, centre);
            const QList<QRgb> held = edges();
            // A tap without an action must show no ripple either, so for it the pixels have to
            // stay unchanged on the whole row of taps.
            const bool live = !c.outcomes[i].isEmpty();
            for (size_t j = 0; j < rects.size(); ++j)
                EXPECT_EQ(held[j] != before[j], live && j == i) << "ripple on tap " << j;
            // The action is checked only after this, since press and release at the same point
            // together make the click.
            QTest::mouseRelease(&blocks, Qt::LeftButton, {}, centre);
            testing_support::pumpEvents();
            QStringList outcome = launcher.calls;
            // Web links are recorded by the launcher, but a file that cannot be viewed opens a
            // page. Both are brought into one list, with the page named by its block's address.
            if (auto *f = dynamic_cast<RichFileFallbackScreen *>(nav.currentPage()))
                outcome << QStringLiteral("page ") + QString::fromStdString(f->block().value("url", ""));
            // Joining also catches a click that sets off two actions, which would show as two
            // entries with a comma between them.
            EXPECT_EQ(outcome.join(u','), c.outcomes[i]);
        }
    }
}

} // namespace
} // namespace zelto::rich::test
