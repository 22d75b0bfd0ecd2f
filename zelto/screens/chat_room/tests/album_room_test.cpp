/*
 * Drives a real chat room whose messages form two albums, one of photos and one of files, and
 * checks what clicks, menus, read marks and decoding do there. A test finds a box in the album's
 * layout, clicks that point in the list, waits until the viewer, sheet or page appears, and then
 * reads the outcome from the recorded requests, the engine or the navigator. The fixture puts the
 * messages into the engine before it creates the room and stubs the conversation sync. Menu and
 * reader callbacks are swapped for recorders where the target of an action matters.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/photo_edit_pool.h"
#include "zelto/screens/album_viewer.h"
#include "zelto/screens/album_viewer_room.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_images.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/forward_sheet.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/selection_header.h"
#include "zelto/widgets/album_bubble.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <tuple>

namespace zelto::test {
namespace {

using testing_support::await;

// Three photos of Rui within a minute (one album), then two files of his ten minutes later (another).
Message albumRoomMsg(qint64 id, const char *time, Json extra = Json::object()) {
    // The defaults describe a photo without text, with its address and name made from the id: 21
    // gives "/f/21.jpg" and "21.jpg".
    Json m = {{"id", id}, {"conversation_id", 5}, {"sender_id", 3}, {"sender_name", "Rui"}, {"body", ""},
              {"created_at", std::string("2026-03-04 ") + time}, {"attachment_url", "/f/" + std::to_string(id) + ".jpg"},
              {"attachment_name", std::to_string(id) + ".jpg"}, {"attachment_mime", "image/jpeg"}, {"attachment_kind", "image"}};
    // Keys of `extra` replace the defaults, so a body of "ok" with an empty attachment_url turns
    // the photo into a plain text message.
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m, 5);
}

QList<Message> albumRoomMessages() {
    // Only this file carries attachment_preview, which is what separates it from the .bin file
    // when the rows are opened.
    const Json docx = {{"attachment_url", "/f/31.docx"}, {"attachment_name", "plan.docx"}, {"attachment_preview", "pdf"},
                       {"attachment_mime", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
                       {"attachment_kind", "file"}};
    const Json bin = {{"attachment_url", "/f/32.bin"}, {"attachment_name", "data.bin"},
                      {"attachment_mime", "application/octet-stream"}, {"attachment_kind", "file"}};
    return {albumRoomMsg(21, "10:00:00"), albumRoomMsg(22, "10:00:30"), albumRoomMsg(23, "10:01:00"),
            albumRoomMsg(31, "10:10:00", docx), albumRoomMsg(32, "10:10:30", bin)};
}

// A scripted menu result; no id means the menu was left without a choice. The id is taken by value
// so that the coroutine holds its own copy.
QCoro::Task<MessageMenuChoice> albumRoomChoice(std::optional<QString> id) {
    MessageMenuChoice c;
    c.id = std::move(id);
    co_return c;
}

// Opens room 5 on a navigator of 560 by 900, with conversation 9 as the target for forwards.
// `room` belongs to the navigator and is gone once navHolder is reset. Each test starts with the
// two albums in place, and one that needs other messages forces them in and pumps events.
class AlbumRoomTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        MediaAutoDownload::I().resetForTesting();
        ChatController::I().resetForTesting();
        // A sync that does nothing leaves the forced messages as they are when the room opens.
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        ChatController::I().conversations.force(
            {Conversation::fromJson(Json{{"id", 5}, {"type", "group"}, {"name", "Equipe"}, {"is_participant", true}}),
             Conversation::fromJson(Json{{"id", 9}, {"type", "group"}, {"name", "Destino"}, {"is_participant", true}})});
        ChatController::I().messagesFor(5)->force(albumRoomMessages());
        // Accepts whatever no test scripted, forwards included. A photo request would get this
        // JSON too, so the tests work with layout boxes and not with pictures, except the decoding
        // test, which sets its own fallback.
        chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
        navHolder = std::make_unique<framework::Navigator>();
        navHolder->resize(560, 900);
        // A plain page lies at the bottom, so the room is pushed above it as it would be in use.
        framework::detach(nav().push(new QWidget));
        room = new ChatRoomScreen(5);
        framework::detach(nav().push(room, QStringLiteral("room")));
        nav().show();
        testing_support::pumpEvents();
    }
    void TearDown() override {
        // The room is destroyed before the engine is reset, so its widgets do not react to the
        // messages and conversations being cleared.
        navHolder.reset();
        testing_support::pumpEvents();
        ChatController::I().resetForTesting();
        MediaAutoDownload::I().resetForTesting();
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }

    // Where a box of the album row `key` sits in the list's viewport.
    QPoint at(const QString &key, const std::function<QRectF(const AlbumLayout &)> &box) {
        // The layout's boxes are relative to the bubble, so the row's corner and the gap above the
        // bubble are added. For a row at (0, 100) that starts a group, a box centred at (60, 40)
        // gives the point (60, 150).
        ChatListView *list = room->list();
        const int row = list->model()->rowOf(key);
        EXPECT_GE(row, 0) << key.toStdString();
        const BubbleLayout *l = list->layoutOf(row);
        // A missing album is recorded as a failure and gives the point (0, 0), so the calling test
        // goes on with a click that hits no intended box.
        if (!l || !l->album) {
            ADD_FAILURE() << "no album at " << key.toStdString();
            return {};
        }
        const QRect r = list->rowRect(row);
        // The gap above the bubble, larger where a new group begins. It has to match what the list
        // leaves there, or the clicks land beside their boxes.
        const int top = list->model()->itemAt(row)->firstOfGroup ? 10 : 2;
        return (QPointF(r.topLeft()) + QPointF(0, top) + box(*l->album).center()).toPoint();
    }
    void click(QPoint p) { QTest::mouseClick(room->list()->viewport(), Qt::LeftButton, {}, p); }

    // The forward sheet shown now, or nullptr.
    static ForwardSheet *sheet() {
        // The sheet can lie inside another widget, so all widgets are searched and not only the
        // windows. A hidden sheet that is still waiting to be deleted does not count.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *s = qobject_cast<ForwardSheet *>(w); s && s->isVisible()) return s;
        return nullptr;
    }
    // Picks conversation 9 in the sheet that opens.
    static void pickDestino() {
        // A failure here leaves only this helper, and the test that called it then runs into its
        // own wait for the forwards.
        ASSERT_TRUE(testing_support::pumpUntil([] { return sheet() != nullptr; }));
        QWidget *row = sheet()->findChild<QWidget *>(QStringLiteral("forward-row-9"));
        ASSERT_TRUE(row);
        // One click on the row is enough to forward; there is no button to confirm.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    // The message ids of the forward requests the server received, in order.
    QStringList forwarded() const {
        QStringList ids;
        // Other requests of the room are skipped, so the result holds forwards alone. The target
        // conversation is checked along the way, on each call.
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == u"forward_message") {
                EXPECT_EQ(r.formValue(QStringLiteral("conversation_id")), QStringLiteral("9"));
                ids << r.formValue(QStringLiteral("message_id"));
            }
        return ids;
    }
    // Null unless the viewer is the page in front, so the tests also use it to ask whether the
    // viewer is open.
    AlbumViewerScreen *viewer() const { return qobject_cast<AlbumViewerScreen *>(nav().currentPage()); }
    // Null while no viewer is in front, so wait for the viewer before using the result.
    QToolButton *bar(const char *name) const {
        return viewer() ? viewer()->findChild<QToolButton *>(QString::fromLatin1(name)) : nullptr;
    }
    AlbumRoom *albums() const { return room->findChild<AlbumRoom *>(QStringLiteral("chat-room-albums")); }
    MessageActions &actions() const { return *room->roomActions()->actions(); }

    // An album's key is its kind followed by its message ids in order. It changes with the ids in
    // albumRoomMessages(), and the lookups then find no row.
    static inline const QString kPhotos = QStringLiteral("album-media-21,22,23");
    static inline const QString kDocs = QStringLiteral("album-doc-31,32");
    framework::Navigator &nav() const { return *navHolder; }
    std::unique_ptr<framework::Navigator> navHolder;
    ChatRoomScreen *room = nullptr;
    QString saved;
};

TEST_F(AlbumRoomTest, ForwardAllAndTheViewersForwardGoThroughTheSheetToTheEngine) {
    // "Forward all": one sheet, then one request per message in album order.
    click(at(kPhotos, [](const AlbumLayout &a) { return a.forwardAll; }));
    pickDestino();
    // This counts requests of all kinds, so the next wait checks that three of them are forwards.
    ASSERT_TRUE(chatServer.waitForRequests(3));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return forwarded().size() == 3; }));
    EXPECT_EQ(forwarded(), (QStringList{"21", "22", "23"}));

    // A tile opens the viewer at that tile; its forward sends that message and leaves it open.
    chatServer.clearRequests();
    click(at(kPhotos, [](const AlbumLayout &a) { return a.tiles[1].rect; }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return viewer() != nullptr; }));
    // Positions start at 0, so the second tile is index 1 and message 22 is the one forwarded
    // below.
    EXPECT_EQ(viewer()->index(), 1);
    EXPECT_EQ(nav().currentRouteName(), QStringLiteral("album"));
    bar("album-viewer-forward")->click();
    pickDestino();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return forwarded().size() == 1; }));
    EXPECT_EQ(forwarded(), QStringList{"22"});
    // The viewer is still the front page after its sheet has closed.
    EXPECT_TRUE(viewer());

    // Dismissing the sheet forwards nothing.
    chatServer.clearRequests();
    bar("album-viewer-forward")->click();
    ASSERT_TRUE(testing_support::pumpUntil([] { return sheet() != nullptr; }));
    auto *close = sheet()->findChild<QWidget *>(QStringLiteral("forward-close"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    ASSERT_TRUE(testing_support::pumpUntil([] { return sheet() == nullptr; }));
    // Runs what closing the sheet left pending, so a forward sent by mistake would be recorded
    // before the check.
    testing_support::pumpEvents();
    EXPECT_TRUE(forwarded().isEmpty());
}

// Follows a reply from the third photo: the viewer closes, then the room gets the reply target and
// shows its chip.
TEST_F(AlbumRoomTest, ReplyFromTheViewerClosesItAndShowsTheReplyInTheComposer) {
    click(at(kPhotos, [](const AlbumLayout &a) { return a.tiles[2].rect; }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return viewer() != nullptr; }));
    auto *chip = room->findChild<QWidget *>(QStringLiteral("reply-chip"));
    ASSERT_TRUE(chip);
    // The chip exists from the start and is only hidden, so its visibility is compared and not its
    // presence.
    EXPECT_FALSE(chip->isVisibleTo(room));
    // The reply starts only once the viewer has gone.
    QList<bool> viewerGone;
    // Notes at the moment of the signal whether the viewer has left the front. Looking afterwards
    // could not tell which came first, and the single entry expected below also shows that the
    // signal came once.
    QObject::connect(&actions(), &MessageActions::replied, [&](const Message &) { viewerGone << (viewer() == nullptr); });
    bar("album-viewer-reply")->click();
    testing_support::pumpEvents();
    EXPECT_EQ(nav().currentPage(), room);
    EXPECT_EQ(viewerGone, QList<bool>{true});
    // Reply targets are kept by conversation id, so 5 is the room and 23 the message of the third
    // tile.
    EXPECT_EQ(ChatController::I().replyTargets.value(5).id, 23);
    EXPECT_TRUE(chip->isVisibleTo(room));
}

// Swaps the menu for a recorder, so the test sees which message each way in asks about and decides
// what is chosen. A tile and the viewer must name their single message, not the album's first one
// or the album as a whole.
TEST_F(AlbumRoomTest, TheActionsOfATileAndOfTheViewerOpenThatMessagesMenu) {
    struct Opened {
        qint64 id;
        int albumSize;
    };
    QList<Opened> opened;
    // Read by reference in the recorder, so a later case changes the answer without installing the
    // route again. It starts empty, so the right click ends without an action.
    std::optional<QString> choose;
    actions().routes.menu = [&](Message m, MessageMenuContext ctx) {
        opened << Opened{m.id, ctx.albumSize};
        return albumRoomChoice(choose);
    };
    // Right click on a tile: that tile's message, with the album around it.
    const QPoint tile = at(kPhotos, [](const AlbumLayout &a) { return a.tiles[1].rect; });
    // The event needs the same point twice, once in the viewport's coordinates and once on the
    // screen.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, tile, room->list()->viewport()->mapToGlobal(tile));
    QCoreApplication::sendEvent(room->list()->viewport(), &menu);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].id, 22);
    EXPECT_EQ(opened[0].albumSize, 3);

    // The viewer's more button: the page's message; forward and the rest leave the viewer open.
    struct Case {
        const char *id;
        bool closes;
    };
    for (const Case c : {Case{"info", false}, Case{"reply", true}, Case{"select", true}}) {
        // A selection splits the album into single rows, and at() would then find no album to
        // click. Clearing it first keeps each pass independent of the one before.
        actions().clearSelection();
        ChatController::I().replyTargets.clear();
        choose = QString::fromLatin1(c.id);
        click(at(kPhotos, [](const AlbumLayout &a) { return a.tiles[0].rect; }));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return viewer() != nullptr; })) << c.id;
        // The list of opened menus grows over the whole test, so each pass waits for one more
        // entry than it started with.
        const qsizetype before = opened.size();
        // A stub for the info page, so choosing "info" opens nothing over the viewer and the check
        // on the viewer stays meaningful.
        actions().routes.info = [](Message, std::optional<bool>) -> QCoro::Task<void> { co_return; };
        bar("album-viewer-more")->click();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return opened.size() == before + 1; })) << c.id;
        testing_support::pumpEvents();
        EXPECT_EQ(opened.back().id, 21) << c.id;
        EXPECT_EQ(viewer() == nullptr, c.closes) << c.id;
        if (QLatin1String(c.id) == u"reply") {
            EXPECT_EQ(ChatController::I().replyTargets.value(5).id, 21);
        }
        if (QLatin1String(c.id) == u"select") {
            // Only the page's message is selected, not the three photos of the album.
            EXPECT_EQ(actions().selectedIds(), QSet<qint64>{21});
            // While selecting the album's messages stand alone.
            EXPECT_LT(room->list()->model()->rowOf(kPhotos), 0);
            EXPECT_GE(room->list()->model()->rowOf(QStringLiteral("m:21")), 0);
        }
        // After "info" the viewer is still open and would cover the tile that the next pass
        // clicks.
        if (viewer()) viewer()->close();
        testing_support::pumpEvents();
    }
}

// Changes the room to a direct one and gives two messages the same reader, one inside the album
// and one alone. It then reaches the album's read strip by mouse, by accessibility action and by
// long press.
TEST_F(AlbumRoomTest, InADirectRoomAlbumsShowWhoReadThemAndSingleMessagesDoNot) {
    const Json read = {{"read_positions", {{{"user_id", 7}, {"name", "Eri"}}}}};
    QList<Message> messages = albumRoomMessages();
    // Only the middle photo has a reader, so an answer of 22 cannot come from simply taking the
    // album's first or last message.
    messages[1] = albumRoomMsg(22, "10:00:30", read);
    messages << albumRoomMsg(40, "10:20:00", {{"body", "ok"}, {"attachment_url", ""}, {"read_positions", read["read_positions"]}});
    // Replaces the fixture's group conversation under the same id, so the open room turns into a
    // direct one without being created again.
    ChatController::I().conversations.force({Conversation::fromJson(Json{{"id", 5}, {"type", "direct"}, {"is_participant", true}})});
    ChatController::I().messagesFor(5)->force(messages);
    testing_support::pumpEvents();
    ChatListView *list = room->list();
    // Asks the list for the settings it would draw a row with. A missing row fails the check and
    // gives default settings, so no null item is read.
    const auto params = [&](const QString &key) {
        const int row = list->model()->rowOf(key);
        EXPECT_GE(row, 0) << key.toStdString();
        return row < 0 ? BubbleParams{} : list->paramsFor(*list->model()->itemAt(row));
    };
    EXPECT_TRUE(params(kPhotos).showPositions);
    // Message 40 has a reader too, so the difference comes from its standing alone and not from
    // missing data.
    EXPECT_FALSE(params(QStringLiteral("m:40")).showPositions);

    QList<qint64> shown;
    // Replaces the album's handler, so a click on the strip records the message and does not open
    // the readers.
    albums()->onShowReads = [&](const Message &m) { shown << m.id; };
    // The strip belongs to the row's accessories and not to the album, so its box is read from the
    // same row's layout. at() then adds the same offsets as for a tile.
    const QPoint strip = at(kPhotos, [&](const AlbumLayout &) {
        const BubbleLayout *l = list->layoutOf(list->model()->rowOf(kPhotos));
        return l->acc.strip.box;
    });
    click(strip);
    EXPECT_EQ(shown, QList<qint64>{22});

    // Pressed by assistive technology, the strip shows the readers of the same message.
    QObject::disconnect(&list->accessories(), &BubbleAccessoryRows::showReadsRequested, room, nullptr);
    // With the room's own connection removed above, this recorder is the only receiver the test
    // leaves for the signal in the room's name.
    QObject::connect(&list->accessories(), &BubbleAccessoryRows::showReadsRequested, room, [&](const Message &m) { shown << m.id; });
    QAccessibleInterface *viewport = QAccessible::queryAccessibleInterface(list->viewport());
    ASSERT_TRUE(viewport);
    const QPoint global = list->viewport()->mapToGlobal(strip);
    // childAt() takes screen coordinates, unlike the clicks, which use the viewport's.
    QAccessibleInterface *node = viewport->childAt(global.x(), global.y());
    ASSERT_TRUE(node && node->actionInterface());
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Read by 1"));
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The list was not cleared after the click, so the second 22 is the one entry added by the
    // press action.
    EXPECT_EQ(shown, (QList<qint64>{22, 22}));

    // A long press on the strip opens no message actions (nor the readers); on a tile it opens that tile's.
    QList<qint64> menus;
    // Records the message and answers with no choice, so each long press ends without a further
    // action.
    actions().routes.menu = [&](Message m, MessageMenuContext) {
        menus << m.id;
        return albumRoomChoice(std::nullopt);
    };
    struct Case {
        const char *where;
        QPoint point;
        QList<qint64> menus;
    };
    // Both points are computed before the first press, while the album has its normal layout. Tile
    // index 2 is message 23.
    const Case cases[] = {
        {"the strip", strip, {}},
        {"a tile", at(kPhotos, [](const AlbumLayout &a) { return a.tiles[2].rect; }), {23}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        menus.clear();
        shown.clear();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, c.point);
        // Moves time on by the length of a long press while the button is still down, so the
        // release comes after the menu had its chance to open.
        advance(ChatListView::kLongPress);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, c.point);
        testing_support::pumpEvents();
        EXPECT_EQ(menus, c.menus);
        // The release after a long press must not count as a click, which on the strip would have
        // shown the readers.
        EXPECT_TRUE(shown.isEmpty());
    }
}

// Clicks both file rows near their left edge, at 22 by 12 pixels from the corner, and tells the
// two ways of opening apart by the route name. The wrapped handler shows whether the attachment
// viewer was asked for.
TEST_F(AlbumRoomTest, FileRowsOpenInTheChatOrInTheAttachmentViewer) {
    QList<qint64> fallbacks;
    // The original handler is kept and called from the recorder, because the second half of the
    // test needs the viewer to open for real.
    AlbumRoom::MessageFn viewerOpen = albums()->onOpen;
    albums()->onOpen = [&](const Message &m) {
        fallbacks << m.id;
        viewerOpen(m);
    };
    // A document the server prepared a preview of opens on the preview screen.
    click(at(kDocs, [](const AlbumLayout &a) { return QRectF(a.docs[0].rect.topLeft() + QPointF(20, 10), QSizeF(4, 4)); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return nav().currentRouteName() == u"attachment_preview"; }));
    // Message 31 has a prepared preview, so the room must show it without calling the fallback at
    // all.
    EXPECT_TRUE(fallbacks.isEmpty());
    // The preview has to go first, since it covers the list that the next click is meant for.
    nav().pop();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return nav().currentPage() == room; }));
    // Any other file falls back to the attachment viewer.
    click(at(kDocs, [](const AlbumLayout &a) { return QRectF(a.docs[1].rect.topLeft() + QPointF(20, 10), QSizeF(4, 4)); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return nav().currentRouteName() == u"attachment"; }));
    EXPECT_EQ(fallbacks, QList<qint64>{32});
}

// Every picture decoded while a test watches: stored size, decoded size, on the UI thread.
struct AlbumDecodeLog {
    // Guards `seen`, because pictures are decoded on other threads while the test reads the list.
    QMutex lock;
    QList<std::tuple<QSize, QSize, bool>> seen;
};
AlbumDecodeLog &albumDecodeLog() {
    // Static, so it outlives the test: a decode still running at the end can add its entry without
    // touching a dead object.
    static AlbumDecodeLog log;
    return log;
}
// Installed as a plain function pointer, which cannot carry state, so it reaches the log through
// the function above. It runs on whichever thread does the decoding.
void albumNoteDecode(QSize stored, QSize decoded, bool onUiThread) {
    AlbumDecodeLog &log = albumDecodeLog();
    QMutexLocker locked(&log.lock);
    log.seen << std::make_tuple(stored, decoded, onUiThread);
}

// Opens a second room with five large photos and checks that four are fetched and decoded, at tile
// width, away from the UI thread. It finishes with the size and colour of one tile.
TEST_F(AlbumRoomTest, TilesDecodeLargePhotosAtTheirOwnWidthOffTheUiThread) {
    QTemporaryDir cacheDir;
    ASSERT_TRUE(cacheDir.isValid());
    framework::ImageCache::I().resetForTesting(cacheDir.path());
    // Cleans up even when an ASSERT leaves the test early. It is declared after cacheDir and so
    // destroyed before it, which moves the cache off the temporary folder before the folder is
    // deleted.
    struct Restore {
        ~Restore() {
            pictureDecodeWatch().store(nullptr);
            framework::ImageCache::I().resetForTesting();
        }
    } restore;
    {
        // Entries of an earlier run in the same process would be counted as decodes of this one.
        // The inner block gives the lock back before any picture loads.
        QMutexLocker locked(&albumDecodeLog().lock);
        albumDecodeLog().seen.clear();
    }
    // The size marks these photos in the log, and the single colour lets the finished tile be
    // checked at one pixel.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor(0x2E, 0x8B, 0x57));
    QByteArray photo;
    QBuffer out(&photo);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&out, "JPG", 90));
    // Replaces the fixture's fallback: addresses starting with "/f/big-" get the photo, the rest
    // still get the plain answer. The bytes are captured by value, as requests can arrive after
    // this scope has ended.
    chatServer.setFallback([photo](const RecordedRequest &r) {
        if (r.path.startsWith(QLatin1String("/f/big-"))) return FakeResponse::text(photo, 200, "image/jpeg");
        return FakeResponse::json(Json{{"ok", true}});
    });
    // Five large photos of one album in another room: its four tiles load, the fifth waits for the viewer.
    QList<Message> album;
    for (int i = 1; i <= 5; ++i)
        album << Message::fromJson(Json{{"id", 60 + i}, {"conversation_id", 9}, {"sender_id", 3}, {"sender_name", "Rui"}, {"body", ""},
                                        {"created_at", "2026-03-04 11:00:0" + std::to_string(i)},
                                        {"attachment_url", "/f/big-" + std::to_string(i) + ".jpg"},
                                        {"attachment_name", std::to_string(i) + ".jpg"}, {"attachment_mime", "image/jpeg"}},
                                   9);
    ChatController::I().messagesFor(9)->force(album);
    // Installed before the room is opened, so its first decode is not missed.
    pictureDecodeWatch().store(&albumNoteDecode);
    auto *tiles = new ChatRoomScreen(9);
    framework::detach(nav().push(tiles, QStringLiteral("tiles")));
    auto *images = tiles->findChild<ChatRoomImages *>();
    ASSERT_TRUE(images);
    // The decodes of these photos (pictures of other rooms may still be decoding).
    const auto decodes = [] {
        // Copies the matching entries under the lock, so the checks below work on a list that no
        // decoding thread can change.
        QMutexLocker locked(&albumDecodeLog().lock);
        QList<std::tuple<QSize, QSize, bool>> ours;
        for (const auto &seen : albumDecodeLog().seen)
            if (std::get<0>(seen) == QSize(1600, 1200)) ours << seen;
        return ours;
    };
    // Four decodes alone are not enough: a picture may still be on its way to the room. Waiting
    // for no loads as well lets a wrongly requested fifth photo finish and be counted.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return decodes().size() >= 4 && images->loading() == 0; }));
    testing_support::pumpEvents();

    // The tile width is in logical pixels, so on a screen with scale 2 the photos are expected
    // twice as wide.
    const int width = qRound(AlbumBubble::kTileDecodeWidth * qApp->devicePixelRatio());
    const auto seen = decodes();
    ASSERT_EQ(seen.size(), 4);
    for (const auto &[stored, decoded, onUiThread] : seen) {
        // The photos are 4:3 and must keep that shape, so a width of 240 would go with a height of
        // 180.
        EXPECT_EQ(decoded, QSize(width, width * 3 / 4));
        EXPECT_FALSE(onUiThread);
    }
    int fetched = 0;
    for (const RecordedRequest &r : chatServer.requests()) fetched += r.path.startsWith(QLatin1String("/f/big-")) ? 1 : 0;
    // Counts fetches apart from decodes, so a fifth photo that was loaded but not decoded would
    // also be caught.
    EXPECT_EQ(fetched, 4);
    // What the tile shows: the photo cropped to fill the tile, in its colour.
    const QString url = AppConfig::absChat(QStringLiteral("/f/big-2.jpg"));
    // Asks with the decode width the tiles used, so the picture is already there and the state can
    // be checked without waiting.
    const BubbleImages::Picture shown = images->tilePicture(url, QSize(119, 119), qRound(AlbumBubble::kTileDecodeWidth));
    ASSERT_EQ(shown.state, BubbleImages::State::Shown);
    // Compared in logical pixels, so the check holds at any screen scale.
    EXPECT_EQ(shown.image.deviceIndependentSize().toSize(), QSize(119, 119));
    const QColor centre = shown.image.pixelColor(shown.image.width() / 2, shown.image.height() / 2);
    // JPEG changes colours slightly, so a difference of up to 6 is accepted: green may lie between
    // 133 and 145, red between 40 and 52.
    EXPECT_NEAR(centre.green(), 0x8B, 6);
    EXPECT_NEAR(centre.red(), 0x2E, 6);
}

} // namespace
} // namespace zelto::test
