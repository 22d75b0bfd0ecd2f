// The sign-up screen: the validation rules in their order, the two steps as
// transcripts, refusals that keep the step and its fields, and going back.

#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/tests/themed_app.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/deep_links.h"
#include "zelto/screens/signup/signup_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Form = SignupScreen::Form;

TEST(SignupValidationTest, OnlyTheFirstBrokenRuleIsReported) {
    // The language is shared by the whole process, so the one found here is put back by the last
    // line. The checks are EXPECT and not ASSERT, so a failed case still reaches that line.
    const QString saved = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    // The padded name and e-mail belong to the valid case: outer spaces make neither of them
    // invalid.
    const Form good{"personal", "", " Aiko ", " aiko@x.test ", "12345678", "12345678", true};
    // Works on a copy of the good form, so each case breaks just what its lambda changes and the
    // error can come from nothing else.
    const auto with = [&](auto change) {
        Form f = good;
        change(f);
        return f;
    };
    const struct {
        const char *name;
        Form form;
        QString error;
    } cases[] = {
        {"valid", good, ""},
        {"blank name", with([](Form &f) { f.name = "  "; }), "Fill in your name."},
        {"company without its name", with([](Form &f) { f.kind = "company"; }), "Fill in your name and company."},
        {"company with its name", with([](Form &f) { f.kind = "company"; f.companyName = "Acme"; }), ""},
        {"personal ignores the company name", with([](Form &f) { f.companyName = ""; }), ""},
        {"bad e-mail before a short password", with([](Form &f) { f.email = "a@b"; f.password = "1"; }), "Invalid e-mail."},
        {"space inside the e-mail", with([](Form &f) { f.email = "a b@c.de"; }), "Invalid e-mail."},
        {"7 characters", with([](Form &f) { f.password = f.confirmation = "1234567"; }), "Password must have 8+ characters."},
        {"8 spaces are a password", with([](Form &f) { f.password = f.confirmation = "        "; }), ""},
        // UTF-16 code units: four emoji are eight.
        {"4 emoji", with([](Form &f) { f.password = f.confirmation = QString::fromUtf8("😀😀😀😀"); }), ""},
        {"confirmation differs", with([](Form &f) { f.confirmation = "12345679"; }), "Passwords do not match."},
        {"terms", with([](Form &f) { f.termsAccepted = false; }), "You must accept the terms."},
    };
    // The case name is printed on failure, as all rows share this one check.
    for (const auto &c : cases) EXPECT_EQ(SignupScreen::validate(c.form), c.error) << c.name;
    AppLang::code().set(QStringLiteral("ja"));
    // The same broken rule as the second company case, now in Japanese: the text is picked when
    // validate runs, from the language set at that moment.
    EXPECT_EQ(SignupScreen::validate(with([](Form &f) { f.kind = "company"; })), "お名前と会社名を入力してください。");
    AppLang::code().set(saved);
}

// Each test starts with a plain "login" page at the bottom of a Navigator, and open() pushes the
// real screen above it. The chat server answers both sign-up steps, told apart by the "action" in
// the query, and revaveServer answers the sign-in that follows a confirmation.
class SignupScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // DeepLinks is a singleton: without a reset at both ends, an invitation accepted in one
        // test would be sent as the friend code of the next.
        DeepLinks::I().resetForTesting();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("ja"));
        nav = std::make_unique<framework::Navigator>();
        // Something has to lie below the sign-up page, so that leaving it can be seen as a depth
        // of 1.
        framework::detach(nav->push(new QWidget, QStringLiteral("login")));
    }
    void TearDown() override {
        // The navigator and its pages go first, and the pump lets their pending events run before
        // the language and the base fixture are taken down.
        nav.reset();
        pumpEvents();
        DeepLinks::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    SignupScreen *open() {
        screen = new SignupScreen([this] { ++loggedIn; });
        framework::detach(nav->push(screen, QStringLiteral("signup")));
        pumpEvents();
        return screen;
    }
    // Text fields are looked up most, hence the default type. A missing name gives null, which
    // most callers dereference straight away, so renaming a widget in the screen shows here as a
    // crash.
    template <typename T = QLineEdit>
    T *find(const char *name) const {
        return screen->findChild<T *>(QString::fromLatin1(name));
    }
    // A complete company form with outer spaces in every text. The request checked in the two-step
    // test shows which are trimmed: company, name and e-mail are, the password is not.
    void fill() {
        find<QPushButton>("signup-kind-company")->click();
        find("signup-company")->setText(" Acme ");
        find("signup-name")->setText(" Aiko ");
        find("signup-email")->setText(" aiko@x.test ");
        find("signup-pass")->setText(" pass word ");
        find("signup-pass2")->setText(" pass word ");
        find<QCheckBox>("signup-terms")->setChecked(true);
    }
    // For steps after which the page stays open, since the wait reads the screen after the click.
    // Where a submit may close the page, the tests click the button themselves. The ASSERT leaves
    // only this helper, not the calling test.
    void submit() {
        find<QPushButton>("signup-submit")->click();
        pumpEvents();
        ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }));
    }
    // Picks the recorded chat requests of one step, in the order they came in, so that a test can
    // count them and read their bodies.
    QList<RecordedRequest> to(const char *action) const {
        QList<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out << r;
        return out;
    }

    std::unique_ptr<framework::Navigator> nav;
    // A QPointer, because the page can be deleted while a test still runs; it then reads as null,
    // which the last test checks.
    QPointer<SignupScreen> screen;
    int loggedIn = 0;
    QString language;
};

// The code field's large spaced digits hold under the app's sheet, which
// gives every field the body's size.
TEST_F(SignupScreenTest, TheCodeFieldKeepsItsLargeDigitsUnderTheAppTheme) {
    // Created before the page opens and kept to the end of the test, so the app's sheet is in
    // force when the field gets its font.
    const ThemedApp theme;
    open();
    QLineEdit *code = find("signup-code");
    ASSERT_TRUE(code);
    // Qt applies a style sheet's font when a widget is polished, normally at its first show. The
    // field belongs to the second step and may not have been shown yet.
    code->ensurePolished();
    EXPECT_EQ(QFontInfo(code->font()).pixelSize(), 22);
    EXPECT_EQ(code->font().weight(), QFont::Bold);
    EXPECT_EQ(code->font().letterSpacing(), 6);
}

TEST_F(SignupScreenTest, BothStepsThenSignInAndBackToTheFirstPage) {
    // Accepted before the page opens: the screen picks up the waiting code, shows the note about
    // it and sends it as friend_code.
    DeepLinks::I().accept(QUrl(QStringLiteral("zelto://add?c=FRIEND123")));
    // Any action but signup_start gets a bare success, which here serves the confirmation.
    chatServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue("action") == "signup_start")
            return FakeResponse::json(Json{{"ok", true}, {"ref", "R-1"}, {"message", "コードを送りました"}, {"qa_code", "123456"}});
        return FakeResponse::json(Json{{"ok", true}});
    });
    revaveServer.on("POST", "/system/api/mobile/login.php",
                    FakeResponse::json(Json{{"token", "tok-new"}, {"user", {{"id", 70}, {"name", "Aiko"}}}}));
    open();
    EXPECT_TRUE(find<QLabel>("signup-invite-note"));
    fill();
    submit();
    ASSERT_EQ(to("signup_start").size(), 1);
    const RecordedRequest start = to("signup_start")[0];
    EXPECT_FALSE(start.hasHeader("Authorization"));
    ASSERT_TRUE(start.json);
    // The Japanese interface goes out as "jp", although the app's own code is "ja", and the
    // accepted terms go out as the string "1".
    EXPECT_EQ(start.json->dump(), Json({{"platform", "android"},
                                        {"ui_lang", "jp"},
                                        {"kind", "company"},
                                        {"company_name", "Acme"},
                                        {"name", "Aiko"},
                                        {"email", "aiko@x.test"},
                                        {"password", " pass word "},
                                        {"terms", "1"},
                                        {"friend_code", "FRIEND123"}})
                                      .dump());
    EXPECT_EQ(screen->reference(), "R-1");
    EXPECT_EQ(find<QLabel>("signup-message")->text(), "コードを送りました");
    // The field was filled from the qa_code in the answer to the first step.
    EXPECT_EQ(find("signup-code")->text(), "123456");
    // isVisibleTo asks whether the field would show if the screen did, so the check does not
    // depend on the window being on display.
    EXPECT_TRUE(find("signup-code")->isVisibleTo(screen));
    EXPECT_FALSE(find("signup-name")->isVisibleTo(screen));

    // Replaces the prefilled code. The outer space is trimmed, and five digits are sent on like
    // six.
    find("signup-code")->setText("65432 ");
    find<QPushButton>("signup-submit")->click();
    ASSERT_TRUE(pumpUntil([&] { return loggedIn == 1; }));
    ASSERT_EQ(to("signup_confirm").size(), 1);
    EXPECT_EQ(to("signup_confirm")[0].json->dump(), Json({{"ref", "R-1"}, {"code", "65432"}, {"ui_lang", "jp"}}).dump());
    EXPECT_EQ(Session::I().token(), "tok-new");
    // The invitation is dropped only once the account is confirmed and signed in; the refusal test
    // checks that it stays until then.
    EXPECT_TRUE(DeepLinks::I().pendingCode().isEmpty());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(SignupScreenTest, RefusalsKeepTheStepTheFieldsAndTheInvitation) {
    DeepLinks::I().accept(QUrl(QStringLiteral("zelto://add?c=FRIEND123")));
    AppLang::code().set(QStringLiteral("en"));
    int starts = 0;
    // The answers go by attempt: a refusal, a 429, a success without a reference, and from the
    // fourth on a real reference.
    chatServer.setFallback([&](const RecordedRequest &r) {
        if (r.queryValue("action") == "signup_start") {
            ++starts;
            if (starts == 1) return FakeResponse::json(Json{{"ok", false}, {"message", "E-mail already in use."}});
            if (starts == 2) return FakeResponse::json(Json{{"message", "Too many tries."}}, 429);
            if (starts == 3) return FakeResponse::json(Json{{"ok", true}});  // no reference: the form stays
            return FakeResponse::json(Json{{"ok", true}, {"ref", "R-2"}});
        }
        return FakeResponse::json(Json{{"ok", false}, {"message", "Wrong code."}});
    });
    open();
    fill();
    // A broken rule is caught on the device: the error shows and no signup_start leaves.
    find("signup-pass2")->setText("different");
    submit();
    EXPECT_EQ(screen->error(), "Passwords do not match.");
    EXPECT_TRUE(to("signup_start").isEmpty());
    find("signup-pass2")->setText(" pass word ");

    // One entry for each of the first three answers. The last is empty because a success without a
    // reference brings no message to show.
    const QString expected[] = {"E-mail already in use.", "Too many tries.", ""};
    for (const QString &error : expected) {
        submit();
        EXPECT_EQ(screen->error(), error);
        EXPECT_TRUE(screen->reference().isEmpty());
        // The field still holds what was typed, spaces included; trimming touches only what is
        // sent.
        EXPECT_EQ(find("signup-name")->text(), " Aiko ");
    }
    submit();
    ASSERT_EQ(screen->reference(), "R-2");
    find("signup-code")->setText("111111");
    submit();
    // A refused confirmation signs nothing in and keeps the invitation.
    EXPECT_EQ(screen->error(), "Wrong code.");
    EXPECT_EQ(screen->reference(), "R-2");
    EXPECT_EQ(DeepLinks::I().pendingCode(), "FRIEND123");
    EXPECT_EQ(loggedIn, 0);
    EXPECT_TRUE(revaveServer.requests().empty());

    // Back to the form with every field kept.
    find<QPushButton>("signup-back")->click();
    EXPECT_TRUE(screen->reference().isEmpty());
    EXPECT_TRUE(find("signup-name")->isVisibleTo(screen));
    EXPECT_EQ(find("signup-company")->text(), " Acme ");
    EXPECT_EQ(find("signup-email")->text(), " aiko@x.test ");
    EXPECT_EQ(find("signup-pass")->text(), " pass word ");
    EXPECT_EQ(find("signup-pass2")->text(), " pass word ");
    EXPECT_TRUE(find<QCheckBox>("signup-terms")->isChecked());
}

TEST_F(SignupScreenTest, APersonalAccountSendsNoCompanyAndAFailedSignInStays) {
    AppLang::code().set(QStringLiteral("en"));
    chatServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue("action") == "signup_start") return FakeResponse::json(Json{{"ok", true}, {"ref", "R-3"}});
        return FakeResponse::json(Json{{"ok", true}, {"message", "Confirmed."}});
    });
    // An answer without a token: the confirmation succeeds and the sign-in after it does not.
    revaveServer.on("POST", "/system/api/mobile/login.php", FakeResponse::json(Json{{"ok", true}}));
    open();
    fill();
    // fill() chose a company and typed its name, so this checks that switching back hides the
    // field and leaves its text out of the request.
    find<QPushButton>("signup-kind-personal")->click();
    EXPECT_FALSE(find("signup-company")->isVisibleTo(screen));
    submit();
    ASSERT_EQ(to("signup_start").size(), 1);
    // The default "?" tells a key that is absent from one that is sent empty; both keys must be
    // there and empty.
    EXPECT_EQ(to("signup_start")[0].json->value("company_name", "?"), "");
    EXPECT_EQ(to("signup_start")[0].json->value("friend_code", "?"), "");
    submit();
    EXPECT_EQ(screen->error(), "Could not sign in. Check your email and password.");
    // The confirmation step stays open with its reference, and the page is still on the stack.
    EXPECT_EQ(screen->reference(), "R-3");
    EXPECT_EQ(loggedIn, 0);
    EXPECT_EQ(nav->depth(), 2);
}

// The page is left by its back control while the sign-in after the
// confirmation is under way: nothing is stored, no session opens behind it.
TEST_F(SignupScreenTest, LeavingDuringTheSignInStoresNoSession) {
    using namespace std::chrono_literals;
    chatServer.setFallback([](const RecordedRequest &r) {
        if (r.queryValue("action") == "signup_start") return FakeResponse::json(Json{{"ok", true}, {"ref", "R-4"}});
        return FakeResponse::json(Json{{"ok", true}});
    });
    FakeResponse signedIn = FakeResponse::json(Json{{"token", "tok-new"}, {"user", {{"id", 70}}}});
    // Holds the sign-in answer back long enough for the page to be left while the request is open.
    signedIn.delay = 2s;
    revaveServer.on("POST", "/system/api/mobile/login.php", signedIn);
    open();
    fill();
    submit();
    ASSERT_EQ(screen->reference(), "R-4");
    find("signup-code")->setText("123456");
    find<QPushButton>("signup-submit")->click();
    // Waits until the sign-in request has arrived, so that the pop falls between request and
    // answer and not before the request.
    ASSERT_TRUE(pumpUntil([&] { return !revaveServer.requests().empty(); }));
    ASSERT_TRUE(nav->pop());
    pumpEvents();
    // A null QPointer shows that the page is really gone before the answer is let through.
    ASSERT_FALSE(screen);
    advance(2s);
    // The condition is never true, so this simply runs the event loop for 100 ms and gives a late
    // answer the time to do harm.
    pumpUntil([] { return false; }, 100ms);
    EXPECT_FALSE(Session::I().isLoggedIn());
    EXPECT_EQ(loggedIn, 0);
}

} // namespace
} // namespace zelto::test
