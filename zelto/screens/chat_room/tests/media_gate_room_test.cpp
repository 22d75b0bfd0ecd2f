// The media gate and the upload overlay in a room: a held-back photo lets its
// picture through after a click (and stays let through), and my photo in the
// outbox gets an overlay widget while its row is in view.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/upload_overlay.h"

#include "framework/navigator.h"

#include <QTest>

namespace zelto::test {
namespace {

// Starts from a received photo, message 41 of conversation 6, and lets each top-level key of
// `extra` replace a base value or add a new one. Called with `{}` the loop has nothing to walk, so
// the base photo comes back unchanged.
Message gateRoomMsg(Json extra) {
    Json m = {{"id", 41}, {"conversation_id", 6}, {"sender_id", 3}, {"sender_name", "Rui"}, {"body", ""},
              {"created_at", "2026-03-04 10:00:00"}, {"attachment_url", "/f/41.jpg"}, {"attachment_name", "41.jpg"},
              {"attachment_mime", "image/jpeg"}, {"attachment_kind", "image"}, {"attachment_size_bytes", 250000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m, 6);
}

// `room` is a plain pointer to a page inside `nav`, so it must not be used once `nav` is reset.
class MediaGateRoomTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared by the whole process, so the earlier one is kept for TearDown to
        // put back.
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        MediaAutoDownload::I().resetForTesting();
        // Automatic download is off for conversation 6, which is why photo 41 comes up held back.
        MediaAutoDownload::I().apply(Json{{"conversations", {{"6", "off"}}}});
        ChatController::I().resetForTesting();
        // Syncing ends at once and brings nothing, so the messages forced in below stay the room's
        // content. The `co_return` is what makes the lambda a coroutine.
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        ChatController::I().conversations.force(
            {Conversation::fromJson(Json{{"id", 6}, {"type", "group"}, {"name", "Obra"}, {"is_participant", true}})});
        // The second message has no server id yet: `rowOf(0)` finds it by its 0, and its
        // `client_msg_id` c5 ends the object names of its overlay.
        ChatController::I().messagesFor(6)->force(
            {gateRoomMsg({}), gateRoomMsg({{"id", 0}, {"is_mine", true}, {"sender_id", 7}, {"_send_state", "pending"},
                                           {"client_msg_id", "c5"}, {"created_at", "2026-03-04 10:05:00"},
                                           {"_local_path", "/tmp/none.jpg"}, {"attachment_url", ""}})});
        chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
        nav = std::make_unique<framework::Navigator>();
        nav->resize(560, 900);
        framework::detach(nav->push(new QWidget));
        room = new ChatRoomScreen(6);
        framework::detach(nav->push(room, QStringLiteral("room")));
        nav->show();
        testing_support::pumpEvents();
    }
    void TearDown() override {
        // The screens go first, and the pump lets their deferred deletions run before the state
        // they read is reset.
        nav.reset();
        testing_support::pumpEvents();
        ChatController::I().resetForTesting();
        MediaAutoDownload::I().resetForTesting();
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    // The row of the message with this id (0: my pending one).
    int rowOf(qint64 id) {
        ChatListModel *model = room->list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (const ChatListItem *item = model->itemAt(r); item && item->kind == ChatListItem::Kind::Message && item->message.id == id)
                return r;
        // The test waits until neither row gives -1 before it asks for a layout.
        return -1;
    }
    QString saved;
    std::unique_ptr<framework::Navigator> nav;
    ChatRoomScreen *room = nullptr;
};

TEST_F(MediaGateRoomTest, AClickOnTheGateLetsThePhotoThroughAndMyUploadHasItsOverlay) {
    ChatListView *list = room->list();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rowOf(41) >= 0 && rowOf(0) >= 0; }));
    const int row = rowOf(41);
    const BubbleLayout *l = list->layoutOf(row);
    ASSERT_TRUE(l);
    ASSERT_TRUE(l->heldBack);
    const QRect r = list->rowRect(row);
    const int top = list->model()->itemAt(row)->firstOfGroup ? 10 : 2;
    // Layout rectangles count from the bubble's top, which lies 10 below the row's top for the
    // first of a group and 2 otherwise. With a row at y 100, first of its group, and an image
    // centre at 120, the click lands at 100 + 10 + 120 + 50 = 280. The 50 shows that the gate also
    // takes clicks away from its middle.
    const QPoint at = (QPointF(r.topLeft()) + QPointF(0, top) + l->image.center() + QPointF(0, 50)).toPoint();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(MediaAutoDownload::I().manualItems().contains(QStringLiteral("m41")));
    // The layout is fetched anew on each try, since `l` describes the row as it was before the
    // click.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        const BubbleLayout *now = list->layoutOf(rowOf(41));
        return now && !now->heldBack;
    }));

    // My photo in the outbox: an overlay widget over its circle, queued, then uploading.
    list->viewport()->repaint();
    const QString key = list->model()->itemAt(rowOf(0))->key;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return list->overlayOf(key) != nullptr; }));
    UploadOverlay *overlay = list->overlayOf(key);
    EXPECT_EQ(overlay->objectName(), "upload-queued-c5");
    // The same widget is renamed as soon as the state is set; no events are pumped in between.
    ChatController::I().uploadStates.set({{QStringLiteral("c5"), QStringLiteral("uploading")}});
    EXPECT_EQ(overlay->objectName(), "upload-progress-c5");
    ChatController::I().uploadStates.set({});
}

} // namespace
} // namespace zelto::test
