/*
 * Tests how a server answer is merged into the messages already listed, and how reader marks move
 * between messages. Small builders make messages from JSON, the merge gets the local list, the
 * incoming one and its options, and the results are turned into short strings so that a whole list
 * can be compared in one line. Further tests cover which reply quotes survive a merge, when two
 * lists count as the same for the view, and that unchanged reader marks give back the shared list.
 */
#include "zelto/core/message_merge.h"
#include "zelto/core/read_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zelto::test {
namespace {

// A server message of id `id` created at second `id`, with extra raw keys.
Message serverMsg(qint64 id, const char *body = "old", Json extra = Json::object()) {
    // The id fills the minute, padded to two digits: id 7 is created at 09:07:00. Order by time
    // and order by id therefore agree, as long as ids stay below 60.
    Json m{{"id", id}, {"conversation_id", 5}, {"body", body},
           {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(id, 2, 10, QLatin1Char('0')).toStdString()}};
    // Comes last so that `extra` can also replace a key set above, not only add one.
    m.update(extra);
    return Message::fromJson(m);
}
// A local message of mine that waits in the outbox (or failed).
Message outboxMsg(const char *clientId, qint64 minute, const char *state = "pending") {
    // The id 0 marks a message without a server id, so its key is made from the client id: "c:a"
    // for client id "a". The body repeats the client id to make it visible in the expected lists.
    return Message::fromJson(Json{{"id", 0}, {"client_msg_id", clientId}, {"is_mine", true}, {"_send_state", state},
                                  {"body", clientId},
                                  {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(minute, 2, 10, QLatin1Char('0')).toStdString()}});
}
// A call record has neither a server id nor a client id, hence its key "m:0" in the tables.
Message callRecord(qint64 minute) {
    return Message::fromJson(Json{{"id", 0}, {"source", "call"}, {"body", "call"},
                                  {"created_at", QStringLiteral("2026-01-01 09:%1:00").arg(minute, 2, 10, QLatin1Char('0')).toStdString()}});
}
QList<Message> range(qint64 from, qint64 to, const char *body = "old") {
    QList<Message> out;
    for (qint64 id = from; id <= to; ++id) out << serverMsg(id, body);
    return out;
}

// key, a star when pinned, "=" and the body.
QStringList shown(const QList<Message> &list) {
    QStringList out;
    for (const Message &m : list) out << m.key() + (m.isPinned ? QStringLiteral("*") : QString()) + u'=' + m.body;
    return out;
}

struct MergeCase {
    const char *name;
    QList<Message> local;
    QList<Message> incoming;
    bool replaceWindow;
    QString completedClientId;
    // Without a value the pinned messages are not known and local pins stay. A set, in contrast,
    // decides for every message, so an empty set would not mean the same.
    std::optional<QSet<qint64>> pinned;
    QStringList expected;
};

// A window replaces what it spans: with 5, 6 and 8 coming in, 1 to 4 lie below it and stay, while
// 7 lies inside and goes. Messages waiting to be sent are outside this rule and come last whatever
// their time, as with the pending "a" of minute 3 listed after the call of minute 4.
TEST(MessageMerge, CaseTable) {
    QList<Message> window = range(5, 8, "new");
    window.removeAt(2);  // the window lacks 7
    // Message 2 carries the client id of the pending "a", which makes it the sent copy of it. The
    // failed "b" has no such twin and must survive.
    const QList<Message> withTwin = {serverMsg(1, "new"), serverMsg(2, "new", {{"client_msg_id", "a"}})};
    const MergeCase cases[] = {
        {"window over a longer list keeps history below it and drops what it lacks",
         range(1, 8), window, true, {}, std::nullopt,
         {"m:1=old", "m:2=old", "m:3=old", "m:4=old", "m:5=new", "m:6=new", "m:8=new"}},
        {"an empty window leaves only pending messages and call records",
         range(1, 2) << outboxMsg("a", 3) << callRecord(4), {}, true, {}, std::nullopt, {"m:0=call", "c:a=a"}},
        {"a twin replaces its pending copy; another client id, failed, stays after all server messages",
         QList<Message>{serverMsg(1), outboxMsg("a", 2), outboxMsg("b", 1, "failed")}, withTwin, true, {},
         std::nullopt, {"m:1=new", "m:2=new", "c:b=b"}},
        {"a completed upload drops its pending copy without its client id in the answer",
         QList<Message>{outboxMsg("u", 9)}, range(1, 1, "new"), true, QStringLiteral("u"), std::nullopt, {"m:1=new"}},
        {"a pending message of someone else is not kept",
         QList<Message>{Message::fromJson(Json{{"id", 0}, {"client_msg_id", "x"}, {"_send_state", "pending"}})},
         range(1, 1, "new"), true, {}, std::nullopt, {"m:1=new"}},
        {"a deleted message is never pinned; the pinned set decides the others",
         QList<Message>{serverMsg(3, "old", {{"_pinned", true}})},
         QList<Message>{serverMsg(3, "gone", {{"deleted", true}}), serverMsg(4, "new")}, true, {},
         QSet<qint64>{3, 4}, {"m:3=gone", "m:4*=new"}},
        {"without known marks the local pin stays",
         QList<Message>{serverMsg(4, "old", {{"_pinned", true}})}, range(4, 4, "new"), true, {}, std::nullopt,
         {"m:4*=new"}},
        {"a page of older history joins without replacing the window",
         range(5, 6), range(1, 2, "new"), false, {}, std::nullopt, {"m:1=new", "m:2=new", "m:5=old", "m:6=old"}},
        {"a later copy of an id replaces an earlier one",
         {}, QList<Message>{serverMsg(1, "first"), serverMsg(1, "second")}, true, {}, std::nullopt, {"m:1=second"}},
    };
    for (const MergeCase &c : cases) {
        MergeOptions options;
        options.replaceWindow = c.replaceWindow;
        options.completedClientId = c.completedClientId;
        // Points into the row, which lives longer than the call; null stands for unknown pins.
        options.pinned = c.pinned ? &*c.pinned : nullptr;
        EXPECT_EQ(shown(mergeMessages(c.local, c.incoming, options)), c.expected) << c.name;
    }
}

// A window answers after other operations listed messages: one listed since
// it was asked for and newer than all of it stays; what it lacks of the rest goes.
TEST(MessageMerge, AWindowKeepsWhatWasListedSinceItWasAskedForOnlyAboveIt) {
    QList<Message> window = range(5, 8, "new");
    window.removeAt(2);  // the window lacks 7
    // The local list is 5 to 9 and the window 5, 6 and 8. Message 9 stays only if it was not yet
    // listed when the window was asked for, since the server could not have been expected to
    // include it. Message 7 goes even when listed later, because the window reaches up to 8 and
    // would have shown it.
    const struct {
        const char *name;
        QSet<qint64> listedWhenAsked;
        QStringList expected;
    } cases[] = {
        {"9 listed since stays", {5, 6, 7, 8}, {"m:5=new", "m:6=new", "m:8=new", "m:9=old"}},
        {"9 listed before goes", {5, 6, 7, 8, 9}, {"m:5=new", "m:6=new", "m:8=new"}},
        {"7 listed since goes: the window covers it", {5, 6, 8, 9}, {"m:5=new", "m:6=new", "m:8=new"}},
    };
    for (const auto &c : cases) {
        MergeOptions options;
        options.replaceWindow = true;
        options.listedWhenAsked = &c.listedWhenAsked;
        EXPECT_EQ(shown(mergeMessages(range(5, 9), window, options)), c.expected) << c.name;
    }
    // An empty window keeps what was listed since as well.
    const QSet<qint64> asked{5};
    MergeOptions options;
    options.replaceWindow = true;
    options.listedWhenAsked = &asked;
    EXPECT_EQ(shown(mergeMessages(range(5, 6), {}, options)), QStringList{"m:6=old"});
}

// A reply's quote as the chip reads it ("sender: body"), or "-" without one.
QString quoteOf(const Message &m) {
    // An id without a quote object also gives "-", as the chip then has no text to show.
    if (!m.replyTo.is_object() || m.replyTo.empty()) return QStringLiteral("-");
    return QString::number(m.replyToMessageId) + u' ' + asStr(m.replyTo.value("sender_name", Json())) + QStringLiteral(": ") +
           asStr(m.replyTo.value("body", Json()));
}

// Server copies often replace a local message without repeating its quote. The local quote is
// carried over unless the copy has its own, is deleted, or names another message as the one
// replied to: 41 instead of 40 gives "-", because the old quote would then show the wrong text.
TEST(MessageMerge, ServerCopiesWithoutAQuoteKeepTheLocalOne) {
    const Json quote{{"reply_to_message_id", 40}, {"reply_to", {{"id", 40}, {"sender_name", "Ren"}, {"body", "question"}}}};
    Message pending = outboxMsg("a", 9);
    {
        // Goes through JSON so that the quote is parsed in the same way as one from the server.
        Json raw = pending.toJson();
        raw.update(quote);
        pending = Message::fromJson(raw);
    }
    const Message sent = serverMsg(3, "reply", quote);
    struct Case {
        const char *name;
        Message local;
        Message incoming;
        const char *expected;
    };
    const Case cases[] = {
        {"the pending copy's twin without a quote", pending, serverMsg(3, "reply", {{"client_msg_id", "a"}}), "40 Ren: question"},
        {"the twin naming only the replied id", pending,
         serverMsg(3, "reply", {{"client_msg_id", "a"}, {"reply_to_message_id", 40}}), "40 Ren: question"},
        {"a later window's copy of a sent reply", sent, serverMsg(3, "reply"), "40 Ren: question"},
        {"a copy with a quote of its own keeps it", sent,
         serverMsg(3, "reply", {{"reply_to_message_id", 40}, {"reply_to", {{"sender_name", "Ren"}, {"body", "edited"}}}}),
         "40 Ren: edited"},
        {"a copy replying to another message takes no quote", sent, serverMsg(3, "reply", {{"reply_to_message_id", 41}}), "-"},
        {"a deleted copy drops the quote", sent, serverMsg(3, "", {{"deleted", true}}), "-"},
        {"another message takes nothing", sent, serverMsg(4, "other"), "-"},
    };
    for (const Case &c : cases) {
        MergeOptions options;
        options.replaceWindow = true;
        const QList<Message> merged = mergeMessages({c.local}, {c.incoming}, options);
        // Looks for the incoming id, not the local one: the pending copy has id 0 and is replaced
        // by its twin with id 3.
        const auto it = std::find_if(merged.cbegin(), merged.cend(), [&](const Message &m) { return m.id == c.incoming.id; });
        ASSERT_NE(it, merged.cend()) << c.name;
        EXPECT_EQ(quoteOf(*it), QString::fromUtf8(c.expected)) << c.name;
    }
}

// An answer that brings nothing new, with a pending message kept by the merge, must compare as
// equal, so that a view relying on sameList has no reason to redraw.
TEST(MessageMerge, AnAnswerIdenticalToWhatIsShownIsTheSameList) {
    const QList<Message> shownList = range(1, 5) << outboxMsg("a", 9);
    MergeOptions options;
    options.replaceWindow = true;
    EXPECT_TRUE(sameList(shownList, mergeMessages(shownList, range(1, 5), options)));
}

TEST(MessageMerge, SameListLooksOnlyAtWhatTheViewShows) {
    const Message base = serverMsg(1, "hi", {{"reactions", {{{"emoji", "👍"}, {"count", 1}, {"mine", false}}}}});
    struct Case {
        const char *name;
        Json change;
        bool same;
    };
    // Each row changes one thing in the base message. A different sender name or creation time
    // does not count as a change; every other row shows something that must make the lists differ,
    // even when only the "mine" flag of a reaction flips.
    const Case cases[] = {
        {"sender name", {{"sender_name", "Other"}}, true},
        {"creation time", {{"created_at", "2027-01-01 00:00:00"}}, true},
        {"body", {{"body", "changed"}}, false},
        {"pin", {{"_pinned", true}}, false},
        {"send state", {{"_send_state", "failed"}}, false},
        {"read positions", {{"read_positions", {{{"user_id", 7}, {"name", "A"}}}}, {"read_position_count", 1}}, false},
        {"seen by others", {{"seen_by_others", true}}, false},
        {"own reaction", {{"reactions", {{{"emoji", "👍"}, {"count", 1}, {"mine", true}}}}}, false},
        {"deleted", {{"deleted", true}}, false},
        {"reply quote", {{"reply_to", {{"sender_name", "Ren"}, {"body", "question"}}}}, false},
    };
    for (const Case &c : cases) {
        Json raw = base.toJson();
        raw.update(c.change);
        EXPECT_EQ(sameList({base}, {Message::fromJson(raw)}), c.same) << c.name;
    }
    // The first entries match here, so the length has to be compared too.
    EXPECT_FALSE(sameList({base}, {base, base}));
}

// ---- read positions

Message readBy(qint64 id, std::initializer_list<qint64> readers) {
    Json positions = Json::array();
    for (qint64 r : readers) positions.push_back({{"user_id", r}, {"name", "R"}, {"read_at", "t"}});
    return serverMsg(id, "x", {{"read_positions", positions}, {"read_position_count", positions.size()}});
}

// One line for each message: id, reader ids, then the separate count, as in "10:7,8/2". Showing
// both reveals a reader removed without the count being lowered.
QStringList readers(const QList<Message> &list) {
    QStringList out;
    for (const Message &m : list) {
        QStringList ids;
        for (const ReadReceipt &r : m.readPositions) ids << QString::number(r.userId);
        out << QStringLiteral("%1:%2/%3").arg(m.id).arg(ids.join(u',')).arg(m.readPositionCount);
    }
    return out;
}

// The count comes from its own field, so it is 3 here with just two entries listed. Missing fields
// leave their place empty, which is why reader 8 ends in "::".
TEST(ReadPositions, SignatureNamesCountAndEveryEntry) {
    const Message m = Message::fromJson(Json{{"id", 1},
                                             {"read_position_count", 3},
                                             {"read_positions",
                                              {{{"user_id", 7}, {"name", "A"}, {"avatar_url", "u"}, {"read_at", "t"}},
                                               {{"user_id", 8}, {"name", "B"}}}}});
    EXPECT_EQ(readPositionSignature(m), QStringLiteral("3|7:A:u:t|8:B::"));
    EXPECT_EQ(readPositionSignature(Message{}), QStringLiteral("0|"));
}

TEST(ReadPositions, AdvanceAndReconcileTables) {
    // Reader 7 is on several messages, which lets one call show both sides of the limit: older
    // marks go, equal and newer ones stay.
    const QList<Message> local = {readBy(10, {7, 8}), readBy(20, {7}), readBy(25, {7}), readBy(40, {7})};
    struct Case {
        const char *name;
        QList<Message> result;
        QStringList expected;
    };
    bool changed = false;
    // The calls run while the table is built, not in the loop below, and only the first row sets
    // `changed`. Advancing 7 to 25 removes it from 10 and 20. In the reconcile row, 30 is not in
    // the local list but still serves as the position: marks below it go, and 40 stays.
    const Case cases[] = {
        {"advance to 25 clears older messages only", advanceReadPosition(local, 7, 25, &changed),
         {"10:8/1", "20:/0", "25:7/1", "40:7/1"}},
        {"advance of a reader without positions", advanceReadPosition(local, 9, 50),
         {"10:7,8/2", "20:7/1", "25:7/1", "40:7/1"}},
        {"reconcile with reader 7 on 30 keeps the newer 40",
         reconcileReadPositions(local, {readBy(30, {7})}), {"10:8/1", "20:/0", "25:/0", "40:7/1"}},
        {"reconcile with a window that shows no reader", reconcileReadPositions(local, range(1, 3)),
         {"10:7,8/2", "20:7/1", "25:7/1", "40:7/1"}},
    };
    for (const Case &c : cases) EXPECT_EQ(readers(c.result), c.expected) << c.name;
    EXPECT_TRUE(changed);
    // Nothing to change: the same list comes back, not a copy.
    EXPECT_TRUE(advanceReadPosition(local, 9, 50, &changed).isSharedWith(local));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(reconcileReadPositions(local, range(1, 3)).isSharedWith(local));
}

} // namespace
} // namespace zelto::test
