#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/app_lang.h"
#include "zelto/core/chat_controller.h"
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

Message roomMsg(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 5}, {"sender_id", 3}, {"sender_name", "Rui"},
              {"body", "text " + std::to_string(id)}, {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m, 5);
}

QCoro::Task<MessageMenuChoice> noChoice() { co_return MessageMenuChoice{}; }

class RoomWidgetsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("pt"));
        ChatController::I().resetForTesting();
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        ChatController::I().conversations.force({Conversation::fromJson(
            Json{{"id", 5}, {"type", "group"}, {"name", "Equipe"}, {"is_participant", true}})});
    }
    void TearDown() override {
        ChatController::I().resetForTesting();
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    void setMessages(const QList<Message> &list) { ChatController::I().messagesFor(5)->force(list); }
    static QPoint centreOf(ChatRoomScreen &room, qint64 id) {
        ChatListView *list = room.list();
        const int row = list->model()->rowOf(QStringLiteral("m:") + QString::number(id));
        const QRect r = list->rowRect(row);
        return QPoint(r.left() + 120, r.center().y());
    }
    static void mouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    QString saved;
};

TEST_F(RoomWidgetsTest, ClicksToggleTheSelectionAndBackClearsItBeforeLeaving) {
    setMessages({roomMsg(11), roomMsg(12), roomMsg(13, {{"source", "call_log"}}), roomMsg(14)});
    framework::Navigator nav;
    nav.resize(480, 640);
    framework::detach(nav.push(new QWidget));
    auto *room = new ChatRoomScreen(5);
    framework::detach(nav.push(room));
    nav.show();
    testing_support::pumpEvents();
    MessageActions &actions = *room->roomActions()->actions();
    await(actions.run(QStringLiteral("select"), roomMsg(11), MessageActionState{}));
    testing_support::pumpEvents();
    auto *header = room->roomActions()->selectionHeader();
    EXPECT_TRUE(header->isVisibleTo(room));
    EXPECT_FALSE(room->header()->isVisibleTo(room));

    QWidget *viewport = room->list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 12));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 13));  // a call log: nothing
    EXPECT_EQ(actions.selectedIds(), (QSet<qint64>{11, 12}));
    EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("selection-count"))->text(), QStringLiteral("2 selecionadas"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(*room, 11));
    EXPECT_EQ(actions.selectedIds(), QSet<qint64>{12});
    EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("selection-count"))->text(), QStringLiteral("1 selecionada"));

    // A selected message leaving the list leaves the selection; the last one ends it.
    setMessages({roomMsg(11), roomMsg(13, {{"source", "call_log"}}), roomMsg(14)});
    EXPECT_FALSE(actions.selecting());
    EXPECT_TRUE(room->header()->isVisibleTo(room));

    await(actions.run(QStringLiteral("select"), roomMsg(14), MessageActionState{}));
    auto *back = room->findChild<QAbstractButton *>(QStringLiteral("chat-room-back"));
    back->click();
    testing_support::pumpEvents();
    EXPECT_FALSE(actions.selecting());
    EXPECT_TRUE(nav.canPop());  // still in the room
    back->click();
    testing_support::pumpEvents();
    EXPECT_FALSE(nav.canPop());
}

TEST_F(RoomWidgetsTest, CopyJoinsTheTrimmedTextsAndDownloadNeedsAFile) {
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}, {"body", ""}};
    setMessages({roomMsg(11, {{"body", "  first  "}}), roomMsg(12, {{"body", "second"}}), roomMsg(13, photo),
                 roomMsg(14, {{"media_type", "gif"}, {"attachment_url", "https://x/a.gif"}, {"body", ""}})});
    ChatRoomScreen room(5);
    room.resize(480, 640);
    room.show();
    MessageActions &actions = *room.roomActions()->actions();
    QStringList toasts;
    actions.routes.toast = [&toasts](const QString &t) { toasts << t; };
    auto *header = room.roomActions()->selectionHeader();
    const auto button = [&](const char *name) { return header->findChild<IconBtn *>(QString::fromLatin1(name)); };

    actions.toggleSelect(roomMsg(14));
    EXPECT_FALSE(button("selection-download-all")->isVisibleTo(header));  // a GIF alone
    EXPECT_FALSE(button("selection-copy")->isVisibleTo(header));
    actions.toggleSelect(roomMsg(14));
    for (qint64 id : {12, 11}) actions.toggleSelect(roomMsg(id));
    EXPECT_FALSE(button("selection-download-all")->isVisibleTo(header));  // texts only
    actions.toggleSelect(roomMsg(13, photo));
    EXPECT_TRUE(button("selection-download-all")->isVisibleTo(header));
    platform::Clipboard::setText(QStringLiteral("before"));
    button("selection-copy")->click();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("first\n\nsecond"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Copiado")});
    EXPECT_TRUE(actions.selecting());  // the selection stays

    // Only the photo: nothing to copy, nothing written.
    actions.clearSelection();
    actions.toggleSelect(roomMsg(13, photo));
    platform::Clipboard::setText(QStringLiteral("before"));
    actions.copySelected();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("before"));
    EXPECT_EQ(toasts.size(), 1);
}

TEST_F(RoomWidgetsTest, SwipesReplyPastTheThresholdAndUprightDragsScroll) {
    QList<Message> list;
    for (int i = 1; i <= 30; ++i) list << roomMsg(i);
    list << roomMsg(31, {{"source", "notification_task"}});
    setMessages(list);
    ChatRoomScreen room(5);
    room.resize(480, 500);
    room.show();
    testing_support::pumpEvents();
    RowGestures &g = *room.roomActions()->gestures();
    QWidget *viewport = room.list()->viewport();
    struct Case {
        qint64 id;
        qreal dx, dy;
        bool replies;
        qreal peak;
        bool scrolls;
    };
    const std::vector<Case> cases = {
        {30, 50, 0, false, 50, false}, {30, 60, 0, true, 60, false},  {30, 140, 0, true, 72, false},
        {30, -80, 0, false, 0, false}, {30, 60, 20, true, 60, false}, {30, 20, 90, false, 0, true},
        {31, 80, 0, false, 0, false},  // notifications do not swipe
    };
    for (const Case &c : cases) {
        ChatController::I().replyTargets.clear();
        room.list()->setOffset(0);
        testing_support::pumpEvents();
        const QPointF start = centreOf(room, c.id);
        const qreal offsetBefore = room.list()->offset();
        mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
        qreal peak = 0;
        for (int step = 1; step <= 4; ++step) {
            mouse(viewport, QEvent::MouseMove, start + QPointF(c.dx, c.dy) * step / 4.0, Qt::LeftButton);
            peak = std::max(peak, g.offset());
            EXPECT_LE(g.offset(), RowGestures::kMaxOffset);
            EXPECT_GE(g.offset(), 0);
        }
        mouse(viewport, QEvent::MouseButtonRelease, start + QPointF(c.dx, c.dy), Qt::NoButton);
        EXPECT_EQ(peak, c.peak) << c.dx << "," << c.dy;
        EXPECT_EQ(g.offset(), 0);  // back at once
        EXPECT_EQ(ChatController::I().replyTargets.contains(5), c.replies) << c.dx << "," << c.dy;
        if (c.replies) {
            EXPECT_EQ(ChatController::I().replyTargets.value(5).id, c.id);
        }
        EXPECT_EQ(room.list()->offset() > offsetBefore, c.scrolls) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(RowGestures::arrowOpacity(8), 0);
    EXPECT_DOUBLE_EQ(RowGestures::arrowOpacity(28), 0.5);
    EXPECT_EQ(RowGestures::arrowOpacity(72), 1);
}

TEST_F(RoomWidgetsTest, SearchCountsStepsAndWraps) {
    QList<Message> list = {roomMsg(1, {{"body", "abc one"}}), roomMsg(2, {{"body", "nothing"}}),
                           roomMsg(3, {{"body", "xABCx"}}), roomMsg(4, {{"body", "abc gone"}, {"deleted", true}}),
                           roomMsg(5, {{"body", "last abc"}})};
    RoomSearchBar bar;
    bar.setMessages(list);
    struct Step {
        const char *what;  // "type:<text>", "up", "down"
        const char *counter;
        qint64 hit;  // 0: none
    };
    const std::vector<Step> steps = {
        {"type:ABC", "1/3", 5}, {"up", "2/3", 3},  {"up", "3/3", 1},  {"up", "1/3", 5},
        {"down", "3/3", 1},     {"down", "2/3", 3}, {"type:   ", "sem resultados", 0}, {"type:", "", 0},
        {"type:gone", "sem resultados", 0},
    };
    for (const Step &s : steps) {
        const QString what = QString::fromUtf8(s.what);
        if (what.startsWith(u"type:")) bar.field()->setText(what.mid(5));
        else if (what == u"up") bar.up();
        else bar.down();
        EXPECT_EQ(bar.counterText(), QString::fromUtf8(s.counter)) << s.what;
        EXPECT_EQ(bar.currentId().value_or(0), s.hit) << s.what;
    }
    // A new matching message shifts the hits; the index stays.
    bar.field()->setText(QStringLiteral("abc"));
    bar.up();
    list << roomMsg(6, {{"body", "new abc"}});
    bar.setMessages(list);
    EXPECT_EQ(bar.counterText(), QStringLiteral("2/4"));
    EXPECT_EQ(bar.currentId(), 5);
    EXPECT_EQ(searchMatches(list, QStringLiteral(" ABC ")), (QList<qint64>{6, 5, 3, 1}));
}

TEST_F(RoomWidgetsTest, TheRoomHighlightsTheCurrentHitAndBringsItIntoView) {
    QList<Message> list;
    for (int i = 1; i <= 200; ++i) list << roomMsg(i, {{"body", i == 3 ? "the needle" : "hay " + std::to_string(i)}});
    setMessages(list);
    ChatRoomScreen room(5);
    room.resize(480, 600);
    room.show();
    testing_support::pumpEvents();
    RoomSearchBar *bar = room.roomActions()->searchBar();
    room.showSearch();
    EXPECT_TRUE(bar->isVisibleTo(&room));
    bar->field()->setText(QStringLiteral("NEEDLE"));
    testing_support::pumpEvents();
    ChatListView *view = room.list();
    const int row = view->model()->rowOf(QStringLiteral("m:3"));
    EXPECT_TRUE(view->viewport()->rect().contains(view->rowRect(row)));
    const BubbleParams hit = view->paramsFor(*view->model()->itemAt(row));
    EXPECT_TRUE(hit.isSearchHit);
    EXPECT_EQ(hit.searchQuery, QStringLiteral("NEEDLE"));
    EXPECT_FALSE(view->paramsFor(*view->model()->itemAt(view->model()->rowOf(QStringLiteral("m:4")))).isSearchHit);
    // Closing clears the query; reopening starts empty.
    room.showSearch();
    EXPECT_FALSE(bar->isVisibleTo(&room));
    EXPECT_TRUE(view->paramsFor(*view->model()->itemAt(row)).searchQuery.isEmpty());
    room.showSearch();
    EXPECT_TRUE(bar->field()->text().isEmpty());
}

TEST_F(RoomWidgetsTest, TheBannerShowsTheNewestPinnedAndOpensItsActions) {
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}, {"body", ""}};
    setMessages({roomMsg(11, {{"is_pinned", true}, {"body", "first\nline"}}), roomMsg(12, {{"is_pinned", true}}), roomMsg(13)});
    ChatRoomScreen room(5);
    room.resize(480, 600);
    room.show();
    PinnedBanner *banner = room.roomActions()->pinnedBanner();
    EXPECT_TRUE(banner->isVisibleTo(&room));
    EXPECT_EQ(banner->text(), QStringLiteral("Rui: text 12"));
    ChatController::I().applyMessagePin(roomMsg(12, {{"is_pinned", true}}), false);
    EXPECT_EQ(banner->text(), QStringLiteral("Rui: first line"));

    QList<qint64> opened;
    room.roomActions()->actions()->routes.menu = [&opened](Message m, MessageMenuContext) {
        opened << m.id;
        return noChoice();
    };
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<qint64>{11});

    ChatController::I().applyMessagePin(roomMsg(11, {{"is_pinned", true}, {"body", "first\nline"}}), false);
    EXPECT_FALSE(banner->isVisibleTo(&room));
    EXPECT_EQ(pinnedLine(roomMsg(14, photo)), QStringLiteral("Rui: p.jpg"));
}

TEST_F(RoomWidgetsTest, TheForwardSheetListsSelfMemosFirstAndFilters) {
    const auto conv = [](qint64 id, const char *type, const char *name, bool participant = true) {
        return Conversation::fromJson(Json{{"id", id}, {"type", type}, {"name", name}, {"is_participant", participant}});
    };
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
    sheet.findChild<QLineEdit *>()->setText(QStringLiteral("time"));
    testing_support::pumpEvents();
    QList<qint64> chosen;
    QObject::connect(&sheet, &ForwardSheet::chosen, [&](qint64 id) { chosen << id; });
    QWidget *row = sheet.findChild<QWidget *>(QStringLiteral("forward-row-2"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(chosen, QList<qint64>{2});
}

} // namespace
} // namespace zelto::test
