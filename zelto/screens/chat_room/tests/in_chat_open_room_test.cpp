#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/album_viewer_room.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/details/detail_screens.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

// A room pushed on the root navigator of a shown window, so that the scan
// warning and the screens it leads to open as they do in the program.
class InChatOpenRoomTest : public ChatEngineFixture {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(720, 640);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 720, 640);
        nav->makeRoot();
        room = new ChatRoomScreen(5);
        QObject::connect(room, &ChatRoomScreen::openAttachmentRequested,
                         [this](const Message &, const QString &url, const QString &) { fallbacks << url; });
        framework::detach(nav->push(room, QStringLiteral("chat/5")));
        window->show();
        testing_support::pumpEvents();
    }
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        ChatEngineFixture::TearDown();
    }
    // A received file whose scan has `status` (none when empty).
    static Message flagged(const char *name, const char *status, Json extra = Json::object()) {
        Json m = {{"id", 41}, {"conversation_id", 5}, {"sender_id", 9}, {"body", ""},
                  {"attachment_url", std::string("https://chat.test/f/") + name}, {"attachment_name", name},
                  {"created_at", "2026-01-01 10:00:00"},
                  {"attachment", Json{{"scan", Json{{"status", status}, {"reasons", Json::array({Json{{"code", "macro"}}})}}}}}};
        m.update(extra);
        return Message::fromJson(m, 5);
    }
    QPushButton *warningButton(const char *name) const {
        auto *b = window->findChild<QPushButton *>(QString::fromLatin1(name));
        return b && b->isVisible() ? b : nullptr;
    }
    // The address of the screen on top, or "" when the room is still on top
    // (under the scan question at most).
    QString openedUrl() const {
        if (auto *glb = dynamic_cast<GlbViewerScreen *>(nav->currentPage())) return QStringLiteral("glb ") + glb->url();
        if (nav->currentPage() == room || nav->routeNames().last() == u"dialog") return QString();
        return nav->routeNames().last();
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    ChatRoomScreen *room = nullptr;
    QStringList fallbacks;  // the addresses the room's fallback opened
};

// A flagged model opened from the room asks first; Cancel ends it without the
// fallback, "Open anyway" opens its viewer on the acknowledged address.
TEST_F(InChatOpenRoomTest, AFlaggedFileAsksFirstAndBothAnswersDoWhatTheySay) {
    struct Case {
        const char *what;
        const char *status;
        const char *answer;  // the warning's button, or nullptr when no warning is expected
        const char *opened;
    };
    const Case cases[] = {
        {"danger, cancelled", "danger", "scan-dialog-cancel", ""},
        {"danger, opened anyway", "danger", "scan-confirm", "glb https://chat.test/f/model.glb?ack=1"},
        {"warn, opened anyway: no acknowledgement", "warn", "scan-confirm", "glb https://chat.test/f/model.glb"},
        {"safe: no question", "safe", nullptr, "glb https://chat.test/f/model.glb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Message m = flagged("model.glb", c.status);
        emit room->list()->openRequested(m, m.attachmentUrl, m.attachmentName);
        testing_support::pumpEvents();
        if (c.answer) {
            ASSERT_TRUE(testing_support::pumpUntil([&] { return warningButton(c.answer) != nullptr; }));
            auto *text = window->findChild<QLabel *>(QStringLiteral("scan-dialog-file"));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), QStringLiteral("model.glb"));
            EXPECT_EQ(openedUrl(), QString()) << "nothing opens before the answer";
            // A dangerous file is opened only with the box ticked.
            if (auto *ack = window->findChild<QCheckBox *>(QStringLiteral("scan-dialog-ack")); ack && c.answer == std::string("scan-confirm")) {
                EXPECT_FALSE(warningButton(c.answer)->isEnabled());
                ack->click();
            }
            warningButton(c.answer)->click();
        }
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !warningButton("scan-dialog-cancel"); }));
        testing_support::pumpEvents();
        EXPECT_EQ(openedUrl(), QString::fromLatin1(c.opened));
        EXPECT_TRUE(fallbacks.isEmpty()) << "the fallback never runs for a file with a screen";
        while (nav->currentPage() != room) nav->pop();
        testing_support::pumpEvents();
    }
}

// A file row or a drawing card of an album asks first when the scan flags
// the file, whether it opens on a screen of its own (a drawing) or in the
// attachment viewer (any other file); declining opens nothing, and a
// dangerous file opens acknowledged.
TEST_F(InChatOpenRoomTest, AnAlbumsFlaggedFileRowOrDrawingCardAsksBeforeItOpens) {
    auto *albums = room->findChild<AlbumRoom *>(QStringLiteral("chat-room-albums"));
    ASSERT_TRUE(albums);
    const Json drawing = {{"attachment_thumbnail_url", "https://chat.test/p/plan.png"}};
    struct Case {
        const char *what;
        const char *name;
        const char *action;
        const char *status;
        const char *answer;  // the warning's button, or nullptr when no warning is expected
        const char *opened;  // the attachment viewer's address, "" when nothing opens
    };
    const Case cases[] = {
        {"file row, danger, cancelled", "sums.xlsx", "doc", "danger", "scan-dialog-cancel", ""},
        {"file row, danger, opened anyway", "sums.xlsx", "doc", "danger", "scan-confirm", "https://chat.test/f/sums.xlsx?ack=1"},
        {"file row, warn, cancelled", "sums.xlsx", "doc", "warn", "scan-dialog-cancel", ""},
        {"file row, safe", "sums.xlsx", "doc", "safe", nullptr, "https://chat.test/f/sums.xlsx"},
        {"drawing, danger, cancelled", "plan.dxf", "cad", "danger", "scan-dialog-cancel", ""},
        {"drawing, warn, cancelled", "plan.dxf", "cad", "warn", "scan-dialog-cancel", ""},
        {"drawing, danger, opened anyway", "plan.dxf", "cad", "danger", "scan-confirm", "https://chat.test/f/plan.dxf?ack=1"},
        {"drawing, safe", "plan.dxf", "cad", "safe", nullptr, "https://chat.test/f/plan.dxf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChatListItem item;
        item.kind = ChatListItem::Kind::Message;
        item.message = flagged(c.name, c.status, drawing);
        item.album = {item.message, item.message};
        BubbleHit hit;
        hit.albumAction = QString::fromLatin1(c.action);
        hit.albumIndex = 1;
        albums->handle(item, hit);
        testing_support::pumpEvents();
        if (c.answer) {
            ASSERT_TRUE(testing_support::pumpUntil([&] { return warningButton(c.answer) != nullptr; }));
            EXPECT_EQ(openedUrl(), QString()) << "nothing opens before the answer";
            if (auto *ack = window->findChild<QCheckBox *>(QStringLiteral("scan-dialog-ack")); ack && c.answer == std::string("scan-confirm"))
                ack->click();
            warningButton(c.answer)->click();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !warningButton("scan-dialog-cancel"); }));
        }
        if (*c.opened) {
            ASSERT_TRUE(testing_support::pumpUntil([&] { return openedUrl() == QStringLiteral("attachment"); }));
            auto *viewer = dynamic_cast<AttachmentViewerScreen *>(nav->currentPage());
            ASSERT_TRUE(viewer);
            EXPECT_EQ(viewer->url(), QString::fromLatin1(c.opened));
            EXPECT_EQ(viewer->previewUrl(),
                      hit.albumAction == u"cad" ? QStringLiteral("https://chat.test/p/plan.png?preview=1280") : QString());
        } else {
            testing_support::pumpEvents();
            EXPECT_EQ(openedUrl(), QString()) << "declined: nothing opens";
        }
        EXPECT_FALSE(warningButton("scan-dialog-cancel")) << "asked once only";
        EXPECT_TRUE(fallbacks.isEmpty());
        while (nav->currentPage() != room) nav->pop();
        testing_support::pumpEvents();
    }
}

// A file card clicked in the list asks once when the scan flags the file,
// whether the file opens on a screen of its own or through the room's
// fallback; a dangerous one opens acknowledged.
TEST_F(InChatOpenRoomTest, AFlaggedFileCardClickedInTheListAsksOnceBeforeItOpens) {
    struct Case {
        const char *what;
        const char *name;
        const char *status;  // "" for a verdict without status
        const char *answer;  // the warning's button, or nullptr when no warning is expected
        const char *fallback;
        const char *opened;
    };
    const Case cases[] = {
        {"danger, cancelled", "sums.xlsx", "danger", "scan-dialog-cancel", "", ""},
        {"danger, opened anyway", "sums.xlsx", "danger", "scan-confirm", "https://chat.test/f/sums.xlsx?ack=1", "attachment"},
        {"warn, opened anyway", "sums.xlsx", "warn", "scan-confirm", "https://chat.test/f/sums.xlsx", "attachment"},
        {"safe", "sums.xlsx", "safe", nullptr, "https://chat.test/f/sums.xlsx", "attachment"},
        {"no verdict", "sums.xlsx", "", nullptr, "https://chat.test/f/sums.xlsx", "attachment"},
        {"a model asks once too", "model.glb", "danger", "scan-confirm", "", "glb https://chat.test/f/model.glb?ack=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fallbacks.clear();
        ChatController::I().messagesFor(5)->force({flagged(c.name, c.status)});
        testing_support::pumpEvents();
        ChatListView *list = room->list();
        int row = -1;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (const ChatListItem *item = list->model()->itemAt(r); item->kind == ChatListItem::Kind::Message && item->message.id == 41) row = r;
        const BubbleLayout *l = row >= 0 ? list->layoutOf(row) : nullptr;
        ASSERT_TRUE(l && l->fileCard);
        const qreal top = list->model()->itemAt(row)->firstOfGroup ? 10 : 2;
        const QPoint card = (QPointF(list->rowRect(row).topLeft()) + QPointF(0, top) + l->attachment.topLeft() + QPointF(24, 24)).toPoint();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card);
        testing_support::pumpEvents();
        if (c.answer) {
            ASSERT_TRUE(testing_support::pumpUntil([&] { return warningButton(c.answer) != nullptr; }));
            EXPECT_TRUE(fallbacks.isEmpty()) << "nothing opens before the answer";
            if (auto *ack = window->findChild<QCheckBox *>(QStringLiteral("scan-dialog-ack")); ack && c.answer == std::string("scan-confirm"))
                ack->click();
            warningButton(c.answer)->click();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !warningButton("scan-dialog-cancel"); }));
        }
        testing_support::pumpEvents();
        EXPECT_FALSE(warningButton("scan-dialog-cancel")) << "asked once only";
        EXPECT_EQ(fallbacks, *c.fallback ? QStringList{QString::fromLatin1(c.fallback)} : QStringList{});
        EXPECT_EQ(openedUrl(), QString::fromLatin1(c.opened));
        while (nav->currentPage() != room) nav->pop();
        testing_support::pumpEvents();
    }
}

} // namespace
} // namespace zelto::test
