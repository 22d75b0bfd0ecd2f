// The view and its feed layer: made with the simulation, fed by the overlay
// poll, marked failed when a poll fails, its cast in every bake, and made
// anew with a rebuilt world.

#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include "framework/task.h"

namespace orvane_sales_design_tv {
namespace {

Json v3WithTask(const char *key) {
    return {{"manifest", kManifest},
            {"vps", {{"available", true}, {"tasks", Json::array({{{"key", key}, {"state", "queue"}}})}}}};
}

TEST_P(OfficeViewTest, FeedLayerFollowsTheOverlayPoll) {
    open();
    settle();
    ASSERT_TRUE(view->ready());
    OV3Layer *layer = view->state().v3Layer.get();
    ASSERT_TRUE(layer);
    EXPECT_EQ(&layer->sim, view->state().sim.get());
    EXPECT_TRUE(layer->loaded) << "the boot polls once";
    ASSERT_FALSE(baker.asked.empty());
    const std::vector<QString> &ids = baker.asked.front();
    EXPECT_NE(std::find(ids.begin(), ids.end(), q("tk0")), ids.end());
    EXPECT_EQ(ids.back(), q("ra120"));

    // A task after the first document comes in announced, through the view's feed.
    source->answer(q("v3"), v3WithTask("t1"));
    framework::detach(view->_pollV3(), q("test poll"));
    settle();
    EXPECT_TRUE(layer->actors.contains(q("t1")));
    ASSERT_FALSE(view->state().feed.empty());
    EXPECT_EQ(view->state().feed.front().color, q("#ffd166"));

    // A document the layer cannot read marks it failed; the next good one clears it.
    source->answer(q("v3"), Json{{"manifest", kManifest}, {"builds", "down"}});
    framework::detach(view->_pollV3(), q("test poll"));
    settle();
    EXPECT_TRUE(layer->failed);
    EXPECT_TRUE(view->state().v3Failed);
    source->answer(q("v3"), v3WithTask("t1"));
    framework::detach(view->_pollV3(), q("test poll"));
    settle();
    EXPECT_FALSE(layer->failed);

    // A new map revision rebuilds everything: a new layer on the new simulation.
    mapRev = "m2";
    source->answer(q("v3"), Json{{"manifest", {{"map_rev", "m2"}, {"art_rev", "a1"}}}});
    framework::detach(view->_pollV3(), q("test poll"));
    settle();
    ASSERT_TRUE(view->state().v3Layer);
    EXPECT_EQ(&view->state().v3Layer->sim, view->state().sim.get());
    EXPECT_FALSE(view->state().v3Layer->actors.contains(q("t1")));
}

} // namespace
} // namespace orvane_sales_design_tv
