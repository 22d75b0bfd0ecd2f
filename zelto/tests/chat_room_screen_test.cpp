#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QLabel>
#include <QListView>

namespace zelto::test {
namespace {

class ChatRoomScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        ChatController::I().seams.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            syncs << QStringLiteral("%1:%2").arg(id).arg(markRead);
            co_return;
        };
    }
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    QStringList syncs;
};

TEST_F(ChatRoomScreenTest, ShowsTheEngineListOpensOnShowAndClosesWhenGone) {
    auto &engine = ChatController::I();
    engine.messagesFor(4)->force({Message::fromJson(Json{{"id", 1}, {"body", "hello"}, {"sender_name", "Aiko"}}, 4)});
    auto room = std::make_unique<ChatRoomScreen>(4);
    auto *view = room->findChild<QListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("Aiko: hello"));
    EXPECT_TRUE(syncs.isEmpty());  // nothing opens before the room shows

    room->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !syncs.isEmpty(); }));
    EXPECT_EQ(syncs, QStringList{"4:1"});
    EXPECT_EQ(engine.openConversationId, 4);
    EXPECT_TRUE(engine.onScreen.contains(4));

    QList<Message> more = engine.messagesFor(4)->value();
    more << Message::fromJson(Json{{"id", 2}, {"body", "again"}}, 4);
    engine.messagesFor(4)->force(more);
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(1, 0).data(ChatRoomMessageModel::KeyRole).toString(), QStringLiteral("m:2"));

    room.reset();
    EXPECT_FALSE(engine.openConversationId.has_value());
    EXPECT_FALSE(engine.onScreen.contains(4));
    EXPECT_TRUE(engine.hasMessageList(4));
}

} // namespace
} // namespace zelto::test
