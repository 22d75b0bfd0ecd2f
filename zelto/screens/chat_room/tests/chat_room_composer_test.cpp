#include "zelto/core/tests/outbox_fixture.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/message_footer.h"

#include "zelto/screens/chat_room/composer.h"
#include "zelto/widgets/mention_edit.h"

#include <QPushButton>

namespace zelto::test {
namespace {

class ChatRoomComposerTest : public OutboxFixture {
protected:
    QStringList rows(ChatRoomScreen &room) const {
        // Message rows oldest first: the body, and a failed message's state and error line.
        auto *list = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
        QStringList out;
        for (const ChatListItem &item : list->model()->items()) {
            if (item.kind != ChatListItem::Kind::Message) continue;
            const Message &m = item.message;
            out.prepend(m.body + (m.isFailed() ? QStringLiteral(" ⚠ ") + sendErrorText(m) : QString()));
        }
        return out;
    }
};

TEST_P(ChatRoomComposerTest, TypedTextsAndPickedFilesAreSentFailuresCanBeRetriedOrDiscarded) {
    ChatRoomScreen room(kConv);
    auto *input = room.findChild<MentionEdit *>(QStringLiteral("composer-field"));
    auto *send = room.findChild<QAbstractButton *>(QStringLiteral("send-button"));
    auto *retry = room.findChild<QPushButton *>(QStringLiteral("chat-room-retry"));
    auto *discard = room.findChild<QPushButton *>(QStringLiteral("chat-room-discard"));
    ASSERT_TRUE(input && send && retry && discard);

    // The first send is refused for good: shown failed with the server's text, then retried.
    auto left = std::make_shared<int>(1);
    sends.intercept = [left](const QString &, const RecordedRequest &) -> std::optional<FakeResponse> {
        if ((*left)-- <= 0) return std::nullopt;
        return FakeResponse::json(Json{{"ok", false}, {"message", "Not now"}}, 422);
    };
    input->setPlainText(QStringLiteral("  hello  "));
    ASSERT_TRUE(send->isEnabled());
    send->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return input->toPlainText().isEmpty(); }));
    settleSends();
    ASSERT_EQ(rows(room).size(), 1);
    EXPECT_TRUE(rows(room).first().endsWith(QStringLiteral("Not now"))) << rows(room).first().toStdString();
    EXPECT_TRUE(retry->isEnabled());
    retry->click();
    settleSends();
    EXPECT_EQ(joined(states()), "hello=sent");
    EXPECT_FALSE(rows(room).first().contains(QStringLiteral("⚠")));

    // A picked file goes out as an attachment; a failed one can be discarded.
    room.pickFiles = [this] { return QStringList{writeFile(QStringLiteral("notes.txt"), 20)}; };
    room.findChild<QAbstractButton *>(QStringLiteral("attach-button"))->click();
    settleSends();
    EXPECT_EQ(joined(transcript()), "send_message:hello | send_message:hello | send_attachment");
    sends.intercept = [](const QString &, const RecordedRequest &) -> std::optional<FakeResponse> {
        return FakeResponse::json(Json{{"ok", false}}, 403);
    };
    input->setPlainText(QStringLiteral("refused"));
    send->click();
    settleSends();
    ASSERT_TRUE(discard->isEnabled());
    discard->click();
    settleSends();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rows(room).size() == 2; }));
    EXPECT_TRUE(storedOutbox().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, ChatRoomComposerTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
