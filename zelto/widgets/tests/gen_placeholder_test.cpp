/*
 * Checks the placeholder shown while an image, a technical drawing or a 3D model is generated: its
 * percentage, times, headline, tip, size, shared redraw timer and accessible name. The results
 * follow from a phase, a JSON meta, a start time and a maximum width, compared with the current
 * time, which the fixture takes from a fake clock. Pure calculations are called directly; the rest
 * builds widgets, moves the clock and runs the pending events. GenTicker is one shared object, so
 * a test has to leave it without listeners.
 */
#include "zelto/widgets/gen_placeholder.h"

#include "zelto/l10n/tests/language_fixture.h"

#include "testing/fixtures.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QEvent>

#include <cmath>
#include <limits>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

class GenPlaceholderTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        framework::Clock::install(&clock);
    }
    void TearDown() override {
        // The framework was given a pointer to a member of this fixture, so it must be taken out
        // before the fixture is destroyed.
        framework::Clock::install(nullptr);
        LanguageRestoringTest::TearDown();
    }
    qint64 nowMs() const { return clock.wallMicros() / 1000; }
    // Fields of a run of `phase` that started `elapsedMs` ago.
    GenPlaceholder::Fields running(const char *phase, qint64 elapsedMs, Json meta = Json::object()) const {
        // The start lies in the past by elapsedMs, and 360 is the maximum width.
        return {QString::fromLatin1(phase), std::move(meta), nowMs() - elapsedMs, 360};
    }
    // Events are pumped after the clock moves, so that repaints requested by a tick are delivered
    // before the caller checks them.
    void advance(std::chrono::milliseconds d) {
        clock.advance(d);
        pumpEvents();
    }

    framework::FakeClock clock;
};

// Counts the paints a widget gets.
class PlaceholderPaintCounter : public QObject {
public:
    explicit PlaceholderPaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widget still paints.
        return false;
    }
};

TEST(GenPlaceholderMathTest, PercentTakesTheServersNumberElseTheCappedEstimate) {
    struct Case {
        Json meta;
        const char *phase;
        double elapsed;
        int expected;
    };
    // Without a usable percent the result is elapsed time over the estimate, which is 21 s for an
    // image, 14 s for dxf and 46 s for model3d: 10 / 21 is 47.6 percent, so 48. An estimate given
    // as a string is accepted (1 / 20 gives 5), but a percent given as a string is not. A negative
    // elapsed time gives 0. A server's number may reach 100, while the estimate alone stops at 95.
    const Case cases[] = {
        {{{"percent", 150}}, "image", 0, 100},
        {{{"percent", 1e300}}, "image", 0, 100},
        {{{"percent", 49.5}}, "image", 0, 50},         // halves away from zero
        {{{"percent", 0.4}}, "image", 99, 0},
        {{{"percent", 0}}, "image", 99, 0},
        {{{"percent", -5}}, "image", 10, 48},          // ignored: the estimate, 10 / 21
        {{{"percent", "50"}}, "image", 10, 48},        // not a number
        {{{"percent", true}}, "image", 10, 48},
        {{{"percent", nullptr}}, "image", 10, 48},
        {Json::array({1, 2}), "image", 10, 48},         // no map at all
        {Json::object(), "image", 30, 95},              // the estimate stops at 95
        {Json::object(), "dxf", 7, 50},
        {Json::object(), "model3d", 23, 50},
        {Json::object(), "video", 10.5, 50},            // another phase counts as an image
        {{{"eta_seconds", 0}}, "dxf", 7, 50},           // below 1: not given
        {{{"eta_seconds", "20"}}, "image", 1, 5},
        {{{"eta_seconds", 200}}, "image", 1, 1},        // 0.5 rounds up
        {{{"eta_seconds", 1e30}}, "image", 10, 48},     // beyond 64 bits: not given
        {Json::object(), "image", -50, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GenPlaceholder::percent(c.meta, QString::fromLatin1(c.phase), c.elapsed), c.expected)
            << c.meta.dump() << " " << c.phase << " " << c.elapsed;
}

TEST(GenPlaceholderMathTest, FmtSecsRoundsHalvesAwayAndHasNoHourUnit) {
    // Rounding to whole seconds comes before the split into minutes, so 59.5 becomes 60 and prints
    // as 1m00s instead of 60s. Negative values and NaN give 0s, and 3720 stays 62m00s.
    const std::pair<double, const char *> cases[] = {
        {0, "0s"},           {0.4, "0s"},         {0.5, "1s"},        {45, "45s"},
        {59.4, "59s"},       {59.5, "1m00s"},     {65, "1m05s"},      {600, "10m00s"},
        {3720, "62m00s"},    {-3, "0s"},          {-0.5, "0s"},       {std::nan(""), "0s"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(GenPlaceholder::fmtSecs(seconds), QString::fromLatin1(text)) << seconds;
    for (const double huge : {1e300, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(GenPlaceholder::fmtSecs(huge).endsWith(QLatin1String("00s"))) << huge;
}

// Each phase just below and just above its "almost there" and stalled limits,
// with the defaults and with the meta's own times.
TEST_F(GenPlaceholderTest, EachPhaseChangesStateJustPastItsLimits) {
    struct Case {
        const char *phase;
        Json meta;
        qint64 elapsedMs;
        bool almost, stalled;
        const char *headline;
    };
    const Json own{{"eta_seconds", 10}, {"timeout_seconds", 20}};
    // The "almost there" cases lie 1 ms on each side of 1.35 times the estimate: 21 s gives 28350,
    // 14 s gives 18900, 46 s gives 62100, and the 10 s in `own` gives 13500. The stalled limit is
    // separate, 185, 240 and 1080 s or the meta's timeout, and is exclusive: 185000 is not
    // stalled, 185001 is. A stalled run keeps its `almost` flag.
    const Case cases[] = {
        {"image", {}, 28349, false, false, "Generating the image"},
        {"image", {}, 28351, true, false, "Generating the image"},
        {"image", {}, 185000, true, false, "Generating the image"},
        {"image", {}, 185001, true, true, "Still generating the image"},
        {"dxf", {}, 18899, false, false, "Generating the technical drawing"},
        {"dxf", {}, 18901, true, false, "Generating the technical drawing"},
        {"dxf", {}, 240000, true, false, "Generating the technical drawing"},
        {"dxf", {}, 241000, true, true, "Still generating the technical drawing"},
        {"model3d", {}, 62099, false, false, "Generating the 3D model"},
        {"model3d", {}, 62101, true, false, "Generating the 3D model"},
        {"model3d", {}, 1080000, true, false, "Generating the 3D model"},
        {"model3d", {}, 1080001, true, true, "Still generating the 3D model"},
        {"image", own, 13499, false, false, "Generating the image"},
        {"image", own, 13501, true, false, "Generating the image"},
        {"image", own, 20001, true, true, "Still generating the image"},
        {"video", {}, 185001, true, true, "Still generating the image"},
    };
    for (const Case &c : cases) {
        // {} in the table is a null Json, so it is turned into the empty object that a run without
        // meta has.
        GenPlaceholder p(running(c.phase, c.elapsedMs, c.meta.is_null() ? Json::object() : c.meta));
        const GenPlaceholderView v = p.current();
        EXPECT_EQ(v.almost, c.almost) << c.phase << " " << c.elapsedMs;
        EXPECT_EQ(v.stalled, c.stalled) << c.phase << " " << c.elapsedMs;
        EXPECT_EQ(v.headline, QString::fromUtf8(c.headline)) << c.phase << " " << c.elapsedMs;
        EXPECT_FALSE(v.failed);
    }
}

TEST_F(GenPlaceholderTest, TimesProgressTipsAndFailures) {
    // 10 s of 21 s is 48 percent. Twenty seconds later 30 / 21 is over the 95 cap, and 30 s is
    // past 28.35 s, so "almost there" takes the place of the estimate.
    GenPlaceholder image(running("image", 10000));
    EXPECT_EQ(image.current().progress, 48);
    EXPECT_EQ(image.current().times, QStringLiteral("~21s · 10s"));
    EXPECT_EQ(image.current().tip, QStringLiteral("Estimated from how long this engine took on previous runs · time elapsed"));
    advance(std::chrono::seconds(20));
    EXPECT_EQ(image.current().progress, 95);
    EXPECT_EQ(image.current().times, QStringLiteral("almost there · 30s"));

    // Without a start the run starts at every redraw.
    GenPlaceholder unstarted({QStringLiteral("dxf"), Json::object(), 0, 360});
    advance(std::chrono::seconds(5));
    EXPECT_EQ(unstarted.current().times, QStringLiteral("~14s · 0s"));
    EXPECT_EQ(unstarted.current().progress, 0);
    EXPECT_EQ(unstarted.current().tip, QStringLiteral("Default estimate — this engine has no history yet · time elapsed"));

    // The sample count arrives as a string and is used all the same; 90 s replaces the default
    // estimate of 46 s.
    GenPlaceholder measured(running("model3d", 0, {{"eta_source", "history"}, {"eta_samples", "7"}, {"eta_seconds", 90}}));
    EXPECT_EQ(measured.current().tip, QStringLiteral("Estimated from the median of 7 previous runs of this engine · time elapsed"));
    EXPECT_EQ(measured.current().times, QStringLiteral("~1m30s · 0s"));

    struct Failure {
        const char *phase;
        Json reason;
        const char *headline, *shown, *key;
    };
    // An empty or null reason falls back to advice that depends on the phase, text is trimmed, and
    // a number is shown as its digits.
    const Failure failures[] = {
        {"image", "", "I could not generate the image", "Try again, or describe the image a different way.",
         "gen-placeholder-image-error"},
        {"dxf", "  units missing \n", "I could not generate the technical drawing", "units missing",
         "gen-placeholder-dxf-error"},
        {"model3d", nullptr, "I could not generate the 3D model", "Try again, or describe the part a different way.",
         "gen-placeholder-model3d-error"},
        {"model3d", 42, "I could not generate the 3D model", "42", "gen-placeholder-model3d-error"},
    };
    for (const Failure &f : failures) {
        // Long past every limit: a failure is neither "almost there" nor stalled.
        GenPlaceholder p(running(f.phase, 5000000, {{"state", "error"}, {"reason", f.reason}, {"percent", 30}}));
        const GenPlaceholderView v = p.current();
        EXPECT_TRUE(v.failed);
        EXPECT_FALSE(v.almost || v.stalled) << f.phase;
        EXPECT_EQ(v.headline, QString::fromUtf8(f.headline));
        EXPECT_EQ(v.reason, QString::fromUtf8(f.shown));
        EXPECT_EQ(p.objectName(), QString::fromLatin1(f.key));
    }
}

// In every language the texts are filled: no placeholder is left in braces.
TEST_F(GenPlaceholderTest, EveryLanguageFillsItsTexts) {
    const Json measured{{"eta_source", "history"}, {"eta_samples", 5}};
    for (const char *lang : {"pt", "ja", "en", "tl", "zh", "vi", "es"}) {
        AppLang::code().set(QString::fromLatin1(lang));
        for (const char *phase : {"image", "dxf", "model3d"})
            for (const Json &meta : {Json::object(), measured, Json{{"state", "error"}}}) {
                // compute takes the current time as an argument, so no widget is needed; the start
                // equals it, so 0 s have passed.
                const GenPlaceholderView v = GenPlaceholder::compute({QString::fromLatin1(phase), meta, nowMs(), 360}, nowMs());
                for (const QString &text : {v.headline, v.times, v.reason, v.tip}) {
                    // This holds for the reason too, even when the meta reports no error.
                    EXPECT_FALSE(text.isEmpty()) << lang << " " << phase;
                    EXPECT_FALSE(text.contains(QLatin1Char('{'))) << lang << " " << phase << " " << text.toStdString();
                }
            }
    }
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(GenPlaceholder::compute({QStringLiteral("dxf"), measured, nowMs(), 360}, nowMs()).tip,
              QStringLiteral("Tempo estimado pela mediana de 5 gerações anteriores deste motor · tempo decorrido"));
}

TEST_F(GenPlaceholderTest, SizeFollowsTheResultsAspectRatio) {
    struct Case {
        const char *phase;
        Json meta;
        double maxWidth;
        QSize hint;
    };
    // At a height of 360 the width follows the ratio: 1024 by 512 gives 720 by 360, and a maximum
    // width of 500 brings it down to 500 by 250. A zero or negative side makes the shape square. 1
    // by 100000 would be 0.0036 wide and is raised to 1. model3d ignores the ratio.
    const Case cases[] = {
        {"image", {{"width", 1024}, {"height", 512}}, 1000, {720, 360}},
        {"image", {{"width", 1024}, {"height", 512}}, 500, {500, 250}},
        {"dxf", {{"width", 0}, {"height", 512}}, 1000, {360, 360}},
        {"image", {{"width", "800"}, {"height", -3}}, 200, {200, 200}},
        {"image", {{"width", 1}, {"height", 100000}}, 1000, {1, 360}},  // a sliver, never zero wide
        {"model3d", {{"width", 1024}, {"height", 512}}, 1000, {156, 156}},  // the circle and its shadow
    };
    for (const Case &c : cases) {
        GenPlaceholder p({QString::fromLatin1(c.phase), c.meta, nowMs(), c.maxWidth});
        EXPECT_EQ(p.sizeHint(), c.hint) << c.phase << " " << c.meta.dump() << " " << c.maxWidth;
        EXPECT_EQ(p.objectName(), QStringLiteral("gen-placeholder-%1-loading").arg(QLatin1String(c.phase)));
    }
    GenPlaceholder failed3d({QStringLiteral("model3d"), {{"state", "error"}}, nowMs(), 400});
    EXPECT_GT(failed3d.sizeHint().height(), 156);  // the reason under the circle
}

// One shared timer for all live placeholders: a failed one leaves it and
// stops redrawing, one that recovers joins again, and disposal leaves it.
TEST_F(GenPlaceholderTest, AllLivePlaceholdersShareOneTickThatFailureAndDisposalLeave) {
    // Fails if an earlier test left a live placeholder behind, which would upset the counts below.
    ASSERT_EQ(GenTicker::I().listeners(), 0);
    QWidget host;
    host.resize(800, 400);
    auto *a = new GenPlaceholder(running("image", 0), &host);
    auto *b = new GenPlaceholder(running("model3d", 0), &host);
    // Kept apart, since overlapping widgets can be repainted together and the separate paint
    // counts would no longer tell them apart.
    b->move(400, 0);
    host.show();
    pumpEvents();
    EXPECT_EQ(GenTicker::I().listeners(), 2);
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_TRUE(a->ticking() && b->ticking());

    PlaceholderPaintCounter paintsA(a), paintsB(b);
    advance(std::chrono::seconds(1));
    EXPECT_GE(paintsA.paints, 1);
    EXPECT_GE(paintsB.paints, 1);
    EXPECT_EQ(a->current().times, QStringLiteral("~21s · 1s"));

    GenPlaceholder::Fields failed = a->fields();
    failed.meta = {{"state", "error"}};
    a->setFields(failed);
    // Lets the repaint caused by the new fields happen before the counters are cleared, so it is
    // not mistaken for a tick.
    pumpEvents();
    EXPECT_FALSE(a->ticking());
    EXPECT_EQ(GenTicker::I().listeners(), 1);
    paintsA.paints = paintsB.paints = 0;
    // Three separate seconds, as repaints requested within one run of the event loop can merge
    // into one.
    for (int i = 0; i < 3; ++i) advance(std::chrono::seconds(1));
    EXPECT_EQ(paintsA.paints, 0);
    EXPECT_GE(paintsB.paints, 3);

    GenPlaceholder::Fields recovered = a->fields();
    recovered.meta = {{"state", "running"}, {"percent", 60}};
    a->setFields(recovered);
    EXPECT_TRUE(a->ticking());
    EXPECT_EQ(GenTicker::I().listeners(), 2);
    // Joining again must not start a second timer.
    EXPECT_EQ(clock.pendingCount(), 1u);
    pumpEvents();
    paintsA.paints = 0;
    advance(std::chrono::seconds(1));
    EXPECT_GE(paintsA.paints, 1);
    EXPECT_EQ(a->objectName(), QStringLiteral("gen-placeholder-image-loading"));

    // New fields keep the running tick.
    a->setFields(recovered);
    EXPECT_EQ(clock.pendingCount(), 1u);

    // Deleting a child also takes it out of `host`, so `host` does not delete it again at the end.
    delete a;
    EXPECT_EQ(GenTicker::I().listeners(), 1);
    delete b;
    EXPECT_EQ(GenTicker::I().listeners(), 0);
    // The last listener to leave stops the timer.
    EXPECT_FALSE(GenTicker::I().running());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// One node for assistive technology, a status (live) region whose name
// follows the headline from tick to tick.
TEST_F(GenPlaceholderTest, OneLiveRegionNamedWithTheHeadline) {
    GenPlaceholder p(running("image", 184000));
    // The interface belongs to Qt's accessibility cache and is not deleted here. It is fetched
    // once, so the checks below show that its name is read live rather than stored.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&p);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::StatusBar);
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Generating the image"));
    advance(std::chrono::seconds(1));  // 185 s: still the title
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Generating the image"));
    advance(std::chrono::seconds(1));
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Still generating the image"));
    GenPlaceholder::Fields failed = p.fields();
    failed.meta = {{"state", "error"}};
    p.setFields(failed);
    // No time passes here: setFields alone changes the name.
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("I could not generate the image"));
}

} // namespace
} // namespace zelto::test
