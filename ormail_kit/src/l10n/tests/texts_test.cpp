/*
 * Pins down three things about the mail kit: which language codes and texts it gives, how the
 * chosen language is stored, and that the image policy is forgotten with the account. The text and
 * code tests need no fixture and call L and QLang directly. The others build on MailKitTest, whose
 * fake service and stored preferences let them sign in, script a slow answer and read back what
 * was kept. AppState and MailImagePrefs are singletons shared between tests, so order inside a
 * test matters, and the last test resets the policy again when it is done.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/l10n/lang.h"

#include "orvane_lang_picker/languages.h"

#include <gtest/gtest.h>

namespace ormail_kit::test {
namespace {

// The constructor of L takes any locale spelling, with underscore or hyphen, and always ends on a
// usable code. Where QLang::normalize gives none, as for "de" or the empty string, L gives
// English.
TEST(MailTexts, LocaleGivesOneOfTheSevenCodes) {
    const std::pair<const char *, const char *> cases[] = {
        {"pt_BR", "pt"}, {"en-US", "en"}, {"fil", "fil"}, {"tl", "fil"}, {"zh_Hant_TW", "zh"}, {"zh-Hans-CN", "zh"},
        {"de", "en"},    {"ja", "ja"},    {"jp", "ja"},   {"vi", "vi"},  {"es-419", "es"},    {"", "en"},
        {"in", "en"},
    };
    for (const auto &[locale, code] : cases) EXPECT_EQ(L(QString::fromLatin1(locale)).code(), QString::fromLatin1(code)) << locale;
}

// The lookup goes from the text of the language to the English one and at last to the key itself,
// so a missing text shows up on screen as its key and never as an empty string.
TEST(MailTexts, LookupFallsBackToEnglishThenTheKey) {
    // Translated in every language.
    EXPECT_EQ(L(QStringLiteral("ja")).t("kit_undo"), QStringLiteral("元に戻す"));
    EXPECT_EQ(L(QStringLiteral("vi")).t("kit_undo"), QStringLiteral("Hoàn tác"));
    // The general texts: zh, vi and es come from the machine table, the others from the main one.
    const std::vector<std::pair<const char *, const char *>> inbox = {
        {"ja", "受信トレイ"}, {"pt", "Caixa de entrada"}, {"en", "Inbox"}, {"fil", "Inbox"},
        {"zh", "收件箱"},     {"vi", "Hộp thư đến"},      {"es", "Recibidos"}};
    for (const auto &[lang, text] : inbox)
        EXPECT_EQ(L(QString::fromLatin1(lang)).t("folder_inbox"), QString::fromUtf8(text)) << lang;
    // The invitation lines keep their leading and trailing spaces.
    EXPECT_EQ(L(QStringLiteral("pt")).t("cal_at"), QStringLiteral(" às "));
    EXPECT_EQ(L(QStringLiteral("ja")).t("cal_allday_paren"), QStringLiteral("（終日）"));
    EXPECT_EQ(L().t("cal_hello"), QStringLiteral("Hello!"));
    // "de" is none of the seven, so this goes through the code fallback to en and not through a
    // missing translation.
    EXPECT_EQ(L(QStringLiteral("de")).t("kit_undo"), QStringLiteral("Undo"));
    for (const char *lang : {"ja", "pt", "en", "fil", "zh", "vi", "es"})
        EXPECT_EQ(L(QString::fromLatin1(lang)).t("no_such_key"), QStringLiteral("no_such_key")) << lang;
    // Every key of the kit's tables has an English text.
    EXPECT_EQ(L().t("app_offline"), QStringLiteral("No connection. Check your internet and try again."));
    EXPECT_EQ(L().t("fail_prefix"), QStringLiteral("Failed: "));
}

// The values are a list of pairs and not a map, because the order in which they are put in changes
// the result.
TEST(MailTexts, PlaceholdersFilledInOrder) {
    const L en;
    EXPECT_EQ(en.t("kit_sending_undo", {{QStringLiteral("n"), QStringLiteral("5")}}), QStringLiteral("Sending in 5 s…"));
    // A placeholder without a value stays in braces.
    EXPECT_EQ(en.t("rd_pos", {{QStringLiteral("a"), QStringLiteral("3")}}), QStringLiteral("3 of {n}"));
    // Each replacement works on the result of the one before.
    EXPECT_EQ(en.t("rd_pos", {{QStringLiteral("a"), QStringLiteral("{n}")}, {QStringLiteral("n"), QStringLiteral("9")}}),
              QStringLiteral("9 of 9"));
    EXPECT_EQ(en.t("app_cp_quote", {{QStringLiteral("from"), QStringLiteral("Ana")},
                                    {QStringLiteral("date"), QStringLiteral("D")},
                                    {QStringLiteral("subject"), QStringLiteral("S")}}),
              QStringLiteral("\n\n----- Original message -----\nFrom: Ana\nDate: D\nSubject: S\n\n"));
}

// The picker shows these names, so their order must match QLang::codes() and each name must stay
// in its own language.
TEST(MailTexts, NamesInTheirOwnLanguage) {
    const auto &names = L::names();
    // Stops the test here if the count is off, since the list comparisons below would only repeat
    // the same failure.
    ASSERT_EQ(names.size(), 7u);
    QStringList codes, shown;
    for (const auto &[code, name] : names) codes << code, shown << name;
    EXPECT_EQ(codes, QLang::codes());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("日本語"), QStringLiteral("Português (BR)"), QStringLiteral("English"),
                                  QStringLiteral("Filipino"), QStringLiteral("简体中文"), QStringLiteral("Tiếng Việt"),
                                  QStringLiteral("Español")}));
}

// Three rules side by side: normalize may give none, saasCode narrows to ja, pt and en, and the
// picker's device language always gives a code, with en for anything it does not know.
TEST(MailLanguageCodes, NormalizeSaasAndDeviceAsTables) {
    const std::pair<const char *, const char *> normal[] = {
        {"JA-jp", "ja"}, {"pt_BR", "pt"}, {"zh-Hant", "zh"}, {"es-419", "es"}, {"de-DE", nullptr}, {"", nullptr},
        {"jam", "ja"},   {"tl", "fil"},   {"fil-PH", "fil"}, {"jp", "ja"},     {"EN", "en"},        {"vi_VN", "vi"},
    };
    // A nullptr on the right stands for "no language", which differs from English: "de-DE" must
    // give an empty optional here.
    for (const auto &[in, out] : normal) {
        const auto got = QLang::normalize(QString::fromLatin1(in));
        if (out) EXPECT_EQ(got, QString::fromLatin1(out)) << in;
        else EXPECT_FALSE(got) << in;
    }
    EXPECT_FALSE(QLang::normalize(std::nullopt));

    for (const auto &[in, out] : std::vector<std::pair<const char *, const char *>>{
             {"ja", "ja"}, {"pt", "pt"}, {"en", "en"}, {"fil", "en"}, {"zh", "en"}, {"vi", "en"}, {"es", "en"}})
        EXPECT_EQ(QLang::saasCode(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

    // The picker library has its own matching and takes country-like codes too: "br" gives pt and
    // "ph" gives fil.
    for (const auto &[in, out] : std::vector<std::pair<const char *, const char *>>{
             {"ja", "ja"},   {"jp", "ja"}, {"jpn", "ja"}, {"ja_JP", "ja"}, {"fil", "fil"}, {"tl", "fil"}, {"ph", "fil"},
             {"br", "pt"},   {"pt-BR", "pt"}, {"EN-us", "en"}, {"zh_CN", "zh"}, {"vi", "vi"}, {"es-MX", "es"},
             {"de", "en"},   {"", "en"},   {"fr_FR", "en"}})
        EXPECT_EQ(orvane_lang_picker::orvaneDeviceLanguage(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

class MailLanguageSetting : public MailKitTest {};

TEST_F(MailLanguageSetting, StoredNormalisedOrRemoved) {
    // Counts the change signals, so that each setLanguage below is seen to notify exactly once,
    // the one that removes the setting included.
    int notified = 0;
    QObject::connect(&state(), &AppState::changed, [&] { ++notified; });
    finish(state().setLanguage(QStringLiteral("pt_BR")));
    EXPECT_EQ(state().language(), QStringLiteral("pt"));
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("lang")), QStringLiteral("pt"));
    EXPECT_EQ(state().effectiveLanguage(), QStringLiteral("pt"));
    EXPECT_EQ(notified, 1);
    // A code outside the seven means the device language again.
    finish(state().setLanguage(QStringLiteral("de")));
    // No value is stored at all, rather than "en" or the device's code, so the app keeps following
    // the device if its language changes later.
    EXPECT_FALSE(state().language());
    EXPECT_FALSE(platform::Preferences::I().getString(QStringLiteral("lang")));
    EXPECT_EQ(state().effectiveLanguage(), QLang::device());
    EXPECT_EQ(notified, 2);
    finish(state().setLanguage(QStringLiteral("tl")));
    // Read back at the next start.
    AppState::resetForTests();
    signIn();
    EXPECT_EQ(state().language(), QStringLiteral("fil"));
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

class MailImagePolicyReset : public MailKitTest {};

// Covers all three parts of the policy: the loaded flag, the "always" choice and the list of
// senders.
TEST_F(MailImagePolicyReset, SignOutForgetsThePolicy) {
    signIn();
    MailImagePrefs &prefs = MailImagePrefs::I();
    Settings s;
    s.remoteImages = QStringLiteral("always");
    s.imageSenders = QStringList{QStringLiteral("@x.com")};
    prefs.apply(s);
    // Proves that the policy was really in force; without this the checks after signing out would
    // pass even if apply had done nothing.
    ASSERT_TRUE(prefs.loaded() && prefs.always());
    finish(state().signOut());
    EXPECT_FALSE(prefs.loaded());
    EXPECT_FALSE(prefs.always());
    EXPECT_TRUE(prefs.senders().isEmpty());
}

// Plays the race between a settings read and the wipe of the account: the read starts first, the
// wipe overtakes it and the answer arrives last.
TEST_F(MailImagePolicyReset, AReadThatEndsAfterTheWipeAppliesNothing) {
    signIn();
    MailImagePrefs &prefs = MailImagePrefs::I();
    prefs.reset();
    FakeResponse late = FakeResponse::json(Json{{"remoteImages", "always"}});
    // Half a second keeps the answer outstanding while the wipe runs.
    late.delay = std::chrono::milliseconds(500);
    service->script(QStringLiteral("GET"), QStringLiteral("settings"), late);
    auto loading = testing_support::start(prefs.ensureLoaded());
    // The wipe may only start once the request has reached the service; otherwise there would be
    // no read in flight to overtake.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("settings")) == 1; }));
    finish(state().wipeEmbedded());
    // If the read had ended already, the test would say nothing about a late answer.
    ASSERT_FALSE(loading.done());
    settle(loading);
    EXPECT_FALSE(prefs.loaded()) << "the old account's policy never reaches the next one";
    EXPECT_FALSE(prefs.always());
    // Leaves the singleton empty for whichever test runs next.
    prefs.reset();
}

} // namespace
} // namespace ormail_kit::test
