/*
 * Drives the message menu of a chat room and checks what follows from each choice. The first tests
 * call MessageActions directly with RecordingRoutes in place of its routes, so a chosen id can be
 * compared with the lines that its route logged. Later tests leave the real routes in and read the
 * outcome from the requests the fake chat server received, the shared stores and the toasts. Slow
 * menus and answers are tasks with a delay: a test starts the action, changes something while it
 * waits, moves time on with advance() and pumps events until the task is done. Controllers and
 * stores are singletons, so state set in one round of a loop is still there in the next unless the
 * test resets it.
 */
#include "zelto/screens/chat_room/tests/room_actions_fixture.h"

#include "zelto/screens/memory/memory_save_sheet.h"

#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/selection_header.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/navigator.h"
#include "platform/api_transport.h"
#include "platform/clipboard.h"

#include "framework/toast_host.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace zelto::test {
namespace {

using testing_support::await;

// A recording stand-in for the engine and the dialogs: every route notes its call.
struct RecordingRoutes {
    // One line per routed call, in call order. Two routes leave no line here: toasts go to their
    // own list, and picking a forward target is silent, so a forward shows up as the single line
    // "forward 42 11".
    QStringList log;
    // What the delete dialog answers: "me", "all", or no value for a cancelled dialog.
    std::optional<QString> deleteChoice = QStringLiteral("me");
    // The count that the delete route reports back, whatever number of ids it was given. Keeping
    // the two apart lets a test show which of them the toast uses.
    int deleted = 1;
    std::optional<qint64> forwardTarget = 42;
    QStringList toasts;

    // The lambdas capture this, so the recorder has to stay at the same address for as long as a
    // route can still be called. The menu route is not replaced here; tests that open a menu set
    // it themselves. To exercise the real pin or toast code, a test must do without install(), as
    // the server tests below do.
    void install(MessageActions &a) {
        auto &r = a.routes;
        r.react = [this](const Message &m, const QString &e) { log << QStringLiteral("react %1 %2").arg(m.id).arg(e); };
        r.reply = [this](const Message &m) { log << QStringLiteral("reply %1").arg(m.id); };
        r.toggleTranslation = [this](const Message &m) { log << QStringLiteral("translate %1").arg(m.id); };
        r.forward = [this](qint64 t, Message m) { return note(QStringLiteral("forward %1 %2").arg(t).arg(m.id)); };
        r.retry = [this] { return note(QStringLiteral("retry")); };
        r.discard = [this](Message m) { return note(QStringLiteral("discard %1").arg(m.id)); };
        r.deleteMessages = [this](QList<Message> ms, bool all) {
            QStringList ids;
            for (const Message &m : ms) ids << QString::number(m.id);
            log << QStringLiteral("delete %1 %2").arg(ids.join(u','), all ? u"all" : u"me");
            return count(deleted);
        };
        r.applyPin = [this](const Message &m, bool p) { log << QStringLiteral("pin %1 %2").arg(m.id).arg(p); };
        r.copy = [this](const QString &t) {
            log << QStringLiteral("copy ") + t;
            return true;
        };
        r.toast = [this](const QString &t) { toasts << t; };
        // The optional flag has three outcomes and each gets its own word: set and true is
        // "group", set and false is "single", unset is "none".
        r.info = [this](Message m, std::optional<bool> g) {
            return note(QStringLiteral("info %1 %2").arg(m.id).arg(g ? (*g ? "group" : "single") : "none"));
        };
        r.exportMessage = [this](Message m, QString id) { return note(QStringLiteral("export %1 %2").arg(id).arg(m.id)); };
        r.saveSticker = [this](Message m) { return note(QStringLiteral("saveSticker %1").arg(m.id)); };
        r.makeSticker = [this](Message m) { return note(QStringLiteral("makeSticker %1").arg(m.id)); };
        r.saveMemory = [this](Message m, QString t) { return note(QStringLiteral("saveMemory %1 %2").arg(m.id).arg(t)); };
        // The flag is printed as a number, so a report with it off reads "report 11 0".
        r.report = [this](Message m, bool p) { return note(QStringLiteral("report %1 %2").arg(m.id).arg(p)); };
        r.pickForwardTarget = [this] { return target(forwardTarget); };
        // The question is logged before its answer is returned, which is how a test can tell a
        // cancelled delete ("ask 1" alone) from one that went on to the delete route.
        r.askDelete = [this](QList<Message> ms) {
            log << QStringLiteral("ask %1").arg(ms.size());
            return choice(deleteChoice);
        };
        r.closeViewer = [this] { log << QStringLiteral("closeViewer"); };
    }
    // The text is taken by value because this is a coroutine: the copy lives in its frame and does
    // not depend on the caller's temporary string.
    QCoro::Task<void> note(QString line) {
        log << line;
        co_return;
    }
    // These three wrap a plain value in a task, because the routes they serve must return
    // something that can be awaited. Being static, they work on the value handed over at the call
    // and not on the recorder's later state.
    static QCoro::Task<int> count(int n) { co_return n; }
    static QCoro::Task<std::optional<qint64>> target(std::optional<qint64> t) { co_return t; }
    static QCoro::Task<std::optional<QString>> choice(std::optional<QString> c) { co_return c; }
};

// An album stand-in: messages 20 and 21 form one album.
class StandInAlbums : public RoomAlbums {
public:
    // Borrowed, not owned. It must be set before downloadAll() runs, since that writes through it
    // without a check.
    QStringList *log = nullptr;
    // A message outside the album gives an empty list. For a member the result is picked from the
    // given list, so it follows the list's order and leaves out album messages that the list no
    // longer holds.
    QList<Message> albumOf(const QList<Message> &list, const Message &m) const override {
        if (m.id != 20 && m.id != 21) return {};
        QList<Message> out;
        for (const Message &x : list)
            if (x.id == 20 || x.id == 21) out << x;
        return out;
    }
    QCoro::Task<void> downloadAll(QList<Message> messages, QString base) override {
        QStringList ids;
        for (const Message &m : messages) ids << QString::number(m.id);
        *log << QStringLiteral("download %1 %2").arg(ids.join(u','), base);
        co_return;
    }
};

// The choice is a by-value parameter, so it is kept in the coroutine's frame across the sleep.
// Tests use the gap before it returns to change the list or close a page while the menu counts as
// open.
QCoro::Task<MessageMenuChoice> menuAfter(std::chrono::milliseconds delay, MessageMenuChoice choice) {
    co_await framework::sleepFor(delay);
    co_return choice;
}
QCoro::Task<MessageMenuChoice> failingMenu() {
    // The co_return below is not reached, but it makes this function a coroutine. That way the
    // exception is stored in the task and comes out where the menu is awaited; without it, the
    // throw would happen during the call to the route itself.
    throw std::runtime_error("menu broke");
    co_return MessageMenuChoice{};
}

class MessageActionsTest : public RoomActionsFixture {
protected:
    // Builds the menu entries as the given state and context would have them and looks for an
    // entry with exactly this value. With the defaults it asks about a message whose action state
    // has not been filled in, which is why most callers pass fullState().
    static bool offers(const Message &m, const char *id, MessageActionState st = {}, MessageMenuContext ctx = {}) {
        for (const MenuEntry &e : messageContextEntries(m, st, ctx.albumSize, ctx.mayWrite, ctx.selfMemo))
            if (e.value == QLatin1String(id)) return true;
        return false;
    }
};

MessageActionState fullState() {
    // The state of a message that may be pinned and forwarded and whose state has been confirmed.
    // The pinned and starred flags are left at their defaults; tests that need them set do so on
    // their copy.
    MessageActionState s;
    s.canPin = s.canForward = s.confirmed = true;
    return s;
}

TEST_F(MessageActionsTest, EveryActionIdDoesWhatTheTableSays) {
    struct Case {
        const char *id;
        Json message;
        QStringList expected;
    };
    // The empty body replaces the text that roomMessage() otherwise supplies, leaving a message
    // that is a picture and nothing more.
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}, {"body", ""}};
    const std::vector<Case> cases = {
        {"react:👍", Json::object(), {"react 11 👍"}},
        {"info", Json::object(), {"info 11 group"}},
        {"reply", Json::object(), {"reply 11"}},
        {"translate", Json::object(), {"translate 11"}},
        {"copy", Json{{"body", "  hi  "}}, {"copy   hi  "}},
        {"forward", Json::object(), {"forward 42 11"}},
        {"save", photo, {"export save 11"}},
        {"share", photo, {"export share 11"}},
        {"openWith", photo, {"export openWith 11"}},
        {"saveSticker", Json{{"media_type", "sticker"}, {"attachment_url", "https://x/s.webp"}}, {"saveSticker 11"}},
        {"makeSticker", photo, {"makeSticker 11"}},
        {"saveMemory", Json::object(), {"saveMemory 11 Equipe"}},
        {"retry", Json{{"id", 0}, {"client_msg_id", "c-1"}, {"_send_state", "failed"}, {"is_mine", true}}, {"retry"}},
        {"discard", Json{{"id", 0}, {"client_msg_id", "c-1"}, {"_send_state", "failed"}, {"is_mine", true}}, {"discard 0"}},
        {"delete", Json::object(), {"ask 1", "delete 11 me"}},
        {"report", Json::object(), {"report 11 0"}},
    };
    // Each row gets its own MessageActions and recorder, so the log compared at the end holds the
    // calls of that one id. The comparison covers the whole log, so an extra call fails the row
    // just as a missing one does.
    for (const Case &c : cases) {
        Json extra = c.message;
        // Messages that failed to send carry id 0 in their row, and that id has to be passed as
        // the argument too; the other rows use 11.
        const Message m = roomMessage(extra.contains("id") ? extra["id"].get<qint64>() : 11, extra);
        setMessages({m});
        QWidget room;
        MessageActions actions(&room, 5);
        RecordingRoutes rec;
        rec.install(actions);
        const QString id = QString::fromUtf8(c.id);
        // A reaction id carries its emoji after the prefix, as in "react:👍", and is not looked up
        // among the menu entries. For the other ids the test also checks that the menu really
        // offers what run() is about to do.
        if (!id.startsWith(u"react:")) {
            EXPECT_TRUE(offers(m, c.id, fullState())) << c.id;
        }
        await(actions.run(id, m, fullState()));
        EXPECT_EQ(rec.log, c.expected) << c.id;
        // Copying and deleting may end in a toast of their own; for the rest of the table a toast
        // would mean that the action took an unexpected turn.
        EXPECT_TRUE(rec.toasts.isEmpty() || id == u"copy" || id == u"delete") << c.id;
    }
}

TEST_F(MessageActionsTest, SelectAndAlbumDownloadGoThroughTheRoomAndItsAlbums) {
    const Json photo = {{"attachment_url", "https://x/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_kind", "image"}};
    setMessages({roomMessage(20, photo), roomMessage(21, photo), roomMessage(22)});
    QWidget room;
    MessageActions actions(&room, 5);
    RecordingRoutes rec;
    rec.install(actions);
    auto albums = std::make_shared<StandInAlbums>();
    albums->log = &rec.log;
    actions.setAlbums(albums);

    const Message tile = roomMessage(21, photo);
    MessageMenuContext ctx;
    // The entry depends on the album size in the context and not on the message: the same tile
    // with the default context, checked two lines down, does not offer the download.
    ctx.albumSize = 2;
    EXPECT_TRUE(offers(tile, "download_album", fullState(), ctx));
    EXPECT_FALSE(offers(tile, "download_album", fullState()));
    await(actions.run(QStringLiteral("download_album"), tile, fullState()));
    // Tile 21 was the one acted on, yet both messages are downloaded, in list order, under the
    // same "Equipe" that saveMemory receives in the table above.
    EXPECT_EQ(rec.log, QStringList{QStringLiteral("download 20,21 Equipe")});

    await(actions.run(QStringLiteral("select"), roomMessage(22), fullState()));
    EXPECT_EQ(actions.selectedIds(), QSet<qint64>{22});
    // "select" again keeps it selected; forward-all sends the album's messages.
    await(actions.run(QStringLiteral("select"), roomMessage(22), fullState()));
    EXPECT_EQ(actions.selectedIds(), QSet<qint64>{22});
    // Drops the download line, so that the comparison below sees the forwards alone. Both album
    // messages go to the one picked target, 42, in album order.
    rec.log.clear();
    await(actions.forwardAll(albums->albumOf(ChatController::I().messagesFor(5)->value(), tile)));
    EXPECT_EQ(rec.log, (QStringList{QStringLiteral("forward 42 20"), QStringLiteral("forward 42 21")}));
}

TEST_F(MessageActionsTest, EntriesFollowTheirConditions) {
    // A state with nothing granted or confirmed, as opposed to fullState(). The "no state" row
    // shows what depends on it: forward, pin and star disappear, while reply, copy and info
    // remain.
    const MessageActionState none;
    struct Case {
        const char *name;
        Message m;
        MessageActionState st;
        MessageMenuContext ctx;
        QStringList present, absent;
    };
    MessageMenuContext readOnly;
    readOnly.mayWrite = false;
    MessageMenuContext memo;
    memo.selfMemo = true;
    // Each row names entries that must be there and entries that must not; an id in neither list
    // is left unchecked. A new condition therefore needs its id added to the rows it affects. The
    // failed send is the row where retry and discard replace reply, select, delete and info.
    const std::vector<Case> cases = {
        {"deleted", roomMessage(11, {{"deleted", true}}), fullState(), {}, {"select", "delete"},
         {"reply", "copy", "forward", "pin", "star", "info", "report", "translate"}},
        {"no state", roomMessage(11), none, {}, {"reply", "copy", "info"}, {"forward", "pin", "star"}},
        {"read only", roomMessage(11), fullState(), readOnly, {"copy"}, {"reply", "makeSticker"}},
        {"self memo", roomMessage(11), fullState(), memo, {"reply"}, {"info"}},
        {"mine", roomMessage(11, {{"is_mine", true}}), fullState(), {}, {"delete"}, {"report"}},
        {"call log", roomMessage(11, {{"source", "call_log"}}), fullState(), {}, {"copy"}, {"select", "delete"}},
        {"gif", roomMessage(11, {{"media_type", "gif"}, {"attachment_url", "https://x/a.gif"}, {"body", ""}}), fullState(), {},
         {}, {"save", "openWith", "copy"}},
        {"notification", roomMessage(11, {{"source", "notification_task"}}), fullState(), {}, {"copy"},
         {"translate", "report", "saveMemory"}},
        {"failed send", roomMessage(0, {{"client_msg_id", "c"}, {"_send_state", "failed"}, {"is_mine", true}}), fullState(), {},
         {"retry", "discard", "copy"}, {"reply", "select", "delete", "info"}},
    };
    for (const Case &c : cases) {
        for (const QString &id : c.present) EXPECT_TRUE(offers(c.m, id.toUtf8().constData(), c.st, c.ctx)) << c.name << " " << id.toStdString();
        for (const QString &id : c.absent) EXPECT_FALSE(offers(c.m, id.toUtf8().constData(), c.st, c.ctx)) << c.name << " " << id.toStdString();
    }
    // Pin and star entries name the way they go.
    MessageActionState pinned = fullState();
    // The entry keeps the value "pin" when the message is already pinned; it is the label that
    // tells the user the action now goes the other way.
    pinned.pinned = true;
    for (const MenuEntry &e : messageContextEntries(roomMessage(11), pinned, 1, true, false))
        if (e.value == u"pin") {
            EXPECT_EQ(e.label, QStringLiteral("Desafixar"));
        }
}

TEST_F(MessageActionsTest, OneMenuAtATimeAndAFailingMenuEndsInTheFailureToast) {
    setMessages({roomMessage(11)});
    ChatRoomScreen room(5);
    room.resize(480, 500);
    room.show();
    // The room must be shown and its events handled before the list is asked for positions,
    // because the click point below is computed from the row's finished layout.
    testing_support::pumpEvents();
    MessageActions &actions = *room.roomActions()->actions();
    RecordingRoutes rec;
    rec.install(actions);
    int menus = 0;
    // Counts how often a menu is really requested. The empty choice it returns after a second
    // stands for a menu closed without picking anything.
    actions.routes.menu = [&menus](Message, MessageMenuContext) {
        ++menus;
        return menuAfter(std::chrono::seconds(1), MessageMenuChoice{});
    };
    ChatListView *list = room.list();
    const int row = list->model()->rowOf(QStringLiteral("m:11"));
    ASSERT_TRUE(list->layoutOf(row));
    // The bubble frame is measured from the row, so the row's own corner is added to reach
    // viewport coordinates. The extra shift down is 10 for the first row of a group and 2
    // otherwise; it keeps the point on the bubble that the event is meant to hit.
    const QPoint body = list->rowRect(row).topLeft() + list->layoutOf(row)->frame.center().toPoint() +
                        QPoint(0, list->model()->itemAt(row)->firstOfGroup ? 10 : 2);
    // Sends the event straight to the viewport with matching local and global positions, so the
    // list handles it as a right click without a real pointer.
    const auto rightClick = [&] {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, body, list->viewport()->mapToGlobal(body));
        QCoreApplication::sendEvent(list->viewport(), &menu);
    };
    // The second click arrives while the first menu is still waiting and must not reach the route,
    // hence one menu for two clicks. Once the delay has passed and menuOpen() is false again, the
    // next click opens a second one.
    rightClick();
    rightClick();
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(actions.menuOpen());
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !actions.menuOpen(); }));
    rightClick();
    EXPECT_EQ(menus, 2);
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !actions.menuOpen(); }));

    // A menu that fails: caught where the action is handled, flag cleared, the failure toast.
    actions.routes.menu = [](Message, MessageMenuContext) { return failingMenu(); };
    // The error surfaces where open() awaits the menu. It must not leave open(), and the open flag
    // has to be cleared on this path too, or no later menu could appear.
    EXPECT_NO_THROW(await(actions.open(roomMessage(11))));
    EXPECT_FALSE(actions.menuOpen());
    EXPECT_EQ(rec.toasts, QStringList{actionFailedText()});
}

TEST_F(MessageActionsTest, StaleMessagesAreNotActedOn) {
    // The two rounds cover both ways a message can go stale: first it leaves the list, then it
    // stays but is marked as deleted.
    for (const bool vanish : {true, false}) {
        setMessages({roomMessage(11), roomMessage(12)});
        QWidget room;
        MessageActions actions(&room, 5);
        RecordingRoutes rec;
        rec.install(actions);
        MessageMenuChoice choice;
        choice.id = QStringLiteral("delete");
        // Delete is a telling choice here, because the menu still offers it on a message that was
        // already deleted when it opened. What stops it is that the message changed in between.
        // Had it gone ahead, the log would begin with "ask 1".
        choice.state = fullState();
        actions.routes.menu = [choice](Message, MessageMenuContext) { return menuAfter(std::chrono::seconds(1), choice); };
        // Started and not awaited, so that the list can be replaced while the menu is still
        // waiting. The message passed in is the earlier one; the action has to check it against
        // the list as it is after the choice.
        auto running = testing_support::start(actions.open(roomMessage(11)));
        if (vanish) setMessages({roomMessage(12)});
        else setMessages({roomMessage(11, {{"deleted", true}}), roomMessage(12)});
        advance(std::chrono::seconds(1));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
        EXPECT_TRUE(rec.log.isEmpty()) << vanish;
        EXPECT_FALSE(actions.menuOpen());
    }
}

TEST_F(MessageActionsTest, ReplyAndSelectFromTheViewerCloseItFirst) {
    setMessages({roomMessage(11)});
    for (const char *id : {"reply", "select"}) {
        framework::Navigator nav;
        nav.resize(480, 600);
        auto *room = new ChatRoomScreen(5);
        // Pushing a page returns a task that the test has no wish to wait for, so it is detached.
        // The room is the first page and the viewer the second, which means canPop() is true just
        // as long as the viewer is there.
        framework::detach(nav.push(room));
        framework::detach(nav.push(new QWidget, QStringLiteral("attachment-viewer")));
        nav.show();
        testing_support::pumpEvents();
        ASSERT_TRUE(nav.canPop());
        MessageActions &actions = *room->roomActions()->actions();
        MessageMenuChoice choice;
        choice.id = QString::fromLatin1(id);
        actions.routes.menu = [choice](Message, MessageMenuContext) { return menuAfter(std::chrono::milliseconds(0), choice); };
        // The second argument marks the menu as opened from the viewer, which is what makes reply
        // and select close that page first.
        auto running = testing_support::start(actions.open(roomMessage(11), true));
        advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
        testing_support::pumpEvents();
        EXPECT_FALSE(nav.canPop()) << id;  // back in the room
        // No recorder is installed in this test, so the reply goes through the real route and ends
        // up in the controller, stored under conversation 5.
        if (QLatin1String(id) == u"reply") {
            EXPECT_EQ(ChatController::I().replyTargets.value(5).id, 11);
        } else {
            EXPECT_EQ(actions.selectedIds(), QSet<qint64>{11});
            EXPECT_TRUE(room->roomActions()->selectionHeader()->isVisibleTo(room));
        }
        // The reply targets belong to a singleton that outlives this round's navigator, so a
        // leftover would still be there for the next id.
        ChatController::I().replyTargets.clear();
    }
}

TEST_F(MessageActionsTest, AViewerClosedWhileTheMenuWasOpenLeavesTheRoomOpen) {
    setMessages({roomMessage(11)});
    for (const char *id : {"reply", "select"}) {
        framework::Navigator nav;
        nav.resize(480, 600);
        // A page below the room gives the navigator somewhere to go back to. If the action popped
        // once more after the viewer had gone, the room would be closed and "home" would be on
        // top, which the checks at the end would catch.
        framework::detach(nav.push(new QWidget, QStringLiteral("home")));
        auto *room = new ChatRoomScreen(5);
        framework::detach(nav.push(room));
        framework::detach(nav.push(new QWidget, QStringLiteral("attachment-viewer")));
        nav.show();
        testing_support::pumpEvents();
        MessageActions &actions = *room->roomActions()->actions();
        MessageMenuChoice choice;
        choice.id = QString::fromLatin1(id);
        actions.routes.menu = [choice](Message, MessageMenuContext) { return menuAfter(std::chrono::seconds(1), choice); };
        // Turns null by itself when the room is deleted, so the test can ask whether the room
        // survived without touching a dead pointer.
        QPointer<ChatRoomScreen> open(room);
        auto running = testing_support::start(actions.open(roomMessage(11), true));
        nav.pop();  // the user closed the viewer before choosing
        testing_support::pumpEvents();
        advance(std::chrono::seconds(1));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
        testing_support::pumpEvents();
        ASSERT_TRUE(open) << id << ": the room was closed";
        EXPECT_EQ(nav.currentPage(), room) << id;
        if (QLatin1String(id) == u"reply") EXPECT_EQ(ChatController::I().replyTargets.value(5).id, 11);
        else EXPECT_EQ(actions.selectedIds(), QSet<qint64>{11});
        ChatController::I().replyTargets.clear();
    }
}

TEST_F(MessageActionsTest, DeleteToastsCountWhatTheServerDeletedInEachLanguage) {
    struct Case {
        const char *lang;
        int n;
        const char *choice;
        const char *toast;  // empty: none
    };
    // The number in the toast comes from the server's count: two messages are selected in every
    // round, yet a count of 3 gives "3件" and a count of 1 gives the wording without a number. The
    // language and the chosen scope pick the rest of the sentence.
    const std::vector<Case> cases = {
        {"pt", 2, "all", "2 apagadas para todos"}, {"pt", 1, "me", "Apagada para você"},
        {"pt", 0, "all", ""},                      {"ja", 1, "all", "全員から削除しました"},
        {"ja", 3, "me", "3件を自分の画面から削除しました"}, {"en", 2, "me", "2 deleted for you"},
        {"en", 1, "all", "Deleted for everyone"},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        setMessages({roomMessage(11), roomMessage(12), roomMessage(13)});
        QWidget room;
        MessageActions actions(&room, 5);
        RecordingRoutes rec;
        rec.install(actions);
        rec.deleted = c.n;
        rec.deleteChoice = QString::fromLatin1(c.choice);
        actions.toggleSelect(roomMessage(11));
        actions.toggleSelect(roomMessage(12));
        await(actions.deleteMessages(actions.selectedMessages()));
        // The selection ends once the delete has gone through, even in the round where the server
        // reports 0 deleted messages.
        EXPECT_FALSE(actions.selecting()) << c.lang << c.n;
        EXPECT_EQ(rec.toasts, *c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{}) << c.lang << c.n;
    }
    // Cancelled: nothing deleted, the selection stays.
    setMessages({roomMessage(11)});
    QWidget room;
    MessageActions actions(&room, 5);
    RecordingRoutes rec;
    rec.install(actions);
    // No value means the dialog was cancelled. The log then stops at the question and the message
    // stays selected, so the user can try again.
    rec.deleteChoice.reset();
    actions.toggleSelect(roomMessage(11));
    await(actions.deleteMessages(actions.selectedMessages()));
    EXPECT_EQ(rec.log, QStringList{QStringLiteral("ask 1")});
    EXPECT_TRUE(actions.selecting());
}

// ---- pin and star against the chat server

class MarkTest : public MessageActionsTest {
protected:
    void SetUp() override {
        MessageActionsTest::SetUp();
        signIn();
        // The handler reads the answer member when a request comes in, so a test can assign a new
        // answer for each case without installing the handler again. Requests for other actions
        // get a plain ok and do not disturb the case.
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) == u"message_mark_set") return answer;
            return FakeResponse::json(Json{{"ok", true}});
        });
    }
    QList<QPair<QString, QString>> lastMarkForm() const {
        // Searches from the newest request back, so the result belongs to the latest mark even
        // after several cases. An empty list means that no mark has been sent yet, and one test
        // waits on exactly that.
        for (auto it = chatServer.requests().rbegin(); it != chatServer.requests().rend(); ++it)
            if (it->queryValue(QStringLiteral("action")) == u"message_mark_set") {
                QList<QPair<QString, QString>> fields = it->form;
                fields.removeIf([](const auto &f) { return f.first == u"client_state" || f.first == u"action"; });  // every chat action's
                return fields;
            }
        return {};
    }
    FakeResponse answer = FakeResponse::json(Json{{"ok", true}});
};

TEST_F(MarkTest, PinAndStarSendTheirFieldsAndOnlyAnAcceptedAnswerChangesThePin) {
    using Form = QList<QPair<QString, QString>>;
    // The fields are compared as a list, so their order counts as well as their values.
    const auto form = [](qint64 id, const char *kind, int on, const char *lang) {
        return Form{{QStringLiteral("message_id"), QString::number(id)}, {QStringLiteral("kind"), QString::fromLatin1(kind)},
                    {QStringLiteral("enabled"), QString::number(on)}, {QStringLiteral("ui_lang"), QString::fromLatin1(lang)}};
    };
    struct Case {
        const char *name;
        const char *lang;
        const char *kind;
        bool wasOn;
        FakeResponse answer;
        bool pinnedAfter;
        const char *toast;
    };
    const std::vector<Case> cases = {
        {"pin", "pt", "pin", false, FakeResponse::json(Json{{"ok", true}, {"pinned", true}}), true, "Atualizado."},
        {"unpin", "ja", "pin", true, FakeResponse::json(Json{{"ok", true}, {"pinned", false}}), false, "更新しました。"},
        {"star", "en", "star", false, FakeResponse::json(Json{{"ok", true}}), false, "Updated."},
        {"unstar", "pt", "star", true, FakeResponse::json(Json{{"ok", true}}), false, "Atualizado."},
        {"refused pin", "en", "pin", false, FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}), false,
         "Could not complete the action."},
        {"refused unpin", "pt", "pin", true, FakeResponse::json(Json{{"ok", false}, {"pinned", false}}), true,
         "Não foi possível concluir a ação."},
        {"server error", "pt", "star", false, FakeResponse::json(Json{{"error", "boom"}}, 500), false,
         "Não foi possível concluir a ação."},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        // The pin is a flag on the message, so it has to be set there for an unpin to have
        // something to change. A star is described by the action state alone, and the message
        // starts unpinned.
        const bool startPinned = QLatin1String(c.kind) == u"pin" && c.wasOn;
        Message m = roomMessage(11, {{"is_pinned", startPinned}});
        setMessages({m});
        answer = c.answer;
        QWidget room;
        MessageActions actions(&room, 5);
        QStringList toasts;
        // The toast is the one route replaced, so pin and star run their real code and send a
        // request to the fake server.
        actions.routes.toast = [&toasts](const QString &t) { toasts << t; };
        MessageActionState st = fullState();
        (QLatin1String(c.kind) == u"pin" ? st.pinned : st.starred) = c.wasOn;
        await(actions.run(QString::fromLatin1(c.kind), m, st));
        // The request asks for the opposite of the current state: a message that was not pinned
        // sends enabled 1, a pinned one sends 0. The app's language code "ja" goes out as "jp",
        // the others unchanged.
        EXPECT_EQ(lastMarkForm(), form(11, c.kind, c.wasOn ? 0 : 1, c.lang == std::string("ja") ? "jp" : c.lang)) << c.name;
        // The "refused unpin" row shows what decides: its answer says pinned false but ok false,
        // and the message stays pinned. The pinned value counts only once the answer has been
        // accepted.
        EXPECT_EQ(ChatController::I().messagesFor(5)->value().front().isPinned, c.pinnedAfter) << c.name;
        EXPECT_EQ(toasts, QStringList{QString::fromUtf8(c.toast)}) << c.name;
    }
}

// The pin answer sets the flag on the message as it stands then: what reached
// the message while the server answered stays.
TEST_F(MarkTest, APinKeepsWhatChangedOnTheMessageWhileTheServerAnswered) {
    struct Case {
        const char *what;
        QList<Message> meanwhile;  // the list when the answer comes
        QStringList after;         // body, deleted and pinned of each message
    };
    const Json thumbs = Json::array({Json{{"emoji", "👍"}, {"count", 1}, {"user_ids", {3}}}});
    const std::vector<Case> cases = {
        {"a reaction", {roomMessage(11, {{"reactions", thumbs}})}, {"text 11 live pinned 👍"}},
        {"an edit", {roomMessage(11, {{"body", "edited"}})}, {"edited live pinned"}},
        {"a deletion for everyone", {roomMessage(11, {{"deleted", true}, {"body", ""}})}, {" deleted pinned"}},
        {"a deletion for this user", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setMessages({roomMessage(11), roomMessage(12)});
        answer = FakeResponse::json(Json{{"ok", true}, {"pinned", true}});
        // The delay opens a gap between request and answer, in which the list can change under the
        // running action.
        answer.delay = std::chrono::seconds(1);
        QWidget room;
        MessageActions actions(&room, 5);
        actions.routes.toast = [](const QString &) {};
        auto run = testing_support::start(actions.run(QStringLiteral("pin"), roomMessage(11), fullState()));
        // The list may be replaced only after the server has received the request; before that,
        // the change would count as made ahead of the pin and the test would prove nothing about
        // the answer.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !lastMarkForm().isEmpty(); }));
        QList<Message> meanwhile = c.meanwhile;
        // Message 12 is in the list throughout, so the size check can tell a message that was
        // brought back from one that stayed away. For the deletion for this user, the list is 12
        // alone and the expected size is 0 + 1.
        meanwhile << roomMessage(12);
        setMessages(meanwhile);
        advance(std::chrono::seconds(1));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
        QStringList after;
        for (const Message &m : ChatController::I().messagesFor(5)->value()) {
            if (m.id != 11) continue;
            QString line = m.body + (m.deleted ? QStringLiteral(" deleted") : QStringLiteral(" live")) +
                           (m.isPinned ? QStringLiteral(" pinned") : QStringLiteral(" not pinned"));
            for (const Reaction &r : m.reactions) line += u' ' + r.emoji;
            after << line;
        }
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ChatController::I().messagesFor(5)->value().size(), c.after.size() + 1) << "nothing comes back";
        // The conversation's set of pinned messages takes the id in all four cases, including the
        // one where the message itself is gone from the list.
        EXPECT_TRUE(ChatController::I().pinnedMessages.value(5).contains(11));
        // The wait above ends as soon as a mark request is on record, so the old one has to go, or
        // the next round would replace the list too early.
        chatServer.clearRequests();
    }
}

TEST_F(MarkTest, TheActionStateComesFromTheServerWithinEightSeconds) {
    // Replaces the handler from SetUp() for this test. Message 12 is answered after nine seconds,
    // one more than the limit; other ids get their state at once.
    chatServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("action")) == u"message_action_state") {
            if (r.formValue(QStringLiteral("message_id")) == u"12") {
                FakeResponse slow = FakeResponse::json(Json{{"ok", true}, {"can_pin", true}});
                slow.delay = std::chrono::seconds(9);
                return slow;
            }
            return FakeResponse::json(Json{{"ok", true}, {"can_pin", true}, {"can_forward", true}, {"pinned", true}});
        }
        return FakeResponse::json(Json{{"ok", true}});
    });
    MessageActionState answered;
    answered.canPin = answered.canForward = answered.pinned = answered.confirmed = true;
    EXPECT_EQ(await(fetchMessageActionState(roomMessage(11))), answered);
    // The server would grant message 11 everything, as the line above shows, but a deleted message
    // comes back with the default state.
    EXPECT_EQ(await(fetchMessageActionState(roomMessage(11, {{"deleted", true}}))), MessageActionState{});
    const std::uint64_t sentBefore = platform::HttpClient::requestsSent();
    auto slow = testing_support::start(fetchMessageActionState(roomMessage(12)));
    // The limit runs from when the client knows the request went out, a moment after the server has it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return platform::HttpClient::requestsSent() > sentBefore; }));
    // At eight seconds the call must be finished, although the answer is still a second away.
    advance(std::chrono::seconds(8));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return slow.done(); }));
    // Moves past the nine-second mark, so the late answer has its chance to arrive. The result
    // must still be the default state that the limit produced.
    advance(std::chrono::seconds(2));
    EXPECT_EQ(slow.value(), MessageActionState{});
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

// ---- saving a sticker and a note, against the chat server

class SavingsTest : public MessageActionsTest {
protected:
    void SetUp() override {
        MessageActionsTest::SetUp();
        signIn();
        openRoomPage();
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) == action) {
                FakeResponse a = answers.isEmpty() ? FakeResponse::json(Json{{"ok", true}}) : answers.front();
                // The last answer is kept and served again, while earlier ones are used up: with
                // two in the list, the requests get the first, the second, then the second again.
                // With none, the action gets a plain ok.
                if (answers.size() > 1) answers.pop_front();
                return a;
            }
            return FakeResponse::json(Json{{"ok", true}});
        });
    }
    // The fields of the last request of `action`, without those every chat action sends.
    QList<QPair<QString, QString>> lastForm() const {
        for (auto it = chatServer.requests().rbegin(); it != chatServer.requests().rend(); ++it)
            if (it->queryValue(QStringLiteral("action")) == action) {
                QList<QPair<QString, QString>> fields = it->form;
                fields.removeIf([](const auto &f) { return f.first == u"client_state" || f.first == u"action"; });
                return fields;
            }
        return {};
    }
    int requestsOf(const QString &name) const {
        int n = 0;
        for (const RecordedRequest &r : chatServer.requests()) n += r.queryValue(QStringLiteral("action")) == name;
        return n;
    }
    // The server action that the answers belong to. Tests set it first, since the handler and the
    // form lookup both compare against it.
    QString action;
    QList<FakeResponse> answers;
};

TEST_F(SavingsTest, SavingAStickerToastsTheStoresWordsAndKeepsTheNewOneFirst) {
    action = QStringLiteral("my_sticker_save");
    const Message sticker = roomMessage(11, {{"media_type", "sticker"}, {"attachment_url", "https://x/s.webp"}, {"body", ""}});
    setMessages({sticker});
    struct Case {
        const char *name;
        FakeResponse answer;
        const char *toast;
        QStringList ids;  // the store's stickers after it
    };
    // The id has spaces around it on purpose: the store must end up with "mine:77", trimmed.
    const Json item = {{"id", " mine:77 "}, {"kind", "sticker"}, {"url", "https://x/mine77.webp"}};
    // The rows build on each other, because the store keeps its stickers from one to the next. Row
    // one leaves 77, row two puts 78 in front of it, and the failing rows must leave that pair as
    // it is. In "ok as text" the string "true" does not pass for the boolean, so a complete item
    // is still turned down.
    const std::vector<Case> cases = {
        {"saved", FakeResponse::json(Json{{"ok", true}, {"item", item}}), "Salva em Minhas figurinhas", {"mine:77"}},
        {"saved again first", FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:78"}}}}), "Salva em Minhas figurinhas",
         {"mine:78", "mine:77"}},
        {"already saved", FakeResponse::json(Json{{"ok", false}, {"error", "already_saved"}}), "Essa figurinha já está nas suas.",
         {"mine:78", "mine:77"}},
        {"ok as text", FakeResponse::json(Json{{"ok", "true"}, {"item", item}}), "Não foi possível concluir. Tente de novo.",
         {"mine:78", "mine:77"}},
        {"no item", FakeResponse::json(Json{{"ok", true}}), "Não foi possível concluir. Tente de novo.", {"mine:78", "mine:77"}},
        {"unknown action", FakeResponse::json(Json{{"ok", false}, {"error", "unknown_action"}}),
         "Minhas figurinhas ainda não estão liberadas no servidor.", {"mine:78", "mine:77"}},
        {"missing", FakeResponse::json(Json{{"error", "nope"}}, 404), "Minhas figurinhas ainda não estão liberadas no servidor.",
         {"mine:78", "mine:77"}},
    };
    for (const Case &c : cases) {
        answers = {c.answer};
        MessageActions actions(page, 5);
        await(actions.run(QStringLiteral("saveSticker"), sticker, fullState()));
        EXPECT_EQ(lastForm(), (QList<QPair<QString, QString>>{{QStringLiteral("message_id"), QStringLiteral("11")},
                                                                {QStringLiteral("ui_lang"), QStringLiteral("pt")}}))
            << c.name;
        EXPECT_EQ(toasts->currentText(), QString::fromUtf8(c.toast)) << c.name;
        QStringList ids;
        for (const MediaItem &m : MyStickersStore::I().items.value()) ids << m.id;
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    // The user's own sticker that is already personal is not offered again.
    EXPECT_FALSE(offers(roomMessage(12, {{"media_type", "sticker"}, {"media_id", "mine:77"}, {"is_mine", true}}), "saveSticker"));
    // The same sticker in someone else's message is offered, so it takes both the personal media
    // id and the user's own message to hide the entry.
    EXPECT_TRUE(offers(roomMessage(12, {{"media_type", "sticker"}, {"media_id", "mine:77"}}), "saveSticker"));
}

TEST_F(SavingsTest, SavingToMemoryFillsTheSheetFromTheMessageAndKeepsErrorsInIt) {
    action = QStringLiteral("memory_save");
    // The outer spaces test the trimming, and the second link names the same note as the first in
    // another case and with an anchor. The title field gets the first line, the body field the
    // whole text plus a line that credits author, time and conversation.
    const Message m = roomMessage(11, {{"body", "  Decisão: [[Plano]] sai sexta\nresto [[plano#a]]  "}});
    setMessages({m});
    answers = {FakeResponse::json(Json{{"ok", false}, {"error", "title_taken"}}),
               FakeResponse::json(Json{{"ok", true}, {"note", {{"id", 31}, {"title", "Plano de sexta"}}}})};
    MessageActions actions(page, 5);
    // The action lasts as long as the sheet is open, so it is started and left running while the
    // test works in the sheet.
    auto run = testing_support::start(actions.run(QStringLiteral("saveMemory"), m, fullState()));
    detail::SaveMessageSheet *sheet = nullptr;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (sheet = window->findChild<detail::SaveMessageSheet *>()) != nullptr; }));
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Decisão: [[Plano]] sai sexta"));
    EXPECT_EQ(sheet->bodyField()->toPlainText(),
              QStringLiteral("Decisão: [[Plano]] sai sexta\nresto [[plano#a]]\n\n> Rui · 2026-03-04 09:07 · Equipe"));

    // A blank title is refused before anything is sent.
    sheet->titleField()->setText(QStringLiteral("   "));
    await(sheet->save());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Dê um título à nota."));
    // The blank title is caught in the sheet itself, so neither of the two prepared answers has
    // been used up at this point.
    EXPECT_EQ(requestsOf(action), 0);

    sheet->titleField()->setText(QStringLiteral("Plano de sexta"));
    await(sheet->save());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Já existe uma nota com esse título aqui."));
    EXPECT_FALSE(run.done()) << "the sheet stays open with what was typed";
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Plano de sexta"));

    // The second attempt goes through the button and gets the second answer. Its success ends the
    // action, closes the wait on run and shows the toast.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("memory-save-confirm")), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Guardado na memória"));
    const auto field = [&](const char *name) {
        for (const auto &f : lastForm())
            if (f.first == QLatin1String(name)) return f.second;
        // A visible marker rather than an empty text, so that a field missing from the request
        // cannot be mistaken for one sent empty.
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(field("vault"), QStringLiteral("personal"));
    EXPECT_EQ(field("title"), QStringLiteral("Plano de sexta"));
    EXPECT_EQ(field("body"), QStringLiteral("Decisão: [[Plano]] sai sexta\nresto [[plano#a]]\n\n> Rui · 2026-03-04 09:07 · Equipe"));
    EXPECT_EQ(field("tags"), QStringLiteral("[]"));
    // Two links in the text give one entry: "[[plano#a]]" loses its anchor and then differs from
    // "[[Plano]]" in case alone, and the first spelling is the one kept.
    EXPECT_EQ(field("links"), QStringLiteral("[\"Plano\"]"));
    EXPECT_EQ(field("folder_id"), QStringLiteral("0"));
    EXPECT_EQ(field("source_conversation_id"), QStringLiteral("5"));
    EXPECT_EQ(field("source_message_id"), QStringLiteral("11"));
    EXPECT_EQ(field("ui_lang"), QStringLiteral("pt"));
    ASSERT_EQ(MemoryStore::I().personal.value().notes.size(), 1);
    EXPECT_EQ(MemoryStore::I().personal.value().notes.front().id, 31);
}

TEST_F(SavingsTest, MemoryDraftsTakeTheFirstLineAndCreditTheAuthor) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two UTF-16 units
    struct Case {
        Json message;
        const char *conversation;
        QString title;
        QString body;
    };
    // Without a body, the attachment's name serves as title and text. Without a conversation, the
    // credit line ends after the time, and the user's own message is credited to "Você". The last
    // row counts code points: 70 emoji are cut to 60 for the title, where a cut at 60 UTF-16 units
    // would leave 30; the body keeps all 70.
    const std::vector<Case> cases = {
        {Json{{"body", ""}, {"attachment_name", "planta.pdf"}}, "Equipe", "planta.pdf", "planta.pdf\n\n> Rui · 2026-03-04 09:07 · Equipe"},
        {Json{{"body", "um\ndois"}, {"is_mine", true}, {"created_at", "2026-03-04"}}, "", "um", "um\ndois\n\n> Você · 2026-03-04"},
        {Json{{"body", emoji.repeated(70).toStdString()}}, "", emoji.repeated(60), emoji.repeated(70) + "\n\n> Rui · 2026-03-04 09:07"},
    };
    for (const Case &c : cases) {
        const MemoryDraft d = memoryDraftOf(roomMessage(11, c.message), QString::fromUtf8(c.conversation));
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.body, c.body);
    }
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

// The shown widget of that name in any window, or nullptr.
QWidget *shownWidget(const QString &name) {
    // Goes through all top-level widgets because a menu may live in a window of its own and not
    // under the room. The top-level widgets themselves are not compared, just what is inside them.
    // A widget counts as visible only when its parents are shown too.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *w : top->findChildren<QWidget *>(name))
            if (w->isVisible()) return w;
    return nullptr;
}

TEST_F(MessageActionsTest, TheMenuOpensUnderAPageOverTheRoomButNotForARoomTheUserLeft) {
    signIn();
    openRoomPage();
    // Forwarding is granted so that the menu contains a forward entry, which the loop below takes
    // as the sign that the menu has opened.
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}, {"can_forward", true}}); });
    setMessages({roomMessage(11)});
    struct Case {
        const char *name;
        bool embedded;   // the room inside a page of the shell, not a page itself
        bool viewerOver; // the attachment viewer pushed over it
        bool roomHidden; // the room hidden inside its page (another conversation shown there)
        bool menu;
    };
    // The rows separate two ways of being out of sight. A room covered by the viewer still gets
    // its menu; a room hidden inside its own page does not, with or without the viewer on top.
    const Case cases[] = {
        {"room on top", false, false, false, true},
        {"viewer over the room", false, true, false, true},
        {"viewer over the shell holding the room", true, true, false, true},
        {"room hidden in the shell", true, false, true, false},
        {"room hidden in the shell under the viewer", true, true, true, false},
    };
    for (const Case &c : cases) {
        auto *room = new ChatRoomScreen(5);
        QWidget *page = room;
        if (c.embedded) {
            page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->addWidget(room);
        }
        framework::detach(window->push(page));
        if (c.viewerOver) framework::detach(window->push(new QWidget, QStringLiteral("attachment-viewer")));
        if (c.roomHidden) room->hide();
        testing_support::pumpEvents();
        auto running = testing_support::start(showMessageContextMenu(room, roomMessage(11), 1, true));
        QWidget *forward = nullptr;
        // Stops at whichever comes first: the entry is on screen, or the call has ended without a
        // menu. This way the rows that expect no menu do not have to wait for a timeout.
        testing_support::pumpUntil([&] { return (forward = shownWidget(QStringLiteral("menu-entry-forward"))) || running.done(); });
        EXPECT_EQ(forward != nullptr, c.menu) << c.name;
        // Closes an open menu with Escape so that the call can finish. The key goes to the widget
        // that has the focus inside the menu, or to the menu itself if none has. A closed menu and
        // one that was not opened both come back without an id.
        if (QWidget *menu = shownWidget(QStringLiteral("adaptive-menu")))
            QTest::keyClick(menu->focusWidget() ? menu->focusWidget() : menu, Qt::Key_Escape);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); })) << c.name;
        EXPECT_FALSE(running.value().id.has_value()) << c.name;
        // Takes this round's pages off the shared window, so the next row starts from its first
        // page again.
        window->popToFirst();
        testing_support::pumpEvents();
    }
}

} // namespace
} // namespace zelto::test
