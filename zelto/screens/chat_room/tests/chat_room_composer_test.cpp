#include "zelto/core/tests/outbox_fixture.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/message_footer.h"

#include "zelto/screens/chat_room/composer.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/tests/room_attach.h"
#include "zelto/widgets/mention_edit.h"

#include "testing/fake_file_dialog.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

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
    // Caption and name of each attachment message of the room, oldest first.
    QStringList attachments() const {
        QStringList out;
        for (const Message &m : engine().messagesFor(kConv)->value())
            if (!m.attachmentName.isEmpty()) out << m.body + QStringLiteral(" = ") + m.attachmentName;
        return out;
    }
    // The row of the message showing `body`, or -1.
    static int rowShowing(ChatRoomScreen &room, const QString &body) {
        const ChatListModel *model = room.list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (const ChatListItem *item = model->itemAt(row); item->kind == ChatListItem::Kind::Message && item->message.body == body)
                return row;
        return -1;
    }
    // A point of the row showing `body`, given in its bubble's layout; none without the row.
    static std::optional<QPoint> pointIn(ChatRoomScreen &room, const QString &body,
                                         const std::function<std::optional<QPointF>(const BubbleLayout &)> &where) {
        ChatListView *list = room.list();
        const int row = rowShowing(room, body);
        const BubbleLayout *l = row >= 0 ? list->layoutOf(row) : nullptr;
        const std::optional<QPointF> at = l ? where(*l) : std::nullopt;
        if (!at) return std::nullopt;
        const qreal gap = list->model()->itemAt(row)->firstOfGroup ? 10 : 2;
        return list->rowRect(row).topLeft() + (*at + QPointF(0, gap)).toPoint();
    }
    // Clicks the failed state in the footer of the row showing `body`.
    static bool clickFailedFooter(ChatRoomScreen &room, const QString &body) {
        const auto at = pointIn(room, body, [](const BubbleLayout &l) -> std::optional<QPointF> {
            for (const PlacedMetaItem &pl : l.footer)
                if (pl.item.retries) return pl.rect.center();
            return std::nullopt;
        });
        if (at) QTest::mouseClick(room.list()->viewport(), Qt::LeftButton, {}, *at);
        return at.has_value();
    }
    // Asks for the actions of the row showing `body` with a right click on its bubble.
    static bool openActionsOf(ChatRoomScreen &room, const QString &body) {
        const auto at = pointIn(room, body, [](const BubbleLayout &l) -> std::optional<QPointF> { return l.frame.center(); });
        if (!at) return false;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, *at, room.list()->viewport()->mapToGlobal(*at));
        QCoreApplication::sendEvent(room.list()->viewport(), &menu);
        return true;
    }
    // Shows the room at the size most cases use and returns its composer field.
    static MentionEdit *shown(ChatRoomScreen &room) {
        room.resize(720, 640);
        room.show();
        return room.findChild<MentionEdit *>(QStringLiteral("composer-field"));
    }

    static void drop(ChatRoomScreen &room, const QStringList &paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        const QPointF at(room.width() / 2.0, room.height() / 3.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&room, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&room, &dropped);
    }
};

// A failed message is retried from its own footer and discarded from its
// actions; no other buttons stand over the composer for it.
TEST_P(ChatRoomComposerTest, TypedTextsAndPickedFilesAreSentFailuresCanBeRetriedOrDiscarded) {
    testing_support::ScriptedFileDialog dialog;
    ChatRoomScreen room(kConv);
    auto *input = shown(room);
    auto *send = room.findChild<QAbstractButton *>(QStringLiteral("send-button"));
    ASSERT_TRUE(input && send);
    EXPECT_FALSE(room.findChild<QPushButton *>(QStringLiteral("chat-room-retry")));
    EXPECT_FALSE(room.findChild<QPushButton *>(QStringLiteral("chat-room-discard")));
    QStringList menus;
    room.roomActions()->actions()->routes.menu = [&menus](Message m, MessageMenuContext) -> QCoro::Task<MessageMenuChoice> {
        menus << m.body;
        co_return MessageMenuChoice{QStringLiteral("discard"), {}};
    };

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
    ASSERT_TRUE(clickFailedFooter(room, QStringLiteral("hello")));
    settleSends();
    EXPECT_EQ(joined(states()), "hello=sent");
    EXPECT_FALSE(rows(room).first().contains(QStringLiteral("⚠")));

    // A picked file goes out as an attachment once its preview is sent; a failed one can be discarded.
    dialog.queuePaths({writeFile(QStringLiteral("notes.txt"), 20)});
    ASSERT_TRUE(chooseAttachEntry(&room, QStringLiteral("file")));
    ASSERT_TRUE(sendRoomPreview(&room));
    settleSends();
    EXPECT_EQ(joined(transcript()), "send_message:hello | send_message:hello | send_attachment");
    sends.intercept = [](const QString &, const RecordedRequest &) -> std::optional<FakeResponse> {
        return FakeResponse::json(Json{{"ok", false}}, 403);
    };
    input->setPlainText(QStringLiteral("refused"));
    send->click();
    settleSends();
    ASSERT_EQ(rows(room).size(), 3);
    ASSERT_TRUE(openActionsOf(room, QStringLiteral("refused")));
    settleSends();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rows(room).size() == 2; }));
    EXPECT_EQ(menus, QStringList{QStringLiteral("refused")});
    EXPECT_TRUE(storedOutbox().isEmpty());
}

// Sending while the list is scrolled up brings the list to the sent message;
// messages of others arriving meanwhile leave it where it was.
TEST_P(ChatRoomComposerTest, ASentMessageIsBroughtIntoView) {
    QList<Message> history;
    for (qint64 id = 1; id <= 60; ++id)
        history << Message::fromJson(Json{{"id", id}, {"conversation_id", kConv}, {"sender_id", 8}, {"body", "line " + std::to_string(id)},
                                          {"created_at", "2026-01-15 10:00:00"}}, kConv);
    engine().messagesFor(kConv)->force(history);
    ChatRoomScreen room(kConv);
    room.resize(480, 520);
    room.show();
    testing_support::pumpEvents();
    ChatListView *list = room.list();
    ASSERT_GT(list->maxOffset(), 600);
    list->setOffset(600);
    history << Message::fromJson(Json{{"id", 61}, {"conversation_id", kConv}, {"sender_id", 8}, {"body", "someone else"},
                                      {"created_at", "2026-01-15 10:01:00"}}, kConv);
    engine().messagesFor(kConv)->force(history);
    testing_support::pumpEvents();
    EXPECT_GT(list->offset(), 300) << "another's message leaves the list scrolled up";

    auto *input = room.findChild<MentionEdit *>(QStringLiteral("composer-field"));
    input->setPlainText(QStringLiteral("mine"));
    room.findChild<QAbstractButton *>(QStringLiteral("send-button"))->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rows(room).contains(QStringLiteral("mine")); }));
    EXPECT_EQ(list->offset(), 0);
    const int row = list->model()->rowOf(engine().messagesFor(kConv)->value().last().key());
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list->viewport()->rect().contains(list->rowRect(row))) << "the sent message is in view";
    settleSends();
}

// Dropped, pasted and picked files meet in the preview over the room, with
// the typed text as the first caption; each file goes with its own caption
// and the field empties only when its text went out.
TEST_P(ChatRoomComposerTest, DroppedPastedAndPickedFilesMeetInThePreviewWithTheTypedTextAsFirstCaption) {
    testing_support::ScriptedFileDialog dialog;
    ChatRoomScreen room(kConv);
    auto *input = shown(room);
    ASSERT_TRUE(input);

    // Dropped: two files, the typed text on the first, another caption on the second.
    input->setPlainText(QStringLiteral("  look  "));
    drop(room, {writeFile(QStringLiteral("a.txt"), 10), writeFile(QStringLiteral("b.txt"), 10)});
    AttachPreviewPanel *panel = awaitRoomPreview(&room);
    ASSERT_TRUE(panel);
    AttachmentHost *host = AttachmentHost::of(room.composerWidget());
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isAncestorOf(panel)) << "inside the room's own host";
    EXPECT_EQ(host->geometry(), room.rect());
    EXPECT_EQ(previewCaption(panel)->toPlainText(), QStringLiteral("look"));
    panel->select(1);
    previewCaption(panel)->setPlainText(QStringLiteral("for b"));
    ASSERT_TRUE(sendRoomPreview(&room));
    settleSends();
    EXPECT_EQ(attachments(), (QStringList{QStringLiteral("look = a.txt"), QStringLiteral("for b = b.txt")}));
    EXPECT_TRUE(input->toPlainText().isEmpty()) << "its text went out";

    // Pasted picture, then Escape: nothing goes, the field keeps its text, the pasted copy is deleted.
    input->setPlainText(QStringLiteral("keep me"));
    input->setFocus();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto *mime = new QMimeData;
    mime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    panel = awaitRoomPreview(&room);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->items().size(), 1);
    const QString pasted = panel->items().first().path;
    EXPECT_TRUE(panel->items().first().temporary);
    EXPECT_TRUE(QFile::exists(pasted));
    EXPECT_EQ(previewCaption(panel)->toPlainText(), QStringLiteral("keep me"));
    QTest::keyClick(previewCaption(panel), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !roomPreview(&room); }));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !QFile::exists(pasted); }));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("keep me"));
    settleSends();
    EXPECT_EQ(attachments().size(), 2);

    // Picked, its caption removed in the preview: the file goes without one; the field is cleared all the same.
    dialog.queuePaths({writeFile(QStringLiteral("c.pdf"), 10)});
    ASSERT_TRUE(chooseAttachEntry(&room, QStringLiteral("file")));
    panel = awaitRoomPreview(&room);
    ASSERT_TRUE(panel);
    previewCaption(panel)->clear();
    ASSERT_TRUE(sendRoomPreview(&room));
    settleSends();
    EXPECT_EQ(attachments().last(), QStringLiteral(" = c.pdf"));
    EXPECT_TRUE(input->toPlainText().isEmpty()) << "the text was offered as the caption: the field is cleared";
}

// Files the engine refuses when the preview is sent: the typed text and the
// reply target stay unless the file that carried the text went out.
TEST_P(ChatRoomComposerTest, TextAndReplyTargetStayWhenTheFileCarryingTheCaptionIsRefused) {
    const qint64 savedLimit = engine().videoOriginalLimitBytes;
    engine().videoOriginalLimitBytes = 100;
    enum class File { fine, oversizeVideo, deletedAfterPreview };
    struct Case {
        const char *what;
        QList<File> files;
        QString fieldAfter;
        bool replyKept;
        QStringList sent;  // caption = name
    };
    const std::vector<Case> cases = {
        {"an oversize video", {File::oversizeVideo}, "look", true, {}},
        {"a file deleted after the preview opened", {File::deletedAfterPreview}, "look", true, {}},
        {"the second of two refused", {File::fine, File::oversizeVideo}, "", false, {"look = f0.txt"}},
        {"the first of two refused", {File::oversizeVideo, File::fine}, "look", false, {" = f1.txt"}},
    };
    ChatRoomScreen room(kConv);
    auto *input = shown(room);
    auto *chip = room.findChild<QWidget *>(QStringLiteral("reply-chip"));
    ASSERT_TRUE(input && chip);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine().messagesFor(kConv)->force({});
        ChatController::I().replyTargets.insert(kConv, Message::fromJson(Json{{"id", 9}, {"body", "hi"}}, kConv));
        room.composer()->focus();
        input->setPlainText(QStringLiteral("look"));
        QStringList paths, deleteAfterPreview;
        for (qsizetype i = 0; i < c.files.size(); ++i) {
            const bool video = c.files[i] == File::oversizeVideo;
            paths << writeFile(QStringLiteral("f%1.").arg(i) + (video ? QStringLiteral("mp4") : QStringLiteral("txt")), video ? 200 : 10);
            if (c.files[i] == File::deletedAfterPreview) deleteAfterPreview << paths.last();
        }
        drop(room, paths);
        ASSERT_TRUE(awaitRoomPreview(&room));
        for (const QString &p : deleteAfterPreview) ASSERT_TRUE(QFile::remove(p));
        ASSERT_TRUE(sendRoomPreview(&room));
        settleSends();
        EXPECT_EQ(attachments(), c.sent);
        EXPECT_EQ(input->toPlainText(), c.fieldAfter);
        EXPECT_EQ(ChatController::I().replyTargets.contains(kConv), c.replyKept);
        testing_support::pumpEvents();
        EXPECT_EQ(chip->isVisible(), c.replyKept);
        ChatController::I().replyTargets.remove(kConv);
    }
    engine().videoOriginalLimitBytes = savedLimit;
}

// A drop that holds a folder and a file deleted meanwhile: the preview shows
// the two regular files, and only they go out once it is sent.
TEST_P(ChatRoomComposerTest, DroppedFoldersAndVanishedFilesStayOutOfThePreviewAndTheSend) {
    ChatRoomScreen room(kConv);
    room.resize(400, 500);
    room.show();
    const QString a = writeFile(QStringLiteral("a.txt"), 10);
    const QString b = writeFile(QStringLiteral("b.pdf"), 10);
    const QString gone = writeFile(QStringLiteral("gone.txt"), 10);
    const QString folder = QFileInfo(a).dir().filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::remove(gone));
    drop(room, {a, gone, folder, b});
    EXPECT_FALSE(room.dragOver());
    AttachPreviewPanel *panel = awaitRoomPreview(&room);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->items().size(), 2);
    EXPECT_TRUE(attachments().isEmpty()) << "nothing goes before the preview is sent";
    ASSERT_TRUE(sendRoomPreview(&room));
    settleSends();
    EXPECT_EQ(attachments(), (QStringList{QStringLiteral(" = a.txt"), QStringLiteral(" = b.pdf")}));
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, ChatRoomComposerTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
