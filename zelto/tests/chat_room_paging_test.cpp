#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QListView>
#include <QScrollBar>

namespace zelto::test {
namespace {

Json pagedMsg(qint64 id) {
    return {{"id", id}, {"body", "line " + std::to_string(id)}, {"sender_id", 9},
            {"created_at", QStringLiteral("2026-01-01 %1:00:00").arg(id, 2, 10, QLatin1Char('0')).toStdString()}};
}

class ChatRoomPagingTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        signIn();
    }
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    int olderRequests() const {
        int n = 0;
        for (const auto &r : chatServer.requests()) n += r.queryValue(QStringLiteral("action")) == u"load_older_messages";
        return n;
    }
};

TEST_F(ChatRoomPagingTest, TheTopPagesOlderHistoryAndTheEndIsReported) {
    auto &engine = ChatController::I();
    QList<Message> shown;
    for (qint64 id = 31; id <= 60; ++id) shown << Message::fromJson(pagedMsg(id), 4);
    engine.messagesFor(4)->force(shown);
    engine.moreHistory.insert(4, true);
    Json older = Json::array();
    for (qint64 id = 1; id <= 30; ++id) older.push_back(pagedMsg(id));
    chatServer.on("POST", "modules/chat/api", FakeResponse::json(Json{{"ok", true}, {"messages", older}, {"has_more_history", false}}));

    ChatRoomScreen room(4);
    room.resize(320, 200);
    room.show();
    auto *view = room.findChild<QListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(view);
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    EXPECT_FALSE(engine.isAwayFromEnd(4));

    bar->setValue(bar->maximum() / 2);
    EXPECT_TRUE(engine.isAwayFromEnd(4));
    EXPECT_EQ(olderRequests(), 0);

    bar->setValue(bar->minimum());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->model()->rowCount() == 60; }));
    EXPECT_EQ(olderRequests(), 1);
    testing_support::pumpEvents();
    // The row that was at the top is still at the top, with the older rows above it.
    EXPECT_EQ(view->indexAt(QPoint(1, 1)).data(ChatRoomMessageModel::KeyRole).toString(), QStringLiteral("m:31"));
    EXPECT_FALSE(engine.hasMoreHistory(4));

    bar->setValue(bar->minimum() + 1);
    bar->setValue(bar->minimum());
    testing_support::pumpEvents();
    EXPECT_EQ(olderRequests(), 1);  // the server said there is no more

    bar->setValue(bar->maximum());
    EXPECT_FALSE(engine.isAwayFromEnd(4));
}

} // namespace
} // namespace zelto::test
