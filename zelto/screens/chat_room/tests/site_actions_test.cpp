// The hand-off bar of website and portal conversations: which buttons each
// conversation shows, and its presses against the fake chat server (answers
// immediate and delayed): the wire, the engine's change at once, the bar
// following the engine, the engine's toasts as the only word, a bar that goes
// while its action runs, the hand-off sheet and the visitor menu at its button.

#include "zelto/core/tests/engine_ops_fixture.h"

#include "zelto/core/session.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/site_actions.h"
#include "zelto/screens/visitor_sheets.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"

#include "framework/navigator.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Takes the map by value, so a caller's case stays as it was. The type, the participant flag and
// the last-message time are overwritten whatever the case says; the name is a default, so {"name":
// "Aiko"} keeps "Aiko" and a map without one becomes "Visitor".
Conversation siteChat(Json m) {
    m["type"] = "direct";
    m["is_participant"] = true;
    m["last_message_at"] = "2026-12-15 09:00:00";
    if (!m.contains("name")) m["name"] = "Visitor";
    return Conversation::fromJson(std::move(m));
}

// The bar's controls from left to right, by object name without "site-action-".
QStringList shownControls(const SiteActionsBar &bar) {
    // Walks the layout rather than the child widgets, because layout order is what gives left to
    // right. A button taken out of the row no longer counts, even if it still exists as a child.
    // Visibility is not looked at.
    QStringList out;
    QLayout *row = bar.widget()->layout();
    // A spacer or nested layout has no widget, so the null check must come before the name is
    // read. The prefix "site-action-" is 12 characters long, so mid(12) turns
    // "site-action-take-over" into "take-over".
    for (int i = 0; i < row->count(); ++i)
        if (QWidget *w = row->itemAt(i)->widget(); w && w->objectName().startsWith(u"site-action-"))
            out << w->objectName().mid(12);
    return out;
}

// For tests that look at the bar and the room without pressing anything. The chat controller is
// one object for the whole process, so it is reset on both sides of a test; a conversation forced
// into it by one test would otherwise be there in the next.
class SiteActionsTableTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
    }
    // The reverse order of SetUp: the controller lets go of its state while the API fixture it was
    // used with still stands.
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
};

// Builds a real bar for each row of the table and compares the names in its layout with the
// expected ones. The user signs in with id 7, so 7 in a row means "mine" and 9 means a colleague.
TEST_F(SiteActionsTableTest, EachConversationShowsTheButtonsItsStateAllows) {
    signIn(QStringLiteral("tok-1"), 7);
    // The pill's text is compared in English below, so the language is fixed here. The old one is
    // kept because the setting is global and outlives this test.
    const QString language = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    const Json portal{{"kind", "supplier_portal"}};
    struct Case {
        const char *name;
        Json conversation;
        QStringList controls;
    };
    // The two lists for an open website chat differ in one button: a chat that is already mine has
    // no Take over. A chat held by someone else still has it, as does one held by nobody.
    const QStringList openOthers{"take-over", "transfer", "resolve", "more"};
    const QStringList openMine{"transfer", "resolve", "more"};
    // Rules to read from the rows: a website chat without a status counts as open; a closed one
    // offers Reopen only with a thread, and thread_id 0 counts as none; closed wins over mine, so
    // archived with thread 90 and assignee 7 gives reopen and more. A portal chat keeps kind,
    // transfer and more whether it is open, resolved or mine.
    const Case cases[] = {
        {"site, open, nobody", {{"source", "site"}, {"site_status", "open"}}, openOthers},
        {"site, no status, assignee or thread", {{"source", "site"}}, openOthers},
        {"site, open, mine", {{"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 7}}, openMine},
        {"site, open, mine by the assignee map", {{"source", "site"}, {"assignee", {{"id", 7}, {"name", "Aiko"}}}}, openMine},
        {"site, open, another's", {{"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 9}}, openOthers},
        {"site, resolved, thread", {{"source", "site"}, {"site_status", "resolved"}, {"thread_id", 90}}, {"reopen", "more"}},
        {"site, archived, thread", {{"source", "site"}, {"site_status", "archived"}, {"thread_id", 90}, {"assigned_user_id", 7}},
         {"reopen", "more"}},
        {"site, resolved, no thread", {{"source", "site"}, {"site_status", "resolved"}}, {"more"}},
        {"site, archived, no thread", {{"source", "site"}, {"site_status", "archived"}, {"thread_id", 0}}, {"more"}},
        {"portal, open", {{"source", "portal"}, {"external", portal}}, {"kind", "transfer", "more"}},
        {"portal, resolved with a thread", {{"source", "portal"}, {"external", portal}, {"site_status", "resolved"}, {"thread_id", 4}},
         {"kind", "transfer", "more"}},
        {"portal, mine", {{"source", "portal"}, {"external", portal}, {"assigned_user_id", 7}}, {"kind", "transfer", "more"}},
    };
    for (const Case &c : cases) {
        // The table is const, so the id goes into a copy. It is the same 50 for all rows because
        // no two bars exist at once.
        Json m = c.conversation;
        m["id"] = 50;
        SiteActionsBar bar(siteChat(m));
        bar.resize(900, 60);
        bar.show();
        pumpEvents();
        EXPECT_EQ(shownControls(bar), c.controls) << c.name;
        // Website rows have no pill and skip this check. A portal row that lost its pill is still
        // caught, since "kind" is in its expected list.
        if (auto *pill = bar.findChild<Pill *>(QStringLiteral("site-action-kind"))) {
            EXPECT_EQ(pill->text(), QStringLiteral("Supplier portal")) << c.name;
        }
        // Whether a bar is wanted at all does not depend on the state: a resolved website chat
        // without a thread has nothing but More left and still gets one.
        EXPECT_TRUE(showsSiteActions(siteChat(m))) << c.name;
    }
    // The source decides, not the kind alone: a plain direct chat gets no bar, and neither does
    // one whose external map says "site" while its source is missing.
    EXPECT_FALSE(showsSiteActions(siteChat(Json{{"id", 3}})));
    EXPECT_FALSE(showsSiteActions(siteChat(Json{{"id", 3}, {"external", {{"kind", "site"}}}})));

    // Nobody signed in: no chat is mine, so Take over stays.
    EXPECT_TRUE(siteActionsFor(siteChat(Json{{"source", "site"}, {"assigned_user_id", 0}}), 0).takeOver);
    // The checks in this test are EXPECTs, which do not return on failure, so this line is reached
    // and the language restored even when a row fails.
    AppLang::code().set(language);
}

// A narrow bar must scroll rather than squeeze or drop buttons. With no status or assignee the
// chat shows all four website buttons, the widest website row in the table.
TEST_F(SiteActionsTableTest, TheRowScrollsSidewaysWhenTheRoomIsNarrow) {
    signIn();
    SiteActionsBar bar(siteChat(Json{{"id", 50}, {"source", "site"}}));
    // Only the width is tight. The height is the bar's own hint, so the height check below tests
    // what the bar asks for and not a number picked by the test.
    bar.resize(160, bar.sizeHint().height());
    bar.show();
    pumpEvents();
    QWidget *more = bar.findChild<QWidget *>(QStringLiteral("site-action-more"));
    ASSERT_NE(more, nullptr);
    EXPECT_GT(bar.horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(bar.height(), more->height() + 16);  // 8 above and below
    // More is the last button in the row, so bringing it into view has to move the scroll position
    // away from its start at 0.
    bar.ensureWidgetVisible(more);
    EXPECT_GT(bar.horizontalScrollBar()->value(), 0);
}

// Opens a real room for each conversation and looks for a bar among its children. For a plain chat
// the bar must not exist at all; a hidden one would fail too.
TEST_F(SiteActionsTableTest, TheRoomShowsTheBarOnlyForWebsiteAndPortalConversations) {
    signIn();
    // Replaces the sync with a coroutine that ends at once and does nothing, so opening a room
    // cannot change the conversations forced in below.
    ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    Json direct{{"id", 51}, {"type", "direct"}, {"name", "Bruno"}};
    ChatController::I().conversations.force({siteChat(Json{{"id", 50}, {"source", "site"}}),
                                             siteChat(Json{{"id", 52}, {"source", "portal"}, {"external", {{"kind", "supplier_portal"}}}}),
                                             Conversation::fromJson(direct)});
    // 51 is a plain direct chat, and 999 is in no list: a room whose conversation is unknown must
    // open without a bar and without failing.
    const std::pair<qint64, bool> cases[] = {{50, true}, {52, true}, {51, false}, {999, false}};
    for (const auto &[id, shown] : cases) {
        ChatRoomScreen room(id, true);
        room.resize(700, 500);
        room.show();
        pumpEvents();
        EXPECT_EQ(room.findChild<SiteActionsBar *>() != nullptr, shown) << id;
    }
    ChatController::I().seams.syncConversation = nullptr;
}

// Where the room's column holds `w`, and its top edge in the room.
int columnIndex(ChatRoomScreen &room, QWidget *w) { return room.layout()->indexOf(w); }

// Checks the column twice: in a room opened with its conversation loaded, and in one opened while
// the lists are still missing. In the second the bar has to be put in its place later, and simply
// appending it to the column would leave it below the messages.
TEST_F(SiteActionsTableTest, TheBarComesFirstUnderTheHeaderAlsoInARoomReopenedAfterANewSignIn) {
    signIn();
    auto &engine = ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    // Kept as a lambda because the same data is needed again after the second sign-in. The message
    // is pinned so that the banner is on screen and its position can be measured.
    const auto fill = [&engine] {
        engine.conversations.force({siteChat(Json{{"id", 50}, {"source", "site"}, {"site_status", "open"}})});
        engine.messagesFor(50)->force({Message::fromJson(Json{{"id", 1}, {"conversation_id", 50}, {"sender_id", 9},
                                                              {"sender_name", "Visitor"}, {"body", "Price list, please"},
                                                              {"is_pinned", true}, {"created_at", "2026-12-15 09:00:00"}},
                                                         50)});
    };
    // The bar, the search bar and the pinned banner from the top, right under the header.
    const auto expectOrder = [](ChatRoomScreen &room, const char *when) {
        auto *bar = room.findChild<SiteActionsBar *>();
        // An ASSERT inside a lambda returns from the lambda only; the test around it goes on and
        // still reports its later steps.
        ASSERT_NE(bar, nullptr) << when;
        EXPECT_TRUE(bar->isVisible()) << when;
        QWidget *search = room.findChild<QWidget *>(QStringLiteral("room-search-bar"));
        QWidget *banner = room.findChild<QWidget *>(QStringLiteral("pinned-banner"));
        ASSERT_NE(search, nullptr);
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(banner->isVisible()) << when;
        // Layout indexes are compared first because they also place the search bar, which has no
        // room of its own on screen at this point.
        EXPECT_LT(columnIndex(room, room.header()), columnIndex(room, bar)) << when;
        EXPECT_LT(columnIndex(room, bar), columnIndex(room, search)) << when;
        EXPECT_LT(columnIndex(room, search), columnIndex(room, banner)) << when;
        // QRect::bottom() is top + height - 1, hence the + 1: a header from 0 with height 50 has
        // bottom 49, and the bar must start at 50. The next line puts the banner directly below
        // the bar, so the search bar between them must take no height.
        EXPECT_EQ(bar->geometry().top(), room.header()->geometry().bottom() + 1) << when;
        EXPECT_EQ(banner->geometry().top(), bar->geometry().bottom() + 1) << when;
    };
    fill();
    {
        // The inner scope destroys this room before the sign-out, so the second part starts with a
        // new screen and not with one that already has its bar.
        ChatRoomScreen room(50, true);
        room.resize(900, 640);
        room.show();
        pumpEvents();
        expectOrder(room, "first sign-in");
    }

    // Signed out and in again: the room comes back before the engine has its lists again.
    settle(Session::I().logout());
    // The engine is stopped and waited for after the sign-out, so the next sign-in begins without
    // the lists filled above.
    settle(engine.stop());
    signIn();
    ChatRoomScreen room(50, true);
    room.resize(900, 640);
    room.show();
    pumpEvents();
    // Before the lists are back the room cannot know what kind of chat 50 is. No bar yet and a
    // hidden bar are both accepted; a visible one is not.
    const auto *early = room.findChild<SiteActionsBar *>();
    EXPECT_TRUE(early == nullptr || !early->isVisible());
    // The conversation arrives while the room is already open, so the bar has to appear through
    // the room's own updates.
    fill();
    pumpEvents();
    expectOrder(room, "after signing in again");
    engine.seams.syncConversation = nullptr;
}

// ---- presses

class SiteActionsPressTest : public EngineOpsFixture {
protected:
    // Builds a window with a navigator and one page, because the sheets and menus these tests open
    // are looked up inside that window. Texts are compared in English, so the language is set
    // before any widget is made.
    void SetUp() override {
        EngineOpsFixture::SetUp();
        language_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        nav_ = new framework::Navigator(window_.get());
        nav_->resize(1000, 700);
        nav_->makeRoot();
        room_ = new QWidget;
        framework::detach(nav_->push(room_, QStringLiteral("room")));
        window_->show();
        pumpEvents();
    }
    // The window goes first and takes the navigator, the page and any bar left on it along, while
    // the engine those widgets follow still exists. The events pumped next let work posted by
    // their destruction run before the fixture is taken down.
    void TearDown() override {
        window_.reset();
        pumpEvents();
        AppLang::code().set(language_);
        EngineOpsFixture::TearDown();
    }

    // The chat goes into the engine first and the bar is built from the engine's copy, so both
    // start from the same state and the dereference is valid. The page owns the bar until a test
    // deletes it. At 1000 wide the row fits, so clicks at a button's centre land without
    // scrolling.
    SiteActionsBar *barFor(Json m) {
        m["id"] = 50;
        engine().conversations.force({siteChat(std::move(m))});
        auto *bar = new SiteActionsBar(*engine().conversation(50), room_);
        bar->setGeometry(0, 0, 1000, bar->sizeHint().height());
        bar->show();
        pumpEvents();
        return bar;
    }
    // Returns null when the bar has no such button, which click() reports as a failure. Ask for a
    // button again after a state change, since the row may have been rebuilt.
    static QPushButton *control(QWidget *bar, const char *name) {
        return bar->findChild<QPushButton *>(QStringLiteral("site-action-") + QLatin1String(name));
    }
    QWidget *find(const char *name) const { return window_->findChild<QWidget *>(QString::fromLatin1(name)); }
    // A real mouse press at the centre, so a disabled button does not react as it would to a
    // direct call. On null the ASSERT leaves this helper only, and the test continues.
    static void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Runs the event loop until `done` holds, letting every request that
    // arrives meanwhile have its answer.
    void driveUntil(const std::function<bool()> &done) {
        // Counts the requests already given time for their answer. Two calls in a row show the
        // use: the first arrives, the count becomes 1 and time moves on by the server's delay; its
        // answer starts the second, 2 is more than 1, and time moves on again.
        std::size_t answered = 0;
        // The limit of 20 rounds ends a test whose action keeps sending requests without reaching
        // its goal. In the immediate run time is not advanced, as the answers come by themselves.
        for (int i = 0; i < 20 && !done(); ++i) {
            ASSERT_TRUE(pumpUntil([&] { return done() || chatServer.requests().size() > answered; }));
            if (done()) break;
            answered = chatServer.requests().size();
            if (delayed()) advance(kServerDelay);
        }
        // Leaves this helper only, not the test. That is why callers that go on to use a pointer
        // check it again.
        ASSERT_TRUE(done());
        pumpEvents();
    }
    // Both helpers wait for totals since the list was last cleared, not for new entries: a second
    // action in the same test has to wait for 2.
    void untilToasts(qsizetype count) { driveUntil([this, count] { return toasts.size() >= count; }); }
    void untilCalls(qsizetype count) { driveUntil([this, count] { return calls.size() >= count; }); }

    QString language_;
    std::unique_ptr<QWidget> window_;
    framework::Navigator *nav_ = nullptr;
    QWidget *room_ = nullptr;
};

// Two presses on one bar. The state is checked right after each click, before events are pumped
// for an answer, and again after the answer. The chat starts without a status or an assignee, so
// "open" and 7 can only come from the press.
TEST_P(SiteActionsPressTest, TakeOverAndResolveChangeTheConversationAtOnceAndTheBarFollows) {
    SiteActionsBar *bar = barFor(Json{{"source", "site"}, {"thread_id", 90}});
    answers["assign_conversation"] = {FakeResponse::json(
        Json{{"ok", true},
             {"conversation",
              {{"id", 50}, {"type", "direct"}, {"source", "site"}, {"site_status", "open"}, {"thread_id", 90},
               {"assigned_user_id", 7}, {"name", "Visitor (from the server)"}}}})};

    click(control(bar, "take-over"));
    // Before any answer: mine and open, and the bar without Take over.
    EXPECT_EQ(engine().conversation(50)->assignedUserId, std::optional<qint64>(7));
    EXPECT_EQ(engine().conversation(50)->siteStatus, QStringLiteral("open"));
    EXPECT_EQ(shownControls(*bar), (QStringList{"transfer", "resolve", "more"}));
    untilToasts(1);
    EXPECT_EQ(formOf("assign_conversation"), (QStringList{"conversation_id=50", "chat_id=50"}));
    // The answer carries a different name on purpose. It shows that the server's copy replaced the
    // engine's early guess, and that the bar took the replacement as well.
    EXPECT_EQ(engine().conversation(50)->name, QStringLiteral("Visitor (from the server)"));
    EXPECT_EQ(bar->conversation().name, QStringLiteral("Visitor (from the server)"));

    click(control(bar, "resolve"));
    EXPECT_EQ(engine().conversation(50)->siteStatus, QStringLiteral("resolved"));
    EXPECT_EQ(shownControls(*bar), (QStringList{"reopen", "more"}));
    untilToasts(2);
    EXPECT_EQ(formOf("resolve_conversation"), (QStringList{"conversation_id=50", "chat_id=50"}));
    // Exactly one toast for each action, in order of the presses, and one refresh for each. A
    // toast from the bar itself would make this list longer.
    EXPECT_EQ(toasts, (QStringList{s("toast_site_assumed"), s("toast_site_resolved")}));
    EXPECT_EQ(calls, (QStringList{"refresh:1", "refresh:1"}));
}

// The change made at the press is kept whichever way the request fails, and the user hears that it
// is still pending. The server's own message "Taken" does not appear.
TEST_P(SiteActionsPressTest, ARefusedOrFailedActionKeepsTheChangeAndSaysOnlyWhatTheEngineSays) {
    struct Case {
        const char *name;
        QList<FakeResponse> answers;
    };
    FakeResponse drop;
    drop.dropConnection = true;
    const Case cases[] = {
        {"ok false", {FakeResponse::json(Json{{"ok", false}, {"message", "Taken"}})}},
        {"server error", {FakeResponse::json(Json{{"error", "x"}}, 500)}},
        {"network failure", {drop}},
    };
    for (const Case &c : cases) {
        // untilToasts counts from the last clear, so a toast left from the case before would end
        // the wait before this action has been answered.
        toasts.clear();
        // The chat starts with a colleague, 9, so the 7 expected below proves that the change was
        // made and not undone.
        SiteActionsBar *bar = barFor(Json{{"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 9}});
        answers["assign_conversation"] = c.answers;
        click(control(bar, "take-over"));
        untilToasts(1);
        // The first toast ends the wait above. Letting the detached work finish gives a second
        // toast the chance to show up before the list is compared.
        settleDetached();
        EXPECT_EQ(toasts, QStringList{s("toast_site_action_pending", {s("toast_site_assumed")})}) << c.name;
        EXPECT_EQ(engine().conversation(50)->assignedUserId, std::optional<qint64>(7)) << c.name;
        EXPECT_EQ(shownControls(*bar), (QStringList{"transfer", "resolve", "more"})) << c.name;
        // The bars share a page and a position, so the old one goes before the next case puts its
        // own there.
        delete bar;
    }
}

// Reopen differs from the other presses: nothing changes until the server agrees. The first
// scripted answer refuses and the second accepts, so one bar goes through both.
TEST_P(SiteActionsPressTest, ReopenAsksTheServerAndAFailureChangesNothing) {
    SiteActionsBar *bar = barFor(Json{{"source", "site"}, {"site_status", "resolved"}, {"thread_id", 90}});
    answers["website_reopen"] = {FakeResponse::json(Json{{"ok", false}, {"message", "The visitor has left."}}),
                                 FakeResponse::json(Json{{"ok", true}})};
    click(control(bar, "reopen"));
    untilToasts(1);
    EXPECT_EQ(toasts, QStringList{"The visitor has left."});
    // Still resolved after the refusal, and no refresh was asked for. Here the server's message is
    // shown as it is.
    EXPECT_EQ(engine().conversation(50)->siteStatus, QStringLiteral("resolved"));
    EXPECT_EQ(shownControls(*bar), (QStringList{"reopen", "more"}));
    EXPECT_TRUE(calls.isEmpty());

    click(control(bar, "reopen"));
    // Success brings no toast, so the refresh is the only sign to wait for. The count of toasts
    // stays at the one from the refusal.
    untilCalls(1);
    EXPECT_EQ(formOf("website_reopen"), QStringList{"thread_id=90"});
    EXPECT_EQ(calls, QStringList{"refresh:1"});
    EXPECT_EQ(toasts.size(), 1);
    // The refresh brings the open thread; the bar shows it.
    engine().upsertConversation(siteChat(Json{{"id", 50}, {"source", "site"}, {"site_status", "open"}, {"thread_id", 90}}));
    EXPECT_EQ(shownControls(*bar), (QStringList{"take-over", "transfer", "resolve", "more"}));
}

// The bar is deleted straight after the click, with its request unanswered. The action belongs to
// the engine, so the change, the toast and the refresh must come all the same, and nothing may
// reach back into the deleted bar.
TEST_P(SiteActionsPressTest, ARoomClosedWhileItsActionRunsLeavesTheEngineToFinish) {
    SiteActionsBar *bar = barFor(Json{{"source", "site"}});
    click(control(bar, "take-over"));
    delete bar;
    untilToasts(1);
    EXPECT_EQ(toasts, QStringList{s("toast_site_assumed")});
    EXPECT_EQ(engine().conversation(50)->assignedUserId, std::optional<qint64>(7));

    bar = barFor(Json{{"source", "site"}, {"site_status", "archived"}, {"thread_id", 91}});
    click(control(bar, "reopen"));
    delete bar;
    // The first refresh belongs to Take over, so it takes a second one to show that the reopen
    // finished.
    untilCalls(2);
    EXPECT_EQ(formOf("website_reopen"), QStringList{"thread_id=91"});
}

// Opening the sheet is not a hand-off: the first round closes it and checks that nothing was sent,
// the second chooses a colleague and sends. The contact is put into the engine first so that id 12
// is someone the sheet can know.
TEST_P(SiteActionsPressTest, TransferOpensTheHandOffSheetAndHandsOffOnlyWhenSent) {
    ChatUser bruno;
    bruno.id = 12;
    bruno.name = QStringLiteral("Bruno Silva");
    engine().contacts.force({bruno});
    SiteActionsBar *bar = barFor(Json{{"source", "portal"}, {"external", {{"kind", "client_portal"}}}, {"assigned_user_id", 7}});
    click(control(bar, "transfer"));
    driveUntil([&] { return find("site-transfer-sheet") != nullptr; });
    closeDialog(find("site-transfer-sheet"));
    pumpEvents();
    EXPECT_EQ(find("site-transfer-sheet"), nullptr);
    EXPECT_FALSE(actions().contains("website_handoff"));

    click(control(bar, "transfer"));
    driveUntil([&] { return find("site-transfer-sheet") != nullptr; });
    // The lookup is by object name and gives a plain QWidget, so the cast relies on that name
    // belonging to the sheet class alone.
    auto *sheet = static_cast<SiteTransferSheet *>(find("site-transfer-sheet"));
    sheet->chooseUser(12);
    // The room goes while the sheet is open: the hand-off still runs.
    delete bar;
    // The named widget is a BusyButton that holds the real push button, and the click has to go to
    // the inner one. The language in the form below is the one set in SetUp.
    click(static_cast<BusyButton *>(find("site-transfer-go"))->button());
    untilCalls(1);
    EXPECT_EQ(formOf("website_handoff"), (QStringList{"conversation_id=50", "target_user_id=12", "ui_lang=en"}));
    EXPECT_EQ(calls, QStringList{"refresh:1"});
}

// The same menu in its two shapes: a card placed at the button in a wide window, and a sheet in a
// narrow one. The entries follow the state, so archiving in the first part is what makes Reopen
// available in the second.
TEST_P(SiteActionsPressTest, MoreOpensTheVisitorMenuAtItsButton) {
    SiteActionsBar *bar = barFor(Json{{"source", "site"}, {"site_status", "open"}, {"thread_id", 90}});
    QPushButton *more = control(bar, "more");
    click(more);
    driveUntil([&] { return find("adaptive-menu-surface") != nullptr; });  // after the visitor's profile
    QWidget *surface = find("adaptive-menu-surface");
    ASSERT_NE(surface, nullptr);
    const std::optional<QRect> card = popoverGeometry(surface);
    ASSERT_TRUE(card.has_value());
    // The button's position is mapped to the window because the card is placed in window
    // coordinates. With a button from 8 and 36 high, bottom() is 43 and the card starts at 44 plus
    // the gap.
    const QRect anchor(more->mapTo(window_.get(), QPoint(0, 0)), more->size());
    EXPECT_EQ(*card, MenuLayout::place(window_->size(), card->size(), anchor, std::nullopt, false));
    EXPECT_EQ(card->top(), anchor.bottom() + 1 + MenuLayout::kGap);

    ASSERT_NE(find("menu-entry-archive"), nullptr);
    EXPECT_EQ(find("menu-entry-reopen"), nullptr);
    click(find("menu-entry-archive"));
    untilToasts(1);
    EXPECT_EQ(formOf("archive_conversation"), (QStringList{"conversation_id=50", "chat_id=50"}));
    EXPECT_EQ(shownControls(*bar), (QStringList{"reopen", "more"}));

    // Narrow: a bottom sheet titled with the conversation.
    window_->resize(420, 700);
    // The navigator is not in a layout of the window, so it has to be resized along with it or the
    // menu would still see the wide size.
    nav_->resize(420, 700);
    pumpEvents();
    // Looked up again rather than using the pointer from above: archiving changed the row, and the
    // old button may be gone.
    click(control(bar, "more"));
    driveUntil([&] { return nav_->currentRouteName() == u"sheet"; });
    ASSERT_NE(find("menu-entry-reopen"), nullptr);
    click(find("menu-entry-reopen"));
    untilCalls(2);
    EXPECT_EQ(formOf("website_reopen"), QStringList{"thread_id=90"});
}

// In a room that fills a window, as the user sees it, Take over swaps the
// buttons while the bar is on screen: the bar keeps the height of its row.
TEST_P(SiteActionsPressTest, AfterTakeOverTheBarInARoomWindowKeepsTheHeightOfItsButtons) {
    // A wide room and a narrow one. The toasts are cleared in each round because the wait below
    // counts from the last clear.
    for (const QSize size : {DesktopWindow::kDefaultSize, QSize(420, 780)}) {
        toasts.clear();
        engine().conversations.force({siteChat(Json{{"id", 50}, {"source", "site"}, {"thread_id", 90}})});
        window_->resize(size);
        nav_->resize(size);
        // Uses the whole screen rather than a bare bar, since here the height is given by the
        // room's column and not by the test.
        auto *room = new ChatRoomScreen(50);
        framework::detach(nav_->push(room, QStringLiteral("chat_room/50")));
        pumpEvents();
        auto *bar = room->findChild<SiteActionsBar *>();
        ASSERT_NE(bar, nullptr);
        EXPECT_GE(bar->height(), control(bar, "take-over")->height() + 16);  // 8 above and below

        click(control(bar, "take-over"));
        untilToasts(1);
        pumpEvents();
        ASSERT_EQ(shownControls(*bar), (QStringList{"transfer", "resolve", "more"}));
        QPushButton *transfer = control(bar, "transfer");
        EXPECT_TRUE(transfer->isVisible());
        // After the swap the bar must have the height it now asks for; a height left over from the
        // old row or from a moment without buttons fails here.
        EXPECT_EQ(bar->height(), bar->sizeHint().height()) << size.width();
        EXPECT_GE(bar->height(), transfer->height() + 16) << size.width();
        // The bar can be tall enough while the part that shows the row is not, for instance when a
        // scroll bar takes some of it. So the visible area is measured against the button's lower
        // edge, with + 1 because bottom() is the last row inside.
        EXPECT_GE(bar->viewport()->height(), transfer->geometry().bottom() + 1) << size.width();
        nav_->pop();
        pumpEvents();
    }
}

// Runs the press tests twice, with false and with true. The table tests above use TEST_F and run
// once.
INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, SiteActionsPressTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
