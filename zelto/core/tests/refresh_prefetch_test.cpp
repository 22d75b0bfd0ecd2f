/*
 * Drives the engine's reloads, its visitor queue poll and its picture prefetch against two fake
 * servers, and checks both the resulting lists and the requests that were sent. A test puts its
 * replies into `answers` by path or action, runs a coroutine of engine(), then reads the engine's
 * values and the servers' recorded requests. The parameterized tests run with immediate answers
 * and again with answers that wait on the clock, so anything that depends on time has to move it
 * with advance(). The image cache and the auto download state are shared by the whole process,
 * which is why the fixture resets them. One plain test checks which picture addresses may carry
 * the sign-in token.
 */
#include "zelto/core/tests/engine_ops_fixture.h"

#include "zelto/core/media_auto_download.h"

#include "framework/image_cache.h"

#include <QDir>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

class RefreshTest : public EngineOpsFixture {
protected:
    void SetUp() override {
        EngineOpsFixture::SetUp();
        // The base SetUp runs first, then the cache moves to a folder inside the fixture's `dir`.
        // Otherwise a picture stored by an earlier test could count as a cache hit and hide a
        // fetch that is expected here.
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        MediaAutoDownload::I().resetForTesting();
    }
    void TearDown() override {
        // Reverse order of SetUp: the cache lets go of the test's folder before the base class
        // cleans up.
        framework::ImageCache::I().resetForTesting();
        EngineOpsFixture::TearDown();
    }
    static QStringList ids(const QList<TaskItem> &list) {
        QStringList out;
        for (const TaskItem &t : list) out << t.id;
        return out;
    }
    static QStringList titles(const QList<CalendarEvent> &list) {
        QStringList out;
        for (const CalendarEvent &e : list) out << e.title;
        return out;
    }
    // Paths the chat server was asked for with GET (images).
    QStringList fetched() const {
        // Paths come in the order the server recorded them and reach back to the last
        // clearRequests(), so a test that checks a second round has to clear first. The GET filter
        // keeps the action calls out of the list.
        QStringList out;
        for (const auto &r : chatServer.requests())
            if (r.method == u"GET") out << r.path;
        return out;
    }
};

// The reload takes the first list that isn't empty, in the order tasks, data, items, and replaces
// the server's tasks with it. Tasks whose id starts with "local-" stay and follow the server's. An
// answer without a list, or a failed one, changes nothing.
TEST_P(RefreshTest, TasksChooseTheirListAndKeepLocalOnes) {
    struct Case {
        const char *name;
        FakeResponse answer;
        QStringList expected;
    };
    const Json a{{"id", "t1"}, {"title", "A"}};
    // In the first case "x" and the entry with the empty title are dropped. "B" has no id and gets
    // one made of a number and its title, task-2-B; the number isn't its place in the raw array,
    // where it comes fourth.
    const Case cases[] = {
        {"data when tasks is empty", FakeResponse::json(Json{{"tasks", Json::array()}, {"data", {a, "x", {{"title", ""}}, {{"title", "B"}}}}}),
         {"t1", "task-2-B", "local-7", "local-8"}},
        {"items when both are empty", FakeResponse::json(Json{{"tasks", Json::array()}, {"data", Json::array()}, {"items", {a}}}),
         {"t1", "local-7", "local-8"}},
        {"no list at all leaves the tasks", FakeResponse::json(Json{{"ok", true}}), {"task-9", "local-7", "local-8"}},
        {"a failure leaves the tasks", FakeResponse::json(Json{{"error", "x"}}, 500), {"task-9", "local-7", "local-8"}},
        {"the server's local-8 comes once", FakeResponse::json(Json{{"tasks", {{{"id", "local-8"}, {"title", "L"}}}}}),
         {"local-8", "local-7"}},
    };
    for (const Case &c : cases) {
        revaveServer.clearRequests();
        // Each round starts from one server task and two local ones, so nothing carries over from
        // the case before. task-9 shows what happened: it is gone after a usable list and still
        // there after a useless answer.
        engine().tasks.force({TaskItem::fromJson(Json{{"id", "task-9"}, {"title", "Old"}}), TaskItem::fromJson(Json{{"id", "local-7"}, {"title", "Mine"}}),
                              TaskItem::fromJson(Json{{"id", "local-8"}, {"title", "Mine too"}})});
        answers["/api/tasks.php"] = {c.answer};
        finish(engine().refreshTasks());
        EXPECT_EQ(ids(engine().tasks.value()), c.expected) << c.name;
        ASSERT_EQ(revaveServer.requests().size(), 1u) << c.name;
        EXPECT_EQ(revaveServer.requests()[0].queryValue(QStringLiteral("limit")), "600") << c.name;
    }
    // The last list is written (the writes are not awaited).
    EXPECT_TRUE(testing_support::pumpUntil([&] {
        // The cases leave 4, 3, 3, 3 and 2 tasks, so an array of two in the database can only be
        // the write of the last case.
        const auto stored = finish(LocalDb::I().getKv(QStringLiteral("tasks")));
        return stored && stored->is_array() && stored->size() == 2;
    }));
}

// Where tasks take one list, the calendar joins them all. "calendar" holds a string instead of an
// array and is passed over. "Three" has no id and gets event-2-Three, where 2 is its position
// counted from zero across the joined lists, after "One" and "Two".
TEST_P(RefreshTest, CalendarJoinsEveryListAndDropsUntitledEvents) {
    answers["/api/calendar.php"] = {FakeResponse::json(Json{
        {"events", {{{"title", "One"}}, {{"title", "Two"}}}}, {"calendar", "no"}, {"items", Json::array()}, {"data", {{{"title", "Three"}}, {{"title", ""}}}}})};
    finish(engine().refreshCalendar());
    EXPECT_EQ(titles(engine().events.value()), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(engine().events.value()[2].id, "event-2-Three");
    // The empty events array would clear the calendar if it were applied. Because the answer says
    // ok is false, the three events stay.
    answers["/api/calendar.php"] = {FakeResponse::json(Json{{"ok", false}, {"events", Json::array()}})};
    finish(engine().refreshCalendar());
    EXPECT_EQ(titles(engine().events.value()).size(), 3);
}

TEST_P(RefreshTest, AnOlderReloadAnsweringLastIsDropped) {
    // With immediate answers the first reload would finish before the second starts, and there
    // would be no overlap to check.
    if (!delayed()) GTEST_SKIP() << "needs answers that wait on the clock";
    FakeResponse slow = FakeResponse::json(Json{{"personal_contacts", {{{"id", 1}, {"name", "Old"}}}}});
    slow.delay = 3000ms;
    answers["contacts_list"] = {slow, FakeResponse::json(Json{{"personal_contacts", {{{"id", 2}, {"name", "New"}}, "x"}}})};
    auto first = testing_support::start(engine().refreshPersonalContacts());
    // Waiting for the first request before starting the second call ties the slow answer to the
    // older reload, because answers are handed out in request order.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    auto second = testing_support::start(engine().refreshPersonalContacts());
    ASSERT_TRUE(chatServer.waitForRequests(2));
    // This releases the second answer but not the first, which still has most of its 3000 ms to
    // go. The "x" in the list is no contact and is dropped, so one contact remains.
    advance(kServerDelay);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return second.done(); }));
    ASSERT_EQ(engine().personalContacts.value().size(), 1);
    EXPECT_EQ(engine().personalContacts.value()[0].name, "New");
    // Now the older answer arrives. It must finish its coroutine without touching the list, so
    // "New" is still there.
    advance(3000ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done(); }));
    EXPECT_EQ(engine().personalContacts.value()[0].name, "New");
}

TEST_P(RefreshTest, VisitorQueuePollsEvery45SecondsOnlyInTheForeground) {
    answers["external_queue"] = {FakeResponse::json(Json{{"items", {{{"thread_id", 3}, {"pending", true}}}}, {"pending_extra", 2}})};
    engine().ensureQueuePoll();
    EXPECT_FALSE(engine().queuePollTimer.isActive());  // no queue yet
    // The argument true is what puts fresh=1 into the form. The poll's own reload further down
    // sends an empty form.
    finish(engine().refreshExternalQueue(true));
    EXPECT_EQ(formOf("external_queue"), QStringList{"fresh=1"});
    ASSERT_TRUE(engine().externalQueue.value());
    EXPECT_EQ(engine().externalQueue.value()->items.size(), 1);
    engine().ensureQueuePoll();
    ASSERT_TRUE(engine().queuePollTimer.isActive());

    // Over one interval in the background nothing is sent, in the foreground exactly one reload.
    const auto reloads = [this] { return actions().count(QStringLiteral("external_queue")); };
    engine().onBackground();
    // The count so far is the baseline, as the explicit refresh above has already asked for the
    // queue.
    const auto before = reloads();
    advance(ChatController::kQueuePollInterval);
    // Lets detached work run to its end before counting, so a reload started in the background
    // would show up here rather than in a later check.
    settleDetached();
    EXPECT_EQ(reloads(), before);
    auto foreground = testing_support::start(engine().onForeground());
    ASSERT_TRUE(foreground.done());
    advance(ChatController::kQueuePollInterval);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return reloads() == before + 1; }));
    // The pump above stops at the first reload; settling once more gives a second one the chance
    // to appear before the exact count is checked.
    settleDetached();
    EXPECT_EQ(reloads(), before + 1);
    EXPECT_EQ(formOf("external_queue"), QStringList{});

    // The poll keeps running when the queue goes away; a refused reload keeps the queue.
    answers["external_queue"] = {FakeResponse::json(Json{{"ok", false}})};
    finish(engine().refreshExternalQueue());
    EXPECT_TRUE(engine().externalQueue.value());
    engine().externalQueue.force(std::nullopt);
    EXPECT_TRUE(engine().queuePollTimer.isActive());
    finish(engine().stop());
    EXPECT_FALSE(engine().queuePollTimer.isActive());
}

TEST(PrefetchToken, OnlyHttpsOnPort443OfTheOwnHosts) {
    // The own hosts are those of these two base addresses, which are read from the environment.
    qputenv("ZELTO_CHAT_BASE", "https://chat.zelto.example/");
    qputenv("ZELTO_REVAVE_BASE", "https://office.zelto.example/system/");
    struct Case {
        const char *url;
        bool token;
    };
    // Scheme, port and whole host must all fit. Upper case in the host and an explicit 443 make no
    // difference. A longer name that merely begins with an own host fails, and so does an own
    // address that appears only in the query.
    const Case cases[] = {
        {"https://chat.zelto.example/avatars/1.png", true},
        {"https://CHAT.zelto.example:443/a.png", true},
        {"https://office.zelto.example/files/a.png", true},
        {"http://chat.zelto.example/a.png", false},
        {"https://chat.zelto.example:8443/a.png", false},
        {"https://cdn.example.com/a.png", false},
        {"https://chat.zelto.example.evil.com/a.png", false},
        {"https://evil.com/?u=https://chat.zelto.example/", false},
        {"http://localhost/a.png", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChatController::prefetchMayCarryToken(QUrl(QString::fromLatin1(c.url))), c.token) << c.url;
    // The environment belongs to the process, so the bases are removed again for the tests that
    // follow. The loop uses EXPECT rather than ASSERT, so a failing case still gets here.
    qunsetenv("ZELTO_CHAT_BASE");
    qunsetenv("ZELTO_REVAVE_BASE");
}

TEST_P(RefreshTest, PrefetchWarmsTheCacheWithinItsBoundsAndOnlyOnce) {
    const QByteArray png("\x89PNG-bytes");
    for (const char *path : {"/av/1.png", "/av/2.png", "/av/agent.png", "/poster.jpg", "/thumb.jpg", "/small.png"})
        answers[QString::fromLatin1(path)] = {FakeResponse::text(png, 200, "image/png")};
    answers["/av/broken.png"] = {FakeResponse::text("no", 404)};
    QList<ChatUser> people;
    people << ChatUser::fromJson(Json{{"id", 1}, {"avatar_url", "/av/broken.png"}})
           << ChatUser::fromJson(Json{{"id", 2}, {"avatar_url", "/av/1.png"}}) << ChatUser::fromJson(Json{{"id", 3}});
    // The bound counts people, not pictures: 3 + 12 = 15 fill it, although one of them has no
    // avatar and these twelve share a single one.
    for (int i = 0; i < 12; ++i) people << ChatUser::fromJson(Json{{"id", 10 + i}, {"avatar_url", "/av/2.png"}});
    people << ChatUser::fromJson(Json{{"id", 40}, {"avatar_url", "/av/never.png"}});  // the 16th: past the bound
    engine().contacts.force(people);
    engine().agents.force({ChatUser::fromJson(Json{{"id", 50}, {"avatar_url", "/av/agent.png"}})});
    finish(engine().prefetchAvatars());
    // Contacts come before agents, the shared picture is fetched once, and the 404 at the start
    // doesn't stop the rest.
    EXPECT_EQ(fetched(), (QStringList{"/av/broken.png", "/av/1.png", "/av/2.png", "/av/agent.png"}));
    for (const auto &r : chatServer.requests()) EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
    // Cache keys are built from the absolute address, so the relative path has to go through
    // absChat before the lookup.
    const QString key = stableImageCacheKey(AppConfig::absChat(QStringLiteral("/av/1.png")));
    EXPECT_EQ(framework::ImageCache::I().read(key), png);
    EXPECT_FALSE(framework::ImageCache::I().contains(stableImageCacheKey(AppConfig::absChat(QStringLiteral("/av/broken.png")))));

    // The newest two pictures of the first three ordinary conversations.
    chatServer.clearRequests();
    // Builds an image message whose minute is its id, so id 3 was sent at 09:03:00 and a higher id
    // is newer. Fields in `extra` replace the defaults; without them the image has neither a size
    // nor a thumbnail.
    const auto image = [](qint64 id, Json extra) {
        Json m{{"id", id}, {"attachment_url", "/big.png"}, {"attachment_mime", "image/png"}, {"attachment_kind", "image"},
               {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(id, 2, 10, QLatin1Char('0')).toStdString()}};
        for (const auto &[k, v] : extra.items()) m[k] = v;
        return m;
    };
    // Newest first: the video's poster, then a 600 KiB image without a thumbnail (taken, nothing to fetch).
    const Json first{{"ok", true},
                     {"messages",
                      {image(3, {{"attachment_thumbnail_url", "/never-reached.jpg"}}), Json{{"id", 4}, {"body", "text"}, {"created_at", "2026-01-01 09:04:00"}},
                       image(5, {{"attachment_size_bytes", 600 * 1024}}),
                       Json{{"id", 6}, {"attachment_url", "/v.mp4"}, {"attachment_mime", "video/mp4"}, {"created_at", "2026-01-01 09:06:00"},
                            {"attachment_media", {{"poster_url", "/poster.jpg"}}}}}}};
    // The thumbnail of an image, and a small image itself.
    const Json third{{"ok", true},
                     {"messages",
                      {image(1, {{"attachment_size_bytes", 1000}, {"attachment_url", "/small.png"}}),
                       image(2, {{"attachment_thumbnail_url", "/thumb.jpg"}, {"attachment_size_bytes", 900 * 1024}})}}};
    // Answers are used in request order: `first` for conversation 101, the failure for 103,
    // `third` for 105.
    answers["open_conversation"] = {FakeResponse::json(first), FakeResponse::json(Json{{"error", "x"}}, 500), FakeResponse::json(third)};
    // The site and context conversations, 102 and 104, are passed over without using up a place.
    // The first three ordinary ones are therefore 101, 103 and 105, and 106 is not opened.
    engine().conversations.force({conv(Json{{"id", 101}, {"last_message_at", "2026-01-09 10:00:00"}}),
                                  conv(Json{{"id", 102}, {"source", "site"}, {"last_message_at", "2026-01-08 10:00:00"}}),
                                  conv(Json{{"id", 103}, {"last_message_at", "2026-01-07 10:00:00"}}),
                                  conv(Json{{"id", 104}, {"source", "context"}, {"last_message_at", "2026-01-06 10:00:00"}}),
                                  conv(Json{{"id", 105}, {"last_message_at", "2026-01-05 10:00:00"}}),
                                  conv(Json{{"id", 106}, {"last_message_at", "2026-01-04 10:00:00"}})});
    // In 101 the two newest pictures are messages 6 and 5, so the thumbnail of message 3 is out of
    // reach. In 105 message 2 is newer than message 1, which puts /thumb.jpg before /small.png.
    finish(engine().prefetchRecent());
    QStringList opened;
    for (const auto &r : chatServer.requests())
        if (r.queryValue(QStringLiteral("action")) == u"open_conversation")
            opened << r.formValue(QStringLiteral("conversation_id")) + u':' + r.formValue(QStringLiteral("mark_read")) + u':' +
                          r.formValue(QStringLiteral("limit"));
    // The middle field is mark_read: it has to be 0, as loading a conversation ahead of time must
    // not mark it read for the user.
    EXPECT_EQ(opened, (QStringList{"101:0:40", "103:0:40", "105:0:40"}));
    // 103 failed and the prefetch went on with 105.
    EXPECT_EQ(fetched(), (QStringList{"/poster.jpg", "/thumb.jpg", "/small.png"}));
    // All four messages of the answer are kept, including the text and the picture that wasn't
    // fetched.
    EXPECT_EQ(engine().messagesFor(101)->value().size(), 4);

    // A second bootstrap's prefetch downloads nothing already cached.
    chatServer.clearRequests();
    // The 404 left nothing in the cache, so that one picture is asked for again while the other
    // three are found there.
    finish(engine().prefetchAvatars());
    EXPECT_EQ(fetched(), QStringList{"/av/broken.png"});
}

INSTANTIATE_TEST_SUITE_P(Timing, RefreshTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

} // namespace
} // namespace zelto::test
