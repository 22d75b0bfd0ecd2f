// The agents page offscreen on both sides of 760: rows, search, the room
// beside the list or pushed on its own, and an agent opened through the server.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include "framework/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Shows the page in a real navigator with two agents: Ada, who has conversation 10, and Bea, who
// has none until the fake server answers with conversation 11. The chat engine, the desktop pane
// and the language are shared by the whole process, so they are reset before and after each test.
class AgentsScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ChatController &engine = ChatController::I();
        engine.resetForTesting();
        DesktopPane::I().clear();
        engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        signIn();
        const Json ada{{"id", 1}, {"name", "Ada"}, {"is_ai_agent", true}};
        // Bea carries no agent flag; being in this list is what gives her a row.
        engine.agents.force({ChatUser::fromJson(ada, false),
                             ChatUser::fromJson(Json{{"id", 2}, {"name", "Bea"}, {"agent_specialty", "Sales"}}, false)});
        engine.conversations.force({Conversation::fromJson(Json{{"id", 10}, {"type", "direct"}, {"name", "Ada"},
                                                                {"other_user", ada}, {"last_message_at", "2026-01-01 10:00:00"},
                                                                {"last_message_preview", "Ready when you are"}})});
        // The answer is registered by method and path, without the action, so a test that cares
        // about the action has to look through the recorded requests.
        chatServer.on("POST", "/modules/chat/api",
                      FakeResponse::json(Json{{"ok", true},
                                              {"conversation", {{"id", 11}, {"type", "direct"}, {"name", "Bea"},
                                                                {"other_user", {{"id", 2}, {"name", "Bea"}}}}},
                                              {"messages", Json::array()}}));
        nav = new framework::Navigator(&window);
        nav->makeRoot();
        screen = new AgentsScreen;
        framework::detach(nav->push(screen, QStringLiteral("agents")));
        window.show();
    }
    // The navigator goes first and pending events run while the engine still has its state; only
    // then is that state reset. Deleting nav also takes it out of the window's children, so the
    // window does not delete it again.
    void TearDown() override {
        delete nav;
        pumpEvents();
        DesktopPane::I().clear();
        ChatController::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // No layout ties the navigator to the window, so both are resized by hand.
    void setWidth(int w) {
        window.resize(w, 700);
        nav->resize(w, 700);
        pumpEvents();
    }
    // Rows are keyed by user id and rooms by conversation id: Ada is row(1) and room(10). Both
    // lookups give null when there is no such widget, which the tests use to check absence.
    QAbstractButton *row(qint64 userId) const {
        return screen->findChild<QAbstractButton *>(QStringLiteral("agent-row-%1").arg(userId));
    }
    QWidget *room(qint64 id) const { return screen->findChild<QWidget *>(QStringLiteral("agent-room-%1").arg(id)); }

    QWidget window;
    framework::Navigator *nav = nullptr;
    AgentsScreen *screen = nullptr;
    QString language;
};

TEST_F(AgentsScreenTest, TwoPanesFrom760OneBelow) {
    setWidth(900);
    ASSERT_TRUE(screen->wide());
    ASSERT_TRUE(row(1));
    ASSERT_TRUE(row(2));
    EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("agents-placeholder")));
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("agents-column"))->width(), AgentsScreen::kListWidth);

    // Ada already has a conversation, so the click needs no server. The room opens inside the page
    // and the navigator stays at depth 1.
    row(1)->click();
    pumpEvents();
    ASSERT_TRUE(room(10));
    EXPECT_TRUE(qobject_cast<ChatRoomScreen *>(room(10))->embedded());
    EXPECT_EQ(nav->depth(), 1);

    // Narrower: the room goes; a tap pushes the full chat room.
    setWidth(700);
    EXPECT_FALSE(screen->wide());
    // findChild finds hidden widgets too, so this shows that the room is gone from the page, while
    // the side itself stays and is only hidden.
    EXPECT_FALSE(room(10));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("agents-side"))->isVisible());
    row(1)->click();
    pumpEvents();
    ASSERT_EQ(nav->depth(), 2);
    auto *pushed = qobject_cast<ChatRoomScreen *>(nav->currentPage());
    ASSERT_TRUE(pushed);
    EXPECT_FALSE(pushed->embedded());
    nav->pop();
    pumpEvents();

    // Back past 760 the earlier choice shows again.
    setWidth(760);
    EXPECT_TRUE(screen->wide());
    EXPECT_TRUE(room(10));
}

TEST_F(AgentsScreenTest, SearchAndAnAgentOpenedThroughTheServer) {
    setWidth(900);
    QLineEdit *search = screen->findChild<QLineEdit *>(QStringLiteral("agents-search"));
    ASSERT_TRUE(search);
    // The search has to trim the text and ignore case for this to match "Ready when you are".
    search->setText(QStringLiteral("  READY "));  // the preview of Ada's conversation
    pumpEvents();
    EXPECT_TRUE(row(1));
    EXPECT_FALSE(row(2));
    search->setText(QStringLiteral("nobody"));
    pumpEvents();
    EXPECT_FALSE(row(1));
    EXPECT_TRUE(screen->findChild<QLabel *>(QStringLiteral("agents-empty")));
    // Bea's row is gone while the filter is set, so it must be cleared before row(2) can be
    // clicked.
    search->clear();
    pumpEvents();

    row(2)->click();
    // The room can only appear once the server has answered, so the test waits for it instead of
    // pumping events once.
    ASSERT_TRUE(pumpUntil([&] { return room(11) != nullptr; }));
    QList<RecordedRequest> opens;
    for (const RecordedRequest &r : chatServer.requests())
        if (r.queryValue("action") == QLatin1String("open_conversation")) opens << r;
    // One click must send one request, and it names the user, 2; the conversation id 11 is known
    // only from the answer.
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].formValue("other_user_id"), "2");
    EXPECT_EQ(screen->selectedId(), 11);
}

TEST_F(AgentsScreenTest, AMessageTakenBackReadsAsInTheConversationList) {
    // The server's placeholder of a deleted last message, in three languages.
    const Json ada{{"id", 1}, {"name", "Ada"}, {"is_ai_agent", true}};
    // This replaces the list from SetUp before the page gets its width, keeping id 10 and changing
    // only the preview.
    ChatController::I().conversations.force(
        {Conversation::fromJson(Json{{"id", 10}, {"type", "direct"}, {"name", "Ada"}, {"other_user", ada},
                                     {"last_message_at", "2026-01-01 10:00:00"},
                                     {"last_message_preview", "🚫 Mensagem apagada · メッセージは削除されました · Message deleted"}})});
    setWidth(900);
    ASSERT_TRUE(row(1));
    auto *subtitle = row(1)->findChild<QLabel *>(QStringLiteral("agent-row-subtitle"));
    ASSERT_TRUE(subtitle);
    // The expected text differs from all three parts of the preview, so the whole preview has to
    // be replaced by the app's own wording, in the English set by SetUp.
    EXPECT_EQ(subtitle->text(), QStringLiteral("🚫 This message was deleted"));
}

} // namespace
} // namespace zelto::test
