/*
 * Drives the ChatController singleton through its start, refreshes and realtime events against a
 * fake chat server and a clock moved by advance(). The server's answers come from `replies`; what
 * the engine hands to its other parts lands as text in `calls`, and what it asks of the server is
 * read back through bootstraps() and actions(). A typical test signs in, lets the first pass
 * finish with answer(1), then acts and compares. The suite runs twice, with a prompt and a late
 * server, so a test must not wait on a pass without moving the clock.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/location.h"
#include "zelto/core/media_auto_download.h"

#include <QRegularExpression>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The preview is built from the name, so a test can see whose preview survived a merge. The result
// serves both as a row of a bootstrap answer and as a single update.
Json workspaceConversation(qint64 id, const char *name, const char *at, qint64 unread) {
    return {{"id", id}, {"type", "direct"}, {"name", name}, {"last_message_preview", std::string("hi ") + name},
            {"last_message_at", at}, {"unread_count", unread}};
}

// The engine's workspace against the fake chat server: the bootstrap answers
// come from a queue (the last one repeats), every other action answers ok,
// and the later parts of the engine are recorders.
class WorkspaceTest : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The engine outlives each test, so the state of the one before is cleared before the
        // recorders go in.
        engine().resetForTesting();
        // Each recorder writes its name and arguments joined by colons. A bool comes out as 0 or
        // 1, so "sync:5:0" is a sync of conversation 5 that does not mark it read.
        auto &s = engine().seams;
        // The captured `this` lives in the lambda object, not in the coroutine's frame. That holds
        // here because the body ends without suspending; a recorder that waits would need the
        // lambda to outlive the wait.
        s.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            calls << QStringLiteral("sync:%1:%2").arg(id).arg(markRead);
            co_return;
        };
        s.applyUserPresence = [this](qint64 id, QString manual, QString presence) -> QCoro::Task<void> {
            // The two texts are filled in by one arg() call, so a "%" inside the first can't be
            // taken for a place marker.
            calls << QStringLiteral("presence:%1:%2:%3").arg(id).arg(manual, presence);
            co_return;
        };
        s.removeConversationLocally = [this](qint64 id) { calls << QStringLiteral("remove:%1").arg(id); };
        s.applyActivity = [this](qint64 id, const Json &, const Json &) { calls << QStringLiteral("activity:%1").arg(id); };
        s.endActivity = [this](qint64 id, qint64 sender) { calls << QStringLiteral("endActivity:%1:%2").arg(id).arg(sender); };
        s.applyDeletedEvent = [this](qint64 id, const Json &, const Json &) { calls << QStringLiteral("deleted:%1").arg(id); };
        s.applyAttachmentMedia = [this](qint64 id, qint64 msg, const Json &) {
            calls << QStringLiteral("media:%1:%2").arg(id).arg(msg);
        };
        s.applyRichBlocks = [this](qint64 id, qint64 msg, const Json &, std::optional<QString> body) {
            // Writes "none" for a missing body, which keeps it apart from an empty one.
            calls << QStringLiteral("blocks:%1:%2:%3").arg(id).arg(msg).arg(body.value_or(QStringLiteral("none")));
        };
        s.applyStream = [this](qint64 id, const Json &, const Json &) { calls << QStringLiteral("stream:%1").arg(id); };
        s.markSeenUpTo = [this](qint64 id, qint64 msg) { calls << QStringLiteral("seen:%1:%2").arg(id).arg(msg); };
        s.advanceReadPosition = [this](const QList<Message> &, qint64 reader, qint64 msg) -> std::optional<QList<Message>> {
            calls << QStringLiteral("read:%1:%2").arg(reader).arg(msg);
            // The empty answer hands the engine no changed message list.
            return std::nullopt;
        };
        s.afterWorkspaceSync = [this] { calls << QStringLiteral("afterSync"); };
        s.applyMessageRules = [this](const Json &limits, const Json &) {
            calls << QStringLiteral("rules:") + QString::fromStdString(limits.dump());
        };
        // These hooks are static and hold `this`, so each SetUp has to replace those that point at
        // the fixture before.
        ChatController::callEventHook = [this] { calls << QStringLiteral("callHook"); };
        ChatController::newMessageHook = [this](qint64 id) { calls << QStringLiteral("newMessage:%1").arg(id); };
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) != QLatin1String("bootstrap")) return FakeResponse::json(Json{{"ok", true}});
            // With {slow, normal} the first request takes the slow answer and later ones keep
            // getting the normal one. The list must not be empty, as first() needs an element.
            FakeResponse answer = replies.size() > 1 ? replies.takeFirst() : replies.first();
            // The longer delay wins, so an answer that a test has set to 5 s keeps its 5 s in the
            // delayed run.
            if (delayed()) answer.delay = std::max(answer.delay, std::chrono::milliseconds(kServerDelay));
            return answer;
        });
        replies = {FakeResponse::json(firstReply())};
    }
    void TearDown() override {
        // Resets the engine while what the base fixture set up still stands.
        engine().resetForTesting();
        // Location events fill this store, which is shared between tests as the engine is.
        LocationStore::I().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }
    static constexpr std::chrono::milliseconds kServerDelay{1000};

    // The answer mixes good and odd data on purpose of the checks: conversations out of time order
    // with a text among them, a section of the wrong type, a negative group id and a flag given as
    // text. The unread counts are 2, 0 and 3, and the queue adds 5. It has no realtime settings,
    // so a test that wants the socket must add them.
    static Json firstReply() {
        return {{"ok", true},
                {"current_user", {{"id", 7}, {"name", "Aiko Tanaka"}, {"email", ""}}},
                {"conversations",
                 {workspaceConversation(1, "Bruno", "2026-01-01 09:00:00", 2), workspaceConversation(2, "Chloe", "2026-01-03 09:00:00", 0),
                  workspaceConversation(3, "Dai", "2026-01-02 09:00:00", 3), "not a map"}},
                {"contacts", {{{"id", 9}, {"name", "Bruno"}}}},
                {"personal_contacts", "wrong type"},
                {"groups", {{{"conversation_id", -12}, {"name", "Ops"}}}},
                {"external_queue", {{"pending_extra", 5}}},
                {"zelto_caps", {{"can_delete_conversations", "1"}}},
                {"message_limits", {{"max_chars", 4000}}},
                {"cache_revisions", {{"conversations", "r1"}, {"contacts", "r1"}, {"groups", "r1"}}}};
    }

    std::vector<RecordedRequest> bootstraps() const {
        std::vector<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String("bootstrap")) out.push_back(r);
        return out;
    }
    // Chat actions sent, without the presence tick's.
    QStringList actions() const {
        QStringList out;
        // Not the engine's own background calls: the presence tick and the connection-location
        // policy, which the engine asks for when it starts (and again on its 60 s tick until read).
        for (const auto &r : chatServer.requests()) {
            const QString action = r.queryValue(QStringLiteral("action"));
            if (action != QLatin1String("presence") && action != QLatin1String("location_prefs")) out << action;
        }
        return out;
    }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const auto &c : engine().conversations.value()) out << c.id;
        return out;
    }
    // Lets the `count`-th bootstrap answer arrive (moving the clock past the server's delay).
    bool answer(std::size_t count) {
        // Waiting for the request comes first: before it is sent nothing is loading yet, and the
        // check below would report a finished pass too early.
        if (!pumpUntil([&] { return bootstraps().size() >= count; })) return false;
        // Both must be over, as the loading mark and the running flight are separate states.
        const auto done = [] { return !engine().workspaceLoading.value() && !engine().refreshFlightRunning(); };
        // A dropped connection is sent again by the transport: each resend waits once more.
        for (int i = 0; delayed() && i < 4 && !done(); ++i) {
            // Counts the requests before the clock moves, so that a resend can be told from the
            // request already waiting.
            const std::size_t seen = bootstraps().size();
            advance(kServerDelay);
            pumpUntil([&] { return done() || bootstraps().size() > seen; });
        }
        // In the immediate run the loop above is skipped and this wait does the work. It does not
        // move the clock, so an answer with its own longer delay must have been released by the
        // test before.
        return pumpUntil(done);
    }
    // start() does not wait for the bootstrap's answer, so a test that needs the lists loaded
    // calls answer(1) next.
    void startSignedIn() {
        signIn();
        await(engine().start());
    }

    // Entries stand in the order the calls were made, and comparisons depend on that order.
    QStringList calls;
    // Read at the time of each request, so a test can replace the list between two passes.
    QList<FakeResponse> replies;
};

TEST_P(WorkspaceTest, FirstBootstrapAppliesTheWorkspaceAndLaterOnesNameTheirRevisions) {
    // Starts from 0 so that the check for a later time proves that this pass has set it.
    Session::I().setLastSuccessfulSyncAt(0);
    startSignedIn();
    ASSERT_TRUE(answer(1));
    const auto first = bootstraps();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].formValue("cache_protocol"), "1");
    EXPECT_EQ(first[0].formValue("cache_user_id"), "7");
    // Nothing is cached yet, so the engine has no revision to name and the server must send the
    // sections in full.
    EXPECT_EQ(first[0].formValue("known_revisions"), "{}");

    EXPECT_EQ(ids(), (QList<qint64>{2, 3, 1})) << "newest first, non-maps skipped";
    EXPECT_EQ(engine().contacts.value().size(), 1);
    // A section of the wrong type gives an empty list and does not stop the rest of the answer
    // from being applied.
    EXPECT_TRUE(engine().personalContacts.value().isEmpty());
    ASSERT_EQ(engine().groups.value().size(), 1);
    // The server's -12 becomes 12, and the same id finds the group as a conversation below.
    EXPECT_EQ(engine().groups.value()[0].id(), 12);
    EXPECT_EQ(engine().conversation(12)->type, "group");
    EXPECT_TRUE(engine().canDeleteConversations);
    // The conversations add up to 2 + 0 + 3 = 5, and the queue's 5 makes 10.
    EXPECT_EQ(engine().unreadTotal.value(), 10);
    EXPECT_FALSE(engine().syncStale.value());
    EXPECT_GT(Session::I().lastSuccessfulSyncAt(), 0);
    EXPECT_TRUE(calls.contains(R"(rules:{"max_chars":4000})"));
    EXPECT_TRUE(calls.contains("afterSync"));
    EXPECT_EQ(engine().realtime().state().value(), "idle") << "no realtime settings, no connection";

    // The next pass names the cached sections; unchanged ones come from the cache.
    Json second = {{"ok", true},
                   {"cache_unchanged", {"conversations", "contacts", "tasks"}},
                   {"cache_revisions", {{"conversations", "r1"}, {"contacts", "r1"}, {"groups", "r2"}}},
                   {"groups", Json::array()}};
    // This answer leaves out the sections it calls unchanged. "tasks" is among them although the
    // first answer held none, and groups come with a new revision and an empty list, so they must
    // be emptied and not kept.
    replies = {FakeResponse::json(second)};
    // Detached, not awaited: in the delayed run the pass ends after answer() has moved the clock,
    // which could not happen while this line was waiting.
    framework::detach(engine().refreshWorkspace(true));
    ASSERT_TRUE(answer(2));
    const auto again = bootstraps();
    ASSERT_EQ(again.size(), 2u);
    // The request still names r1 for groups, since r2 arrives with its answer.
    EXPECT_EQ(Json::parse(again[1].formValue("known_revisions").toStdString()),
              (Json{{"conversations", "r1"}, {"contacts", "r1"}, {"groups", "r1"}}));
    EXPECT_EQ(ids(), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(engine().contacts.value().size(), 1);
    EXPECT_TRUE(engine().groups.value().isEmpty());
    EXPECT_EQ(engine().externalQueue.value()->pendingExtra, 5) << "a reply without the queue keeps it";
}

TEST_P(WorkspaceTest, ConcurrentCallsShareOneFlightAndNonForcedOnesAreSpaced) {
    signIn();
    // The first pass is slow whatever the mode, so that the calls below meet it.
    FakeResponse slow = FakeResponse::json(firstReply());
    slow.delay = 5s;
    replies = {slow, FakeResponse::json(firstReply())};
    await(engine().start());
    // Makes sure the first pass is on its way, so that the calls below join it and do not start
    // it.
    ASSERT_TRUE(pumpUntil([&] { return bootstraps().size() == 1; }));
    int done = 0;
    // Plain calls are content with the running pass, while the two forced ones share a single
    // further pass. The flag and the counter go in as parameters because those are copied into the
    // coroutine's frame; captures would be gone with the temporary lambda.
    for (bool force : {false, false, true, true})
        framework::detach([](bool f, int *n) -> QCoro::Task<void> {
            co_await ChatController::I().refreshWorkspace(f);
            ++*n;
        }(force, &done));
    // Releases the first answer, after which the pass for the forced calls goes out.
    advance(5s);
    ASSERT_TRUE(pumpUntil([&] { return bootstraps().size() == 2; }));
    ASSERT_TRUE(answer(2));
    EXPECT_EQ(done, 4) << "every caller waits for the flight";
    // Gives a surplus pass the chance to show before the count is checked.
    pumpEvents();
    EXPECT_EQ(bootstraps().size(), 2u) << "exactly one more forced pass";

    // Spacing counts from the start of the last pass.
    advance(ChatController::kRefreshSpacing - 1ms - (delayed() ? kServerDelay : 0ms));
    // One millisecond short of the spacing, the call returns without a request, so it can be
    // awaited. In the delayed run answer(2) had already moved the clock by 1 s since the pass
    // began, so the wait above is that much shorter.
    await(engine().refreshWorkspace());
    EXPECT_EQ(bootstraps().size(), 2u);
    advance(1ms);
    // The full spacing has now passed, and the same plain call sends a request.
    framework::detach(engine().refreshWorkspace());
    ASSERT_TRUE(answer(3));
    EXPECT_EQ(bootstraps().size(), 3u);
}

TEST_P(WorkspaceTest, ARefreshAskedBeforeTheStartLeavesTheStartsOwnPassToLoadTheList) {
    // The home screen asks for a refresh as it appears, which can be before the
    // engine has started (a sign-in still storing its token).
    signIn();
    FakeResponse slow = FakeResponse::json(firstReply());
    slow.delay = 5s;
    replies = {slow, FakeResponse::json(firstReply())};
    // The engine is not started at this point. Whatever this call does, it must not count as the
    // pass that start() owes.
    framework::detach(engine().refreshWorkspace());
    pumpEvents();
    await(engine().start());
    ASSERT_TRUE(pumpUntil([&] { return bootstraps().size() == 1; }));
    advance(5s);
    // Takes the number of requests sent so far instead of a fixed one, so the test does not depend
    // on whether the early refresh sent its own.
    ASSERT_TRUE(answer(bootstraps().size()));
    EXPECT_EQ(ids(), (QList<qint64>{2, 3, 1})) << "the started engine's list is loaded";
    EXPECT_FALSE(engine().workspaceLoading.value());

    // Nothing is left marked as loading: a later plain refresh still goes out.
    const std::size_t before = bootstraps().size();
    // Without this a plain refresh could be held back by the spacing, which would look the same as
    // a loading mark left behind.
    advance(ChatController::kRefreshSpacing);
    framework::detach(engine().refreshWorkspace());
    ASSERT_TRUE(answer(before + 1));
    EXPECT_EQ(bootstraps().size(), before + 1);
}

// A failed pass is shown by the stale marker with the time of the last good one. A 401 is
// different: the marker has to go, while a 403 is treated like a server error.
TEST_P(WorkspaceTest, FailuresSetTheStaleMarkerExceptForAnExpiredSession) {
    struct Case {
        const char *name;
        FakeResponse response;
        bool stale;
    };
    FakeResponse drop;
    drop.dropConnection = true;
    const Case cases[] = {
        {"server error", FakeResponse::json(Json{{"ok", false}}, 500), true},
        {"403", FakeResponse::json(Json{{"ok", false}}, 403), true},
        {"no answer", drop, true},
        {"401", FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401), false},
    };
    startSignedIn();
    ASSERT_TRUE(answer(1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the wait built up by the failure of the case before, so that this case's
        // bootstrap goes out.
        Api::I().bootstrapBackoff.reset();
        Session::I().setLastSuccessfulSyncAt(1234);
        // The marker starts with a time of 1, unlike the session's 1234. A failure therefore has
        // to write it anew, and the 401 has to clear it; leaving it alone passes neither check.
        engine().syncStale.set(SyncStale{1});
        replies = {c.response};
        // Counted afresh for each case, because a dropped connection is sent again and adds more
        // than one request.
        const std::size_t before = bootstraps().size();
        framework::detach(engine().refreshWorkspace(true));
        ASSERT_TRUE(answer(before + 1));
        if (c.stale) {
            ASSERT_TRUE(engine().syncStale.value());
            EXPECT_EQ(engine().syncStale.value()->lastSuccessAt, 1234);
        } else {
            EXPECT_FALSE(engine().syncStale.value());
        }
        EXPECT_EQ(ids(), (QList<qint64>{2, 3, 1})) << "a failure keeps the list";
    }
}

TEST_P(WorkspaceTest, UpsertMergesSortsRecountsAndWritesOnceForABurst) {
    startSignedIn();
    ASSERT_TRUE(answer(1));
    advance(ChatController::kWorkspacePersistDelay);
    // The lists are turned into text on a worker before the write: wait for the first write.
    ASSERT_TRUE(pumpUntil([] {
        // The key has no value until the first write, so `stored` is tested before its size. Three
        // entries are expected, as the text among the server's four rows is dropped.
        auto stored = await(LocalDb::I().getKv(QStringLiteral("conversations")));
        return stored && stored->size() == 3u;
    }));

    int notified = 0;
    auto sub = engine().conversations.listen([&](const auto &) { ++notified; });
    // A context conversation without an outside party is not added, but the list is assigned.
    engine().upsertConversation(Conversation::fromJson(Json{{"id", 40}, {"source", "context"}}));
    EXPECT_EQ(ids(), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(notified, 1);

    // Newer activity moves to the top; markRead clears the count; a mention joins the set.
    Json update = workspaceConversation(1, "Bru", "2026-01-05 09:00:00", 9);
    // An empty preview in an update must not wipe the one already there; the name "Bru" is
    // likewise not to replace "Bruno".
    update["last_message_preview"] = "";
    // The second argument marks the conversation read, so the 9 unread of the update end as 0.
    engine().upsertConversation(Conversation::fromJson(update), true);
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));
    const Conversation top = engine().conversations.value()[0];
    EXPECT_EQ(top.unreadCount, 0);
    EXPECT_EQ(top.name, "Bruno");
    EXPECT_EQ(top.lastMessagePreview, "hi Bruno");
    Json mention = workspaceConversation(3, "Dai", "2026-01-02 09:00:00", 4);
    mention["mention_unread_count"] = "1";
    engine().upsertConversation(Conversation::fromJson(mention));
    EXPECT_EQ(engine().mentionUnreadIds.value(), QSet<qint64>{3});
    // The set is also written to the preferences, with the ids as text.
    EXPECT_EQ(platform::Preferences::I().getStringList(QStringLiteral("mention_unread_ids")), QStringList{"3"});
    // Conversation 3 now has 4 unread, the other two have none, and the queue still adds its 5.
    EXPECT_EQ(engine().unreadTotal.value(), 9);
    // A burst: the store gets the list as it stands at the end of the delay.
    for (int i = 0; i < 10; ++i)
        engine().upsertConversation(Conversation::fromJson(workspaceConversation(100 + i, "New", "2026-02-01 00:00:00", 0)));
    // The clock has not been advanced since the first update above, so those updates and the burst
    // share one delay. The store must hold the old 3 entries until its last millisecond, then 3 +
    // 10 = 13; the context conversation was not added and does not count.
    advance(ChatController::kWorkspacePersistDelay - 1ms);
    auto stored = await(LocalDb::I().getKv(QStringLiteral("conversations")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 3u) << "not yet written";
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] {
        auto now = await(LocalDb::I().getKv(QStringLiteral("conversations")));
        return now && now->size() == 13u;
    }));
}

// Quitting and starting again on the same file: the list paints before the bootstrap answers.
TEST_P(WorkspaceTest, ASecondEngineOnTheSameFilePaintsTheWorkspaceFirst) {
    startSignedIn();
    ASSERT_TRUE(answer(1));
    // Moves conversation 3 to the top with one unread, so the list differs from the one the
    // bootstrap sent.
    engine().upsertConversation(Conversation::fromJson(workspaceConversation(3, "Dai", "2026-01-09 09:00:00", 1)));
    advance(ChatController::kWorkspacePersistDelay);
    // Waits for conversation 3 to be first in the stored list; an earlier write with the old order
    // would not do.
    ASSERT_TRUE(pumpUntil([&] {
        auto groups = await(LocalDb::I().getKv(QStringLiteral("groups")));
        auto convs = await(LocalDb::I().getKv(QStringLiteral("conversations")));
        return groups && convs && !convs->empty() && asInt(json_fields::at((*convs)[0], "id")) == 3;
    }));
    const QList<qint64> before = ids();

    engine().resetForTesting();
    LocalDb::setPathForTesting(dir.filePath(QStringLiteral("zelto.db")));  // closes and reopens the file
    FakeResponse never;
    // With no answer ever coming, what the checks below see can't be from the new bootstrap and
    // must have been read from the file.
    never.neverAnswer = true;
    replies = {never};
    await(engine().start());
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(engine().groups.value().size(), 1);
    EXPECT_EQ(engine().contacts.value().size(), 1);
    // The stored counts are 1, 2 and 0. The queue's 5 is missing from the sum until a bootstrap
    // brings it again.
    EXPECT_EQ(engine().unreadTotal.value(), 3) << "recounted from the stored list (no queue cached)";
    // The revisions are restored together with the lists. That lets the next request name them,
    // and the server may then answer that a section is unchanged.
    EXPECT_EQ(engine().workspacePayload["cache_revisions"]["conversations"], "r1");
    // The server still remembers the request from before the restart, so the second engine's first
    // one is number 2.
    ASSERT_TRUE(pumpUntil([&] { return bootstraps().size() == 2; }));
    const auto last = bootstraps().back();
    EXPECT_EQ(Json::parse(last.formValue("known_revisions").toStdString()),
              (Json{{"conversations", "r1"}, {"contacts", "r1"}, {"groups", "r1"}}));
}

TEST_P(WorkspaceTest, EachKindOfEventLeadsToItsPatchSyncOrRefresh) {
    startSignedIn();
    ASSERT_TRUE(answer(1));
    advance(ChatController::kRefreshSpacing);  // a non-forced refresh may run again
    // `calls` lists the recorder entries in their exact order, and `actions` the requests to the
    // chat server. An empty pair means that the event must leave no trace in either.
    struct Case {
        const char *event;
        QStringList calls;
        QStringList actions;  // chat actions it causes
    };
    // Ids may be numbers or text, at the top or inside "data", and a 0 among the deleted ids is
    // dropped. Who has read decides the path: user 9 gives "seen", the signed-in user 7 gives
    // "read". A null body at the top wins over the one in "data". Typing in conversation 0 is
    // passed on, but without an id it is ignored. The text "5.0" is no id, so that event leads to
    // a refresh, as does a presence event without a user.
    const Case cases[] = {
        {R"({"type":"message_created","conversation_id":5,"deleted":"true","deleted_ids":[6,"7",0]})",
         {"remove:5", "remove:6", "remove:7"}, {}},
        {R"({"type":"message_created","data":{"conversation_id":"5","sender_id":9}})",
         {"endActivity:5:9", "sync:5:0", "newMessage:5"}, {}},
        {R"({"event":"conversation_read","chat_id":5,"user_id":9,"data":{"last_message_id":33}})",
         {"seen:5:33", "sync:5:0"}, {}},
        {R"({"type":"conversation_read","conversation_id":5,"user_id":"7","message_id":40})",
         {"read:7:40", "sync:5:0"}, {}},
        {R"({"type":"user_typing","conversation_id":0})", {"activity:0"}, {}},
        {R"({"type":"user_typing"})", {}, {}},
        {R"({"type":"message_deleted","conversation_id":5})", {"deleted:5"}, {}},
        {R"({"type":"message_media_updated","data":{"message_id":8}})", {"media:0:8"}, {}},
        {R"({"type":"message_blocks_updated","conversation_id":5,"message_id":8,"body":null,"data":{"body":"x"}})",
         {"blocks:5:8:none"}, {}},
        {R"({"type":"agent_stream","data":{"stream_conversation_id":"12"}})", {"stream:12"}, {}},
        {R"({"type":"presence_updated","user":{"id":9,"presence":"away"},"manual_status":"online"})",
         {"presence:9:available:away"}, {}},
        {R"({"type":"call:ring","conversation_id":5})", {"callHook"}, {}},
        {R"({"type":"translation_prefs_updated"})", {}, {"translation_prefs"}},
        {R"({"type":"media_autodl_prefs_updated"})", {}, {"media_autodl_prefs"}},
        {R"({"type":"reply_mode_updated"})", {}, {"reply_mode"}},
        {R"({"type":"hello"})", {}, {}},
        {R"({"type":"pong_ack","conversation_id":5})", {}, {}},
        {R"({"type":"presence"})", {}, {"bootstrap"}},
        {R"({"type":"conversation_id_is_text","conversation_id":"5.0"})", {}, {"bootstrap"}},
        {R"({"type":"something_else"})", {}, {}},
        {R"({"type":["odd"],"conversation_id":{"x":1},"data":[1,2]})", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        calls.clear();
        // Starts the count at zero for each row, so that answer(1) means this event's own
        // bootstrap.
        chatServer.clearRequests();
        const bool refresh = c.actions.contains("bootstrap");
        engine().onRealtime(Json::parse(c.event));
        if (!c.actions.isEmpty()) {
            // Waits for at least the expected number; the exact comparison after pumpEvents then
            // catches a surplus action.
            ASSERT_TRUE(pumpUntil([&] { return actions().size() >= c.actions.size(); }));
            if (refresh) {
                ASSERT_TRUE(answer(1));
            }
        }
        pumpEvents();
        // An applied bootstrap also records "afterSync" and "rules", which are left out here
        // because they belong to the refresh and not to the event.
        EXPECT_EQ(calls.filter(QRegularExpression("^(?!afterSync|rules)")), c.calls);
        EXPECT_EQ(actions(), c.actions);
        // Moves past the spacing, or the next row that expects a refresh would find it held back.
        if (refresh) advance(ChatController::kRefreshSpacing);
    }
    // Nothing escapes the dispatcher, whatever arrives.
    for (const char *odd : {"null", "[]", "3", R"({"data":null})", R"({"type":null,"conversation_id":null})"})
        EXPECT_NO_THROW(engine().onRealtime(Json::parse(odd))) << odd;
}

TEST_P(WorkspaceTest, LocationEventsReachTheStoreMergedWithTheirData) {
    startSignedIn();
    // Both levels carry a share id. The 4 at the top wins over the 3 in "data", while the position
    // is taken from "data".
    engine().onRealtime(Json::parse(
        R"({"type":"location_update","share_id":4,"data":{"share_id":3,"lat":1.5,"position_at":"2026-01-01 10:00:00"}})"));
    ASSERT_TRUE(LocationStore::I().byId(4));
    const Json share = LocationStore::I().byId(4)->raw();
    EXPECT_EQ(share["lat"], 1.5);
    // After the merge the nested map itself is not kept in the share.
    EXPECT_FALSE(share.contains("data"));
    // An older active position is ignored; an inactive one is taken.
    engine().onRealtime(Json::parse(R"({"type":"location_update","share_id":4,"lat":2,"position_at":"2026-01-01 09:00:00"})"));
    EXPECT_EQ(LocationStore::I().byId(4)->raw()["lat"], 1.5);
    engine().onRealtime(Json::parse(
        R"({"type":"location_update","share_id":4,"lat":3,"active":false,"position_at":"2026-01-01 09:00:00"})"));
    // This position is as old as the one just ignored, yet it is taken because the share is no
    // longer active.
    EXPECT_EQ(LocationStore::I().byId(4)->raw()["lat"], 3);
    engine().onRealtime(Json::parse(R"({"type":"location_update","share_id":0})"));
    // A share id of 0 adds nothing, so the one share remains.
    EXPECT_EQ(LocationStore::I().shares().value().size(), 1);
}

// The bootstrap's realtime settings open the socket; its events reach the dispatcher.
TEST_P(WorkspaceTest, TheBootstrapConnectsTheRealtimeChannel) {
    Json reply = firstReply();
    // The path is resolved against the fake server's own socket address, and it has to match the
    // "/rt" that the script below is set for.
    reply["realtime"] = {{"url", chatServer.wsUrl().resolved(QUrl(QStringLiteral("rt"))).toString().toStdString()},
                         {"token", "rt-1"}};
    replies = {FakeResponse::json(reply)};
    // The script sends a message event for conversation 2, so seeing "newMessage:2" proves the way
    // from the socket to the dispatcher.
    chatServer.onWebSocket("/rt", testing_support::WsScript{{{testing_support::WsFrame::Kind::Text,
                                                              R"({"type":"message_created","conversation_id":2})"}}});
    startSignedIn();
    ASSERT_TRUE(answer(1));
    // The event arrives over the socket some time after the bootstrap is applied, so it has to be
    // waited for.
    ASSERT_TRUE(pumpUntil([&] { return calls.contains("newMessage:2"); }));
    EXPECT_EQ(engine().realtime().state().value(), "connected");
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String("presence")) return true;
        return false;
    })) << "connected from connecting refreshes presence";
    // Stopping is awaited so that the connection is down before its state is read.
    await(engine().stop());
    EXPECT_EQ(engine().realtime().state().value(), "idle");
}

// The flag is what delayed() returns. The suffixes become part of the test names, so they must
// differ and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ServerTiming, WorkspaceTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
