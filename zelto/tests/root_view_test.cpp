// The root view offscreen: login or home by session, sign-in, expiry with a
// dialog open, the language switch, the window's focus and the badge.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/app.h"
#include "zelto/api/stories_store.h"
#include "zelto/main.h"
#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_overlay_host.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/kit_instances.h"
#include "zelto/core/push_service.h"
#include "zelto/l10n/texts.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/login/login_screen.h"
#include "zelto/widgets/dialogs.h"

#include "framework/app_host.h"
#include "framework/method_channel.h"
#include "framework/navigator.h"
#include "orvane_whats_new/orvane_whats_new_gate.h"

#include <QAction>
#include <QCoro/QCoroSignal>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;

Json demoUser() { return Json{{"id", 7}, {"name", "Aiko Tanaka"}, {"email", "aiko@zelto.test"}}; }

class RootViewTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        DesktopWindow::I().resetForTesting();
        PushService::I().pendingRoute().set(std::nullopt);
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        // Every chat action of the engine (presence) gets a plain answer.
        chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", true}}); });
        badge.setMethodCallHandler([this](const QString &method, const QVariant &args) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("setUnreadBadge")) badges << args.toInt();
            co_return QVariant();
        });
    }
    void TearDown() override {
        startup::sessionLoading().set(false);
        app.reset();
        pumpEvents();
        badge.setMethodCallHandler({});
        ChatController::I().resetForTesting();
        DesktopWindow::I().resetForTesting();
        PushService::I().pendingRoute().set(std::nullopt);
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    void makeApp() {
        app = std::make_unique<ZeltoApp>();
        app->resize(900, 700);
        app->show();
        pumpEvents();
    }
    template <typename T = QWidget>
    T *find(const char *name) const {
        return app->findChild<T *>(QString::fromLatin1(name));
    }
    LoginScreen *login() const { return app->findChild<LoginScreen *>(); }
    HomeShell *home() const { return app->findChild<HomeShell *>(); }

    void typeAndSubmit(const QString &email, const QString &password) {
        find<QLineEdit>("login-email")->setText(email);
        find<QLineEdit>("login-password")->setText(password);
        find<QPushButton>("login-submit")->click();
    }
    // Signs in on a lone login screen as aiko@zelto.test and waits for the answer.
    static bool signInOn(LoginScreen &screen) {
        screen.findChild<QLineEdit *>(QStringLiteral("login-email"))->setText(QStringLiteral("aiko@zelto.test"));
        screen.findChild<QLineEdit *>(QStringLiteral("login-password"))->setText(QStringLiteral("pw"));
        screen.findChild<QPushButton *>(QStringLiteral("login-submit"))->click();
        return pumpUntil([&] { return !screen.busy(); }, 30s);
    }
    QList<RecordedRequest> requestsTo(const QString &path) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == path) out << r;
        return out;
    }
    void scriptLogin(const Json &reply, int status = 200) {
        revaveServer.on("POST", "/system/api/mobile/login.php", FakeResponse::json(reply, status));
    }

    std::unique_ptr<ZeltoApp> app;
    framework::MethodChannel badge{QStringLiteral("zelto/desktop")};
    QList<int> badges;
    QString language;
};

// ---- login or home by session

TEST_F(RootViewTest, WithoutASessionTheLoginScreenShowsWithoutTheNotice) {
    makeApp();
    ASSERT_TRUE(login());
    EXPECT_FALSE(home());
    EXPECT_FALSE(find("login-expired-notice"));
    EXPECT_EQ(app->homeKey(), "login");
    EXPECT_FALSE(ChatController::I().started());
    EXPECT_EQ(app->navigator(), framework::Navigator::root());
    EXPECT_FALSE(find("login-keychain-notice"));
    // Calls come with a session: the call host is the home shell's.
    EXPECT_FALSE(app->findChild<CallOverlayHost *>());
}

// A keychain that did not answer at start-up leaves the user signed out with
// a notice on the login screen, not a blank window.
TEST_F(RootViewTest, AnUnreadableKeychainShowsTheLoginScreenWithItsNotice) {
    Session::I().secureStoreUnavailable().set(true);
    makeApp();
    Session::I().secureStoreUnavailable().set(false);
    ASSERT_TRUE(login());
    EXPECT_TRUE(find("login-keychain-notice"));
    EXPECT_FALSE(find("login-expired-notice"));
}

// A signed-out start reads the keychain after the login screen is shown: a
// read that fails then still brings the notice, above the e-mail field.
TEST_F(RootViewTest, AKeychainThatFailsAfterTheLoginScreenShowsAddsTheNotice) {
    makeApp();
    ASSERT_TRUE(login());
    EXPECT_FALSE(find("login-keychain-notice"));
    Session::I().secureStoreUnavailable().set(true);
    QWidget *notice = find("login-keychain-notice");
    ASSERT_TRUE(notice);
    pumpEvents();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_LT(notice->y(), find("login-email")->y());
    Session::I().secureStoreUnavailable().set(false);
}

// A keychain that asks for its password answers after the start-up limit:
// the login screen shows meanwhile, and the stored session then opens home
// and starts the engine as a sign-in would.
TEST_F(RootViewTest, AKeychainThatAnswersLateStillOpensTheStoredSession) {
    testing_support::await(secure->write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
    platform::Preferences::I().setString(QStringLiteral("current_user"), QString::fromStdString(demoUser().dump()));
    secure->setDelay(Session::kSecureStoreReadLimit + 2s);
    auto loaded = std::make_shared<bool>(false);
    framework::detach([](std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await Session::I().load();
        *done = true;
    }(loaded));
    advance(Session::kSecureStoreReadLimit);
    ASSERT_TRUE(*loaded);
    makeApp();
    ASSERT_TRUE(login());
    EXPECT_TRUE(find("login-keychain-notice"));
    EXPECT_FALSE(ChatController::I().started());

    secure->setDelay(0ms);  // unlocked: the cookie read that follows answers at once
    advance(2s);
    ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 30s));
    EXPECT_FALSE(login());
    EXPECT_EQ(home()->identityKey(), "home-7-en");
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
}

// While start-up still reads the stored session, the root view shows neither
// screen; once it is read, the one the session calls for.
TEST_F(RootViewTest, WhileTheStoredSessionIsReadTheRootViewWaits) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a stored session" : "no stored session");
        startup::sessionLoading().set(true);
        makeApp();
        EXPECT_EQ(app->homeKey(), "waiting");
        EXPECT_TRUE(find("root-waiting"));
        EXPECT_FALSE(login());
        EXPECT_FALSE(home());
        EXPECT_TRUE(framework::AppHost::I().contentPending());

        if (stored) await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
        startup::sessionLoading().set(false);
        pumpEvents();
        EXPECT_FALSE(find("root-waiting"));
        EXPECT_FALSE(framework::AppHost::I().contentPending());
        if (stored) {
            ASSERT_TRUE(home());
            EXPECT_EQ(app->homeKey(), "home-7-en");
            EXPECT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
        } else {
            ASSERT_TRUE(login());
            EXPECT_EQ(app->homeKey(), "login");
            EXPECT_FALSE(ChatController::I().started());
        }
        app.reset();
        pumpEvents();
    }
}

TEST_F(RootViewTest, AStoredSessionStartsTheEngineAndShowsHomeBehindTheGate) {
    ChatUser u = ChatUser::fromJson(demoUser());
    await(Session::I().login(QStringLiteral("tok-1"), u));
    makeApp();
    ASSERT_TRUE(home());
    EXPECT_FALSE(login());
    EXPECT_TRUE(qobject_cast<orvane_whats_new::OrvaneWhatsNewGate *>(home()->parentWidget()));
    EXPECT_EQ(home()->identityKey(), "home-7-en");
    EXPECT_EQ(find<QLabel>("home-user-name")->text(), "Aiko Tanaka");
    // The call host wraps the list column (both layouts), nothing else.
    ASSERT_EQ(app->findChildren<CallOverlayHost *>().size(), 1);
    EXPECT_EQ(app->findChild<CallOverlayHost *>()->parentWidget()->objectName(), "home-column");
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));

    // The engine's list reaches the home shell.
    ChatController::I().conversations.force(
        {Conversation::fromJson(Json{{"id", 101}, {"type", "group"}, {"name", "Sales team"}})});
    pumpEvents();  // the list rebuilds once on the next turn
    EXPECT_EQ(find<QLabel>("home-count")->text(), "1 chats");
}

// ---- sign-in

TEST_F(RootViewTest, SignInTranscriptThenHome) {
    scriptLogin(Json{{"ok", true}, {"token", "tok-9"}, {"user", demoUser()}});
    makeApp();
    typeAndSubmit(QStringLiteral("  aiko@zelto.test "), QStringLiteral(" pw "));
    EXPECT_TRUE(login()->busy());
    EXPECT_FALSE(find<QPushButton>("login-submit")->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 30s));

    // The provider row asked the back office what it offers.
    const auto providers = requestsTo("/api/public/login_providers.php");
    ASSERT_EQ(providers.size(), 1);
    EXPECT_EQ(providers[0].method, "GET");
    EXPECT_EQ(providers[0].queryValue(QStringLiteral("product")), "zelto");
    EXPECT_EQ(providers[0].queryValue(QStringLiteral("platform")), "web");
    ASSERT_EQ(requestsTo("/system/api/mobile/login.php").size(), 1);
    const RecordedRequest r = requestsTo("/system/api/mobile/login.php")[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/system/api/mobile/login.php");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_EQ(r.form, (Pairs{{"email", "aiko@zelto.test"},
                             {"password", " pw "},
                             {"platform", "windows"},
                             {"device_label", "ZELTO"}}));
    EXPECT_EQ(Session::I().token(), "tok-9");
    EXPECT_EQ(app->homeKey(), "home-7-en");
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
}

TEST_F(RootViewTest, SignInReplies) {
    struct Case {
        const char *name;
        Json reply;
        int status;
        QString token;  // empty: refused
        QString error;  // the general error when refused
        QString email;  // stored user e-mail
        QByteArray page = {};  // an HTML reply instead of `reply`
    };
    const QString refused = QStringLiteral("Could not sign in. Check your email and password.");
    const Case cases[] = {
        {"token under access_token, user in data",
         Json{{"access_token", "tok-a"}, {"data", {{"user", {{"id", 3}, {"name", "B"}, {"email", "b@x.io"}}}}}}, 200,
         "tok-a", {}, "b@x.io"},
        {"token and user only in data", Json{{"data", {{"token", "tok-d"}, {"user", {{"id", 4}}}}}}, 200, "tok-d", {},
         "aiko@zelto.test"},
        {"token is the text null", Json{{"token", "null"}, {"user", demoUser()}}, 200, {}, refused, {}},
        {"first present token key empty", Json{{"token", ""}, {"access_token", "tok-x"}}, 200, {}, refused, {}},
        {"refusal", Json{{"ok", false}, {"message", "Wrong password"}}, 401, {}, refused, {}},
        {"forbidden", Json{{"ok", false}, {"message", "Account disabled"}}, 403, {}, refused, {}},
        {"unprocessable", Json{{"ok", false}, {"error", "invalid"}}, 422, {}, refused, {}},
        // Server failures are not the user's credentials: the server's own words.
        {"server error with a message", Json{{"ok", false}, {"message", "Maintenance until 10:00"}}, 500, {},
         "Maintenance until 10:00", {}},
        {"too many attempts", Json{{"ok", false}, {"message", "Too many attempts, wait a minute"}}, 429, {},
         "Too many attempts, wait a minute", {}},
        {"server error without a message", Json{{"ok", false}}, 500, {}, "HTTP 500", {}},
        {"an error page", Json(), 502, {}, "HTTP 502", {}, "<html><body>Bad gateway</body></html>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::await(Session::I().logout());
        revaveServer.setFallback([r = c.reply, st = c.status, page = c.page](const RecordedRequest &) {
            return page.isEmpty() ? FakeResponse::json(r, st) : FakeResponse::text(page, st, "text/html");
        });
        bool called = false;
        LoginScreen screen(false, [&] { called = true; });
        ASSERT_TRUE(signInOn(screen));
        auto *error = screen.findChild<QLabel *>(QStringLiteral("login-error"));
        if (c.token.isEmpty()) {
            EXPECT_FALSE(called);
            EXPECT_EQ(error->text(), c.error);
            EXPECT_FALSE(Session::I().isLoggedIn());
            // What was typed stays.
            EXPECT_EQ(screen.findChild<QLineEdit *>(QStringLiteral("login-email"))->text(), "aiko@zelto.test");
        } else {
            EXPECT_TRUE(called);
            EXPECT_TRUE(error->isHidden());
            EXPECT_EQ(Session::I().token(), c.token);
            ASSERT_TRUE(Session::I().user());
            EXPECT_EQ(Session::I().user()->email, c.email);
        }
    }
}

TEST_F(RootViewTest, AnAcceptedSignInThatCannotBeStoredSaysSo) {
    revaveServer.setFallback([](const RecordedRequest &) {
        return FakeResponse::json(Json{{"token", "tok-s"}, {"user", demoUser()}});
    });
    secure->setFailWrites(true);
    bool called = false;
    LoginScreen screen(false, [&] { called = true; });
    ASSERT_TRUE(signInOn(screen));
    secure->setFailWrites(false);
    EXPECT_FALSE(called);
    EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("login-error"))->text(),
              "Sign-in was authorized, but ZELTO could not save access on this device.");
}

TEST_F(RootViewTest, FormChecksSendNothingAndANetworkFailureSaysSo) {
    makeApp();
    // The eye in the password field shows and hides what is typed.
    auto *eye = login()->findChild<QAction *>(QStringLiteral("login-password-eye"));
    ASSERT_TRUE(eye);
    EXPECT_EQ(find<QLineEdit>("login-password")->echoMode(), QLineEdit::Password);
    eye->trigger();
    EXPECT_EQ(find<QLineEdit>("login-password")->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(find<QLineEdit>("login-password")->echoMode(), QLineEdit::Password);
    struct Case {
        QString email;
        QString password;
        bool emailError;
        bool passwordError;
    };
    const Case cases[] = {
        {"aiko@zelto", "pw", true, false},
        {"ai ko@zelto.test", "pw", true, false},
        {"aiko@zelto.test", "", false, true},
        {"", "", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        typeAndSubmit(c.email, c.password);
        EXPECT_EQ(!find<QLabel>("login-email-error")->isHidden(), c.emailError);
        EXPECT_EQ(!find<QLabel>("login-password-error")->isHidden(), c.passwordError);
        EXPECT_FALSE(login()->busy());
    }
    EXPECT_TRUE(requestsTo("/system/api/mobile/login.php").isEmpty());
    EXPECT_EQ(find<QLabel>("login-email-error")->text(), "Enter a valid corporate email address");

    // Enter in the e-mail field moves on; in the password field it submits.
    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:1/");  // nothing listens there
    find<QLineEdit>("login-email")->setText(QStringLiteral("aiko@zelto.test"));
    find<QLineEdit>("login-password")->setText(QStringLiteral("pw"));
    emit find<QLineEdit>("login-password")->returnPressed();
    EXPECT_TRUE(login()->busy());
    emit find<QLineEdit>("login-password")->returnPressed();  // a second Enter while busy: nothing
    ASSERT_TRUE(pumpUntil([&] { return !login()->busy(); }, 30s));
    EXPECT_EQ(find<QLabel>("login-error")->text(), "No connection to the server.");
}

// ---- session expiry

TEST_F(RootViewTest, ExpiryWithADialogOpenClosesEverythingAndSignInReopensTheConversation) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
    ChatController::I().conversations.force(
        {Conversation::fromJson(Json{{"id", 101}, {"type", "group"}, {"name", "Sales team"}})});
    ChatController::I().unreadTotal.set(4);
    DesktopWindow::I().attach(app.get());
    // The conversation opens in a panel of the wide home; a screen and a dialog above it.
    home()->openConversation(101);
    framework::detach(app->navigator()->push(new QWidget, QStringLiteral("chat")));
    auto *dialogText = new QLabel(QStringLiteral("Delete?"));
    QPointer<QLabel> dialog(dialogText);
    framework::detach(showAppDialog(dialogText));
    pumpEvents();
    ASSERT_EQ(app->navigator()->depth(), 3);

    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    ASSERT_TRUE(pumpUntil([&] { return app->expired() && login(); }, 30s));
    pumpEvents();
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(find("login-expired-notice"));
    EXPECT_EQ(find<QLabel>("login-expired-notice")->text(), s(QStringLiteral("login_session_expired")));
    EXPECT_FALSE(ChatController::I().started());
    EXPECT_EQ(app->pendingConversation(), 101);
    EXPECT_FALSE(Session::I().isLoggedIn());
    // The old user's unread count does not stay on the taskbar.
    EXPECT_EQ(badges.last(), 0);

    // A second expiry event after the sign-out does nothing.
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    pumpEvents();
    EXPECT_TRUE(login());

    scriptLogin(Json{{"ok", true}, {"token", "tok-2"}, {"user", demoUser()}});
    typeAndSubmit(QStringLiteral("aiko@zelto.test"), QStringLiteral("pw"));
    ASSERT_TRUE(pumpUntil([&] { return home() && find<QLabel>("home-open-conversation")->property("conversationId").toLongLong() == 101; }, 30s));
    EXPECT_FALSE(app->expired());
    EXPECT_FALSE(app->pendingConversation());
    EXPECT_FALSE(PushService::I().pendingRoute().value());
    EXPECT_EQ(ChatController::I().openConversationId, 101);
}

// A 401 of the old token while the sign-out still runs (it holds the token
// until the mail kit signed out) is the same expiry, not a second one.
TEST_F(RootViewTest, ASecondExpiryDuringTheSignOutKeepsTheConversationToReopen) {
    QAction release;
    int mailSignOuts = 0;
    const auto hook = std::exchange(Session::mailSignOut, [&]() -> QCoro::Task<void> {
        ++mailSignOuts;
        co_await qCoro(&release, &QAction::triggered);
    });
    const auto restore = qScopeGuard([&] { Session::mailSignOut = hook; });
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
    ChatController::I().conversations.force({Conversation::fromJson(Json{{"id", 42}, {"type", "group"}, {"name", "Ops"}})});
    home()->openConversation(42);
    pumpEvents();

    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    ASSERT_TRUE(pumpUntil([&] { return mailSignOuts == 1; }, 30s));
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    pumpEvents();
    release.trigger();
    ASSERT_TRUE(pumpUntil([&] { return app->expired() && login(); }, 30s));
    pumpEvents();
    EXPECT_EQ(mailSignOuts, 1) << "signed out once";
    EXPECT_EQ(app->pendingConversation(), 42);

    scriptLogin(Json{{"ok", true}, {"token", "tok-2"}, {"user", demoUser()}});
    typeAndSubmit(QStringLiteral("aiko@zelto.test"), QStringLiteral("pw"));
    ASSERT_TRUE(pumpUntil([&] { return home() && ChatController::I().openConversationId == 42; }, 30s));
}

// The conversation kept at an expiry is the expired account's: another
// account signing in next starts without it.
TEST_F(RootViewTest, ExpiryThenAnotherAccountSigningInReopensNothing) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
    ChatController::I().conversations.force(
        {Conversation::fromJson(Json{{"id", 101}, {"type", "group"}, {"name", "Sales team"}})});
    home()->openConversation(101);
    pumpEvents();
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    ASSERT_TRUE(pumpUntil([&] { return app->expired() && login(); }, 30s));
    ASSERT_EQ(app->pendingConversation(), 101);

    const Json other{{"id", 8}, {"name", "Bruno Lima"}, {"email", "bruno@zelto.test"}};
    scriptLogin(Json{{"ok", true}, {"token", "tok-2"}, {"user", other}});
    typeAndSubmit(QStringLiteral("bruno@zelto.test"), QStringLiteral("pw"));
    ASSERT_TRUE(pumpUntil([&] { return home() && ChatController::I().started(); }, 30s));
    pumpEvents();
    EXPECT_EQ(Session::I().userId(), 8);
    EXPECT_FALSE(app->pendingConversation());
    EXPECT_FALSE(PushService::I().pendingRoute().value());
    EXPECT_FALSE(ChatController::I().openConversationId);
}

TEST_F(RootViewTest, ExpiryWithNoConversationOpenReopensNothing) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    StoriesStore::I().audience = QStringLiteral("only");
    StoriesStore::I().audienceIds = {5};
    // A story the server refused (no story in its answer) waits to be sent again.
    StoryDraft draft;
    draft.kind = QStringLiteral("text");
    draft.text = QStringLiteral("not sent");
    StoriesStore::I().enqueue({draft});
    ASSERT_TRUE(pumpUntil([] { return !StoriesStore::I().pumping(); }, 30s));
    ASSERT_EQ(StoriesStore::I().queue().size(), 1);
    ASSERT_TRUE(StoriesStore::I().queue()[0]->failed);
    SessionExpiryBus::reportUnauthorized(QStringLiteral("tok-1"));
    ASSERT_TRUE(pumpUntil([&] { return app->expired() && login(); }, 30s));
    // The expired account's story audience is not the next account's.
    EXPECT_EQ(StoriesStore::I().audience, "all");
    EXPECT_TRUE(StoriesStore::I().audienceIds.isEmpty());
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
    scriptLogin(Json{{"ok", true}, {"token", "tok-2"}, {"user", demoUser()}});
    typeAndSubmit(QStringLiteral("aiko@zelto.test"), QStringLiteral("pw"));
    ASSERT_TRUE(pumpUntil([&] { return home() != nullptr; }, 30s));
    pumpEvents();
    EXPECT_FALSE(ChatController::I().openConversationId);
    EXPECT_TRUE(find<QLabel>("home-open-conversation")->text().isEmpty());
    // Signed in again as the same user, the story is there to be sent; a
    // sign-out gives it up.
    ASSERT_EQ(StoriesStore::I().queue().size(), 1);
    EXPECT_EQ(StoriesStore::I().queue()[0]->text(), "not sent");
    EXPECT_TRUE(StoriesStore::I().queue()[0]->failed);
    StoriesStore::I().clear();
    StoriesStore::I().start();
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
    StoriesStore::I().clear();
}

// ---- language and window

TEST_F(RootViewTest, TheSignInKitSpeaksTheChosenLanguage) {
    AppLang::code().set(QStringLiteral("pt"));
    makeApp();
    ASSERT_TRUE(login());
    ASSERT_TRUE(find<QLabel>("orvane-social-or"));
    EXPECT_EQ(find<QLabel>("orvane-social-or")->text(), "ou entre com");
    EXPECT_EQ(find<QPushButton>("orvane-forgot-password")->text(), "Esqueci minha senha");
    // A switch on the same screen follows at once.
    AppLang::code().set(QStringLiteral("ja"));
    pumpEvents();
    ASSERT_TRUE(find<QLabel>("orvane-social-or"));
    EXPECT_EQ(find<QLabel>("orvane-social-or")->text(), "または次でログイン");
    EXPECT_EQ(find<QPushButton>("orvane-forgot-password")->text(), "パスワードをお忘れですか？");
}

TEST_F(RootViewTest, LanguageSwitchRecreatesTheHomeShell) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    QPointer<HomeShell> before(home());
    ASSERT_TRUE(before);
    AppLang::code().set(QStringLiteral("ja"));
    pumpEvents();
    EXPECT_TRUE(before.isNull());
    ASSERT_TRUE(home());
    EXPECT_EQ(home()->identityKey(), "home-7-ja");
    EXPECT_EQ(find<QPushButton>("home-sign-out")->text(), "ログアウト");
    // The same session change without a new key keeps the shell.
    QPointer<HomeShell> same(home());
    await(Session::I().setUser(ChatUser::fromJson(demoUser())));
    pumpEvents();
    EXPECT_EQ(same.data(), home());
}

// The new shell registers before the old one goes, so the user's pages and
// panels survive a language change and the hooks belong to the new shell.
TEST_F(RootViewTest, LanguageSwitchKeepsPagesAndPanels) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    app->resize(1200, 800);
    pumpEvents();
    DesktopPane &pane = DesktopPane::I();
    pane.open(5);
    home()->openTarget(MenuItemData{.key = "calls", .target = "screen:calls"});
    ASSERT_EQ(pane.currentPageKey(), "screen:calls");
    QPointer<HomeShell> before(home());
    AppLang::code().set(QStringLiteral("ja"));
    pumpEvents();
    ASSERT_TRUE(before.isNull());
    ASSERT_TRUE(home());
    EXPECT_EQ(pane.host, home());
    EXPECT_EQ(pane.panels(), QList<qint64>{5});
    EXPECT_EQ(pane.currentPageKey(), "screen:calls");
    ASSERT_TRUE(pane.currentPage());
    EXPECT_TRUE(home()->isAncestorOf(pane.currentPage()));
    ASSERT_TRUE(pane.isAtEnd);
}

TEST_F(RootViewTest, HiddenToTrayGoesToTheBackgroundAndBackOnce) {
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    ASSERT_TRUE(pumpUntil([] { return ChatController::I().started(); }, 30s));
    int foregrounds = 0;
    ChatController::foregroundHook = [&] { ++foregrounds; };
    auto &window = DesktopWindow::I();
    window.focused().set(true);
    EXPECT_TRUE(ChatController::I().isForeground());
    EXPECT_EQ(foregrounds, 0) << "already in the foreground";

    window.hidden().set(true);  // hidden to the tray while focused
    EXPECT_FALSE(ChatController::I().isForeground());
    EXPECT_EQ(ChatController::clientState, "hidden");

    // Gaining the focus again: hidden goes false, then focused is told (unchanged).
    window.hidden().set(false);
    window.focused().set(true);
    pumpEvents();
    EXPECT_TRUE(ChatController::I().isForeground());
    EXPECT_EQ(foregrounds, 1);
    EXPECT_EQ(ChatController::clientState, "visible");
}

TEST_F(RootViewTest, UnreadTotalReachesTheBadgeOnlyWhenItChanges) {
    makeApp();
    QWidget window;
    DesktopWindow::I().attach(&window);
    auto &unread = ChatController::I().unreadTotal;
    unread.set(3);
    unread.set(3);
    unread.set(5);
    pumpEvents();
    EXPECT_EQ(badges, (QList<int>{3, 5}));
}

// ---- the what's-new gate

TEST(WhatsNewGateTest, TriesAfterTheDelayAndWaitsWhileNotAllowed) {
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    orvane_whats_new::Config config;
    config.appKey = QStringLiteral("test");
    orvane_whats_new::OrvaneWhatsNew controller(config);
    bool allowed = false;
    {
        orvane_whats_new::OrvaneWhatsNewGate gate(controller, new QLabel(QStringLiteral("home")), [&] { return allowed; },
                                                  framework::Duration(900));
        clock.advance(899ms);
        EXPECT_EQ(gate.tries(), 0);
        clock.advance(1ms);
        EXPECT_EQ(gate.tries(), 1);
        EXPECT_FALSE(controller.shownThisRun) << "not allowed (a call is active)";
        clock.advance(2000ms);
        EXPECT_EQ(gate.tries(), 2);
        allowed = true;
        clock.advance(2000ms);
        EXPECT_TRUE(controller.shownThisRun);
        clock.advance(60000ms);
        EXPECT_EQ(gate.tries(), 3);
        // Thirty retries at most when never allowed.
        orvane_whats_new::OrvaneWhatsNew other(config);
        orvane_whats_new::OrvaneWhatsNewGate never(other, new QLabel, [] { return false; }, framework::Duration(900));
        clock.advance(900ms + 2000ms * 40);
        EXPECT_EQ(never.tries(), 31);
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
    pumpEvents();
    framework::Clock::install(nullptr);
}

TEST_F(RootViewTest, WhatsNewIsNotAllowedDuringACall) {
    // The gate's permission follows the call controller.
    whatsNew().shownThisRun = false;
    ActiveCallSession call;
    call.conversationId = 101;
    call.callType = QStringLiteral("voice");
    CallController::I().active().force(call);
    await(Session::I().login(QStringLiteral("tok-1"), ChatUser::fromJson(demoUser())));
    makeApp();
    auto *gate = app->findChild<orvane_whats_new::OrvaneWhatsNewGate *>();
    ASSERT_TRUE(gate);
    advance(900ms);
    EXPECT_EQ(gate->tries(), 1);
    EXPECT_FALSE(whatsNew().shownThisRun);
    CallController::I().active().force(std::nullopt);
    advance(2000ms);
    EXPECT_TRUE(whatsNew().shownThisRun);
}

} // namespace
} // namespace zelto::test
