/*
 * Checks how mentions are located in a text, how raw mentions become ids, and how the text of a
 * push message is worded. A span holds the index of the sign, the index just past the name, and
 * the user's id, counted in QString's UTF-16 units. The names of a map are prepared for matching
 * on first need and kept for that map object, which the tests follow through the counter
 * mentionPatternListsBuilt.
 */
#include "zelto/core/mentions.h"

#include "zelto/l10n/tests/language_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Each call makes a new map object, even for equal entries, and the reuse test depends on that.
// The entries keep the order given here, which decides between names of equal length.
std::shared_ptr<const NameMap> names(std::initializer_list<QPair<qint64, QString>> entries) {
    return std::make_shared<const NameMap>(entries);
}

TEST(MentionSpansTest, FindsTheLongestKnownNameAfterEachSign) {
    struct Case {
        const char *name;
        QString text;
        std::shared_ptr<const NameMap> names;
        QList<MentionSpan> expected;
    };
    // The span covers the text as written, not the stored name: "@lia   SANTOS!" gives 0 to 13,
    // one for the sign, three letters, three blanks and six letters. An ASCII letter, digit or
    // underscore right after a name rejects it, but Han, kana and Hangul may follow directly, as
    // these scripts are written without blanks or with attached endings.
    const Case cases[] = {
        {"the sign inside an e-mail address", "mail x@y", names({{1, "y"}}), {}},
        {"a dot before the sign", "x.@Bea", names({{1, "Bea"}}), {}},
        {"a non-ASCII letter before the sign", "é@Bea", names({{1, "Bea"}}), {{1, 5, 1}}},
        {"brackets around", "(@Bea)", names({{1, "bea"}}), {{1, 5, 1}}},
        {"longest first", "@Lia Santos hi", names({{1, "Lia"}, {2, "Lia Santos"}}), {{0, 11, 2}}},
        {"a longer word", "@Liana", names({{1, "Lia"}}), {}},
        {"an underscore after", "@Lia_x", names({{1, "Lia"}}), {}},
        {"a digit after", "@Lia2", names({{1, "Lia"}}), {}},
        {"a comma after", "@Lia, hi", names({{1, "Lia"}}), {{0, 4, 1}}},
        {"case and white space", "@lia   SANTOS!", names({{2, " Lia \t Santos "}}), {{0, 13, 2}}},
        {"a letter outside ASCII that folds to an ASCII one", "@\u212Aim", names({{1, "Kim"}}), {{0, 4, 1}}},
        {"a name longer than the rest of the text", "@Li", names({{1, "Lia"}}), {}},
        {"a line break between the words", "@Lia\nSantos", names({{2, "Lia Santos"}}), {{0, 11, 2}}},
        {"Han runs into the text", "@田中さん", names({{1, "田中"}}), {{0, 3, 1}}},
        {"Hiragana runs into the text", "@さくらです", names({{1, "さくら"}}), {{0, 4, 1}}},
        {"Katakana runs into the text", "@カナさん", names({{1, "カナ"}}), {{0, 3, 1}}},
        {"Hangul runs into the text", "@김민수님", names({{1, "김민수"}}), {{0, 4, 1}}},
        {"the long vowel mark runs into the text", "@ルビーさん", names({{1, "ルビー"}}), {{0, 4, 1}}},
        {"the full-width sign", "＠Bea", names({{1, "Bea"}}), {{0, 4, 1}}},
        {"equal lengths keep the map's order", "@Ann", names({{1, "Ann"}, {2, "ann"}}), {{0, 4, 1}}},
        {"equal lengths, the other order", "@Ann", names({{2, "ann"}, {1, "Ann"}}), {{0, 4, 2}}},
        {"two mentions", "hi @Bea and @Cy.", names({{1, "Bea"}, {2, "Cy"}}), {{3, 7, 1}, {12, 15, 2}}},
        {"a name taken literally", "@a.b (x) and @aXb", names({{1, "a.b (x)"}, {2, "a.b"}}), {{0, 8, 1}}},
        {"a sign at the end", "hi @", names({{1, "Bea"}}), {}},
        {"blank names are no names", "@ x", names({{1, "   "}}), {}},
        {"no sign", "Bea", names({{1, "Bea"}}), {}},
        {"no names", "@Bea", names({}), {}},
        {"no map", "@Bea", nullptr, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(findMentionSpans(c.text, c.names), c.expected) << c.name;
}

TEST(MentionSpansTest, ScriptClassesOfThePatternEngineParse) {
    // The spans above rely on these; an engine without script names would
    // need the short forms instead.
    for (const char *cls : {"Script=Han", "Script=Hiragana", "Script=Katakana", "Script=Hangul"}) {
        const QRegularExpression re(QStringLiteral("[\\p{%1}]").arg(QLatin1String(cls)),
                                    QRegularExpression::UseUnicodePropertiesOption);
        // Checking validity compiles the pattern, so a script name the engine does not know is
        // reported here without matching a text.
        EXPECT_TRUE(re.isValid()) << cls << ": " << re.errorString().toStdString();
    }
}

TEST(MentionSpansTest, PreparesEachMapOnceAndNeverMistakesANewMapForAGoneOne) {
    const auto first = names({{1, "Bea"}});
    // Other tests in the same run may already have raised the counter, so only differences from
    // this value are compared.
    const std::uint64_t before = mentionPatternListsBuilt();
    EXPECT_EQ(findMentionSpans("@Bea", first).size(), 1);
    EXPECT_EQ(findMentionSpans("@bea hi", first).size(), 1);
    EXPECT_EQ(mentionPatternListsBuilt(), before + 1) << "the second text reuses the prepared names";
    EXPECT_TRUE(findMentionSpans("no sign", names({{1, "Bea"}})).isEmpty());
    EXPECT_EQ(mentionPatternListsBuilt(), before + 1) << "a text without a sign prepares nothing";
    const auto equal = names({{1, "Bea"}});
    EXPECT_EQ(findMentionSpans("@Bea", equal).size(), 1);
    EXPECT_EQ(mentionPatternListsBuilt(), before + 2) << "an equal map is another map";

    // Maps made and dropped one after another often land at the same address.
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("User%1").arg(i);
        const auto map = names({{i + 1, name}});
        // Names change with each round, so a prepared list left over from an earlier map would not
        // match. In round 10 the text is "@User10", and the span runs from 0 to 7 with id 11.
        EXPECT_EQ(findMentionSpans(QLatin1Char('@') + name, map), (QList<MentionSpan>{{0, int(name.size()) + 1, i + 1}}))
            << name.toStdString();
    }
}

TEST(MentionSpansTest, HostileTextsNeverFail) {
    const auto map = names({{1, "Bea"}, {2, QString(300, QLatin1Char('a'))}});
    QString huge;
    // This makes 120,000 characters with 20,000 signs. Each sign is followed by four letters that
    // begin like the name of 300 letters and then break off at a blank, so many partial matches
    // have to fail.
    for (int i = 0; i < 20000; ++i) huge += QStringLiteral(" @aaaa");
    EXPECT_NO_THROW(EXPECT_TRUE(findMentionSpans(huge, map).isEmpty()));
    // Lone surrogates around a mention: indices stay those of the text.
    const QString broken = QString(QChar(0xD800)) + QStringLiteral("@Bea") + QChar(0xDC00) + QStringLiteral(" @Bea");
    // The first surrogate takes index 0, so the first mention runs from 1 to 5. The second
    // surrogate is at 5 and the blank at 6, which puts the next mention at 7 to 11.
    EXPECT_EQ(findMentionSpans(broken, map), (QList<MentionSpan>{{1, 5, 1}, {7, 11, 1}}));
    EXPECT_EQ(findMentionSpans(QStringLiteral("@Bea"), names({{1, QString(QChar(0xDC00)) + QStringLiteral("x")}})),
              QList<MentionSpan>{});
}

TEST(MentionIdsTest, ReadTheRawValue) {
    // The text "7" and the number 7 are the same user, so three entries give two ids.
    EXPECT_EQ(mentionIds(Json{{{"uid", "7"}, {"display_name", " @Bea "}}, {{"user_id", 7}, {"name", "Other"}}, 9}),
              (QSet<qint64>{7, 9}));
    EXPECT_TRUE(mentionIds(Json()).isEmpty());
}

class MentionPushBodyTest : public LanguageRestoringTest {};

TEST_F(MentionPushBodyTest, PrefixedUnlessTheBodyAlreadySaysSo) {
    struct Case {
        const char *lang;
        QString body;
        QString expected;
    };
    // An empty body gives the phrase alone, without a colon. The check for an existing phrase
    // ignores case and is not tied to the current language: with English set, Portuguese and
    // Japanese bodies that already tell of a mention stay as they are.
    const Case cases[] = {
        {"en", "", "Mentioned you"},
        {"en", "Hello", "Mentioned you: Hello"},
        {"en", "Mentioned you in Sales", "Mentioned you in Sales"},
        {"en", "Bea MENTIONED YOU", "Bea MENTIONED YOU"},
        {"en", "Bea mencionou você", "Bea mencionou você"},
        {"en", "メンションがあります", "メンションがあります"},
        {"pt", "Oi", "Mencionou você: Oi"},
        {"ja", "", "あなたをメンションしました"},
        {"ja", "Hello", "あなたをメンションしました: Hello"},
    };
    for (const Case &c : cases) {
        // The function takes only the body, so the language of the prefix has to be set before the
        // call.
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(mentionPushBody(c.body), c.expected) << c.lang << " " << c.body.toStdString();
    }
}

} // namespace
} // namespace zelto::test
