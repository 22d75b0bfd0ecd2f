#include "zelto/screens/chat_room/chat_list_view.h"

#include "testing/fixtures.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

Message listMsg(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"body", "message " + std::to_string(id)},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

QList<Message> listOf(int n) {
    QList<Message> out;
    for (int i = 1; i <= n; ++i) out << listMsg(i);
    return out;
}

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
    void push(const Message &m) {
        messages << m;
        model.setItems(buildChatItems(messages, false));
    }
    QPoint centreOf(int row) const { return view.rowRect(row).center(); }
};

TEST(ChatListViewTest, OnlyRowsInViewAreLaidOutEvenInALongList) {
    ListViewRig rig(10000);
    EXPECT_LT(rig.view.layoutsMade(), 40);
    EXPECT_EQ(rig.view.offset(), 0);
    // Row 0, the newest, sits at the bottom.
    EXPECT_EQ(rig.view.rowAt(QPoint(100, rig.view.viewport()->height() - 14)), 0);
    rig.view.setOffset(rig.view.maxOffset());
    EXPECT_LT(rig.view.layoutsMade(), 80);
}

TEST(ChatListViewTest, NewMessagesAreFollowedAtTheEndAndDoNotMoveTheViewAway) {
    ListViewRig rig(200);
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&rig.model, &QAbstractItemModel::rowsInserted);
    rig.push(listMsg(201));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(inserts[0][2].toInt(), 0);  // one row
    EXPECT_EQ(rig.view.offset(), 0);      // still at the newest end, showing it
    EXPECT_EQ(rig.view.rowAt(QPoint(100, rig.view.viewport()->height() - 14)), 0);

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
    const QPoint body = reactedRect.topLeft() + reacted->frame.center().toPoint() + QPoint(0, 2);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, body, rig.view.viewport()->mapToGlobal(body));
    QCoreApplication::sendEvent(rig.view.viewport(), &menu);
    EXPECT_EQ(actions, QList<qint64>{4});

    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, {}, body);
    EXPECT_EQ(reacts, QStringList{QStringLiteral("👍")});
    reacts.clear();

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

} // namespace
} // namespace zelto::test
