/*
 * These tests drive the chat list view with a real model and check what ends up on screen: ring
 * repaints, lazy layout, opaque painting, relayout on resize, scroll anchoring, gestures and list
 * changes. Messages are built from JSON oldest first, turned into items with row 0 as the newest,
 * and handed to the model, from which the view lays out and paints its rows. Events are pumped
 * after a view is shown, so that its first paint is over before geometry, pixels or counters are
 * read. Several tests compare a view that lived through changes with one built afresh or painted
 * in full, so the expected result is not spelled out by hand.
 */
#include "zelto/screens/chat_room/chat_list_view.h"

#include "testing/fixtures.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Fields in extra replace the defaults of the same name or are added to them, since they are
// copied over key by key before parsing. Without extra, messages differ only in id and body,
// sharing sender 3 and one timestamp.
Message listMsg(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"body", "message " + std::to_string(id)},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Ids run from 1 to n, oldest first, so the last one lands on row 0: listOf(3) puts id 3 at the
// bottom of the view.
QList<Message> listOf(int n) {
    QList<Message> out;
    for (int i = 1; i <= n; ++i) out << listMsg(i);
    return out;
}

// The ring clock and the ring registry are reached through I() and outlive a test, so they are
// reset on both sides of each one. The fake clock is set up before them and torn down after them.
class ChatListRingsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        RingClock::I().resetForTesting();
        AvatarRings::I().resetForTesting();
    }
    void TearDown() override {
        // Events still queued by the test run before the resets; run later, they could bring state
        // back into the cleared ring objects.
        testing_support::pumpEvents();
        AvatarRings::I().resetForTesting();
        RingClock::I().resetForTesting();
        FakeClockTest::TearDown();
    }
};

// Members are destroyed in reverse order, so the model goes while the view still exists. The view
// is sized and filled before it is shown, and the constructor pumps events so a test starts with a
// painted list.
struct ListViewRig {
    ChatListView view;
    ChatListModel model;
    QList<Message> messages;
    explicit ListViewRig(int n) : messages(listOf(n)) {
        view.setModel(&model);
        view.resize(480, 400);
        model.setItems(buildChatItems(messages, false));
        view.show();
        testing_support::pumpEvents();
    }
    // The whole list is rebuilt and set again, not just the new message. It is the model that has
    // to find out that only one row was added.
    void push(const Message &m) {
        messages << m;
        model.setItems(buildChatItems(messages, false));
    }
    QPoint centreOf(int row) const { return view.rowRect(row).center(); }
};

// The senders' avatars wear their rings, which move while the room is
// shown: each tick repaints the rings alone, and the window then shows what
// a full paint shows.
TEST_F(ChatListRingsTest, SendersRingsMoveAndATickRepaintsOnlyTheRings) {
    // Id 3 is the sender listMsg gives by default, so this one note puts a ring on the avatar of
    // each message in the list.
    AvatarRings::I().note(3, QStringLiteral("ocean"));
    ChatListView view;
    ChatListModel model;
    // Set before the model and the items, so that no row is laid out without its sender shown.
    view.paramsFor = [](const ChatListItem &item) {
        BubbleParams p;
        p.message = item.message;
        p.showSender = true;
        return p;
    };
    view.setModel(&model);
    view.resize(480, 400);
    model.setItems(buildChatItems(listOf(30), false));
    view.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view.ringsMoving(); }));
    // The view holds the clock once, however many rings it has on screen.
    EXPECT_EQ(RingClock::I().holders(), 1);

    // The rings turning from standing to moving repaint once first.
    testing_support::pumpEvents();
    // The recorder starts only now, so the first full paint and the repaint above are not counted.
    PaintRecorder paints(view.viewport());
    // Each advance of the fake clock by one period is one tick, which gives exactly five ticks
    // without real waiting.
    for (int i = 0; i < 5; ++i) advance(RingClock::kPeriod);
    int ringPaints = 0;
    for (const PaintRecorder::Paint &paint : paints.paints()) {
        if (paint.widget != view.viewport()) continue;
        ++ringPaints;
        // A 28-pixel avatar and its colour ring: nothing of the bubble beside it.
        EXPECT_LE(paint.region.boundingRect().width(), 40);
        EXPECT_LE(paint.region.boundingRect().height(), 40);
    }
    // At least three rings on each of five ticks makes 15 paints. Each ring has to come as a paint
    // of its own, because one paint spanning several rows would break the 40-pixel limit above.
    EXPECT_GE(ringPaints, 5 * 3) << "every ring on screen on every tick";
    // The same rings are repainted on each tick, so the total divides by five: four rings on
    // screen would give 20 paints.
    EXPECT_EQ(ringPaints % 5, 0);
    // The grabbed window holds what the partial paints left behind, while view.grab() paints
    // everything anew. Both are brought to one format because QImage images of different formats
    // never compare equal.
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);

    // Repainting the bottom of the row above leaves a ring that reaches into
    // it whole (a decoration's sparkles stand out above the avatar's row).
    AvatarRings::I().note(3, QStringLiteral("aurora"));
    testing_support::pumpEvents();
    for (int row = 1; row < 4; ++row) {
        const QRect r = view.rowRect(row);
        // Rows are numbered upwards, so the three pixels over this row's top belong to row + 1:
        // with a top of 300 the strip covers 297 to 299. repaint() paints at once, so no event
        // loop run is needed before the grab.
        view.viewport()->repaint(QRect(0, r.top() - 3, view.viewport()->width(), 3));
    }
    EXPECT_TRUE(view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32) ==
                view.grab().toImage().convertToFormat(QImage::Format_RGB32));

    // A hidden view must let go of the clock, or it would go on ticking for rings nobody sees.
    view.hide();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !view.ringsMoving(); }));
    EXPECT_EQ(RingClock::I().holders(), 0);
}

// The layout counter shows that the cost depends on the height of the viewport and not on the
// 10000 rows.
TEST(ChatListViewTest, OnlyRowsInViewAreLaidOutEvenInALongList) {
    ListViewRig rig(10000);
    EXPECT_LT(rig.view.layoutsMade(), 40);
    EXPECT_EQ(rig.view.offset(), 0);
    // Row 0, the newest, sits at the bottom.
    EXPECT_EQ(rig.view.rowAt(QPoint(100, rig.view.viewport()->height() - 14)), 0);
    // This jumps straight to the oldest end. The counter is cumulative, so the bound of 80 covers
    // both ends and leaves no room for laying out the rows between them.
    rig.view.setOffset(rig.view.maxOffset());
    EXPECT_LT(rig.view.layoutsMade(), 80);
}

// The view is opaque, so what lies under it is not painted first: it must
// then paint every pixel of itself, as a render over a loud window shows.
TEST(ChatListViewTest, TheViewCoversItsWholeAreaAsItsBackgroundWould) {
    // The magenta window behind the view and the cyan fill of the image are colours that would
    // stand out wherever the view left a pixel unpainted.
    QWidget window;
    QPalette loud = window.palette();
    loud.setColor(QPalette::Window, Qt::magenta);
    window.setPalette(loud);
    window.resize(480, 400);
    ChatListView view(&window);
    ChatListModel model;
    view.setModel(&model);
    view.setGeometry(0, 0, 480, 400);
    model.setItems(buildChatItems(listOf(3), false));
    window.show();
    testing_support::pumpEvents();
    ASSERT_TRUE(view.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    const auto rendered = [&] {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::cyan);
        window.render(&image);
        return image;
    };
    const QImage opaque = rendered();
    // With the attribute off, Qt paints the background under the viewport first, which gives the
    // reference image. Equal images mean the opaque paint left no gap.
    view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    EXPECT_TRUE(opaque == rendered());
    // Opaque again before the list is emptied, so that the empty view is also rendered on its own
    // painting first and compared with the reference afterwards.
    view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    model.setItems({});
    testing_support::pumpEvents();
    const QImage empty = rendered();
    view.viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    EXPECT_TRUE(empty == rendered()) << "an empty list too";
}

// A new width lays the rows out again from the params they were made with:
// the list then looks as a list made at that width, and a row whose entry a
// change dropped takes its new params.
TEST(ChatListViewTest, AResizedListLooksAsAListMadeAtItsNewWidth) {
    // Captured by reference, so flipping it later changes what paramsFor returns, but only for
    // rows that ask for their params again.
    bool senders = false;
    const auto paramsFor = [&senders](const ChatListItem &item) {
        BubbleParams p;
        p.message = item.message;
        p.showSender = senders && !item.message.isMine;
        return p;
    };
    // Every third message is one's own and every fourth is long enough to wrap. The newest, id 40,
    // is long and not one's own (40 % 3 is 1), which the sender check at the end depends on.
    QList<Message> messages;
    for (qint64 id = 1; id <= 40; ++id)
        messages << listMsg(id, {{"is_mine", id % 3 == 0}, {"sender_name", "Aiko"},
                                 {"body", id % 4 == 0 ? "A longer message that wraps over a few lines in a narrow panel, "
                                                        "so that a new width means new line breaks " + std::to_string(id)
                                                      : "short " + std::to_string(id)}});
    // The image is filled first because a new QImage holds uninitialised memory, which could make
    // two equal views compare as different.
    const auto shown = [](ChatListView &view) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    };
    ChatListView view;
    ChatListModel model;
    view.paramsFor = paramsFor;
    view.setModel(&model);
    view.resize(480, 600);
    model.setMessages(messages, false);
    view.show();
    testing_support::pumpEvents();
    // The same view goes through all the widths in turn, so each comparison also covers what the
    // previous width left behind. The last width returns to the one it started with.
    for (const int width : {483, 420, 260, 480}) {
        SCOPED_TRACE(width);
        view.resize(width, 600);
        testing_support::pumpEvents();
        ChatListView fresh;
        ChatListModel freshModel;
        fresh.paramsFor = paramsFor;
        fresh.setModel(&freshModel);
        fresh.resize(width, 600);
        freshModel.setMessages(messages, false);
        fresh.show();
        testing_support::pumpEvents();
        EXPECT_TRUE(shown(view) == shown(fresh));
    }
    // The newest message of somebody else's now shows its sender: its row is dropped and made again.
    senders = true;
    const int row = 0;
    // paramsFor shows senders only for other people's messages, so on one's own message the check
    // below could not pass.
    ASSERT_FALSE(model.itemAt(row)->message.isMine);
    // Flipping the flag does not reach rows that keep their params. Dropping this one entry by key
    // makes its next layout call paramsFor again, while the resize lays out the others from what
    // they had.
    view.invalidate(model.itemAt(row)->key);
    view.resize(450, 600);
    testing_support::pumpEvents();
    ASSERT_TRUE(view.layoutOf(row));
    EXPECT_FALSE(view.layoutOf(row)->senderLine.isEmpty());
}

TEST(ChatListViewTest, NewMessagesAreFollowedAtTheEndAndDoNotMoveTheViewAway) {
    ListViewRig rig(200);
    // The spies are attached after the rig has filled the model, so they see only what push
    // causes.
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&rig.model, &QAbstractItemModel::rowsInserted);
    rig.push(listMsg(201));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 0, as the newest
    // message goes in at the front of the model.
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(inserts[0][2].toInt(), 0);  // one row
    EXPECT_EQ(rig.view.offset(), 0);      // still at the newest end, showing it
    EXPECT_EQ(rig.view.rowAt(QPoint(100, rig.view.viewport()->height() - 14)), 0);

    // Scrolled away from the newest end, the view must hold its place. The row under the probe is
    // remembered by key, because an insert at row 0 raises the index of every older row by one.
    rig.view.setOffset(500);
    const QPoint probe(100, 150);
    const QString key = rig.model.itemAt(rig.view.rowAt(probe))->key;
    const QRect before = rig.view.rowRect(rig.view.rowAt(probe));
    rig.push(listMsg(202));
    EXPECT_EQ(rig.model.itemAt(rig.view.rowAt(probe))->key, key);
    EXPECT_EQ(rig.view.rowRect(rig.view.rowAt(probe)), before);
}

TEST(ChatListViewTest, GesturesAskForActionsReactionsAndRetries) {
    ListViewRig rig(3);
    rig.push(listMsg(4, {{"reactions", Json::array({Json{{"emoji", "🎉"}, {"count", 1}}})}}));
    rig.push(listMsg(5, {{"deleted", true}}));
    testing_support::pumpEvents();
    QList<qint64> actions;
    QStringList reacts;
    QObject::connect(&rig.view, &ChatListView::actionsRequested, [&](const Message &m) { actions << m.id; });
    QObject::connect(&rig.view, &ChatListView::reactRequested, [&](const Message &, const QString &e) { reacts << e; });

    const int deletedRow = rig.model.rowOf(QStringLiteral("m:5"));
    const int reactedRow = rig.model.rowOf(QStringLiteral("m:4"));
    const BubbleLayout *reacted = rig.view.layoutOf(reactedRow);
    ASSERT_TRUE(reacted);
    const QRect reactedRect = rig.view.rowRect(reactedRow);
    // Layout coordinates are relative to the bubble, so the row's corner is added, plus the
    // 2-pixel gap above a bubble that does not start a group. All messages here share sender and
    // time, so this one is not the first of its group.
    const QPoint body = reactedRect.topLeft() + reacted->frame.center().toPoint() + QPoint(0, 2);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, body, rig.view.viewport()->mapToGlobal(body));
    // sendEvent delivers synchronously, so the signal has already been recorded when the next line
    // checks it.
    QCoreApplication::sendEvent(rig.view.viewport(), &menu);
    EXPECT_EQ(actions, QList<qint64>{4});

    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, {}, body);
    EXPECT_EQ(reacts, QStringList{QStringLiteral("👍")});
    // Cleared after each gesture, so that every check sees only the reactions its own gesture
    // asked for.
    reacts.clear();

    // A click on a chip asks for that chip's own emoji, unlike the double click on the bubble,
    // which asks for the thumbs up.
    const QPoint chip = reactedRect.topLeft() + reacted->chips[0].rect.center().toPoint() + QPoint(0, 2);
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, chip);
    EXPECT_EQ(reacts, QStringList{QStringLiteral("🎉")});
    reacts.clear();

    // A deleted message has no double-click reaction.
    const BubbleLayout *deleted = rig.view.layoutOf(deletedRow);
    const QPoint gone = rig.view.rowRect(deletedRow).topLeft() + deleted->frame.center().toPoint() + QPoint(0, 2);
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, {}, gone);
    EXPECT_EQ(reacts.count(), 0);
}

// A room living through the engine's kinds of change, each step checked
// against a model and a view built afresh from the same list: the rows and
// their keys, and the geometry on screen (at the newest end the rows in view
// sit where a fresh view puts them; scrolled away, the row under a point
// keeps its place).
TEST(ChatListViewTest, EveryKindOfChangeLeavesTheRowsAFreshListWouldHave) {
    using Kind = MessageListChange::Kind;
    // Bodies get id % 4 extra phrases, so row heights vary: id 100 stays short and id 103 gets
    // three. Rows of one height could hide a mistake in the offsets.
    const auto bodyOf = [](qint64 id) {
        std::string body = "message " + std::to_string(id);
        for (qint64 i = 0; i < id % 4; ++i) body += " with a few more words to wrap it over another line";
        return body;
    };
    // Senders alternate between 3 for even ids and 4 for odd ones, so neighbours differ until a
    // removal brings two messages of one sender together.
    const auto msg = [&](qint64 id, const char *day = "2026-03-04") {
        return listMsg(id, {{"sender_id", 3 + id % 2}, {"body", bodyOf(id)}, {"created_at", std::string(day) + " 09:07:00"}});
    };
    QList<Message> start;
    // Ids 100 to 159, with the day changing between 129 and 130, so the list already holds a day
    // boundary before the first step.
    for (qint64 id = 100; id < 160; ++id) start << msg(id, id < 130 ? "2026-03-03" : "2026-03-04");
    struct Step {
        const char *name;
        std::function<QList<Message>(QList<Message>)> edit;
        Kind kind;
        // Index passed in the change report: -1 is handed on as it is, and -2 stands for the last
        // index of the edited list, known only once the step has run.
        qsizetype at;
    };
    // The steps build on each other, each editing the list the previous one left. When index 40 is
    // removed, the list starts at id 80, so id 120 goes and 119 and 121, both from sender 4,
    // become neighbours.
    const Step steps[] = {
        {"one newer message", [&](QList<Message> l) { return l << msg(160); }, Kind::Appended, -1},
        {"two newer messages, the second on a new day", [&](QList<Message> l) { return l << msg(161) << msg(162, "2026-03-05"); },
         Kind::Appended, -1},
        {"a newer message without a report", [&](QList<Message> l) { return l << msg(163, "2026-03-05"); }, Kind::Other, -1},
        {"an older page", [&](QList<Message> l) {
             QList<Message> older;
             for (qint64 id = 80; id < 100; ++id) older << msg(id, "2026-03-02");
             return older + l;
         }, Kind::Prepended, -1},
        {"the newest message edited, taller", [&](QList<Message> l) {
             // The id stays the same while the body becomes two copies of the longest text, so the
             // row keeps its identity but grows.
             l.last() = l.last().copyWith({.body = QString::fromStdString(bodyOf(3) + bodyOf(3))});
             return l;
         }, Kind::Replaced, -2},
        {"the newest message gone", [&](QList<Message> l) { l.removeLast(); return l; }, Kind::Other, -1},
        {"a message in the middle gone", [&](QList<Message> l) { l.removeAt(40); return l; }, Kind::Other, -1},
        {"a newer message after all that", [&](QList<Message> l) { return l << msg(164, "2026-03-05"); }, Kind::Appended, -1},
    };
    const QSize size(480, 400);
    for (const qreal scrolled : {0.0, 700.0}) {
        SCOPED_TRACE(scrolled ? "scrolled away" : "at the newest end");
        ChatListView view;
        ChatListModel model;
        view.setModel(&model);
        view.resize(size);
        QList<Message> messages = start;
        model.setMessages(messages, false);
        view.show();
        testing_support::pumpEvents();
        view.setOffset(scrolled);
        const QPoint probe(100, 200);
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            // edit takes its list by value, so messages still holds the old list while the change
            // is described.
            const QList<Message> next = step.edit(messages);
            MessageListChange change;
            change.kind = step.kind;
            change.index = step.at == -2 ? next.size() - 1 : step.at;
            // The report names the old list by pointer and size. constData() does not detach, and
            // messages is reassigned only after setMessages returns, so the pointer stays valid
            // throughout the call.
            change.before = messages.constData();
            change.beforeSize = messages.size();
            // A change of kind Other carries no resulting list, and the model is then given next
            // directly.
            if (step.kind != Kind::Other) change.after = next;
            const int probeRow = view.rowAt(probe);
            ASSERT_GE(probeRow, 0);
            const QString probeKey = model.itemAt(probeRow)->key;
            const QRect probeRect = view.rowRect(probeRow);
            model.setMessages(change.kind == Kind::Other ? next : change.after, false, {}, &change);
            messages = next;
            testing_support::pumpEvents();

            const QList<ChatListItem> fresh = buildChatItems(messages, false);
            ASSERT_EQ(model.items(), fresh);
            // Looking up each key must lead back to its own row. This catches a stale key index
            // after rows have shifted, and also duplicate keys, since one key cannot lead to two
            // rows.
            for (int row = 0; row < fresh.size(); ++row) ASSERT_EQ(model.rowOf(fresh[row].key), row) << fresh[row].key.toStdString();

            if (scrolled == 0) {
                EXPECT_EQ(view.offset(), 0);
                ChatListView freshView;
                ChatListModel freshModel;
                freshView.setModel(&freshModel);
                freshView.resize(size);
                freshModel.setMessages(messages, false);
                freshView.show();
                testing_support::pumpEvents();
                // Rows climb from the bottom, so the loop ends at the first row lying wholly above
                // the viewport. Rows out of view are not compared.
                for (int row = 0; row < fresh.size() && view.rowRect(row).bottom() >= 0; ++row)
                    EXPECT_EQ(view.rowRect(row), freshView.rowRect(row)) << "row " << row;
            } else if (model.rowOf(probeKey) >= 0) {
                // The row under the point stays, unless that very row changed.
                const int row = model.rowOf(probeKey);
                // The index may have moved with the change, so the row is looked up again by key,
                // and its rectangle must be the one recorded before the step.
                EXPECT_EQ(view.rowAt(probe), row);
                EXPECT_EQ(view.rowRect(row), probeRect);
            }
        }
    }
}

} // namespace
} // namespace zelto::test
