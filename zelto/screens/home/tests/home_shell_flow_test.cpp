// The home shell offscreen: tabs as stories turn on and off, one search text
// for all tabs, the search shortcut, the desktop hooks and who clears them,
// restored panels pruned after a newer sync, pages dropped with their menu
// entries, and the routing of targets, links and push routes against the
// fake chat server (immediate and delayed answers).

#include "zelto/screens/home/tests/home_shell_fixture.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/push_service.h"
#include "zelto/api/stories_store.h"
#include "zelto/api/work_api.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/home/home_shell.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "platform/preferences.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

Conversation shellChat(qint64 id, const char *name, qint64 otherId = 0, bool participant = true) {
    Json m{{"id", id}, {"type", "direct"}, {"name", name}, {"last_message_preview", std::string("about ") + name},
           {"last_message_at", "2026-01-02 10:00:00"}, {"is_participant", participant}};
    if (otherId > 0) m["other_user"] = Json{{"id", otherId}, {"name", name}};
    return Conversation::fromJson(m);
}

class HomeShellFlowTest : public HomeShellFixture {
protected:
    void SetUp() override {
        HomeShellFixture::SetUp();
        window.resize(1200, 800);
    }
    FakeResponse chatAnswer(const RecordedRequest &r) override {
        if (r.queryValue(QStringLiteral("action")) == QLatin1String("open_conversation")) return openReply;
        return FakeResponse::json(Json{{"ok", true}});
    }
    HomeShell *makeShell(int width = 1200) { return HomeShellFixture::makeShell(width); }
    void settleAnswers() { HomeShellFixture::settleAnswers(5); }
    QList<RecordedRequest> chatActions(const char *action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out << r;
        return out;
    }
    QWidget *dialog() const { return window.findChild<QWidget *>(QStringLiteral("confirm-dialog")); }
    void answerDialog(bool yes) {
        QWidget *d = dialog();
        ASSERT_TRUE(d);
        d->findChild<QPushButton *>(yes ? QStringLiteral("confirm-dialog-confirm") : QStringLiteral("confirm-dialog-cancel"))->click();
        pumpEvents();
    }

    framework::ToastHost host{&window};
    FakeResponse openReply = FakeResponse::json(Json{{"ok", true}});
};

TEST_P(HomeShellFlowTest, TabsFollowStoriesAndTheSearchTextSurvivesTabSwitches) {
    ChatController::I().conversations.force({shellChat(1, "Aiko"), shellChat(2, "Bruno"), shellChat(3, "Daiki")});
    HomeShell *shell = makeShell(700);  // the wide strip has no stories button
    auto visible = [&](const char *tab) {
        return shell->findChild<QPushButton *>(QString::fromLatin1(tab))->isVisible();
    };
    EXPECT_FALSE(visible("tab-status"));
    EXPECT_TRUE(visible("tab-site"));
    StoriesStore::I().enabled().set(true);
    EXPECT_TRUE(visible("tab-status"));
    shell->selectTab(HomeTab::status);
    StoriesStore::I().enabled().set(false);
    EXPECT_FALSE(visible("tab-status"));
    EXPECT_EQ(shell->selectedTab(), HomeTab::chats);

    QLineEdit *chats = shell->searchField(HomeTab::chats);
    ASSERT_TRUE(chats);
    QTest::keyClicks(chats, QStringLiteral("ai"));
    EXPECT_EQ(shell->visibleIds(), (QList<qint64>{1, 3}));
    shell->findChild<QPushButton *>(QStringLiteral("tab-groups"))->click();
    EXPECT_EQ(shell->searchField(HomeTab::groups)->text(), "ai");
    EXPECT_EQ(shell->searchText(), "ai");
    shell->selectTab(HomeTab::chats);
    EXPECT_EQ(chats->text(), "ai");
    EXPECT_EQ(shell->visibleIds(), (QList<qint64>{1, 3}));
    EXPECT_FALSE(shell->searchField(HomeTab::context));  // no filter bar there
}

TEST_P(HomeShellFlowTest, TheSearchShortcutFocusesTheChatsFieldOneFrameLater) {
    HomeShell *shell = makeShell();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QLineEdit *chats = shell->searchField(HomeTab::chats);
    chats->setText(QStringLiteral("Bruno"));
    shell->selectTab(HomeTab::context);
    ASSERT_TRUE(DesktopPane::I().onSearch);
    DesktopPane::I().onSearch();
    EXPECT_EQ(shell->selectedTab(), HomeTab::chats);
    EXPECT_FALSE(chats->hasFocus());
    pumpEvents();
    EXPECT_TRUE(chats->hasFocus());
    EXPECT_EQ(chats->selectedText(), "Bruno");
}

TEST_P(HomeShellFlowTest, TheSearchShortcutFocusesTheFieldOfATabWithItsOwnFilterBar) {
    HomeShell *shell = makeShell();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    for (HomeTab tab : {HomeTab::people, HomeTab::site}) {
        SCOPED_TRACE(homeTabName(tab).toStdString());
        shell->selectTab(tab);
        pumpEvents();
        // The shell's field of the tab and the bar's share the name: the bar's is the one shown.
        QLineEdit *shown = nullptr;
        for (QLineEdit *field : shell->findChildren<QLineEdit *>(homeTabName(tab) + QStringLiteral("-filters-search")))
            if (field->isVisible()) shown = field;
        ASSERT_TRUE(shown);
        shown->setFocus();
        shown->clear();
        QTest::keyClicks(shown, QStringLiteral("ab"));
        shown->deselect();
        shown->clearFocus();
        ASSERT_TRUE(DesktopPane::I().onSearch);
        DesktopPane::I().onSearch();
        pumpEvents();
        EXPECT_TRUE(shown->hasFocus());
        EXPECT_EQ(shown->selectedText(), "ab");
    }
}

TEST_P(HomeShellFlowTest, OnlyTheRegisteredShellClearsHooksAndPane) {
    auto *first = new HomeShell(QStringLiteral("home-test-1"));
    first->resize(1200, 800);
    first->show();
    pumpEvents();
    DesktopPane &pane = DesktopPane::I();
    EXPECT_TRUE(pane.wide());
    ChatController::I().awayFromEnd.insert(4);
    EXPECT_FALSE(pane.atEnd(4));
    EXPECT_TRUE(pane.atEnd(5));
    first->openTarget(MenuItemData{.key = "agents", .target = "screen:ai"});
    ASSERT_EQ(pane.currentPageKey(), "screen:ai");

    // A newer shell registers before the older one goes: pages and hooks stay.
    QPointer<HomeShell> second = new HomeShell(QStringLiteral("home-test-2"));
    EXPECT_EQ(pane.host, second.data());
    delete first;
    pumpEvents();
    EXPECT_EQ(pane.host, second.data());
    EXPECT_TRUE(pane.page(QStringLiteral("screen:ai")));
    ASSERT_TRUE(pane.isAtEnd);
    EXPECT_FALSE(pane.atEnd(4));

    delete second.data();
    pumpEvents();
    EXPECT_FALSE(pane.host);
    EXPECT_FALSE(pane.isAtEnd);  // no hook left to reach a destroyed shell
    EXPECT_FALSE(pane.onSearch);
    EXPECT_FALSE(pane.onMoveSelection);
    EXPECT_TRUE(pane.atEnd(4));
    EXPECT_TRUE(pane.pageKeys().isEmpty());
    EXPECT_FALSE(pane.wide());
}

TEST_P(HomeShellFlowTest, RestoredPanelsArePrunedOnlyAfterASyncNewerThanTheShell) {
    platform::Preferences::I().setString(DesktopPane::panelsKey(7), QStringLiteral(R"({"p":[5,6,-1],"f":6})"));
    ChatController &engine = ChatController::I();
    Session::I().setLastSuccessfulSyncAt(clock.wallMicros() / 1000 - 60000);
    HomeShell *shell = makeShell();
    DesktopPane &pane = DesktopPane::I();
    EXPECT_EQ(pane.panels(), (QList<qint64>{5, 6}));
    EXPECT_EQ(pane.focused(), 6);
    EXPECT_TRUE(pane.hasUnverified());

    // A refresh ends, but the last successful sync is older than the shell.
    engine.conversations.force({shellChat(5, "Aiko")});
    engine.workspaceLoading.set(true);
    engine.workspaceLoading.set(false);
    EXPECT_EQ(pane.panels().size(), 2);
    // A newer sync with an empty list prunes nothing either.
    advance(1000ms);
    Session::I().setLastSuccessfulSyncAt(clock.wallMicros() / 1000);
    engine.conversations.force({});
    engine.workspaceLoading.set(true);
    engine.workspaceLoading.set(false);
    EXPECT_EQ(pane.panels().size(), 2);
    engine.conversations.force({shellChat(5, "Aiko")});
    engine.workspaceLoading.set(true);
    engine.workspaceLoading.set(false);
    EXPECT_EQ(pane.panels(), (QList<qint64>{5}));
    EXPECT_EQ(pane.focused(), 5);
    EXPECT_FALSE(pane.hasUnverified());
    ASSERT_TRUE(shell);
}

// Signing out takes the shell away before the save of a change just made
// ran: the change is stored all the same.
TEST_P(HomeShellFlowTest, AChangeOfThePanelsJustBeforeSigningOutIsStored) {
    platform::Preferences::I().setString(DesktopPane::panelsKey(7), QStringLiteral(R"({"p":[5,6],"f":6})"));
    HomeShell *shell = makeShell();
    DesktopPane &pane = DesktopPane::I();
    ASSERT_EQ(pane.panels(), (QList<qint64>{5, 6}));
    pane.focus(5);
    delete shell;
    pumpEvents();
    EXPECT_EQ(platform::Preferences::I().getString(DesktopPane::panelsKey(7)), QStringLiteral(R"({"p":[5,6],"f":5})"));
}

TEST_P(HomeShellFlowTest, TargetsOpenPagesAndAMenuChangeDropsThem) {
    HomeShell *shell = makeShell();
    DesktopPane &pane = DesktopPane::I();
    shell->openTarget(MenuItemData{.key = "x", .target = "dm:12"});
    ASSERT_EQ(pane.currentPageKey(), "screen:ai");
    EXPECT_TRUE(pane.currentPage()->findChild<AgentsScreen *>());
    EXPECT_TRUE(pane.currentPage()->findChild<CallSectionTheme *>());
    shell->openTarget(MenuItemData{.key = "calls", .target = "screen:calls"});
    EXPECT_EQ(pane.pageKeys(), (QStringList{"screen:ai", "screen:calls"}));
    shell->openTarget(MenuItemData{.key = "c", .target = "chat:7"});
    EXPECT_FALSE(pane.currentPage());
    EXPECT_EQ(shell->selectedTab(), HomeTab::people);
    shell->openTarget(MenuItemData{.key = "calls", .target = "screen:calls"});

    // The new menu keeps the calls entry and holds the task board.
    WorkspaceMenu menu;
    MenuSection section;
    section.items = {MenuItemData{.key = "chats", .target = "chat:0"}, MenuItemData{.key = "calls", .target = "screen:calls"},
                     MenuItemData{.key = "tasks", .target = "tab:1"}};
    menu.sections = {section};
    MenuStore::I().menu().set(menu);
    EXPECT_EQ(pane.pageKeys(), (QStringList{"screen:calls"}));
    EXPECT_EQ(pane.currentPageKey(), "screen:calls");
    ASSERT_TRUE(shell->findChild<QPushButton *>(QStringLiteral("rail-tasks")));
    ASSERT_TRUE(pumpUntil([&] {
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == QLatin1String("/api/mobile/zelto_work.php")) return true;
        return false;
    }));
    section.items.removeAt(1);
    menu.sections = {section};
    MenuStore::I().menu().set(menu);
    EXPECT_FALSE(pane.currentPage());
    EXPECT_TRUE(pane.pageKeys().isEmpty());
}

TEST_P(HomeShellFlowTest, ARouteAndALinkFromBeforeTheShellAreHandledOnce) {
    ChatController::I().conversations.force({shellChat(5, "Aiko")});
    PushService::I().pendingRoute().set(Json{{"conversation_id", 5}, {"story_author", 3}});
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://add?c=")));
    HomeShell *shell = makeShell(600);  // narrow: the room is pushed
    EXPECT_FALSE(PushService::I().pendingRoute().value());
    EXPECT_FALSE(DeepLinks::I().link().value());
    EXPECT_EQ(ChatController::I().openConversationId, 5);
    ASSERT_EQ(nav->depth(), 2);  // the room only: the empty invitation code opened nothing
    EXPECT_EQ(nav->currentRouteName(), "chat_room/5");

    // A later route while the shell runs; a malformed one does nothing.
    PushService::I().pendingRoute().set(Json{{"conversation_id", "x"}});
    EXPECT_FALSE(PushService::I().pendingRoute().value());
    EXPECT_EQ(ChatController::I().openConversationId, 5);
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://add?c=ABCD1234")));
    pumpEvents();
    EXPECT_FALSE(DeepLinks::I().link().value());
    EXPECT_EQ(nav->depth(), 3);
    EXPECT_EQ(nav->currentRouteName(), "add_by_code");
    ASSERT_TRUE(shell);
}

// The conversation on screen stays there when the window crosses the wide
// width: a room pushed over the narrow column becomes the focused panel of the
// wide layout, and the focused panel becomes the pushed room when the window
// narrows again. A screen that is not the home body is left as it is.
TEST_P(HomeShellFlowTest, TheRoomOnScreenFollowsTheWindowAcrossTheWideWidthBothWays) {
    ChatController::I().conversations.force({shellChat(5, "Aiko"), shellChat(6, "Bruno")});
    HomeShell *shell = makeShell(600);
    DesktopPane &pane = DesktopPane::I();
    auto widthTo = [&](int width) {
        window.resize(width, 800);
        nav->resize(width, 800);
        pumpEvents();
    };
    shell->openConversation(5);
    ASSERT_EQ(nav->currentRouteName(), "chat_room/5");

    widthTo(1200);
    EXPECT_TRUE(shell->wide());
    EXPECT_EQ(nav->routeNames(), QStringList{"/"}) << "the room left the stack";
    EXPECT_EQ(pane.panels(), QList<qint64>{5});
    EXPECT_EQ(pane.focused(), 5);
    const auto *panes = shell->findChild<DesktopPaneView *>();
    ASSERT_TRUE(panes && panes->panel(5));
    EXPECT_TRUE(panes->panel(5)->isVisible());

    widthTo(700);
    EXPECT_FALSE(shell->wide());
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "chat_room/5"}));
    EXPECT_EQ(ChatController::I().openConversationId, 5);

    // Back to the list; wide again, the panel shows as it was.
    nav->pop();
    pumpEvents();
    widthTo(1000);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(pane.panels(), QList<qint64>{5});

    // Another screen over the shell, or a page in place of the home body, stays.
    framework::detach(Routes::openContactPicker(shell));
    pumpEvents();
    widthTo(700);
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "contacts"}));
    widthTo(1000);
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "contacts"}));
    nav->pop();
    pumpEvents();
    Routes::openSettings();
    pumpEvents();
    widthTo(700);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(pane.currentPageKey(), "screen:settings");
}

// A room pushed while the wide layout already shows (a push route handled
// before the shell knew its width, as after signing in again) does not stay
// over the whole window: it becomes the focused panel.
TEST_P(HomeShellFlowTest, ARoomPushedOverTheWideLayoutMovesIntoThePanels) {
    ChatController::I().conversations.force({shellChat(5, "Aiko"), shellChat(6, "Bruno")});
    HomeShell *shell = makeShell(1200);
    ASSERT_TRUE(shell->wide());
    framework::detach(nav->push(new QLabel(QStringLiteral("room")), QStringLiteral("chat_room/6")));
    pumpEvents();
    EXPECT_EQ(nav->routeNames(), QStringList{"/"});
    EXPECT_EQ(DesktopPane::I().focused(), 6);
    // Other pages over the wide shell stay where they are.
    framework::detach(Routes::openContactPicker(shell));
    pumpEvents();
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "contacts"}));
}

TEST_P(HomeShellFlowTest, AChatLinkWaitsForOneRefreshAndSkipsConversationsTheUserLeft) {
    int refreshes = 0;
    ChatController::I().seams.refreshWorkspace = [&refreshes](bool) -> QCoro::Task<void> {
        ++refreshes;
        ChatController::I().conversations.force({shellChat(77, "Later"), shellChat(78, "Left", 0, false)});
        co_return;
    };
    makeShell();
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://chat?c=77")));
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().openConversationId == 77; }));
    EXPECT_EQ(refreshes, 1);
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://chat?c=78")));
    pumpEvents();
    EXPECT_EQ(refreshes, 1);  // known already: no refresh
    EXPECT_EQ(ChatController::I().openConversationId, 77);
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://chat?c=79")));
    pumpEvents();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(ChatController::I().openConversationId, 77);
}

// Any web page may send "zelto://office?peer=N": the user is asked first,
// by name when the directory knows the person, unless a direct conversation exists.
TEST_P(HomeShellFlowTest, AnOfficeLinkAsksBeforeOpeningAConversationWithSomeoneNew) {
    ChatController &engine = ChatController::I();
    engine.contacts.force({ChatUser::fromJson(Json{{"id", 42}, {"name", "Bruno Sato"}}, false)});
    engine.conversations.force({shellChat(5, "Chloe", 43)});
    makeShell();

    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://office?peer=42")));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    EXPECT_TRUE(dialog()->findChild<QLabel *>(QStringLiteral("confirm-dialog-message"))->text().contains("Bruno Sato"));
    EXPECT_TRUE(chatActions("open_conversation").isEmpty());
    answerDialog(false);
    settleAnswers();
    EXPECT_TRUE(chatActions("open_conversation").isEmpty());
    EXPECT_FALSE(engine.openConversationId);

    // Yes: the server opens the conversation, and it shows.
    openReply = FakeResponse::json(Json{{"ok", true},
                                        {"conversation", {{"id", 90}, {"type", "direct"}, {"name", "Bruno Sato"},
                                                          {"other_user", {{"id", 42}, {"name", "Bruno Sato"}}}}},
                                        {"messages", Json::array()}});
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://office?peer=42")));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    answerDialog(true);
    ASSERT_TRUE(pumpUntil([&] { return chatActions("open_conversation").size() == 1; }));
    if (delayed()) advance(500ms);
    ASSERT_TRUE(pumpUntil([&] { return engine.openConversationId == 90; }));
    const QList<RecordedRequest> opens = chatActions("open_conversation");
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].formValue("user_id"), "42");
    EXPECT_EQ(opens[0].formValue("target_user_id"), "42");

    // Someone never seen: asked by number. A known conversation: no question.
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://office?peer=500")));
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    EXPECT_TRUE(dialog()->findChild<QLabel *>(QStringLiteral("confirm-dialog-message"))->text().contains("500"));
    answerDialog(false);
    DeepLinks::I().link().set(QUrl(QStringLiteral("zelto://office?peer=43")));
    ASSERT_TRUE(pumpUntil([&] { return engine.openConversationId == 5; }));
    EXPECT_FALSE(dialog());
    EXPECT_EQ(chatActions("open_conversation").size(), 1);
}

TEST_P(HomeShellFlowTest, AFailedOpenShowsTheEngineToastAndOpensNothing) {
    ChatController &engine = ChatController::I();
    QStringList toasts;
    auto sub = engine.toasts.listen([&toasts](const QString &t) { toasts << t; });
    HomeShell *shell = makeShell();
    openReply = FakeResponse::json(Json{{"error", "boom"}}, 500);
    auto run = testing_support::start(HomeShell::openDirectId(QPointer<HomeShell>(shell), 61));
    ASSERT_TRUE(pumpUntil([&] { return chatActions("open_conversation").size() == 1; }));
    if (delayed()) {
        EXPECT_FALSE(run.done());
        advance(500ms);
    }
    ASSERT_TRUE(pumpUntil([&] { return run.done(); }));
    pumpEvents();
    EXPECT_EQ(chatActions("open_conversation").size(), 1);
    EXPECT_EQ(toasts, QStringList{"Could not open the conversation"});
    EXPECT_FALSE(engine.openConversationId);
    EXPECT_TRUE(DesktopPane::I().panels().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, HomeShellFlowTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? std::string("Delayed") : std::string("Immediate"); });

} // namespace
} // namespace zelto::test
