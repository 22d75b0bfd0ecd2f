// The upload queue as a state machine over the fake chat server: what each
// draft sends, what each reply leaves, one upload at a time, discard and
// sign-out during an upload, status polling on the fake clock, and the
// unsent stories across a quit.

#include "zelto/api/tests/stories_fixture.h"

#include "framework/subscription.h"
#include "framework/toast_host.h"

#include <QFile>
#include <QWidget>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::FakeResponse;
using testing_support::FakeStories;
using testing_support::RecordedRequest;

// With no font, thumb, hd or duration set, these drafts show which form parts are left out when
// their fields are empty.
StoryDraft textDraft(const QString &text) {
    StoryDraft d;
    d.kind = QStringLiteral("text");
    d.text = text;
    d.bg = QStringLiteral("sunset");
    return d;
}

// `id` and `thumb` are taken as raw JSON so a test can answer with a text id ("12"), a fraction
// (13.9) or a thumb that is null, the word "null" or a picture.
FakeResponse accepted(Json id, const char *status = "ready", Json thumb = Json(nullptr)) {
    return FakeResponse::json(Json{{"ok", true}, {"story", Json{{"id", std::move(id)}, {"status", status}, {"thumb", std::move(thumb)}}}});
}

// The toast host and the store's notices are watched together, because a run's outcome shows in
// both. The store is a singleton, so state left in it carries on within a test until `clear()` or
// one of the quit helpers is called.
class StoryQueueTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        window.resize(600, 400);
        // The window owns the host as its Qt parent. A test may still delete the host early, since
        // Qt then takes it off the window's child list.
        host = new framework::ToastHost(&window);
        window.show();
        // The value passed to the listener is ignored: `enabled()` serves here as the store's
        // change signal, and tests compare the count before and after a step.
        sub = StoriesStore::I().enabled().listen([this](bool) { ++notices; });
    }
    void TearDown() override {
        // The listener captures `this`, so it is dropped before the fixture tears down and a late
        // notice cannot count on a dying test.
        sub = {};
        StoriesFixture::TearDown();
    }

    StoriesStore &store() { return StoriesStore::I(); }
    // Lets the upload loop run until it ends.
    bool drain() { return drive([this] { return !store().pumping(); }); }
    // Reads the server's whole request log in order of arrival. Replacing `stories` does not empty
    // that log, so counts run on across a simulated quit unless the test calls `clearRequests()`.
    std::vector<RecordedRequest> creates() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == u"story_create") out.push_back(r);
        return out;
    }
    static QStringList fieldNames(const RecordedRequest &r) {
        QStringList names;
        for (const auto &p : r.parts) names << p.name;
        return names;
    }
    static QString field(const RecordedRequest &r, const QString &name) {
        for (const auto &p : r.parts)
            if (p.name == name) return QString::fromUtf8(p.bytes);
        return QStringLiteral("<none>");
    }
    // The bytes reach the disk when `f` is destroyed on return, so the path can be handed straight
    // to a draft.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QWidget window;
    framework::ToastHost *host = nullptr;
    framework::Subscription sub;
    int notices = 0;
};

TEST_F(StoryQueueTest, DraftsBecomePendingStoriesAndUploadOneAtATimeInOrder) {
    // An empty list must leave no trace: no pending item, and not even a change notice.
    store().enqueue({});
    testing_support::pumpEvents();
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(store().queue().isEmpty());

    // Scripted replies are used up in the order they were added, one for each upload. The delay
    // runs on the fake clock, so the first upload stays open until the test advances time.
    FakeResponse slow = accepted("12");
    slow.delay = 1000ms;
    stories.script(QStringLiteral("story_create"), slow);
    // A fractional id is cut to a whole number: 13.9 becomes 13, as checked further down.
    stories.script(QStringLiteral("story_create"), accepted(13.9));
    stories.script(QStringLiteral("story_create"), FakeResponse::json(Json{{"ok", false}, {"message", "Too many stories"}}));
    // The audience belongs to the store, not to the draft, so the three uploads below carry the
    // same "only" and "5,9".
    store().audience = QStringLiteral("only");
    store().audienceIds = {5, 9};

    StoryDraft withFont = textDraft(QStringLiteral("one"));
    withFont.font = QStringLiteral("serif");
    withFont.thumb = QStringLiteral("data:image/jpeg;base64,QUJD");
    withFont.hd = true;
    withFont.durationMs = 4000;
    store().enqueue({withFont, textDraft(QStringLiteral("two")), textDraft(QStringLiteral("three"))});

    // The items exist as soon as `enqueue` returns, before anything has been sent, so the user
    // sees them at once as their own, already seen stories.
    ASSERT_EQ(store().queue().size(), 3);
    QStringList keys;
    for (const StoryItemPtr &item : store().queue()) keys << item->localKey;
    EXPECT_EQ(keys, (QStringList{"l1", "l2", "l3"}));
    const StoryItemPtr first = store().queue()[0];
    EXPECT_EQ(first->status(), "sending");
    EXPECT_TRUE(first->mine());
    EXPECT_TRUE(first->seen);
    EXPECT_EQ(first->audience(), "only");
    EXPECT_EQ(first->audienceCount(), 2);
    // The fixture's clock stands at 10:00 UTC. The expectation goes through `toLocalTime()`
    // because the store stamps pending stories in local time, so the test holds in whatever time
    // zone it runs.
    const QString at = QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    EXPECT_EQ(asStr(first->story()["created_at"]), at + ".000000");
    ASSERT_TRUE(store().me());
    EXPECT_EQ(store().me()->stories.size(), 3);

    // The first upload waits on the server: the second is not sent meanwhile.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    testing_support::pumpEvents();
    // Pumping first gives a wrongly started second upload the chance to show up; without it this
    // count would prove little.
    EXPECT_EQ(creates().size(), 1u);
    advance(1000ms);
    ASSERT_TRUE(drain());

    const auto sent = creates();
    ASSERT_EQ(sent.size(), 3u);
    // The order of the parts is checked too. The second draft sets no font, thumb, hd or duration,
    // and those parts are then missing altogether rather than sent empty.
    EXPECT_EQ(fieldNames(sent[0]),
              (QStringList{"action", "text", "bg", "font", "thumb", "hd", "ui_lang", "audience", "audience_ids", "duration_ms"}));
    EXPECT_EQ(field(sent[0], "action"), "story_create");
    EXPECT_EQ(field(sent[0], "text"), "one");
    EXPECT_EQ(field(sent[0], "hd"), "1");
    EXPECT_EQ(field(sent[0], "audience_ids"), "5,9");
    EXPECT_EQ(field(sent[0], "duration_ms"), "4000");
    EXPECT_EQ(fieldNames(sent[1]), (QStringList{"action", "text", "bg", "ui_lang", "audience", "audience_ids"}));
    EXPECT_EQ(field(sent[2], "text"), "three");

    // A text id and a real id count; the server's story replaces the pending one.
    EXPECT_EQ(store().queue()[0]->id(), 12);
    EXPECT_EQ(asStr(store().queue()[0]->story()["thumb"]), "data:image/jpeg;base64,QUJD");  // the draft's, as the server sent none
    EXPECT_EQ(store().queue()[0]->progress, 1.0);
    EXPECT_FALSE(store().queue()[0]->draft);  // released once accepted
    EXPECT_EQ(store().queue()[1]->id(), 13);
    // The refusal comes as `ok` false with a message, and that message becomes the item's error.
    // The two stories accepted before it are not affected.
    EXPECT_TRUE(store().queue()[2]->failed);
    EXPECT_EQ(store().queue()[2]->error, "Too many stories");

    // One partial-failure toast, then one feed refresh.
    ASSERT_TRUE(drive([&] { return stories.feedsAsked() == 1 && !store().refreshing(); }));
    EXPECT_EQ(host->currentText(), "Some updates were not sent. Open \"My status\" to try again.");
    // Two successes and one failure are summed up in one toast, so nothing waits behind it.
    EXPECT_EQ(host->queuedCount(), 0u);
}

TEST_F(StoryQueueTest, EachReplyIsAcceptedOrFailsAsItsStorySays) {
    // An empty `error` or `toast` means the case does not check it, not that the text must be
    // empty. `thumb` is checked just for accepted stories.
    struct Case {
        const char *name;
        FakeResponse answer;
        qint64 id;  // 0: failed
        QString error;
        QString thumb;
        QString toast;
    };
    const QString drafted = QStringLiteral("data:image/jpeg;base64,QUJD");
    // The server's thumb wins when it is a real one, while null and the text "null" both leave the
    // drafted picture in place. Id 0 counts as a failure even with `ok` true, and for a 500 the
    // readable `message` is preferred to the `error` code.
    const std::vector<Case> cases{
        {"text id", accepted("12"), 12, {}, drafted, "Status update shared."},
        {"own thumb kept", accepted(7, "processing", "data:image/jpeg;base64,WFla"), 7, {}, "data:image/jpeg;base64,WFla", "Status update shared."},
        {"thumb text null", accepted(8, "ready", "null"), 8, {}, drafted, "Status update shared."},
        {"id 0", accepted(0), 0, {}, {}, "Could not send the status. Open \"My status\" to try again."},
        {"no story", FakeResponse::json(Json{{"ok", true}, {"message", "nope"}}), 0, "nope", {}, {}},
        {"story not a map", FakeResponse::json(Json{{"story", "x"}}), 0, {}, {}, {}},
        {"server error", FakeResponse::json(Json{{"error", "boom"}, {"message", "Server is down"}}, 500), 0, "Server is down", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The queue, the scripts and the request counters start afresh for each case, so one
        // case's item or unused reply cannot answer for the next.
        store().clear();
        stories = FakeStories();
        stories.install(chatServer);
        stories.script(QStringLiteral("story_create"), c.answer);
        StoryDraft d = textDraft(QStringLiteral("hi"));
        d.thumb = drafted;
        store().enqueue({d});
        ASSERT_TRUE(drain());
        ASSERT_EQ(store().queue().size(), 1);
        const StoryItemPtr item = store().queue()[0];
        // A failed item still has the pending story's id, 0, which is why 0 can stand for failure
        // in the table.
        EXPECT_EQ(item->id(), c.id);
        EXPECT_EQ(item->failed, c.id == 0);
        if (c.id == 0 && !c.error.isEmpty()) {
            EXPECT_EQ(item->error, c.error);
        }
        if (c.id != 0) {
            EXPECT_EQ(asStr(item->story()["thumb"]), c.thumb);
        }
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(host->currentText(), c.toast);
        }
        // Several cases expect the same text, so a toast left over from the case before could make
        // the next one pass by mistake.
        advance(10s);  // the toast goes
    }
}

TEST_F(StoryQueueTest, AFailedPrepareRunsAgainOnRetryAndAPreparedDraftIsNotExportedTwice) {
    const QString exported = writeFile(QStringLiteral("export.jpg"), QByteArray(5000, 'j'));
    int exports = 0;
    StoryDraft d;
    d.kind = QStringLiteral("image");
    d.fileName = QStringLiteral("photo.jpg");
    // The capture copies `d` before `prepare` is assigned, so the copy inside has no export step.
    // The draft it returns is therefore already prepared, which is what keeps a later retry from
    // exporting again.
    d.prepare = [&exports, exported, d]() -> QCoro::Task<StoryDraft> {
        const int n = ++exports;
        // The first run throws a plain string, and its text becomes the item's error. The second
        // run succeeds, so over three attempts the counter goes 1, 2, 2.
        if (n == 1) throw QStringLiteral("export failed");
        StoryDraft out = d;
        out.file = exported;
        out.thumb = QStringLiteral("data:image/jpeg;base64,QUJD");
        co_return out;
    };
    // This 503 answers the second attempt, not the first: the first one fails in the export and
    // never reaches the server.
    stories.script(QStringLiteral("story_create"), FakeResponse::json(Json{{"message", "Busy"}}, 503));
    stories.script(QStringLiteral("story_create"), accepted(40));

    store().enqueue({d});
    ASSERT_TRUE(drain());
    // `value(0)` gives a null pointer on an empty queue, so the assertion after it fails cleanly
    // where an index would be out of range.
    const StoryItemPtr item = store().queue().value(0);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->failed);
    EXPECT_EQ(item->error, "export failed");
    EXPECT_TRUE(item->draft && item->draft->prepare);  // kept for the retry
    EXPECT_EQ(creates().size(), 0u);

    store().retry(item);
    ASSERT_TRUE(drain());
    EXPECT_EQ(exports, 2);
    EXPECT_TRUE(item->failed);
    EXPECT_EQ(item->error, "Busy");
    // The exported draft replaces the queued one before the upload, so its thumb shows on the
    // story although the server then answered "Busy".
    EXPECT_EQ(asStr(item->story()["thumb"]), "data:image/jpeg;base64,QUJD");
    ASSERT_TRUE(item->draft);
    // The finished export is kept without its `prepare` step, so the next retry goes straight to
    // the upload.
    EXPECT_FALSE(item->draft->prepare);

    store().retry(item);
    ASSERT_TRUE(drain());
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(item->id(), 40);
    const auto sent = creates();
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].parts.back().name, "file");
    // The name sent is the draft's `fileName`, while the bytes come from export.jpg, the path the
    // export returned.
    EXPECT_EQ(sent[1].parts.back().fileName, "photo.jpg");
    EXPECT_EQ(sent[1].parts.back().bytes.size(), 5000);

    // A retry of an item that is not failed does nothing: no run starts and nothing is sent.
    // (The feed refresh that ended the last run may still answer now, so the store's own
    // notices are no measure here.)
    store().retry(item);
    EXPECT_FALSE(store().pumping());
    testing_support::pumpEvents();
    EXPECT_EQ(creates().size(), 2u);
}

TEST_F(StoryQueueTest, UnreadableOrEmptyFilesFailWithoutAnUpload) {
    StoryDraft missing;
    missing.kind = QStringLiteral("image");
    missing.file = dir.filePath(QStringLiteral("gone.jpg"));
    missing.fileName = QStringLiteral("gone.jpg");
    // The copy keeps the name gone.jpg but points to a file that exists with zero bytes. Both
    // kinds fail with the same message, and the first failure does not stop the second item from
    // being tried.
    StoryDraft empty = missing;
    empty.file = writeFile(QStringLiteral("empty.jpg"), {});
    store().enqueue({missing, empty});
    ASSERT_TRUE(drain());
    ASSERT_EQ(store().queue().size(), 2);
    for (const StoryItemPtr &item : store().queue()) {
        EXPECT_TRUE(item->failed);
        EXPECT_EQ(item->error, "Could not read the file.");
    }
    EXPECT_EQ(creates().size(), 0u);
    EXPECT_EQ(host->currentText(), "Could not send the status. Open \"My status\" to try again.");
}

TEST_F(StoryQueueTest, ALargeUploadReportsProgressToTheEnd) {
    // Six MiB of body with a delayed answer separates two moments: the bytes have left, and the
    // server has accepted the story.
    const QString big = writeFile(QStringLiteral("big.mp4"), QByteArray(6 * 1024 * 1024, 'v'));
    FakeResponse slow = accepted(9, "processing");
    slow.delay = 100ms;
    stories.script(QStringLiteral("story_create"), slow);
    StoryDraft d;
    d.kind = QStringLiteral("video");
    d.file = big;
    d.fileName = QStringLiteral("clip.mp4");
    d.useLocalPreview = true;
    store().enqueue({d});
    const StoryItemPtr item = store().queue().value(0);
    ASSERT_TRUE(item);
    // With `useLocalPreview` set, the item can show the user's own file while the upload is still
    // running.
    EXPECT_EQ(item->localPath, big);
    ASSERT_TRUE(chatServer.waitForRequests(1));
    testing_support::pumpEvents();
    EXPECT_GT(item->progress, 0.99);  // the body is out; the answer waits on the clock
    advance(100ms);
    ASSERT_TRUE(drain());
    EXPECT_EQ(item->id(), 9);
    EXPECT_EQ(item->progress, 1.0);
    ASSERT_EQ(creates().size(), 1u);
    EXPECT_EQ(creates()[0].parts.back().bytes.size(), 6 * 1024 * 1024);
}

TEST_F(StoryQueueTest, DiscardDuringAnUploadAbortsItAndTheNextOneGoes) {
    // This upload can never finish by itself, so the `drain()` below succeeds only if the discard
    // really aborts it and the loop moves on.
    FakeResponse never;
    never.neverAnswer = true;
    stories.script(QStringLiteral("story_create"), never);
    stories.script(QStringLiteral("story_create"), accepted(21));
    store().enqueue({textDraft(QStringLiteral("a")), textDraft(QStringLiteral("b"))});
    ASSERT_TRUE(chatServer.waitForRequests(1));
    const StoryItemPtr first = store().queue()[0];
    store().discard(first);
    EXPECT_FALSE(first->draft);
    ASSERT_TRUE(drain());
    ASSERT_EQ(store().queue().size(), 1);
    EXPECT_EQ(store().queue()[0]->id(), 21);
    // The aborted upload had already reached the server, so it is in the log beside the one that
    // was accepted.
    EXPECT_EQ(creates().size(), 2u);
    EXPECT_EQ(host->currentText(), "Status update shared.");  // the discarded one is no failure
}

TEST_F(StoryQueueTest, DiscardWhileTheExportRunsSendsNothing) {
    const QString exported = writeFile(QStringLiteral("export.jpg"), QByteArray(100, 'j'));
    auto owned = std::make_shared<int>(1);  // stands for the editor's pictures
    std::weak_ptr<int> watch = owned;
    StoryDraft d;
    d.kind = QStringLiteral("image");
    // A coroutine does not copy its lambda's captures into its frame, and `exported` is read after
    // the sleep. The callable therefore has to stay alive until the export ends, even when the
    // item is discarded in between.
    d.prepare = [exported]() -> QCoro::Task<StoryDraft> {
        co_await framework::sleepFor(1000ms);
        StoryDraft out;
        out.kind = QStringLiteral("image");
        out.file = exported;
        co_return out;
    };
    // The wrapper ties `owned` to the lifetime of the export callable. Both captures are moved out
    // before the assignment replaces `d.prepare`.
    d.prepare = [prepare = std::move(d.prepare), owned = std::move(owned)]() { return prepare(); };
    store().enqueue({d});
    // Clearing the local draft leaves the store's copy as the last holder of `owned`, so an
    // expired `watch` at the end shows that the store let go.
    d = StoryDraft();
    // Lets the export start and reach its sleep, so that the discard falls in the middle of it.
    testing_support::pumpEvents();
    store().discard(store().queue()[0]);
    // The export is allowed to run to its end. Its result must then be dropped, with no upload and
    // no toast.
    advance(1000ms);
    ASSERT_TRUE(drain());
    EXPECT_TRUE(store().queue().isEmpty());
    EXPECT_EQ(creates().size(), 0u);
    EXPECT_EQ(host->currentText(), "");  // neither sent nor failed
    EXPECT_TRUE(watch.expired());        // what the export needed is released
}

TEST_F(StoryQueueTest, SignOutDuringAnUploadEmptiesTheQueueAndANewRunStartsFresh) {
    FakeResponse slow = accepted(30);
    slow.delay = 2000ms;
    stories.script(QStringLiteral("story_create"), slow);
    stories.script(QStringLiteral("story_create"), accepted(31));
    store().enqueue({textDraft(QStringLiteral("a"))});
    ASSERT_TRUE(chatServer.waitForRequests(1));
    // Clearing stops the run at once rather than when the reply arrives.
    store().clear();
    EXPECT_TRUE(store().queue().isEmpty());
    EXPECT_FALSE(store().pumping());
    // Moves past the moment the old reply was due; a late answer must not put its story back into
    // the emptied queue.
    advance(2000ms);
    testing_support::pumpEvents();
    EXPECT_TRUE(store().queue().isEmpty());

    store().enqueue({textDraft(QStringLiteral("b"))});
    // Local keys count from l1 again after a clear. The id 31 below shows that the new run got its
    // own reply, as the first request had used up the one with 30.
    EXPECT_EQ(store().queue()[0]->localKey, "l1");
    ASSERT_TRUE(drain());
    EXPECT_EQ(store().queue()[0]->id(), 31);
}

TEST_F(StoryQueueTest, ProcessingStoriesArePolledFastThenSlowlyForSixMinutes) {
    Json mine = FakeStories::story(50, "video", "2026-01-15 09:00:00");
    mine["status"] = "processing";
    stories.feed(Json{{"enabled", true}, {"authors", Json::array({FakeStories::author(7, "Aiko", Json::array({mine}), true)})}});
    // The stray "junk" entry must be skipped without spoiling the poll. The story stays
    // "processing", so nothing but the time limit can end the polling.
    stories.script(QStringLiteral("story_status"),
                   FakeResponse::json(Json{{"stories", Json::array({"junk", Json{{"id", 50}, {"status", "processing"}}})}}));
    refreshNow();
    ASSERT_TRUE(store().polling());

    std::vector<qint64> gaps;
    // The cap of 200 keeps the loop finite should polling fail to stop; 101 rounds are expected.
    for (int i = 0; i < 200 && store().polling(); ++i) {
        // `nextDue()` is the time left on the nearest timer, so it equals the poll gap just when
        // no other timer is running and the poll was scheduled at the present moment.
        const auto due = clock.nextDue();
        ASSERT_GT(due.count(), 0);
        gaps.push_back(due.count());
        const int asked = stories.asked(QStringLiteral("story_status"));
        advance(due);
        // The poll is answered and the next one scheduled, or polling ended.
        ASSERT_TRUE(drive([&] {
            // The fake clock stands still while this waits, so a freshly set timer reads as its
            // full 1500 or 5000 ms.
            return stories.asked(QStringLiteral("story_status")) == asked + 1 &&
                   (!store().polling() || clock.nextDue() == 1500ms || clock.nextDue() == 5000ms);
        }));
    }
    const auto count = [&gaps](qint64 gap) { return std::count(gaps.begin(), gaps.end(), gap); };
    // 40 fast polls take 60 s and 60 slow ones another 300 s. The poll at exactly 360 s still
    // schedules one more, so the last comes at 365 s: 61 slow ones, 101 in total.
    EXPECT_EQ(count(1500), 40);
    EXPECT_EQ(count(5000), 61);
    EXPECT_EQ(gaps.size(), 101u);
    for (const RecordedRequest &r : chatServer.requests())
        if (r.queryValue(QStringLiteral("action")) == u"story_status") {
            EXPECT_EQ(r.formValue(QStringLiteral("ids")), "50");
        }

    // Expired: a further call starts no fast polling while the story is processing.
    store().ensurePolling();
    EXPECT_FALSE(store().polling());
}

TEST_F(StoryQueueTest, AnAcceptedStoryIsPolledUntilReadyAndKeepsItsThumbnail) {
    delete host;  // no toast timer beside the poll timer on the clock
    host = nullptr;
    stories.script(QStringLiteral("story_create"), accepted(60, "processing", "data:image/jpeg;base64,QUJD"));
    FakeResponse failing = FakeResponse::json(Json{{"error", "x"}}, 500);
    stories.script(QStringLiteral("story_status"), failing);
    // The id comes as text and must still match story 60. The empty thumb must not wipe the
    // picture the story already has.
    stories.script(QStringLiteral("story_status"), FakeResponse::json(Json{{"stories", Json::array({Json{{"id", "60"}, {"status", "ready"}, {"thumb", ""}}})}}));
    store().enqueue({textDraft(QStringLiteral("clip"))});
    ASSERT_TRUE(drain());
    ASSERT_TRUE(drive([&] { return stories.feedsAsked() == 1 && !store().refreshing(); }));
    ASSERT_TRUE(store().polling());
    EXPECT_EQ(clock.nextDue(), 1500ms);

    advance(1500ms);
    // The old timer has fired by now, so 1500 ms can only be a new one: polling goes on after a
    // 500.
    ASSERT_TRUE(drive([&] { return stories.asked(QStringLiteral("story_status")) == 1 && clock.nextDue() == 1500ms; }));
    const StoryItemPtr item = store().queue()[0];
    EXPECT_TRUE(item->processing());  // a failed poll changes nothing

    // Counted just before the second poll, so that the rise shows listeners were told about the
    // change to "ready".
    const int before = notices;
    advance(1500ms);
    // Polling ends by itself once no story is processing any more.
    ASSERT_TRUE(drive([&] { return !store().polling(); }));
    EXPECT_EQ(item->status(), "ready");
    EXPECT_EQ(asStr(item->story()["thumb"]), "data:image/jpeg;base64,QUJD");
    EXPECT_GT(notices, before);
}

TEST_F(StoryQueueTest, UnsentStoriesSurviveAQuitAndAnExpiryAndSignOutGivesThemUp) {
    const QString photo = writeFile(QStringLiteral("photo.jpg"), QByteArray(3000, 'p'));
    FakeResponse never;
    never.neverAnswer = true;
    // The two replies leave one failed story and one stuck halfway, the two states a quit has to
    // preserve.
    stories.script(QStringLiteral("story_create"), FakeResponse::json(Json{{"message", "Busy"}}, 503));
    stories.script(QStringLiteral("story_create"), never);
    StoryDraft image;
    image.kind = QStringLiteral("image");
    image.file = photo;
    image.fileName = QStringLiteral("photo.jpg");
    image.hd = true;
    image.useLocalPreview = true;
    StoryDraft exporting = textDraft(QStringLiteral("edited"));
    exporting.prepare = [exporting]() -> QCoro::Task<StoryDraft> { co_return StoryDraft{}; };
    store().enqueue({textDraft(QStringLiteral("first")), image});
    // The second upload starts after the first has ended, so its arrival means the first has
    // already failed.
    ASSERT_TRUE(drive([&] { return creates().size() == 2u; }));
    ASSERT_TRUE(store().queue()[0]->failed);

    // Quit while the photo is on its way, then start again.
    store().forgetQueueForTesting();
    EXPECT_TRUE(store().queue().isEmpty());
    stories = FakeStories();
    stories.install(chatServer);
    stories.script(QStringLiteral("story_create"), accepted(77));
    store().start();
    ASSERT_EQ(store().queue().size(), 2);
    const StoryItemPtr failed = store().queue()[0];
    // A failed story comes back as failed, with its error, and waits for the user. The interrupted
    // one is sent again without being asked.
    EXPECT_TRUE(failed->failed);
    EXPECT_EQ(failed->error, "Busy");
    EXPECT_EQ(failed->text(), "first");
    const StoryItemPtr resumed = store().queue()[1];
    EXPECT_EQ(resumed->localPath, photo);
    // It goes once the feed has answered.
    ASSERT_TRUE(drive([&] { return stories.feedsAsked() >= 1 && creates().size() == 3u && !store().pumping(); }));
    EXPECT_EQ(resumed->id(), 77);
    const auto sent = creates();
    ASSERT_EQ(sent.size(), 3u);
    // The hd flag and file name come from the saved draft, which shows they outlive the process
    // along with the text.
    EXPECT_EQ(field(sent[2], "hd"), "1");
    EXPECT_EQ(sent[2].parts.back().fileName, "photo.jpg");
    EXPECT_EQ(sent[2].parts.back().bytes.size(), 3000);

    // What was accepted is no longer kept; the failed one still is.
    store().forgetQueueForTesting();
    store().start();
    ASSERT_EQ(store().queue().size(), 1);
    EXPECT_EQ(store().queue()[0]->text(), "first");

    // An expired session keeps them for the same user's next sign-in, also
    // when a screen still showing one discards it meanwhile.
    const StoryItemPtr shown = store().queue()[0];
    store().clearKeepingUnsent();
    EXPECT_TRUE(store().queue().isEmpty());
    // The item is no longer in the queue, so discarding it must not remove its saved copy; the
    // `start()` below finds it again.
    store().discard(shown);
    store().start();
    ASSERT_EQ(store().queue().size(), 1);
    EXPECT_EQ(store().queue()[0]->text(), "first");

    // Signing out gives up what was not sent.
    store().clear();
    store().start();
    EXPECT_TRUE(store().queue().isEmpty());
    store().stop();
}

// A new process starts with the audience "all" and learns the user's choice
// from the feed: an unsent story waits for it, and a feed that fails first
// keeps it waiting without losing it.
TEST_F(StoryQueueTest, ARestoredStoryGoesWithTheAudienceTheFeedBrings) {
    // The ids mix a number and a text on purpose; both must end up in the list sent as "5,9".
    const Json chosen{{"enabled", true}, {"audience", "only"}, {"audience_ids", Json::array({5, "9"})}, {"authors", Json::array()}};
    for (const bool feedFailsFirst : {false, true}) {
        SCOPED_TRACE(feedFailsFirst ? "feed fails first" : "feed answers");
        store().clear();
        // Both passes compare absolute request counts, so each begins with an empty log.
        chatServer.clearRequests();
        stories = FakeStories();
        stories.install(chatServer);
        FakeResponse never;
        never.neverAnswer = true;
        stories.script(QStringLiteral("story_create"), never);
        store().audience = QStringLiteral("only");
        store().audienceIds = {5, 9};
        store().enqueue({textDraft(QStringLiteral("for two"))});
        ASSERT_TRUE(drive([&] { return creates().size() == 1u; }));
        // From here on the log holds just what the restarted store sends, and the interrupted
        // upload is not counted.
        chatServer.clearRequests();

        // Quit while it is on its way; the next process knows no audience yet.
        store().forgetQueueForTesting();
        store().audience = QStringLiteral("all");
        store().audienceIds.clear();
        stories = FakeStories();
        stories.install(chatServer);
        // The failing reply is queued ahead of the good one, so the first feed request gets the
        // 500 and the later refresh gets the audience.
        if (feedFailsFirst) stories.feed(FakeResponse::json(Json{{"error", "x"}}, 500));
        stories.feed(chosen);
        stories.script(QStringLiteral("story_create"), accepted(40));
        store().start();
        if (feedFailsFirst) {
            ASSERT_TRUE(drive([&] { return stories.feedsAsked() == 1 && !store().refreshing(); }));
            // Gives an upload that started too early the time to reach the server before the count
            // of 0 is taken.
            testing_support::pumpEvents();
            EXPECT_EQ(creates().size(), 0u);
            ASSERT_EQ(store().queue().size(), 1);
            // The story is still waiting, not failed, so it goes by itself after the next good
            // feed and needs no retry.
            EXPECT_TRUE(store().queue()[0]->sending());
            refreshNow();
        }
        ASSERT_TRUE(drive([&] { return creates().size() == 1u && !store().pumping(); }));
        EXPECT_EQ(field(creates()[0], "audience"), "only");
        EXPECT_EQ(field(creates()[0], "audience_ids"), "5,9");
        ASSERT_EQ(store().queue().size(), 1);
        EXPECT_EQ(store().queue()[0]->id(), 40);
        store().stop();
    }
}

} // namespace
} // namespace zelto::test
