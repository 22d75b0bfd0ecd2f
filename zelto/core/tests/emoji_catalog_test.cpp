/*
 * Tests a process-wide emoji catalogue: loading it from a JSON asset, ranked search that ignores
 * case and accents, and the recent and favourite lists kept in the preferences. The fixture resets
 * the catalogue around each test and points the preferences at a file in a temporary directory, so
 * tests neither see each other's state nor touch real settings. A typical test writes an asset,
 * sets its path, awaits the load and then queries; the last one loads without setting a path and
 * checks the shipped data.
 */
#include "zelto/core/emoji_catalog.h"

#include "zelto/l10n/tests/language_fixture.h"

#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using testing_support::await;

EmojiCatalog &catalog() { return EmojiCatalog::I(); }

// Keeps the order of the list, so comparing the result checks the ranking as well as the matches.
QStringList emojiOf(const QList<EmojiEntry> &list) {
    QStringList out;
    for (const EmojiEntry &e : list) out << e.emoji;
    return out;
}

// Log lines of one category, caught while the test runs.
QStringList *caughtEmojiLog = nullptr;
// qInstallMessageHandler takes a plain function, which cannot capture, so the list is reached
// through the global pointer. While installed, it drops messages of other categories; the test has
// to put the previous handler back.
void catchEmojiLog(QtMsgType, const QMessageLogContext &context, const QString &message) {
    if (caughtEmojiLog && context.category && QLatin1String(context.category) == QLatin1String("zelto-emoji"))
        *caughtEmojiLog << QStringLiteral("zelto-emoji: ") + message;
}

class EmojiCatalogTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        catalog().resetForTesting();
    }
    void TearDown() override {
        // The reset comes while the preferences still point at the temporary file, before they are
        // switched back.
        catalog().resetForTesting();
        platform::Preferences::useFile(QString());
        LanguageRestoringTest::TearDown();
    }
    // Loads an asset of these bytes.
    void loadAsset(const QByteArray &bytes) {
        const QString path = dir.filePath(QStringLiteral("emoji.json"));
        QFile f(path);
        // A failed assertion leaves only this helper; the calling test goes on without a load.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing flushes the bytes, so the load reads the complete asset.
        f.close();
        catalog().setAssetPathForTesting(path);
        await(catalog().load());
    }
    QTemporaryDir dir;
};

// In each language '|' separates the name from further search words: "cat face|kitty" is named
// "cat face" and also found by "kitty". The first three entries stand in reverse order of their
// rank for "gato", so plain file order would fail the ranking test. The dog appears in both
// categories to test repeated characters.
const QByteArray kSmallAsset = R"({"categories":[
  {"id":"animals","emoji":[
    ["🐈",{"pt":"sapato|rapagatos","en":"shoe"}],
    ["🐱",{"pt":"rosto|cara de gato","ja":"ねこ","en":"cat face|kitty"}],
    ["🐯",{"pt":"Gáto|felino","ja":"とら","en":"tiger"}],
    ["🐶",{"en":"dog|puppy","ja":"いぬ"}]]},
  {"id":"food","emoji":[["🍎",{"pt":"maçã|fruta","en":"apple"}],["🐶",{"en":"dog again"}]]}]})";

TEST_F(EmojiCatalogTest, FoldsCaseAndLatinAccents) {
    // Accents are removed where a letter splits into a base and a mark. Ł and Æ have no such split
    // in Unicode, so they are only lower-cased, and kana stays as it is.
    const std::pair<const char *, const char *> cases[] = {
        {"Gato", "gato"}, {"GÁTO", "gato"}, {"Ação Ñandú", "acao nandu"}, {"ÿý Öü", "yy ou"}, {"ねこ ŁÆ", "ねこ łæ"}, {"", ""}};
    for (const auto &[text, folded] : cases) EXPECT_EQ(EmojiCatalog::fold(QString::fromUtf8(text)), QString::fromUtf8(folded)) << text;
}

TEST_F(EmojiCatalogTest, RanksNamesThenWordsThenAnyMatch) {
    AppLang::code().set("pt");
    loadAsset(kSmallAsset);
    ASSERT_TRUE(catalog().loaded());
    EXPECT_EQ(catalog().categories().size(), 2);
    // All four spellings reduce to "gato". The tiger comes first as its name matches, then the cat
    // face with "gato" as a word in "cara de gato", then the cat, where it is only found inside
    // "rapagatos".
    for (const char *query : {"Gato", "GATO", "gáto", " gato "})
        EXPECT_EQ(emojiOf(catalog().search(QString::fromUtf8(query))), (QStringList{"🐯", "🐱", "🐈"})) << query;
    EXPECT_EQ(emojiOf(catalog().search("fel")), (QStringList{"🐯"}));
    EXPECT_EQ(emojiOf(catalog().search("de gato")), (QStringList{"🐱"})) << "a query with a blank matches within a part";
    // A query of blanks gives nothing, rather than matching each entry.
    EXPECT_TRUE(catalog().search("   ").isEmpty());
    EXPECT_TRUE(catalog().search("zebra").isEmpty());

    AppLang::code().set("ja");
    EXPECT_EQ(emojiOf(catalog().search("kit")), (QStringList{"🐱"})) << "English is always searched";
    EXPECT_EQ(emojiOf(catalog().search("いぬ")), (QStringList{"🐶"}));
    // Search returns both entries of the repeated dog, whereas entry() below knows a single one
    // per character.
    EXPECT_EQ(emojiOf(catalog().search("dog")), (QStringList{"🐶", "🐶"}));

    // The index keeps the last entry of a repeated character.
    ASSERT_TRUE(catalog().entry("🐶"));
    EXPECT_EQ(catalog().entry("🐶")->name("en"), "dog again");
    EXPECT_FALSE(catalog().entry("🦄"));
    const EmojiEntry tiger = *catalog().entry("🐯");
    // The name keeps its accent; folding serves the search only.
    EXPECT_EQ(tiger.name("pt"), "Gáto");
    EXPECT_EQ(tiger.name("vi"), "tiger") << "another language gives the English name";
    // This entry has no Japanese names, so the English one is used even though Japanese is the
    // current language.
    EXPECT_EQ(catalog().entry("🐈")->name("ja"), "shoe");
    EXPECT_EQ(catalog().entry("🍎")->name("vi"), "apple");
}

TEST_F(EmojiCatalogTest, ResultsAreCapped) {
    QByteArray many = R"({"categories":[{"id":"x","emoji":[)";
    // Builds e0 to e149, all with the same name and so of equal rank; only the cap and the file
    // order decide what is returned.
    for (int i = 0; i < 150; ++i) many += (i ? "," : "") + QByteArray(R"(["e)") + QByteArray::number(i) + R"(",{"en":"star"}])";
    many += "]}]}";
    loadAsset(many);
    const auto found = catalog().search("st");
    ASSERT_EQ(found.size(), EmojiCatalog::kMaxResults);
    EXPECT_EQ(found.first().emoji, "e0");
    // e0 to e119 makes 120 results: the cap cuts the tail and keeps the file order among equals.
    EXPECT_EQ(found.last().emoji, "e119");
}

TEST_F(EmojiCatalogTest, RecentAndFavouritesLiveInThePreferences) {
    // Stored before the load, so the check below shows that an earlier session's list is picked
    // up.
    platform::Preferences::I().setStringList("emoji_recent_v1", {"🐱", "🐶"});
    loadAsset(kSmallAsset);
    EXPECT_EQ(catalog().recent(), (QStringList{"🐱", "🐶"}));
    EXPECT_TRUE(catalog().favorites().isEmpty());

    int notified = 0;
    const auto sub = catalog().changes().listen([&](std::uint64_t) { ++notified; });
    await(catalog().markUsed("🐶"));
    EXPECT_EQ(catalog().recent(), (QStringList{"🐶", "🐱"})) << "moved to the front, not repeated";
    for (int i = 0; i < 40; ++i) await(catalog().markUsed(QStringLiteral("e%1").arg(i)));
    EXPECT_EQ(catalog().recent().size(), EmojiCatalog::kMaxRecent);
    EXPECT_EQ(catalog().recent().first(), "e39");
    // Newest first, e39 down to e4 makes 36 entries; the two animals and e0 to e3 have dropped off
    // the end.
    EXPECT_EQ(catalog().recent().last(), "e4");
    EXPECT_EQ(platform::Preferences::I().getStringList("emoji_recent_v1"), catalog().recent());

    // The result is the new state: true when added, false when removed. Adding the cat, adding the
    // dog, then removing and adding the cat again leaves dog, cat.
    EXPECT_TRUE(await(catalog().toggleFavorite("🐱")));
    EXPECT_TRUE(await(catalog().toggleFavorite("🐶")));
    EXPECT_FALSE(await(catalog().toggleFavorite("🐱")));
    EXPECT_TRUE(await(catalog().toggleFavorite("🐱")));
    EXPECT_EQ(catalog().favorites(), (QStringList{"🐶", "🐱"})) << "toggled twice, a favourite moves to the end";
    EXPECT_TRUE(await(catalog().toggleFavorite("🍎")));
    EXPECT_FALSE(await(catalog().toggleFavorite("🍎")));
    EXPECT_EQ(catalog().favorites(), (QStringList{"🐶", "🐱"}));
    EXPECT_EQ(platform::Preferences::I().getStringList("emoji_favorites_v1"), catalog().favorites());
    // One notice per change: the first markUsed, the 40 in the loop and the six toggles. The load
    // came before the subscription and is not counted.
    EXPECT_EQ(notified, 1 + 40 + 6);
}

TEST_F(EmojiCatalogTest, OneSharedLoad) {
    const QString path = dir.filePath(QStringLiteral("emoji.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kSmallAsset);
    f.close();
    catalog().setAssetPathForTesting(path);
    int notified = 0;
    const auto sub = catalog().changes().listen([&](std::uint64_t) { ++notified; });
    auto first = testing_support::start(catalog().load());
    // Started without waiting for the first. The single notice expected below shows that both
    // calls shared one load.
    auto second = testing_support::start(catalog().load());
    // (A small asset may already be parsed here: a finished worker resumes the load at once.)
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(catalog().loaded());
    EXPECT_EQ(notified, 1);
    // With the asset gone, a later load can succeed only by using what is already in memory.
    QFile::remove(path);
    auto later = testing_support::start(catalog().load());
    EXPECT_TRUE(later.done()) << "a load after the first one returns at once";
    EXPECT_EQ(catalog().categories().size(), 2);
}

TEST_F(EmojiCatalogTest, ABrokenAssetGivesAnEmptyCatalogueAndOneLogLine) {
    // Each asset is wrong at a different level, from text that is not JSON down to a name that is
    // a number. A single bad entry empties the whole catalogue instead of being skipped.
    const QByteArray broken[] = {
        "not json", "[]", R"({"cats":[]})", R"({"categories":{}})", R"({"categories":[{"id":1,"emoji":[]}]})",
        R"({"categories":[{"id":"x","emoji":[["a"]]}]})", R"({"categories":[{"id":"x","emoji":[["a",{"en":3}]]}]})",
        R"({"categories":[{"id":"x","emoji":[[5,{"en":"five"}]]}]})",
    };
    QStringList lines;
    caughtEmojiLog = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(catchEmojiLog);
    for (const QByteArray &bytes : broken) {
        lines.clear();
        catalog().resetForTesting();
        // Set after the reset and before the load, so the list has to be read even when parsing
        // the asset fails.
        platform::Preferences::I().setStringList("emoji_favorites_v1", {"🐱"});
        loadAsset(bytes);
        EXPECT_TRUE(catalog().loaded()) << bytes.constData();
        EXPECT_TRUE(catalog().categories().isEmpty()) << bytes.constData();
        EXPECT_TRUE(catalog().search("a").isEmpty());
        EXPECT_EQ(catalog().favorites(), QStringList{"🐱"}) << "the user's lists still load";
        EXPECT_EQ(lines.size(), 1) << bytes.constData();
    }
    lines.clear();
    catalog().resetForTesting();
    // A file that cannot be opened must be reported like a broken one, with one line.
    catalog().setAssetPathForTesting(dir.filePath(QStringLiteral("missing.json")));
    await(catalog().load());
    EXPECT_EQ(lines.size(), 1);
    qInstallMessageHandler(previous);
    caughtEmojiLog = nullptr;
    // The fatal assertion waits until the handler and the pointer are restored; returning earlier
    // would leave the pointer aimed at the destroyed local list.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("zelto-emoji: "));
}

TEST_F(EmojiCatalogTest, TheShippedCatalogueHasNamesInThreeLanguages) {
    AppLang::code().set("en");
    // No path was set after the reset, so this loads the catalogue's own asset.
    await(catalog().load());
    int entries = 0;
    for (const EmojiCategory &c : catalog().categories())
        for (const EmojiEntry &e : c.emoji) {
            ++entries;
            for (const char *lang : {"pt", "ja", "en"})
                EXPECT_FALSE(e.names.value(QString::fromLatin1(lang)).isEmpty()) << e.emoji.toStdString() << " " << lang;
        }
    EXPECT_GE(entries, 300);
    EXPECT_FALSE(catalog().search("cat").isEmpty());
    // The current language is English, yet Japanese and Portuguese words are found, so the search
    // is not limited to the language in use.
    EXPECT_FALSE(catalog().search("ネコ").isEmpty());
    EXPECT_FALSE(catalog().search("gato").isEmpty());
    EXPECT_EQ(catalog().search("grinning").first().name("en"), "grinning face");
}

} // namespace
} // namespace zelto::test
