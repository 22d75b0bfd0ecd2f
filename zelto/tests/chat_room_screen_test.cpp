/*
 * These tests follow a chat room's life through the shared engine: building it shows the engine's
 * list, showing it opens the conversation, and destroying it closes the conversation again. The
 * engine's sync call is replaced by a recorder, so opening can be observed without a server. The
 * second test takes the same path through the home list and the navigator.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/home/home_shell.h"

#include "framework/navigator.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>

namespace zelto::test {
namespace {

class ChatRoomScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        // Each call is noted as id and read flag, so conversation 4 opened with marking as read
        // gives "4:1". The task finishes at once and fetches nothing, which leaves the engine's
        // lists as the tests forced them.
        ChatController::I().seams.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            syncs << QStringLiteral("%1:%2").arg(id).arg(markRead);
            co_return;
        };
    }
    // The recorder captures this fixture and writes to its list, so it must not be called once the
    // fixture is gone.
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
    auto *view = room->findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(view);
    // The message and the day label above it.
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->itemAt(0)->message.body, QStringLiteral("hello"));
    EXPECT_EQ(view->model()->itemAt(1)->kind, ChatListItem::Kind::Day);
    EXPECT_TRUE(syncs.isEmpty());  // nothing opens before the room shows

    room->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !syncs.isEmpty(); }));
    EXPECT_EQ(syncs, QStringList{"4:1"});
    EXPECT_EQ(engine.openConversationId, 4);
    EXPECT_TRUE(engine.onScreen.contains(4));

    // The list is copied, extended and forced back as a whole. The model is checked without
    // pumping events, so it has to follow the change at once.
    QList<Message> more = engine.messagesFor(4)->value();
    more << Message::fromJson(Json{{"id", 2}, {"body", "again"}}, 4);
    engine.messagesFor(4)->force(more);
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->itemAt(0)->key, QStringLiteral("m:2"));  // newest first

    // Destroying the room ends the open and on-screen state, but the engine keeps the message
    // list.
    room.reset();
    EXPECT_FALSE(engine.openConversationId.has_value());
    EXPECT_FALSE(engine.onScreen.contains(4));
    EXPECT_TRUE(engine.hasMessageList(4));
}

TEST_F(ChatRoomScreenTest, ActivatingAHomeRowPushesTheRoomAndBackClosesIt) {
    auto &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(Json{{"id", 8}, {"name", "Bruno"}})});
    framework::Navigator nav;
    nav.makeRoot();
    auto *home = new HomeShell(QStringLiteral("room-test"));
    framework::detach(nav.push(home, QStringLiteral("home")));
    nav.show();
    auto *list = home->findChild<QListView *>(QStringLiteral("home-conversations"));
    ASSERT_TRUE(list);
    // The signal is emitted directly, so the test does not depend on the platform's click or key
    // that activates a row.
    emit list->activated(list->model()->index(0, 0));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !syncs.isEmpty(); }));
    EXPECT_EQ(nav.currentRouteName(), QStringLiteral("chat_room/8"));
    auto *room = qobject_cast<ChatRoomScreen *>(nav.currentPage());
    ASSERT_TRUE(room);
    EXPECT_EQ(room->conversationId(), 8);
    EXPECT_EQ(syncs, QStringList{"8:1"});

    room->findChild<QAbstractButton *>(QStringLiteral("chat-room-back"))->click();
    // The pointer is taken after the click, which works because the page is deleted later, from
    // the event loop. It turns null once that deletion has happened, and only then is the engine's
    // state checked.
    QPointer<ChatRoomScreen> gone(room);
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        testing_support::pumpEvents();  // the popped page is deleted later
        return gone.isNull();
    }));
    EXPECT_FALSE(engine.onScreen.contains(8));
    EXPECT_EQ(nav.depth(), 1);
}

} // namespace
} // namespace zelto::test
