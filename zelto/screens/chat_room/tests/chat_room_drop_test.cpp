/*
 * Sends a chat room widget synthetic drag and drop events with paths of real temporary files, and
 * checks which of them reach the attachment preview. The fixture writes the files and delivers
 * both events; the tests then read the preview panel and the pending messages of conversation 5. A
 * test without the fixture covers how a path is cut to a name and which paths are taken at all.
 * The last test covers what the message area shows while it has no messages. Tests share the
 * ChatController singleton, so a test that needs a certain conversation forces it in before it
 * builds the room.
 */
#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/tests/room_attach.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>

namespace zelto::test {
namespace {

class ChatRoomDropTest : public ChatEngineFixture {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // directory that could not be created.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        ChatEngineFixture::TearDown();
    }
    // Writes a four-byte file into the temporary directory and returns its full path. The QFile
    // closes as it leaves scope, so the data is on disk before a caller uses the path.
    QString file(const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return path;
    }
    // The names of the pending attachments of conversation 5.
    QStringList pendingNames() const {
        QStringList out;
        for (const Message &m : ChatController::I().messagesFor(5)->value())
            if (m.isPending()) out << m.attachmentName;
        return out;
    }
    // Sends the room a drag and a drop of `paths`; whether the drag was accepted.
    bool dragAndDrop(ChatRoomScreen &room, const QStringList &paths) {
        // The events keep only a pointer to the mime data, so it has to outlive both sendEvent
        // calls.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        // The middle of the room, so a caller has to resize the room first.
        const QPoint at(room.width() / 2, room.height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        // sendEvent delivers at once and straight to the room, so the accepted flag can be read on
        // the next line.
        QCoreApplication::sendEvent(&room, &enter);
        const bool accepted = enter.isAccepted();
        // Read between the two events, because the drop ends the drag and hides the overlay again.
        overlayShown = room.dragOver();
        // The drop is sent even after a refused enter, which a real drag would not do. A read-only
        // room is thus also checked to ignore the drop itself.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&room, &drop);
        return accepted;
    }
    QTemporaryDir dir;
    // Whether the room showed its overlay between the enter and the drop of the latest dragAndDrop
    // call.
    bool overlayShown = false;
};

TEST(PendingAttachmentTest, NamesAreCutAtEitherSeparatorAndOnlyRegularFilesCount) {
    struct Case {
        const char *path;
        const char *name;
    };
    // The last separator of either kind decides on any platform: "/x/y\z.jpg" has slashes and then
    // a backslash, and gives "z.jpg".
    for (const Case c : {Case{"/home/a/b.txt", "b.txt"}, Case{"C:\\Users\\a\\c.pdf", "c.pdf"}, Case{"d.png", "d.png"},
                         Case{"/x/y\\z.jpg", "z.jpg"}})
        EXPECT_EQ(PendingAttachment::baseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("photo.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // QFile buffers its writes; without the close the size read from disk could be less than 5.
    f.close();
    const auto a = PendingAttachment::fromPath(f.fileName());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, QStringLiteral("photo.png"));
    EXPECT_EQ(a->size, 5);
    EXPECT_TRUE(a->isPicture());
    EXPECT_FALSE(PendingAttachment::fromPath(dir.path()));                                  // a folder
    EXPECT_FALSE(PendingAttachment::fromPath(dir.filePath(QStringLiteral("gone.txt"))));   // missing
}

TEST_F(ChatRoomDropTest, AWritableRoomShowsTheOverlayWhileDraggingAndPreviewsOnlyRegularFiles) {
    ChatRoomScreen room(5);
    room.resize(400, 500);
    room.show();
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.pdf"));
    const QString gone = file(QStringLiteral("gone.txt"));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Created and then removed, so the path is well formed but points to nothing.
    ASSERT_TRUE(QFile::remove(gone));
    // Four paths go in; the missing file and the folder fall out, and a.txt and b.pdf keep their
    // order as items 0 and 1.
    EXPECT_TRUE(dragAndDrop(room, {a, gone, dir.filePath(QStringLiteral("folder")), b}));
    EXPECT_TRUE(overlayShown);
    EXPECT_FALSE(room.dragOver());
    // Nothing goes before the preview is sent; it shows the two files that are left.
    AttachPreviewPanel *panel = awaitRoomPreview(&room);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(pendingNames().isEmpty());
    ASSERT_EQ(panel->items().size(), 2);
    EXPECT_EQ(QFileInfo(panel->items().at(0).path).fileName(), QStringLiteral("a.txt"));
    EXPECT_EQ(QFileInfo(panel->items().at(1).path).fileName(), QStringLiteral("b.pdf"));
}

TEST_F(ChatRoomDropTest, ARoomWithoutWriteRightsRefusesDrops) {
    // Replaces the list with a conversation whose user is no participant, which is what takes the
    // write rights away.
    ChatController::I().conversations.force({Conversation::fromJson(Json{{"id", 5}, {"name", "Read only"}, {"is_participant", false}})});
    ChatRoomScreen room(5);
    room.resize(400, 500);
    room.show();
    EXPECT_FALSE(dragAndDrop(room, {file(QStringLiteral("a.txt"))}));
    EXPECT_FALSE(overlayShown);
    // A preview could open a turn later, so events run before its absence is checked.
    testing_support::pumpEvents();
    EXPECT_FALSE(roomPreview(&room));
    EXPECT_TRUE(pendingNames().isEmpty());
}

TEST_F(ChatRoomDropTest, EmptyRoomsShowTheSpinnerNoMessagesOrTheSelfMemoView) {
    auto &engine = ChatController::I();
    struct Case {
        const char *name;
        bool refreshing;
        bool self;
        const char *shown;
    };
    // Refreshing wins over the self memo: the second case is a self chat, yet shows the general
    // empty page until loading ends.
    for (const Case c : {Case{"refreshing", true, false, "chat-room-empty"}, Case{"refreshing self", true, true, "chat-room-empty"},
                         Case{"plain", false, false, "chat-room-empty"}, Case{"self", false, true, "self-memo-empty"}}) {
        engine.conversations.force({Conversation::fromJson(Json{{"id", 5}, {"type", c.self ? "self" : "direct"}})});
        engine.workspaceLoading.set(c.refreshing);
        ChatRoomScreen room(5);
        auto *area = room.findChild<QStackedWidget *>();
        ASSERT_TRUE(area);
        EXPECT_EQ(area->currentWidget()->objectName(), QString::fromUtf8(c.shown)) << c.name;
        if (QString::fromUtf8(c.shown) == u"chat-room-empty") {
            // The room is never shown, so plain isVisible would be false in each case; visibility
            // is asked relative to the page instead.
            EXPECT_EQ(room.findChild<QLabel *>(QStringLiteral("chat-room-empty-text"))->isVisibleTo(area->currentWidget()), !c.refreshing)
                << c.name;
        }
        engine.messagesFor(5)->force({Message::fromJson(Json{{"id", 1}, {"body", "hi"}}, 5)});
        // No events are pumped after the force, so the area has to switch pages within that call.
        EXPECT_EQ(area->currentWidget()->objectName(), QStringLiteral("chat-room-messages")) << c.name;
        // The engine outlives the room, so the message is taken out again or the next case would
        // not start empty.
        engine.messagesFor(5)->force({});
    }
    engine.workspaceLoading.set(false);
}

} // namespace
} // namespace zelto::test
