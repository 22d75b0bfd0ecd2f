/*
 * Covers the slide deck in three forms: the card inside a message, a single slide, and the
 * full-screen view. For the card no widget is needed: a layout returns a RichLook, running one of
 * its taps changes the state held by the context, and a new layout with that same context shows
 * the outcome. Time comes from a fake clock, so an animation ends when a test moves the clock on.
 * The last test puts a real RichBlocks widget into a Navigator and follows the page number to full
 * screen and back.
 */
#include "zelto/widgets/rich_blocks/slides_block.h"

#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/reduced_motion.h"
#include "testing/fixtures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace zelto::rich::test {
namespace {

// Titles count from 1 and picture addresses from 0. Starting from an array keeps "slides" a list,
// not null, even when n is 0.
Json deck(int n, bool pictures = false) {
    Json slides = Json::array();
    for (int i = 0; i < n; ++i) {
        Json s{{"title", "Slide " + std::to_string(i + 1)}, {"text", "Text"}};
        if (pictures) s["image_url"] = "https://h.test/p" + std::to_string(i) + ".png";
        slides.push_back(s);
    }
    return Json{{"type", "slides"}, {"id", "deck"}, {"title", "Deck"}, {"slides", slides}, {"fallback", "No slides"}};
}

class RichSlidesTest : public RichFixture {
protected:
    void SetUp() override {
        RichFixture::SetUp();
        framework::Clock::install(&clock);
        // Forces animations on, whatever the machine's own setting; a test that wants jumps
        // overrides this again.
        platform::setReducedMotionForTesting(false);
    }
    void TearDown() override {
        platform::setReducedMotionForTesting(std::nullopt);
        // The installed clock is a member of this fixture, so it is taken out before the fixture
        // is destroyed.
        framework::Clock::install(nullptr);
        RichFixture::TearDown();
    }
    // Moves the time first and then runs the event loop, so that whatever has become due is
    // handled before the caller looks.
    void advance(std::chrono::milliseconds d) {
        clock.advance(d);
        testing_support::pumpEvents();
    }
    // A button counts as enabled only when its tap is there and has something to run; a missing
    // tap and one without an action look the same here.
    static bool enabled(const RichLook &look, const char *id) {
        const RichTap *t = look.tap(QString::fromLatin1(id));
        return t && t->run;
    }
    framework::FakeClock clock;
};

TEST_F(RichSlidesTest, CounterButtonsAndDotsAtBothEnds) {
    // Kept for all the steps with next, because its states remember the page. The later calls to
    // context(420) make new states and so begin at the first slide.
    const RichContext ctx = context(420);
    RichLook look = RichSlidesBlock::layout(ctx, deck(3));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("1 / 3")));
    EXPECT_FALSE(enabled(look, "rich-slides-prev"));
    EXPECT_TRUE(look.has(QStringLiteral("rich-slides-prev-disabled")));
    EXPECT_TRUE(enabled(look, "rich-slides-next"));
    EXPECT_TRUE(enabled(look, "rich-slides-full"));
    EXPECT_TRUE(look.has(QStringLiteral("rich-slides-dots")));
    // to the last page: it slides, then next is disabled
    look.tap(QStringLiteral("rich-slides-next"))->run(nullptr);
    // A look is a snapshot: the tap changed the stored page, and only a new layout can show that
    // and the running animation.
    look = RichSlidesBlock::layout(ctx, deck(3));
    EXPECT_FALSE(look.animations.empty());
    advance(std::chrono::milliseconds(300));
    look = RichSlidesBlock::layout(ctx, deck(3));
    EXPECT_TRUE(look.animations.empty());
    look.tap(QStringLiteral("rich-slides-next"))->run(nullptr);
    // Taken while the second slide is still moving: the counter and the buttons already follow the
    // target page.
    look = RichSlidesBlock::layout(ctx, deck(3));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("3 / 3")));
    EXPECT_TRUE(enabled(look, "rich-slides-prev"));
    EXPECT_FALSE(enabled(look, "rich-slides-next"));
    // one slide: both disabled, one dot; 13 slides: no dots; 31 slides: 30 pages
    const RichLook one = RichSlidesBlock::layout(context(420), deck(1));
    EXPECT_TRUE(one.texts.contains(QStringLiteral("1 / 1")));
    EXPECT_FALSE(enabled(one, "rich-slides-prev"));
    EXPECT_FALSE(enabled(one, "rich-slides-next"));
    EXPECT_FALSE(RichSlidesBlock::layout(context(420), deck(13)).has(QStringLiteral("rich-slides-dots")));
    EXPECT_TRUE(RichSlidesBlock::layout(context(420), deck(31)).texts.contains(QStringLiteral("1 / 30")));
    // no slides: the fallback alone, without heading
    const RichLook none = RichSlidesBlock::layout(context(420), Json{{"title", "Deck"}, {"slides", "x"}, {"fallback", "No slides"}});
    // A text where the list belongs counts as no slides. Comparing the whole list of texts, not
    // looking for one entry, shows that the title is absent too.
    EXPECT_EQ(none.texts, QStringList{QStringLiteral("No slides")});
}

TEST_F(RichSlidesTest, ReducedMotionJumps) {
    platform::setReducedMotionForTesting(true);
    const RichContext ctx = context(420);
    RichSlidesBlock::layout(ctx, deck(3)).tap(QStringLiteral("rich-slides-next"))->run(nullptr);
    // The page still moves on to the second slide; only the animation is left out.
    const RichLook look = RichSlidesBlock::layout(ctx, deck(3));
    EXPECT_TRUE(look.animations.empty());
    EXPECT_TRUE(look.texts.contains(QStringLiteral("2 / 3")));
}

TEST_F(RichSlidesTest, SlideLayoutBulletsAndPictures) {
    const Json slide{{"title", "T"}, {"image_url", "https://h.test/p.png"},
                     {"bullets", {"a", "", " ", 3, "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}}};
    // Sixteen entries go in and 12 come out. The empty one is dropped before the cut, since
    // cutting to twelve first would leave just 11.
    EXPECT_EQ(SlideView::bullets(slide).size(), 12);
    EXPECT_EQ(SlideView::bullets(slide)[1], QStringLiteral(" "));  // blanks stay, empties go
    RichContext wide = context(560), narrow = context(400);
    const auto pictureRect = [](const RichLook &l) {
        for (const RichPiece &p : l.pieces)
            if (p.kind == RichPiece::Kind::Picture) return p.rect;
        // With no picture the rectangle is empty, with zero position and height, so the checks
        // below fail instead of passing by accident.
        return QRectF();
    };
    const RichLook side = SlideView::layout(wide, slide, true, 260);
    // Half of 560 is 280, and the 1 leaves room for rounding.
    EXPECT_GT(pictureRect(side).left(), 560 / 2 - 1);  // text left, picture right
    const RichLook stacked = SlideView::layout(narrow, slide, true, 260);
    EXPECT_EQ(pictureRect(stacked).top(), 14);
    EXPECT_EQ(pictureRect(stacked).height(), 120);
    EXPECT_TRUE(stacked.tap(QStringLiteral("rich-slide-image")));
    EXPECT_EQ(pictureRect(SlideView::layout(narrow, slide, false, 600)).height(), 300);
    // The picture does not shrink in step with the last argument: 600 gives 300, but 200 still
    // gives 160 rather than 100.
    EXPECT_EQ(pictureRect(SlideView::layout(narrow, slide, false, 200)).height(), 160);
}

TEST_F(RichSlidesTest, FullScreenHandsItsPageBackToTheMessage) {
    framework::Navigator nav;
    nav.resize(900, 700);
    auto *page = new QWidget;
    framework::detach(nav.push(page));
    // The page is the parent and deletes the widget, so the test does not.
    auto *blocks = new RichBlocks(7, Json{{"v", 1}, {"blocks", {deck(6)}}}, page);
    blocks->resize(420, 400);
    nav.show();
    testing_support::pumpEvents();
    // each opening starts on the message's page: the first page, then the one the button handed back
    struct Round {
        const char *how;
        const char *opensOn;
        int to;
        const char *closesOn;
    };
    // The order of the rounds matters: the second opens on 5 / 6 only because the first closed
    // there. The page passed to go counts from 0 and the counter from 1, so going to 4 shows 5 /
    // 6.
    for (const Round &r : {Round{"button", "1 / 6", 4, "5 / 6"}, Round{"escape", "5 / 6", 2, "3 / 6"}}) {
        SCOPED_TRACE(r.how);
        ASSERT_TRUE(blocks->tapId(QStringLiteral("rich-slides-full")));
        testing_support::pumpEvents();
        // Looked up again in each round, because closing takes the screen off the navigator and
        // the next opening shows another.
        auto *fs = dynamic_cast<SlidesFullscreen *>(nav.currentPage());
        ASSERT_TRUE(fs);
        auto *counter = fs->findChild<QLabel *>(QStringLiteral("rich-slides-fs-counter"));
        EXPECT_EQ(counter->text(), QString::fromLatin1(r.opensOn));
        fs->go(r.to);
        EXPECT_TRUE(fs->sliding());  // always animated here
        advance(std::chrono::milliseconds(300));
        EXPECT_FALSE(fs->sliding());
        EXPECT_EQ(counter->text(), QStringLiteral("%1 / 6").arg(r.to + 1));
        if (QString::fromLatin1(r.how) == u"button") {
            fs->findChild<QToolButton *>(QStringLiteral("rich-slides-fs-close"))->click();
        } else {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Delivered straight to the screen, so the result does not depend on which widget has
            // the keyboard focus.
            QCoreApplication::sendEvent(fs, &esc);
        }
        // Lets the closing finish before the current page and the message's counter are read.
        testing_support::pumpEvents();
        EXPECT_EQ(nav.currentPage(), page);
        EXPECT_TRUE(blocks->look().texts.contains(QString::fromLatin1(r.closesOn)));
        EXPECT_FALSE(blocks->animating());  // the message jumps to it
    }
}

} // namespace
} // namespace zelto::rich::test
