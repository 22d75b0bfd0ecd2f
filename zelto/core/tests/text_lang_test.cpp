/*
 * Checks how message text is sorted by language and whether it should be translated without being
 * asked. Code, links, mentions, paths and file names are not prose, so they must not sway the
 * guess; stripNonProse is tested separately for exactly what it removes. The last test feeds very
 * long and malformed strings through the same functions.
 */
#include "zelto/core/text_lang.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// "ok" has too few letters for a guess, while "okay" is already "latin", the answer when neither
// English nor Portuguese can be told. "the de" has a word of each and also stays "latin". Kanji
// without kana count as Japanese, so the Chinese row gives "ja". An unclosed fence hides
// everything up to the end of the text.
TEST(TextLangTest, DetectsTheLanguageOfProse) {
    const std::pair<const char *, const char *> cases[] = {
        {"ok", ""},
        {"okay", "latin"},
        {"ありがとう", "ja"},
        {"我们明天开会", "ja"},
        {"ｶﾀｶﾅ", "ja"},
        {"Obrigado pela ajuda", "pt"},
        {"Thanks for the help", "en"},
        {"Reunião amanhã", "pt"},
        {"Bonjour Marie", "latin"},
        {"the de", "latin"},
        {"It's fine, isn't it", "en"},
        {"'''", ""},
        {"今日 meeting です", "mixed"},
        {"今日はミーティングです", "ja"},
        {"OK 了解", "mixed"},
        {"https://example.com/a/b?c=d", ""},
        {"www.example.com", ""},
        {"ana.silva+x@example.co.jp", ""},
        {"```\nconst x = readFile(path);\n```", ""},
        {"```\nunclosed code that says thanks for the help", ""},
        {"`npm run build` ok", ""},
        {"@Beatriz @Carlos_Silva", ""},
        {"src/main/app.cpp C:\\Users\\bea", ""},
        {"relatorio.pdf foto.JPEG", ""},
        {"Veja relatorio.pdf em https://x.test e responda para mim", "pt"},
        {"", ""},
    };
    // The second pass answers from the kept guesses.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &[text, lang] : cases) EXPECT_EQ(detectTextLang(QString::fromUtf8(text)), lang) << text << " pass " << pass;
    EXPECT_EQ(detectTextLangInfo(QStringLiteral("Thanks for the help")), TextLangInfo{QStringLiteral("en")});
}

// Each removed piece leaves one space, so the words around it cannot run together: "a `b` c" keeps
// its own two spaces and gains a third. "not.a.file" stays, so a dot alone does not make a file
// name.
TEST(TextLangTest, StripsWhatIsNotProse) {
    const std::pair<const char *, const char *> cases[] = {
        {"see ```a\n``` now", "see   now"},
        {"a `b` c", "a   c"},
        {"go to HTTPS://X.TEST/y now", "go to   now"},
        {"mail bea@x.test now", "mail   now"},
        {"hi @bea.s", "hi  "},
        {"open a/b/c", "open  "},
        {"the notes.md file", "the   file"},
        {"not.a.file", "not.a.file"},
    };
    for (const auto &[text, stripped] : cases) EXPECT_EQ(stripNonProse(QString::fromUtf8(text)), QString::fromUtf8(stripped)) << text;
}

// "jp" and "ja" mean the same target. Text known only as "latin" is worth translating into
// Japanese but not into English, which it might already be. Mixed text and text without a detected
// language are left alone.
TEST(TextLangTest, WorthTranslatingAutomatically) {
    struct Case {
        const char *text;
        const char *target;
        bool worth;
    };
    const Case cases[] = {
        {"Obrigado pela ajuda", "pt", false}, {"Obrigado pela ajuda", "jp", true}, {"Obrigado pela ajuda", "en", true},
        {"Thanks for the help", "en", false}, {"Thanks for the help", "ja", true}, {"ありがとう", "ja", false},
        {"ありがとう", "jp", false},          {"ありがとう", "pt", true},          {"Bonjour Marie", "en", false},
        {"Bonjour Marie", "ja", true},        {"Bonjour Marie", "jp", true},       {"今日 meeting です", "pt", false},
        {"今日 meeting です", "ja", false},   {"ok", "ja", false},                 {"https://x.test", "ja", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(worthAutoTranslate(QString::fromUtf8(c.text), QString::fromLatin1(c.target)), c.worth) << c.text << " -> " << c.target;
}

TEST(TextLangTest, HostileTextsNeverFail) {
    QString huge;
    for (int i = 0; i < 12500; ++i) huge += QStringLiteral("obrigado");
    EXPECT_EQ(huge.size(), 100000);
    EXPECT_EQ(detectTextLang(huge), "latin") << "one long word is no marker word";
    EXPECT_EQ(detectTextLang(QStringLiteral("```") + huge), "") << "an unclosed fence of 100,000 characters";
    // A single backtick without a partner is not code. If it hid the rest, only "a" would remain
    // and the result would be empty.
    EXPECT_EQ(detectTextLang(QStringLiteral("a `") + huge), "latin");
    // Half a surrogate pair at either end must neither disturb the guess nor be dropped: all 21
    // code units remain.
    const QString broken = QString(QChar(0xD800)) + QStringLiteral("Obrigado pela ajuda") + QChar(0xDFFF);
    EXPECT_EQ(detectTextLang(broken), "pt");
    EXPECT_EQ(stripNonProse(broken).size(), broken.size());
}

} // namespace
} // namespace zelto::test
