/*
 * This test forces conversation lists into the shared engine and reads them back through the home
 * page's view, model and count label. It then replaces the list and counts the model's signals,
 * since a reset would give the right rows too but lose the view's place.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/home/home_shell.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>

namespace zelto::test {
namespace {

// The preview is derived from the name, "about Aiko" for Aiko, so a preview shown on the wrong row
// is noticed.
Conversation homeRow(qint64 id, const char *name, const char *at, qint64 unread) {
    return Conversation::fromJson(Json{{"id", id}, {"name", name}, {"last_message_preview", std::string("about ") + name},
                                       {"last_message_at", at}, {"unread_count", unread}});
}

// The home list follows the engine's list row by row: a replaced list moves
// and changes rows, it never resets the view.
class HomeShellTest : public ApiFixture {
protected:
    // The engine is shared by the whole process, so conversations forced here would otherwise
    // reach later tests.
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
};

TEST_F(HomeShellTest, ListsTheEngineConversationsWithoutResets) {
    auto &engine = ChatController::I();
    engine.resetForTesting();
    engine.conversations.force({homeRow(1, "Aiko", "2026-01-02 10:00:00", 2), homeRow(2, "Bruno", "2026-01-01 10:00:00", 0)});
    HomeShell shell(QStringLiteral("home-test"));
    auto *view = shell.findChild<QListView *>(QStringLiteral("home-conversations"));
    ASSERT_TRUE(view);
    QAbstractItemModel *model = view->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Aiko");
    EXPECT_EQ(model->index(0, 0).data(HomeConversationRow::IdRole).toLongLong(), 1);
    EXPECT_EQ(model->index(0, 0).data(HomeConversationRow::PreviewRole).toString(), "about Aiko");
    EXPECT_EQ(model->index(0, 0).data(HomeConversationRow::UnreadRole).toLongLong(), 2);
    EXPECT_EQ(shell.findChild<QLabel *>(QStringLiteral("home-count"))->text(), "2 chats");

    // The spies are attached after the first fill, so they count only what the replacement causes.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    // The order goes from 1, 2 to 2, 1, 3: one row moves and one is inserted. Bruno's unread count
    // also rises from 0 to 1, which must show as a change within the moved row.
    engine.conversations.force({homeRow(2, "Bruno", "2026-01-03 10:00:00", 1), homeRow(1, "Aiko", "2026-01-02 10:00:00", 2),
                                homeRow(3, "Chloe", "2026-01-01 09:00:00", 0)});
    testing_support::pumpEvents();  // the list rebuilds once on the next turn
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(model->index(0, 0).data(HomeConversationRow::UnreadRole).toLongLong(), 1);
    // The argument is a conversation id, not a row: id 3 stands third, so row 2 becomes current.
    shell.openConversation(3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    // Even a default style option must give a height, or the rows would take no space.
    EXPECT_GT(view->itemDelegate()->sizeHint(QStyleOptionViewItem(), model->index(0, 0)).height(), 0);
}

} // namespace
} // namespace zelto::test
