// The video card driven by the fake player on the fake clock: each state and
// transition, the one inline player, the time limit, disposal while starting
// and while in full screen, and the full-screen page's keys and auto-hide.

#include "zelto/widgets/video_card.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/media_paint.h"

#include "testing/fake_video.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using framework::Duration;
using testing_support::FakeVideo;
using testing_support::pumpEvents;
using State = VideoMessageCard::State;

// Times round to the nearest second before formatting: 499 ms is 0 s and gives no text, 500 ms
// gives "0:01", and 59500 ms becomes 60 s, so "1:00". Hours appear from 3600 s on, and a negative
// time gives an empty text like zero.
TEST(VideoCardFacts, FormatMediaDuration) {
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {{0, ""},          {400, ""},        {499, ""},          {500, "0:01"},       {59500, "1:00"},
                 {61000, "1:01"},  {3599499, "59:59"}, {3600000, "1:00:00"}, {3723000, "1:02:03"}, {-2000, ""}};
    for (const auto &c : cases) EXPECT_EQ(formatMediaDuration(c.ms), QLatin1String(c.text)) << c.ms;
}

// The height is the width divided by the aspect ratio, then clamped: 250 × 9 / 16 = 140.625, while
// 250 × 1920 / 1080 is about 444 and is cut to 380. A missing height counts as 9, so 250 × 9 /
// 1080 is about 2 and is raised to 110. A ratio of 2.0 from the player gives 250 / 2 = 125
// whatever the sides say. Uploading at scale 1.5 needs at least 160 × 1.5 = 240.
TEST(VideoCardFacts, HeightFollowsTheAspectRatioWithinItsLimits) {
    EXPECT_DOUBLE_EQ(videoCardHeight(250, 0, 0, 0, false), 140.625) << "16:9 without sides";
    EXPECT_DOUBLE_EQ(videoCardHeight(250, 1080, 1920, 0, false), 380) << "9:16 is clamped";
    EXPECT_DOUBLE_EQ(videoCardHeight(250, 1080, 0, 0, false), 110) << "1080 / 9: clamped low";
    EXPECT_DOUBLE_EQ(videoCardHeight(250, 1080, 1920, 2.0, false), 125) << "the player's ratio wins";
    EXPECT_DOUBLE_EQ(videoCardHeight(250, 0, 0, 0, true, 1.5), 240) << "uploading: at least 160 scaled";
}

// A received video with a server id. Tests change single fields to reach the other states. The
// client id "c-77" matters for uploads, because the upload maps are looked up by it.
Message videoMessage(const Json &media = Json::object()) {
    Message m;
    m.id = 77;
    m.clientMsgId = QStringLiteral("c-77");
    m.attachmentUrl = QStringLiteral("https://chat.example/uploads/clip.mp4");
    m.attachmentName = QStringLiteral("clip.mp4");
    m.attachmentMime = QStringLiteral("video/mp4");
    m.attachmentMediaRaw = media;
    return m;
}

// Fixture for the card tests: the fake player stands in for the real one and the fake clock
// decides when an opening, a time limit or an auto-hide falls due. Cards are locals of each test,
// so they are destroyed before the fixture's members.
class VideoCardTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        // The hook is static and shared by all cards, and this lambda captures the fixture, so
        // TearDown has to clear it before the fixture goes away.
        VideoMessageCard::openExternal = [this](const QString &a) { opened << a; };
    }
    void TearDown() override {
        VideoMessageCard::openExternal = {};
        // Pending events run here, while the fixture is still whole and before the base class ends
        // its part of the setup.
        pumpEvents();
        FakeClockTest::TearDown();
    }
    // The card takes its size from its own hint, so the pixel positions used in the painting test
    // follow from the config. The config is taken by value, which lets a test alter its copy and
    // hand it to setConfig later.
    std::unique_ptr<VideoMessageCard> card(VideoCardConfig c) {
        auto w = std::make_unique<VideoMessageCard>(std::move(c));
        w->resize(w->sizeHint());
        w->show();
        return w;
    }
    // Acts as one tap: start() plays a ready card, pauses a playing one and resumes a paused one.
    // The task is detached because nobody awaits it; the pumped events and the millisecond on the
    // fake clock then carry it to its end, unless the script sets a longer opening delay.
    void startAndSettle(VideoMessageCard &c) {
        framework::detach(c.start());
        pumpEvents();
        advance(Duration(1));
    }

    // The script in next applies to players made afterwards. made() counts the players ever
    // created, alive() those that still exist, and player(i) follows the order of creation.
    FakeVideo video;
    QStringList opened;
};

TEST_F(VideoCardTest, ReadyStartingPlayingPausedAndBack) {
    // A delayed opening holds the card in Starting long enough to inspect it and tap it again.
    video.next.openDelay = Duration(300);
    VideoCardConfig cfg;
    cfg.message = videoMessage({{"status", "ready"}, {"play_url", "/media/clip-720.mp4"}, {"duration_ms", 65000}});
    auto c = card(cfg);
    EXPECT_EQ(c->state(), State::Ready);
    EXPECT_EQ(c->look().lengthText, QStringLiteral("1:05"));
    EXPECT_TRUE(c->look().fullScreenButton);

    framework::detach(c->start());
    pumpEvents();
    EXPECT_EQ(c->state(), State::Starting);
    EXPECT_TRUE(c->look().starting);
    framework::detach(c->start());  // a tap while starting does nothing
    pumpEvents();
    EXPECT_EQ(video.made(), 1);

    advance(Duration(300));
    pumpEvents();
    EXPECT_EQ(c->state(), State::Playing);
    ASSERT_TRUE(video.player(0));
    EXPECT_TRUE(video.player(0)->source.endsWith(QLatin1String("/media/clip-720.mp4"))) << "the ready copy plays";
    EXPECT_EQ(video.player(0)->kind, platform::VideoPlayer::Source::Network);
    EXPECT_EQ(OnePlayer::current(), video.player(0));
    const VideoCardLook playing = c->look();
    EXPECT_TRUE(playing.playBar);
    EXPECT_FALSE(playing.playButton);
    EXPECT_TRUE(playing.lengthText.isEmpty()) << "the play bar replaces the length badge";
    // The message gives 65 s, yet the bar ends at 0:12: once a player is open, the total comes
    // from it and not from duration_ms.
    video.player(0)->playTo(Duration(5000));
    EXPECT_EQ(c->look().playBarText, QStringLiteral("0:05 / 0:12"));

    startAndSettle(*c);  // a tap on the video pauses
    EXPECT_EQ(c->state(), State::Paused);
    EXPECT_TRUE(c->look().playButton);
    startAndSettle(*c);  // and resumes
    EXPECT_EQ(c->state(), State::Playing);
    EXPECT_EQ(video.made(), 1) << "the same source keeps its player";

    // With the card gone nothing else holds the player, so both the player and the claim in
    // OnePlayer must go too.
    c.reset();
    EXPECT_EQ(video.alive(), 0) << "disposal releases the player";
    EXPECT_EQ(OnePlayer::current(), nullptr);
}

TEST_F(VideoCardTest, StartingASecondCardPausesTheFirstWhichResumesOnItsTap) {
    VideoCardConfig a, b;
    a.message = videoMessage();
    b.message = videoMessage();
    // Another id and address give the second card a source of its own, so a second player is made.
    b.message->id = 78;
    b.message->attachmentUrl = QStringLiteral("https://chat.example/uploads/other.mp4");
    auto first = card(a), second = card(b);
    startAndSettle(*first);
    ASSERT_EQ(first->state(), State::Playing);
    startAndSettle(*second);
    EXPECT_EQ(second->state(), State::Playing);
    EXPECT_EQ(first->state(), State::Paused) << "claimed: paused but still open";
    ASSERT_TRUE(video.player(0));
    // The first card still has its open player, so this tap resumes it and pauses the second card
    // in turn; the count of players made stays at 2.
    startAndSettle(*first);
    EXPECT_EQ(first->state(), State::Playing);
    EXPECT_EQ(second->state(), State::Paused);
    EXPECT_EQ(video.made(), 2);

    // A failing pause of the other player is ignored: the claim still happens.
    video.player(0)->script.failPause = true;
    startAndSettle(*second);
    EXPECT_EQ(OnePlayer::current(), video.player(1));
}

TEST_F(VideoCardTest, TheOpenTimeLimitAndFailuresShowTheCoverAndReleaseThePlayer) {
    // The opening takes longer than kVideoOpenLimit, so it is the limit that ends the attempt and
    // not the player.
    video.next.openDelay = Duration(60000);
    VideoCardConfig cfg;
    // A message still being processed can be started all the same; its progress only feeds the
    // preparing text.
    cfg.message = videoMessage({{"status", "processing"}, {"progress", 42}});
    auto c = card(cfg);
    EXPECT_EQ(c->state(), State::Preparing);
    EXPECT_EQ(c->look().preparingText, QStringLiteral("Preparing 42%"));
    framework::detach(c->start());
    pumpEvents();
    // Checks the exact edge: one millisecond before the limit the card still waits, and at the
    // limit it fails and drops its player.
    advance(kVideoOpenLimit - Duration(1));
    EXPECT_EQ(c->state(), State::Starting);
    advance(Duration(1));
    pumpEvents();
    EXPECT_EQ(c->state(), State::Failed);
    // The text depends on the message's status: a video still in processing asks the user to try
    // again, while the later failure without that status says it cannot be played.
    EXPECT_EQ(c->errorText(), QStringLiteral("This video is still being prepared to play here. Try again in a moment."));
    EXPECT_EQ(c->player(), nullptr);
    EXPECT_EQ(video.alive(), 0);

    // An undecodable video of a ready message: the other text; a new source clears the cover.
    video.next = {};
    // The script was reset just above, which drops the 60 s delay, so this opening fails straight
    // away instead of running into the limit.
    video.next.failOpen = true;
    cfg.message = videoMessage();
    c->setConfig(cfg);  // no player holds this source: the update clears the cover
    EXPECT_EQ(c->state(), State::Ready);
    startAndSettle(*c);
    EXPECT_EQ(c->errorText(), QStringLiteral("This video cannot be played here."));
    // A changed address counts as a new source, so the Failed state gives way to Ready without a
    // tap.
    cfg.message->attachmentUrl = QStringLiteral("https://chat.example/uploads/renamed.mp4");
    c->setConfig(cfg);
    EXPECT_EQ(c->state(), State::Ready);
}

TEST_F(VideoCardTest, OnlyWebAddressesPlayWithoutAMessageAndStreamsOpenOutside) {
    // Only url is set here, with no message behind it. A plain path, a file address and an ftp
    // address all have to be refused before a player is created, hence the check on made() as well
    // as on the state.
    for (const char *address : {"/etc/passwd", "file:///home/me/video.mp4", "ftp://example.com/v.mp4"}) {
        VideoCardConfig cfg;
        cfg.url = QString::fromLatin1(address);
        auto c = card(cfg);
        startAndSettle(*c);
        EXPECT_EQ(c->state(), State::Failed) << address;
        EXPECT_EQ(video.made(), 0) << address << ": no player opens a path named from outside";
    }
    VideoCardConfig hls;
    hls.url = QStringLiteral("https://cdn.example/live/master.m3u8");
    hls.hls = true;
    auto c = card(hls);
    startAndSettle(*c);
    // For a stream both the tap and the full-screen request go to openExternal, so the same
    // address is recorded twice and no player is made.
    c->openFullscreen();
    pumpEvents();
    EXPECT_EQ(opened, QStringList({hls.url, hls.url}));
    EXPECT_EQ(video.made(), 0);

    // A message's own local file still plays from this machine.
    VideoCardConfig local;
    local.message = videoMessage();
    local.message->attachmentUrl.clear();
    // With no attachment address left, the local path becomes the source. This is the first player
    // made in the test, as none of the cards above created one, so it has index 0.
    local.message->localAttachmentPath = QStringLiteral("/tmp/outbox/clip.mp4");
    auto own = card(local);
    startAndSettle(*own);
    ASSERT_TRUE(video.player(0));
    EXPECT_EQ(video.player(0)->kind, platform::VideoPlayer::Source::File);
    EXPECT_EQ(own->state(), State::Playing);
}

TEST_F(VideoCardTest, UploadingShowsThePhaseAndNoFullScreenButton) {
    VideoCardConfig cfg;
    cfg.message = videoMessage();
    // Id 0, isMine and a pending send state together describe an outgoing message that has no
    // server id yet, which puts the card in Uploading.
    cfg.message->id = 0;
    cfg.message->isMine = true;
    cfg.message->sendState = QStringLiteral("pending");
    auto c = card(cfg);
    EXPECT_EQ(c->state(), State::Uploading);
    EXPECT_GE(c->sizeHint().height(), 160);
    EXPECT_FALSE(c->look().fullScreenButton);
    // The upload map has no entry for this message yet, and a missing entry reads as queued.
    EXPECT_EQ(c->look().phaseLine, QStringLiteral("Queued"));
    // The phase is looked up under the client id, and the same card shows the new one without a
    // new config.
    ChatController::I().uploadStates.set({{QStringLiteral("c-77"), QStringLiteral("compressing")}});
    EXPECT_EQ(c->look().phaseLine, QStringLiteral("Compressing…"));
    ChatController::I().uploadStates.set({{QStringLiteral("c-77"), QStringLiteral("uploading")}});
    ChatController::I().uploadDetails.set({{QStringLiteral("c-77"), QStringLiteral("3.1 of 8 MB")}});
    EXPECT_EQ(c->look().phaseLine, QStringLiteral("Uploading…"));
    EXPECT_EQ(c->look().detailLine, QStringLiteral("3.1 of 8 MB"));
    // The controller outlives the test, so entries left here would show up in later tests that use
    // the same client id.
    ChatController::I().uploadStates.set({});
    ChatController::I().uploadDetails.set({});
}

TEST_F(VideoCardTest, DisposedWhileStartingReleasesTheNewPlayerWhenTheOpeningEnds) {
    video.next.openDelay = Duration(500);
    VideoCardConfig cfg;
    cfg.message = videoMessage();
    auto c = card(cfg);
    framework::detach(c->start());
    pumpEvents();
    ASSERT_EQ(video.made(), 1);
    // The card goes while its opening task is still waiting. At 500 ms that task has to finish
    // without its card, release the player it made and leave OnePlayer without a claim.
    c.reset();
    advance(Duration(500));
    pumpEvents();
    EXPECT_EQ(video.alive(), 0);
    EXPECT_EQ(OnePlayer::current(), nullptr);
}

TEST_F(VideoCardTest, FullScreenHidesItsControlsOnlyWhilePlayingAndKeepsThePlayerPastTheCard) {
    VideoCardConfig cfg;
    cfg.message = videoMessage();
    auto c = card(cfg);
    c->openFullscreen();  // without a player: starts, then opens the page
    pumpEvents();
    advance(Duration(1));
    pumpEvents();
    // The page is a window of its own and not a child of the card, so it is looked up among the
    // top-level widgets by object name. Visibility is checked too, so that a hidden page is not
    // taken for the open one.
    auto *screen = qobject_cast<FullscreenVideoScreen *>(
        [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("video-fullscreen") && w->isVisible()) return w;
            // The cast gives both returns of the lambda the same type; a bare nullptr would stop
            // the return type from being deduced.
            return static_cast<QWidget *>(nullptr);
        }());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(c->inFullScreen());
    EXPECT_TRUE(screen->controlsVisible());
    // The page opened one fake millisecond before the last advance.
    advance(FullscreenVideoScreen::kHideAfter - Duration(2));
    EXPECT_TRUE(screen->controlsVisible());
    // So far the page has been open for 1 + 2998 = 2999 ms, so this millisecond completes the 3 s.
    advance(Duration(1));
    EXPECT_FALSE(screen->controlsVisible()) << "hidden 3 s after opening while playing";

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(screen, &space);
    EXPECT_TRUE(space.isAccepted());
    EXPECT_EQ(c->state(), State::Paused);
    // The click lands near the left edge, away from the middle of the page, and brings the hidden
    // controls back.
    QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(10, screen->height() / 2));
    EXPECT_TRUE(screen->controlsVisible());
    advance(FullscreenVideoScreen::kHideAfter * 2);
    EXPECT_TRUE(screen->controlsVisible()) << "paused: the controls stay";
    // A key event starts out accepted, so the page has to ignore keys it does not use; otherwise
    // they would never reach a parent or a shortcut.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(screen, &other);
    EXPECT_FALSE(other.isAccepted()) << "other keys pass on";

    // The card scrolls away while the page is open: the player stays until the page closes.
    QPointer<FullscreenVideoScreen> page(screen);
    c.reset();
    EXPECT_EQ(video.alive(), 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape closes the page, so the raw screen pointer must not be used after this. The QPointer
    // turns null when the widget is deleted, which is what the check below relies on.
    QApplication::sendEvent(screen, &escape);
    EXPECT_TRUE(escape.isAccepted());
    pumpEvents();
    EXPECT_FALSE(page);
    EXPECT_EQ(video.alive(), 0) << "released when the page closed";
    EXPECT_EQ(OnePlayer::current(), nullptr);
}

TEST_F(VideoCardTest, TheCardPaintsItsBadgesAndItsFrame) {
    VideoCardConfig cfg;
    cfg.message = videoMessage({{"status", "queued"}, {"duration_ms", 9000}});
    auto c = card(cfg);
    QImage shot(c->size(), QImage::Format_ARGB32);
    c->render(&shot);
    // The length badge, bottom right: 62 % black over the placeholder's dark slate.
    const QColor badge = shot.pixelColor(c->width() - 12, c->height() - 14);
    EXPECT_LT(badge.lightness(), 40);
    // The play button's border ring and dark fill in the middle.
    const QColor centre = shot.pixelColor(c->width() / 2 - 20, c->height() / 2);
    EXPECT_LT(centre.lightness(), 80);
    startAndSettle(*c);
    ASSERT_EQ(c->state(), State::Playing);
    c->render(&shot);
    // A third of the way down, the sample meets the video frame and not the play bar.
    const QColor frame = shot.pixelColor(c->width() / 2, c->height() / 3);
    EXPECT_GT(frame.green(), 150) << "the fake's green frame is drawn";
    EXPECT_LT(frame.red(), 80);
}

// Compares paintVideoCard, which draws its buttons from kept stamps, with the same buttons painted
// directly, at several positions and scales. The limits are tight enough that a shifted stamp
// shows up as a difference along the button edges.
TEST(VideoCardPaint, KeptButtonsLandWhereTheDirectPaintPutsThem) {
    // Gives the largest difference in a single colour or alpha channel over all pixels, so one
    // wrong pixel is enough to raise it. Both images must have the same size, as the loops use the
    // bounds of the first.
    auto maxDifference = [](const QImage &a, const QImage &b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                 std::abs(qBlue(pa) - qBlue(pb)), std::abs(qAlpha(pa) - qAlpha(pb))});
            }
        return most;
    };
    struct Case {
        QPointF at;
        qreal scale;
    };
    // The fractional offsets put the buttons between device pixels. In the fourth case the box
    // starts at x = 5.5 + 4 = 9.5, which at scale 1.5 is device pixel 14.25, so a stamp placed
    // only on whole pixels would be off.
    const Case cases[] = {{{0, 0}, 1}, {{10.25, 7.6}, 1}, {{3.9, 20.03}, 1}, {{5.5, 2.25}, 1.5}, {{1.3, 4.7}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " x" << c.scale);
        // A drawn poster with the play and full-screen buttons (no shade over a video frame).
        VideoCardLook look;
        look.box = QRectF(c.at + QPointF(4, 3), QSizeF(160, 90.25));
        look.pictureDrawn = true;
        look.pictureIsVideo = true;
        auto canvas = [&] {
            QImage img(360, 260, QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0x33, 0x55, 0x88));
            return img;
        };
        QImage direct = canvas(), kept = canvas(), again = canvas();
        {
            // This reference repeats the colours, border, glyph sizes and the 2 unit shift of the
            // play glyph. A change to the buttons in paintVideoCard has to be made here as well.
            // The inner block ends the painter before the image is read.
            QPainter p(&direct);
            p.scale(c.scale, c.scale);
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipRect(look.box);
            const QRectF play = videoPlayButtonRect(look.box), full = videoFullScreenButtonRect(look.box);
            media_paint::disc(p, play, QColor(0, 0, 0, 140), QColor(255, 255, 255, 90), 1);
            media_paint::glyph(p, play.translated(2, 0), kGlyphPlay, 26, Qt::white);
            media_paint::disc(p, full, QColor(0, 0, 0, 128));
            media_paint::glyph(p, full, kGlyphExpand, 15, Qt::white);
        }
        // The same look is painted twice: the first pass may have to create the stamps, the second
        // finds them kept.
        for (QImage *img : {&kept, &again}) {
            QPainter p(img);
            p.scale(c.scale, c.scale);
            paintVideoCard(p, look);
        }
        // A stamp may differ from the direct paint by up to 6 of 255 in a channel, which leaves
        // room for rounding at soft edges. Two passes over the same stamps must agree exactly.
        EXPECT_LE(maxDifference(direct, kept), 6);
        EXPECT_EQ(maxDifference(kept, again), 0) << "drawn again from the kept stamps";
        // Guards the comparison itself: if the button rectangles were empty, both pictures would
        // be bare canvas and the two checks above would pass.
        EXPECT_GT(maxDifference(kept, canvas()), 60) << "the buttons are drawn";
    }
}

} // namespace
} // namespace zelto::test
