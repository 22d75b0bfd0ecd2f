/*
 * Drives the read strip of a message in a chat room screen and checks the sheet of readers that it
 * opens. Each test forces a message into conversation 4 before openRoom builds the window, then
 * reaches the strip by mouse, by accessibility action or through the album handler. The sheet is
 * filled from the fake server's answer to message_reads, while the strip is drawn from the message
 * itself, so their counts differ on purpose. The answer arrives later than the sheet, so tests
 * wait for the sheet first and rows() then waits for the loaded phase.
 */
#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/l10n/app_lang.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/album_viewer_room.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/message_info.h"
#include "zelto/widgets/avatar.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

namespace zelto::test {
namespace {

// The same reader twice (the later entry counts, in the earlier place), the
// excluded ids, and a server count above the readers.
Json readersMsg(qint64 id, qint64 conversation) {
    // User 5 comes first as "Ken" and last as "Ken Sato" without a time, so merging has both a
    // name to replace and a place to keep.
    const Json reads = Json::array({Json{{"user_id", 5}, {"name", "Ken"}, {"read_at", "2026-01-01 10:05:00"}},
                                    Json{{"user_id", 79}, {"name", "Agent"}}, Json{{"user_id", 80}}, Json{{"user_id", 0}, {"name", "Nobody"}},
                                    Json{{"user_id", 6}, {"name", "Mio"}, {"read_at", "2026-01-01 10:06:00"}}, Json{{"user_id", 5}, {"name", "Ken Sato"}}});
    // The count of 9 is larger than the list of readers, and it is the number the strip shows as
    // "Read by 9".
    return {{"id", id}, {"conversation_id", conversation}, {"sender_id", 7}, {"sender_name", "Me"}, {"is_mine", true}, {"body", "hello"},
            {"created_at", "2026-01-01 10:00:00"}, {"read_positions", reads}, {"read_position_count", 9}};
}

// The server's readers of it: the same two, newest first once sorted.
Json readsReply() {
    // Sent out of order, with the sender as the latest reader. Sorted by time, newest first, it is
    // 7, 5, 6; without sender 7 that leaves 5 and 6. One unread member makes the total three,
    // hence "2/3 read".
    return Json{{"ok", true},
                {"conversation_type", "group"},
                {"read_by", Json::array({Json{{"user_id", 6}, {"name", "Mio"}, {"read_at", "2026-01-01 10:06:00"}},
                                         Json{{"user_id", 5}, {"name", "Ken Sato"}, {"read_at", "2026-01-01 10:07:00"}},
                                         Json{{"user_id", 7}, {"name", "Me"}, {"read_at", "2026-01-01 10:08:00"}}})},
                {"unread", Json::array({Json{{"user_id", 8}, {"name", "Rui"}}})}};
}

// A signed-in window with a root navigator and a room pushed on it; the
// server answers "message_reads".
class MessageInfoRoomTest : public ChatEngineFixture {
protected:
    // The tests compare English labels, so the language is fixed here, after the current one is
    // saved for TearDown. Requests other than message_reads get a bare ok.
    void SetUp() override {
        ChatEngineFixture::SetUp();
        signIn();
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        chatServer.setFallback([](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) == u"message_reads") return FakeResponse::json(readsReply());
            return FakeResponse::json(Json{{"ok", true}});
        });
    }
    void TearDown() override {
        // The window goes first, and the pump lets its deferred deletions run while the base
        // fixture is still set up.
        window.reset();
        testing_support::pumpEvents();
        AppLang::code().set(savedLang_);
        ChatEngineFixture::TearDown();
    }
    // Opens a room in a new window of the given width and shows it. Events are pumped before
    // returning so that the list is laid out; stripPoint needs the row's layout and rectangle.
    ChatRoomScreen *openRoom(qint64 id, int width) {
        // Assigning a new window destroys the previous one along with its navigator, so pointers
        // from an earlier call are no longer valid.
        window = std::make_unique<QWidget>();
        window->setGeometry(40, 40, width, 700);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, width, 700);
        nav->makeRoot();
        auto *room = new ChatRoomScreen(id, true);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window->show();
        testing_support::pumpEvents();
        return room;
    }
    // The sheet shown now, if any (a closed one may wait for its deletion).
    MessageInfoSheet *sheet() const {
        // The window is null before openRoom and after a reset, and then there is no sheet.
        if (window)
            for (auto *s : window->findChildren<MessageInfoSheet *>(QStringLiteral("message-info-sheet")))
                if (s->isVisible()) return s;
        return nullptr;
    }
    // Waits until a sheet is visible or, with false, until none is. Returns false if that has not
    // happened within ten seconds.
    bool waitSheet(bool shown) {
        return testing_support::pumpUntil([&] { return (sheet() != nullptr) == shown; }, std::chrono::seconds(10));
    }
    // The readers' rows as "id name", top to bottom, once the answer is in.
    QStringList rows() const {
        QStringList out;
        MessageInfoSheet *s = sheet();
        // Gives an empty list when there is no sheet or its answer never arrives, so a comparison
        // fails instead of reading missing data.
        if (!s || !testing_support::pumpUntil([&] { return s->phase() == MessageInfoSheet::Phase::loaded; })) return out;
        // The order is that of the sheet's data, and a reader without a row widget is skipped, so
        // a row that was not built shows up as a shorter list.
        for (const MessageReader &r : s->data()->readBy)
            if (auto *row = s->findChild<QWidget *>(QStringLiteral("message-info-reader-%1").arg(r.userId)))
                out << QStringLiteral("%1 %2").arg(r.userId).arg(row->findChild<QLabel *>(QStringLiteral("message-info-reader-name"))->text());
        return out;
    }
    void closeSheet() {
        ASSERT_TRUE(sheet());
        QTest::mouseClick(sheet()->findChild<QWidget *>(QStringLiteral("message-info-close")), Qt::LeftButton);
        // Closing is not immediate. Waiting here keeps a sheet on its way out from being taken for
        // the next one.
        ASSERT_TRUE(waitSheet(false));
    }
    // The centre of the message's read strip in the list's viewport.
    static QPoint stripPoint(ChatListView *view, qint64 id, QPointF offset = {}) {
        const int row = view->model()->rowOf(QStringLiteral("m:%1").arg(id));
        const BubbleLayout *l = view->layoutOf(row);
        // A row without a layout or a strip gives a null point, which callers check with isNull
        // before they click.
        if (!l || l->acc.strip.box.isEmpty()) return {};
        // The strip's box is measured from below the gap above the bubble, which is 10 pixels for
        // the first of a group and 2 otherwise. With a row top of 0 and a box centre at y 50, the
        // first of a group gives y 60.
        const int gap = view->model()->itemAt(row)->firstOfGroup ? 10 : 2;
        return view->rowRect(row).topLeft() + QPoint(0, gap) + (l->acc.strip.box.center() + offset).toPoint();
    }
    // Sends the event straight to the viewport, so it has been handled by the time this returns
    // and the real pointer does not matter.
    void move(ChatListView *view, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }

    // Owns the whole widget tree. nav is a child of it and dangles once the window is reset.
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    QString savedLang_;
};

TEST_F(MessageInfoRoomTest, AClickOnTheStripListsTheReadersOnceEachWithoutTheExcludedIds) {
    for (int width : {420, 900}) {  // the bottom sheet and the dialog
        ChatController::I().messagesFor(4)->force({Message::fromJson(readersMsg(1, 4))});
        ChatRoomScreen *room = openRoom(4, width);
        ChatListView *view = room->list();
        const QPoint at = stripPoint(view, 1);
        ASSERT_FALSE(at.isNull()) << width;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitSheet(true)) << width;
        // At 420 pixels the readers open as a bottom sheet, at 900 as a dialog. The width that
        // divides them is 560.
        EXPECT_EQ(nav->currentRouteName(), width < 560 ? QStringLiteral("sheet") : QStringLiteral("dialog"));
        EXPECT_EQ(rows(), (QStringList{QStringLiteral("5 Ken Sato"), QStringLiteral("6 Mio")})) << width << " the sender left out";
        // Two readers and one unread member from the server's answer, not the 9 that the strip
        // shows.
        EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("message-info-count"))->text(), QStringLiteral("2/3 read"));
        const RecordedRequest &asked = chatServer.requests().back();
        EXPECT_EQ(asked.queryValue(QStringLiteral("action")), QStringLiteral("message_reads"));
        EXPECT_EQ(asked.formValue(QStringLiteral("message_id")), QStringLiteral("1"));
        EXPECT_EQ(asked.formValue(QStringLiteral("ui_lang")), QStringLiteral("en"));
        // A ringed reader's face and name stand where an unringed one's do.
        AvatarRings::I().note(5, QStringLiteral("aurora"));
        testing_support::pumpEvents();
        // Both places are measured within the reader's own row, so rows at different heights can
        // be compared directly: the centre of the face and the left edge of the name.
        const auto placeOf = [&](qint64 id) {
            auto *row = sheet()->findChild<QWidget *>(QStringLiteral("message-info-reader-%1").arg(id));
            auto *face = row->findChild<QWidget *>(QStringLiteral("avatar-initials"));
            auto *name = row->findChild<QLabel *>(QStringLiteral("message-info-reader-name"));
            return std::pair(face->mapTo(row, face->rect().center()), name->mapTo(row, QPoint(0, 0)).x());
        };
        // Makes sure the ring is really there; without it the next comparison would hold for two
        // plain avatars and prove nothing.
        ASSERT_TRUE(sheet()->findChild<QWidget *>(QStringLiteral("message-info-reader-5"))->findChild<AvatarRing *>());
        EXPECT_EQ(placeOf(5), placeOf(6)) << width;
        closeSheet();
        window.reset();
        testing_support::pumpEvents();
    }
}

TEST_F(MessageInfoRoomTest, TheSheetGrowsToItsReadersOnceTheyArrive) {
    for (int width : {420, 900}) {
        ChatController::I().messagesFor(4)->force({Message::fromJson(readersMsg(1, 4))});
        ChatRoomScreen *room = openRoom(4, width);
        ChatListView *view = room->list();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, stripPoint(view, 1));
        ASSERT_TRUE(waitSheet(true)) << width;
        // rows() returns only when the answer is in, so the heights below are measured with the
        // readers in place and not while the sheet is still loading.
        ASSERT_EQ(rows().size(), 2) << width;
        auto *inner = sheet()->findChild<QScrollArea *>();
        ASSERT_TRUE(inner);
        // A few rows fit in a 700-high window: all of them show, without scrolling.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return inner->viewport()->height() >= inner->widget()->sizeHint().height(); }))
            << width << ": " << inner->viewport()->height() << " of " << inner->widget()->sizeHint().height();
        // Together with the wait above this bounds the height on both sides: for rows that need
        // 200 pixels the viewport must be between 200 and 208.
        EXPECT_LE(inner->viewport()->height(), inner->widget()->sizeHint().height() + 8) << width << ": no empty space below";
        closeSheet();
    }
}

TEST_F(MessageInfoRoomTest, AnAlbumsStripListsTheReadersOfItsMessage) {
    Json photo = readersMsg(2, 4);
    photo["attachment_url"] = "/f/a.jpg";
    photo["attachment_name"] = "a.jpg";
    ChatController::I().messagesFor(4)->force({Message::fromJson(photo)});
    ChatRoomScreen *room = openRoom(4, 900);
    auto *albums = room->findChild<AlbumRoom *>(QStringLiteral("chat-room-albums"));
    ASSERT_TRUE(albums);
    // The item and the hit are made by hand and given to the album handler directly, so no album
    // has to be laid out or clicked.
    ChatListItem item;
    item.key = QStringLiteral("album:m:2");
    item.message = Message::fromJson(photo);
    item.album = {item.message, item.message};
    BubbleHit hit;
    hit.albumAction = QStringLiteral("reads");
    // Picks the second picture. Both entries hold the same message, so the readers asked for are
    // those of message 2.
    hit.albumIndex = 1;
    albums->handle(item, hit);
    ASSERT_TRUE(waitSheet(true));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("5 Ken Sato"), QStringLiteral("6 Mio")}));
    closeSheet();
}

TEST_F(MessageInfoRoomTest, TheStripIsOneButtonForAssistiveTechnologyThatShowsTheReaders) {
    ChatController::I().messagesFor(4)->force({Message::fromJson(readersMsg(1, 4))});
    ChatRoomScreen *room = openRoom(4, 900);
    ChatListView *view = room->list();
    const QPoint at = stripPoint(view, 1);
    ASSERT_FALSE(at.isNull());
    QAccessibleInterface *viewport = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_TRUE(viewport);
    QAccessibleInterface *strip = nullptr;
    // The loop goes on to the end and keeps the last button it meets. The index check further down
    // then requires that button to be the very last child.
    for (int i = 0; i < viewport->childCount(); ++i)
        if (QAccessibleInterface *c = viewport->child(i); c && c->role() == QAccessible::Button) strip = c;
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("Read by 9"));
    EXPECT_EQ(viewport->indexOfChild(strip), viewport->childCount() - 1);
    // Accessible rectangles are in screen coordinates, so the viewport point is mapped to the
    // screen before it is compared.
    EXPECT_TRUE(strip->rect().contains(view->viewport()->mapToGlobal(at)));
    EXPECT_EQ(viewport->childAt(view->viewport()->mapToGlobal(at).x(), view->viewport()->mapToGlobal(at).y()), strip);
    // The same interface object must answer in the new language, so its name is worked out when
    // asked for and not stored. English is put back before the sheet opens.
    AppLang::code().set(QStringLiteral("ja"));
    view->invalidateAll();
    EXPECT_EQ(strip->text(QAccessible::Name), QStringLiteral("既読 9"));
    AppLang::code().set(QStringLiteral("en"));
    view->invalidateAll();
    ASSERT_TRUE(strip->actionInterface());
    // Presses the button as a screen reader would, without any mouse event, and must end at the
    // same sheet.
    strip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitSheet(true));
    EXPECT_EQ(rows().size(), 2);
    closeSheet();
}

TEST_F(MessageInfoRoomTest, TheStripIsHighlightedUnderThePointerAndDarkerWhilePressed) {
    ChatController::I().messagesFor(4)->force({Message::fromJson(readersMsg(1, 4))});
    ChatRoomScreen *room = openRoom(4, 900);
    ChatListView *view = room->list();
    const int row = view->model()->rowOf(QStringLiteral("m:1"));
    // Copied, so that it does not depend on the list keeping this layout while the strip is
    // repainted.
    const ReadPositionStrip strip = view->layoutOf(row)->acc.strip;
    const QPoint at = stripPoint(view, 1);
    ASSERT_FALSE(at.isNull());
    // A point of the button above its avatars.
    const QPoint pad = stripPoint(view, 1, QPointF(0, strip.box.top() + 1.5 - strip.box.center().y()));
    // Grabs the viewport anew on each call, so it shows the current state. The sampled point is
    // 1.5 below the top of the strip: with a top of 100 and a centre of 112 the offset is -10.5.
    // It is used as an image pixel as it stands, which fits a device pixel ratio of 1.
    const auto shade = [&] { return view->viewport()->grab().toImage().pixelColor(pad); };
    const QColor plain = shade();

    move(view, at);
    EXPECT_EQ(view->accessories().highlighted(), QStringLiteral("m:1"));
    const QColor hovered = shade();
    EXPECT_LT(hovered.lightness(), plain.lightness());
    // Press and release are sent apart so that the pressed state can be seen in between. Lightness
    // has to fall twice, from plain to hovered to pressed.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(view->accessories().highlightPressed());
    EXPECT_LT(shade().lightness(), hovered.lightness());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(view->accessories().highlightPressed());
    ASSERT_TRUE(waitSheet(true));
    closeSheet();

    // Off the strip, and out of the list: no highlight.
    move(view, at + QPoint(0, -60));
    EXPECT_TRUE(view->accessories().highlighted().isEmpty());
    // Back onto the strip first, so that the leave event has a highlight to clear.
    move(view, at);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view->viewport(), &leave);
    EXPECT_TRUE(view->accessories().highlighted().isEmpty());
    // Exactly the colour sampled at the start, so neither the hover nor the press leaves a trace.
    EXPECT_EQ(shade(), plain);
}

} // namespace
} // namespace zelto::test
