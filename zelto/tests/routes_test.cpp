/*
 * Drives the Routes functions and checks where a screen ends up: as a route pushed on the
 * Navigator, or in the DesktopPane as a conversation panel, the side panel or a page. The context
 * widget, the reported layout and the pane's capacity decide between these, so the routing tests
 * set a layout, open something, then read routeNames() and the pane's state. The pane and the chat
 * controller are process-wide and keep their state between tests, which is why both fixtures clear
 * them before and after. The second fixture replaces the hand-set layout with a real HomeShell
 * that reports its own.
 */
#include "zelto/screens/routes.h"

#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_overlay_host.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/push_service.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/details/detail_screens.h"
#include "zelto/screens/mail/ormail_screen.h"
#include "zelto/screens/office/office_screen.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/modules/module_screens.h"
#include "zelto/screens/ziziza/ziziza_screens.h"
#include "zelto/widgets/app_bar.h"

#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/calls/tests/fake_call_engine.h"
#include "framework/toast_host.h"

#include <QFrame>
#include <QListView>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

// A root navigator with a home page and a toast host; the desktop pane is
// given its layout directly (wide or not, and its width), as the home shell
// would report it.
class RoutesTest : public LanguageRestoringTest {
protected:
    // The language is fixed to English because some tests compare with literal texts such as "Back
    // to chats". The home page is the first route, so a depth of 1 means that nothing is pushed
    // above it.
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        framework::Clock::install(&clock);
        ChatController::I().resetForTesting();
        DesktopPane::I().clear();
        zelto_calls::ZeltoCalls::setEngine(&callEngine);
        CallController::I().resetForTesting();
        nav = new framework::Navigator(&window);
        nav->makeRoot();
        home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
    }
    // The navigator goes while the clock is still installed, and pumpEvents() runs what its
    // deletion queued. The fake engine and the fake clock are members of the fixture, so the
    // pointers to them are taken back here, before they are destroyed.
    void TearDown() override {
        DesktopPane::I().clear();
        CallController::I().resetForTesting();
        zelto_calls::ZeltoCalls::setEngine(nullptr);
        delete nav;
        pumpEvents();
        ChatController::I().resetForTesting();
        framework::Clock::install(nullptr);
        LanguageRestoringTest::TearDown();
    }
    // The capacity falls back to 1 on each call that leaves it out, so a test that wants panels
    // side by side has to pass it again with a new width.
    static void layout(bool wide, double width, int capacity = 1) {
        DesktopPane::I().setLayout(wide, width);
        DesktopPane::I().setCapacity(capacity);
    }
    // Empty when no toast is up, so a comparison with an expected text also fails when the toast
    // did not appear at all.
    QString toastText() const { return host.isShowing() ? host.currentText() : QString(); }
    // Null when the current page is of another type, which makes ASSERT_TRUE(top<X>()) a check of
    // the page's class.
    template <typename T>
    T *top() const {
        return dynamic_cast<T *>(nav->currentPage());
    }

    framework::FakeClock clock;
    FakeCallEngine callEngine;
    QWidget window;
    // Declared after the window whose address it takes: it is built after the window and destroyed
    // before it.
    framework::ToastHost host{&window};
    // Created in SetUp and deleted by hand in TearDown, not left to the end of the fixture.
    framework::Navigator *nav = nullptr;
    QWidget *home = nullptr;
};

TEST_F(RoutesTest, NarrowPushesTheChatRoomAndLeavesThePaneAlone) {
    // One pixel below the 820 at which the home shell reports its desktop layout.
    layout(false, 819);
    Routes::openConversation(home, 5);
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "chat_room/5"}));
    ASSERT_TRUE(top<ChatRoomScreen>());
    EXPECT_FALSE(top<ChatRoomScreen>()->embedded());
    EXPECT_TRUE(DesktopPane::I().panels().isEmpty());

    Routes::openConversationBeside(home, 6);  // narrow: as openConversation
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("chat_room/6"));
    Routes::openConversation(home, 0);  // no conversation, nothing opens
    // The three are home, chat_room/5 and chat_room/6; the id 0 added no route.
    EXPECT_EQ(nav->depth(), 3);
}

// Wide: to the root, the page closed, the side panel kept only while the
// focused panel already shows the conversation.
TEST_F(RoutesTest, WideOpensInThePaneAndClosesTheSidePanelForAnotherConversation) {
    layout(true, 1200);
    DesktopPane &pane = DesktopPane::I();
    Routes::openConversation(home, 5);
    EXPECT_EQ(pane.panels(), QList<qint64>{5});
    EXPECT_EQ(pane.focused(), 5);

    pane.openSide(QStringLiteral("user/1"), new QLabel(QStringLiteral("someone")));
    Routes::openSettings();
    // Set again so that the side panel stands here whatever opening the settings page did to it.
    pane.openSide(QStringLiteral("user/1"), new QLabel(QStringLiteral("someone")));
    // A route above home, so the next call has three things to deal with: this route, the settings
    // page and the side panel.
    framework::detach(nav->push(new QLabel, QStringLiteral("above")));
    // Conversation 5 is already the focused panel, so the side panel survives while the page
    // closes and the navigator goes back to its root.
    Routes::openConversation(home, 5);
    EXPECT_EQ(pane.sideKey(), QStringLiteral("user/1"));
    EXPECT_EQ(pane.currentPage(), nullptr);
    EXPECT_EQ(nav->depth(), 1);

    // Now the focused panel changes from 5 to 6: the list becomes {6}, not {5, 6}, and the side
    // panel that belonged to 5 goes.
    Routes::openConversation(home, 6);
    EXPECT_EQ(pane.side(), nullptr);
    EXPECT_EQ(pane.panels(), QList<qint64>{6});  // in place of the focused panel's conversation
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(RoutesTest, BesideAddsPanelsUntilTheWidthOrTheLimitRefuses) {
    DesktopPane &pane = DesktopPane::I();
    // There is room for one panel, so conversation 2 is refused and the toast names that capacity,
    // the 1 passed to panelNarrowText().
    layout(true, 900, 1);
    Routes::openConversation(home, 1);
    Routes::openConversationBeside(home, 2);
    EXPECT_EQ(toastText(), panelNarrowText(1));
    EXPECT_EQ(pane.panels(), QList<qint64>{1});

    layout(true, 2400, 6);
    // Conversation 1 is still open from above, so adding 2 to 6 fills all six places and the last
    // one added has the focus.
    for (qint64 id = 2; id <= 6; ++id) Routes::openConversationBeside(home, id);
    EXPECT_EQ(pane.panels(), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pane.focused(), 6);
    Routes::openConversationBeside(home, 3);  // already open: focused
    EXPECT_EQ(pane.focused(), 3);
    // With six panels open the width's capacity is used up as well, yet the toast carries the
    // limit's text and not the one about a narrow window.
    Routes::openConversationBeside(home, 7);
    EXPECT_EQ(toastText(), panelLimitText());
    EXPECT_EQ(pane.panels().size(), 6);
}

// The side panel from 1100 px on a wide layout, never from inside itself.
TEST_F(RoutesTest, ScreensBesideTheConversationUseTheSidePanelFrom1100Px) {
    DesktopPane &pane = DesktopPane::I();
    struct Row {
        bool wide;
        double width;
        bool side;
    };
    // The first two rows sit on both sides of the 1100 px border. The third is wide enough by its
    // number but not a wide layout, which shows that the width alone does not bring up the side
    // panel.
    const Row rows[] = {{true, 1099, false}, {true, 1100, true}, {false, 1400, false}};
    for (const Row &r : rows) {
        // Puts the row's width into the message of a failed check, since the rows share the same
        // lines.
        SCOPED_TRACE(r.width);
        // The pane and the navigator carry over between rows: without this the side panel from the
        // 1100 px row would still be there when the last row expects none.
        pane.closeSide();
        nav->popToFirst();
        layout(r.wide, r.width);
        Routes::openUser(home, 7);
        if (r.side) {
            EXPECT_EQ(pane.sideKey(), QStringLiteral("user/7"));
            EXPECT_EQ(nav->depth(), 1);
            // The key is only a string, so the class of the view is checked as well.
            ASSERT_TRUE(dynamic_cast<UserDetailScreen *>(pane.side()->view()));
        } else {
            EXPECT_EQ(pane.side(), nullptr);
            EXPECT_EQ(nav->currentRouteName(), QStringLiteral("user/7"));
            ASSERT_TRUE(top<UserDetailScreen>());
            EXPECT_EQ(top<UserDetailScreen>()->userId(), 7);
        }
    }

    // From a screen in the side panel: pushed, the side panel stays.
    nav->popToFirst();
    // Wide enough for the side panel, so in the next steps the context widget alone makes the
    // difference.
    layout(true, 1300);
    Routes::openChatInfo(home, 4);
    ASSERT_EQ(pane.sideKey(), QStringLiteral("chat_info/4"));
    QWidget *inside = pane.side()->view();
    EXPECT_TRUE(DesktopSideScope::inSide(inside));
    EXPECT_FALSE(DesktopSideScope::inSide(home));
    // The context is now the view inside the side panel. Replacing the panel would remove the
    // screen the user came from, so the group settings are pushed as a route and chat_info/4
    // stays.
    Routes::openGroupSettings(inside, 4);
    EXPECT_EQ(pane.sideKey(), QStringLiteral("chat_info/4"));
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("group/4"));
}

TEST_F(RoutesTest, PushedScreensAndTheirRouteNames) {
    // At 1400 px the side panel would be available; these screens are pushed all the same, as the
    // null side() below confirms.
    layout(true, 1400);
    // Each of these returns a task that answers when its route closes. The test does not wait for
    // the answers, so the tasks are detached and the routes pile up in order.
    framework::detach(Routes::openContactPicker(home));
    framework::detach(Routes::openAddByCode(home, QStringLiteral("AB12")));
    framework::detach(Routes::openCreateGroup(home));
    framework::detach(Routes::openZizizaCase(home, 31));
    framework::detach(Routes::openReport(home, 9));
    // The callback does nothing; that one was passed is enough for hasMessageActions() to be true
    // further down.
    framework::detach(Routes::openAttachment(home, QStringLiteral("https://f.test/a.png"), QStringLiteral("a.png"),
                                             QStringLiteral("image/png"), [] {}, QStringLiteral("https://f.test/p.png")));
    framework::detach(Routes::openDocPreview(home, QStringLiteral("https://f.test/d.pdf"), QStringLiteral("d.pdf"),
                                             QStringLiteral("pdf")));
    framework::detach(Routes::openGlb(home, QStringLiteral("https://f.test/m.glb"), QStringLiteral("m.glb")));
    // An id becomes part of the name, as in ziziza_case/31 and report/9, while the code AB12 and
    // the file names do not.
    EXPECT_EQ(nav->routeNames(), (QStringList{"home", "contacts", "add_by_code", "create_group", "ziziza_case/31",
                                              "report/9", "attachment", "attachment_preview", "attachment_glb"}));
    EXPECT_EQ(DesktopPane::I().side(), nullptr);
    // Two pops take away the GLB viewer and the document preview, which leaves the attachment
    // viewer on top.
    nav->pop();
    nav->pop();
    auto *viewer = top<AttachmentViewerScreen>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->mime(), QStringLiteral("image/png"));
    EXPECT_EQ(viewer->previewUrl(), QStringLiteral("https://f.test/p.png"));
    EXPECT_TRUE(viewer->hasMessageActions());
}

// The pushed route's task answers with the value the screen closes with;
// the screens that lead to a conversation close and open it.
TEST_F(RoutesTest, APickedContactClosesThePickerAndOpensTheConversation) {
    // Both layouts run in one test. The narrow run leaves chat_room/42 on the navigator, so the
    // state is cleared at the start of each round.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        nav->popToFirst();
        DesktopPane::I().clear();
        layout(wide, wide ? 1200 : 600);
        // Started and kept, not detached, because the test reads the value the task ends with.
        auto picked = testing_support::start(Routes::openContactPicker(home));
        auto *picker = top<ContactPickerScreen>();
        ASSERT_TRUE(picker);
        // Stands in for a tap on a contact. Closing the route and opening the conversation take
        // some turns of the event loop, hence the pumping below.
        picker->picked(42);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return picked.done(); }));
        EXPECT_EQ(picked.value().toLongLong(), 42);
        if (wide) {
            // The picker was pushed but leaves no route behind: in the wide layout the
            // conversation goes to the pane and the navigator is back at home.
            EXPECT_EQ(nav->depth(), 1);
            EXPECT_EQ(DesktopPane::I().panels(), QList<qint64>{42});
        } else {
            EXPECT_EQ(nav->routeNames(), (QStringList{"home", "chat_room/42"}));
        }
    }
}

TEST_F(RoutesTest, PagesOpenOncePerKeyAndUnknownModulesOpenNothing) {
    DesktopPane &pane = DesktopPane::I();
    // Pages live in the pane in a narrow layout too, unlike conversations, which are pushed there.
    layout(false, 700);
    // A route and a side panel are set up first so that opening a page has something to clear
    // away.
    framework::detach(nav->push(new QLabel, QStringLiteral("above")));
    pane.openSide(QStringLiteral("user/1"), new QLabel);
    Routes::openModule(QStringLiteral("quotes"), QStringLiteral("Quotes A"));
    EXPECT_EQ(nav->depth(), 1);  // to the root first
    EXPECT_EQ(pane.side(), nullptr);
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen:quotes"));
    // Kept to show later, by comparing pointers, that the same widget comes back instead of a new
    // one.
    QWidget *first = pane.currentPage()->page();
    ASSERT_TRUE(dynamic_cast<ZizizaQuotesScreen *>(first));

    Routes::openSettings();
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen:settings"));
    // The settings page was opened in between, yet "screen:quotes" still has its page; it is shown
    // again and the label "Quotes B" goes unused.
    Routes::openModule(QStringLiteral("quotes"), QStringLiteral("Quotes B"));
    EXPECT_EQ(pane.currentPage()->page(), first);  // the first page, its first label
    EXPECT_EQ(first->findChild<QAppBar *>()->title(), QStringLiteral("Quotes A"));

    Routes::openModule(QStringLiteral("office"), QStringLiteral("Office"));
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen:office"));
    EXPECT_FALSE(pane.currentPage()->ownHeader());
    EXPECT_TRUE(dynamic_cast<OfficeScreen *>(pane.currentPage()->page()));

    // The module is recognised in spite of the spaces, the capitals and the prefix, but the page
    // key and moduleKey() keep the text exactly as it was passed.
    Routes::openModule(QStringLiteral(" Screen:Tickets "), QStringLiteral("Cases"));
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen: Screen:Tickets "));
    auto *list = dynamic_cast<ModuleListScreen *>(pane.currentPage()->page());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->moduleKey(), QStringLiteral(" Screen:Tickets "));

    // None of these opens a page, so the previous one stays current. "screen:" is a prefix with no
    // module behind it, and "quotes2" shows that a name merely beginning like a known one is not
    // accepted.
    for (const char *key : {"unknown", "", "screen:", "quotes2"}) {
        Routes::openModule(QString::fromLatin1(key), QStringLiteral("X"));
        EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen: Screen:Tickets ")) << key;
    }

    // Functions without parameters fit into one table. Tasks and calendar are keyed as tabs, the
    // others as screens.
    const std::pair<void (*)(), const char *> pages[] = {
        {&Routes::openProfile, "screen:profile"}, {&Routes::openMemory, "screen:memory"},
        {&Routes::openMyCard, "screen:my_card"},  {&Routes::openTasks, "tab:1"},
        {&Routes::openCalendar, "tab:2"},
    };
    for (const auto &[open, key] : pages) {
        open();
        EXPECT_EQ(pane.currentPageKey(), QString::fromLatin1(key));
    }
    // Contacts and partners take a context widget, so they do not fit the table's function type
    // and are checked on their own.
    Routes::openContacts(home);
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen:contacts"));
    Routes::openPartners(home);
    EXPECT_EQ(pane.currentPageKey(), QStringLiteral("screen:partners"));
}

// The header's leading button: back on a navigator that can go back, close
// in the side panel, back to the conversations on a narrow page; the page
// area's own back control only for a page without a header, on a narrow layout.
TEST_F(RoutesTest, TheHeaderAndThePageOfferTheWayBack) {
    DesktopPane &pane = DesktopPane::I();
    layout(false, 700);
    // A pushed route sits above home, so its navigator can go back and the header offers Back.
    framework::detach(Routes::openReport(home, 3));
    EXPECT_EQ(nav->currentPage()->findChild<QAppBar *>()->leading(), QAppBar::Leading::Back);
    nav->popToFirst();

    Routes::openSettings();
    auto *bar = pane.currentPage()->page()->findChild<QAppBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->leading(), QAppBar::Leading::BackToChats);
    // The settings page brings its own header, so the page area hides its button. The check asks
    // isHidden() because the window is not shown here and isVisible() would be false in either
    // case.
    EXPECT_TRUE(pane.currentPage()->findChild<QPushButton *>(QStringLiteral("page-back"))->isHidden());
    // The page stays open while the layout changes; its header has to follow without being built
    // again.
    layout(true, 1200);
    EXPECT_EQ(bar->leading(), QAppBar::Leading::None);
    layout(false, 700);
    bar->findChild<QToolButton *>(QStringLiteral("app-bar-back"))->click();
    EXPECT_EQ(pane.currentPage(), nullptr);

    // The mail page comes without a header, so the page area's own button is the way back while
    // the layout is narrow.
    Routes::openModule(QStringLiteral("ormail"), QStringLiteral("Mail"));
    auto *back = pane.currentPage()->findChild<QPushButton *>(QStringLiteral("page-back"));
    EXPECT_FALSE(back->isHidden());
    EXPECT_EQ(back->text(), QStringLiteral("Back to chats"));
    layout(true, 1200);
    EXPECT_TRUE(back->isHidden());
    layout(false, 700);
    back->click();
    EXPECT_EQ(pane.currentPage(), nullptr);

    // Above 1100 px the user's details open in the side panel, whose header closes the panel
    // instead of going back.
    layout(true, 1300);
    Routes::openUser(home, 8);
    auto *sideBar = pane.side()->findChild<QAppBar *>();
    ASSERT_TRUE(sideBar);
    EXPECT_EQ(sideBar->leading(), QAppBar::Leading::Close);
    sideBar->findChild<QToolButton *>(QStringLiteral("app-bar-close"))->click();
    EXPECT_EQ(pane.side(), nullptr);
}

TEST_F(RoutesTest, TheCalendarPageTitleFollowsTheLanguage) {
    Routes::openCalendar();
    auto *bar = DesktopPane::I().currentPage()->page()->findChild<QAppBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), s(QStringLiteral("nav_calendar")));
    // The bar exists already, so its title has to change in place. s() is evaluated again below
    // and gives the text of the new language.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(bar->title(), s(QStringLiteral("nav_calendar")));
    // Without this the test would also pass if the title and s() both stayed English.
    EXPECT_NE(bar->title(), QStringLiteral("Calendar"));
}

TEST_F(RoutesTest, CallsStartRingAndShowAboveTheScreen) {
    // Puts conversation 8 into the list so that a push for it can find a name; 99 is left out on
    // purpose.
    ChatController::I().conversations.force({Conversation::fromJson(Json{{"id", 8}, {"name", "Bruno"}})});
    // Hides the fixture's toast host of the same name. The unique_ptr owns this widget until the
    // test ends.
    auto host = std::unique_ptr<QWidget>(Routes::wrapCalls(new QLabel(QStringLiteral("screen"))));
    host->show();
    // Sizes and shows the window so that the buttons are laid out before the mouse clicks below
    // aim at them.
    window.resize(420, 760);
    nav->resize(window.size());
    window.show();
    pumpEvents();
    // Asked anew each time because the current page changes during the test; null while something
    // other than the call page is on top.
    const auto callPage = [this] { return qobject_cast<CallPage *>(nav->currentPage()); };
    EXPECT_FALSE(callPage());
    CallController &calls = CallController::I();

    // A push without a session, or of an unknown conversation without a name.
    Routes::onPushCall(Json{{"caller", "Aiko"}, {"conversation_id", 8}, {"video", true}, {"session_id", 0}});
    // Conversation 8 is known, so it is the session id of 0 that keeps this push from ringing.
    EXPECT_FALSE(calls.incoming().value());
    // Here the ids arrive as strings, while the push before had numbers; both forms are read.
    Routes::onPushCall(Json{{"conversation_id", "99"}, {"session_id", "12"}});
    ASSERT_TRUE(calls.incoming().value());
    EXPECT_EQ(calls.incoming().value()->name, s(QStringLiteral("call_incoming_generic")));
    // Ends this call first, since the next push is expected to ring with a name of its own.
    framework::detach(calls.declineIncomingCall());
    pumpEvents();

    Routes::onPushCall(Json{{"caller", "Aiko"}, {"conversation_id", "8"}, {"video", true}, {"session_id", "12"}});
    ASSERT_TRUE(calls.incoming().value());
    EXPECT_EQ(calls.incoming().value()->name, QStringLiteral("Bruno"));  // the conversation's name wins
    EXPECT_TRUE(calls.incoming().value()->video);
    pumpEvents();
    ASSERT_TRUE(callPage());
    EXPECT_EQ(callPage()->showing(), QStringLiteral("incoming"));
    Routes::startCall(8, false);  // something rings: no second call
    EXPECT_FALSE(calls.active().value());
    // Signed out, answering has nothing to answer with: the ringing stops.
    auto *accept = callPage()->findChild<CallRoundButton *>(QStringLiteral("call-accept"));
    ASSERT_TRUE(accept);
    // The click goes to the centre of the drawn circle, not of the widget.
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->circleRect().center());
    pumpEvents();
    EXPECT_FALSE(calls.incoming().value());
    EXPECT_FALSE(calls.active().value());
    EXPECT_FALSE(callPage());

    // Signed out, startCall() cannot produce an active call, so a session is forced into the
    // controller.
    ActiveCallSession call;
    call.conversationId = 8;
    call.name = QStringLiteral("Bruno");
    call.callType = QStringLiteral("voice");
    calls.active().force(call);
    pumpEvents();
    ASSERT_TRUE(callPage());
    Routes::onPushCall(Json{{"caller", "Chloe"}, {"conversation_id", 9}, {"session_id", 13}});
    EXPECT_FALSE(calls.incoming().value());  // a call is active
    auto *end = callPage()->findChild<CallRoundButton *>(QStringLiteral("call-end"));
    ASSERT_TRUE(end);
    QTest::mouseClick(end, Qt::LeftButton, {}, end->circleRect().center());
    pumpEvents();
    EXPECT_FALSE(callPage());

    // Signed out: the call is refused at once.
    Routes::startCall(8, true);
    EXPECT_FALSE(calls.active().value());
}

// The home shell reports its layout: the desktop layout from 820 px, its
// width, the engine's panelLayout; a wide home shows the panels beside the
// list; when it goes, the pane is cleared.
class HomeLayoutTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        DesktopPane::I().clear();
        // Takes the place of the real synchronisation and notes the id, which gives the test a
        // moment to wait for: the room has opened and asked for its messages.
        ChatController::I().seams.syncConversation = [this](qint64 id, bool) -> QCoro::Task<void> {
            synced << id;
            co_return;
        };
    }
    // Takes the steps of SetUp back in reverse order, with the base fixture last.
    void TearDown() override {
        DesktopPane::I().clear();
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // Ids in the order they were asked for, repeats included; the test therefore asks whether an
    // id is contained, not how many there are.
    QList<qint64> synced;
};

TEST_F(HomeLayoutTest, TheHomeShellReportsItsLayoutAndShowsThePanels) {
    ChatController &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(Json{{"id", 8}, {"name", "Bruno"}})});
    auto shell = std::make_unique<HomeShell>(QStringLiteral("routes-home"));
    // 819 and then 820 test the border itself: one pixel switches both the pane and the engine's
    // panelLayout.
    shell->resize(819, 600);
    shell->show();
    pumpEvents();
    EXPECT_FALSE(DesktopPane::I().wide());
    EXPECT_FALSE(engine.panelLayout);
    shell->resize(820, 600);
    pumpEvents();
    EXPECT_TRUE(DesktopPane::I().wide());
    EXPECT_EQ(DesktopPane::I().hostWidth(), 820);
    EXPECT_TRUE(engine.panelLayout);

    Routes::openConversation(shell.get(), 8);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !synced.isEmpty(); }));
    auto *room = shell->findChild<ChatRoomScreen *>();
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->embedded());
    EXPECT_EQ(room->conversationId(), 8);
    EXPECT_EQ(engine.focusedPanelId, 8);

    // A second panel beside the first takes the focus; a click in the first
    // gives it back.
    shell->resize(1600, 700);
    pumpEvents();
    // The next step needs room for two panels; the exact number for 1600 px is left open.
    ASSERT_GE(DesktopPane::I().capacity(), 2);
    Routes::openConversationBeside(shell.get(), 9);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return synced.contains(9); }));
    EXPECT_EQ(shell->findChildren<ChatRoomScreen *>().size(), 2);
    EXPECT_EQ(engine.focusedPanelId, 9);
    // Clicks the message list inside the first room, not the room itself: a press on a nested
    // child must move the panel's focus too.
    QTest::mouseClick(room->list()->viewport(), Qt::LeftButton);
    EXPECT_EQ(DesktopPane::I().focused(), 8);
    EXPECT_EQ(engine.focusedPanelId, 8);

    // A notification's call goes to the call controller, not to a conversation.
    PushService::I().pendingRoute().set(
        Json{{"call", true}, {"caller", "Aiko"}, {"conversation_id", 8}, {"video", false}, {"session_id", 77}});
    ASSERT_TRUE(CallController::I().incoming().value());
    EXPECT_EQ(CallController::I().incoming().value()->sessionId, 77);
    EXPECT_FALSE(PushService::I().pendingRoute().value());
    // The route names conversation 8, but as a call it leaves the panels as they were.
    EXPECT_EQ(DesktopPane::I().panels(), (QList<qint64>{8, 9}));
    // Drops the ringing call, which would otherwise outlast the shell in the process-wide
    // controller.
    CallController::I().resetForTesting();

    // Only the shell is destroyed here; the pane and the engine live on and must no longer
    // describe its layout.
    shell.reset();
    pumpEvents();
    EXPECT_FALSE(DesktopPane::I().wide());
    EXPECT_TRUE(DesktopPane::I().panels().isEmpty());
    EXPECT_FALSE(engine.panelLayout);
    EXPECT_FALSE(engine.onScreen.contains(8));
}

} // namespace
} // namespace zelto::test
