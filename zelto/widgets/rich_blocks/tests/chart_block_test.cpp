/*
 * Runs chart blocks and their live polling on a fake clock, with a scripted fetcher in place of
 * the network. The fixture swaps in the clock, the application state, the motion setting and the
 * fetcher, and puts them back afterwards. A test queues replies in the script, moves the clock,
 * and then reads the number of requests and the chart state kept under a key in RichBlockStates.
 * That state is shared between the poller and the layout, so it outlives a poller and has to be
 * cleared before its key is used afresh. Other tests go through a whole RichBlocks widget, with
 * taps and drawn texts.
 */
#include "zelto/widgets/rich_blocks/chart_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "platform/reduced_motion.h"
#include "testing/fixtures.h"

#include <QMouseEvent>

#include <deque>

namespace zelto::rich::test {
namespace {

// What the fetcher was asked and what it answers, in order; with a delay, answers come later.
struct FetchScript {
    // Message id and block id, noted as the request starts, so failed and dropped requests count
    // too.
    std::vector<std::pair<qint64, QString>> calls;
    std::deque<Json> replies;  // none left: {"ok": false}
    std::chrono::milliseconds delay{0};
    bool fail = false;
};

// The parameters are taken by value, so the coroutine keeps its own copies while it waits; the
// shared pointer keeps the script alive even if the test has moved on.
QCoro::Task<Json> scriptedFetch(std::shared_ptr<FetchScript> script, qint64 messageId, QString blockId) {
    script->calls.push_back({messageId, blockId});
    Json reply = Json{{"ok", false}};
    if (!script->replies.empty()) {
        // The reply is taken before the wait, so a test that refills the queue meanwhile doesn't
        // change the answer to a request already running.
        reply = script->replies.front();
        script->replies.pop_front();
    }
    // Read before the wait for the same reason: the outcome is settled when the request starts.
    const bool fail = script->fail;
    if (script->delay.count() > 0) co_await framework::sleepFor(script->delay);
    if (fail) throw std::runtime_error("network");
    co_return reply;
}

// `live` goes in unchanged and may be of a wrong type, which the isLive check with a string makes
// use of.
Json liveBlock(Json live, const char *id = "sales") {
    return Json{{"type", "chart"}, {"id", id}, {"title", "Sales"}, {"chart", "column"}, {"labels", {"a", "b", "c"}},
                {"series", {{{"name", "s"}, {"data", {1, 2, 3}}}}}, {"live", live}};
}

// A reply of n categories: okReply(3) has the labels L0, L1, L2 and the values 1, 2, 3.
Json okReply(int categories, Json extra = Json::object()) {
    Json labels = Json::array(), data = Json::array();
    for (int i = 0; i < categories; ++i) {
        labels.push_back("L" + std::to_string(i));
        data.push_back(i + 1);
    }
    Json r{{"ok", true}, {"labels", labels}, {"series", {{{"name", "s"}, {"data", data}}}}};
    // Copied last, so a key in `extra` also replaces one of the standard ones.
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    return r;
}

// The replaced settings are global, so each change made in SetUp needs its counterpart in
// TearDown, or it would leak into other tests.
class RichChartBlockTest : public RichFixture {
protected:
    void SetUp() override {
        RichFixture::SetUp();
        framework::Clock::install(&clock);
        platform::setReducedMotionForTesting(false);
        RichAppState::I().setForTesting(Qt::ApplicationActive);
        // Must be saved before the next line overwrites it through the returned reference.
        saved = richBlockFetcher();
        // The lambda owns a reference to the script and doesn't capture the fixture, so a late
        // call would not touch a destroyed test.
        richBlockFetcher() = [s = script](qint64 m, QString b) { return scriptedFetch(s, m, std::move(b)); };
    }
    void TearDown() override {
        richBlockFetcher() = saved;
        RichAppState::I().setForTesting(std::nullopt);
        platform::setReducedMotionForTesting(std::nullopt);
        // The installed clock is a member of the fixture, so the global pointer has to be dropped
        // before the fixture goes.
        framework::Clock::install(nullptr);
        RichFixture::TearDown();
    }
    // The events are pumped after the step, so that work it has queued is done before the test
    // looks at the result.
    void advance(std::chrono::milliseconds d) {
        clock.advance(d);
        testing_support::pumpEvents();
    }
    void seconds(int s) { advance(std::chrono::seconds(s)); }
    // Each poller made here asks for message 42, and by default they all share the state under
    // "k".
    std::unique_ptr<RichChartLive> live(const Json &block, const QString &key = QStringLiteral("k")) {
        return std::make_unique<RichChartLive>(states, key, 42, block);
    }
    int calls() const { return static_cast<int>(script->calls.size()); }

    framework::FakeClock clock{QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC)};
    std::shared_ptr<FetchScript> script = std::make_shared<FetchScript>();
    std::shared_ptr<RichBlockStates> states = std::make_shared<RichBlockStates>();
    RichBlockFetcher saved;
    // Whole seconds, the unit in which the tests write `until` and `updated_at`.
    qint64 now() const { return clock.wallMicros() / 1000000; }
};

TEST_F(RichChartBlockTest, ContinueAndInterval) {
    // A true first argument stops the polling. A missing, zero or negative end means no end at
    // all, and a second equal to the end still counts as running: 100 against 100 goes on, 101
    // against 100.4 does not.
    EXPECT_FALSE(liveShouldContinue(true, 100, std::nullopt));
    EXPECT_TRUE(liveShouldContinue(false, 100, std::nullopt));
    EXPECT_TRUE(liveShouldContinue(false, 100, 0));
    EXPECT_TRUE(liveShouldContinue(false, 100, -5));
    EXPECT_TRUE(liveShouldContinue(false, 100, 100));
    EXPECT_FALSE(liveShouldContinue(false, 101, 100.4));
    EXPECT_TRUE(liveShouldContinue(false, 101, 1e300));  // an end beyond any clock
    // The result is at least 10. A second argument replaces the first, except that 0 and 0.4 don't
    // count as one: 12.5 with 0.4 stays with 12.5 and is rounded up to 13.
    EXPECT_EQ(liveIntervalSeconds(3), 10);
    EXPECT_EQ(liveIntervalSeconds(30), 30);
    EXPECT_EQ(liveIntervalSeconds(30, 60), 60);
    EXPECT_EQ(liveIntervalSeconds(30, 0), 30);
    EXPECT_EQ(liveIntervalSeconds(std::nullopt), 10);
    EXPECT_EQ(liveIntervalSeconds(12.5, 0.4), 13);
    // Small shares keep a decimal and larger ones are rounded: 1 of 30 is 3.33 and reads 3.3,
    // while 29 of 30 is 96.67 and reads 97. A whole of zero gives 0 instead of a division by zero.
    EXPECT_EQ(RichChartBlock::slicePercent(1, 30), QStringLiteral("3.3"));
    EXPECT_EQ(RichChartBlock::slicePercent(29, 30), QStringLiteral("97"));
    EXPECT_EQ(RichChartBlock::slicePercent(1, 0), QStringLiteral("0"));
    EXPECT_EQ(RichChartBlock::badgeText(false, {}), QStringLiteral("ended"));
    EXPECT_EQ(RichChartBlock::badgeText(true, {}), QStringLiteral("live"));
    EXPECT_EQ(RichChartBlock::badgeText(true, QDateTime(QDate(2026, 1, 2), QTime(9, 5, 7))), QStringLiteral("live · updated 09:05:07"));
    // a bar chart of 12 categories and 3 series
    Json series = Json::array();
    for (int s = 0; s < 3; ++s) series.push_back({{"data", Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}});
    EXPECT_EQ(RichChartBlock::chartHeight(ChartData::fromBlock(Json{{"chart", "bar"}, {"series", series}})), 446);
}

// Counted from the first showing, the requests fall at 1, 11, 71 and 81 seconds.
TEST_F(RichChartBlockTest, PollsAtTheChosenIntervals) {
    auto c = live(liveBlock({{"interval_s", 3}}));
    // Queued after the poller is made, which is early enough because its first request waits a
    // second.
    script->replies = {okReply(3), okReply(3, {{"next_s", 60}}), okReply(3, {{"next_s", 0}})};
    seconds(1);
    ASSERT_EQ(calls(), 1);  // one second after it is first shown
    EXPECT_EQ(script->calls[0], std::make_pair(qint64(42), QStringLiteral("sales")));
    seconds(9);
    EXPECT_EQ(calls(), 1);
    seconds(1);
    EXPECT_EQ(calls(), 2);  // never faster than 10 s
    seconds(59);
    EXPECT_EQ(calls(), 2);  // the server asked for 60
    seconds(1);
    EXPECT_EQ(calls(), 3);
    seconds(10);
    EXPECT_EQ(calls(), 4);  // next_s 0: the block's interval again
    // The fourth request found the queue empty and got {"ok": false}; the data of the earlier
    // replies must survive that.
    EXPECT_TRUE(states->charts.value(QStringLiteral("k")).hasLive);
}

TEST_F(RichChartBlockTest, PausesInTheBackgroundAndAsksOnceOnReturn) {
    // With 0 the request is over when the application leaves the foreground, so a waiting timer
    // has to be stopped; with 3000 the request is still running.
    for (const int delay : {0, 3000}) {
        SCOPED_TRACE(delay);
        script->calls.clear();
        script->delay = std::chrono::milliseconds(delay);
        auto c = live(liveBlock({{"interval_s", 30}}));
        seconds(1);
        EXPECT_EQ(calls(), 1);
        // to the background while the request runs: the reply is applied, no new timer
        RichAppState::I().setForTesting(Qt::ApplicationInactive);
        // Longer than the 3 second delay, so the answer has arrived in both rounds.
        seconds(5);
        EXPECT_FALSE(c->timerPending());
        seconds(120);
        EXPECT_EQ(calls(), 1);
        RichAppState::I().setForTesting(Qt::ApplicationActive);
        seconds(1);
        // Four intervals of 30 seconds went by in the background, yet they are made up for by one
        // request, not four.
        EXPECT_EQ(calls(), 2);
        seconds(5);
        EXPECT_EQ(calls(), 2);
        // The poller goes first and its state after it, so the next round starts afresh under the
        // same key.
        c.reset();
        states->charts.clear();
    }
}

TEST_F(RichChartBlockTest, StopsForGoodAtLiveEndedOrTheEndTime) {
    {
        auto c = live(liveBlock({{"interval_s", 10}}));
        // The time is taken now, before the clock moves; the check of the "updated" text below
        // counts back to this moment.
        script->replies = {okReply(3, {{"updated_at", now()}}), Json{{"ok", false}, {"error", "live_ended"}}};
        seconds(1);
        seconds(10);
        EXPECT_EQ(calls(), 2);
        EXPECT_TRUE(states->charts.value(QStringLiteral("k")).ended);
        EXPECT_FALSE(c->timerPending());
        seconds(600);
        EXPECT_EQ(calls(), 2);
        // The layout gets the same states and key as the poller, which is how it learns of the
        // reply and that the chart has ended.
        const RichLook look = RichChartBlock::layout(
            [&] {
                RichContext ctx = context(400);
                ctx.states = states;
                ctx.key = QStringLiteral("k");
                return ctx;
            }(),
            liveBlock({{"interval_s", 10}}), 42);
        // The clock has moved 1 + 10 + 600 = 611 seconds since the reply was written, so now() -
        // 611 is its updated_at.
        EXPECT_TRUE(look.texts.contains(QStringLiteral("updated ") + hms(QDateTime::fromSecsSinceEpoch(now() - 611))));
    }
    // The counts below start from zero again, and the stored "ended" mark would otherwise be found
    // by the next poller with this key.
    script->calls.clear();
    states->charts.clear();
    {
        // already past: no timer, no request, "ended"
        auto c = live(liveBlock({{"until", now() - 1}}));
        EXPECT_FALSE(c->timerPending());
        seconds(60);
        EXPECT_EQ(calls(), 0);
        RichContext ctx = context(400);
        ctx.states = states;
        ctx.key = QStringLiteral("k");
        // A minute has passed since the poller was made, so now() - 61 names the same end time as
        // now() - 1 did there.
        EXPECT_TRUE(RichChartBlock::layout(ctx, liveBlock({{"until", now() - 61}}), 42).texts.contains(QStringLiteral("ended")));
    }
    states->charts.clear();
    {
        // the end time passes while polling: the next tick asks nothing and ends
        auto c = live(liveBlock({{"until", now() + 5}}));
        // The first request falls at second 1, before the end at 5; the next tick is due at second
        // 11, after it.
        seconds(1);
        EXPECT_EQ(calls(), 1);
        seconds(10);
        EXPECT_EQ(calls(), 1);
        EXPECT_TRUE(states->charts.value(QStringLiteral("k")).ended);
    }
    // no server id yet: not live
    EXPECT_FALSE(RichChartBlock::isLive(liveBlock({{"interval_s", 10}}), 0));
    // The message has an id here, but a `live` that is a string and not a map doesn't make the
    // block live.
    EXPECT_FALSE(RichChartBlock::isLive(liveBlock("x"), 5));
}

TEST_F(RichChartBlockTest, AnAnswerAfterTheBlockClosedOrChangedIsDropped) {
    // Leaves a gap between request and answer, from second 1 to second 4, in which the block can
    // close or change.
    script->delay = std::chrono::seconds(3);
    script->replies = {okReply(7)};
    auto c = live(liveBlock({{"interval_s", 10}}));
    seconds(1);
    EXPECT_EQ(calls(), 1);
    c.reset();  // the row left the screen
    seconds(30);
    EXPECT_EQ(calls(), 1);
    EXPECT_FALSE(states->charts.value(QStringLiteral("k")).hasLive);

    // a new block while the request runs: the old answer is not drawn over it
    script->replies = {okReply(7)};
    // Uses the same key as the closed poller, so an answer meant for that one would show up here
    // too.
    c = live(liveBlock({{"interval_s", 10}}));
    seconds(1);
    Json changed = liveBlock({{"interval_s", 20}});
    c->setBlock(changed);
    // Takes the clock to second 4, when the answer to the old block arrives.
    seconds(3);
    EXPECT_FALSE(states->charts.value(QStringLiteral("k")).hasLive);
    // the same block again changes nothing
    const int before = calls();
    c->setBlock(changed);
    EXPECT_TRUE(c->timerPending());
    // The interval of the changed block; a restart by the repeated setBlock would bring in an
    // additional early request.
    seconds(20);
    EXPECT_EQ(calls(), before + 1);
}

// The fetcher throws, and the exception must not end the polling: the requests fall at 1 and 16
// seconds.
TEST_F(RichChartBlockTest, FailuresRetryAfterTheBaseInterval) {
    script->fail = true;
    auto c = live(liveBlock({{"interval_s", 15}}));
    seconds(1);
    EXPECT_EQ(calls(), 1);
    seconds(15);
    EXPECT_EQ(calls(), 2);
    EXPECT_FALSE(states->charts.value(QStringLiteral("k")).hasLive);
}

// Chart a is due at 1, 11 and 21 seconds, chart b at 1 and 21, which makes 2, 3 and then 5
// requests in all.
TEST_F(RichChartBlockTest, TwoChartsPollIndependentlyAndAWidgetOwnsItsPolling) {
    Json payload{{"v", 1}, {"blocks", {liveBlock({{"interval_s", 10}}, "a"), liveBlock({{"interval_s", 20}}, "b")}}};
    // A plain pointer, because the test deletes the widget halfway to see its polling stop.
    auto *blocks = new RichBlocks(42, payload);
    blocks->resize(400, 900);
    blocks->show();
    testing_support::pumpEvents();
    ASSERT_EQ(blocks->liveCharts()->count(), 2);
    seconds(1);
    EXPECT_EQ(calls(), 2);
    seconds(10);
    EXPECT_EQ(calls(), 3);
    EXPECT_EQ(script->calls.back().second, QStringLiteral("a"));
    seconds(10);
    EXPECT_EQ(calls(), 5);
    delete blocks;
    seconds(60);
    EXPECT_EQ(calls(), 5);
}

TEST_F(RichChartBlockTest, TapsSelectAndTheTooltipFollows) {
    const Json block{{"type", "chart"}, {"id", "c"}, {"chart", "column"}, {"stacked", true}, {"labels", {"a", "b", "c"}},
                     {"series", {{{"name", "x"}, {"data", {3, 1, 2}}}, {{"name", "y"}, {"data", {nullptr, 1, 2}}}}}};
    RichBlocks blocks(5, Json{{"v", 1}, {"blocks", {block}}});
    blocks.resize(400, 400);
    blocks.show();
    testing_support::pumpEvents();
    const RichTap *chart = blocks.look().tap(QStringLiteral("rich-chart"));
    ASSERT_TRUE(chart);
    const ChartData data = ChartData::fromBlock(block);
    // Built from the size, data and font of the drawn chart, so that its coordinates match the
    // bars on screen once the chart's corner is added.
    const CartesianGeometry g(chart->rect.size(), data, chartLabelFont());
    // Value 1 in category a lies inside the bar of x, which reaches from 0 to 3.
    const QPointF onA = chart->rect.topLeft() + QPointF(g.bandCenter(0), g.pos(1));
    QMouseEvent press(QEvent::MouseButtonPress, onA, blocks.mapToGlobal(onA), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&blocks, &press);
    EXPECT_TRUE(blocks.look().has(QStringLiteral("rich-chart-tooltip")));
    EXPECT_TRUE(blocks.look().texts.contains(QStringLiteral("—")));         // y has no value at a
    // The missing value adds nothing to the total: 3 and no value make 3.
    EXPECT_TRUE(blocks.look().texts.contains(QStringLiteral("Total: 3")));  // stacked, two series
    // again on the same bar: cleared
    QMouseEvent again(QEvent::MouseButtonPress, onA, blocks.mapToGlobal(onA), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&blocks, &again);
    EXPECT_FALSE(blocks.look().has(QStringLiteral("rich-chart-tooltip")));
}

TEST_F(RichChartBlockTest, PieLegendSelectsAndALiveUpdateClearsAVanishedSelection) {
    const Json pie{{"type", "chart"}, {"id", "p"}, {"chart", "donut"}, {"labels", {"a", "b"}}, {"series", {{{"data", {1, 29}}}}}};
    RichBlocks blocks(5, Json{{"v", 1}, {"blocks", {pie}}});
    blocks.resize(400, 400);
    blocks.show();
    testing_support::pumpEvents();
    EXPECT_TRUE(blocks.look().texts.contains(QStringLiteral("a · 3.3%")));
    EXPECT_TRUE(blocks.look().texts.contains(QStringLiteral("b · 97%")));
    // The legend entry works as a switch: the first tap opens the tooltip, the second closes it.
    ASSERT_TRUE(blocks.tapId(QStringLiteral("rich-chart-slice-1")));
    EXPECT_TRUE(blocks.look().has(QStringLiteral("rich-chart-tooltip")));
    ASSERT_TRUE(blocks.tapId(QStringLiteral("rich-chart-slice-1")));
    EXPECT_FALSE(blocks.look().has(QStringLiteral("rich-chart-tooltip")));

    // category 9 selected, then a live update with 5 categories
    auto c = live(liveBlock({{"interval_s", 10}}));
    // Written straight into the shared state, as a tap would need a chart that has ten categories.
    states->charts[QStringLiteral("k")].selected = 9;
    script->replies = {okReply(5)};
    seconds(1);
    EXPECT_FALSE(states->charts.value(QStringLiteral("k")).selected);
    states->charts[QStringLiteral("k")].selected = 3;
    script->replies = {okReply(5)};
    seconds(10);
    // Five categories have the indexes 0 to 4, so 9 had to go while 3 is still valid and must be
    // kept.
    EXPECT_EQ(states->charts.value(QStringLiteral("k")).selected, 3);
}

// Values whose sum is beyond the largest number still give a whole pie with percentages.
TEST_F(RichChartBlockTest, PieValuesAddingUpBeyondTheLargestNumber) {
    Json values = Json::array();
    // Nine times 1.7e308 is far above the largest double of about 1.8e308, and so is the sum of
    // just two of them.
    for (int i = 0; i < 9; ++i) values.push_back(1.7e308);
    for (const char *kind : {"pie", "donut"}) {
        SCOPED_TRACE(kind);
        const Json pie{{"type", "chart"}, {"id", "p"}, {"chart", kind}, {"series", {{{"data", values}}}}};
        RichBlocks blocks(5, Json{{"v", 1}, {"blocks", {pie}}});
        blocks.resize(400, 400);
        blocks.show();
        testing_support::pumpEvents();
        int sum = 0, entries = 0;
        for (const QString &t : blocks.look().texts) {
            // Picks out the legend entries, which end in a separator and a percentage; titles and
            // other texts are passed over.
            if (!t.contains(QStringLiteral(" · ")) || !t.endsWith(u'%')) continue;
            bool ok = false;
            // Takes what follows the last separator and drops the percent sign, so "1 · 11%" gives
            // 11.
            const int pct = t.section(QStringLiteral(" · "), -1).chopped(1).toInt(&ok);
            EXPECT_TRUE(ok && pct > 0 && pct < 100) << t.toStdString();
            sum += pct;
            ++entries;
        }
        // Seven slices of their own and one "Other" that holds the remaining two values.
        EXPECT_EQ(entries, 8);
        // Each entry is rounded by itself, so the sum may miss 100: seven times 11 and once 22
        // make 99.
        EXPECT_NEAR(sum, 100, 4);
        ASSERT_TRUE(blocks.tapId(QStringLiteral("rich-chart-slice-7")));
        EXPECT_TRUE(blocks.look().has(QStringLiteral("rich-chart-tooltip")));
        QImage img(400, 400, QImage::Format_ARGB32);
        QPainter p(&img);
        // Nothing is compared afterwards; this runs the painting code with these values too.
        blocks.render(&p);
    }
}

TEST_F(RichChartBlockTest, EmptyDataShowsTheFallbackAndALiveBlockKeepsItsBadge) {
    const RichLook plain = RichChartBlock::layout(context(300), Json{{"title", "T"}, {"series", Json::array()}}, 1);
    EXPECT_TRUE(plain.texts.contains(QStringLiteral("No data")));
    // The block's own fallback text takes the place of the standard one, and a block without any
    // series counts as empty as well.
    const RichLook own = RichChartBlock::layout(context(300), Json{{"fallback", "Nothing yet"}}, 1);
    EXPECT_TRUE(own.texts.contains(QStringLiteral("Nothing yet")));
    Json liveEmpty = liveBlock({{"interval_s", 10}});
    liveEmpty["series"] = Json::array();
    const RichLook live = RichChartBlock::layout(context(300), liveEmpty, 1);
    EXPECT_TRUE(live.has(QStringLiteral("rich-live-badge")));
    EXPECT_TRUE(live.texts.contains(QStringLiteral("live")));
    // The empty chart still registers itself for polling, so data can arrive later.
    EXPECT_EQ(live.lives.size(), 1u);
}

} // namespace
} // namespace zelto::rich::test
