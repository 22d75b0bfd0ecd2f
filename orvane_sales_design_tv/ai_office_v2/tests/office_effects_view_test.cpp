// The view's celebrations as the feed layer and the overlay poll start them:
// the sale flash with its feed line, confetti and fireworks, and a frame
// painted with a selected figure.

#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"

#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"
#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"

namespace orvane_sales_design_tv {
namespace {

TEST_P(OfficeViewTest, CelebrationsThroughTheView) {
    open();
    settle();
    ASSERT_TRUE(view->ready());
    AiOfficeV2View::State &s = view->state();
    ASSERT_TRUE(s.v3Layer && s.v3Layer->onFlash && s.v3Layer->onConfetti && s.fireworks);
    ASSERT_FALSE(s.world->rooms.empty());
    const ORoom &room = s.world->rooms.front();

    s.sim->particles.clear();
    s.v3Layer->onFlash(room, q("Widget"), 1234567.0);
    EXPECT_EQ(s.sim->particles.size(), 90u);
    ASSERT_FALSE(s.feed.empty());
    EXPECT_EQ(s.feed.front().text,
              view->tr(q("ov3_feed_sale"), {{q("p"), q("Widget")}, {q("a"), q("1,234,567 ¥")}}));
    EXPECT_EQ(s.feed.front().color, q("#ffd166"));
    s.v3Layer->onFlash(room, q("Widget"), std::nullopt);
    EXPECT_EQ(s.feed.front().text, view->tr(q("ov3_feed_sale"), {{q("p"), q("Widget")}, {q("a"), QString()}}));

    s.sim->particles.clear();
    s.v3Layer->onConfetti(100, 80, 60);
    EXPECT_EQ(s.sim->particles.size(), 60u);
    s.fireworks(&room);
    EXPECT_EQ(s.sim->particles.size(), 168u);
    s.fireworks(nullptr);
    EXPECT_EQ(s.sim->particles.size(), 168u);

    // A frame with a selected figure draws its ring through the painter's hook.
    if (!s.sim->actors.empty()) {
        s.v3State.selActor = s.sim->actors.front();
        s.v3State.selActor->visible = true;
    }
    view->resize(320, 240);
    const QImage frame = view->grab().toImage();
    EXPECT_FALSE(frame.isNull());

    // The view's helpers answer for its actors.
    EXPECT_EQ(view->_v3Abs(q("/x.png")), view->host().base + q("/x.png"));
    std::unique_ptr<OfficeAvatar> placeholder(view->_v3Avatar(nullptr, 40));
    EXPECT_EQ(placeholder->showing(), q("letter"));
    std::unique_ptr<OfficeAvatar> taskDisc(view->_v3TaskAvatar(nullptr, q("job-1"), 28));
    EXPECT_EQ(taskDisc->width(), 28);
}

} // namespace
} // namespace orvane_sales_design_tv
