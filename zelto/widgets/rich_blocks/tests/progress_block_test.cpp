/*
 * Checks the progress block's label, its percentage and the bar in its three modes: a given
 * percentage, an estimate from elapsed time, and a moving shimmer. Time comes from a fake clock
 * that the tests advance by hand, so positions can be worked out exactly. The bar is a piece with
 * its own paint function; filled() and bandCentre() paint it into an image and measure the middle
 * row. Painting the same look again after moving the clock shows whether the bar reads the time
 * when painted or keeps the value from layout.
 */
#include "zelto/widgets/rich_blocks/progress_block.h"

#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "platform/reduced_motion.h"

#include <QImage>
#include <QPainter>

namespace zelto::rich::test {
namespace {

class RichProgressTest : public RichFixture {
protected:
    // The clock is installed before a test builds a look, and reduced motion is set explicitly so
    // that the machine's own setting cannot change the outcome.
    void SetUp() override {
        RichFixture::SetUp();
        framework::Clock::install(&clock);
        platform::setReducedMotionForTesting(false);
    }
    // Undoes SetUp in reverse. nullopt removes the override, where `false` would keep forcing
    // motion on, and the clock must be uninstalled while the member it points to still exists.
    void TearDown() override {
        platform::setReducedMotionForTesting(std::nullopt);
        framework::Clock::install(nullptr);
        RichFixture::TearDown();
    }
    // The bar's piece of a look.
    static const RichPiece *bar(const RichLook &look) {
        // The first painted piece counts as the bar, and null means the look has none, which the
        // state test relies on.
        for (const RichPiece &p : look.pieces)
            if (p.kind == RichPiece::Kind::Paint) return &p;
        return nullptr;
    }
    // The x of the brightest accent column along the middle of the bar, painted now.
    static int bandCentre(const RichPiece &piece) {
        QImage img(piece.rect.size().toSize() + QSize(0, 0), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        piece.paint(p, QRectF(QPointF(0, 0), piece.rect.size()), nullptr);
        p.end();
        int best = -1, bestBlue = -1;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, img.height() / 2);
            // On white this is 0, and it grows with the share of the accent. The comparison is
            // strict, so the leftmost of equal columns wins, and a bar without a band gives 0.
            const int blue = c.blue() - c.red();
            if (blue > bestBlue) {
                bestBlue = blue;
                best = x;
            }
        }
        return best;
    }
    // Gives the filled share of the bar's width. Only pixels of exactly the accent colour count,
    // so a partly covered pixel at the end of the fill is left out; the tests allow 0.02 for that.
    static qreal filled(const RichPiece &piece) {
        QImage img(piece.rect.size().toSize(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        piece.paint(p, QRectF(QPointF(0, 0), piece.rect.size()), nullptr);
        p.end();
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, img.height() / 2) == RichPalette::light().accent) ++n;
        return static_cast<qreal>(n) / img.width();
    }
    // A fixed start of 1,000,000 s, which is also a whole number (625,000) of the 1,600 ms shimmer
    // periods.
    framework::FakeClock clock{QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC)};
};

TEST_F(RichProgressTest, LabelLookupByLanguage) {
    struct Case {
        const char *lang;
        Json label;
        const char *kind;
        const char *want;
    };
    // The rows cover the order of lookup: for "ja" the key "jp" comes before "ja", a language
    // without an entry falls back to "en", and a number is shown as text. A label that is no map
    // gives the phrase for the kind, and an empty label for "poll" ends at "Working…".
    const Case cases[] = {
        {"ja", {{"jp", "JP"}, {"ja", "JA"}, {"en", "EN"}}, "", "JP"},
        {"ja", {{"ja", "分析中"}, {"en", "Analyzing"}}, "", "分析中"},
        {"pt", {{"ja", "分析中"}, {"en", "Analyzing"}}, "", "Analyzing"},
        {"pt", {{"pt", "Analisando"}, {"en", "Analyzing"}}, "", "Analisando"},
        {"en", {{"en", 5}}, "", "5"},
        {"pt", Json(), "chart", "Montando gráfico…"},
        {"ja", "not a map", "search", "検索しています…"},
        {"en", {{"en", ""}}, "poll", "Working…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lang << " " << c.label.dump());
        // The language is application state that progressLabel() reads by itself, so it has to be
        // set before the call.
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(progressLabel(Json{{"label", c.label}, {"kind", c.kind}}), QString::fromUtf8(c.want));
    }
}

TEST_F(RichProgressTest, StatePercentageEstimateAndAnnouncement) {
    EXPECT_EQ(RichProgressBlock::state(Json::object()), QStringLiteral("running"));
    // Percentages are held within 0 to 100, and text is accepted if it is a number. Anything else
    // gives nullopt, not 0, so that "unknown" stays distinct from "not begun".
    EXPECT_EQ(RichProgressBlock::pct(Json{{"pct", 140}}), 100);
    EXPECT_EQ(RichProgressBlock::pct(Json{{"pct", -5}}), 0);
    EXPECT_EQ(RichProgressBlock::pct(Json{{"pct", "37.6"}}), 37.6);
    EXPECT_EQ(RichProgressBlock::pct(Json{{"pct", "x"}}), std::nullopt);
    // The estimate needs both a duration and a start, and a given percentage takes precedence over
    // it.
    EXPECT_FALSE(RichProgressBlock::etaMode(Json{{"eta_s", 120}}));
    EXPECT_TRUE(RichProgressBlock::etaMode(Json{{"eta_s", 120}, {"started_at", 5}}));
    EXPECT_FALSE(RichProgressBlock::etaMode(Json{{"eta_s", 120}, {"started_at", 5}, {"pct", 1}}));
    EXPECT_EQ(RichProgressBlock::announcement(Json{{"kind", "search"}, {"pct", 40}}), QStringLiteral("Searching… 40%"));
    // The space after the label stays when there is no percentage.
    EXPECT_EQ(RichProgressBlock::announcement(Json{{"kind", "search"}}), QStringLiteral("Searching… "));

    // The label rounds 37.6 to 38 %, while the bar is measured against the unrounded 0.376. A
    // known percentage also needs no animation.
    const RichLook look = RichProgressBlock::layout(context(300), Json{{"pct", "37.6"}, {"title", "Import"}});
    EXPECT_EQ(look.ids.first(), QStringLiteral("rich-progress-running"));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("38%")));
    EXPECT_EQ(look.liveRegions, QStringList{QStringLiteral("Working… 38%")});
    ASSERT_TRUE(bar(look));
    EXPECT_NEAR(filled(*bar(look)), 0.376, 0.02);
    EXPECT_TRUE(look.animations.empty());
    // other states: no bar, no percentage, steps stay; nine steps show eight
    Json steps = Json::array();
    for (int i = 0; i < 9; ++i) steps.push_back({{"label", "s" + std::to_string(i)}, {"state", i == 0 ? "done" : "pending"}});
    // One entry is a string in place of a map; the count of eight below has to hold with it in the
    // list.
    steps[1] = "not a map";
    for (const char *state : {"done", "error", "queued"}) {
        SCOPED_TRACE(state);
        const RichLook other = RichProgressBlock::layout(context(300), Json{{"state", state}, {"pct", 40}, {"steps", steps}});
        EXPECT_EQ(other.ids.first(), QStringLiteral("rich-progress-") + QString::fromLatin1(state));
        EXPECT_FALSE(bar(other));
        EXPECT_FALSE(other.texts.contains(QStringLiteral("40%")));
        EXPECT_EQ(other.ids.count(QStringLiteral("rich-progress-step")), 8);
        // The live region still announces the percentage although the visible text drops it.
        EXPECT_EQ(other.liveRegions, QStringList{QStringLiteral("Working… 40%")});
    }
}

TEST_F(RichProgressTest, EstimateFollowsTheClockAndStopsAt95) {
    const double now = clock.wallMicros() / 1e6;
    // Started 60 s ago out of 120 s gives 0.5. The same look is painted again after 30 s, 90 / 120
    // = 0.75, and after 3 more minutes, where 270 / 120 is held at 0.95. The bar therefore reads
    // the clock on painting.
    const RichLook look = RichProgressBlock::layout(context(300), Json{{"eta_s", 120}, {"started_at", now - 60}});
    ASSERT_TRUE(bar(look));
    EXPECT_TRUE(look.has(QStringLiteral("rich-progress-eta")));
    EXPECT_NEAR(filled(*bar(look)), 0.5, 0.02);
    clock.advance(std::chrono::seconds(30));
    EXPECT_NEAR(filled(*bar(look)), 0.75, 0.02);
    clock.advance(std::chrono::minutes(3));
    EXPECT_NEAR(filled(*bar(look)), 0.95, 0.02);
    // reduced motion: the value of the last rebuild
    platform::setReducedMotionForTesting(true);
    // At layout 60 of 600 s have passed, a tenth. A further 120 s would take a live bar to 0.3,
    // but under reduced motion the painted value must not change until the next layout.
    const RichLook still = RichProgressBlock::layout(context(300), Json{{"eta_s", 600}, {"started_at", clock.wallMicros() / 1e6 - 60}});
    const qreal at = filled(*bar(still));
    clock.advance(std::chrono::seconds(120));
    EXPECT_EQ(filled(*bar(still)), at);
}

TEST_F(RichProgressTest, ShimmerMovesOnTheClockAndStandsStillUnderReducedMotion) {
    EXPECT_EQ(RichProgressBlock::shimmerValue(0), 0);
    // The argument is in milliseconds and the period is 1,600, so 800 is halfway and 1,600 starts
    // again at 0.
    EXPECT_EQ(RichProgressBlock::shimmerValue(800), 0.5);
    EXPECT_EQ(RichProgressBlock::shimmerValue(1600), 0);
    const auto [left, band] = RichProgressBlock::shimmerBand(0.3, 200);
    // The band is 0.35 of the width, 70 of 200, and travels from just outside the left edge to the
    // right edge, 270 in total. At 0.3 its left side is at -70 + 81 = 11.
    EXPECT_DOUBLE_EQ(left, -70 + 270 * 0.3);
    EXPECT_DOUBLE_EQ(band, 70);

    const RichContext ctx = context(324);
    const Json block{{"kind", "search"}, {"eta_s", 120}};  // no start: the shimmer
    const RichLook look = RichProgressBlock::layout(ctx, block);
    ASSERT_TRUE(look.has(QStringLiteral("rich-progress-indeterminate")));
    ASSERT_EQ(look.animations.size(), 1u);
    EXPECT_TRUE(look.animations.front()());
    clock.advance(std::chrono::milliseconds(400));  // a quarter period: the band has come in
    const int start = bandCentre(*bar(look));
    // The bar is 300 wide and the band 105. At a quarter period the left side is at 75 - 78.75 =
    // -3.75, and half a band further puts the centre near 48.
    EXPECT_NEAR(start, 300 * 0.25 - 105 * 0.75 + 52, 4);
    clock.advance(std::chrono::milliseconds(400));
    const int later = bandCentre(*bar(look));
    // Another quarter of the 405 px travel is 101.25 px.
    EXPECT_NEAR(later - start, 101, 4);
    // a rebuild keeps the animation's phase
    EXPECT_EQ(bandCentre(*bar(RichProgressBlock::layout(ctx, block))), later);

    platform::setReducedMotionForTesting(true);
    const RichLook still = RichProgressBlock::layout(ctx, block);
    EXPECT_TRUE(still.animations.empty());
    const int at = bandCentre(*bar(still));
    // A running band would move by about 177 px in this time, far more than rounding could hide.
    clock.advance(std::chrono::milliseconds(700));
    EXPECT_EQ(bandCentre(*bar(still)), at);
    const auto [l3, b3] = RichProgressBlock::shimmerBand(0.3, 300);
    // The still band rests at 0.3 of its travel: -105 + 405 * 0.3 = 16.5, plus half of 105, gives
    // a centre near 69.
    EXPECT_NEAR(at, l3 + b3 / 2, 3);
}

} // namespace
} // namespace zelto::rich::test
