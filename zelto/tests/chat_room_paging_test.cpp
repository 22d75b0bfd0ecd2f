/*
 * These tests drive a chat room over a list staged in the shared chat engine and a fake server,
 * and check what scrolling does to both. Offset 0 is the newest end and the largest offset the
 * oldest, where an older page is requested. The engine, the desktop pane and the saved offsets
 * outlive a single room, so what one room leaves there can be read after it is gone. The picture
 * test stands apart: it checks which image requests carry the sign-in header.
 */
#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/core/attachment_bundle.h"
#include "zelto/screens/chat_room/chat_room_images.h"


namespace zelto::test {
namespace {

// The id doubles as minutes and seconds after ten o'clock, so a higher id is a later message: 75
// gives 10:01:15. All times fall on one day, which is why the lists built from these messages have
// a single day label. Ids must stay below 3600, or the minutes pass 59.
Json pagedMsg(qint64 id) {
    return {{"id", id}, {"body", "line " + std::to_string(id)}, {"sender_id", 9},
            {"created_at", QStringLiteral("2026-01-01 10:%1:%2").arg(id / 60, 2, 10, QLatin1Char('0')).arg(id % 60, 2, 10, QLatin1Char('0')).toStdString()}};
}

class ChatRoomPagingTest : public ChatEngineFixture {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        signIn();
    }
    void TearDown() override {
        ChatEngineFixture::TearDown();
    }
    // Messages 31 to 60 on screen, 1 to 30 waiting on the server as the last older page.
    void stageOlderPage(std::chrono::milliseconds delay = {}) {
        // The list on screen is forced into the engine before a room exists, and the history flag
        // is set by hand because no server reply has set it yet. The staged reply then carries
        // has_more_history as false, so loading that one page also ends the paging.
        auto &engine = ChatController::I();
        QList<Message> shown;
        for (qint64 id = 31; id <= 60; ++id) shown << Message::fromJson(pagedMsg(id), 4);
        engine.messagesFor(4)->force(shown);
        engine.moreHistory.insert(4, true);
        Json older = Json::array();
        for (qint64 id = 1; id <= 30; ++id) older.push_back(pagedMsg(id));
        FakeResponse page = FakeResponse::json(Json{{"ok", true}, {"messages", older}, {"has_more_history", false}});
        page.delay = delay;
        chatServer.on("POST", "modules/chat/api", page);
    }
    int olderRequests() const {
        // Each comparison adds 0 or 1, so other actions posted to the same endpoint are left out
        // of the count.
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
    // A new room starts at the newest end, which counts as not being away.
    EXPECT_EQ(view->offset(), 0);
    EXPECT_FALSE(engine.isAwayFromEnd(4));

    // An offset of 100 is away from the newest end but still short of the oldest one, so it
    // changes the engine's state without asking for a page.
    view->setOffset(100);
    EXPECT_TRUE(engine.isAwayFromEnd(4));
    EXPECT_EQ(olderRequests(), 0);

    view->setOffset(view->maxOffset());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->model()->rowCount() == 61; }));  // 60 and one day label
    EXPECT_EQ(olderRequests(), 1);
    testing_support::pumpEvents();
    EXPECT_FALSE(engine.hasMoreHistory(4));
    EXPECT_FALSE(room.loadingOlder());

    // One step back and forward makes this a real arrival at the oldest end. Setting the same
    // offset again might not count as a scroll, and the check below would then prove nothing.
    view->setOffset(view->maxOffset() - 1);
    view->setOffset(view->maxOffset());
    testing_support::pumpEvents();
    EXPECT_EQ(olderRequests(), 1);  // the server said there is no more

    view->setOffset(0);
    EXPECT_FALSE(engine.isAwayFromEnd(4));
}

// Immediate and with the page answered a second later on the fake clock.
class ChatRoomPagingTimingTest : public ChatRoomPagingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ChatRoomPagingTimingTest, TheRowsInViewStayWhenOlderHistoryArrives) {
    const bool delayed = GetParam();
    stageOlderPage(delayed ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(0));
    ChatRoomScreen room(4, true);
    room.resize(320, 360);
    room.show();
    auto *view = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 0; }));
    view->setOffset(view->maxOffset());
    // One fixed point of the viewport is the probe. The key and rectangle of the row under it are
    // taken before the event loop runs again, so before the page can arrive. Comparing both
    // afterwards catches a different row at that point as well as the same row shifted by some
    // pixels.
    const QPoint top(view->viewport()->width() / 2, view->viewport()->height() - 30);
    ASSERT_GE(view->rowAt(top), 0);
    const QString topKey = view->model()->itemAt(view->rowAt(top))->key;
    const QRect topRect = view->rowRect(view->rowAt(top));
    if (delayed) {
        // The page is asked for, and waits on the clock.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return olderRequests() == 1; }));
        EXPECT_TRUE(room.loadingOlder());
        EXPECT_EQ(view->model()->itemAt(view->rowAt(top))->key, topKey);  // the loading row comes above
        // This matches the delay given to the staged page, so the reply is due now and not before.
        advance(std::chrono::milliseconds(1000));
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return view->model()->rowCount() == 61; }));  // 60 and one day label
    EXPECT_EQ(olderRequests(), 1);
    testing_support::pumpEvents();
    // The rows in view stay where they were, with the older rows above them.
    ASSERT_GE(view->rowAt(top), 0);
    EXPECT_EQ(view->model()->itemAt(view->rowAt(top))->key, topKey);
    EXPECT_EQ(view->rowRect(view->rowAt(top)), topRect);
}

INSTANTIATE_TEST_SUITE_P(Timing, ChatRoomPagingTimingTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

TEST_F(ChatRoomPagingTest, BackAtTheNewestEndTheFocusedPanelsAttentionMarkGoes) {
    // Leaving the newest end and coming back clears a conversation's attention mark only if the
    // room is embedded and its conversation has the focus. The three cases change one of these
    // conditions at a time.
    auto &engine = ChatController::I();
    QList<Message> shown;
    for (qint64 id = 1; id <= 40; ++id) shown << Message::fromJson(pagedMsg(id), 4);
    engine.messagesFor(4)->force(shown);
    // A failed ASSERT returns from the test at once, so the shared pane is cleared by a destructor
    // instead of a last statement. It is declared outside the loop and therefore runs after each
    // room has been destroyed.
    struct PaneReset {
        ~PaneReset() { DesktopPane::I().clear(); }
    } paneReset;
    struct Case {
        const char *name;
        bool embedded;
        qint64 focused;
        bool cleared;
    };
    const Case cases[] = {
        {"the focused panel's room", true, 4, true},
        {"a room beside the focused panel", true, 5, false},
        {"a pushed room", false, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto &pane = DesktopPane::I();
        pane.clear();
        // Two panels must fit, since the second case opens conversation 5 beside 4 to take the
        // focus away from it.
        pane.setCapacity(2);
        pane.open(4);
        if (c.focused != 4) {
            ASSERT_EQ(pane.openBeside(c.focused), std::nullopt);
        }
        ASSERT_EQ(pane.focused(), std::optional<qint64>(c.focused));
        ChatRoomScreen room(4, c.embedded);
        room.resize(320, 360);
        room.show();
        auto *view = room.list();
        // The range must exceed 300 for the next offset to be reached in full.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 300; }));
        view->setOffset(300);
        // The marks are set while the view is away from the end, so the later return to 0 is what
        // can clear them. Going from 300 to 100 first shows that scrolling towards the end is not
        // enough.
        pane.attention().set({{4, 2}, {5, 1}});
        view->setOffset(100);  // still away from the end
        EXPECT_EQ(pane.attention().value().value(4), 2);
        view->setOffset(0);
        EXPECT_EQ(pane.attention().value().contains(4), !c.cleared);
        EXPECT_EQ(pane.attention().value().value(5), 1);  // another conversation's mark stays
    }
}

TEST_F(ChatRoomPagingTest, TheChatHeadersGoOnlyWithANotificationPhotosOwnAddress) {
    const QString backOffice = baseOf(revaveServer, "127.0.0.1");
    // Builds a notification message with a photo on the back office and asks for the access that
    // user 7 gets to it. The result may be empty, hence the check before the addresses are used.
    const auto photoAccess = [&](qint64 id) {
        const Message m = Message::fromJson(Json{{"id", id}, {"source", "notification"}, {"attachment_mime", "image/jpeg"},
                                                 {"attachment_url", (backOffice + QStringLiteral("notification_object_media.php?id=%1").arg(id)).toStdString()}}, 4);
        return notificationPhotoAccess(m, 7);
    };
    const auto first = photoAccess(12), second = photoAccess(13);
    ASSERT_TRUE(first && second);
    struct Case {
        const char *name;
        QString url;
        bool withAuth;
        FakeServer *server;
        bool headers;
    };
    // The header is expected only when the caller asks for it and the address is one an access
    // handed out. Rows three and four ask for it with other addresses on the same server, so
    // neither the host nor the request alone is enough.
    const Case cases[] = {
        {"the access's own address", first->thumbnailUrl, true, &revaveServer, true},
        {"the access's address, not asked for", second->thumbnailUrl, false, &revaveServer, false},
        {"the photo's own back-office address", backOffice + QStringLiteral("notification_object_media.php?id=14"), true, &revaveServer, false},
        {"another kind on the same endpoint", backOffice + QStringLiteral("api/mobile/chat_media.php?kind=file&message_id=15"), true, &revaveServer, false},
        {"a chat picture", baseOf(chatServer, "localhost") + QStringLiteral("a/16.png"), false, &chatServer, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests of the case before are dropped and the loader is new, so the single request
        // counted below belongs to this address.
        c.server->clearRequests();
        ChatRoomImages images;
        images.picture(c.url, QSize(40, 40), ImageFit::Cover, c.withAuth);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return images.loading() == 0; }));
        ASSERT_EQ(c.server->requests().size(), 1u);
        EXPECT_EQ(c.server->requests()[0].header("Authorization"), c.headers ? QByteArray("Bearer tok-1") : QByteArray());
    }

    // A photo card loads a notification photo from its access, asking for the headers; another photo does not.
    BubbleParams params;
    params.meId = 7;
    params.message = Message::fromJson(Json{{"id", 12}, {"source", "qeli-humanize:1"}, {"attachment_mime", "image/jpeg"},
                                            {"attachment_url", (backOffice + QStringLiteral("notification_object_media.php?id=12")).toStdString()}}, 4);
    // The card's picture and its open address must both equal the access's address, because the
    // stored attachment address would be loaded without the header.
    BubbleLayout card = MessageBubble::layout(params, 600, 800);
    EXPECT_EQ(card.imageUrl, first->thumbnailUrl);
    EXPECT_TRUE(card.imageFullUrl.isEmpty());
    EXPECT_TRUE(card.imageAuth);
    EXPECT_EQ(card.openUrl, first->thumbnailUrl);
    params.message = Message::fromJson(Json{{"id", 20}, {"attachment_mime", "image/jpeg"}, {"attachment_url", "a/20.png"}}, 4);
    card = MessageBubble::layout(params, 600, 800);
    EXPECT_FALSE(card.imageUrl.isEmpty());
    EXPECT_FALSE(card.imageAuth);
}

TEST_F(ChatRoomPagingTest, APushedRoomReportsNothingAndASecondRoomStartsAtTheSavedOffset) {
    auto &engine = ChatController::I();
    QList<Message> shown;
    for (qint64 id = 1; id <= 40; ++id) shown << Message::fromJson(pagedMsg(id), 4);
    engine.messagesFor(4)->force(shown);
    // The inner scope destroys the first room before the engine's saved offset is read. The value
    // is taken back from the view, not assumed to be 300, so the comparison holds for the offset
    // really reached.
    qreal saved = 0;
    {
        ChatRoomScreen room(4);
        room.resize(320, 360);
        room.show();
        auto *view = room.findChild<ChatListView *>(QStringLiteral("chat-room-messages"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view->maxOffset() > 300; }));
        view->setOffset(300);
        saved = view->offset();
        // The same scroll in an embedded room would be reported as away from the end.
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
