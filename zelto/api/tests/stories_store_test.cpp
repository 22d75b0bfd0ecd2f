// Transcripts of the stories feed: what a reply leaves in the store, one
// refresh at a time, the 120 s timer, marking seen, and sign-out.

#include "zelto/api/tests/stories_fixture.h"

#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::FakeStories;

// Entries that no clean server would send are mixed in on purpose. From audience_ids only 5 and 7
// survive: "5" is parsed, 7.9 is cut to 7, and null, "x", 0 and -3 are dropped. The string among
// the authors is skipped, which leaves five records. The trailing true on a story marks it seen,
// so 2 and 4 count as unseen while 3 and 5 do not; Emi has no stories at all.
Json fullFeed() {
    return Json{
        {"enabled", true},
        {"push_enabled", "0"},
        {"limits", Json{{"max_video_s", 30}, {"text_max", "500"}, {"max_upload_image_mb", 4}, {"max_upload_video_mb", 80}}},
        {"audience", "except"},
        {"audience_ids", Json::array({"5", 7.9, nullptr, "x", 0, -3})},
        {"authors",
         Json::array({FakeStories::author(7, "Aiko", Json::array({FakeStories::story(1, "text", "2026-01-15 08:00:00", true)}), true),
                      FakeStories::author(2, "Bento", Json::array({FakeStories::story(20, "image", "2026-01-15T10:00:00")})),
                      "not an author",
                      FakeStories::author(3, "Chiho",
                                          Json::array({FakeStories::story(30, "video", "2026-01-15 09:00:00", true),
                                                       FakeStories::story(31, "image", "2026-01-15 12:00:00", true)})),
                      FakeStories::author(4, "Daigo",
                                          Json::array({FakeStories::story(40, "image", "2026-01-15 11:00:00+09:00"),
                                                       FakeStories::story(41, "sticker", "not a date")})),
                      Json{{"user_id", 5}, {"name", "Emi"}}})}};
}

// One row holds the replies to play and the whole state expected after the last of them. The id
// lists are compared in order, so a change to the sorting fails here too.
struct FeedCase {
    const char *name;
    Json before;  // a feed taken over first (null: none)
    Json reply;
    bool enabled, push;
    QString audience;
    QList<qint64> audienceIds;
    // In the order video seconds, text length, image megabytes, video megabytes; the checks build
    // their array the same way.
    std::array<int, 4> limits;
    // The signed-in user 7 is left out of others but leads viewerOrder, followed by recent and
    // then viewed: 7, then 2 and 4, then 3 and 5.
    QList<qint64> others, recent, viewed, viewerOrder, unseen;
};

TEST(StoryRecords, ReadTimesIdsAndThumbnailsTolerantly) {
    const QDateTime local(QDate(2026, 1, 15), QTime(9, 30), Qt::LocalTime);
    EXPECT_EQ(readStoryTime(QStringLiteral("2026-01-15 09:30:00")), local);
    EXPECT_EQ(readStoryTime(QStringLiteral("2026-01-15T09:30:00")), local);
    // A trailing Z makes the time UTC, whereas the two forms above carry no zone and are read as
    // local time.
    EXPECT_EQ(readStoryTime(QStringLiteral("2026-01-15T00:30:00Z")),
              QDateTime(QDate(2026, 1, 15), QTime(0, 30), Qt::UTC).toLocalTime());
    EXPECT_FALSE(readStoryTime(QString()));
    EXPECT_FALSE(readStoryTime(QStringLiteral("yesterday")));

    // Fractions are cut, digit strings parsed, and anything else, a bool included, gives 0. A
    // negative number passes through here, so it is the audience list that has to drop it.
    const std::vector<std::pair<Json, qint64>> ids{{Json(5), 5}, {Json(7.9), 7}, {Json("12"), 12}, {Json("x"), 0},
                                                   {Json(nullptr), 0}, {Json(-3), -3}, {Json(true), 0}};
    for (const auto &[v, want] : ids) EXPECT_EQ(readStoryUserId(v), want) << v.dump();

    // QUJD is the base64 form of the three bytes ABC.
    StoryItem item(Json{{"thumb", "data:image/jpeg;base64,QUJD"}});
    ASSERT_TRUE(item.thumbBytes());
    EXPECT_EQ(*item.thumbBytes(), QByteArray("ABC"));
    item.setStory(Json{{"thumb", "base64,QUJD"}});  // the marker at 0 is no data address
    EXPECT_FALSE(item.thumbBytes());
    // The address prefix is right this time, but @ is outside the base64 alphabet, so the result
    // is absent rather than an empty array.
    item.setStory(Json{{"thumb", "data:image/jpeg;base64,@@@"}});
    EXPECT_FALSE(item.thumbBytes());

    // A text story is ready whatever its status says, while the image below with status processing
    // is not. The audience missing from the record reads as all.
    StoryItem text(Json{{"kind", "text"}, {"status", "sending"}, {"text", "hi"}});
    EXPECT_TRUE(text.ready());
    EXPECT_EQ(text.textOriginal(), "hi");
    EXPECT_EQ(text.audience(), "all");
    EXPECT_FALSE(StoryItem(Json{{"kind", "image"}, {"status", "processing"}}).ready());
}

class StoriesStoreTest : public StoriesFixture {};

TEST_F(StoriesStoreTest, EachFeedReplyLeavesItsState) {
    // The ids come without an audience, so 9 must not replace the 5 and 7 taken over earlier.
    // Limits that are not a map fall back to 15, 700, 8 and 40.
    const Json feedWithoutAudience{{"enabled", true},
                                   {"audience_ids", Json::array({9})},
                                   {"limits", "none"},
                                   {"authors", Json::array({FakeStories::author(2, "Bento", Json::array())})}};
    // Two rules meet in these rows. A reply without an audience leaves the audience and its ids
    // alone, while the on/off flags and the limits go back to their defaults: enabled false, push
    // true. An audience word the store does not know becomes all, yet the ids sent with it are
    // still taken. A reply that is no map still counts as loaded, with an empty author list.
    const FeedCase cases[] = {
        {"full", nullptr, fullFeed(), true, false, "except", {5, 7}, {30, 500, 4, 80},
         {2, 3, 4, 5}, {2, 4}, {3, 5}, {7, 2, 4, 3, 5}, {2, 4}},
        {"audience kept, limits reset", fullFeed(), feedWithoutAudience, true, true, "except", {5, 7}, {15, 700, 8, 40},
         {2}, {}, {2}, {2}, {}},
        {"unknown audience", nullptr, Json{{"audience", "friends"}, {"audience_ids", Json::array({3})}}, false, true, "all", {3},
         {15, 700, 8, 40}, {}, {}, {}, {}, {}},
        {"not a map", fullFeed(), Json::array({1, 2}), false, true, "except", {5, 7}, {15, 700, 8, 40}, {}, {}, {}, {}, {}},
    };
    for (const FeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is one object shared by all rows, and a reply may leave the audience
        // untouched, so a row without this call would inherit the audience of the row before.
        StoriesStore::I().clear();
        if (!c.before.is_null()) stories.feed(c.before);
        stories.feed(c.reply);
        // Scripted replies are used up in order, one per refresh; this refresh takes the earlier
        // feed, the next one takes the reply under test.
        if (!c.before.is_null()) refreshNow();
        refreshNow();
        StoriesStore &s = StoriesStore::I();
        EXPECT_TRUE(s.loaded());
        EXPECT_EQ(s.enabled().value(), c.enabled);
        EXPECT_EQ(s.pushEnabled, c.push);
        EXPECT_EQ(s.audience, c.audience);
        EXPECT_EQ(s.audienceIds, c.audienceIds);
        EXPECT_EQ((std::array<int, 4>{s.maxVideoSeconds, s.maxTextLength, s.maxImageUploadMb, s.maxVideoUploadMb}), c.limits);
        EXPECT_EQ(idsOf(s.others()), c.others);
        // Daigo's latest story has a broken date: he counts as of 2000, after Bento.
        EXPECT_EQ(idsOf(s.recent()), c.recent);
        // An author without stories counts as viewed and sorts last, which is why 5 follows 3.
        EXPECT_EQ(idsOf(s.viewed()), c.viewed);
        EXPECT_EQ(idsOf(s.viewerOrder()), c.viewerOrder);
        EXPECT_EQ(idsOf(s.unseenAuthors()), c.unseen);
    }
    // The stories the full feed leaves: kinds and dates as given, unknown ones kept as text.
    stories.feed(fullFeed());
    refreshNow();
    const StoryAuthorPtr daigo = StoriesStore::I().authorOf(4);
    ASSERT_TRUE(daigo);
    ASSERT_EQ(daigo->stories.size(), 2);
    EXPECT_EQ(daigo->stories[1]->kind(), "sticker");
    EXPECT_FALSE(daigo->stories[1]->createdAt());
    // 11:00 at +09:00 is 02:00 UTC; the offset has to be applied before the change to local time.
    EXPECT_EQ(daigo->stories[0]->createdAt(), QDateTime(QDate(2026, 1, 15), QTime(2, 0), Qt::UTC).toLocalTime());
    EXPECT_FALSE(StoriesStore::I().authorOf(5));  // no story
    EXPECT_FALSE(StoriesStore::I().authorOf(7));  // me
    const RecordedRequest &sent = chatServer.requests().back();
    EXPECT_EQ(sent.queryValue(QStringLiteral("action")), "stories_feed");
    EXPECT_FALSE(sent.formValue(QStringLiteral("ui_lang")).isEmpty());
}

TEST_F(StoriesStoreTest, ARefreshWhileOneRunsIsDroppedAndAFailedOneKeepsTheFeed) {
    stories.feed(fullFeed(), 1000ms);
    stories.feed(FakeResponse::json(Json{{"error", "busy"}}, 503));
    // Counts changes of the enabled flag. The first feed turns it from false to true, and the
    // failing refresh must add nothing.
    int notified = 0;
    const auto sub = StoriesStore::I().enabled().listen([&](bool) { ++notified; });

    auto first = testing_support::start(StoriesStore::I().refresh());
    // The request has to be at the server before the second call, otherwise that call might not
    // meet a running refresh.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    settle(StoriesStore::I().refresh());  // returns at once, asks nothing
    EXPECT_FALSE(first.done());
    EXPECT_EQ(stories.feedsAsked(), 1);
    EXPECT_FALSE(StoriesStore::I().loaded());
    // The reply is held back on the test clock, so it arrives only now.
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(notified, 1);
    const StoryAuthorList feed = StoriesStore::I().authors();
    ASSERT_EQ(feed.size(), 5);

    // The next refresh fails: the same records stay, nobody is told.
    refreshNow();
    EXPECT_EQ(stories.feedsAsked(), 2);
    // The list holds pointers, so equality here means the identical records, not rebuilt ones with
    // the same content.
    EXPECT_EQ(StoriesStore::I().authors(), feed);
    EXPECT_TRUE(StoriesStore::I().loaded());
    EXPECT_EQ(notified, 1);
    // A failure has to end the running state as well; if it stayed set, each later refresh would
    // be dropped as a second one.
    EXPECT_FALSE(StoriesStore::I().refreshing());
}

TEST_F(StoriesStoreTest, RefreshesAtStartAndEvery120SecondsUntilClear) {
    stories.feed(fullFeed());
    StoriesStore::I().start();
    ASSERT_TRUE(drive([&] { return StoriesStore::I().loaded(); }));
    StoriesStore::I().start();  // the timer runs already; this only refreshes
    // Both conditions are needed: the count rises as soon as the request arrives, while the
    // refresh ends only once its reply is taken over. A tick during a running refresh would be
    // dropped and spoil the count below.
    ASSERT_TRUE(drive([&] { return stories.feedsAsked() == 2 && !StoriesStore::I().refreshing(); }));
    // The timer is checked to the millisecond: 119,999 ms bring no request and one more brings the
    // third. The second start above must therefore not have added a timer of its own.
    advance(StoriesStore::kFeedInterval - 1ms);
    EXPECT_EQ(stories.feedsAsked(), 2);
    advance(1ms);
    ASSERT_TRUE(drive([&] { return stories.feedsAsked() == 3 && !StoriesStore::I().refreshing(); }));
    StoriesStore::I().clear();
    // Two full intervals, so a timer that survived clear would have fired by now; pumping the
    // events then lets such a request show up in the count.
    advance(StoriesStore::kFeedInterval * 2);
    testing_support::pumpEvents();
    EXPECT_EQ(stories.feedsAsked(), 3);
}

TEST_F(StoriesStoreTest, MarkSeenChangesTheSharedRecordAndSendsOneView) {
    stories.feed(fullFeed());
    // The server refuses the view, which shows that the mark does not depend on the answer.
    stories.viewAnswer = FakeResponse::json(Json{{"error", "down"}}, 500);
    refreshNow();
    const StoryAuthorPtr bento = StoriesStore::I().authorOf(2);
    ASSERT_TRUE(bento);
    const StoryItemPtr story = bento->stories[0];
    StoriesStore::I().markSeen(story);
    // The first call has already set the mark, before any answer came, so this one finds a seen
    // story and sends nothing.
    StoriesStore::I().markSeen(story);
    EXPECT_TRUE(story->seen);
    // The feed's own record changed: the derived lists see it at once.
    EXPECT_EQ(idsOf(StoriesStore::I().unseenAuthors()), QList<qint64>{4});
    // Bento moves over from the unseen side and is sorted in by his latest story: Chiho at 12:00,
    // Bento at 10:00, then Emi without one.
    EXPECT_EQ(idsOf(StoriesStore::I().viewed()), (QList<qint64>{3, 2, 5}));

    // My own story, a story not sent yet and a seen one send nothing.
    StoriesStore::I().markSeen(StoriesStore::I().me()->stories[0]);
    // The user's own story in the feed is seen already and would be skipped for that reason alone.
    // This record is unseen, so only its mine flag can hold the view back.
    auto mineUnseen = std::make_shared<StoryItem>(Json{{"id", 99}, {"mine", true}});
    StoriesStore::I().markSeen(mineUnseen);
    StoriesStore::I().markSeen(StoryItem::make(0, false));
    ASSERT_TRUE(drive([&] { return stories.viewed().size() >= 1; }));
    // One view has arrived; pumping on gives a wrong second one the chance to appear before the
    // list is compared.
    testing_support::pumpEvents();
    EXPECT_EQ(stories.viewed(), QStringList{"20"});
    EXPECT_TRUE(story->seen);  // the failed view keeps the mark
    EXPECT_FALSE(mineUnseen->seen);
}

TEST_F(StoriesStoreTest, AFeedArrivingAfterClearChangesNothing) {
    const auto expectCleared = [] {
        EXPECT_TRUE(StoriesStore::I().authors().isEmpty());
        EXPECT_FALSE(StoriesStore::I().loaded());
        EXPECT_FALSE(StoriesStore::I().enabled().value());
        EXPECT_EQ(StoriesStore::I().audience, "all");
    };
    // The first user's feed comes back after the sign-out.
    stories.feed(fullFeed(), 1000ms);
    auto late = testing_support::start(StoriesStore::I().refresh());
    // The clear must hit a refresh whose request is already out, since only then is there a late
    // reply to ignore.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return stories.feedsAsked() == 1; }));
    StoriesStore::I().clear();
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return late.done(); }));
    expectCleared();

    // The same while the next user's refresh is out, which the late one does not hold back.
    stories.feed(fullFeed(), 1000ms);
    // Both delays count from nearly the same moment, so the old user's reply falls due first,
    // while the new user's is still out.
    stories.feed(Json{{"enabled", true}, {"authors", Json::array()}}, 2000ms);
    auto late2 = testing_support::start(StoriesStore::I().refresh());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return stories.feedsAsked() == 2; }));
    StoriesStore::I().clear();
    // The old refresh has not ended, yet this one is not dropped: clear has to release the running
    // state for the next user.
    auto next = testing_support::start(StoriesStore::I().refresh());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return stories.feedsAsked() == 3; }));
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return late2.done(); }));
    expectCleared();
    // The late refresh, on ending, must not switch off the running state that now belongs to the
    // newer one.
    EXPECT_TRUE(StoriesStore::I().refreshing());
    advance(1000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return next.done(); }));
    EXPECT_TRUE(StoriesStore::I().loaded());
    EXPECT_TRUE(StoriesStore::I().enabled().value());
    EXPECT_TRUE(StoriesStore::I().authors().isEmpty());
}

TEST_F(StoriesStoreTest, ASecondUserGetsNothingOfTheFirst) {
    stories.feed(fullFeed());
    refreshNow();
    settle(StoriesStore::I().setAudience(QStringLiteral("only"), {5, 8}));
    const RecordedRequest &saved = chatServer.requests().back();
    EXPECT_EQ(saved.queryValue(QStringLiteral("action")), "story_prefs_save");
    EXPECT_EQ(saved.formValue(QStringLiteral("audience")), "only");
    // The ids travel as one form value, joined with commas.
    EXPECT_EQ(saved.formValue(QStringLiteral("audience_ids")), "5,8");
    StoriesStore::I().addToQueueForTesting(StoryItem::make(0, true));
    StoriesStore::I().setLocalPath(1, dir.filePath(QStringLiteral("mine.jpg")));

    const QString folder = StoryMediaCache::folderForTesting();
    // Cache files are named by story id and kind. This one is planted by hand, so no download is
    // needed to have something to delete.
    QFile media(QDir(folder).filePath(QStringLiteral("20_media.bin")));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    media.write("jpeg");
    media.close();

    StoriesStore::I().clear();  // sign-out
    // The folder is removed in the background after clear returns, hence the wait.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !QFileInfo::exists(folder); }));
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
    EXPECT_FALSE(StoriesStore::I().me());

    signIn(QStringLiteral("tok-2"), 8);
    // The reply names no audience on purpose. A feed without one keeps what the store holds, so a
    // leftover "only" with 5 and 8 would show in the checks below.
    stories.feed(Json{{"enabled", true}, {"authors", Json::array()}});
    refreshNow();
    StoriesStore &s = StoriesStore::I();
    EXPECT_EQ(s.audience, "all");
    EXPECT_TRUE(s.audienceIds.isEmpty());
    EXPECT_TRUE(s.pushEnabled);
    EXPECT_EQ((std::array<int, 4>{s.maxVideoSeconds, s.maxTextLength, s.maxImageUploadMb, s.maxVideoUploadMb}),
              (std::array<int, 4>{15, 700, 8, 40}));
    EXPECT_TRUE(s.authors().isEmpty());
    EXPECT_FALSE(StoryMediaCache::cached(20, QStringLiteral("media")));
}

TEST_F(StoriesStoreTest, MyEntryTakesPendingStoriesAndRemoveMineDropsTheLastOne) {
    // Only a pending story: my entry is built from the signed-in user.
    const StoryItemPtr pending = StoryItem::make(0, true);
    pending->localKey = QStringLiteral("l1");
    StoriesStore::I().addToQueueForTesting(pending);
    StoryAuthorPtr me = StoriesStore::I().me();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->userId, 7);
    // No feed has been loaded, so id and name can only come from the session.
    EXPECT_EQ(me->name, "Aiko");
    EXPECT_EQ(me->stories, QList<StoryItemPtr>{pending});
    // An unsent story has id 0 and cannot be looked up by id. The pending one comes back as the
    // same object, and one that is not in the queue still gives a story with id 0.
    EXPECT_EQ(StoriesStore::I().live(pending), pending);
    EXPECT_EQ(StoriesStore::I().live(StoryItem::make(0, false))->id(), 0);

    stories.feed(fullFeed());
    refreshNow();
    me = StoriesStore::I().me();
    ASSERT_EQ(me->stories.size(), 2);  // the feed's story, then the pending one
    EXPECT_EQ(me->stories[0]->id(), 1);
    // For a sent story only the id matters: a bare record with id 31 leads to the feed's own
    // object, and an id the feed does not hold gives null.
    EXPECT_EQ(StoriesStore::I().live(StoryItem::make(31, false)), StoriesStore::I().authorOf(3)->stories[1]);
    EXPECT_FALSE(StoriesStore::I().live(StoryItem::make(77, false)));

    StoriesStore::I().removeMine(1);
    // Story 1 was the only one in the user's feed entry, so the whole entry leaves the author
    // list. The pending story is not part of that list.
    EXPECT_EQ(idsOf(StoriesStore::I().authors()), (QList<qint64>{2, 3, 4, 5}));
    EXPECT_EQ(StoriesStore::I().me()->userId, 7);  // still the pending story
}

} // namespace
} // namespace zelto::test
