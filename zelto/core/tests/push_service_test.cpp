/*
 * Plays notification responses through handleNotificationAction and checks what reaches the fake
 * chat server and which toasts the user sees. The fixture resets the ChatController singleton
 * around each test, records its toasts and fixes the language to English, while act() runs one
 * response to its end on a clock the test moves by hand. Most tests leave the engine stopped, so
 * the action has to find a token and send by itself; the last one starts the engine and expects a
 * refused reply in its outbox.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/push_service.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

class NotificationActionTest : public ApiFixture {
protected:
    // The base fixture is set up first. The user's language code is saved before English replaces
    // it, because the tests compare toast text with English wording.
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        toastSub = ChatController::I().toasts.listen([this](const QString &t) { toasts << t; });
    }
    // The subscription goes first because its callback captures this fixture; after that the
    // controller can be reset without a toast reaching the list. The base is torn down last,
    // mirroring SetUp.
    void TearDown() override {
        toastSub.reset();
        ChatController::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Runs the action to its end, moving the clock on while it waits.
    void act(NotificationResponse response) {
        auto running = testing_support::start(handleNotificationAction(std::move(response)));
        // Up to 20 rounds, each pumping events for at most 200 ms and then moving the clock 2 s.
        // That gives 40 s of clock time, enough for an answer delayed by 20 s or the 12 s limit
        // that cuts it off.
        for (int i = 0; i < 20 && !running.done(); ++i) {
            pumpUntil([&] { return running.done(); }, 200ms);
            if (!running.done()) advance(2s);
        }
        // A fatal assertion in a helper leaves just the helper, so the calling test carries on
        // with its own checks.
        ASSERT_TRUE(running.done());
        ASSERT_FALSE(running.error());
        testing_support::pumpEvents();  // toasts arrive on the next turn
    }
    static QString payload(qint64 id) { return QStringLiteral("{\"conversation_id\": %1}").arg(id); }

    framework::Subscription toastSub;
    QStringList toasts;
    QString language;
};

TEST_F(NotificationActionTest, RepliesAndReadMarksGoStraightToTheChatServer) {
    signIn();
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
    act({QStringLiteral("reply"), QStringLiteral("  on my way  "), payload(12)});
    // The id is a JSON string here and a number in payload(), so both forms must be understood.
    act({QStringLiteral("read"), std::nullopt, QStringLiteral("{\"conversation_id\": \"13\"}")});
    ASSERT_EQ(chatServer.requests().size(), 2u);

    const RecordedRequest &reply = chatServer.requests()[0];
    EXPECT_EQ(reply.method, "POST");
    EXPECT_EQ(reply.path, "/modules/chat/api");
    EXPECT_EQ(reply.queryValue(QStringLiteral("action")), "send_message");
    EXPECT_EQ(reply.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(reply.header("Accept"), "application/json");
    EXPECT_FALSE(reply.header("User-Agent").isEmpty());
    // The size is asserted before the fields are indexed. The order of the fields is part of the
    // check.
    ASSERT_EQ(reply.form.size(), 4);
    EXPECT_EQ(reply.form[0], qMakePair(QStringLiteral("action"), QStringLiteral("send_message")));
    EXPECT_EQ(reply.form[1], qMakePair(QStringLiteral("conversation_id"), QStringLiteral("12")));
    // The surrounding spaces of the typed reply are trimmed before sending.
    EXPECT_EQ(reply.form[2], qMakePair(QStringLiteral("body"), QStringLiteral("on my way")));
    EXPECT_EQ(reply.form[3].first, "client_msg_id");
    EXPECT_TRUE(reply.form[3].second.startsWith(QStringLiteral("notif-")));

    const RecordedRequest &read = chatServer.requests()[1];
    EXPECT_EQ(read.queryValue(QStringLiteral("action")), "mark_read");
    EXPECT_EQ(read.form, (QList<QPair<QString, QString>>{{"action", "mark_read"}, {"conversation_id", "13"}}));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(NotificationActionTest, ResponsesThatAskForNothingSendNothing) {
    // Signing in first means a missing token cannot be the reason why nothing is sent.
    signIn();
    struct Case {
        const char *name;
        NotificationResponse response;
    };
    const Case cases[] = {
        {"a plain click", {std::nullopt, std::nullopt, payload(12)}},
        {"another action", {QStringLiteral("archive"), std::nullopt, payload(12)}},
        {"a blank reply", {QStringLiteral("reply"), QStringLiteral("   "), payload(12)}},
        {"a reply without input", {QStringLiteral("reply"), std::nullopt, payload(12)}},
        {"a payload that is no JSON", {QStringLiteral("read"), std::nullopt, QStringLiteral("conversation 12")}},
        {"a payload that is no object", {QStringLiteral("read"), std::nullopt, QStringLiteral("[12]")}},
        {"no conversation", {QStringLiteral("read"), std::nullopt, QStringLiteral("{}")}},
        {"conversation 0", {QStringLiteral("read"), std::nullopt, payload(0)}},
        {"no payload", {QStringLiteral("read"), std::nullopt, std::nullopt}},
    };
    for (const Case &c : cases) act(c.response);
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(NotificationActionTest, TheTokenComesFromTheSessionElseFromTheKeychain) {
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
    // Nobody signed in and nothing stored: nothing is sent.
    act({QStringLiteral("read"), std::nullopt, payload(12)});
    EXPECT_TRUE(chatServer.requests().empty());
    // The app was started by the notification: the stored token serves.
    await(platform::SecureStore::I().write(QStringLiteral("auth_token"), QStringLiteral("tok-stored")));
    act({QStringLiteral("read"), std::nullopt, payload(12)});
    // One request in total: the first action, without any token, added none.
    ASSERT_EQ(chatServer.requests().size(), 1u);
    EXPECT_EQ(chatServer.requests()[0].header("Authorization"), "Bearer tok-stored");
}

// A reply the server did not take is one the user believes was sent: they are told.
TEST_F(NotificationActionTest, AReplyTheServerDidNotTakeIsReportedAReadMarkIsNot) {
    signIn();
    struct Case {
        const char *name;
        FakeResponse answer;
        bool reported;
    };
    // Without the delay this answer would count as taken, so the timeout alone makes the reply
    // fail.
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    slow.delay = 20s;  // past the 12 s receive limit
    const Case cases[] = {
        {"taken", FakeResponse::json(Json{{"ok", true}, {"message_id", 5}}), false},
        {"a 2xx refusal", FakeResponse::json(Json{{"ok", false}, {"error", "blocked"}}), true},
        {"a server failure", FakeResponse::json(Json{{"ok", false}}, 500), true},
        {"no answer in time", slow, true},
    };
    for (const Case &c : cases) {
        // Both actions get the same answer and the same text, which leaves the action name as the
        // one difference. A failed read mark costs the user nothing they typed.
        for (const char *action : {"reply", "read"}) {
            SCOPED_TRACE(std::string(c.name) + " / " + action);
            // Toasts pile up over the eight runs, so the list is emptied before each count.
            toasts.clear();
            chatServer.setFallback([answer = c.answer](const RecordedRequest &) { return answer; });
            act({QString::fromLatin1(action), QStringLiteral("ok"), payload(12)});
            const bool expectReport = c.reported && std::string(action) == "reply";
            ASSERT_EQ(toasts.size(), expectReport ? 1 : 0);
            if (expectReport) {
                EXPECT_EQ(toasts[0], "Your reply from the notification was not sent. Open the conversation and send it again.");
            }
        }
    }
}

// With the engine running for the same sign-in, a refused reply goes to its
// outbox (which retries it) instead of being reported lost, as the plain
// message it was: the message the composer quotes stays with the composer.
TEST_F(NotificationActionTest, ARefusedReplyGoesToTheRunningEnginesOutbox) {
    signIn();
    // Refusing just send_message lets the engine's other requests succeed, so that it can start.
    chatServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("action")) == QLatin1String("send_message"))
            return FakeResponse::json(Json{{"ok", false}}, 503);
        return FakeResponse::json(Json{{"ok", true}});
    });
    auto starting = testing_support::start(ChatController::I().start());
    ASSERT_TRUE(drive([&] { return starting.done(); }));
    // A finished start() is not taken as proof that the engine is running, so the state is checked
    // as well.
    ASSERT_TRUE(ChatController::I().started());
    // Message 7 becomes the quote the composer holds for conversation 12, the same conversation
    // the notification reply goes to.
    const Message quoted = Message::fromJson(Json{{"id", 7}, {"body", "lunch?"}, {"sender_id", 31}}, 12);
    ChatController::I().replyTargets.insert(12, quoted);
    act({QStringLiteral("reply"), QStringLiteral("see you"), payload(12)});
    // Filtering by text ignores unrelated toasts the running engine might show.
    EXPECT_TRUE(toasts.filter(QStringLiteral("not sent")).isEmpty());
    ASSERT_TRUE(drive([] { return ChatController::I().outboxCount.value() == 1; }));
    const auto &list = ChatController::I().messagesFor(12)->value();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].body, "see you");
    EXPECT_TRUE(list[0].inOutbox());
    // An id of 0 means the queued message quotes nothing, although a quote was waiting in the
    // composer.
    EXPECT_EQ(list[0].replyToMessageId, 0);
    ASSERT_TRUE(ChatController::I().replyTargets.contains(12)) << "the composer keeps its reply target";
    EXPECT_EQ(ChatController::I().replyTargets.value(12).id, 7);
}

} // namespace
} // namespace zelto::test
