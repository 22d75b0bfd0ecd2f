/*
 * Checks how the app language is derived, changed, stored and loaded, and how `tr` picks a text
 * for it. The language is process-wide state, so the tests run on a fixture that puts it and the
 * extra translator back afterwards. The tests that touch stored settings add a temporary
 * preferences file, which keeps them off the user's own. Calls that finish later are awaited
 * before their effects are checked.
 */
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using zelto::AppLang;

using AppLangTest = zelto::test::LanguageRestoringTest;

// One language code with the values expected to be derived from it; `trResult` is the one of the
// three sample texts that `tr` should return.
struct DerivedRow {
    const char *code;
    const char *api;
    const char *intl;
    const char *base;
    bool extra;
    const char *trResult;
};

// The extra languages have English as their base, and the sample text has no translation, so `tr`
// ends at the English one. The "de" row shows that an unlisted code counts as extra too: it keeps
// "de" for the servers but takes the English locale and base.
TEST_F(AppLangTest, DerivedCodesPerLanguage) {
    const DerivedRow rows[] = {
        {"ja", "jp", "ja", "ja", false, "ja-text"},
        {"pt", "pt", "pt_BR", "pt", false, "pt-text"},
        {"en", "en", "en_US", "en", false, "en-text"},
        {"tl", "tl", "fil", "en", true, "en-text"},
        {"zh", "zh", "zh_CN", "en", true, "en-text"},
        {"vi", "vi", "vi", "en", true, "en-text"},
        {"es", "es", "es", "en", true, "en-text"},
        // A code outside the list is still passed on to the servers unchanged.
        {"de", "de", "en_US", "en", true, "en-text"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.code);
        AppLang::code().set(QString::fromLatin1(r.code));
        EXPECT_EQ(AppLang::apiLang(), QString::fromLatin1(r.api));
        EXPECT_EQ(AppLang::intlLocale(), QString::fromLatin1(r.intl));
        EXPECT_EQ(AppLang::baseCode(), QString::fromLatin1(r.base));
        EXPECT_EQ(AppLang::isExtra(), r.extra);
        EXPECT_EQ(zelto::tr("pt-text", "ja-text", "en-text"), QString::fromLatin1(r.trResult));
        // The overload taking QString must choose the same text as the one taking character
        // pointers.
        EXPECT_EQ(zelto::tr(QStringLiteral("pt-text"), QStringLiteral("ja-text"), QStringLiteral("en-text")),
                  QString::fromLatin1(r.trResult));
    }
}

// For zh the script and territory are checked as well, since the language alone would not tell
// Simplified Chinese for China from other variants.
TEST_F(AppLangTest, LocaleOfEachCode) {
    AppLang::code().set(QStringLiteral("zh"));
    EXPECT_EQ(AppLang::locale().language(), QLocale::Chinese);
    EXPECT_EQ(AppLang::locale().script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(AppLang::locale().territory(), QLocale::China);
    AppLang::code().set(QStringLiteral("tl"));
    EXPECT_EQ(AppLang::locale().language(), QLocale::Filipino);
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(AppLang::locale().language(), QLocale::Japanese);
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(AppLang::locale().language(), QLocale::Portuguese);
}

// Device codes are matched without regard to case, and "fil" is the device's name for what the app
// calls "tl". Unsupported, empty and "C" codes end at English.
TEST_F(AppLangTest, FromDeviceMapsOntoSupportedCodes) {
    const std::pair<const char *, const char *> rows[] = {
        {"pt", "pt"}, {"PT", "pt"}, {"ja", "ja"}, {"fil", "tl"}, {"FIL", "tl"}, {"tl", "tl"},
        {"zh", "zh"}, {"vi", "vi"}, {"es", "es"}, {"de", "en"}, {"", "en"},   {"C", "en"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(AppLang::fromDevice(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // The real device language differs between machines, so the test can only require that the
    // result is a supported code.
    EXPECT_TRUE(AppLang::isSupported(AppLang::deviceDefault()));
}

TEST_F(AppLangTest, ExtraLanguagesUseTheInstalledTranslatorOrEnglish) {
    AppLang::code().set(QStringLiteral("es"));
    // Without a replacement the built-in tables answer.
    EXPECT_EQ(zelto::tr("Salvar", "保存", "Save"), QStringLiteral("Guardar"));
    // A text that neither the tables nor the templates know comes back in English.
    EXPECT_EQ(zelto::tr("x", "y", "No table has this text"), QStringLiteral("No table has this text"));
    // From here the replacement answers instead of the built-in tables: "Save" now gives its own
    // wording rather than "Guardar". Returning `en` unchanged is how it reports that it has no
    // translation.
    zelto::setExtraLookup([](const QString &en) {
        if (AppLang::current() == QLatin1String("es") && en == QLatin1String("Save")) return QStringLiteral("Salvar (es)");
        return en;
    });
    EXPECT_EQ(zelto::tr("Salvar", "保存", "Save"), QStringLiteral("Salvar (es)"));
    EXPECT_EQ(zelto::tr("Abrir", "開く", "Open"), QStringLiteral("Open"));
    // The base languages never consult the translator.
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(zelto::tr("Salvar", "保存", "Save"), QStringLiteral("Salvar"));
    // A translator that throws falls back to the English text.
    AppLang::code().set(QStringLiteral("vi"));
    // The exception must not leave `tr`, since callers expect a text to show.
    zelto::setExtraLookup([](const QString &) -> QString { throw std::runtime_error("broken table"); });
    EXPECT_EQ(zelto::tr("Salvar", "保存", "Save"), QStringLiteral("Save"));
}

// Listening starts with "pt" already set, so setting "pt" again is silent and only the change to
// "ja" counts. A total of 1 also shows that registering does not itself report the current value.
TEST_F(AppLangTest, CodeNotifiesListenersOnlyOnChange) {
    AppLang::code().set(QStringLiteral("pt"));
    int calls = 0;
    auto sub = AppLang::code().listen([&](const QString &) { ++calls; });
    AppLang::code().set(QStringLiteral("pt"));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(calls, 1);
}

// Adds a private preferences file to the language fixture, for the tests that store the chosen
// language.
class AppLangPrefsTest : public AppLangTest {
protected:
    void SetUp() override {
        // Runs first so that the language is saved before the assertion below can leave this
        // method; TearDown still runs after such a failure and restores from that saved value.
        AppLangTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        platform::Preferences::useFile(dir_.filePath(QStringLiteral("prefs.ini")));
    }
    void TearDown() override {
        // Done while `dir_` still exists: the directory goes away with the fixture object, after
        // TearDown, and preferences must no longer point into it.
        platform::Preferences::useFile(QString());  // back to the per-user file
        AppLangTest::TearDown();
    }
    QTemporaryDir dir_;
};

// A stored code is taken only when it matches a supported one exactly, so "JA" is refused here
// although the device mapping accepts upper case.
TEST_F(AppLangPrefsTest, LoadTakesOnlySupportedStoredCodes) {
    struct Row {
        const char *stored;  // nullptr: nothing stored
        const char *expectCode;
        bool chosen;
    };
    const Row rows[] = {
        {"ja", "ja", true}, {"es", "es", true}, {"tl", "tl", true},
        {"xx", "pt", false}, {"", "pt", false}, {"JA", "pt", false}, {nullptr, "pt", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stored ? r.stored : "(none)");
        // Clears the choice left by the previous row, both the stored key and the one in memory.
        // Setting "pt" afterwards gives a known start, so a refused value shows up as "pt" left
        // unchanged, whatever the device language is.
        testing_support::await(AppLang::set(QString()));  // follow the device
        AppLang::code().set(QStringLiteral("pt"));
        // Written straight to the preferences because the test needs values that did not pass
        // through `AppLang::set`.
        if (r.stored) platform::Preferences::I().setString(QStringLiteral("app_language"), QString::fromUtf8(r.stored));
        testing_support::await(AppLang::load());
        EXPECT_EQ(AppLang::current(), QString::fromLatin1(r.expectCode));
        EXPECT_EQ(AppLang::chosen().has_value(), r.chosen);
        // Guards the dereference: rows with a refused or absent value have no choice to read.
        if (r.chosen) {
            EXPECT_EQ(*AppLang::chosen(), QString::fromLatin1(r.stored));
        }
    }
}

// The key exists but holds a number; loading has to treat it like no choice and leave "en" in
// place.
TEST_F(AppLangPrefsTest, LoadIgnoresAValueOfAnotherType) {
    testing_support::await(AppLang::set(QString()));
    AppLang::code().set(QStringLiteral("en"));
    platform::Preferences::I().setInt(QStringLiteral("app_language"), 7);
    testing_support::await(AppLang::load());
    EXPECT_EQ(AppLang::current(), QStringLiteral("en"));
    EXPECT_FALSE(AppLang::chosen().has_value());
}

// An empty code means "follow the device". It removes the key rather than storing an empty text,
// which the last check tells apart.
TEST_F(AppLangPrefsTest, SetStoresAndEmptyReturnsToTheDevice) {
    testing_support::await(AppLang::set(QStringLiteral("vi")));
    EXPECT_EQ(AppLang::current(), QStringLiteral("vi"));
    EXPECT_EQ(AppLang::chosen().value_or(QString()), QStringLiteral("vi"));
    EXPECT_EQ(testing_support::await(AppLang::saved()), QStringLiteral("vi"));

    testing_support::await(AppLang::set(QString()));
    EXPECT_EQ(AppLang::current(), AppLang::deviceDefault());
    EXPECT_FALSE(AppLang::chosen().has_value());
    EXPECT_EQ(testing_support::await(AppLang::saved()), QString());
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("app_language")));
}

} // namespace
