/*
 * Drives the chat engine through message deletions, presence changes and typing signals, and
 * checks both what it publishes to listeners and what it sends. Each test runs twice: once with
 * immediate answers and once with answers held back by 800 ms of fake time, so states between
 * request and answer can be examined. Requests are recorded in `seen` as they arrive, and
 * conversation re-reads in `syncs` through a replaced engine function. A test that needs a
 * particular answer puts it in `answers` before causing the request. The engine is a single shared
 * instance, so the fixture resets it before and after each test.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/message_delete.h"
#include "zelto/l10n/texts.h"

using namespace std::chrono_literals;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// One chat action as the fake server saw it, with the fake time it arrived at.
struct SeenAction {
    QString action;
    // Taken from the fake clock, so the tests compare differences between two entries exactly,
    // without tolerance.
    qint64 atMs;
    QString conversation;
    QString state;
    // Empty for plain typing and for a stop; "recording" when the start signal is for a recording.
    QString phase;
    QString manual;
};

// The engine with a signed-in user (id 7) against the fake chat server:
// "conversation_meta", "presence" and "typing" answer from `answers`, with
// the server's delay in the delayed run; syncs are recorded.
class EngineLiveTest : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    // Both the delay put on answers and the step by which tests move the clock to release them.
    // Changing it changes the two together.
    static constexpr std::chrono::milliseconds kServerDelay{800};

    // The reset comes first because the engine may hold state from an earlier test in the same
    // process; the replaced functions and the server's answers are then in place before the user
    // signs in.
    void SetUp() override {
        ApiFixture::SetUp();
        engine().resetForTesting();
        engine().seams.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            // The bool is formatted as a number, so the entry "1:1" means that conversation 1 was
            // re-read with markRead true.
            syncs << QStringLiteral("%1:%2").arg(id).arg(markRead);
            co_return;
        };
        engine().seams.canMarkRead = [](qint64 id) { return id == 1; };
        chatServer.setFallback([this](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            // Recorded on arrival, before any delay is applied to the answer. This lets a test see
            // that a request is out while its answer is still pending, and keeps `atMs` free of
            // the server's delay.
            seen.push_back({action, nowMs(), r.formValue(QStringLiteral("conversation_id")), r.formValue(QStringLiteral("state")),
                            r.formValue(QStringLiteral("phase")), r.formValue(QStringLiteral("manual_presence"))});
            // An action without an entry in `answers` succeeds with a bare "ok", so tests describe
            // only the answers they depend on.
            FakeResponse answer = answers.contains(action) ? answers.value(action) : FakeResponse::json(Json{{"ok", true}});
            // The longer delay wins: an answer that was given more than 800 ms of its own keeps
            // it.
            if (delayed()) answer.delay = std::max(answer.delay, std::chrono::milliseconds(kServerDelay));
            return answer;
        });
        signIn();
    }
    // Mirrors SetUp in reverse: the engine is emptied while the base fixture is still up.
    void TearDown() override {
        engine().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }
    qint64 nowMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count(); }

    // Lets a task run to its end; one that `sends` a request gets its answer
    // after the server's delay in the delayed run.
    template <typename T>
    void finish(QCoro::Task<T> &&task, bool sends = false) {
        // Counted before the task starts, so that a request it sends straight away is recognised
        // as new.
        const std::size_t before = seen.size();
        auto running = testing_support::start(std::move(task));
        if (sends) {
            // The request must have arrived before the clock moves, because the answer's delay
            // runs from its arrival. Advancing earlier would use up the 800 ms too soon and leave
            // the task waiting. The check for done() covers a task that ends without sending.
            ASSERT_TRUE(drive([&] { return running.done() || seen.size() > before; }));
        }
        if (delayed() && !running.done()) advance(kServerDelay);
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(drive([&] { return running.done(); }));
        // Passes an exception from inside the task on to the test, which would otherwise see only
        // a finished task.
        if (running.error()) std::rethrow_exception(running.error());
    }
    // Returns copies in order of arrival, so front() is the first such request and indexes follow
    // the sending order.
    std::vector<SeenAction> actions(const QString &name) const {
        std::vector<SeenAction> out;
        for (const SeenAction &a : seen)
            if (a.action == name) out.push_back(a);
        return out;
    }

    QStringList syncs;
    std::vector<SeenAction> seen;
    QHash<QString, FakeResponse> answers;
};

// An empty `manual` is sent as an empty string, not left out; the status test uses that to check
// how the engine reads it.
Json person(qint64 id, const char *name, const char *presence, const char *manual = "auto") {
    return {{"id", id}, {"name", name}, {"presence", presence}, {"manual_presence", manual}};
}

// The id doubles as the day of the month: id 2 gives "2026-01-02 09:00:00", so a higher id has the
// later message. This works for ids 1 to 9. `other` must contain a "name", which also becomes the
// conversation's name.
Conversation direct(qint64 id, const Json &other, qint64 unread = 0) {
    return Conversation::fromJson(Json{{"id", id},
                                       {"type", "direct"},
                                       {"name", asStdStr(other["name"])},
                                       {"other_user", other},
                                       {"unread_count", unread},
                                       {"last_message_preview", "hi"},
                                       {"last_message_at", "2026-01-0" + std::to_string(id) + " 09:00:00"}});
}

Message stored(qint64 id, const char *body, bool deleted = false) {
    Json m{{"id", id}, {"conversation_id", 1}, {"sender_id", 9}, {"body", body}, {"deleted", deleted}};
    // A live message gets a reaction so that the deletion test can prove reactions disappear
    // together with the body.
    if (!deleted) m["reactions"] = Json::array({Json{{"emoji", "👍"}, {"count", 1}}});
    return Message::fromJson(m, 1);
}

// ---- deletion events

TEST_P(EngineLiveTest, DeletionEventsByScope) {
    struct Case {
        const char *event;
        QList<qint64> remaining;  // ids left in conversation 1, in order
        QList<qint64> deleted;    // of those, the ones in deleted form
        // How often the list's listeners are called because of the event.
        int publications;
        QStringList syncs;
    };
    // The signed-in user is 7. Scope "me" takes messages out of the list, but only if the event
    // names user 7, as a number or a string, at the top level or under "data". Scope "all", or no
    // scope, keeps the message in place in deleted form and re-reads the list. For ids [1,44],
    // message 1 changes and 44 is unknown, which gives deleted {1, 3}, one publication and one
    // re-read. An id list without a usable positive id does nothing.
    const Case cases[] = {
        {R"({"type":"message_deleted","conversation_id":1,"scope":"me","user_id":7,"message_ids":[1]})", {2, 3}, {3}, 1, {}},
        {R"({"type":"message_deleted","conversation_id":1,"data":{"scope":"me","user_id":"7","message_ids":[1,2]}})", {3}, {3}, 1, {}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"me","user_id":9,"message_ids":[1]})", {1, 2, 3}, {3}, 0, {}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"me","message_ids":[1]})", {1, 2, 3}, {3}, 0, {}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"all","message_ids":[1,44]})", {1, 2, 3}, {1, 3}, 1, {"1:1"}},
        {R"({"type":"message_deleted","conversation_id":1,"message_ids":["2"]})", {1, 2, 3}, {2, 3}, 1, {"1:1"}},
        // Already deleted: nothing to publish, the list is still re-read.
        {R"({"type":"message_deleted","conversation_id":1,"scope":"all","message_ids":[3]})", {1, 2, 3}, {3}, 0, {"1:1"}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"all","message_ids":[]})", {1, 2, 3}, {3}, 0, {}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"all","message_ids":[-1,0,"x"]})", {1, 2, 3}, {3}, 0, {}},
        {R"({"type":"message_deleted","conversation_id":1,"scope":"all","message_ids":1})", {1, 2, 3}, {3}, 0, {}},
        {R"({"type":"message_deleted","conversation_id":-1,"scope":"all","message_ids":[1]})", {1, 2, 3}, {3}, 0, {}},
    };
    for (const Case &c : cases) {
        syncs.clear();
        auto list = engine().messagesFor(1);
        // Marks the conversation as loaded, which selects the path that edits the list; the next
        // test covers the path for a conversation that is not.
        engine().loadedConversations.insert(1);
        // Message 3 is deleted from the start, which is why it appears among the deleted ids of
        // each case.
        list->force({stored(1, "one"), stored(2, "two"), stored(3, "", true)});
        int published = 0;
        // Subscribed after force(), so the count holds what the event causes and not this setup.
        auto sub = list->listen([&](const QList<Message> &) { ++published; });
        engine().onRealtime(Json::parse(c.event));
        QList<qint64> ids, deleted;
        for (const Message &m : list->value()) {
            ids << m.id;
            if (m.deleted) {
                deleted << m.id;
                // Being deleted is more than the flag: no text and no reactions may remain in
                // memory.
                EXPECT_TRUE(m.body.isEmpty() && m.reactions.isEmpty()) << c.event;
            }
        }
        EXPECT_EQ(ids, c.remaining) << c.event;
        EXPECT_EQ(deleted, c.deleted) << c.event;
        EXPECT_EQ(published, c.publications) << c.event;
        EXPECT_EQ(syncs, c.syncs) << c.event;
    }
    // For a loaded conversation the engine re-reads the messages instead of asking for the
    // conversation's entry.
    EXPECT_TRUE(actions(QStringLiteral("conversation_meta")).empty());
    // The event with conversation id -1 must not leave an empty list behind under that id.
    EXPECT_FALSE(engine().hasMessageList(-1));
}

// No message list exists for conversation 2, so there is no message to change. The engine asks for
// the conversation's entry instead, and the preview in the conversation list takes the text the
// server sends back.
TEST_P(EngineLiveTest, DeletionInAConversationNotLoadedRereadsOnlyItsEntry) {
    engine().upsertConversation(direct(2, person(9, "Bruno", "online")));
    answers.insert(QStringLiteral("conversation_meta"),
                   FakeResponse::json(Json{{"ok", true},
                                           {"conversation", {{"id", 2},
                                                             {"type", "direct"},
                                                             {"name", "Bruno"},
                                                             {"last_message_preview", "🚫 This message was deleted"},
                                                             {"last_message_at", "2026-01-02 09:00:00"}}}}));
    engine().onRealtime(Json{{"type", "message_deleted"}, {"conversation_id", 2}, {"message_ids", {5}}});
    ASSERT_TRUE(pumpUntil([&] { return !actions(QStringLiteral("conversation_meta")).empty(); }));
    EXPECT_EQ(actions(QStringLiteral("conversation_meta")).front().conversation, QStringLiteral("2"));
    // Moved only after the request was seen, since the answer's delay starts at that point.
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(pumpUntil([&] { return engine().conversation(2)->lastMessagePreview.contains(QStringLiteral("deleted")); }));
    // Handling the event must not create a message list as a side effect, which would look like a
    // conversation that has been opened.
    EXPECT_FALSE(engine().hasMessageList(2));
    EXPECT_TRUE(syncs.isEmpty());
}

// Conversation 2 sits in both the main and the context list and has 3 of the 5 unread messages.
// After its removal the total must be the 2 that belong to conversation 1.
TEST_P(EngineLiveTest, RemovedConversationLeavesEveryListAndTheTotals) {
    engine().upsertConversation(direct(1, person(9, "Bruno", "online"), 2));
    engine().upsertConversation(direct(2, person(10, "Chloe", "away"), 3));
    engine().contextConversations.force({direct(2, person(10, "Chloe", "away"), 3)});
    engine().messagesFor(2)->force({stored(1, "kept")});
    ASSERT_EQ(engine().unreadTotal.value(), 5);

    // Ids of zero or below are ignored, even -2 next to an existing conversation 2.
    engine().removeConversationLocally(-2);
    engine().removeConversationLocally(0);
    EXPECT_EQ(engine().conversations.value().size(), 2);

    engine().onRealtime(Json{{"type", "conversation_deleted"}, {"conversation_id", 2}, {"deleted", true}});
    ASSERT_EQ(engine().conversations.value().size(), 1);
    EXPECT_EQ(engine().conversations.value().front().id, 1);
    EXPECT_TRUE(engine().contextConversations.value().isEmpty());
    EXPECT_EQ(engine().unreadTotal.value(), 2);
    EXPECT_EQ(engine().messagesFor(2)->value().size(), 1) << "the message list stays";
}

TEST_P(EngineLiveTest, PinAndSetMessageMatchByKey) {
    auto list = engine().messagesFor(1);
    engine().loadedConversations.insert(1);
    // A message the server has not stored yet has id 0, so its client id is the only key it can be
    // found by.
    const Message pending = Message::fromJson(Json{{"id", 0}, {"client_msg_id", "abc-1"}, {"body", "draft"}, {"is_mine", true}}, 1);
    const Message sent = Message::fromJson(Json{{"id", 12}, {"client_msg_id", "abc-2"}, {"body", "sent"}, {"is_mine", true}}, 1);
    list->force({pending, sent});

    // Both sides have id 0 and the client id "abc-1", so this one matches and "draft" becomes
    // "edited".
    engine().setMessage(Message::fromJson(Json{{"id", 0}, {"client_msg_id", "abc-1"}, {"body", "edited"}, {"is_mine", true}}, 1));
    // A server id wins: the client id alone no longer matches it.
    engine().setMessage(Message::fromJson(Json{{"id", 0}, {"client_msg_id", "abc-2"}, {"body", "not this"}, {"is_mine", true}}, 1));
    EXPECT_EQ(list->value()[0].body, QStringLiteral("edited"));
    EXPECT_EQ(list->value()[1].body, QStringLiteral("sent"));

    // Pinning keeps two records in step: the flag on the message in the list, and the message id
    // in the set kept for its conversation.
    engine().applyMessagePin(list->value()[1], true);
    EXPECT_TRUE(list->value()[1].isPinned);
    EXPECT_TRUE(engine().pinnedMessages.value(1).contains(12));
    // The message is read from the list again, so the call starts from the pinned copy and not
    // from the one made before pinning.
    engine().applyMessagePin(list->value()[1], false);
    EXPECT_FALSE(list->value()[1].isPinned);
    EXPECT_FALSE(engine().pinnedMessages.value(1).contains(12));
}

TEST_P(EngineLiveTest, BootstrapRulesFollowTheServer) {
    // These rules are static and live outside the engine, so the test restores them itself at both
    // ends. The checks between are EXPECTs, which do not return early, so the final reset is
    // reached even after a failure.
    MessageLimits::resetForTesting();
    MessageDeletePolicy::resetForTesting();
    // "for_everyone" arrives as the number 1 and must be read as true.
    engine().applyBootstrap(Json{{"ok", true},
                                 {"message_limits", {{"max_chars", 6000}, {"max_parts", 4}}},
                                 {"message_delete", {{"for_everyone", 1}, {"for_everyone_minutes", 30}}}});
    EXPECT_EQ(MessageLimits::maxChars, 6000);
    EXPECT_EQ(MessageLimits::maxParts, 4);
    EXPECT_TRUE(MessageDeletePolicy::forEveryone);
    EXPECT_EQ(MessageDeletePolicy::forEveryoneMinutes, 30);
    // The offered limit of 100 is not taken over and 6000 stays. The deletion rules, absent from
    // this answer, keep their earlier values too.
    engine().applyBootstrap(Json{{"ok", true}, {"message_limits", {{"max_chars", 100}}}});
    EXPECT_EQ(MessageLimits::maxChars, 6000);
    EXPECT_TRUE(MessageDeletePolicy::forEveryone);
    MessageLimits::resetForTesting();
    MessageDeletePolicy::resetForTesting();
}

TEST_P(EngineLiveTest, MentionFlagPublishesOnlyChanges) {
    int published = 0;
    auto sub = engine().mentionUnreadIds.listen([&](const QSet<qint64> &) { ++published; });
    // Of the four calls two change the set: adding 3 and removing 3. Adding 3 again and removing
    // the absent 4 must not reach the listeners.
    engine().setMentionUnread(3, true);
    engine().setMentionUnread(3, true);
    EXPECT_EQ(engine().mentionUnreadIds.value(), QSet<qint64>{3});
    engine().setMentionUnread(3, false);
    engine().setMentionUnread(4, false);
    EXPECT_TRUE(engine().mentionUnreadIds.value().isEmpty());
    EXPECT_EQ(published, 2);
}

// ---- presence

TEST_P(EngineLiveTest, PresencePatchesContactsCounterpartsAndTheUser) {
    engine().contacts.force({ChatUser::fromJson(person(9, "Bruno", "online")), ChatUser::fromJson(person(10, "Chloe", "away"))});
    engine().upsertConversation(direct(1, person(9, "Bruno", "online")));
    engine().upsertConversation(direct(2, person(10, "Chloe", "away")));
    int contactLists = 0, conversationLists = 0;
    // Both listeners are attached after the lists are filled, so the counters start from zero and
    // one event should raise each to exactly 1.
    auto a = engine().contacts.listen([&](const QList<ChatUser> &) { ++contactLists; });
    auto b = engine().conversations.listen([&](const QList<Conversation> &) { ++conversationLists; });

    // A realtime event: manual "online" is the client's "available"; an empty presence stays.
    engine().onRealtime(Json{{"type", "presence_updated"}, {"user_id", 9}, {"manual_status", "online"}, {"presence", ""}});
    // onRealtime gives the test nothing to await, so it waits for the first publication of the
    // contacts.
    ASSERT_TRUE(drive([&] { return contactLists == 1; }));
    EXPECT_EQ(engine().contacts.value()[0].manualPresence, QStringLiteral("available"));
    EXPECT_EQ(engine().contacts.value()[0].presence, QStringLiteral("online"));
    EXPECT_EQ(engine().contacts.value()[1].presence, QStringLiteral("away"));
    const auto bruno = engine().conversation(1)->otherUser;
    EXPECT_EQ(bruno->manualPresence, QStringLiteral("available"));
    EXPECT_EQ(engine().conversation(2)->otherUser->manualPresence, QStringLiteral("auto"));
    EXPECT_EQ(conversationLists, 1);

    // The signed-in user, in none of the lists: only the session changes.
    finish(engine().applyUserPresence(7, QStringLiteral("busy"), QStringLiteral("busy")));
    EXPECT_EQ(Session::I().user()->presence, QStringLiteral("busy"));
    EXPECT_EQ(Session::I().user()->manualPresence, QStringLiteral("busy"));
    // Unknown and malformed ids change nothing.
    finish(engine().applyUserPresence(99, QStringLiteral("away"), QStringLiteral("away")));
    // -9 must not be taken for contact 9, whose presence is checked below.
    finish(engine().applyUserPresence(-9, QStringLiteral("away"), QStringLiteral("away")));
    engine().onRealtime(Json{{"type", "presence_updated"}, {"user_id", "x"}, {"presence", "away"}});
    // Lets queued work run first; otherwise a late, unwanted publication would be missed by the
    // counters.
    testing_support::pumpEvents();
    EXPECT_EQ(contactLists, 1);
    EXPECT_EQ(conversationLists, 1);
    EXPECT_EQ(engine().contacts.value()[0].presence, QStringLiteral("online"));
}

TEST_P(EngineLiveTest, StatusChoiceShowsAtOnceThenFollowsTheServer) {
    ChatUser u = *Session::I().user();
    // Starts from "away" and "auto" so that the choice below visibly changes both values.
    settle(Session::I().setUser(u.copyWith({.presence = QStringLiteral("away"), .manualPresence = QStringLiteral("auto")})));
    engine().contacts.force({ChatUser::fromJson(person(7, "Aiko", "away"))});
    answers.insert(QStringLiteral("presence"),
                   FakeResponse::json(Json{{"ok", true}, {"current_user", person(7, "Aiko", "online", "")}}));

    // "available" reads "online" before the server answers.
    auto choice = engine().updatePresence(QStringLiteral("available"));
    auto running = testing_support::start(std::move(choice));
    ASSERT_TRUE(drive([&] { return !actions(QStringLiteral("presence")).empty(); }));
    EXPECT_EQ(actions(QStringLiteral("presence")).front().manual, QStringLiteral("available"));
    // In the immediate run the answer may already have been applied, so the interim state can be
    // checked only while the answer is held back.
    if (delayed()) {
        // The answer is still on its way.
        EXPECT_EQ(Session::I().user()->presence, QStringLiteral("online"));
        EXPECT_EQ(Session::I().user()->manualPresence, QStringLiteral("available"));
        advance(kServerDelay);
    }
    ASSERT_TRUE(drive([&] { return running.done(); }));
    // The server's empty manual presence is "auto", applied everywhere.
    EXPECT_EQ(Session::I().user()->manualPresence, QStringLiteral("auto"));
    EXPECT_EQ(engine().contacts.value()[0].presence, QStringLiteral("online"));
    EXPECT_EQ(engine().contacts.value()[0].manualPresence, QStringLiteral("auto"));

    // "auto" keeps the shown presence; a failure keeps the choice and says so.
    answers.insert(QStringLiteral("presence"), FakeResponse::json(Json{{"ok", false}}, 500));
    QStringList toasts;
    auto sub = engine().toasts.listen([&](const QString &t) { toasts << t; });
    finish(engine().updatePresence(QStringLiteral("busy")), true);
    EXPECT_EQ(Session::I().user()->presence, QStringLiteral("busy"));
    EXPECT_EQ(Session::I().user()->manualPresence, QStringLiteral("busy"));
    // Toasts are delivered on the next turn of the loop.
    ASSERT_TRUE(pumpUntil([&] { return !toasts.isEmpty(); }));
    // One more turn of the loop, so that a second toast would show up in the comparison.
    testing_support::pumpEvents();
    EXPECT_EQ(toasts, QStringList{s(QStringLiteral("toast_status_saved_local"))});
    // This request fails as well, so only the local choice is visible: the manual value becomes
    // "auto" while the shown presence stays "busy" from the call before.
    finish(engine().updatePresence(QStringLiteral("auto")), true);
    EXPECT_EQ(Session::I().user()->presence, QStringLiteral("busy"));
    EXPECT_EQ(Session::I().user()->manualPresence, QStringLiteral("auto"));
}

// ---- typing

TEST_P(EngineLiveTest, TypingRunThrottlesAndStopsByItself) {
    // Each signal is seen by the server before the clock moves on.
    const auto seenTyping = [&](std::size_t n) {
        return pumpUntil([&] { return actions(QStringLiteral("typing")).size() >= n; });
    };
    // A keystroke each second from 0 to 10 s. A call 3 s after the last start sends nothing, one 4
    // s after it does, so starts go out at 0, 4 and 8 s. The expected count second / 4 + 1 follows
    // this: 1 up to second 3, 2 up to second 7, then 3.
    for (int second = 0; second <= 10; ++second) {
        engine().sendTyping(1, true);
        ASSERT_TRUE(seenTyping(second / 4 + 1)) << second;
        advance(1000ms);
    }
    // The loop leaves the clock at 11 s. The last call was at 10 s and the stop comes 5 s after
    // it, at 15 s, so 4 s more are needed.
    advance(4000ms);
    ASSERT_TRUE(seenTyping(4));
    // Releases the last answer in the delayed run and gives a surplus signal the chance to appear
    // before the count is taken.
    advance(kServerDelay);
    testing_support::pumpEvents();
    const auto sent = actions(QStringLiteral("typing"));
    ASSERT_EQ(sent.size(), 4u);
    const std::pair<const char *, qint64> expected[] = {{"start", 0}, {"start", 4000}, {"start", 8000}, {"stop", 15000}};
    const qint64 begin = sent.front().atMs;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].state, QLatin1String(expected[i].first)) << i;
        EXPECT_EQ(sent[i].atMs - begin, expected[i].second) << i;
        EXPECT_EQ(sent[i].conversation, QStringLiteral("1"));
        EXPECT_TRUE(sent[i].phase.isEmpty());
    }
    // The automatic stop also ends the run inside the engine, not just on the server.
    EXPECT_FALSE(engine().typingStarted(1));
}

TEST_P(EngineLiveTest, RecordingSwitchAndClosingTheConversation) {
    const auto seenTyping = [&](std::size_t n) {
        return pumpUntil([&] { return actions(QStringLiteral("typing")).size() >= n; });
    };
    engine().sendTyping(1, false);  // nothing started: nothing to stop
    engine().sendTyping(1, true);
    ASSERT_TRUE(seenTyping(1));
    advance(500ms);
    // A change of kind is sent at once, although only 500 ms have passed since the first start. In
    // the delayed run the first answer is still pending here, so the switch does not wait for it.
    engine().sendTyping(1, true, true);  // recording starts right after typing
    ASSERT_TRUE(seenTyping(2));
    advance(500ms);
    engine().sendTyping(1, true, true);  // the same kind within 3 s: nothing new
    engine().closeConversation(1);       // the room goes away: typing stops
    engine().sendTyping(1, false);       // a second stop sends nothing
    ASSERT_TRUE(seenTyping(3));
    // Well past the 5 s after which typing stops by itself: a timer left from the closed
    // conversation would send a fourth signal here.
    advance(10000ms);
    testing_support::pumpEvents();
    const auto sent = actions(QStringLiteral("typing"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].state, QStringLiteral("start"));
    EXPECT_TRUE(sent[0].phase.isEmpty());
    EXPECT_EQ(sent[1].state, QStringLiteral("start"));
    EXPECT_EQ(sent[1].phase, QStringLiteral("recording"));
    EXPECT_EQ(sent[1].atMs - sent[0].atMs, 500);
    // One stop ends the run whichever kind was active last, and it carries no phase.
    EXPECT_EQ(sent[2].state, QStringLiteral("stop"));
    EXPECT_TRUE(sent[2].phase.isEmpty());
}

TEST_P(EngineLiveTest, NoTypingInTheSelfMemoOrSignedOutOrWithoutAnId) {
    engine().upsertConversation(Conversation::fromJson(Json{{"id", 5}, {"type", "self"}, {"name", "Memo"}}));
    engine().sendTyping(5, true);
    engine().sendTyping(0, true);
    engine().sendTyping(-3, true);
    // After signing out, even the otherwise usable conversation id 1 must send nothing.
    settle(Session::I().logout());
    engine().sendTyping(1, true);
    // Longer than the 5 s of the automatic stop, so a late stop would be caught as well as a
    // start.
    advance(6000ms);
    testing_support::pumpEvents();
    EXPECT_TRUE(actions(QStringLiteral("typing")).empty());
    EXPECT_FALSE(engine().typingStarted(1));
}

// The parameter is what delayed() returns; the names make a failure show which of the two timings
// it belongs to.
INSTANTIATE_TEST_SUITE_P(ServerTiming, EngineLiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
