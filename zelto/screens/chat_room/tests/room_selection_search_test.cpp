/*
 * Drives the chat room's selection, swipe, search, pin, translation, album and forwarding widgets
 * and checks what the user would see. Tests put messages in conversation 5 through the fixture,
 * act by click, key text or direct call, then read the outcome from the widgets, from the list's
 * model and bubble parameters, or from grabbed pixels. The room follows the shared ChatController,
 * so a changed message list or pin reaches a room that is already open. Time moves through
 * advance(), and pumping events lets queued layouts, paints and replies run before a check reads
 * them.
 */
#include "zelto/screens/chat_room/tests/room_actions_fixture.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/forward_sheet.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/pinned_banner.h"
#include "zelto/screens/chat_room/room_search.h"
#include "zelto/screens/chat_room/selection_header.h"
#include "zelto/screens/chat_room/swipe_reply.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/navigator.h"
#include "platform/clipboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::await;

// Finishes at once with a default choice, so a menu route in a test can hand back a task without
// opening a menu.
QCoro::Task<MessageMenuChoice> noChoice() { co_return MessageMenuChoice{}; }

// Counts the paints of the widget it watches.
struct DotPaintCounter : QObject {
    int paints = 0;
    // Returning false lets the event go on to the watched widget; returning true would swallow its
    // paints, and the pixels read from it later would be wrong.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Adds to the room fixture the helpers that turn a message id into a point on screen, send raw
// mouse events and open the search bar.
class RoomWidgetsTest : public RoomActionsFixture {
protected:
    // The point is in the viewport's coordinates: the row's vertical middle, but a fixed 120 px
    // from its left edge. The message must have a row of its own under the key "m:<id>", so one
    // folded into an album or still unsent cannot be looked up this way.
    static QPoint centreOf(ChatRoomScreen &room, qint64 id) {
        ChatListView *list = room.list();
        const int row = list->model()->rowOf(QStringLiteral("m:") + QString::number(id));
        const QRect r = list->rowRect(row);
        return QPoint(r.left() + 120, r.center().y());
    }
    // Sends the event straight to `w` before returning, so the caller can read the gesture's state
    // after each move. `held` is the set of buttons still down: the left one for press and move,
    // none for release, as Qt reports it.
    static void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Shows `room` at 480 x 600 with its search bar open.
    static RoomSearchBar *openSearch(ChatRoomScreen &room) {
        room.resize(480, 600);
        room.show();
        testing_support::pumpEvents();
        // showSearch() toggles the bar, so the room must come here with its search closed.
        room.showSearch();
        return room.roomActions()->searchBar();
    }
};

// Goes through a whole selection: started from the menu action, changed by clicks on rows, ended
// by the list losing its last selected message, and ended again by the back button.
TEST_F(RoomWidgetsTest, ClicksToggleTheSelectionAndBackClearsItBeforeLeaving) {
    setMessages({roomMessage(11), roomMessage(12), roomMessage(13, {{"source", "call_log"}}), roomMessage(14)});
    framework::Navigator nav;
    nav.resize(480, 640);
    // A plain page lies under the room, so canPop() tells whether the room is still open: true
    // with both pages, false once the room has gone.
    framework::detach(nav.push(new QWidget));
    auto *room = new ChatRoomScreen(5);
    framework::detach(nav.push(room));
    nav.show();
    testing_support::pumpEvents();
    MessageActions &actions = *room->roomActions()->actions();
    await(actions.run(QStringLiteral("select"), roomMessage(11), MessageActionState{}));
    testing_support::pumpEvents();
    auto *header = room->roomActions()->selectionHeader();
    // The selection header takes the place of the room's own header, so exactly one of the two is
    // visible at a time.
    EXPECT_TRUE(header->isVisibleTo(room));
    EXPECT_FALSE(room->header()->isVisibleTo(room));

    QWidget *viewport = room->list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 12));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 13));  // a call log: nothing
    // 11 came from the menu action and 12 from the click; the call log 13 was clicked too but
    // cannot be selected.
    EXPECT_EQ(actions.selectedIds(), (QSet<qint64>{11, 12}));
    EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("selection-count"))->text(), QStringLiteral("2 selecionadas"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 11));
    EXPECT_EQ(actions.selectedIds(), QSet<qint64>{12});
    EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("selection-count"))->text(), QStringLiteral("1 selecionada"));

    // A selected message leaving the list leaves the selection; the last one ends it.
    setMessages({roomMessage(11), roomMessage(13, {{"source", "call_log"}}), roomMessage(14)});
    // The new list lacks 12, the only message still selected, so the selection becomes empty and
    // the normal header returns.
    EXPECT_FALSE(actions.selecting());
    EXPECT_TRUE(room->header()->isVisibleTo(room));

    await(actions.run(QStringLiteral("select"), roomMessage(14), MessageActionState{}));
    auto *back = room->findChild<QAbstractButton *>(QStringLiteral("chat-room-back"));
    // The first click only clears the selection and the second leaves the room, so the two clicks
    // need separate checks.
    back->click();
    testing_support::pumpEvents();
    EXPECT_FALSE(actions.selecting());
    EXPECT_TRUE(nav.canPop());  // still in the room
    back->click();
    testing_support::pumpEvents();
    EXPECT_FALSE(nav.canPop());
}

// Checks the dot's animation both as a number, look() from 0 for unselected to 1 for selected, and
// as the colour really painted, at chosen moments of its 120 ms.
TEST_F(RoomWidgetsTest, SelectionDotsMoveBetweenTheirLooksOver120Ms) {
    setMessages({roomMessage(11), roomMessage(12)});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    testing_support::pumpEvents();
    MessageActions &actions = *room.roomActions()->actions();
    SelectDots &dots = *room.roomActions()->dots();
    ChatListView *list = room.list();
    // The dot's fill, a little above its centre, as the list paints it now.
    const auto fill = [&](qint64 id) {
        // Row rectangles are in logical pixels while the grabbed image is in device pixels, hence
        // the factor: at a ratio of 2, a point 13 px from the left is read at pixel 26.
        const QRect r = list->rowRect(list->model()->rowOf(QStringLiteral("m:") + QString::number(id)));
        const QImage img = list->viewport()->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        return img.pixelColor(QPointF((r.left() + 13) * dpr, (r.center().y() - 5) * dpr).toPoint());
    };
    DotPaintCounter frames;
    // The counter is declared after the room and so destroyed before it; Qt then drops the filter
    // by itself.
    list->viewport()->installEventFilter(&frames);

    actions.toggleSelect(roomMessage(11));
    testing_support::pumpEvents();
    // No time has passed on the test's clock yet, so the selected dot still has its old look
    // although the selection has already changed.
    EXPECT_EQ(dots.look(11, true), 0) << "it starts from the unselected look";
    EXPECT_EQ(fill(11), QColor(Qt::white));
    EXPECT_EQ(dots.look(12, false), 0);
    // Zeroed here so that the count covers only paints caused by the passing time, not those of
    // the toggle itself.
    frames.paints = 0;
    advance(std::chrono::milliseconds(60));
    testing_support::pumpEvents();
    // 60 of 120 ms gives 0.5.
    EXPECT_NEAR(dots.look(11, true), 0.5, 0.01);
    EXPECT_GT(frames.paints, 0) << "the list repaints while the dot moves";
    const QColor half = fill(11);
    // Halfway between white and the final 0D6EFD: red (255 + 13) / 2 = 134, blue (255 + 253) / 2 =
    // 254. The margin of 4 allows for rounding in the blend and the painting.
    EXPECT_NEAR(half.red(), (0xFF + 0x0D) / 2, 4);
    EXPECT_NEAR(half.blue(), (0xFF + 0xFD) / 2, 4);
    // 60 + 70 = 130 ms is past the end, so the look must stop at exactly 1 and the movement must
    // be over.
    advance(std::chrono::milliseconds(70));
    testing_support::pumpEvents();
    EXPECT_EQ(dots.look(11, true), 1);
    EXPECT_FALSE(dots.moving());
    EXPECT_EQ(fill(11), QColor(0x0D, 0x6E, 0xFD));

    // Unselected halfway back, then selected again: it turns from where it stands.
    actions.toggleSelect(roomMessage(12));
    actions.toggleSelect(roomMessage(11));
    advance(std::chrono::milliseconds(30));
    // 30 of 120 ms on the way back: 1 - 0.25 = 0.75. Selecting 11 again must carry on from that
    // value; a restart from 0 or a jump to 1 would show as a flicker.
    EXPECT_NEAR(dots.look(11, false), 0.75, 0.01);
    actions.toggleSelect(roomMessage(11));
    EXPECT_NEAR(dots.look(11, true), 0.75, 0.01);
    // Long enough for both dots: 11 had a quarter of the way left, and 12 had already been moving
    // for 30 ms.
    advance(std::chrono::milliseconds(120));
    EXPECT_EQ(dots.look(11, true), 1);
    EXPECT_EQ(dots.look(12, true), 1);
    // Clearing stops the movement at once, with no fade out, so nothing is left to animate after
    // the selection ends.
    actions.clearSelection();
    EXPECT_FALSE(dots.moving());
}

// Compares two pixels of the same column under the selection header, one close to it and one
// further down, so no exact shadow colour is fixed.
TEST_F(RoomWidgetsTest, TheSelectionHeaderCastsAFaintShadowOnTheListBelow) {
    setMessages({roomMessage(11)});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    testing_support::pumpEvents();
    SelectionHeader *header = room.roomActions()->selectionHeader();
    room.roomActions()->actions()->toggleSelect(roomMessage(11));
    testing_support::pumpEvents();
    ASSERT_TRUE(header->isVisible());
    EXPECT_EQ(header->height(), SelectionHeader::kHeight);
    const QImage img = room.grab().toImage();
    // Takes `y` in the room's logical pixels and scales it to the image's. The column at 200 has
    // to show bare list background at both heights, or the comparison would measure a bubble
    // instead of the shadow.
    const auto at = [&](int y) { return img.pixelColor(QPointF(200 * img.devicePixelRatio(), y * img.devicePixelRatio()).toPoint()); };
    // QRect::bottom() is the last row inside the bar, so adding 2 lands on the second row of
    // pixels below it.
    const int bottom = header->geometry().bottom();
    const QColor shaded = at(bottom + 2), plain = at(bottom + 16);
    EXPECT_LT(shaded.lightness(), plain.lightness()) << "a shadow just below the bar";
    // Together with the check above, the shadow must darken the background by at least 1 and less
    // than 40 lightness steps out of 255.
    EXPECT_GT(shaded.lightness(), plain.lightness() - 40) << "and a faint one";
}

// Covers which header buttons a selection offers, by the kinds of messages in it, and what copying
// writes to the clipboard.
TEST_F(RoomWidgetsTest, CopyJoinsTheTrimmedTextsAndDownloadNeedsAFile) {
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}, {"body", ""}};
    setMessages({roomMessage(11, {{"body", "  first  "}}), roomMessage(12, {{"body", "second"}}), roomMessage(13, photo),
                 roomMessage(14, {{"media_type", "gif"}, {"attachment_url", "https://x/a.gif"}, {"body", ""}})});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    MessageActions &actions = *room.roomActions()->actions();
    QStringList toasts;
    // Catches the toasts in a list, so their number also shows when an action stayed silent.
    actions.routes.toast = [&toasts](const QString &t) { toasts << t; };
    auto *header = room.roomActions()->selectionHeader();
    const auto button = [&](const char *name) { return header->findChild<IconBtn *>(QString::fromLatin1(name)); };

    actions.toggleSelect(roomMessage(14));
    // The GIF has an attachment URL too, so the URL alone does not make a message downloadable;
    // its empty body leaves nothing to copy either.
    EXPECT_FALSE(button("selection-download-all")->isVisibleTo(header));  // a GIF alone
    EXPECT_FALSE(button("selection-copy")->isVisibleTo(header));
    actions.toggleSelect(roomMessage(14));
    // Selected in the reverse of their order in the room: the copied text below has to follow the
    // messages, not the clicks.
    for (qint64 id : {12, 11}) actions.toggleSelect(roomMessage(id));
    EXPECT_FALSE(button("selection-download-all")->isVisibleTo(header));  // texts only
    actions.toggleSelect(roomMessage(13, photo));
    // One file among the selected messages is enough to bring the button up, even with texts
    // beside it.
    EXPECT_TRUE(button("selection-download-all")->isVisibleTo(header));
    platform::Clipboard::setText(QStringLiteral("before"));
    button("selection-copy")->click();
    // The blanks around "first" are trimmed, the texts are parted by an empty line, and the
    // photo's empty body adds neither text nor separator.
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("first\n\nsecond"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Copiado")});
    EXPECT_TRUE(actions.selecting());  // the selection stays

    // Only the photo: nothing to copy, nothing written.
    actions.clearSelection();
    actions.toggleSelect(roomMessage(13, photo));
    platform::Clipboard::setText(QStringLiteral("before"));
    // Called directly, without going through the button. With no text to copy it must leave the
    // clipboard as it was and show no toast, so the count stays at the one from the earlier copy.
    actions.copySelected();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("before"));
    EXPECT_EQ(toasts.size(), 1);
}

// Runs a table of drags, each in four moves, and checks how far the row went, whether a reply was
// set and whether the list scrolled instead.
TEST_F(RoomWidgetsTest, SwipesReplyPastTheThresholdAndUprightDragsScroll) {
    QList<Message> list;
    // Thirty rows are more than a 500 px high room can show, so an upright drag has somewhere to
    // scroll.
    for (int i = 1; i <= 30; ++i) list << roomMessage(i);
    list << roomMessage(31, {{"source", "notification_task"}});
    setMessages(list);
    ChatRoomScreen room(5);
    room.resize(480, 500);
    room.show();
    testing_support::pumpEvents();
    RowGestures &g = *room.roomActions()->gestures();
    QWidget *viewport = room.list()->viewport();
    // One drag: its total movement, the furthest the row may be seen to go, and its effect on
    // release. A drag either moves the row or scrolls the list, so no case has both a peak and a
    // scroll.
    struct Case {
        qint64 id;
        qreal dx, dy;
        bool replies;
        qreal peak;
        bool scrolls;
        bool selecting = false;  // with message 29 selected
    };
    // A reply needs more than 50 px and 60 are enough; a row stops at 72 however far the pointer
    // goes. Leftward drags move nothing. The main direction decides the kind of drag: 60 across
    // and 20 down still swipes, while 20 across and 90 down scrolls.
    const std::vector<Case> cases = {
        {30, 50, 0, false, 50, false}, {30, 60, 0, true, 60, false},  {30, 140, 0, true, 72, false},
        {30, -80, 0, false, 0, false}, {30, 60, 20, true, 60, false}, {30, 20, 90, false, 0, true},
        {31, 80, 0, false, 0, false},  // notifications do not swipe
        // while selecting, rows do not swipe; the list still scrolls
        {30, 60, 0, false, 0, false, true}, {30, 20, 90, false, 0, true, true},
    };
    MessageActions &actions = *room.roomActions()->actions();
    for (const Case &c : cases) {
        // A reply target, selection or scroll position left by the case before would change the
        // result of this one, so all three are reset first.
        ChatController::I().replyTargets.clear();
        actions.clearSelection();
        if (c.selecting) actions.toggleSelect(roomMessage(29));
        testing_support::pumpEvents();
        // Offset 0 is the newest end of the list, where rows 30 and 31 can be reached; dragging
        // downwards from there makes the offset grow.
        room.list()->setOffset(0);
        testing_support::pumpEvents();
        const QPointF start = centreOf(room, c.id);
        const qreal offsetBefore = room.list()->offset();
        mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
        qreal peak = 0;
        for (int step = 1; step <= 4; ++step) {
            // Positions are counted from the start, not from the last move: for a drag of 140 they
            // are 35, 70, 105 and 140, so the limit is crossed while the button is still down.
            mouse(viewport, QEvent::MouseMove, start + QPointF(c.dx, c.dy) * step / 4.0, Qt::LeftButton);
            peak = std::max(peak, g.offset());
            EXPECT_LE(g.offset(), RowGestures::kMaxOffset);
            EXPECT_GE(g.offset(), 0);
        }
        // The reply is decided on release, so the peak had to be gathered during the moves; by the
        // check below the row is already back at 0.
        mouse(viewport, QEvent::MouseButtonRelease, start + QPointF(c.dx, c.dy), Qt::NoButton);
        EXPECT_EQ(peak, c.peak) << c.dx << "," << c.dy;
        EXPECT_EQ(g.offset(), 0);  // back at once
        EXPECT_EQ(ChatController::I().replyTargets.contains(5), c.replies) << c.dx << "," << c.dy;
        // Asked only when a reply is expected, since value() on a missing key would give a default
        // message.
        if (c.replies) {
            EXPECT_EQ(ChatController::I().replyTargets.value(5).id, c.id);
        }
        EXPECT_EQ(room.list()->offset() > offsetBefore, c.scrolls) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(RowGestures::arrowOpacity(8), 0);
    EXPECT_DOUBLE_EQ(RowGestures::arrowOpacity(28), 0.5);
    // 72 is where the longest drag above stops, so a row pulled all the way shows its arrow fully
    // opaque.
    EXPECT_EQ(RowGestures::arrowOpacity(72), 1);
}

// Tests the search bar on its own, without a room: matching, the counter's text, and stepping past
// both ends.
TEST_F(RoomWidgetsTest, SearchCountsStepsAndWraps) {
    // "abc" is found in 5, 3 and 1, in any case and inside a word; 4 contains it too but is
    // deleted and must not count.
    QList<Message> list = {roomMessage(1, {{"body", "abc one"}}), roomMessage(2, {{"body", "nothing"}}),
                           roomMessage(3, {{"body", "xABCx"}}), roomMessage(4, {{"body", "abc gone"}, {"deleted", true}}),
                           roomMessage(5, {{"body", "last abc"}})};
    RoomSearchBar bar;
    bar.setMessages(list);
    struct Step {
        const char *what;  // "type:<text>", "up", "down"
        const char *counter;
        // 0 can stand for no hit because none of the messages here has that id.
        qint64 hit;  // 0: none
    };
    // Hits are numbered from the newest, so "up" goes to older ones: 5, 3, 1, then round to 5, and
    // "down" from the first wraps to the last. Blanks alone report no results, while an empty
    // field shows no counter at all.
    const std::vector<Step> steps = {
        {"type:ABC", "1/3", 5}, {"up", "2/3", 3},  {"up", "3/3", 1},  {"up", "1/3", 5},
        {"down", "3/3", 1},     {"down", "2/3", 3}, {"type:   ", "sem resultados", 0}, {"type:", "", 0},
        {"type:gone", "sem resultados", 0},
    };
    for (const Step &s : steps) {
        const QString what = QString::fromUtf8(s.what);
        // mid(5) drops the "type:" prefix and keeps the rest untouched, blanks included.
        if (what.startsWith(u"type:")) bar.field()->setText(what.mid(5));
        else if (what == u"up") bar.up();
        else bar.down();
        EXPECT_EQ(bar.counterText(), QString::fromUtf8(s.counter)) << s.what;
        EXPECT_EQ(bar.currentId().value_or(0), s.hit) << s.what;
    }
    // A new matching message shifts the hits; the index stays.
    bar.field()->setText(QStringLiteral("abc"));
    // Now on the second of the hits 5, 3, 1, which is message 3. Message 6 then goes in front,
    // giving 6, 5, 3, 1, so the kept index means message 5 and the counter reads 2/4.
    bar.up();
    list << roomMessage(6, {{"body", "new abc"}});
    bar.setMessages(list);
    EXPECT_EQ(bar.counterText(), QStringLiteral("2/4"));
    EXPECT_EQ(bar.currentId(), 5);
    EXPECT_EQ(searchMatches(list, QStringLiteral(" ABC ")), (QList<qint64>{6, 5, 3, 1}));
}

// Follows a query from the field to the list: scrolling to the hit, the marks in the bubble
// parameters, and their removal when the search closes.
TEST_F(RoomWidgetsTest, TheRoomHighlightsTheCurrentHitAndBringsItIntoView) {
    QList<Message> list;
    // The only match is the third oldest of 200 messages, far from the newest end where the room
    // opens, so it can be in view only if the search scrolled there.
    for (int i = 1; i <= 200; ++i) list << roomMessage(i, {{"body", i == 3 ? "the needle" : "hay " + std::to_string(i)}});
    setMessages(list);
    ChatRoomScreen room(5);
    RoomSearchBar *bar = openSearch(room);
    EXPECT_TRUE(bar->isVisibleTo(&room));
    bar->field()->setText(QStringLiteral("NEEDLE"));
    testing_support::pumpEvents();
    ChatListView *view = room.list();
    // The messages do not change in this test, so the row number stays valid through all the
    // queries below.
    const int row = view->model()->rowOf(QStringLiteral("m:3"));
    EXPECT_TRUE(view->viewport()->rect().contains(view->rowRect(row)));
    const BubbleParams hit = view->paramsFor(*view->model()->itemAt(row));
    EXPECT_TRUE(hit.isSearchHit);
    EXPECT_EQ(hit.searchQuery, QStringLiteral("NEEDLE"));
    EXPECT_FALSE(view->paramsFor(*view->model()->itemAt(view->model()->rowOf(QStringLiteral("m:4")))).isSearchHit);
    // The same trimmed query lays nothing out again.
    const int before = view->layoutsMade();
    // Only the trailing blank differs. The layout counter is read before and after because the
    // parameters alone would not reveal needless work.
    bar->field()->setText(QStringLiteral("NEEDLE "));
    testing_support::pumpEvents();
    EXPECT_EQ(view->layoutsMade(), before) << "the same trimmed query";
    // A shorter query that still matches keeps the same hit, but the row must take the new text,
    // since that decides which letters are highlighted.
    bar->field()->setText(QStringLiteral("needl"));
    testing_support::pumpEvents();
    EXPECT_EQ(view->paramsFor(*view->model()->itemAt(row)).searchQuery, QStringLiteral("needl"));
    // Puts a matching query back, so that closing the search has something to clear.
    bar->field()->setText(QStringLiteral("NEEDLE"));
    testing_support::pumpEvents();
    // Closing clears the query; reopening starts empty.
    room.showSearch();
    EXPECT_FALSE(bar->isVisibleTo(&room));
    EXPECT_TRUE(view->paramsFor(*view->model()->itemAt(row)).searchQuery.isEmpty());
    room.showSearch();
    EXPECT_TRUE(bar->field()->text().isEmpty());
}

// Every hit the counter counts is a row the list shows and marks, also a
// message of mine still being sent (it has no id yet).
TEST_F(RoomWidgetsTest, EveryCountedHitIsARowTheListMarks) {
    // The unsent message has id 0 and is known by its client_msg_id, so its row key is "c:c1" and
    // not "m:0". Its later time makes it the newest, and so the first hit.
    setMessages({roomMessage(1, {{"body", "abc sent"}}), roomMessage(2, {{"body", "abc gone"}, {"deleted", true}}),
                 roomMessage(0, {{"body", "abc waiting"}, {"client_msg_id", "c1"}, {"is_mine", true}, {"_send_state", "pending"},
                                 {"created_at", "2026-03-04 09:08:00"}})});
    ChatRoomScreen room(5);
    RoomSearchBar *bar = openSearch(room);
    ChatListView *view = room.list();
    bar->field()->setText(QStringLiteral("abc"));
    testing_support::pumpEvents();
    QStringList marked;
    // "first" steps nowhere: it records the state right after typing.
    for (const QString &step : {QStringLiteral("first"), QStringLiteral("up"), QStringLiteral("up")}) {
        if (step == u"up") bar->up();
        testing_support::pumpEvents();
        QStringList hits;
        // Goes through the whole list and not just the expected row, so a second marked row, or a
        // counted hit with no row, would show in the recorded text.
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const ChatListItem *item = view->model()->itemAt(row);
            if (item->kind == ChatListItem::Kind::Message && view->paramsFor(*item).isSearchHit) hits << item->key;
        }
        marked << bar->counterText() + u'=' + hits.join(u',');
    }
    // Two hits, as the deleted message does not count. The second "up" wraps back to the unsent
    // one.
    EXPECT_EQ(marked, (QStringList{QStringLiteral("1/2=c:c1"), QStringLiteral("2/2=m:1"), QStringLiteral("1/2=c:c1")}));
}

// Uses the list's layout counter to check that typing costs new layouts only when the set of
// highlighted letters changes in some row.
TEST_F(RoomWidgetsTest, OnlyRowsWhoseHighlightChangesAreLaidOutAgain) {
    QList<Message> list;
    // Each tenth message reads "Hay bale N" and the others "hay N", so "hay" finds all 200 and
    // "hay bale" only 20 of them.
    for (int i = 1; i <= 200; ++i) list << roomMessage(i, {{"body", i % 10 == 0 ? "Hay bale " + std::to_string(i) : "hay " + std::to_string(i)}});
    setMessages(list);
    ChatRoomScreen room(5);
    RoomSearchBar *bar = openSearch(room);
    ChatListView *view = room.list();
    bar->field()->setText(QStringLiteral("hay"));
    testing_support::pumpEvents();
    ASSERT_EQ(bar->counterText(), QStringLiteral("1/200"));
    struct Step {
        const char *query;
        bool laysOut;  // some row is laid out again
    };
    // Changing only the case highlights the same letters, so nothing is laid out again. "hay bale"
    // takes the highlight from the plain rows and lengthens it in the others; "hay bale 2" leaves
    // only 20 and 200.
    const std::vector<Step> steps = {
        {"HAY", false}, {"hAy", false}, {"hay bale", true}, {"HAY BALE", false}, {"hay bale 2", true}, {"Hay Bale 2", false},
    };
    for (const Step &s : steps) {
        // The counter only grows, so each step compares it with its own starting value.
        const int before = view->layoutsMade();
        bar->field()->setText(QString::fromUtf8(s.query));
        testing_support::pumpEvents();
        EXPECT_EQ(view->layoutsMade() > before, s.laysOut) << s.query << ": " << view->layoutsMade() - before << " layouts";
    }
    // The rows drawn after a case-only change carry the query as typed.
    const int row = view->model()->rowOf(QStringLiteral("m:200"));
    EXPECT_EQ(view->paramsFor(*view->model()->itemAt(row)).searchQuery, QStringLiteral("Hay Bale 2"));
}

// Follows the pinned banner through two pins being taken away one after the other, and checks that
// a click opens the menu of the message it shows.
TEST_F(RoomWidgetsTest, TheBannerShowsTheNewestPinnedAndOpensItsActions) {
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}, {"body", ""}};
    setMessages({roomMessage(11, {{"is_pinned", true}, {"body", "first\nline"}}), roomMessage(12, {{"is_pinned", true}}), roomMessage(13)});
    ChatRoomScreen room(5);
    room.resize(480, 600);
    room.show();
    PinnedBanner *banner = room.roomActions()->pinnedBanner();
    EXPECT_TRUE(banner->isVisibleTo(&room));
    EXPECT_EQ(banner->text(), QStringLiteral("Rui: text 12"));
    // Unpins 12 through the controller, not by touching the banner: the banner has to notice and
    // fall back to 11, the next pinned message. The line break in its text becomes a blank to fit
    // one line.
    ChatController::I().applyMessagePin(roomMessage(12, {{"is_pinned", true}}), false);
    EXPECT_EQ(banner->text(), QStringLiteral("Rui: first line"));

    QList<qint64> opened;
    // The lambda is an ordinary function that returns noChoice()'s task, so the id is recorded as
    // soon as the route is called, whether or not the task is awaited.
    room.roomActions()->actions()->routes.menu = [&opened](Message m, MessageMenuContext) {
        opened << m.id;
        return noChoice();
    };
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    // The menu may be asked for only after the click has returned, so events are pumped until the
    // route has been called.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<qint64>{11});

    // With the last pin gone there is nothing to fall back to, and the banner hides.
    ChatController::I().applyMessagePin(roomMessage(11, {{"is_pinned", true}, {"body", "first\nline"}}), false);
    EXPECT_FALSE(banner->isVisibleTo(&room));
    // A message without text is named by its attachment.
    EXPECT_EQ(pinnedLine(roomMessage(14, photo)), QStringLiteral("Rui: p.jpg"));
}

// Takes a message's translation panel through its states: link, waiting, done, hidden, failed and
// same language. Counting the requests shows when a translation came from what was already known.
TEST_F(RoomWidgetsTest, TranslateShowsTheServersTranslationUnderTheMessageAndHidesItAgain) {
    signIn();
    std::optional<FakeResponse> answer;
    // The handler reads `answer` at each request, so the test changes the server's reply by
    // assigning to it. Other actions get a plain success and do not disturb the translation
    // checks.
    chatServer.setFallback([&answer](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("action")) == u"translate_message" && answer) return *answer;
        return FakeResponse::json(Json{{"ok", true}});
    });
    // Its source text equals message 12's body once trimmed, and its target is the app's language,
    // so it can serve as the translation without a request.
    const Json pre = {{"source_text", "pronto"}, {"target_lang", "pt"}, {"translated_text", "ready (pre)"}, {"source_lang", "en"}};
    setMessages({roomMessage(11, {{"body", "できました"}}), roomMessage(12, {{"body", " pronto "}, {"pretranslation", pre}})});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    testing_support::pumpEvents();
    MessageActions &actions = *room.roomActions()->actions();
    ChatListView *view = room.list();
    // Asks the list for fresh parameters on each call, so the result shows the present state and
    // not a copy from an earlier step.
    const auto panel = [&](qint64 id) {
        return view->paramsFor(*view->model()->itemAt(view->model()->rowOf(QStringLiteral("m:") + QString::number(id)))).translation;
    };
    const auto height = [&](qint64 id) { return view->rowRect(view->model()->rowOf(QStringLiteral("m:") + QString::number(id))).height(); };
    // Each request adds four pairs, one for each field, so the sizes checked below are multiples
    // of four: 4 after one request, 12 after three.
    const auto translateRequests = [&] {
        QList<QPair<QString, QString>> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == u"translate_message")
                for (const char *name : {"conversation_id", "message_id", "target_lang", "ui_lang"})
                    out << qMakePair(QString::fromLatin1(name), r.formValue(QString::fromLatin1(name)));
        return out;
    };
    // Another person's text worth translating offers the link.
    const int plain = height(11);
    ASSERT_TRUE(panel(11));
    EXPECT_EQ(panel(11)->state, BubbleTranslation::State::Link);
    EXPECT_EQ(panel(11)->text, QStringLiteral("Traduzir"));

    answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "Ficou pronto"}, {"source_lang", "ja"}});
    // Holds the reply back on the test's clock, so the waiting text can be seen before the result
    // replaces it.
    answer->delay = std::chrono::milliseconds(300);
    await(actions.run(QStringLiteral("translate"), roomMessage(11, {{"body", "できました"}}), MessageActionState{}));
    testing_support::pumpEvents();
    ASSERT_TRUE(panel(11));
    EXPECT_EQ(panel(11)->text, QStringLiteral("Traduzindo…"));
    // The answer's delay runs from when the server has the request.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return translateRequests().size() == 4; }));
    advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return panel(11) && panel(11)->state == BubbleTranslation::State::Done; }));
    EXPECT_EQ(panel(11)->text, QStringLiteral("Ficou pronto"));
    EXPECT_EQ(panel(11)->footer, QStringLiteral("Traduzido do japonês"));
    EXPECT_EQ(panel(11)->action, QStringLiteral("Ver original"));
    EXPECT_GT(height(11), plain + 10) << "the panel takes its place under the message";
    EXPECT_EQ(translateRequests(), (QList<QPair<QString, QString>>{{"conversation_id", "5"}, {"message_id", "11"},
                                                                    {"target_lang", "pt"}, {"ui_lang", "pt"}}));

    // Translate again hides it without asking; once more shows it from what is known.
    await(actions.run(QStringLiteral("translate"), roomMessage(11, {{"body", "できました"}}), MessageActionState{}));
    testing_support::pumpEvents();
    ASSERT_TRUE(panel(11));
    // Hidden goes back to the link state, but with another label than the first time, as a
    // translation is now at hand.
    EXPECT_EQ(panel(11)->state, BubbleTranslation::State::Link);
    EXPECT_EQ(panel(11)->text, QStringLiteral("Ver tradução"));
    EXPECT_EQ(height(11), plain);
    await(actions.run(QStringLiteral("translate"), roomMessage(11, {{"body", "できました"}}), MessageActionState{}));
    EXPECT_EQ(panel(11)->text, QStringLiteral("Ficou pronto"));
    EXPECT_EQ(translateRequests().size(), 4);

    // The message's own translation needs no request.
    await(actions.run(QStringLiteral("translate"), roomMessage(12, {{"body", " pronto "}, {"pretranslation", pre}}), MessageActionState{}));
    ASSERT_TRUE(panel(12));
    EXPECT_EQ(panel(12)->text, QStringLiteral("ready (pre)"));
    EXPECT_EQ(panel(12)->footer, QStringLiteral("Traduzido do inglês"));
    EXPECT_EQ(translateRequests().size(), 4);

    // A failure says so in the panel; translating again asks again.
    ChatController::I().messagesFor(5)->force({roomMessage(11, {{"body", "編集しました"}}), roomMessage(12)});
    answer = FakeResponse::json(Json{{"error", "boom"}}, 500);
    await(actions.run(QStringLiteral("translate"), roomMessage(11, {{"body", "編集しました"}}), MessageActionState{}));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return panel(11) && panel(11)->state == BubbleTranslation::State::Failed; }));
    EXPECT_EQ(panel(11)->text, QStringLiteral("Não deu para traduzir agora. Tente de novo."));
    // The flag decides here, not the text sent along: the panel shows its own sentence and not the
    // "Já está" from the reply.
    answer = FakeResponse::json(Json{{"ok", true}, {"translated_text", "Já está"}, {"same_language", true}});
    await(actions.run(QStringLiteral("translate"), roomMessage(11, {{"body", "編集しました"}}), MessageActionState{}));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return panel(11) && panel(11)->state == BubbleTranslation::State::Same; }));
    EXPECT_EQ(panel(11)->text, QStringLiteral("Já está no seu idioma."));
    // Three requests of four fields: the first translation, the one that failed and the one after
    // it. Hiding, showing again and the message's own translation added none.
    EXPECT_EQ(translateRequests().size(), 12);
}

// Photos sent close together share one row, but selecting and searching work on single messages,
// so the album must open for as long as either lasts and fold again after.
TEST_F(RoomWidgetsTest, AlbumsStandAsSingleMessagesWhileSelectingOrSearching) {
    const auto photo = [](qint64 id, const char *at) {
        return roomMessage(id, {{"body", ""}, {"attachment_url", "https://x/" + std::to_string(id) + ".jpg"},
                                {"attachment_name", std::to_string(id) + ".jpg"}, {"attachment_kind", "image"},
                                {"created_at", at}});
    };
    // The photos are 30 seconds apart and follow each other, so they fold into one album; the text
    // after them stays a row of its own.
    setMessages({photo(21, "2026-03-04 09:07:00"), photo(22, "2026-03-04 09:07:30"), photo(23, "2026-03-04 09:08:00"),
                 roomMessage(24, {{"body", "legal 21"}, {"created_at", "2026-03-04 09:10:00"}})});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    testing_support::pumpEvents();
    // The message rows: an album as its ids joined with "+".
    const auto rows = [&] {
        QStringList out;
        for (const ChatListItem &item : room.list()->model()->items()) {
            if (item.kind != ChatListItem::Kind::Message) continue;
            QStringList ids;
            // A message outside an album has an empty `album` list, and its own id is used
            // instead.
            for (const Message &m : item.album) ids << QString::number(m.id);
            out << (ids.isEmpty() ? QString::number(item.message.id) : ids.join(u'+'));
        }
        return out;
    };
    // Newest first.
    const QStringList folded = {"24", "21+22+23"}, singles = {"24", "23", "22", "21"};
    ASSERT_EQ(rows(), folded);
    MessageActions &actions = *room.roomActions()->actions();
    // Selecting the text message already opens the album, though none of its photos is selected.
    actions.toggleSelect(roomMessage(24));
    EXPECT_EQ(rows(), singles) << "selection starts";
    actions.toggleSelect(photo(22, "2026-03-04 09:07:30"));
    EXPECT_EQ(rows(), singles);
    actions.clearSelection();
    EXPECT_EQ(rows(), folded) << "selection ends";

    RoomSearchBar *bar = room.roomActions()->searchBar();
    room.showSearch();
    // Opening the bar is not enough to unfold the albums; that takes a query with more than
    // blanks.
    EXPECT_EQ(rows(), folded) << "an empty search";
    bar->field()->setText(QStringLiteral("  "));
    EXPECT_EQ(rows(), folded) << "blanks search nothing";
    bar->field()->setText(QStringLiteral("21"));
    EXPECT_EQ(rows(), singles) << "searching";
    // Only the text message counts: photo 21 has the digits in its file name and address, and
    // neither is searched.
    EXPECT_EQ(bar->counterText(), QStringLiteral("1/1"));
    // A message arriving while searching stays single too.
    setMessages({photo(21, "2026-03-04 09:07:00"), photo(22, "2026-03-04 09:07:30"), photo(23, "2026-03-04 09:08:00"),
                 roomMessage(24, {{"body", "legal 21"}, {"created_at", "2026-03-04 09:10:00"}}), photo(25, "2026-03-04 09:10:30"),
                 photo(26, "2026-03-04 09:11:00")});
    EXPECT_EQ(rows(), (QStringList{"26", "25", "24", "23", "22", "21"}));
    room.showSearch();  // closed
    // The photos that arrived during the search now fold as well, but into an album of their own,
    // since message 24 stands between the two groups.
    EXPECT_EQ(rows(), (QStringList{"25+26", "24", "21+22+23"})) << "search closed";
}

// Checks the choice of forward targets first as a plain function and then through the sheet with
// its field, empty notice and rows.
TEST_F(RoomWidgetsTest, TheForwardSheetListsSelfMemosFirstAndFilters) {
    const auto conv = [](qint64 id, const char *type, const char *name, bool participant = true) {
        return Conversation::fromJson(Json{{"id", id}, {"type", type}, {"name", name}, {"is_participant", participant}});
    };
    // Conversation 4 is one the user no longer takes part in, so it must not be offered under any
    // filter.
    ChatController::I().conversations.force({conv(1, "direct", "Ana Lima"), conv(2, "group", "Time Azul"),
                                             conv(3, "self", "Memo"), conv(4, "group", "Antigo", false),
                                             conv(5, "group", "Equipe")});
    struct Case {
        const char *filter;
        QList<qint64> ids;
    };
    // The self memo shows under its own name; a blank filter matches it only when that name has a blank.
    const bool selfBlank = ChatController::I().conversation(3)->displayName().contains(u' ');
    const QList<qint64> blank = selfBlank ? QList<qint64>{3, 1, 2} : QList<qint64>{1, 2};
    // Without a filter the self memo comes first and the others keep their order. The filter
    // ignores case but is not trimmed: a single blank finds "Ana Lima" and "Time Azul", not
    // "Equipe".
    for (const Case &c : {Case{"", {3, 1, 2, 5}}, Case{"LIMA", {1}}, Case{"azul", {2}}, Case{" ", blank},
                          Case{"zz", {}}}) {
        QList<qint64> ids;
        for (const Conversation &x : forwardTargets(ChatController::I().conversations.value(), QString::fromLatin1(c.filter)))
            ids << x.id;
        EXPECT_EQ(ids, c.ids) << c.filter;
    }
    ForwardSheet sheet;
    sheet.resize(420, 520);
    sheet.show();
    EXPECT_EQ(sheet.rowIds(), (QList<qint64>{3, 1, 2, 5}));
    sheet.findChild<QLineEdit *>()->setText(QStringLiteral("zz"));
    auto *empty = sheet.findChild<EmptyState *>(QStringLiteral("forward-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("Nenhuma conversa encontrada"));
    // Brings the list back from the empty notice to a single row, "Time Azul", and the events are
    // pumped so that the row has its place before it is clicked.
    sheet.findChild<QLineEdit *>()->setText(QStringLiteral("time"));
    testing_support::pumpEvents();
    QList<qint64> chosen;
    QObject::connect(&sheet, &ForwardSheet::chosen, [&](qint64 id) { chosen << id; });
    // The row's object name ends in the conversation's id, not its position, so it is found
    // wherever the filter puts it.
    QWidget *row = sheet.findChild<QWidget *>(QStringLiteral("forward-row-2"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(chosen, QList<qint64>{2});
}

} // namespace
} // namespace zelto::test
