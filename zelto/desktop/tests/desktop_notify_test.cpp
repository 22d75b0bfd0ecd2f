// New-message notifications: which messages raise one, with what title and
// body, when the taskbar flashes, and what a click opens.

#include "zelto/desktop/desktop_notify.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/push_service.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/desktop/desktop_window.h"

#include "framework/app_host.h"
#include "framework/method_channel.h"
#include "testing/fake_notifications.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using testing_support::FakeNotifications;

// The signed-in user's id. incoming() uses sender 9, so a message counts as somebody else's unless
// a test sets senderId to this value or sets isMine.
constexpr qint64 kMe = 7;
constexpr qint64 kDirect = 42;
constexpr qint64 kGroup = 43;

// Only what the notifier's rules look at is set here. The isMine flag, mentions and send state
// keep their defaults, so a test that needs them changes its own copy.
Message incoming(qint64 id, qint64 conversationId, const QString &sender, const QString &body) {
    Message m;
    m.id = id;
    m.conversationId = conversationId;
    m.senderId = 9;
    m.senderName = sender;
    m.body = body;
    return m;
}

// Takes over the "zelto/desktop" channel for its lifetime and counts the flashTaskbar calls. Every
// method, counted or not, is answered with true, so callers that wait for a reply are not held up.
struct FlashLog {
    FlashLog() {
        channel.setMethodCallHandler([this](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("flashTaskbar")) ++flashes;
            co_return QVariant(true);
        });
    }
    // The handler captures `this`, so it must be gone before the object is. Otherwise a later call
    // on the channel would write to a dead counter.
    ~FlashLog() { channel.setMethodCallHandler({}); }
    framework::MethodChannel channel{QStringLiteral("zelto/desktop")};
    int flashes = 0;
};

// The notifier, the chat controller, the window wrapper and the push service are all process-wide
// singletons. They are reset before and after each test, or else a hook, a pending route or an
// already notified message would carry over into the next one.
class DesktopNotifyTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        DesktopNotify::I().resetForTesting();
        DesktopWindow::I().resetForTesting();
        PushService::I().pendingRoute().set(std::nullopt);
        framework::AppHost::I().reset();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        framework::AppHost::I().registerWindow(window.get());
        DesktopWindow::I().attach(window.get());
        // These two are the only known conversations. Their names and types feed the notification
        // titles, and id 99 is left out on purpose for the unknown case.
        ChatController::I().conversations.force(
            {Conversation::fromJson(Json{{"id", kDirect}, {"type", "direct"}, {"name", "Ana"}}),
             Conversation::fromJson(Json{{"id", kGroup}, {"type", "group"}, {"name", "Sales"}})});
    }
    // DesktopWindow holds the raw pointer given to attach(), so it is reset while the widget still
    // exists. The widget is destroyed only after that.
    void TearDown() override {
        DesktopNotify::I().resetForTesting();
        DesktopWindow::I().resetForTesting();
        ChatController::I().resetForTesting();
        PushService::I().pendingRoute().set(std::nullopt);
        window.reset();
        framework::AppHost::I().reset();
        ApiFixture::TearDown();
    }
    // The login is run to its end before returning, so the session already has user 7 and the
    // given presence when a message arrives.
    void signInAs(const QString &presence) {
        ChatUser u;
        u.id = kMe;
        u.name = QStringLiteral("Aiko");
        u.manualPresence = presence;
        settle(Session::I().login(QStringLiteral("tok-1"), u));
    }
    // Activation reaches the window through the event loop, so the focused branch waits for it,
    // while losing focus is brought about by hiding the window. A failed ASSERT here leaves only
    // this helper and not the calling test.
    void setFocused(bool focused) {
        if (focused) {
            window->show();
            window->activateWindow();
            ASSERT_TRUE(testing_support::pumpUntil([&] { return DesktopWindow::I().isFocused(); }));
        } else {
            window->hide();
            testing_support::pumpEvents();
            ASSERT_FALSE(DesktopWindow::I().isFocused());
        }
    }
    // onMessageCreated() gets only a conversation id and looks the message up itself, so the list
    // must be in place before the call. The last entry is the newest and the one that is judged.
    void arrive(qint64 conversationId, QList<Message> messages) {
        ChatController::I().messagesFor(conversationId)->force(std::move(messages));
        settle(DesktopNotify::I().onMessageCreated(conversationId));
        testing_support::pumpEvents();
    }

    FakeNotifications notifications;
    std::unique_ptr<QWidget> window;
};

// A failed init leaves neither the initialised flag nor the hook behind, which is what lets the
// next call try again. Once one has succeeded, further calls do nothing.
TEST_F(DesktopNotifyTest, InitRegistersOnceAndInstallsTheHook) {
    signInAs(QString());
    notifications.initError = QStringLiteral("no service");
    settle(DesktopNotify::I().init());
    EXPECT_FALSE(DesktopNotify::I().initialised()) << "a failed set-up is tried again at the next session";
    EXPECT_FALSE(ChatController::newMessageHook);

    notifications.initError.clear();
    notifications.launchPayload = QStringLiteral("{\"conversation_id\":42}");
    settle(DesktopNotify::I().init());
    settle(DesktopNotify::I().init());
    // Three calls to init() but two registrations: the failed one and the first that worked. The
    // third returns without reaching the service.
    EXPECT_EQ(notifications.initializeCalls, 2);
    ASSERT_TRUE(notifications.registered);
    EXPECT_EQ(notifications.registered->appName, "ZELTO");
    EXPECT_EQ(notifications.registered->appUserModelId, "Orvane.ZELTO.Desktop");
    EXPECT_EQ(notifications.registered->activatorId, "6f1b3c3e-5b8e-4a4e-9a55-2f0c7d6e8a41");
    ASSERT_TRUE(ChatController::newMessageHook);
    // The click that started the program opens its conversation.
    EXPECT_EQ(PushService::I().pendingRoute().value(), std::optional<Json>(Json{{"conversation_id", 42}}));

    // The engine's hook reaches the notifier.
    setFocused(false);
    // The hook passes on only the id, so the message has to be in the list first. Nothing here
    // waits on the hook's work, hence the pumping until the notification shows up.
    ChatController::I().messagesFor(kDirect)->force({incoming(1, kDirect, QStringLiteral("Ana"), QStringLiteral("hi"))});
    ChatController::newMessageHook(kDirect);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return notifications.shown.size() == 1; }));
    EXPECT_EQ(notifications.shown[0].id, kDirect);
    EXPECT_EQ(notifications.shown[0].payload, "{\"conversation_id\":42}");
}

// Each row sets up one situation and checks toast and flash separately, because they follow
// different rules: a focused window can still get a toast for another conversation but no flash,
// and a busy user gets the toast without the flash.
TEST_F(DesktopNotifyTest, FilterFlashTitleAndBody) {
    struct Case {
        const char *name;
        bool focused, onScreen, muted, mentioned;
        const char *presence;
        qint64 conversation;
        Message message;
        bool toast, flash;
        const char *title, *body;
    };
    // Own messages are recognised in two ways, and each has its row: this one by the isMine flag,
    // the next by a sender id equal to the signed-in user's while isMine stays unset.
    Message own = incoming(2, kDirect, QStringLiteral("Aiko"), QStringLiteral("mine"));
    own.isMine = true;
    Message fromMe = incoming(3, kDirect, QStringLiteral("Aiko"), QStringLiteral("other device"));
    fromMe.senderId = kMe;
    Message pending = incoming(0, kDirect, QString(), QStringLiteral("queued"));
    pending.clientMsgId = QStringLiteral("c-1");
    pending.isMine = true;
    pending.sendState = QStringLiteral("pending");
    const Message ana = incoming(5, kDirect, QStringLiteral("Ana"), QStringLiteral("hello"));
    const Message inGroup = incoming(6, kGroup, QStringLiteral("Ana"), QStringLiteral("hello all"));
    // With no sender the title falls back to the conversation's name, and with no text the body
    // becomes "New message".
    const Message nameless = incoming(7, kGroup, QString(), QString());
    // Conversation 99 is not in the forced list and there is no sender name either, so the title
    // has nothing left but the program's name.
    const Message stranger = incoming(8, 99, QString(), QStringLiteral("who"));
    // The title is the sender, with " · " and the group's name added in a group. onScreen
    // suppresses a toast only together with focus: the third row has it set in the background and
    // still notifies. A mention overrides the mute and puts "Mentioned you: " before the text.
    const Case cases[] = {
        {"focused and on screen", true, true, false, false, "", kDirect, ana, false, false, "", ""},
        {"focused, another conversation", true, false, false, false, "", kDirect, ana, true, false, "Ana", "hello"},
        {"in the background", false, true, false, false, "", kDirect, ana, true, true, "Ana", "hello"},
        {"in the background, busy", false, false, false, false, "busy", kDirect, ana, true, false, "Ana", "hello"},
        {"muted", false, false, true, false, "", kDirect, ana, false, false, "", ""},
        {"muted but mentioned", false, false, true, true, "", kDirect, ana, true, true, "Ana", "Mentioned you: hello"},
        {"own message", false, false, false, false, "", kDirect, own, false, false, "", ""},
        {"sent from another device", false, false, false, false, "", kDirect, fromMe, false, false, "", ""},
        {"waiting in the outbox", false, false, false, false, "", kDirect, pending, false, false, "", ""},
        {"group adds its name", false, false, false, false, "", kGroup, inGroup, true, true, "Ana · Sales", "hello all"},
        {"no sender, no text", false, false, false, false, "", kGroup, nameless, true, true, "Sales", "New message"},
        {"unknown conversation", false, false, false, false, "", 99, stranger, true, true, "ZELTO", "who"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows reuse message 5 in conversation 42. Without this reset the notifier would
        // take the later ones for repeats and stay silent. It also makes the init() below
        // necessary in every row.
        DesktopNotify::I().resetForTesting();
        signInAs(QString::fromLatin1(c.presence));
        settle(DesktopNotify::I().init());
        notifications.shown.clear();
        // Made anew for each row, so the count starts at 0, and created before the message arrives
        // so that no flash is missed.
        FlashLog flash;
        ChatController::I().onScreen = c.onScreen ? QSet<qint64>{c.conversation} : QSet<qint64>{};
        ChatController::I().mutedIds.force(c.muted ? QSet<qint64>{c.conversation} : QSet<qint64>{});
        Message m = c.message;
        if (c.mentioned) m.mentions = Json::array({kMe});
        setFocused(c.focused);
        // An older message goes in front, so a notifier that read the first entry would show
        // "older" and fail the body check.
        arrive(c.conversation, {incoming(1, c.conversation, QStringLiteral("Ana"), QStringLiteral("older")), m});
        // An ASSERT and not an EXPECT, since shown[0] is read below and must exist.
        ASSERT_EQ(notifications.shown.size(), c.toast ? 1 : 0);
        EXPECT_EQ(flash.flashes, c.flash ? 1 : 0);
        if (!c.toast) continue;
        EXPECT_EQ(notifications.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(notifications.shown[0].body, QString::fromUtf8(c.body));
        EXPECT_EQ(DesktopNotify::conversationOf(notifications.shown[0].payload), c.conversation);
    }
}

TEST_F(DesktopNotifyTest, TheSameNewestMessageNotifiesOnceAndFailuresStayQuiet) {
    signInAs(QString());
    settle(DesktopNotify::I().init());
    setFocused(false);
    const Message first = incoming(5, kDirect, QStringLiteral("Ana"), QStringLiteral("hello"));
    arrive(kDirect, {first});
    // The newest message is still number 5, so the second report adds nothing and the count stays
    // at 1.
    arrive(kDirect, {first});
    EXPECT_EQ(notifications.shown.size(), 1);
    // Reported twice at once: the key is taken before anything is awaited.
    const Message second = incoming(6, kDirect, QStringLiteral("Ana"), QStringLiteral("again"));
    ChatController::I().messagesFor(kDirect)->force({first, second});
    // Both calls are made before either is waited for. A QCoro task runs at once up to its first
    // suspension, so the second starts while the first may still be under way, and together they
    // may add only one toast: 1 + 1 = 2.
    auto a = DesktopNotify::I().onMessageCreated(kDirect);
    auto b = DesktopNotify::I().onMessageCreated(kDirect);
    settle(std::move(a));
    settle(std::move(b));
    EXPECT_EQ(notifications.shown.size(), 2);

    notifications.showError = QStringLiteral("service gone");
    arrive(kDirect, {first, second, incoming(7, kDirect, QStringLiteral("Ana"), QStringLiteral("third"))});
    EXPECT_EQ(notifications.shown.size(), 2) << "a failed show is logged and skipped";
    // An empty list has no newest message, so the report ends without a toast.
    arrive(kDirect, {});
    EXPECT_EQ(notifications.shown.size(), 2);
}

// A click has two separate effects. A payload that parses as JSON shows the window, whatever its
// shape, and only a usable conversation_id, given as a number or as digits in a string, also sets
// a route. Text that is not JSON does neither.
TEST_F(DesktopNotifyTest, AClickShowsTheWindowAndOpensItsConversation) {
    signInAs(QString());
    settle(DesktopNotify::I().init());
    struct Case {
        const char *payload;
        bool shows;
        std::optional<qint64> opens;
    };
    const Case cases[] = {
        {"{\"conversation_id\":42}", true, 42},
        {"{\"conversation_id\":\"17\"}", true, 17},
        {"{\"conversation_id\":0}", true, std::nullopt},
        {"{\"conversation_id\":\"x\"}", true, std::nullopt},
        {"{}", true, std::nullopt},
        {"[42]", true, std::nullopt},
        {"not json", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        // The window is hidden and the route cleared before every click, so whatever is seen
        // afterwards comes from this click and not from the previous row.
        window->hide();
        testing_support::pumpEvents();
        PushService::I().pendingRoute().set(std::nullopt);
        notifications.click(QString::fromUtf8(c.payload));
        testing_support::pumpEvents();
        EXPECT_EQ(window->isVisible(), c.shows);
        const auto route = PushService::I().pendingRoute().value();
        if (c.opens)
            EXPECT_EQ(route, std::optional<Json>(Json{{"conversation_id", *c.opens}}));
        else
            EXPECT_FALSE(route);
    }
}

} // namespace
} // namespace zelto::test
