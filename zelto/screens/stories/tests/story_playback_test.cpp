// The viewer's playback on the fake clock against the fake chat server: the
// display time by kind and state, the video lengths and limits, moving across
// authors and at the ends, pause, hold and reply focus, and the seen report
// sent once per story whatever its media does.

#include "zelto/api/tests/stories_fixture.h"
#include "zelto/screens/stories/story_playback.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::FakeResponse;
using testing_support::FakeStories;

Json storyOf(qint64 id, const char *kind, bool seen = false, const char *status = "ready", Json mediaUrl = Json()) {
    Json s = FakeStories::story(id, QString::fromLatin1(kind), QStringLiteral("2026-01-15 09:00:00"), seen);
    s["status"] = status;
    if (!mediaUrl.is_null()) s["media_url"] = mediaUrl;
    return s;
}

class StoryPlaybackTest : public StoriesFixture {
protected:
    void feed(Json authors) { StoriesStore::I().applyFeedForTesting(Json{{"enabled", true}, {"authors", std::move(authors)}}); }
    std::unique_ptr<StoryPlayback> open(int initial = 0) {
        auto p = std::make_unique<StoryPlayback>(StoriesStore::I().viewerOrder(), initial);
        p->start();
        return p;
    }
};

TEST_F(StoryPlaybackTest, EachKindAndStateHasItsDisplayTimeAndIsReportedSeenOnce) {
    chatServer.on("GET", "media/2.bin", FakeResponse::text("PHOTO", 200, "image/jpeg"));
    feed(Json::array({FakeStories::author(2, "Bento",
                                          Json::array({storyOf(1, "text"), storyOf(2, "image"), storyOf(3, "image"),
                                                       storyOf(4, "video", false, "ready", ""), storyOf(5, "image", false, "processing")}))}));
    auto p = open();
    EXPECT_EQ(p->storyIndex(), 0);
    EXPECT_EQ(p->displayTime(), 6000ms);
    EXPECT_TRUE(p->running());
    advance(5999ms);
    EXPECT_EQ(p->storyIndex(), 0);
    advance(1ms);
    ASSERT_EQ(p->storyIndex(), 1);

    // A photo fetched through the cache shows for 6 s.
    ASSERT_TRUE(drive([&] { return !p->loading(); }));
    EXPECT_FALSE(p->imageFile().isEmpty());
    EXPECT_EQ(p->displayTime(), 6000ms);
    advance(6000ms);
    ASSERT_EQ(p->storyIndex(), 2);

    // A photo that cannot be fetched shows the error for 4 s.
    ASSERT_TRUE(drive([&] { return !p->loading(); }));
    EXPECT_TRUE(p->mediaError());
    EXPECT_EQ(p->displayTime(), 4000ms);
    advance(4000ms);
    ASSERT_EQ(p->storyIndex(), 3);

    // A video with nothing to play stays until the user moves on.
    EXPECT_TRUE(p->mediaError());
    EXPECT_FALSE(p->running());
    ASSERT_TRUE(drive([&] { return stories.viewed().size() == 4; }));  // reported although nothing plays
    advance(60s);
    p->resume();
    EXPECT_FALSE(p->running());
    EXPECT_EQ(p->storyIndex(), 3);
    p->next();

    // A story still being prepared stands still and starts once it is ready.
    EXPECT_EQ(p->storyIndex(), 4);
    EXPECT_FALSE(p->running());
    ASSERT_TRUE(drive([&] { return stories.viewed().size() == 5; }));
    advance(30s);
    EXPECT_EQ(p->storyIndex(), 4);
    const int shown = p->showNumber();
    chatServer.on("GET", "media/5.bin", FakeResponse::text("PHOTO5", 200, "image/jpeg"));
    feed(Json::array({FakeStories::author(2, "Bento",
                                          Json::array({storyOf(1, "text", true), storyOf(2, "image", true), storyOf(3, "image", true),
                                                       storyOf(4, "video", true, "ready", ""), storyOf(5, "image", true)}))}));
    EXPECT_EQ(p->showNumber(), shown + 1);
    ASSERT_TRUE(drive([&] { return !p->loading(); }));
    EXPECT_TRUE(p->running());

    // Going back and forth sends no second report.
    p->prev();
    p->next();
    testing_support::pumpEvents();
    ASSERT_TRUE(drive([&] { return stories.viewed().size() >= 5; })) << stories.viewed().join(u',').toStdString();
    EXPECT_EQ(stories.viewed(), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST_F(StoryPlaybackTest, AVideoPlaysForItsLengthWithinTheLimit) {
    struct Case {
        const char *name;
        qint64 playerMs;  // -1: the player fails
        qint64 durationMs;
        int limitSeconds;
        framework::Duration shown;
    };
    const std::vector<Case> cases{{"long video", 40000, 0, 15, 15000ms}, {"short video", 6000, 0, 15, 6000ms},
                                  {"no length anywhere", 0, 0, 15, 15000ms}, {"length from the story", 0, 7000, 15, 7000ms},
                                  {"server limit", 40000, 0, 30, 30000ms}, {"player fails", -1, 0, 15, 4000ms}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json video = storyOf(9, "video");
        video["duration_ms"] = c.durationMs;
        feed(Json::array({FakeStories::author(2, "Bento", Json::array({video, storyOf(10, "text")}))}));
        StoriesStore::I().maxVideoSeconds = c.limitSeconds;
        auto p = open();
        ASSERT_FALSE(p->videoSource().isEmpty());
        EXPECT_TRUE(p->loading());
        EXPECT_FALSE(p->running());
        // A late answer of an earlier show changes nothing.
        p->videoStarted(p->showNumber() - 1, 1000);
        EXPECT_TRUE(p->loading());
        if (c.playerMs < 0) p->videoFailed(p->showNumber());
        else p->videoStarted(p->showNumber(), c.playerMs);
        EXPECT_EQ(p->displayTime(), c.shown);
        advance(c.shown - 1ms);
        EXPECT_EQ(p->storyIndex(), 0);
        advance(1ms);
        EXPECT_EQ(p->storyIndex(), 1);
    }

    // A player that never gets ready fails after 25 s, then shows the error for 4 s.
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({storyOf(9, "video"), storyOf(10, "text")}))}));
    auto p = open();
    advance(25s);
    EXPECT_TRUE(p->mediaError());
    EXPECT_EQ(p->displayTime(), 4000ms);
    advance(4000ms);
    EXPECT_EQ(p->storyIndex(), 1);
}

TEST_F(StoryPlaybackTest, MovesAcrossAuthorsAndClosesAfterTheLast) {
    feed(Json::array({FakeStories::author(2, "Aiko", Json::array({storyOf(20, "text", true), storyOf(21, "text", true)})),
                      FakeStories::author(3, "Bento", Json::array({storyOf(30, "text", true), storyOf(31, "text"), storyOf(32, "text")}))}));
    // Bento has something unseen: the viewer order puts him first.
    auto p = open();
    QSignalSpy closed(p.get(), &StoryPlayback::closeRequested);
    QList<qint64> shownAuthors;
    QObject::connect(p.get(), &StoryPlayback::authorShown, p.get(), [&](qint64 id) { shownAuthors << id; });
    EXPECT_EQ(p->author()->userId, 3);
    EXPECT_EQ(p->storyIndex(), 1);  // the first unseen one
    p->prev();
    EXPECT_EQ(p->storyIndex(), 0);
    p->prev();  // the very first story starts over
    EXPECT_EQ(p->authorIndex(), 0);
    EXPECT_EQ(p->storyIndex(), 0);
    EXPECT_DOUBLE_EQ(p->progress(), 0.0);
    p->next();
    p->next();
    p->next();  // to Aiko, all seen: her first story
    EXPECT_EQ(p->author()->userId, 2);
    EXPECT_EQ(p->storyIndex(), 0);
    p->prev();  // back to Bento's first story, not his first unseen one
    EXPECT_EQ(p->author()->userId, 3);
    EXPECT_EQ(p->storyIndex(), 0);
    EXPECT_EQ(shownAuthors, (QList<qint64>{3, 3, 3, 3, 2, 3}));
    p->next();
    p->next();
    p->next();
    p->next();
    EXPECT_EQ(closed.count(), 0);
    advance(6s);  // the last story of the last author completes
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(StoryPlaybackTest, PauseHoldAndReplyFocusStopTheBarsAndContinueFromTheSamePoint) {
    feed(Json::array({FakeStories::author(3, "Bento", Json::array({storyOf(30, "text"), storyOf(31, "text")}))}));
    auto p = open();
    advance(3000ms);
    EXPECT_DOUBLE_EQ(p->progress(), 0.5);

    p->togglePause();  // Space or the Pause button
    advance(10s);
    EXPECT_DOUBLE_EQ(p->progress(), 0.5);
    p->togglePause();
    advance(1500ms);
    EXPECT_DOUBLE_EQ(p->progress(), 0.75);

    // The reply field holds playback; resuming meanwhile does nothing; leaving it resumes.
    p->setReplyFocus(true);
    p->resume();
    advance(10s);
    EXPECT_DOUBLE_EQ(p->progress(), 0.75);
    p->setReplyFocus(false);
    EXPECT_TRUE(p->running());

    // A hold over a pause leaves it paused; over playback it continues.
    p->pause();
    p->setBusy(true);
    p->setBusy(false);
    EXPECT_FALSE(p->running());
    p->resume();
    p->setBusy(true);
    advance(10s);
    EXPECT_EQ(p->storyIndex(), 0);
    p->setBusy(false);
    EXPECT_TRUE(p->running());

    // Moving on during a hold starts the next story unless it was paused before.
    p->setBusy(true);
    p->next();
    EXPECT_FALSE(p->paused());
    EXPECT_TRUE(p->running());
    p->prev();
    p->pause();
    p->setBusy(true);
    p->next();
    EXPECT_TRUE(p->paused());
    EXPECT_FALSE(p->running());
}

} // namespace
} // namespace zelto::test
