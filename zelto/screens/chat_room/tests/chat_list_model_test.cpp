/*
 * Checks the two steps from messages to list rows. buildChatItems takes messages oldest first and
 * gives rows newest first, with a label for each local day and a mark on the message that opens a
 * group. ChatListModel then moves from its present rows to the new ones by insert, remove, move
 * and change signals instead of a reset, either from finished items or from messages with an
 * optional report of what changed. The model tests compare the final rows with a fresh build, and
 * several also count the signals on the way.
 */
#include "zelto/screens/chat_room/chat_list_model.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/format.h"

#include "framework/workers.h"
#include "testing/scoped_tz.h"
#include "testing/fixtures.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace zelto::test {
namespace {

// The time is passed on as plain text, which lets a case hand in an empty or malformed one.
Message listMessage(qint64 id, qint64 sender, const char *createdAt, bool mine = false, const char *body = "x") {
    return Message::fromJson(Json{{"id", id},
                                  {"conversation_id", 3},
                                  {"sender_id", sender},
                                  {"is_mine", mine},
                                  {"body", body},
                                  {"created_at", createdAt}});
}

// "D" for a day label (with its key), "M key*" for a message, * marking first of group.
QString shapeOf(const QList<ChatListItem> &items) {
    QStringList out;
    for (const ChatListItem &it : items) {
        if (it.kind == ChatListItem::Kind::Day)
            out << QStringLiteral("D(") + it.key + u')';
        else
            out << it.key + (it.firstOfGroup ? QStringLiteral("*") : QString());
    }
    return out.join(u' ');
}

class ChatListItemsTest : public testing_support::FakeClockTest {};

TEST_F(ChatListItemsTest, DayLabelsAndGroupsFromMessageLists) {
    testing_support::ScopedTz japan("JST-9");  // the server's times are local times here
    struct Case {
        const char *name;
        QList<Message> messages;
        const char *shape;  // newest first
    };
    // Since rows run newest first, a label follows the messages of its day and takes its key from
    // the oldest of them. Two messages of one sender at 23:59 and 00:01 give "m:2* D(day:m:2) m:1*
    // D(day:m:1)": the new day opens a group although the sender is the same. Message 3 of the
    // own-flag case has the sender of message 2 but opens a group because it is marked as mine.
    // Unreadable times count as one day together, and a repeated id 0 gets "#2" so that keys stay
    // unique.
    const Case cases[] = {
        {"empty", {}, ""},
        {"one message", {listMessage(1, 9, "2026-01-02 10:00:00")}, "m:1* D(day:m:1)"},
        {"same sender same day",
         {listMessage(1, 9, "2026-01-02 10:00:00"), listMessage(2, 9, "2026-01-02 10:01:00")},
         "m:2 m:1* D(day:m:1)"},
        {"new day starts a group",
         {listMessage(1, 9, "2026-01-02 23:59:00"), listMessage(2, 9, "2026-01-03 00:01:00")},
         "m:2* D(day:m:2) m:1* D(day:m:1)"},
        {"other sender, own flag",
         {listMessage(1, 9, "2026-01-02 10:00:00"), listMessage(2, 8, "2026-01-02 10:01:00"),
          listMessage(3, 8, "2026-01-02 10:02:00", true)},
         "m:3* m:2* m:1* D(day:m:1)"},
        {"short times share one day",
         {listMessage(1, 9, "bad"), listMessage(2, 9, ""), listMessage(3, 9, "2026-01-02 10:00:00")},
         "m:3* D(day:m:3) m:2 m:1* D(day:m:1)"},
        {"messages without ids keep unique keys",
         {listMessage(0, 9, "2026-01-02 10:00:00"), listMessage(0, 9, "2026-01-02 10:00:01")},
         "m:0#2 m:0* D(day:m:0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeOf(buildChatItems(c.messages, false)), QString::fromUtf8(c.shape));
    }
    // With the self-memo argument true, the message in row 0 loses its notSelfMemo flag while row
    // 1 still has its day label.
    const auto memo = buildChatItems({listMessage(1, 9, "2026-01-02 10:00:00")}, true);
    EXPECT_FALSE(memo[0].notSelfMemo);
    EXPECT_FALSE(memo[1].dayLabel.isEmpty());
}

// The server writes Japan time; the rows' times and labels are local. Each
// label stands above the oldest message of its local day, and the times
// under one label are that day's, in order.
TEST_F(ChatListItemsTest, DaysAreTheLocalDaysOfTheShownTimes) {
    const QString savedLang = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    // Noon UTC is December 20 in all three zones below, at least eleven days after the messages,
    // so the expected labels are plain month and day.
    clock.setWall(QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC));
    struct Case {
        const char *zone;
        const char *shape;  // newest first: a label, then the times under it
    };
    // Server times 08:30 and 09:30 of December 8 and 01:00 of December 9 (Japan time).
    const QList<Message> messages = {listMessage(1, 9, "2026-12-08 08:30:00"), listMessage(2, 9, "2026-12-08 09:30:00"),
                                     listMessage(3, 9, "2026-12-09 01:00:00")};
    // The second message shows the shift: 09:30 in Japan on December 8 is 00:30 UTC the same day
    // but 19:30 on December 7 in the third zone, so it changes its label with the zone. In these
    // zone strings the sign counts hours behind UTC, so "JST-9" is nine hours ahead. The third
    // zone's summer time ends in November, so December is five hours behind.
    const Case cases[] = {
        {"UTC", "16:00 00:30 [December 8] 23:30 [December 7]"},
        {"JST-9", "01:00 [December 9] 09:30 08:30 [December 8]"},
        {"EST5EDT,M3.2.0,M11.1.0", "11:00 [December 8] 19:30 18:30 [December 7]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // Set before the rows are built and undone at the end of each round, because both the day
        // labels and formatTime depend on the local zone.
        testing_support::ScopedTz zone(c.zone);
        QStringList shape;
        for (const ChatListItem &it : buildChatItems(messages, false))
            shape << (it.kind == ChatListItem::Kind::Day ? u'[' + it.dayLabel + u']' : formatTime(Json(it.message.createdAt.toStdString())));
        EXPECT_EQ(shape.join(u' '), QString::fromUtf8(c.shape));
    }
    // The language is shared by the whole program. The checks above are EXPECT, which don't leave
    // the test, so a failing case still gets here.
    AppLang::code().set(savedLang);
}

class ChatListModelTest : public testing_support::FakeClockTest {
protected:
    // Senders go 1, 2, 0 and round again, so each message opens a group, and the single time puts
    // all under one day label: n messages give n + 1 rows.
    QList<Message> history(int n) {
        QList<Message> out;
        for (int i = 1; i <= n; ++i) out << listMessage(i, i % 3, "2026-01-02 10:00:00");
        return out;
    }
    QStringList keys() const {
        QStringList out;
        for (const ChatListItem &it : model.items()) out << it.key;
        return out;
    }
    ChatListModel model;
};

TEST_F(ChatListModelTest, DiffsGiveRowSignalsNotResets) {
    QList<Message> messages = history(5);
    model.setItems(buildChatItems(messages, false));
    ASSERT_EQ(model.rowCount(), 6);

    // The spies are made after the first fill, so its signals are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A new message at the newest end: one insert of row 0.
    messages << listMessage(6, 1, "2026-01-02 10:05:00");
    auto expected = buildChatItems(messages, false);
    model.setItems(expected);
    ASSERT_EQ(inserted.size(), 1);
    // The arguments of rowsInserted are parent, first and last, so 1 and 2 are the ends of the
    // inserted run.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(model.items(), expected);

    // Older history: one insert run at the old end; the day label moves to the new oldest.
    QList<Message> older = {listMessage(-2, 5, "2026-01-02 09:00:00"), listMessage(-1, 5, "2026-01-02 09:01:00")};
    messages = older + messages;
    expected = buildChatItems(messages, false);
    model.setItems(expected);
    EXPECT_EQ(model.items(), expected);
    EXPECT_EQ(removed.size(), 1);  // the old day label's key ("day:m:1") is gone
    // The label of the new oldest message has another key, "day:m:-2", so it arrives as an insert
    // and the old label goes as a removal; no row moves.
    EXPECT_EQ(moved.size(), 0);

    // An edited message: one row changed, nothing inserted or removed.
    inserted.clear();
    removed.clear();
    changed.clear();
    // Index 3 is message 2, after -2, -1 and 1. Only its body changes, so the group marks of its
    // neighbours stay and one row is reported.
    messages[3] = messages[3].copyWith({.body = QStringLiteral("edited")});
    expected = buildChatItems(messages, false);
    model.setItems(expected);
    EXPECT_EQ(model.items(), expected);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(removed.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.data(model.index(model.rowOf(messages[3].key())), Qt::DisplayRole).toString(), QStringLiteral("edited"));

    // A deleted-for-everyone removal and a reorder.
    messages.removeAt(2);
    // After message 1 is gone, this exchanges message -2 with message 4.
    messages.swapItemsAt(0, 4);
    expected = buildChatItems(messages, false);
    model.setItems(expected);
    EXPECT_EQ(model.items(), expected);
    // Only a lower bound, because the same reorder can be expressed with different numbers of
    // moves.
    EXPECT_GE(moved.size(), 1);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ChatListModelTest, TheEnginesReportOfAChangeGivesTheSameRowsWithFewerSignals) {
    using Kind = MessageListChange::Kind;
    // The report names the list before by address and size and holds no share of it. Copies of a
    // QList share their storage until one is written to, so a copy of the list given to the model
    // has the same address.
    const auto report = [](Kind kind, const QList<Message> &before, const QList<Message> &after, qsizetype at = -1) {
        MessageListChange c;
        c.kind = kind;
        c.index = at;
        c.before = before.constData();
        c.beforeSize = before.size();
        c.after = after;
        return c;
    };
    QList<Message> messages = history(5);
    model.setMessages(messages, false);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    struct Step {
        const char *name;
        std::function<QList<Message>(QList<Message>)> edit;
        Kind kind;
        qsizetype at;
        bool trueReport;  // false: the report is about other lists
        // These count signals, not rows. A message on a new day adds itself and its label as rows
        // 0 and 1, which is still one insert.
        int inserts, removals, changes;
    };
    // Each step edits the result of the step before. In the fourth, message 4 takes sender 2,
    // which message 5 also has, so message 5 no longer opens a group and two rows change. In the
    // last, the report says "appended" about other lists, so the older edit has to be found by
    // comparing: one insert and one change.
    const Step steps[] = {
        {"a newer message", [](QList<Message> l) { return l << listMessage(6, 1, "2026-01-02 10:05:00"); },
         Kind::Appended, -1, true, 1, 0, 0},
        {"a newer message on a new day", [](QList<Message> l) { return l << listMessage(7, 1, "2026-01-03 08:00:00"); },
         Kind::Appended, -1, true, 1, 0, 0},
        {"one message edited", [](QList<Message> l) { l[2] = l[2].copyWith({.body = QStringLiteral("edited")}); return l; },
         Kind::Replaced, 2, true, 0, 0, 1},
        {"a replaced message of another sender starts another group",
         [](QList<Message> l) { l[3] = listMessage(4, 2, "2026-01-02 10:00:00", false, "other"); return l; },
         Kind::Replaced, 3, true, 0, 0, 2},
        {"a report about other lists: an older edit and a newer message",
         [](QList<Message> l) { l[0] = l[0].copyWith({.body = QStringLiteral("older edit")}); return l << listMessage(8, 1, "2026-01-03 08:01:00"); },
         Kind::Appended, -1, false, 1, 0, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        inserted.clear();
        removed.clear();
        changed.clear();
        const QList<Message> next = step.edit(messages);
        const MessageListChange change = report(step.kind, step.trueReport ? messages : history(3), next, step.at);
        // The report only helps the model get there; the rows must equal a fresh build whether it
        // fits or not.
        model.setMessages(next, false, {}, &change);
        EXPECT_EQ(model.items(), buildChatItems(next, false));
        EXPECT_EQ(inserted.size(), step.inserts);
        if (step.inserts) {
            EXPECT_EQ(inserted[0][1].toInt(), 0);
        }
        EXPECT_EQ(removed.size(), step.removals);
        EXPECT_EQ(changed.size(), step.changes);
        messages = next;
    }
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ChatListModelTest, LongListsKeepTheirRowsWhileTheListsBeforeAreLetGo) {
    // Lists long enough that the model lets the one before go on a worker thread.
    QList<Message> messages = history(700);
    model.setMessages(messages, false);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QList<Message> next = messages;
        next << listMessage(1000 + round, round % 2, "2026-01-02 10:05:00");
        MessageListChange change;
        change.kind = MessageListChange::Kind::Appended;
        change.before = messages.constData();
        change.beforeSize = messages.size();
        change.after = next;
        messages = QList<Message>();  // the model holds the list before alone
        model.setMessages(change.after, false, {}, &change);
        messages = next;
        next = QList<Message>();
        // Drops the report's copy of the new list, which leaves `messages` and whatever the model
        // keeps.
        change = MessageListChange();
        // Without a report the earlier messages are compared with those the model kept.
        QList<Message> edited = messages;
        // Writing to `edited` gives it storage of its own, so the model can't take it for the list
        // it already has.
        edited[round] = edited[round].copyWith({.body = QStringLiteral("edited")});
        model.setMessages(edited, false);
        messages = edited;
        ASSERT_EQ(model.items(), buildChatItems(messages, false));
    }
    // Compared once more after the workers are done, so that letting go of old lists is shown to
    // leave the present rows whole.
    framework::workers()->waitForDone();
    EXPECT_EQ(model.items(), buildChatItems(messages, false));
}

TEST_F(ChatListModelTest, RandomRebuildsEndEqual) {
    // Lists drawn from a fixed seed: every rebuild ends equal to the target.
    std::uint32_t seed = 12345;
    // A fixed generator, so a failing round comes back on the next run. The product wraps around
    // at 32 bits, and the low 8 bits are dropped because they repeat after few steps. n must not
    // be 0.
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const QList<Message> pool = history(40);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int round = 0; round < 60; ++round) {
        QList<Message> pick;
        for (const Message &m : pool)
            if (next(3) != 0) pick << m;
        // With at least two messages left, swaps up to three pairs so that moves are needed too.
        // Both draws may give the same index, which changes nothing.
        for (int s = 0; s < 3 && pick.size() > 1; ++s)
            pick.swapItemsAt(next(static_cast<std::uint32_t>(pick.size())), next(static_cast<std::uint32_t>(pick.size())));
        const auto target = buildChatItems(pick, false);
        model.setItems(target);
        // Stops at the first bad round, because each round starts from the rows the last one left.
        ASSERT_EQ(model.items(), target) << "round " << round;
    }
    EXPECT_EQ(resets.size(), 0);

    // A list with a repeated key keeps the first copy only.
    ChatListItem a;
    a.key = QStringLiteral("k");
    ChatListItem b = a;
    b.message.body = QStringLiteral("second");
    // The copies differ only in their body, so the empty body below shows which one stayed.
    model.setItems({a, b});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.itemAt(0)->message.body, QString());
    EXPECT_EQ(model.itemAt(1), nullptr);
    EXPECT_EQ(model.data(model.index(0), ChatListModel::KeyRole).toString(), QStringLiteral("k"));
}

} // namespace
} // namespace zelto::test
