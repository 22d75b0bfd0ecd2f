// Checks over the generated tables: a translation that drops, adds or renames
// a placeholder would show a raw "%1$s" or lose a value on screen.

#include "zelto/l10n/text_tables.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

namespace tb = zelto::l10n::tables;

// The placeholders of `text`, sorted: printf-style ones ("%1$s", "%d", "%%")
// and named ones ("{n}", "{0}", "{parts}").
QStringList tablePlaceholdersOf(const char *text) {
    // Takes an optional position, flags, width and precision before the conversion letter, or a
    // word in braces. "%%" matches as well, because "%" is among the conversions, so a lost
    // percent sign is noticed too.
    static const QRegularExpression re(
        QStringLiteral("%(?:\\d+\\$)?[-#+ 0,(]*\\d*(?:\\.\\d+)?[sdfx%]|\\{[A-Za-z0-9_]+\\}"));
    QStringList out;
    auto it = re.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) out << it.next().captured(0);
    // Sorting makes word order irrelevant while repeats still count: "{1} / {0}" equals "{0} of
    // {1}", but a text using "{0}" twice does not.
    out.sort();
    return out;
}

// Compares each filled cell of a table with its reference text. Null cells are skipped because
// this kind of table may have gaps; the layout test pins how many.
void expectKeyedTableKeepsPlaceholders(const tb::KeyedTable &t, const char *name) {
    for (int i = 0; i < t.count; ++i) {
        // The reference is the English text, else the Portuguese one.
        const char *ref = t.text[tb::En][i] ? t.text[tb::En][i] : t.text[tb::Pt][i];
        // A fatal assertion leaves only this helper, so the caller goes on to the next table. It
        // also protects the reading of `ref` below.
        ASSERT_NE(ref, nullptr) << name << " " << t.keys[i];
        const QStringList want = tablePlaceholdersOf(ref);
        for (int lang = 0; lang < tb::kLangCount; ++lang) {
            const char *text = t.text[lang][i];
            if (!text) continue;
            EXPECT_EQ(tablePlaceholdersOf(text), want) << name << " " << t.keys[i] << " column " << lang << ": " << text;
        }
    }
}

// Here the English text is itself the key, and a null cell is an error rather than a gap: each
// extra language must translate each row.
void expectEnglishKeyedKeepsPlaceholders(const tb::EnglishKeyed &t, const char *name) {
    for (int i = 0; i < t.count; ++i) {
        const QStringList want = tablePlaceholdersOf(t.en[i]);
        for (int lang = 0; lang < tb::kExtraCount; ++lang) {
            ASSERT_NE(t.text[lang][i], nullptr) << name << " " << t.en[i];
            EXPECT_EQ(tablePlaceholdersOf(t.text[lang][i]), want)
                << name << " \"" << t.en[i] << "\" column " << lang << ": " << t.text[lang][i];
        }
    }
}

TEST(TextTablesTest, EveryTranslationKeepsThePlaceholdersOfItsSource) {
    expectKeyedTableKeepsPlaceholders(tb::kSTable, "s");
    expectKeyedTableKeepsPlaceholders(tb::kWTable, "w");
    expectKeyedTableKeepsPlaceholders(tb::kCallHistoryTable, "call history");
    expectEnglishKeyedKeepsPlaceholders(tb::kTexts, "texts");
    expectEnglishKeyedKeepsPlaceholders(tb::kMolds, "templates");
    for (const tb::EnglishKeyed *g : tb::kGroups) expectEnglishKeyedKeepsPlaceholders(*g, "group");
    // The plural forms are checked apart because they sit outside the tables. A language may leave
    // a form null; one that is present must contain the count exactly once and no other
    // placeholder.
    for (int lang = 0; lang < tb::kLangCount; ++lang) {
        for (const char *form : {tb::kOutboxPending[lang].one, tb::kOutboxPending[lang].other}) {
            if (form) {
                EXPECT_EQ(tablePlaceholdersOf(form), QStringList{QStringLiteral("%1$d")}) << form;
            }
        }
    }
}

// Pins row counts and gaps, so rows lost or added when the tables are regenerated fail here.
// Intended changes to the tables need these numbers updated with them.
TEST(TextTablesTest, SizesAndGapsAreThoseOfTheLayout) {
    EXPECT_EQ(tb::kSTable.count, 638);
    EXPECT_EQ(tb::kWTable.count, 318);
    EXPECT_EQ(tb::kCallHistoryTable.count, 32);
    EXPECT_EQ(tb::kTexts.count, 1152);
    EXPECT_EQ(tb::kMolds.count, 112);
    const int groupSizes[tb::kGroupCount] = {8, 8, 54, 71, 15, 14, 39, 15};
    for (int g = 0; g < tb::kGroupCount; ++g) EXPECT_EQ(tb::kGroups[g]->count, groupSizes[g]) << g;
    // Returns the keys and not just a count, so that a failure names the rows without a text.
    const auto gapsOf = [](const tb::KeyedTable &t, int lang) {
        QStringList out;
        for (int i = 0; i < t.count; ++i)
            if (!t.text[lang][i]) out << QString::fromUtf8(t.keys[i]);
        return out;
    };
    for (int lang = 0; lang < tb::kLangCount; ++lang) {
        SCOPED_TRACE(lang);
        EXPECT_EQ(gapsOf(tb::kSTable, lang),
                  lang == tb::Zh ? QStringList{QStringLiteral("splash_subtitle")} : QStringList{});
        // The comparison relies on the column order: the extra languages start at `Tl` and follow
        // the base ones. Each of them lacks four texts, the base languages none.
        EXPECT_EQ(gapsOf(tb::kWTable, lang).size(), lang >= tb::Tl ? 4 : 0);
    }
}

} // namespace
