// The browser sign-in from the login screen: the start address, the
// loopback return over real HTTP (wrong state, expiry, cancel), the app-link
// return, a second provider replacing the first, and the exchange's replies
// and error texts.

#include "zelto/core/tests/api_fixture.h"
#include "framework/app_host.h"
#include "orvane_login_kit/providers.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/deep_links.h"
#include "zelto/screens/login/browser_sign_in.h"
#include "zelto/screens/login/login_screen.h"

#include "orvane_login_kit/social_row.h"
#include "testing/fake_launcher.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrlQuery>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using orvane_login_kit::OrvaneLoginProvider;
using orvane_login_kit::OrvanePkce;
using orvane_login_kit::OrvaneSocialRow;

// 43 characters from the base64url alphabet, so the code can be pasted into a query without
// percent-encoding and compared unchanged with what the exchange sends.
const QString kCode = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

// Drives a real LoginScreen from outside: a test taps a provider chip, reads the start address
// from what the fake launcher recorded, comes back through the loopback or an app link, and pumps
// events until the screen settles. Results are read from the child widgets, the Session and the
// requests the fake server recorded.
class BrowserSignInTest : public ApiFixture {
protected:
    // The order matters: the links, the language and the server's fallback are in place before the
    // screen is built, because the screen can ask for its providers at once. English is forced
    // since the expected error texts are English literals.
    void SetUp() override {
        ApiFixture::SetUp();
        DeepLinks::I().resetForTesting();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        revaveServer.setFallback([](const RecordedRequest &) { return FakeResponse::json(Json{{"ok", false}}, 404); });
        screen = std::make_unique<LoginScreen>(false, [this] { ++loggedIn; });
        screen->setLocale(QLocale(QLocale::English));
        screen->show();
        pumpEvents();
    }
    // The screen goes first and events are pumped once more while the fixture still stands, so
    // work it left queued doesn't run into the next test. The language saved in SetUp is put back
    // because AppLang is shared by the whole process.
    void TearDown() override {
        screen.reset();
        pumpEvents();
        DeepLinks::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    // Tests with several rounds call this again for the same path and count on the next exchange
    // getting the newest reply.
    void exchangeAnswers(FakeResponse r) {
        revaveServer.on("POST", "/system/api/mobile/social_exchange.php", std::move(r));
    }
    // ASSERT_TRUE leaves this helper but not the calling test. With a missing chip the failure is
    // recorded, nothing is clicked, and startAndWait then returns false.
    void tap(OrvaneLoginProvider provider) {
        auto *chip = screen->findChild<QAbstractButton *>(OrvaneSocialRow::chipName(provider));
        ASSERT_TRUE(chip);
        chip->click();
    }
    // The address the last browser opening carried.
    QUrl opened() const { return launcher.calls.isEmpty() ? QUrl() : QUrl(launcher.calls.last().mid(5)); }
    // Reads the latest opening, so a second tap changes the answer; a test that needs the earlier
    // state or redirect has to save it beforehand. Full decoding turns the redirect back into a
    // plain address that callback() can request.
    QString param(const QString &name) const { return QUrlQuery(opened()).queryItemValue(name, QUrl::FullyDecoded); }
    // Counts the openings before the tap, since earlier attempts in the same test have left theirs
    // in the list. A new opening alone isn't enough: the screen must also be waiting, or a return
    // sent now could find nobody listening. False means the wait timed out.
    bool startAndWait(OrvaneLoginProvider provider) {
        const int before = int(launcher.calls.size());
        tap(provider);
        const bool started = pumpUntil([&] { return launcher.calls.size() > before && screen->browserSignIn()->waiting(); });
        pumpEvents();
        return started;
    }
    // A real HTTP GET to the loopback; the answer's status.
    int callback(const QString &query) {
        QNetworkRequest req(QUrl(param(QStringLiteral("redirect")) + QStringLiteral("?") + query));
        QNetworkReply *reply = nam.get(req);
        EXPECT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
        // Without an HTTP answer the attribute is missing and toInt gives 0, which fails the
        // callers' comparisons with 200 or 404.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }
    // A hidden label counts as no error whatever text it still holds, so the screen may clear an
    // error by hiding the label.
    QString error() const {
        auto *l = screen->findChild<QLabel *>(QStringLiteral("login-error"));
        return l->isHidden() ? QString() : l->text();
    }
    // isVisibleTo asks about the row relative to the screen, so the result doesn't depend on
    // whether the window itself is showing.
    bool waitRowShown() const { return screen->findChild<QWidget *>(QStringLiteral("login-browser-wait"))->isVisibleTo(screen.get()); }
    // Lets the loopback's short linger pass.
    void linger() {
        // Pumped before the clock moves, so that the return or cancel just made is handled and its
        // linger has begun by the time it is advanced past.
        pumpEvents();
        advance(DesktopSsoLoopback::kLinger);
    }
    // Covers the exchanges since the last clearRequests and returns copies, so a wait for a new
    // one must call this again inside its condition.
    QList<RecordedRequest> exchanges() const {
        QList<RecordedRequest> out;
        for (const auto &r : revaveServer.requests())
            if (r.path == QLatin1String("/system/api/mobile/social_exchange.php")) out << r;
        return out;
    }

    testing_support::FakeLauncher launcher;
    QNetworkAccessManager nam;
    std::unique_ptr<LoginScreen> screen;
    int loggedIn = 0;
    QString language;
};

// Where the program watches for its first frame, the login screen asks the
// back office for its sign-in providers only after that frame.
TEST_F(BrowserSignInTest, TheProvidersAreAskedForAfterTheFirstFrame) {
    const auto providerRequests = [this] {
        int n = 0;
        for (const auto &r : revaveServer.requests())
            if (r.path.endsWith(QLatin1String("/login_providers.php"))) ++n;
        return n;
    };
    ASSERT_TRUE(pumpUntil([&] { return providerRequests() == 1; })) << "a screen without a watched frame asks at once";
    // Without this the second screen could take its providers from the first one's answer, and the
    // count would never reach 2.
    orvane_login_kit::OrvaneLoginProviders::clearCacheForTesting();
    // Must come before the second screen is built, as the screen from SetUp showed that one
    // without a watched frame asks straight away.
    framework::AppHost::I().expectFirstFrame();
    auto second = std::make_unique<LoginScreen>(false, [] {});
    second->show();
    pumpEvents();
    EXPECT_EQ(providerRequests(), 1);
    framework::AppHost::I().firstFrameShown();
    EXPECT_TRUE(pumpUntil([&] { return providerRequests() == 2; }));
    // The second screen is gone before the shared AppHost returns to its unwatched state, so later
    // tests start with screens that ask at once.
    second.reset();
    framework::AppHost::I().reset();
}

// Needs no screen or server because startAddress is called on the class with everything passed in;
// the language is the one shared setting, saved and restored by hand. The verifier is fixed so
// that its challenge, the base64url SHA-256 of it, can be written out as a literal.
TEST(BrowserSignInAddressTest, TheStartAddressPerLanguage) {
    const QString saved = AppLang::current();
    const OrvanePkce pkce(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), QStringLiteral("st_1"));
    // The second value is the expected "kl": ja, pt and en pass through unchanged, while fil and
    // zh are expected to come out as en.
    for (const auto &[lang, kl] : {std::pair{"ja", "ja"}, {"pt", "pt"}, {"en", "en"}, {"fil", "en"}, {"zh", "en"}}) {
        SCOPED_TRACE(lang);
        AppLang::code().set(QString::fromLatin1(lang));
        const QUrl url = BrowserSignIn::startAddress(QStringLiteral("google"), pkce, QStringLiteral("http://127.0.0.1:5/callback"));
        EXPECT_TRUE(url.toString().startsWith(AppConfig::revave(QStringLiteral("api/mobile/social_start.php"))));
        QStringList names;
        for (const auto &item : QUrlQuery(url).queryItems()) names << item.first;
        // Comparing the whole list pins the order of the parameters too, and an added one fails
        // here.
        EXPECT_EQ(names, (QStringList{"provider", "challenge", "state", "redirect", "platform", "kl"}));
        const QUrlQuery q(url);
        EXPECT_EQ(q.queryItemValue("challenge"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
        EXPECT_EQ(q.queryItemValue("state"), "st_1");
        EXPECT_EQ(q.queryItemValue("redirect", QUrl::FullyDecoded), "http://127.0.0.1:5/callback");
        EXPECT_EQ(q.queryItemValue("platform"), "web");
        EXPECT_EQ(q.queryItemValue("kl"), QString::fromLatin1(kl));
    }
    AppLang::code().set(saved);
    // The secure random set: 43 and 32 characters of base64url.
    const OrvanePkce made = OrvanePkce::create();
    // 32 bytes are 256 bits, which take 43 base64url characters at 6 bits apiece without padding;
    // 32 characters hold 24 bytes.
    EXPECT_EQ(made.verifier().size(), 43);
    EXPECT_EQ(made.state().size(), 32);
    EXPECT_NE(made.state(), OrvanePkce::create().state());
}

TEST_F(BrowserSignInTest, TheLoopbackReturnExchangesTheCodeAndSignsIn) {
    for (const bool delayed : {false, true}) {
        SCOPED_TRACE(delayed ? "slow exchange" : "exchange at once");
        // The first round leaves "tok-s" stored. Without signing out, the token check of the
        // second round would pass even if nothing had been stored.
        testing_support::await(Session::I().logout());
        revaveServer.clearRequests();
        FakeResponse ok = FakeResponse::json(Json{{"ok", true}, {"token", "tok-s"}, {"user", {{"id", 7}, {"name", "Aiko"}}}});
        if (delayed) ok.delay = 2s;
        exchangeAnswers(ok);
        loggedIn = 0;
        ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
        EXPECT_TRUE(waitRowShown());
        EXPECT_EQ(param("provider"), "google");
        const QString state = param("state");
        // Copied by value, because the screen drops its pending set once sign-in is done and the
        // verifier is still needed for the body check below.
        const OrvanePkce pending = *screen->browserSignIn()->pendingPkce();
        EXPECT_EQ(state, pending.state());
        EXPECT_EQ(param("challenge"), pending.challenge());
        EXPECT_TRUE(param("redirect").startsWith("http://127.0.0.1:"));

        // A stray request and a callback of another attempt change nothing.
        EXPECT_EQ(callback(QStringLiteral("state=other&social_code=") + kCode), 404);
        // The refused callback must not end the wait: the next request reaches the same port with
        // the right state and is accepted.
        EXPECT_TRUE(screen->browserSignIn()->waiting());
        EXPECT_EQ(callback(QStringLiteral("state=") + state + QStringLiteral("&social_code=") + kCode), 200);
        linger();
        if (delayed) {
            // The server records the request on arrival and holds back the answer, which leaves a
            // moment to see the screen busy before the clock moves on 2 seconds.
            ASSERT_TRUE(pumpUntil([&] { return exchanges().size() == 1; }));
            EXPECT_TRUE(screen->busy());
            advance(2s);
        }
        ASSERT_TRUE(pumpUntil([&] { return loggedIn == 1; }));
        EXPECT_FALSE(waitRowShown());
        EXPECT_EQ(Session::I().token(), "tok-s");
        ASSERT_EQ(exchanges().size(), 1);
        const RecordedRequest r = exchanges()[0];
        EXPECT_FALSE(r.hasHeader("Authorization"));
        ASSERT_TRUE(r.json);
        // Comparing the dumps pins the complete body, so an extra field fails as well. The
        // verifier must be the one whose challenge went into the start address, and the platform
        // here is "windows" although the start address says "web".
        EXPECT_EQ(r.json->dump(), Json({{"code", kCode.toStdString()},
                                        {"verifier", pending.verifier().toStdString()},
                                        {"platform", "windows"},
                                        {"device_label", "ZELTO"}})
                                      .dump());
        EXPECT_FALSE(screen->busy());
        EXPECT_FALSE(screen->browserSignIn()->pendingPkce());
    }
}

// Three ways an attempt ends without a code, run one after another on the same screen, so they
// also show that it can start again after each. None of them may reach the exchange.
TEST_F(BrowserSignInTest, ExpiryCancelAndABrowserThatWillNotOpen) {
    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::revave));
    EXPECT_EQ(param("provider"), "revave");
    advance(DesktopSsoLoopback::kExpiry);
    linger();
    ASSERT_TRUE(pumpUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), "Sign-in took too long. Please try again.");
    EXPECT_FALSE(waitRowShown());

    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
    // Starting again clears the expiry text. Later waits for a non-empty error rely on this, or
    // they would be satisfied by the old one.
    EXPECT_EQ(error(), "");
    screen->findChild<QPushButton *>(QStringLiteral("login-browser-cancel"))->click();
    linger();
    ASSERT_TRUE(pumpUntil([&] { return !waitRowShown(); }));
    // Cancelling is the user's own choice, so unlike expiry it ends without an error text.
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(exchanges().isEmpty());

    launcher.next = testing_support::FakeLauncher::Answer::Throw;
    // Plain tap() instead of startAndWait, as the outcome to wait for is the error and not an open
    // browser.
    tap(OrvaneLoginProvider::google);
    ASSERT_TRUE(pumpUntil([&] { return !error().isEmpty(); }));
    linger();
    // The error can show before the loopback has wound down, so the end of the wait is checked
    // separately, after the linger.
    ASSERT_TRUE(pumpUntil([&] { return !screen->browserSignIn()->waiting(); }));
    EXPECT_EQ(error(), "Could not complete sign-in. Please try again.");
    EXPECT_TRUE(exchanges().isEmpty());
}

TEST_F(BrowserSignInTest, TheAppLinkReturnAndAnEarlierAttemptDropped) {
    exchangeAnswers(FakeResponse::json(Json{{"token", "tok-link"}, {"user", {{"id", 7}}}}));
    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
    // Saved now, because after the second tap param() reads the second attempt's address.
    const QString firstState = param("state");
    const QString firstRedirect = param("redirect");
    // Another provider replaces the attempt: the first one's return is refused.
    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::revave));
    const QString state = param("state");
    EXPECT_NE(state, firstState);
    EXPECT_NE(param("redirect"), firstRedirect);
    // A link with a stale state is still taken out of DeepLinks, but it starts no exchange and
    // leaves the running attempt's pending set alone, so the right link can follow.
    DeepLinks::I().accept(QUrl(QStringLiteral("zelto://auth?state=") + firstState + QStringLiteral("&social_code=") + kCode));
    pumpEvents();
    EXPECT_FALSE(DeepLinks::I().link().value());  // consumed
    EXPECT_TRUE(screen->browserSignIn()->pendingPkce());
    EXPECT_TRUE(exchanges().isEmpty());

    DeepLinks::I().accept(QUrl(QStringLiteral("zelto://auth?state=") + state + QStringLiteral("&social_code=") + kCode));
    ASSERT_TRUE(pumpUntil([&] { return loggedIn == 1; }));
    EXPECT_EQ(Session::I().token(), "tok-link");
    EXPECT_EQ(exchanges().size(), 1);
    // The loopback's own wait ends later without a second exchange.
    screen->browserSignIn()->cancel();
    linger();
    // A condition that never holds keeps events running for the full 100 ms, which gives an
    // unwanted second exchange time to show up before the count is checked.
    pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(exchanges().size(), 1);
}

TEST_F(BrowserSignInTest, ErrorTextsComeFromTheSignInTextsThenTheKit) {
    // A case takes one of two routes. With callbackError set, the browser brings back an error and
    // no exchange may follow; with it empty, the browser brings kCode and the text comes from the
    // scripted exchange reply.
    struct Case {
        const char *name;
        QString callbackError;          // sent by the browser
        std::optional<FakeResponse> exchange;
        QString text;
    };
    // The order of lookup shows in the pairs: "conflict" alone gives the different-link text, but
    // with the reason "account_inactive" beside it the inactive text wins. "expired" from the
    // server gives the same text as a loopback that ran out, and "weird", a missing token and a
    // plain 500 all end in the general text.
    const Case cases[] = {
        {"code used", "social_code_used", std::nullopt,
         "This sign-in code has already been used. Start sign-in again in ZELTO."},
        {"not linked", "not_linked", std::nullopt,
         "No active account uses this email. Sign in with email and password or ask your administrator."},
        {"unknown code", "weird", std::nullopt, "Could not complete sign-in. Please try again."},
        {"no token", {}, FakeResponse::json(Json{{"ok", true}}), "Could not complete sign-in. Please try again."},
        {"conflict", {}, FakeResponse::json(Json{{"ok", false}, {"error", "conflict"}}, 409),
         "This Google account has a different link. Contact your administrator."},
        {"reason over error", {},
         FakeResponse::json(Json{{"ok", false}, {"error", "conflict"}, {"reason", "account_inactive"}}, 409),
         "This account is inactive. Contact your administrator."},
        {"a kit code from the server", {}, FakeResponse::json(Json{{"error", "expired"}}, 400),
         "Sign-in took too long. Please try again."},
        {"server failure", {}, FakeResponse::text("oops", 500), "Could not complete sign-in. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        revaveServer.clearRequests();
        if (c.exchange) exchangeAnswers(*c.exchange);
        ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
        const QString query = QStringLiteral("state=") + param("state") +
                              (c.callbackError.isEmpty() ? QStringLiteral("&social_code=") + kCode
                                                         : QStringLiteral("&social_error=") + c.callbackError);
        EXPECT_EQ(callback(query), 200);
        linger();
        // Waiting for the error alone could be too early; the screen must also have left its busy
        // state before the next round taps a chip again.
        ASSERT_TRUE(pumpUntil([&] { return !error().isEmpty() && !screen->busy(); }));
        EXPECT_EQ(error(), c.text);
        EXPECT_EQ(exchanges().size(), c.exchange ? 1 : 0);
        EXPECT_EQ(loggedIn, 0);
    }
    // No server at all.
    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:1/");
    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
    // Still 200: the loopback answers the browser by itself and doesn't depend on how the exchange
    // turns out.
    EXPECT_EQ(callback(QStringLiteral("state=") + param("state") + QStringLiteral("&social_code=") + kCode), 200);
    linger();
    ASSERT_TRUE(pumpUntil([&] { return error().startsWith("Could not contact") && !screen->busy(); }));
    EXPECT_EQ(error(), "Could not contact the server. Check your connection and try again.");
}

// The screen closes while the exchange is under way; its refusal (a code the
// screen's kit texts would name) comes afterwards and touches nothing of it.
TEST_F(BrowserSignInTest, ARefusalAfterTheScreenClosedIsDropped) {
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"error", "not_linked"}}, 409);
    refused.delay = 2s;
    exchangeAnswers(refused);
    ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
    EXPECT_EQ(callback(QStringLiteral("state=") + param("state") + QStringLiteral("&social_code=") + kCode), 200);
    linger();
    ASSERT_TRUE(pumpUntil([&] { return exchanges().size() == 1; }));
    // Makes sure the exchange is really under way; otherwise closing the screen would test
    // nothing.
    ASSERT_TRUE(screen->busy());
    // Destroyed while the 2-second delay still runs, so the refusal arrives when the labels it
    // would have written to no longer exist. Getting through the pumping below without a crash is
    // as much the check as the count.
    screen.reset();
    pumpEvents();
    advance(2s);
    pumpUntil([] { return false; }, 100ms);  // the refusal arrives and is handled
    EXPECT_EQ(loggedIn, 0);
}

// The app link came back while the waiting row still shows; Cancel pressed
// during its exchange keeps the user signed out, with or without a slow answer.
TEST_F(BrowserSignInTest, CancelDuringTheAppLinkExchangeKeepsTheUserSignedOut) {
    for (const bool delayed : {true, false}) {
        SCOPED_TRACE(delayed ? "slow exchange" : "exchange at once");
        revaveServer.clearRequests();
        FakeResponse ok = FakeResponse::json(Json{{"token", "tok-link"}, {"user", {{"id", 7}}}});
        ok.delay = delayed ? 2s : 0s;
        exchangeAnswers(ok);
        ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
        DeepLinks::I().accept(QUrl(QStringLiteral("zelto://auth?state=") + param("state") + QStringLiteral("&social_code=") + kCode));
        // Checked without pumping in between: accept() reaches the screen directly, so the Cancel
        // click falls inside the exchange even in the round without a delay.
        EXPECT_TRUE(screen->busy());
        ASSERT_TRUE(waitRowShown());
        screen->findChild<QPushButton *>(QStringLiteral("login-browser-cancel"))->click();
        linger();
        advance(2s);
        // The request still goes out once in both rounds. Cancel doesn't call it back; it makes
        // the answer count for nothing.
        ASSERT_TRUE(pumpUntil([&] { return exchanges().size() == 1 && !screen->busy() && !waitRowShown(); }));
        pumpUntil([] { return false; }, 100ms);
        EXPECT_FALSE(Session::I().isLoggedIn());
        EXPECT_EQ(loggedIn, 0);
        EXPECT_EQ(error(), "");
    }
}

// The form stays usable while the browser is open: a password sign-in and
// the browser's return can both be under way. The first to answer opens the
// session and the screen closes, as the root view does; the later answer
// keeps off that session.
TEST_F(BrowserSignInTest, TheLaterOfTwoWaysInDoesNotReplaceTheSession) {
    const auto passwordRequests = [this] {
        int n = 0;
        for (const auto &r : revaveServer.requests())
            if (r.path == QLatin1String("/system/api/mobile/login.php")) ++n;
        return n;
    };
    for (const bool passwordFirst : {true, false}) {
        SCOPED_TRACE(passwordFirst ? "the password answers first" : "the browser answers first");
        testing_support::await(Session::I().logout());
        // The previous round gave its screen away when the session opened, so the second round
        // needs a new one.
        if (!screen) {
            screen = std::make_unique<LoginScreen>(false, [this] { ++loggedIn; });
            screen->show();
            pumpEvents();
        }
        revaveServer.clearRequests();
        loggedIn = 0;
        FakeResponse browser = FakeResponse::json(Json{{"token", "tok-browser"}, {"user", {{"id", 8}}}});
        FakeResponse password = FakeResponse::json(Json{{"token", "tok-password"}, {"user", {{"id", 7}}}});
        // The first advance of 5 seconds releases the quicker answer and the second one the other.
        // With passwordFirst the password comes at 5 s and the browser at 10 s; in the other round
        // they swap.
        browser.delay = passwordFirst ? 10s : 5s;
        password.delay = passwordFirst ? 5s : 10s;
        exchangeAnswers(browser);
        revaveServer.on("POST", "/system/api/mobile/login.php", password);
        const auto closing = QObject::connect(&Session::I(), &Session::changed, [this] {
            // The signal can come from within the screen's own sign-in, so the screen is deleted
            // later and not on the spot. release() empties the pointer at once, which is why
            // screen reads as null below.
            if (Session::I().isLoggedIn() && screen) screen.release()->deleteLater();
        });

        ASSERT_TRUE(startAndWait(OrvaneLoginProvider::google));
        screen->findChild<QLineEdit *>(QStringLiteral("login-email"))->setText(QStringLiteral("aiko@zelto.test"));
        screen->findChild<QLineEdit *>(QStringLiteral("login-password"))->setText(QStringLiteral("pw"));
        screen->findChild<QPushButton *>(QStringLiteral("login-submit"))->click();
        EXPECT_EQ(callback(QStringLiteral("state=") + param("state") + QStringLiteral("&social_code=") + kCode), 200);
        linger();
        // Both requests must have reached the server before the clock moves, or the later one's
        // delay would start late and the order of answers would no longer be certain.
        ASSERT_TRUE(pumpUntil([&] { return exchanges().size() == 1 && passwordRequests() == 1; }));

        advance(5s);
        ASSERT_TRUE(pumpUntil([&] { return loggedIn == 1; }));
        const QString first = passwordFirst ? QStringLiteral("tok-password") : QStringLiteral("tok-browser");
        EXPECT_EQ(Session::I().token(), first);
        EXPECT_FALSE(screen);
        advance(5s);
        pumpUntil([] { return false; }, 100ms);
        EXPECT_EQ(Session::I().token(), first);
        // The two replies carry different user ids, 7 for the password and 8 for the browser, so a
        // late answer that replaced just the user would be noticed too.
        EXPECT_EQ(Session::I().userId(), passwordFirst ? 7 : 8);
        EXPECT_EQ(loggedIn, 1);
        // The lambda holds the fixture while Session lives on, and the next round connects its
        // own.
        QObject::disconnect(closing);
    }
}

} // namespace
} // namespace zelto::test
