/*
 * Drives the chat engine through start, stop, background, foreground and reconnect, and checks
 * what it calls and in which order. Steps behind the engine's seams only write a line into calls,
 * while presence requests really travel to the fake server and come back through the
 * applyUserPresence recorder. The engine, the session, the network state and the preferences are
 * shared by the whole process, so state has to be reset between runs. Tasks are awaited directly;
 * work the engine starts by itself needs pumpEvents or pumpUntil, and its timers move only with
 * advance.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/net.h"
#include "zelto/core/media_auto_download.h"

// Readable failures for the call transcripts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// googletest finds PrintTo through the namespace of the argument's type. The Qt string types live
// in the global namespace, so these overloads must stay outside zelto::test to be picked up.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;

// The engine against the fake chat server, with the later parts of the
// engine replaced by recorders that tell what was called and in which order.
class ChatControllerTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The recorders are installed after this reset, so it cannot undo them.
        engine().resetForTesting();
        auto &s = engine().seams;
        // Besides the call itself, this records what the store holds at that moment. A store
        // emptied before the restore gives "none", which is how the tests prove that the wipe came
        // first.
        s.loadCache = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("loadCache");
            // What the cache restore would find in the store at this moment.
            auto read = LocalDb::I().getKv(QStringLiteral("workspace"));
            const auto doc = co_await std::move(read);
            cacheSeen << (doc ? QString::fromStdString(doc->dump()) : QStringLiteral("none"));
        };
        // The flag prints as 1 or 0, so "refresh:1" is a forced refresh and "refresh:0" is not.
        s.refreshWorkspace = [this](bool force) -> QCoro::Task<void> {
            calls << QStringLiteral("refresh:%1").arg(force);
            co_return;
        };
        s.flushOutbox = [this](QString reason) -> QCoro::Task<void> {
            calls << QStringLiteral("flush:") + reason;
            co_return;
        };
        s.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            calls << QStringLiteral("sync:%1:%2").arg(id).arg(markRead);
            co_return;
        };
        // Gives lines such as "presence:7:auto:online". The recorder does not update the session's
        // user, so an identical reply still differs from that user the next time and is applied
        // again; the tests that count to two rely on this.
        s.applyUserPresence = [this](qint64 id, QString manual, QString presence) -> QCoro::Task<void> {
            calls << QStringLiteral("presence:%1:%2:%3").arg(id).arg(manual, presence);
            co_return;
        };
        // presenceReply is read when a request arrives, so a test can change the reply between two
        // calls.
        chatServer.setFallback([this](const RecordedRequest &) { return FakeResponse::json(presenceReply); });
    }
    void TearDown() override {
        // The engine is a singleton and its seams hold a pointer to this fixture, so it is reset
        // while the fixture still exists.
        engine().resetForTesting();
        Net::I().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }

    // The owner text is only a marker that shows whose document was found. The engine's own check
    // goes by the "cache_owner_uid" preference.
    void putWorkspace(const char *owner) {
        await(LocalDb::I().putKv(QStringLiteral("workspace"), Json{{"owner", owner}}));
    }
    // Other chat actions are left out, so the counts are not disturbed by them. The result holds
    // copies, which stay valid when more requests come in.
    std::vector<RecordedRequest> presenceCalls() const {
        std::vector<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String("presence")) out.push_back(r);
        return out;
    }

    // Counts replies that were handled, not requests that were sent, so it is the right thing to
    // wait for. Clearing calls also sets this count back to zero.
    int applied() const { return static_cast<int>(calls.filter(QStringLiteral("presence:")).size()); }

    // There is no "manual_status" here, and the engine takes that as "auto".
    Json presenceReply = Json{{"ok", true}, {"current_user", {{"id", 7}, {"presence", "online"}}}};
    QStringList calls;
    QStringList cacheSeen;
};

// ---- start

TEST_F(ChatControllerTest, StartRunsItsStepsInOrderAndASecondStartDoesNothing) {
    signIn(QStringLiteral("tok-1"), 7);
    Session::I().setPinnedConversationIds({3, 4});
    Session::I().setMutedConversationIds({5});
    // Entries that are not numbers are dropped: "12", "x" and "40" become the ids 12 and 40.
    platform::Preferences::I().setStringList(QStringLiteral("mention_unread_ids"), {"12", "x", "40"});
    // The recorded owner matches the user who signs in, so the start must leave the store alone.
    platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("7"));
    putWorkspace("seven");

    const int before = engine().runGeneration();
    await(engine().start());
    EXPECT_TRUE(engine().started());
    EXPECT_EQ(engine().runGeneration(), before + 1);
    EXPECT_EQ(ChatController::clientState, "visible");
    EXPECT_EQ(engine().pinnedIds.value(), (QSet<qint64>{3, 4}));
    EXPECT_EQ(engine().mutedIds.value(), (QSet<qint64>{5}));
    EXPECT_EQ(engine().mentionUnreadIds.value(), (QSet<qint64>{12, 40}));
    // The same owner keeps the store.
    EXPECT_EQ(cacheSeen, QStringList{R"({"owner":"seven"})"});
    // The order matters: the cache is restored before the forced refresh, and the outbox is sent
    // last.
    EXPECT_EQ(calls, (QStringList{"loadCache", "refresh:1", "flush:abertura"}));
    EXPECT_TRUE(engine().tickRunning());
    const auto timers = clock.pendingCount();  // the tick and the connection-location pings

    calls.clear();
    await(engine().start());
    EXPECT_EQ(engine().runGeneration(), before + 1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(clock.pendingCount(), timers) << "no second tick timer";
}

// The owner check runs before anything is read from the store.
TEST_F(ChatControllerTest, OwnerCheckOfTheLocalStore) {
    struct Case {
        const char *name;
        std::optional<QString> storedOwner;
        QString expectedCache;
        bool mentionsKept;
    };
    const Case cases[] = {
        {"another user", QStringLiteral("9"), QStringLiteral("none"), false},
        {"same user", QStringLiteral("7"), QStringLiteral(R"({"owner":"old"})"), true},
        {"no owner recorded", std::nullopt, QStringLiteral(R"({"owner":"old"})"), true},
    };
    // The cases share one test, so each round begins with a reset engine and ends with a stop.
    // Preferences and store are written anew each time, because the round before has left its own
    // values in them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        engine().seams.loadCache = [this]() -> QCoro::Task<void> {
            auto read = LocalDb::I().getKv(QStringLiteral("workspace"));
            const auto doc = co_await std::move(read);
            cacheSeen << (doc ? QString::fromStdString(doc->dump()) : QStringLiteral("none"));
        };
        cacheSeen.clear();
        signIn(QStringLiteral("tok-1"), 7);
        putWorkspace("old");
        platform::Preferences::I().setStringList(QStringLiteral("mention_unread_ids"), {"12"});
        // Without the remove, the "7" recorded by the previous round would still be there, and the
        // case without an owner would really test the same user.
        if (c.storedOwner)
            platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), *c.storedOwner);
        else
            platform::Preferences::I().remove(QStringLiteral("cache_owner_uid"));

        await(engine().start());
        EXPECT_EQ(cacheSeen, QStringList{c.expectedCache});
        EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("cache_owner_uid")), QStringLiteral("7"));
        EXPECT_EQ(engine().mentionUnreadIds.value().contains(12), c.mentionsKept);
        // Another user's mentions must go from the preferences as well as from memory, or the next
        // start would read them back.
        EXPECT_EQ(platform::Preferences::I().containsKey(QStringLiteral("mention_unread_ids")), c.mentionsKept);
        await(engine().stop());
    }
}

// A stored token whose user could not be read: the store may be another
// user's, so neither the cache nor the outbox is touched until the user is known.
TEST_F(ChatControllerTest, UnknownUserLoadsNothingUntilTheBootstrapNamesTheUser) {
    // The token goes straight into the secure store and the stored user is broken JSON. Loading
    // the session then gives a login without a user, which the two assertions below confirm before
    // the engine starts.
    await(secure->write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
    platform::Preferences::I().setString(QStringLiteral("current_user"), QStringLiteral("{not json"));
    platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("9"));
    platform::Preferences::I().setStringList(QStringLiteral("mention_unread_ids"), {"12"});
    putWorkspace("nine");
    await(Session::I().load());
    ASSERT_TRUE(Session::I().isLoggedIn());
    ASSERT_FALSE(Session::I().user());

    await(engine().start());
    EXPECT_EQ(calls, (QStringList{"refresh:1"})) << "no cache read, no outbox run";
    EXPECT_TRUE(engine().mentionUnreadIds.value().isEmpty());
    engine().onNetBack();
    pumpEvents();
    EXPECT_EQ(calls, (QStringList{"refresh:1"})) << "the network coming back sends nothing either";

    // The bootstrap names user 7: the previous owner's store goes first.
    calls.clear();
    // The recorded owner is 9 and the user turns out to be 7, so the store is emptied first and
    // the restore finds "none". The claim itself does not send the outbox; it only lets the next
    // return of the network do so.
    await(engine().claimCache(7));
    EXPECT_EQ(cacheSeen, QStringList{"none"});
    EXPECT_EQ(calls, (QStringList{"loadCache"}));
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("cache_owner_uid")), QStringLiteral("7"));
    engine().onNetBack();
    pumpEvents();
    EXPECT_EQ(calls.last(), "flush:rede-voltou");
    // The same through the network state: offline, then back.
    const qsizetype before = calls.size();
    // Only the step from offline to online counts, so the two reports give a single flush.
    Net::I().report({QStringLiteral("none")});
    Net::I().report({QStringLiteral("wifi")});
    pumpEvents();
    EXPECT_EQ(calls.mid(before), (QStringList{"flush:rede-voltou"}));
    // Claimed once per run.
    await(engine().claimCache(7));
    EXPECT_EQ(calls.count("loadCache"), 1);
}

// A stop while the owner check waits on the store: the old run writes nothing more.
TEST_F(ChatControllerTest, StopDuringStartDropsTheOldRun) {
    signIn(QStringLiteral("tok-1"), 7);
    // A foreign owner gives the start a store to empty, which is work it has to wait for and where
    // the stop can overtake it.
    platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("9"));
    bool startDone = false;
    // The flag is passed as a parameter and not captured. Parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, a temporary that is gone after
    // this statement, long before the coroutine resumes.
    framework::detach([](bool *done) -> QCoro::Task<void> {
        co_await ChatController::I().start();
        *done = true;
    }(&startDone));
    await(engine().stop());
    // The old start must be seen to return before anything is checked; otherwise the expectations
    // could hold merely because it had not continued yet.
    ASSERT_TRUE(pumpUntil([&] { return startDone; }, 30s));
    EXPECT_FALSE(engine().started());
    EXPECT_FALSE(engine().cacheClaimed());
    EXPECT_FALSE(calls.contains("loadCache"));
    EXPECT_FALSE(calls.contains("refresh:1"));
    EXPECT_FALSE(engine().tickRunning());
}

// ---- stop and the next start

TEST_F(ChatControllerTest, StopEmptiesTheRunAndTheNextStartIsANewGeneration) {
    signIn(QStringLiteral("tok-1"), 7);
    const int before = engine().runGeneration();
    await(engine().start());
    int ends = 0;
    ChatController::sessionEndHook = [&] { ++ends; };
    Conversation c;
    c.id = 101;
    engine().conversations.force({c});
    engine().unreadTotal.set(5);
    engine().drafts.insert(101, QStringLiteral("draft"));
    // The test keeps its own handle to the list, as an open screen would. The engine forgets the
    // list on stop, but this handle must still see it emptied.
    auto list = engine().messagesFor(101);
    Message m;
    m.id = 1;
    list->force({m});
    MediaAutoDownload::I().apply(Json{{"global", {{"wifi", Json::array({"photo"})}}}});
    engine().pinnedIds.force({1});

    await(engine().stop());
    EXPECT_FALSE(engine().started());
    // Start and stop each raise the generation by one, so it goes from before to +1, +2 and, with
    // the next start, +3. Work begun under an older number can tell that its run is over.
    EXPECT_EQ(engine().runGeneration(), before + 2);
    EXPECT_TRUE(engine().conversations.value().isEmpty());
    EXPECT_TRUE(list->value().isEmpty()) << "screens holding the list see it emptied";
    EXPECT_FALSE(engine().hasMessageList(101));
    EXPECT_TRUE(engine().drafts.isEmpty());
    EXPECT_EQ(engine().unreadTotal.value(), 0) << "no badge of the previous user on the login screen";
    EXPECT_EQ(MediaAutoDownload::I().state().value(), MediaAutoDownload::State{});
    EXPECT_EQ(engine().pinnedIds.value(), (QSet<qint64>{1})) << "kept until the next start";
    EXPECT_FALSE(engine().tickRunning());
    EXPECT_EQ(ends, 1);

    // A new run re-reads the ids and does not watch the realtime state twice.
    Session::I().setPinnedConversationIds({8});
    // Counted after the stop, so the number must stay the same if the next start adds no second
    // listener.
    const auto listeners = engine().realtime().state().listenerCount();
    calls.clear();
    await(engine().start());
    EXPECT_EQ(engine().runGeneration(), before + 3);
    EXPECT_EQ(engine().pinnedIds.value(), (QSet<qint64>{8}));
    EXPECT_EQ(engine().realtime().state().listenerCount(), listeners);
    EXPECT_EQ(calls, (QStringList{"loadCache", "refresh:1", "flush:abertura"}));
}

// ---- the tick and presence

TEST_F(ChatControllerTest, TickAsksForPresenceOnlyInTheForeground) {
    signIn(QStringLiteral("tok-1"), 7);
    await(engine().start());
    // One step of 7 seconds yields one presence call. The reply still needs the event loop, hence
    // the wait below.
    advance(7s);
    ASSERT_TRUE(pumpUntil([&] { return applied() == 1; }, 30s));
    EXPECT_EQ(presenceCalls()[0].form, (Pairs{{"action", "presence"}, {"client_state", "visible"}}));

    engine().onBackground();
    // Going to the background reports "hidden" once, without the clock moving. The 21 seconds that
    // follow must add nothing.
    ASSERT_TRUE(pumpUntil([&] { return applied() == 2; }, 30s));
    EXPECT_EQ(presenceCalls()[1].form, (Pairs{{"action", "presence"}, {"client_state", "hidden"}}));
    EXPECT_EQ(engine().realtime().clientState(), "hidden");
    for (int i = 0; i < 3; ++i) advance(7s);
    pumpEvents();
    EXPECT_EQ(presenceCalls().size(), 2u) << "no tick calls in the background";

    // Back in the foreground: presence and the re-syncs at once, before the next tick.
    engine().onScreen = {101};
    engine().seams.canMarkRead = [](qint64) { return true; };
    int fore = 0;
    ChatController::foregroundHook = [&] { ++fore; };
    // This resets applied() but not the server's record, so below one applied reply goes with a
    // third presence request.
    calls.clear();
    await(engine().onForeground());
    ASSERT_TRUE(pumpUntil([&] { return applied() == 1; }, 30s));
    ASSERT_EQ(presenceCalls().size(), 3u);
    EXPECT_EQ(presenceCalls()[2].form, (Pairs{{"action", "presence"}, {"client_state", "visible"}}));
    // The refresh is not forced this time, unlike at the start. The conversation on screen is
    // synced and marked read because canMarkRead allows it, and presence comes last since it waits
    // for the server's reply.
    EXPECT_EQ(calls, (QStringList{"flush:foreground", "refresh:0", "sync:101:1", "presence:7:auto:online"}));
    EXPECT_EQ(fore, 1);
    // Every chat action carries the engine's state.
    EXPECT_EQ(Api::I().clientState(), "visible");
}

TEST_F(ChatControllerTest, PresenceReplyAppliedOnlyWhenItDiffers) {
    struct Case {
        const char *name;
        Json user;
        QString expected;  // empty: nothing applied
    };
    // Each reply is compared with the session's user, who is online with manual status "auto". A
    // difference in either value is enough: "busy" is applied although the presence is still
    // "online". A reply whose user is empty is ignored.
    const Case cases[] = {
        {"same presence, manual becomes auto", Json{{"id", 7}, {"presence", "online"}}, QString()},
        {"presence changed", Json{{"id", 7}, {"presence", "away"}}, QStringLiteral("presence:7:auto:away")},
        {"manual status set", Json{{"id", 7}, {"presence", "online"}, {"manual_status", "busy"}},
         QStringLiteral("presence:7:busy:online")},
        {"no user", Json::object(), QString()},
    };
    ChatUser me;
    me.id = 7;
    me.presence = QStringLiteral("online");
    me.manualPresence = QStringLiteral("auto");
    await(Session::I().login(QStringLiteral("tok-1"), me));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        presenceReply = Json{{"ok", true}, {"current_user", c.user}};
        await(engine().refreshMyPresence());
        EXPECT_EQ(calls, c.expected.isEmpty() ? QStringList{} : QStringList{c.expected});
    }
    // A failing call changes nothing and does not fail.
    calls.clear();
    // The call is made in the background of other work, so a server error must neither throw nor
    // touch the known presence.
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", false}}, 500); });
    EXPECT_NO_THROW(await(engine().refreshMyPresence()));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ChatControllerTest, NoTokenNoPresenceCall) {
    // Nobody is signed in, so the engine has to stop before the request; the fallback would have
    // answered it.
    await(engine().refreshMyPresence());
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(ChatControllerTest, RealtimeReconnectRefreshesPresenceButNotTheFirstStepFromIdle) {
    signIn(QStringLiteral("tok-1"), 7);
    await(engine().start());
    auto &state = engine().realtime().state();
    state.set(QStringLiteral("connected"));  // straight from idle
    pumpEvents();
    EXPECT_TRUE(presenceCalls().empty());
    // Two returns to "connected", one from "fallback" and one from "connecting", give two presence
    // calls; the steps away from it give none. The states are set without running the event loop
    // in between, and still both returns count.
    for (const char *s : {"fallback", "connected", "connecting", "connected"}) state.set(QString::fromLatin1(s));
    ASSERT_TRUE(pumpUntil([&] { return applied() == 2; }, 30s));
    EXPECT_EQ(presenceCalls().size(), 2u);
}

// ---- lookups

TEST_F(ChatControllerTest, Lookups) {
    EXPECT_EQ(engine().me().id, 0) << "never none without a session";
    EXPECT_TRUE(engine().me().name.isEmpty());

    Conversation direct = Conversation::fromJson(
        Json{{"id", 101}, {"type", "direct"}, {"other_user", {{"id", 2}, {"name", "Aiko"}}}, {"unread_count", 3}});
    engine().conversations.force({direct});
    // The group carries a negative conversation id and padding around its name. It is found under
    // 12, and the name comes out as "Sales".
    engine().groups.force({GroupItem(fields::share(Json{{"conversation_id", -12}, {"name", " Sales "}}))});
    ChatUser contact;
    contact.id = 3;
    contact.name = QStringLiteral("Bruno");
    engine().contacts.force({contact});

    EXPECT_EQ(engine().conversation(101)->id, 101);
    // No conversation in the list has this id, so it is made from the group entry. Asking twice
    // must give equal contents.
    const auto g1 = engine().conversation(12);
    const auto g2 = engine().conversation(12);
    ASSERT_TRUE(g1 && g2);
    EXPECT_TRUE(g1->isGroup());
    EXPECT_EQ(g1->name, "Sales");
    EXPECT_EQ(g1->toJson(), g2->toJson());
    EXPECT_FALSE(engine().conversation(99));

    EXPECT_EQ(engine().knownUser(3)->name, "Bruno");
    // User 2 is not among the contacts and is known only from the direct conversation.
    EXPECT_EQ(engine().knownUser(2)->name, "Aiko") << "the other user of a conversation";
    EXPECT_FALSE(engine().knownUser(99));

    engine().mutedIds.force({50});
    EXPECT_TRUE(engine().isMuted(50));
    EXPECT_FALSE(engine().isMuted(101));

    // The focused panel: a change marks an unread conversation read, the same id does nothing.
    engine().seams.canMarkRead = [](qint64) { return true; };
    engine().setFocusedPanel(101);
    pumpEvents();
    EXPECT_EQ(calls, QStringList{"sync:101:1"});
    engine().setFocusedPanel(101);
    pumpEvents();
    EXPECT_EQ(calls.size(), 1);
    engine().setFocusedPanel(std::nullopt);
    EXPECT_FALSE(engine().focusedPanelId);
}

TEST_F(ChatControllerTest, ToastsArriveOnTheNextTurn) {
    QStringList seen;
    auto sub = engine().toasts.listen([&](const QString &t) { seen << t; });
    // The toast is delivered through the event loop and not from inside say(), so a listener never
    // runs in the middle of the caller's work.
    engine().say(QStringLiteral("olá"));
    EXPECT_TRUE(seen.isEmpty());
    pumpEvents();
    EXPECT_EQ(seen, QStringList{"olá"});
}

} // namespace
} // namespace zelto::test
