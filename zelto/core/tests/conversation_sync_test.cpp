#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

Json windowMsg(qint64 id, const char *body = "hi") {
    return {{"id", id}, {"body", body}, {"sender_id", 9},
            {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(id, 2, 10, QLatin1Char('0')).toStdString()}};
}

// The engine's conversation sync against the fake chat server: each
// "open_conversation" takes the next scripted answer (the last repeats),
// "message_marks" answers `marks`; with the parameter set every answer waits
// on the fake clock.
class ConversationSyncTest : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr qint64 kConv = 5;
    static constexpr std::chrono::milliseconds kServerDelay{1000};

    void SetUp() override {
        ApiFixture::SetUp();
        engine().resetForTesting();
        chatServer.setFallback([this](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            FakeResponse answer = FakeResponse::json(Json{{"ok", true}});
            if (action == QLatin1String("open_conversation"))
                answer = opens.size() > 1 ? opens.takeFirst() : opens.first();
            else if (action == QLatin1String("message_marks"))
                answer = FakeResponse::json(marks);
            if (delayed()) answer.delay = std::max(answer.delay, kServerDelay);
            return answer;
        });
        opens = {FakeResponse::json(Json{{"ok", true}, {"messages", {windowMsg(2), windowMsg(3)}}})};
        toastSub = engine().toasts.listen([this](const QString &) { ++toastCount; });
        signIn();
    }
    void TearDown() override {
        toastSub.reset();
        engine().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }

    // The chat actions sent, each with its mark_read when it has one.
    QStringList transcript() const {
        QStringList out;
        for (const auto &r : chatServer.requests()) {
            const QString action = r.queryValue(QStringLiteral("action"));
            // the engine's background calls: the presence tick and the connection-location policy
            if (action == QLatin1String("presence") || action == QLatin1String("location_prefs")) continue;
            const QString mark = r.formValue(QStringLiteral("mark_read"));
            out << (mark.isEmpty() ? action : action + u':' + mark);
        }
        return out;
    }
    // Runs the event loop until `done`, letting every scripted answer arrive.
    void drive(const std::function<bool()> &done) {
        std::size_t answered = 0;
        for (int i = 0; i < 40 && !done(); ++i) {
            if (!pumpUntil([&] { return done() || chatServer.requests().size() > answered; })) break;
            if (done()) break;
            answered = chatServer.requests().size();
            if (delayed()) advance(kServerDelay);  // the requests received so far get their answers
        }
        ASSERT_TRUE(done());
    }
    void run(QCoro::Task<void> &&task) {
        auto running = testing_support::start(std::move(task));
        drive([&] { return running.done(); });
        ASSERT_FALSE(running.error());
    }
    QStringList bodies() const {
        QStringList out;
        for (const Message &m : engine().messagesFor(kConv)->value())
            out << QStringLiteral("%1%2=%3").arg(m.id).arg(m.isPinned ? "*" : "").arg(m.body);
        return out;
    }

    QList<FakeResponse> opens;
    Json marks = Json{{"ok", true}, {"marks", Json::array()}};
    framework::Subscription toastSub;
    int toastCount = 0;
};

TEST_P(ConversationSyncTest, OpeningShowsStoredMessagesThenTheWindowAndItsPins) {
    await(LocalDb::I().replaceMessages(kConv, {Message::fromJson(windowMsg(1, "stored"), kConv),
                                               Message::fromJson(windowMsg(2, "stored"), kConv)}));
    marks = {{"ok", true}, {"marks", {{{"kind", "pin"}, {"message_id", "3"}}, {{"kind", "star"}, {"message_id", 2}}, "x"}}};
    opens = {FakeResponse::json(Json{{"ok", true}, {"messages", {windowMsg(2), windowMsg(3)}}, {"has_more_history", "1"}})};
    run(engine().openConversation(kConv));
    EXPECT_EQ(transcript(), (QStringList{"open_conversation:1", "message_marks"}));
    const auto &open = chatServer.requests().front();
    EXPECT_EQ(open.formValue(QStringLiteral("limit")), QStringLiteral("40"));
    EXPECT_EQ(open.formValue(QStringLiteral("full_messages")), QStringLiteral("1"));
    EXPECT_EQ(open.formValue(QStringLiteral("conversation_id")), QStringLiteral("5"));
    EXPECT_EQ(bodies(), (QStringList{"1=stored", "2=hi", "3*=hi"}));
    EXPECT_TRUE(engine().moreHistory.value(kConv));
    EXPECT_EQ(engine().pinnedMessages.value(kConv), QSet<qint64>{3});

    // A marks answer without "marks" keeps the pins; an identical window publishes and writes nothing.
    advance(ChatController::kMessagesPersistDelay);
    marks = {{"ok", true}};
    int published = 0;
    auto sub = engine().messagesFor(kConv)->listen([&](const QList<Message> &) { ++published; });
    run(engine().openConversation(kConv));
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(engine().persistTimers.at(kConv)->isActive());
    EXPECT_EQ(engine().pinnedMessages.value(kConv), QSet<qint64>{3});
    EXPECT_EQ(bodies(), (QStringList{"1=stored", "2=hi", "3*=hi"}));

    // Outside the panel layout a second conversation takes the screen; closing keeps the list.
    opens = {FakeResponse::json(Json{{"ok", true}, {"messages", Json::array()}})};
    run(engine().openConversation(6));
    EXPECT_EQ(engine().onScreen, QSet<qint64>{6});
    engine().closeConversation(6);
    EXPECT_FALSE(engine().openConversationId.has_value());
    EXPECT_TRUE(engine().onScreen.isEmpty());
    EXPECT_EQ(bodies().size(), 3);
}

// Messages that came while the app was closed: a window of them that reaches
// no stored message, while the server has more, may leave a gap above the
// stored ones. They are then not shown joined to it (nor saved so), and the
// next page is asked for before the window.
TEST_P(ConversationSyncTest, AWindowThatDoesNotMeetTheStoredMessagesLeavesNoGap) {
    const auto msg = [](qint64 id) {
        return Json{{"id", id}, {"body", "m"}, {"sender_id", 9},
                    {"created_at", QStringLiteral("2026-01-01 %1:%2:00").arg(9 + id / 60, 2, 10, QLatin1Char('0'))
                                       .arg(id % 60, 2, 10, QLatin1Char('0')).toStdString()}};
    };
    const auto ids = [](const QList<Message> &list) {
        QList<qint64> out;
        for (const Message &m : list) out << m.id;
        return out;
    };
    struct Case {
        const char *name;
        qint64 windowFrom;
        bool moreHistory;
        qint64 shownFrom;  // the oldest message shown and stored afterwards
    };
    const Case cases[] = {
        {"a gap, the server has more", 161, true, 161},
        {"the window meets the stored messages", 91, true, 1},
        {"the window starts where the stored ones end", 100, true, 1},
        {"the server has nothing older", 161, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        chatServer.clearRequests();
        QList<Message> stored;
        for (qint64 id = 1; id <= 100; ++id) stored << Message::fromJson(msg(id), kConv);
        await(LocalDb::I().replaceMessages(kConv, stored));
        Json window = Json::array();
        for (qint64 id = c.windowFrom; id < c.windowFrom + 40; ++id) window.push_back(msg(id));
        opens = {FakeResponse::json(Json{{"ok", true}, {"messages", window}, {"has_more_history", c.moreHistory}})};
        QList<qint64> joined;  // a stored message shown right below the window's first one
        auto sub = engine().messagesFor(kConv)->listen([&](const QList<Message> &list) {
            for (qsizetype i = 1; i < list.size(); ++i)
                if (list[i].id == c.windowFrom && list[i - 1].id < c.windowFrom - 1) joined << list[i - 1].id;
        });
        run(engine().seams.syncConversation(kConv, false));
        if (c.shownFrom > 1) EXPECT_EQ(joined, QList<qint64>{});
        ASSERT_FALSE(engine().messagesFor(kConv)->value().isEmpty());
        EXPECT_EQ(engine().messagesFor(kConv)->value().first().id, c.shownFrom);
        advance(ChatController::kMessagesPersistDelay);
        EXPECT_EQ(ids(await(LocalDb::I().messages(kConv))), ids(engine().messagesFor(kConv)->value()));

        if (!c.moreHistory) continue;
        run(engine().loadOlder(kConv));
        const auto older = std::find_if(chatServer.requests().rbegin(), chatServer.requests().rend(), [](const auto &r) {
            return r.queryValue(QStringLiteral("action")) == QLatin1String("load_older_messages");
        });
        ASSERT_NE(older, chatServer.requests().rend());
        EXPECT_EQ(older->formValue(QStringLiteral("before_message_id")), QString::number(c.shownFrom));
    }
}

TEST_P(ConversationSyncTest, AnOpeningOutlivedByItsSessionAsksForNothing) {
    // The stored messages are read on the store's thread; the engine stops meanwhile.
    engine().openConversationId.reset();
    auto opening = testing_support::start(engine().openConversation(kConv));
    engine().resetForTesting();
    int syncs = 0;
    engine().seams.syncConversation = [&syncs](qint64, bool) -> QCoro::Task<void> {
        ++syncs;
        co_return;
    };
    ASSERT_TRUE(testing_support::pumpUntil([&] { return opening.done(); }));
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(transcript().isEmpty()) << transcript().join(u' ').toStdString();
}

TEST_P(ConversationSyncTest, CallsDuringAPassGiveOneRerunCarryingTheReadMark) {
    for (const bool stillAllowed : {true, false}) {
        chatServer.clearRequests();
        engine().onScreen = {kConv};
        engine().awayFromEnd.clear();
        auto first = testing_support::start(engine().seams.syncConversation(kConv, false));
        ASSERT_TRUE(engine().syncRunning(kConv));
        for (const bool mark : {false, true, false}) {
            auto again = testing_support::start(engine().seams.syncConversation(kConv, mark));
            EXPECT_TRUE(again.done());  // the caller does not wait for the rerun
        }
        if (!stillAllowed) engine().awayFromEnd.insert(kConv);
        drive([&] { return first.done(); });
        EXPECT_EQ(transcript(), (QStringList{"open_conversation:0", "message_marks",
                                             stillAllowed ? "open_conversation:1" : "open_conversation:0",
                                             "message_marks"}))
            << stillAllowed;
        EXPECT_FALSE(engine().syncRunning(kConv));
    }
}

// A new message announced while a sync of its conversation is under way
// reaches the desktop notifier once the rerun that brings it has been merged.
TEST_P(ConversationSyncTest, ANewMessageDuringASyncIsAnnouncedAfterThePassThatBringsIt) {
    FakeResponse before = FakeResponse::json(Json{{"ok", true}, {"messages", {windowMsg(2), windowMsg(3)}}});
    before.delay = kServerDelay;  // held until the clock moves on
    opens = {before, FakeResponse::json(Json{{"ok", true}, {"messages", {windowMsg(2), windowMsg(3), windowMsg(11)}}})};
    QList<qint64> announced;  // the newest message shown when the notifier was called
    ChatController::newMessageHook = [&announced](qint64 id) {
        const QList<Message> &list = engine().messagesFor(id)->value();
        announced << (list.isEmpty() ? 0 : list.last().id);
    };
    int created = 0;
    auto sub = engine().messageCreated.listen([&created](qint64 id) { created += id == kConv; });
    const auto opened = [this] {
        return std::count_if(chatServer.requests().begin(), chatServer.requests().end(), [](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("action")) == QLatin1String("open_conversation");
        });
    };

    engine().onRealtime(Json{{"type", "conversation_read"}, {"conversation_id", kConv}, {"user_id", 9}});
    ASSERT_TRUE(pumpUntil([&] { return opened() == 1; }));
    engine().onRealtime(Json{{"type", "message_created"}, {"conversation_id", kConv}, {"sender_id", 9}});
    testing_support::pumpEvents();
    EXPECT_EQ(announced, QList<qint64>{});  // not before the pass that brings it
    advance(kServerDelay);
    drive([&] { return !engine().syncRunning(kConv); });
    testing_support::pumpEvents();
    EXPECT_EQ(opened(), 2);
    EXPECT_EQ(announced, QList<qint64>{11});
    EXPECT_EQ(created, 1);
}

TEST_P(ConversationSyncTest, AFailedSyncKeepsTheListAndTellsOnlyAShownConversation) {
    struct Case {
        const char *name;
        FakeResponse answer;
        bool stored;   // the conversation shows a stored message
        bool onScreen;
        int toasts;
    };
    const Case cases[] = {
        {"ok false", FakeResponse::json(Json{{"ok", false}, {"messages", Json::array()}}), true, true, 0},
        {"no messages", FakeResponse::json(Json{{"ok", true}}), true, true, 0},
        {"server error, empty room", FakeResponse::json(Json{{"error", "boom"}}, 500), false, true, 1},
        {"ok false, empty room", FakeResponse::json(Json{{"ok", false}}), false, true, 1},
        {"server error, not shown", FakeResponse::json(Json{{"error", "boom"}}, 500), true, false, 0},
    };
    for (const Case &c : cases) {
        engine().resetForTesting();
        chatServer.clearRequests();
        toastCount = 0;
        await(LocalDb::I().replaceMessages(kConv, c.stored ? QList<Message>{Message::fromJson(windowMsg(1), kConv)}
                                                             : QList<Message>{}));
        opens = {c.answer};
        if (c.onScreen) engine().onScreen = {kConv};
        run(engine().seams.syncConversation(kConv, false));
        testing_support::pumpEvents();
        EXPECT_EQ(bodies().size(), c.stored ? 1 : 0) << c.name;
        EXPECT_EQ(engine().syncStale.value().has_value(), c.onScreen) << c.name;
        EXPECT_EQ(toastCount, c.toasts) << c.name;
        EXPECT_EQ(transcript(), QStringList{"open_conversation:0"}) << c.name;  // no marks after a failure
    }
}

TEST_P(ConversationSyncTest, CanMarkReadTable) {
    struct Case {
        const char *name;
        bool foreground, onScreen, away, panels;
        std::optional<qint64> focused;
        bool expected;
    };
    const Case cases[] = {
        {"open at the end in the foreground", true, true, false, false, std::nullopt, true},
        {"background", false, true, false, false, std::nullopt, false},
        {"not on screen", true, false, false, false, std::nullopt, false},
        {"scrolled away", true, true, true, false, std::nullopt, false},
        {"panel with the focus", true, true, false, true, kConv, true},
        {"panel without the focus", true, true, false, true, 6, false},
        {"panels, none focused", true, true, false, true, std::nullopt, false},
    };
    for (const Case &c : cases) {
        engine().resetForTesting();
        if (!c.foreground) engine().onBackground();
        if (c.onScreen) engine().onScreen = {kConv};
        if (c.away) engine().awayFromEnd = {kConv};
        engine().panelLayout = c.panels;
        engine().focusedPanelId = c.focused;
        EXPECT_EQ(engine().seams.canMarkRead(kConv), c.expected) << c.name;
    }
}

TEST_P(ConversationSyncTest, SeenUpToMarksOnlyMyUnseenMessagesUpToTheId) {
    auto &seen = engine().seams.markSeenUpTo;
    seen(kConv, 3);
    EXPECT_FALSE(engine().hasMessageList(kConv));  // no list is created here
    engine().messagesFor(kConv)->force({Message::fromJson(Json{{"id", 1}, {"is_mine", true}}, kConv),
                                        Message::fromJson(Json{{"id", 2}, {"is_mine", false}}, kConv),
                                        Message::fromJson(Json{{"id", 4}, {"is_mine", true}}, kConv)});
    int published = 0;
    auto sub = engine().messagesFor(kConv)->listen([&](const QList<Message> &) { ++published; });
    seen(kConv, 0);
    EXPECT_EQ(published, 0);
    seen(kConv, 3);
    QList<bool> flags;
    for (const Message &m : engine().messagesFor(kConv)->value()) flags << m.seenByOthers;
    EXPECT_EQ(flags, (QList<bool>{true, false, false}));
    seen(kConv, 3);  // nothing left to mark
    EXPECT_EQ(published, 1);
}

TEST_P(ConversationSyncTest, AReadEventMovesTheReaderOffOlderMessagesAndMarksMineSeen) {
    const Json reader = Json::array({{{"user_id", 9}, {"name", "Bruno"}}});
    engine().messagesFor(kConv)->force(
        {Message::fromJson(Json{{"id", 10}, {"is_mine", true}, {"read_positions", reader}, {"read_position_count", 1}}, kConv),
         Message::fromJson(Json{{"id", 30}, {"is_mine", true}, {"read_positions", reader}, {"read_position_count", 1}}, kConv)});
    engine().onRealtime(Json{{"type", "conversation_read"}, {"conversation_id", kConv}, {"user_id", 9}, {"message_id", 25}});
    const auto &list = engine().messagesFor(kConv)->value();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].readPositions.isEmpty());
    EXPECT_EQ(list[0].readPositionCount, 0);
    EXPECT_TRUE(list[0].seenByOthers);
    EXPECT_EQ(list[1].readPositions.size(), 1);
    drive([] { return !engine().syncRunning(kConv); });  // the event also syncs the conversation
}

// The unread-mention flag after an opened page; the signed-in user is 7.
TEST_P(ConversationSyncTest, AnOpenedPageSetsTheMentionFlagOnlyForUnreadMentionsOfOthers) {
    if (delayed()) GTEST_SKIP() << "no server involved";
    auto msg = [](qint64 id, Json extra) {
        Json m = windowMsg(id);
        if (extra.is_object()) m.update(extra);
        return m;
    };
    const Json mentionsMe = {{"mentions", {{{"user_id", "7"}, {"name", "@me"}}}}};
    struct Case {
        const char *name;
        qint64 unread;
        Json messages;
        bool markRead, flaggedBefore, expected;
    };
    const Case cases[] = {
        {"an unread mention by another", 2, {msg(1, mentionsMe), msg(2, {})}, false, false, true},
        {"the mention is older than the unread ones", 1, {msg(1, mentionsMe), msg(2, {})}, false, false, false},
        {"my own message", 2, {msg(1, Json{{"is_mine", true}, {"mentions", {7}}}), msg(2, {})}, false, false, false},
        {"sent by my id", 2, {msg(1, Json{{"sender_id", 7}, {"mentions", {7}}}), msg(2, {})}, false, false, false},
        {"a deleted message", 2, {msg(1, Json{{"deleted", true}, {"mentions", {7}}}), msg(2, {})}, false, false, false},
        {"someone else mentioned", 2, {msg(1, Json{{"mentions", {8, "9"}}})}, false, false, false},
        {"a read mark clears it", 2, {msg(1, mentionsMe)}, true, true, false},
        {"without a read mark it stays", 2, {msg(1, {})}, false, true, true},
    };
    for (const Case &c : cases) {
        engine().resetForTesting();
        engine().setMentionUnread(kConv, c.flaggedBefore);
        engine().upsertConversation(Conversation::fromJson(Json{{"id", kConv}, {"unread_count", c.unread}}));
        engine().applyOpen(kConv,
                           Json{{"ok", true},
                                {"conversation", {{"id", kConv}, {"unread_count", c.unread}}},
                                {"messages", c.messages}},
                           c.markRead);
        EXPECT_EQ(engine().mentionUnreadIds.value().contains(kConv), c.expected) << c.name;
    }
}

// A deletion the server announced wins over a window asked for before it:
// an answer still under way when the event comes shows the message as it was,
// and merging it brings back neither a message deleted for everyone (it stays
// in its deleted form) nor one deleted for this user (it stays out). With the
// event after the answer, the event itself marks the message and the rerun
// agrees.
TEST_P(ConversationSyncTest, ADeletionWinsOverAWindowAskedForBeforeIt) {
    Json gone = windowMsg(3);
    gone["deleted"] = true;
    gone["body"] = "";
    struct Case {
        const char *name;
        const char *scope;
        bool eventWhileUnderWay;
        Json rerun;               // the window the server gives after the deletion
        QStringList shown;
    };
    const Case cases[] = {
        {"for everyone, event while the window is under way", "all", true, Json::array({windowMsg(2), gone}), {"2=hi", "3="}},
        {"for me, event while the window is under way", "me", true, Json::array({windowMsg(2)}), {"2=hi"}},
        {"for everyone, event after the window", "all", false, Json::array({windowMsg(2), gone}), {"2=hi", "3="}},
        {"for me, event after the window", "me", false, Json::array({windowMsg(2)}), {"2=hi"}},
    };
    const auto count = [this](const char *action) {
        return std::count_if(chatServer.requests().begin(), chatServer.requests().end(), [action](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("action")) == QLatin1String(action);
        });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        await(LocalDb::I().replaceMessages(kConv, {}));
        chatServer.clearRequests();
        engine().mergeMessages(kConv, {Message::fromJson(windowMsg(2), kConv), Message::fromJson(windowMsg(3), kConv)});
        // The first window was read before the deletion; it arrives a second later.
        FakeResponse stale = FakeResponse::json(Json{{"ok", true}, {"messages", {windowMsg(2), windowMsg(3)}}});
        stale.delay = kServerDelay;
        opens = {stale, FakeResponse::json(Json{{"ok", true}, {"messages", c.rerun}})};
        bool deletionKnown = false;
        QStringList revived;
        auto sub = engine().messagesFor(kConv)->listen([&](const QList<Message> &list) {
            for (const Message &m : list)
                if (deletionKnown && m.id == 3 && !m.deleted) revived << m.body;
        });
        const Json event{{"type", "message_deleted"}, {"conversation_id", kConv}, {"scope", c.scope},
                         {"user_id", 7}, {"message_ids", {3}}};

        auto sync = testing_support::start(engine().seams.syncConversation(kConv, false));
        ASSERT_TRUE(pumpUntil([&] { return count("open_conversation") == 1; }));
        if (c.eventWhileUnderWay) {
            deletionKnown = true;
            engine().applyDeletedEvent(kConv, event, Json::object());
        }
        advance(kServerDelay);
        ASSERT_TRUE(pumpUntil([&] { return count("message_marks") >= 1; }));
        if (!c.eventWhileUnderWay) {
            EXPECT_EQ(bodies(), (QStringList{"2=hi", "3=hi"}));
            deletionKnown = true;
            engine().applyDeletedEvent(kConv, event, Json::object());
            EXPECT_EQ(bodies(), c.shown);  // at once, before the rerun
        }
        drive([&] { return sync.done() && !engine().syncRunning(kConv); });
        // A deletion for everyone syncs again; one for this user only removes.
        EXPECT_EQ(count("open_conversation"), std::string_view(c.scope) == "all" ? 2 : 1);
        EXPECT_EQ(bodies(), c.shown);
        EXPECT_TRUE(revived.isEmpty()) << revived.join(u',').toStdString();
    }
}

// Stored rows read before my message's server copy was listed (a send that
// answered meanwhile, or another load and the sync after it) must not bring
// its pending copy back beside it: it would show twice and go out again.
TEST_P(ConversationSyncTest, StoredRowsReadBeforeASentCopyWasListedLeaveOutItsPendingTwin) {
    const struct {
        const char *name;
        bool loadedMeanwhile;  // another load listed the rows first
    } cases[] = {
        {"the send answered while the rows were read", false},
        {"another load and a sync came while the rows were read", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        const Message pending = engine().pendingBase(kConv, QStringLiteral("mine"));
        await(LocalDb::I().replaceMessages(kConv, {Message::fromJson(windowMsg(2), kConv)}));
        await(LocalDb::I().putOutboxMessage(kConv, pending));

        auto load = testing_support::start(engine().ensureLoaded(kConv));
        ASSERT_FALSE(load.done());
        Json sent = windowMsg(20, "mine");
        sent["client_msg_id"] = pending.clientMsgId.toStdString();
        sent["is_mine"] = true;
        engine().messagesFor(kConv)->force({Message::fromJson(windowMsg(2), kConv), Message::fromJson(sent, kConv)});
        if (c.loadedMeanwhile) engine().loadedConversations.insert(kConv);
        ASSERT_TRUE(pumpUntil([&] { return load.done(); }));
        EXPECT_EQ(bodies(), (QStringList{"2=hi", "20=mine"}));
        EXPECT_TRUE(engine().loadedConversations.contains(kConv));
    }
}

// The window that warms a conversation up after a bootstrap, and the one of a
// direct conversation opened with a user, are asked for outside the syncs.
// When the conversation changes while it is under way (a new message synced,
// read here, or a message just sent), the older window must not take the new
// message away nor bring back the unread count; with nothing changed it is
// applied. The new message's sync answers before or after it.
TEST_P(ConversationSyncTest, AWindowAskedForOutsideTheSyncsNeverUndoesWhatCameWhileItWasUnderWay) {
    enum class Meanwhile { Nothing, NewMessage, Sent };
    struct Case {
        const char *name;
        bool direct;  // opened with user 9, else warmed up
        Meanwhile meanwhile;
        std::chrono::milliseconds syncAnswersAt;  // after the requests went out
        std::string shown;
        qint64 unread;
    };
    const Case cases[] = {
        {"nothing meanwhile", false, Meanwhile::Nothing, 0ms, "2=hi 3=hi", 2},
        {"a new message synced before the window answers", false, Meanwhile::NewMessage, 1000ms, "2=hi 3=hi 11=hi", 0},
        {"a new message synced after the window answers", false, Meanwhile::NewMessage, 5000ms, "2=hi 3=hi 11=hi", 0},
        {"a message sent meanwhile", false, Meanwhile::Sent, 0ms, "2=stored 3=stored 12=mine", 1},
        // Opening marks read.
        {"opened directly, nothing meanwhile", true, Meanwhile::Nothing, 0ms, "2=hi 3=hi", 0},
        {"opened directly, a new message synced before the window answers", true, Meanwhile::NewMessage, 1000ms, "2=hi 3=hi 11=hi", 0},
        {"opened directly, a new message synced after the window answers", true, Meanwhile::NewMessage, 5000ms, "2=hi 3=hi 11=hi", 0},
        {"opened directly, a message sent meanwhile", true, Meanwhile::Sent, 0ms, "2=stored 3=stored 12=mine", 1},
    };
    constexpr auto kWindowAnswersAt = 3000ms;
    const auto opened = [this] {
        return std::count_if(chatServer.requests().begin(), chatServer.requests().end(), [](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("action")) == QLatin1String("open_conversation");
        });
    };
    const auto unread = [] { return engine().conversation(kConv)->unreadCount; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine().resetForTesting();
        chatServer.clearRequests();
        await(LocalDb::I().replaceMessages(kConv, {Message::fromJson(windowMsg(2, "stored"), kConv),
                                                   Message::fromJson(windowMsg(3, "stored"), kConv)}));
        engine().conversations.force({Conversation::fromJson(Json{{"id", kConv}, {"unread_count", 1}})});
        engine().onScreen = {kConv};  // the new message is read at once
        FakeResponse warmUp = FakeResponse::json(Json{{"ok", true},
                                                      {"conversation", {{"id", kConv}, {"unread_count", 2}}},
                                                      {"messages", {windowMsg(2), windowMsg(3)}}});
        warmUp.delay = kWindowAnswersAt;
        FakeResponse synced = FakeResponse::json(Json{{"ok", true},
                                                      {"conversation", {{"id", kConv}, {"unread_count", 0}}},
                                                      {"messages", {windowMsg(2), windowMsg(3), windowMsg(11)}}});
        synced.delay = c.syncAnswersAt;
        opens = {warmUp, synced};

        auto prefetch = testing_support::start(c.direct ? []() -> QCoro::Task<void> {
            auto open = engine().openDirectWith(9);
            const std::optional<qint64> id = co_await std::move(open);
            EXPECT_EQ(id, std::optional<qint64>(kConv));
        }()
                                                        : engine().prefetchRecent());
        ASSERT_TRUE(pumpUntil([&] { return opened() == 1; }));
        if (c.meanwhile == Meanwhile::NewMessage) {
            engine().onRealtime(Json{{"type", "message_created"}, {"conversation_id", kConv}, {"sender_id", 9}});
            ASSERT_TRUE(pumpUntil([&] { return opened() == 2; }));
        } else if (c.meanwhile == Meanwhile::Sent) {
            // The server's copy of my message, as the end of its upload merges it.
            engine().mergeMessages(kConv, {Message::fromJson(Json{{"id", 12}, {"body", "mine"}, {"is_mine", true},
                                                                  {"created_at", "2026-01-01 09:12:00"}}, kConv)});
        }
        // The answers in the order they are due, each seen applied before the clock passes the next.
        const auto syncApplied = [&] { return bodies().contains(QStringLiteral("11=hi")); };
        std::vector<std::pair<std::chrono::milliseconds, std::function<bool()>>> due{
            {kWindowAnswersAt, [&] { return prefetch.done(); }}};
        if (c.meanwhile == Meanwhile::NewMessage) due.emplace_back(c.syncAnswersAt, syncApplied);
        std::sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        std::chrono::milliseconds now{0};
        for (const auto &[at, applied] : due) {
            advance(at - now);
            now = at;
            ASSERT_TRUE(pumpUntil(applied));
        }
        // The stored rows are read on a worker: their load ends when it ends.
        drive([&] { return prefetch.done() && !engine().syncRunning(kConv) && engine().loadedConversations.contains(kConv); });
        EXPECT_EQ(bodies().join(u' ').toStdString(), c.shown);
        EXPECT_EQ(unread(), c.unread);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, ConversationSyncTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
