#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"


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
    // Messages 31 to 60 on screen, 1 to 30 waiting on the server as the last older page.
    void stageOlderPage() {
        auto &engine = ChatController::I();
        QList<Message> shown;
        for (qint64 id = 31; id <= 60; ++id) shown << Message::fromJson(pagedMsg(id), 4);
        engine.messagesFor(4)->force(shown);
        engine.moreHistory.insert(4, true);
        Json older = Json::array();
        for (qint64 id = 1; id <= 30; ++id) older.push_back(pagedMsg(id));
        chatServer.on("POST", "modules/chat/api", FakeResponse::json(Json{{"ok", true}, {"messages", older}, {"has_more_history", false}}));
    }
    int olderRequests() const {
        int n = 0;
        for (const auto &r : chatServer.requests()) n += r.queryValue(QStringLiteral("action")) == u"load_older_messages";
        return n;
    }
};

TEST_F(ChatRoomPagingTest, TheOldestEndPagesOlderHistoryWithoutMovingTheViewAndTheEndIsReported) {
    auto &engine = ChatController::I();
    stageOlderPage();

    ChatRoomScreen room(4, true);
    room.resize(320, 360);
    room.show();
    auto *view = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 0; }));
    EXPECT_EQ(view->offset(), 0);
    EXPECT_FALSE(engine.isAwayFromEnd(4));

    view->setOffset(100);
    EXPECT_TRUE(engine.isAwayFromEnd(4));
    EXPECT_EQ(olderRequests(), 0);

    view->setOffset(view->maxOffset());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->model()->rowCount() == 61; }));  // 60 and one day label
    EXPECT_EQ(olderRequests(), 1);
    testing_support::pumpEvents();
    EXPECT_FALSE(engine.hasMoreHistory(4));
    EXPECT_FALSE(room.loadingOlder());

    view->setOffset(view->maxOffset() - 1);
    view->setOffset(view->maxOffset());
    testing_support::pumpEvents();
    EXPECT_EQ(olderRequests(), 1);  // the server said there is no more

    view->setOffset(0);
    EXPECT_FALSE(engine.isAwayFromEnd(4));
}

// Known fault, not mended yet: the rows in view shift by about one sender line
// when an older page arrives at the oldest end while the list shows its top.
TEST_F(ChatRoomPagingTest, DISABLED_TheRowsInViewStayWhenOlderHistoryArrives) {
    stageOlderPage();
    ChatRoomScreen room(4, true);
    room.resize(320, 360);
    room.show();
    auto *view = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 0; }));
    view->setOffset(view->maxOffset());
    const QPoint top(view->viewport()->width() / 2, view->viewport()->height() - 30);
    ASSERT_GE(view->rowAt(top), 0);
    const QString topKey = view->model()->itemAt(view->rowAt(top))->key;
    const QRect topRect = view->rowRect(view->rowAt(top));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->model()->rowCount() == 61; }));  // 60 and one day label
    EXPECT_EQ(olderRequests(), 1);
    testing_support::pumpEvents();
    // The rows in view stay where they were, with the older rows above them.
    ASSERT_GE(view->rowAt(top), 0);
    EXPECT_EQ(view->model()->itemAt(view->rowAt(top))->key, topKey);
    EXPECT_EQ(view->rowRect(view->rowAt(top)), topRect);
}

TEST_F(ChatRoomPagingTest, APushedRoomReportsNothingAndASecondRoomStartsAtTheSavedOffset) {
    auto &engine = ChatController::I();
    QList<Message> shown;
    for (qint64 id = 1; id <= 40; ++id) shown << Message::fromJson(pagedMsg(id), 4);
    engine.messagesFor(4)->force(shown);
    qreal saved = 0;
    {
        ChatRoomScreen room(4);
        room.resize(320, 360);
        room.show();
        auto *view = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 300; }));
        view->setOffset(300);
        saved = view->offset();
        EXPECT_FALSE(engine.isAwayFromEnd(4));
    }
    EXPECT_EQ(engine.scrollOffsets.value(4), saved);
    ChatRoomScreen again(4);
    again.resize(320, 360);
    again.show();
    testing_support::pumpEvents();
    EXPECT_EQ(again.list()->offset(), saved);
}

} // namespace
} // namespace zelto::test
