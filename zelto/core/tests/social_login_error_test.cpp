/*
 * Checks how socialLoginError turns a sign-in error code into the sentence shown to the user. The
 * function is given only the code, so each test that looks at wording first sets the shared
 * AppLang::code(). English is compared code by code, Portuguese and Japanese by samples, and
 * Spanish through a lookup that works from the English sentence. Codes outside the table and
 * missing codes must give empty text.
 */
#include "zelto/core/social_login_error.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/tests/language_fixture.h"

#include <gtest/gtest.h>

namespace {

using zelto::AppLang;
using zelto::socialLoginError;

using SocialLoginErrorTest = zelto::test::LanguageRestoringTest;

struct SocialErrorRow {
    const char *code;
    const char *en;
};

TEST_F(SocialLoginErrorTest, EveryCodeOfTheTableInEnglish) {
    AppLang::code().set(QStringLiteral("en"));
    const SocialErrorRow rows[] = {
        {"social_code_missing", "The server could not find this sign-in code. Open Google again from ZELTO."},
        {"social_code_used", "This sign-in code has already been used. Start sign-in again in ZELTO."},
        {"social_code_expired", "The sign-in code expired. Start sign-in again in ZELTO."},
        {"social_state_mismatch",
         "The response belongs to another sign-in attempt. Close the sign-in tabs and try again from ZELTO."},
        {"social_code_storage", "The server could not save your access. Try again; if it continues, report the problem."},
        {"token_issue_failed", "The server could not save your access. Try again; if it continues, report the problem."},
        {"account_inactive", "This account is inactive. Contact your administrator."},
        {"network", "Could not contact the server. Check your connection and try again."},
        {"device_storage", "Sign-in was authorized, but ZELTO could not save access on this device."},
        {"conflict", "This Google account has a different link. Contact your administrator."},
    };
    for (const SocialErrorRow &r : rows) {
        // The check below is the same line for each row, so the trace is what names the failing
        // code.
        SCOPED_TRACE(r.code);
        EXPECT_EQ(socialLoginError(QString::fromLatin1(r.code)), QString::fromUtf8(r.en));
    }
}

TEST_F(SocialLoginErrorTest, PortugueseAndJapaneseFormsAndTheSharedStorageSentence) {
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(socialLoginError(QStringLiteral("social_code_used")),
              QStringLiteral("Este código de login já foi usado. Inicie um novo login no ZELTO."));
    // Comparing the two results with each other keeps this check independent of the Portuguese
    // wording.
    EXPECT_EQ(socialLoginError(QStringLiteral("social_code_storage")),
              socialLoginError(QStringLiteral("token_issue_failed")));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(socialLoginError(QStringLiteral("device_storage")),
              QStringLiteral("認証されましたが、この端末にアクセスを保存できませんでした。"));
    EXPECT_EQ(socialLoginError(QStringLiteral("social_code_storage")),
              socialLoginError(QStringLiteral("token_issue_failed")));
}

TEST_F(SocialLoginErrorTest, ExtraLanguagesTranslateTheEnglishSentence) {
    AppLang::code().set(QStringLiteral("es"));
    // The lookup receives the English sentence as its key and hands it back unchanged when it has
    // no translation. That is why "conflict" further down is expected in English although the
    // language is Spanish.
    zelto::setExtraLookup([](const QString &en) {
        return en == QLatin1String("This account is inactive. Contact your administrator.")
                   ? QStringLiteral("Esta cuenta está inactiva.")
                   : en;
    });
    EXPECT_EQ(socialLoginError(QStringLiteral("account_inactive")), QStringLiteral("Esta cuenta está inactiva."));
    EXPECT_EQ(socialLoginError(QStringLiteral("conflict")),
              QStringLiteral("This Google account has a different link. Contact your administrator."));
}

TEST_F(SocialLoginErrorTest, OtherCodesGiveEmptyText) {
    AppLang::code().set(QStringLiteral("en"));
    // Codes match exactly. "NETWORK" differs from "network" only in case, "conflict " only by a
    // trailing blank, and "social_code" is just the start of known codes; none of them may find a
    // sentence.
    const char *others[] = {"expired", "NETWORK", "Network", "Social_Code_Used", "conflict ", " network",
                            "social_code", "unknown", ""};
    for (const char *c : others) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(socialLoginError(QString::fromLatin1(c)).isEmpty());
    }
    EXPECT_TRUE(socialLoginError(std::nullopt).isEmpty());
    EXPECT_TRUE(socialLoginError(QString()).isEmpty());
}

} // namespace
