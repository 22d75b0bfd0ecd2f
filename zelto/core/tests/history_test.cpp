/*
 * Checks how the chat engine changes a conversation's message list when older pages load, messages
 * are deleted or new lists are merged in, and when a return to the end syncs the read state. Tests
 * force a starting list, set the server's answers by action name, run the engine call and compare
 * the list written as short strings. Where it matters they start the task without finishing it, to
 * see the state while the request is out. The list and the history and scroll marks live in the
 * shared engine, so each case sets what it depends on. Each test runs once with immediate and once
 * with delayed answers.
 */
#include "zelto/core/tests/engine_ops_fixture.h"

#include "zelto/core/message_delete.h"
#include "zelto/l10n/tr.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// The id doubles as the minute, so messages sort the same by id and by time: id 8 gives 09:08:00.
// Ids from 60 up would give no valid time.
Json historyMsg(qint64 id, const char *body = "m") {
    return {{"id", id}, {"body", body}, {"sender_id", 9},
            {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(id, 2, 10, QLatin1Char('0')).toStdString()}};
}

class HistoryTest : public EngineOpsFixture {
protected:
    // The expected form fields, the sync call and the scripted conversation spell this id out as
    // 5, so they have to change with it.
    static constexpr qint64 kConv = 5;
    // Replaces the whole list without going through a merge, so nothing from an earlier case is
    // left in it.
    void show(std::initializer_list<qint64> ids) {
        QList<Message> list;
        for (qint64 id : ids) list << Message::fromJson(historyMsg(id), kConv);
        engine().messagesFor(kConv)->force(list);
    }
    // Writes each message as its id, or as its client id while it has no server id, with an "x"
    // added when it is marked deleted. The list's order is kept, so comparisons check positions
    // too.
    QStringList shown() const {
        QStringList out;
        for (const Message &m : engine().messagesFor(kConv)->value())
            out << (m.id > 0 ? QString::number(m.id) : m.clientMsgId) + (m.deleted ? QStringLiteral("x") : QString());
        return out;
    }
};

TEST_P(HistoryTest, OlderPagesComeOneRequestAtATimeUntilTheServerHasNoMore) {
    // Only pending messages, or no more history: nothing is asked.
    Json pending = historyMsg(0);
    pending["client_msg_id"] = "abc-1";
    pending["send_state"] = "pending";
    pending["is_mine"] = true;
    // The only message has id 0, so there is no server id to ask for messages before, although
    // more history is marked as available.
    engine().messagesFor(kConv)->force({Message::fromJson(pending, kConv)});
    engine().moreHistory.insert(kConv, true);
    finish(engine().loadOlder(kConv));
    show({10, 11});
    // A conversation without an entry counts as having no more history.
    engine().moreHistory.remove(kConv);
    finish(engine().loadOlder(kConv));
    EXPECT_TRUE(actions().isEmpty());

    // A failed page keeps everything and the next try asks again.
    engine().moreHistory.insert(kConv, true);
    // The answers are used in turn: first a failure, then the page. The page's "x" is not an
    // object and must be skipped, and the number 0 has to read as "no more history".
    answers["load_older_messages"] = {FakeResponse::json(Json{{"error", "boom"}}, 500),
                                      FakeResponse::json(Json{{"ok", true}, {"messages", {historyMsg(8), historyMsg(9), "x"}},
                                                              {"has_more_history", 0}})};
    finish(engine().loadOlder(kConv));
    EXPECT_TRUE(engine().hasMoreHistory(kConv));
    // The failure must clear the loading flag too; left set, it would block the retry below.
    EXPECT_FALSE(engine().isLoadingOlder(kConv));
    EXPECT_EQ(shown(), (QStringList{"10", "11"}));

    // The task runs up to its request before start returns, so the flag can be checked at once.
    auto first = testing_support::start(engine().loadOlder(kConv));
    EXPECT_TRUE(engine().isLoadingOlder(kConv));
    finish(engine().loadOlder(kConv));  // while the page loads: nothing more is sent
    driveTo(first);
    // One entry is the failed try and the other the good one; the overlapping call added none.
    EXPECT_EQ(actions(), (QStringList{"load_older_messages", "load_older_messages"}));
    // The page is anchored at the oldest message shown, id 10, by both its id and its time.
    EXPECT_EQ(formOf("load_older_messages"), (QStringList{"conversation_id=5", "before_message_id=10",
                                                          "before_ts=2026-01-01 09:10:00", "limit=30", "full_messages=1"}));
    EXPECT_EQ(shown(), (QStringList{"8", "9", "10", "11"}));
    EXPECT_FALSE(engine().hasMoreHistory(kConv));
    finish(engine().loadOlder(kConv));
    // Still two requests, because the answer's 0 switched further loading off.
    EXPECT_EQ(actions().size(), 2);
}

TEST_P(HistoryTest, ComingBackToTheEndMarksReadOnlyWhenItWasAway) {
    struct Case {
        const char *name;
        bool wasAway;
        bool canMark;
        int unread;
        bool syncs;
    };
    // Only the first case meets all three conditions for a sync: it was away, it may mark read,
    // and it has unread messages. Each other case breaks exactly one of them.
    const Case cases[] = {
        {"came back with unread", true, true, 2, true},
        {"already at the end", false, true, 2, false},
        {"may not mark read", true, false, 2, false},
        {"nothing unread", true, true, 0, false},
    };
    for (const Case &c : cases) {
        calls.clear();
        engine().conversations.force({conv(Json{{"id", kConv}, {"unread_count", c.unread}})});
        engine().seams.canMarkRead = [&c](qint64) { return c.canMark; };
        // Without this, an away mark from an earlier case could turn "already at the end" into a
        // return.
        engine().awayFromEnd.clear();
        if (c.wasAway) engine().setAtEnd(kConv, false);
        EXPECT_EQ(engine().isAwayFromEnd(kConv), c.wasAway) << c.name;
        engine().setAtEnd(kConv, true);
        // Gives a sync queued for the next turn the chance to run, so that an empty `calls` means
        // that none was made.
        testing_support::pumpEvents();
        EXPECT_FALSE(engine().isAwayFromEnd(kConv)) << c.name;
        EXPECT_EQ(calls, c.syncs ? QStringList{"sync:5:1"} : QStringList{}) << c.name;
    }
}

TEST_P(HistoryTest, DeletionShowsAtOnceAndRestoresWhatTheServerKept) {
    // Built from the same three texts as the engine's toast, so the comparison holds in whichever
    // language the test runs.
    const QString couldNot = zelto::tr("Não foi possível apagar.", "削除できませんでした。", "Could not delete.");
    const QString offline = zelto::tr("Sem conexão: nada foi apagado. Tente de novo.",
                                      "接続がないため削除されていません。もう一度お試しください。",
                                      "No connection: nothing was deleted. Try again.");
    // duringRequest is the list before the answer, and after is the list once it is applied.
    // Deleting for everyone leaves the messages in place, marked "x", while deleting only for
    // oneself takes them out of the list.
    struct Case {
        const char *name;
        bool forEveryone;
        FakeResponse answer;
        QStringList duringRequest;
        QStringList after;
        int result;
        QStringList toasts;
    };
    // The result counts chosen messages the server confirms: ids 1, "2" and 3 give 3, a text id
    // included, while 1 and 77 give 1, as 77 was not chosen. What is not confirmed comes back. The
    // toast takes the first failure that has a message, passing over the bare "x", then the
    // answer's own message, then the general text. The copy with id 99 is not in the list and is
    // not added.
    const Case cases[] = {
        {"all deleted, copies replace", true,
         FakeResponse::json(Json{{"ok", true}, {"deleted", {1, "2", 3}},
                                 {"messages", {{{"id", 3}, {"body", "[deleted]"}, {"deleted", true}}, {{"id", 99}}}},
                                 {"conversations", {{{"id", 5}, {"name", "Renamed"}}}}}),
         {"1x", "2x", "3x", "4"}, {"1x", "2x", "3x", "4"}, 3, {}},
        {"partial, first failure's reason", true,
         FakeResponse::json(Json{{"ok", true}, {"deleted", {1, 2}}, {"failed", {"x", {{"id", 3}, {"message", "Too old"}}}}}),
         {"1x", "2x", "3x", "4"}, {"1x", "2x", "3", "4"}, 2, {"Too old"}},
        {"foreign ids do not count", false,
         FakeResponse::json(Json{{"ok", true}, {"deleted", {1, 77}}, {"message", "Some kept"}}),
         {"4"}, {"2", "3", "4"}, 1, {"Some kept"}},
        {"refusal without reasons", false, FakeResponse::json(Json{{"ok", false}}), {"4"}, {"1", "2", "3", "4"}, 0, {couldNot}},
        {"server error", true, FakeResponse::json(Json{{"error", "x"}}, 500), {"1x", "2x", "3x", "4"}, {"1", "2", "3", "4"}, 0, {couldNot}},
    };
    for (const Case &c : cases) {
        chatServer.clearRequests();
        toasts.clear();
        show({1, 2, 3, 4});
        answers["delete_messages"] = {c.answer};
        // Chooses 1, 2 and 3; message 4 stays out of the request and has to remain unchanged in
        // every case.
        const QList<Message> chosen = engine().messagesFor(kConv)->value().mid(0, 3);
        auto running = testing_support::start(engine().deleteMessages(kConv, chosen, c.forEveryone));
        // Checked before the answer is driven in, so this is the change the engine makes on its
        // own.
        EXPECT_EQ(shown(), c.duringRequest) << c.name;
        driveTo(running);
        EXPECT_EQ(running.value(), c.result) << c.name;
        EXPECT_EQ(shown(), c.after) << c.name;
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(formOf("delete_messages"),
                  (QStringList{"conversation_id=5", "message_ids=[1,2,3]",
                               QStringLiteral("scope=") + (c.forEveryone ? "all" : "me"), "client=zelto-qt/1.2.3 Windows"}))
            << c.name;
    }
    // The name came with the first case's answer. The later answers carry no conversations and so
    // leave it alone.
    EXPECT_EQ(engine().conversation(kConv)->name, "Renamed");
}

TEST_P(HistoryTest, DeletionWithTheNetworkDownBringsEverythingBackInPlace) {
    show({1, 2, 3});
    FakeResponse drop;
    // No HTTP answer arrives at all, which gives the "No connection" toast where a 500 gives the
    // general one.
    drop.dropConnection = true;
    answers["delete_messages"] = {drop};
    const QList<Message> all = engine().messagesFor(kConv)->value();
    // The first and last messages are chosen so that restoring them has to put 1 back before 2 and
    // 3 after it; adding both at the end would show 2, 1, 3.
    EXPECT_EQ(finish(engine().deleteMessages(kConv, {all[0], all[2]}, false)), 0);
    EXPECT_EQ(shown(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(toasts, QStringList{zelto::tr("Sem conexão: nada foi apagado. Tente de novo.",
                                            "接続がないため削除されていません。もう一度お試しください。",
                                            "No connection: nothing was deleted. Try again.")});

    // A call log and a pending message cannot be deleted: no request, no change.
    chatServer.clearRequests();
    Json call = historyMsg(8);
    call["source"] = "call_log";
    Json pending{{"client_msg_id", "abc-2"}, {"send_state", "pending"}, {"is_mine", true}, {"body", "p"}};
    // The call log has a server id and is ruled out by its source alone; the pending message has
    // no server id to send.
    EXPECT_EQ(finish(engine().deleteMessages(kConv, {Message::fromJson(call, kConv), Message::fromJson(pending, kConv)}, true)), 0);
    EXPECT_TRUE(actions().isEmpty());
    EXPECT_EQ(shown(), (QStringList{"1", "2", "3"}));
}

TEST_P(HistoryTest, EachNewListCarriesTheReportOfHowItCameFromTheOneBefore) {
    using Kind = MessageListChange::Kind;
    show({5, 6});
    // A handle to the live value, not a copy: value() gives the current list before and after each
    // merge.
    const auto list = engine().messagesFor(kConv);
    struct Step {
        const char *name;
        QList<qint64> incoming;
        const char *body;
        bool replaceWindow;
        Kind kind;
        qsizetype index;
        QStringList after;
    };
    // Each step starts from the list the step before left. In the third, message 5 stands at index
    // 2 of 3, 4, 5, 6, 7. In the last, the window runs from 4 to 7, so the missing 5 is dropped,
    // while 3 lies before the window and stays.
    const Step steps[] = {
        {"a newer message", {7}, "m", false, Kind::Appended, -1, {"5", "6", "7"}},
        {"an older page", {3, 4}, "m", false, Kind::Prepended, -1, {"3", "4", "5", "6", "7"}},
        {"one message edited", {5}, "edited", false, Kind::Replaced, 2, {"3", "4", "5", "6", "7"}},
        {"a window that drops one", {4, 6, 7}, "m", true, Kind::Other, -1, {"3", "4", "6", "7"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const QList<Message> before = list->value();
        QList<Message> incoming;
        for (qint64 id : step.incoming) incoming << Message::fromJson(historyMsg(id, step.body), kConv);
        engine().mergeMessages(kConv, incoming, step.replaceWindow);
        EXPECT_EQ(shown(), step.after);
        const MessageListChange *change = engine().messageChange(kConv);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->kind, step.kind);
        // The report must fit exactly this pair of lists. One of kind Other describes no pair, not
        // even the one it came from.
        EXPECT_EQ(change->describes(before, list->value()), step.kind != Kind::Other);
        if (step.kind == Kind::Replaced) {
            EXPECT_EQ(change->index, step.index);
        }
    }

    // A list published without a report leaves one that fits no pair of lists.
    const QList<Message> before = list->value();
    // Drops the oldest message, 3, and leaves 4, 6 and 7.
    engine().messagesFor(kConv)->force(before.mid(1));
    EXPECT_FALSE(engine().messageChange(kConv)->describes(before, list->value()));
}

INSTANTIATE_TEST_SUITE_P(Timing, HistoryTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

} // namespace
} // namespace zelto::test
