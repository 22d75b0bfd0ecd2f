// The wiki's records read from answers with missing and mistyped members,
// the language normaliser, the texts of every language, the fold and the hash.

#include "orvane_wiki/controller.h"
#include "orvane_wiki/model.h"
#include "orvane_wiki/strings.h"

#include <gtest/gtest.h>

namespace orvane_wiki {
namespace {

// Checks the wiki's records, language normaliser, string tables, fold, hash and local search as
// plain values, with no server and no widget. JSON text goes through parsed() into the fromJson
// readers, and the fields that come out are compared with the defaults that missing or mistyped
// members must give. The remaining tests call the functions directly, mostly over small tables of
// input and expected output, and name the failing row in the message. The tests share no state, so
// their order does not matter.
Json parsed(const char *text) { return Json::parse(text); }

TEST(WikiRecordsTest, CardsReadTolerantly) {
    const WikiTopicCard card = WikiTopicCard::fromJson(parsed(R"({
        "slug": 12, "title": "Chats", "summary": null, "tab": "", "roles": ["operator", 7, null],
        "platforms": "desktop", "thumb": "http://x/a.png", "snippet": 5, "updated_at": "2024-05-01T10:00:00"})"));
    EXPECT_EQ(card.slug, "12") << "a number gives its decimal text";
    EXPECT_EQ(card.summary, "");
    EXPECT_EQ(card.tab, "screens") << "an empty tab is the screens tab";
    // A null inside the list becomes the text "null" and keeps its place, whereas the null summary
    // above reads as an empty text: list elements and single members are converted by different
    // rules.
    EXPECT_EQ(card.roles, (QStringList{"operator", "7", "null"}));
    EXPECT_TRUE(card.platforms.isEmpty()) << "not a list";
    EXPECT_FALSE(card.thumb) << "only https thumbnails";
    EXPECT_FALSE(card.snippet) << "only a text";
    EXPECT_EQ(WikiTopicCard::fromJson(parsed(R"({"thumb": "https://h/t.png"})")).thumb, "https://h/t.png");
    EXPECT_EQ(WikiTopicCard::fromJson(parsed("[1, 2]")).tab, "screens") << "not an object: an empty card";
}

TEST(WikiRecordsTest, BlocksTakeOnlyIntegerLevelsAndNumbers) {
    struct Case {
        const char *json;
        int level;
        std::optional<qint64> number;
    };
    // 3.0 is a floating point number to the parser although its value is whole, so the level falls
    // back to 2 just as for the quoted "3". The two list rows carry no level and show the same
    // default.
    const Case cases[] = {
        {R"({"t": "h", "l": 3})", 3, {}},
        {R"({"t": "h", "l": "3"})", 2, {}},
        {R"({"t": "h", "l": 3.0})", 2, {}},
        {R"({"t": "li", "n": 4})", 2, 4},
        {R"({"t": "li", "n": "4"})", 2, {}},
    };
    for (const Case &c : cases) {
        const WikiBlock b = WikiBlock::fromJson(parsed(c.json));
        EXPECT_EQ(b.level, c.level) << c.json;
        EXPECT_EQ(b.number, c.number) << c.json;
    }
    // Six entries go in and five come out, since only the bare 3 is not an object. images() then
    // keeps two addresses: the image without a source adds nothing, and the "weird" block is left
    // out although it has one.
    const WikiTopic topic = WikiTopic::fromJson(parsed(R"({"slug": "s", "title": "T", "blocks": [
        {"t": "img", "src": "https://h/1.png"}, {"t": "p", "text": "x"}, 3, {"t": "img"},
        {"t": "img", "src": "https://h/2.png"}, {"t": "weird", "src": "https://h/3.png"}]})"));
    EXPECT_EQ(topic.card.title, "T");
    EXPECT_EQ(topic.blocks.size(), 5) << "the number among the blocks is skipped";
    EXPECT_EQ(topic.images(), (QStringList{"https://h/1.png", "https://h/2.png"}));
    EXPECT_TRUE(WikiTopic::fromJson(parsed(R"({"slug": "s"})")).blocks.isEmpty());
}

TEST(WikiRecordsTest, IndexReadsFacetsNewsAndTolerantLists) {
    const WikiIndex index = WikiIndex::fromJson(parsed(R"({
        "lang_fallback": true,
        "topics": [{"slug": "a", "tab": "start"}, 5, {"slug": "b"}, {"slug": "c", "tab": "faq"}],
        "news": [{"version": "2.1", "date": "2026-01-02", "items": [{"type": "new", "text": "x", "image": "https://i"},
                                                                   {"type": "fixed", "text": "y", "image": 3}]},
                 {"version": 2.0, "items": {}}],
        "facets": {"screens": [{"id": "chats", "label": "Chats"}, {"id": "calls", "label": 9}],
                   "roles": ["operator"], "platforms": ["desktop", "web"]}})"));
    EXPECT_TRUE(index.langFallback);
    ASSERT_EQ(index.topics.size(), 3);
    EXPECT_EQ(index.countFor("start"), 1);
    // Topic b names no tab and so counts under screens by the default. The bare 5 in the list is
    // dropped before counting, which leaves three topics.
    EXPECT_EQ(index.countFor("screens"), 1);
    EXPECT_EQ(index.countFor("news"), 2) << "releases, not their items";
    EXPECT_EQ(index.countFor("problems"), 0);
    ASSERT_EQ(index.news.size(), 2);
    EXPECT_EQ(index.news[0].items[0].image, "https://i");
    EXPECT_FALSE(index.news[0].items[1].image);
    // The version is a JSON number here, and its decimal text must keep the ".0". An items member
    // that is an object instead of a list gives a release without items, not a lost release.
    EXPECT_EQ(index.news[1].version, "2.0");
    EXPECT_TRUE(index.news[1].items.isEmpty());
    ASSERT_EQ(index.screens.size(), 2);
    EXPECT_EQ(index.screens[0].label, "Chats");
    EXPECT_FALSE(index.screens[1].label);
    EXPECT_EQ(index.platforms, (QStringList{"desktop", "web"}));

    // Only a real JSON true sets the fallback flag: the text "true" and the number 1 both leave it
    // off. An object in place of the topics list and a list in place of the whole answer read as
    // an empty index.
    for (const char *odd : {R"({"lang_fallback": "true", "topics": {"a": 1}, "facets": []})", R"({"lang_fallback": 1})", "[]"}) {
        const WikiIndex empty = WikiIndex::fromJson(parsed(odd));
        EXPECT_FALSE(empty.langFallback) << odd;
        EXPECT_TRUE(empty.isEmpty()) << odd;
        EXPECT_TRUE(empty.roles.isEmpty()) << odd;
    }
}

TEST(WikiRecordsTest, FilterTestOfCards) {
    WikiTopicCard card;
    card.tab = "faq";
    card.topic = "chats";
    card.roles = {"operator"};
    card.platforms = {};
    struct Case {
        QString platform, role;
        std::optional<QString> tab;
        QString topic;
        bool match;
    };
    // An empty filter value restricts nothing, and for the tab both a missing value and an empty
    // text mean that. The "ios" row matches because the card lists no platforms, while "admin"
    // fails because its roles list is filled and lacks it.
    const Case cases[] = {
        {"", "", std::nullopt, "", true},   {"", "", QString("faq"), "", true},   {"", "", QString(""), "", true},
        {"", "", QString("start"), "", false}, {"", "", std::nullopt, "calls", false}, {"", "operator", std::nullopt, "chats", true},
        {"", "admin", std::nullopt, "", false}, {"ios", "", std::nullopt, "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(card.matches(c.platform, c.role, c.tab, c.topic), c.match)
            << c.platform.toStdString() << "/" << c.role.toStdString() << "/" << c.tab.value_or("-").toStdString() << "/"
            << c.topic.toStdString();
    card.roles.clear();
    EXPECT_TRUE(card.matches("", "admin", std::nullopt, "")) << "no roles: every role";
}

TEST(WikiRecordsTest, LanguageCodesNormalise) {
    // The code is trimmed, lowercased and cut at "-" or "_" before aliases apply, so "fil-PH"
    // first becomes "fil" and then "tl". A missing code and an empty one both give an empty text,
    // which leaves the choice of a default to the caller.
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {QString("pt-BR"), "pt"}, {QString("zh_CN"), "zh"}, {QString("JP"), "ja"}, {QString("fil-PH"), "tl"},
        {QString("vn"), "vn"},    {QString(" En "), "en"},  {std::nullopt, ""},     {QString(""), ""},
    };
    for (const auto &[code, want] : cases) EXPECT_EQ(normalizeLang(code), want) << code.value_or("(none)").toStdString();
}

TEST(WikiStringsTest, EveryKeyInEveryLanguage) {
    const QStringList keys = {"screen", "tile_sub", "tab_start", "tab_screens", "tab_faq", "tab_problems", "tab_news",
                              "search", "filter_screen", "filter_role", "filter_platform", "all", "clear",
                              "role_operator", "role_manager", "role_admin", "platform_android", "platform_ios",
                              "platform_desktop", "platform_web", "empty", "no_results", "results", "offline", "error",
                              "retry", "updated", "lang_fallback", "close", "news_new", "news_improved", "news_fixed",
                              "version"};
    // Pins the length of the list above, so a key dropped from it by accident fails here instead
    // of quietly going unchecked in the loop.
    ASSERT_EQ(keys.size(), 33);
    EXPECT_EQ(wikiUiLanguages(), (QStringList{"ja", "pt", "en", "tl", "zh", "vi", "es"}));
    for (const QString &lang : wikiUiLanguages()) {
        const WikiStrings s(lang);
        EXPECT_EQ(s.lang(), lang);
        // t() hands back the key itself when it finds no text, so a result equal to the key means
        // a gap in the table.
        for (const QString &key : keys) EXPECT_NE(s.t(key), key) << lang.toStdString() << " " << key.toStdString();
    }
    // A sample per language, so a shifted column shows.
    const std::pair<const char *, const char *> samples[] = {
        {"ja", "再試行"}, {"pt", "Tentar de novo"}, {"en", "Try again"}, {"tl", "Subukan ulit"},
        {"zh", "重试"},   {"vi", "Thử lại"},        {"es", "Reintentar"},
    };
    for (const auto &[lang, retry] : samples) EXPECT_EQ(WikiStrings(lang).t("retry"), QString::fromUtf8(retry)) << lang;
}

TEST(WikiStringsTest, LanguagesFallBackAndPlaceholdersFill) {
    EXPECT_EQ(WikiStrings("pt-BR").lang(), "pt");
    EXPECT_EQ(WikiStrings("fil").lang(), "tl");
    // Korean has no table and ends in Japanese, not in English.
    EXPECT_EQ(WikiStrings("ko").lang(), "ja");
    const WikiStrings en("en");
    EXPECT_EQ(en.t("results", {{"n", "3"}}), "3 result(s)");
    EXPECT_EQ(en.t("no_results", {{"q", "x"}}), "Nothing found for \"x\".");
    EXPECT_EQ(WikiStrings("ja").t("no_results", {{"q", "x"}}), QString::fromUtf8("「x」に一致する項目はありません。"));
    EXPECT_EQ(en.t("news_other"), "news_other") << "a key no table has";
    EXPECT_EQ(en.t("retry", {{"q", "x"}}), "Try again") << "no such placeholder";
    EXPECT_EQ(en.tab("faq"), "FAQ");
    EXPECT_EQ(en.t("role_supervisor"), "role_supervisor");
}

TEST(WikiSearchTest, FoldAndHashTables) {
    // Full-width letters become plain lowercase ones, katakana becomes hiragana, and runs of
    // blanks, the ideographic space included, shrink to one and vanish at the ends. Accents go
    // from "ã", "á" and "ç" but stay on "ì", so the fold does not strip every accent. The emoji
    // must come through whole.
    const std::pair<const char *, const char *> folds[] = {
        {"ＡＢＣ", "abc"}, {"abc", "abc"}, {"カ", "か"}, {"São", "sao"}, {"ì", "ì"},
        {"  Olá\u3000\t MUNDO  ", "ola mundo"}, {"ÇÃO", "cao"}, {"ヴ", "ゔ"}, {"😀x", "😀x"},
    };
    for (const auto &[in, out] : folds) EXPECT_EQ(wikiFold(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // The exact digits are pinned because cached images are stored under wikiHash of their
    // address: a changed result would no longer find the files already on disk.
    const std::pair<const char *, const char *> hashes[] = {
        {"abc", "1a47e90bfd33f5d0"},
        {"", "811c9dc5050c5d1f"},
    };
    for (const auto &[in, out] : hashes) EXPECT_EQ(wikiHash(QString::fromUtf8(in)), out) << in;
    EXPECT_EQ(wikiHash("https://x/é").size(), 16);
}

TEST(WikiSearchTest, LocalSearchNeedsEveryTermAndRanksTitlesFirst) {
    auto card = [](const char *slug, const char *title, const char *summary, const char *screen, const char *tab = "faq") {
        WikiTopicCard c;
        c.slug = slug;
        c.title = QString::fromUtf8(title);
        c.summary = QString::fromUtf8(summary);
        c.screen = QString::fromUtf8(screen);
        c.tab = tab;
        return c;
    };
    // A term scores 10 in the title and 3 in the summary or the screen name, and the sums set the
    // order: b and e reach 20, c 13 and a 6. Card d lacks "room" and drops out altogether, however
    // well "chat" fits. The tie between b and e keeps the order of the list.
    QList<WikiTopicCard> cards = {
        card("a", "Sending files", "in a chat room", ""),          // chat 3 + room 3
        card("b", "Chat room", "the conversation", ""),            // 10 + 10
        card("c", "Chat list", "", "room screen"),                 // 10 + 3
        card("d", "Chat", "nothing else", ""),                     // room missing
        card("e", "ＣＨＡＴ ルーム room", "", "", "start"),          // 10 + 10
    };
    // Set only on card c: the first search passes no role and still finds it, the second asks for
    // operator and loses it. The other cards have no roles and pass either way.
    cards[2].roles = {"admin"};
    QStringList slugs;
    for (const WikiTopicCard &c : localSearch(cards, " chat  ROOM ", "", "", "")) slugs << c.slug;
    EXPECT_EQ(slugs, (QStringList{"b", "e", "c", "a"}));
    slugs.clear();
    for (const WikiTopicCard &c : localSearch(cards, "chat room", "", "operator", "")) slugs << c.slug;
    EXPECT_EQ(slugs, (QStringList{"b", "e", "a"})) << "the role filter leaves the admin card out";
    // A query of blanks folds to no terms at all and must find nothing, not every card.
    EXPECT_TRUE(localSearch(cards, "   ", "", "", "").isEmpty());
    EXPECT_EQ(localSearch(cards, "るーむ", "", "", "").size(), 1) << "katakana folds to hiragana";
}

} // namespace
} // namespace orvane_wiki
