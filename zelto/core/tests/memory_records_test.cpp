// The vault records and the link, tag and colour rules.

#include "zelto/core/api.h"
#include "zelto/core/memory_records.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

// A link's target is the text before the first "#" or "|", trimmed at both ends. Targets are
// compared without regard to case and the first spelling is kept.
TEST(MemoryRulesTest, LinksTakeEachTargetOnceWithoutSectionAndLabel) {
    struct Case {
        const char *text;
        QStringList links;
    };
    const QString long120(120, u'x');
    const QString emoji60 = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(61);  // 61 code points, 122 units
    // Inner spaces survive, so "Project  Plan" keeps both. "[[#Only section]]" has nothing before
    // the "#" and gives no link, a line break inside the brackets also gives none, and "[[a|b|c]]"
    // is cut at the first bar. With three brackets the inner pair counts.
    const Case cases[] = {
        {"[[ Project  Plan#Risks|see risks]]", {QStringLiteral("Project  Plan")}},
        {"[[A]] and [[a]] and [[ A ]]", {QStringLiteral("A")}},
        {"[[#Only section]] [[]] [[a|b|c]] [[x\ny]]", {QStringLiteral("a")}},
        {"見て [[会議メモ]] と [[Ação|ação]]", {QStringLiteral("会議メモ"), QStringLiteral("Ação")}},
        {"[[[Nested]]]", {QStringLiteral("Nested")}},
    };
    for (const Case &c : cases) EXPECT_EQ(extractMemoryLinks(QString::fromUtf8(c.text)), c.links) << c.text;
    // 120 units is the longest target accepted. One more and the link is dropped whole, not
    // shortened, since a shortened title would point at another note.
    EXPECT_EQ(extractMemoryLinks(QStringLiteral("[[") + long120 + QStringLiteral("]]")), QStringList{long120});
    EXPECT_TRUE(extractMemoryLinks(QStringLiteral("[[") + long120 + QStringLiteral("x]]")).isEmpty());
    // The limit is in UTF-16 units: 61 emoji are 122 units, too long.
    EXPECT_TRUE(extractMemoryLinks(QStringLiteral("[[") + emoji60 + QStringLiteral("]]")).isEmpty());
    // The key used for comparing trims, lowers the case and turns each run of white space into one
    // space: space, tab, space becomes a single space here.
    EXPECT_EQ(memoryKey(QStringLiteral("  Project \t Plan ")), QStringLiteral("project plan"));
    // The cut is at the first "#", so "#tion" goes with the section; the space left after "Title"
    // is trimmed.
    EXPECT_EQ(memoryLinkTarget(QStringLiteral(" Title #Sec#tion")), QStringLiteral("Title"));
}

TEST(MemoryRulesTest, TagsFollowTheGrammarInEveryScript) {
    struct Case {
        const char *text;
        QStringList tags;
    };
    // In the first row "#123" is digits only, and the other rejected ones follow a letter, "&",
    // "#", "/" or "_", so only "#A1" is left. An opening bracket may stand before a tag, and a
    // comma or closing bracket ends it. Text inside "[[ ]]" is skipped, so "#inside" is a section
    // and no tag. "_" may begin a tag, "-" may not, though "-" and "/" may follow inside.
    const Case cases[] = {
        {"#123 #A1 a#b &#x26 ##x /#y _#z", {QStringLiteral("A1")}},
        {"#日本語 と #café, (#ação) #Ação", {QStringLiteral("日本語"), QStringLiteral("café"), QStringLiteral("ação")}},
        {"see [[Page #inside]] #out #OUT #a-b/c", {QStringLiteral("out"), QStringLiteral("a-b/c")}},
        {"#_x #-no", {QStringLiteral("_x")}},
        {"end #tag\n", {QStringLiteral("tag")}},
    };
    for (const Case &c : cases) EXPECT_EQ(extractMemoryTags(QString::fromUtf8(c.text)), c.tags) << c.text;
    // A tag too long in running text is cut: of 45 letters the first 40 remain. Normalising a tag
    // list, tested below, drops such a tag instead.
    EXPECT_EQ(extractMemoryTags(QStringLiteral("#") + QString(45, u'k')), QStringList{QString(40, u'k')});
    // Digits alone are no tag, which keeps "#2026" in a text from becoming one; a single letter is
    // enough to make it valid.
    EXPECT_FALSE(isMemoryTag(QStringLiteral("2026")));
    EXPECT_TRUE(isMemoryTag(QStringLiteral("v2")));
}

// Leading "#" and outer spaces go, and inner white space becomes one hyphen. The 41-letter tag is
// dropped while the 40-letter one stays, and " ## " has nothing left. "123" is kept here, although
// the same digits in a note's text would not be picked up as a tag.
TEST(MemoryRulesTest, NormalisedTagsAreTrimmedHyphenatedAndUniqueIgnoringCase) {
    EXPECT_EQ(normalizeMemoryTags({QStringLiteral("#Idea"), QStringLiteral("idea"), QStringLiteral("two  words"),
                                   QString(41, u'a'), QString(40, u'b'), QStringLiteral(" ## "), QStringLiteral("##Ração "),
                                   QStringLiteral("ração"), QStringLiteral("123")}),
              (QStringList{QStringLiteral("Idea"), QStringLiteral("two-words"), QString(40, u'b'), QStringLiteral("Ração"),
                           QStringLiteral("123")}));
}

TEST(MemoryRulesTest, LabelColoursDependOnTheLowerCaseLabelOnly) {
    // The empty label has a fixed colour outside the palette of eight.
    EXPECT_EQ(memoryColorFor(QString()), 0xFF64748Bu);
    // "a" hashes to 97, 97 % 8 = 1: emerald.
    EXPECT_EQ(memoryColorFor(QStringLiteral("a")), 0xFF059669u);
    EXPECT_EQ(memoryColorFor(QStringLiteral("Plano")), memoryColorFor(QStringLiteral("PLANO")));
    // Long labels stay within 31 bits while hashing (no overflow to a wrong index).
    const QString longLabel(5000, u'z');
    // Repeats the hash independently: times 31 plus the character, reduced modulo 2^31 at each
    // step. h stays below 2^31, so the product stays far within 64 bits. A hash that ran into
    // negative numbers would give a different index or none.
    quint64 h = 0;
    for (int i = 0; i < 5000; ++i) h = (h * 31 + 'z') % (quint64(1) << 31);
    const quint32 palette[] = {0xFF0D6EFD, 0xFF059669, 0xFFB45309, 0xFF7C3AED, 0xFFDB2777, 0xFF0891B2, 0xFFDC2626, 0xFF4D7C0F};
    EXPECT_EQ(memoryColorFor(longLabel), palette[h % 8]);
    // A single space is not trimmed to the empty label: its code 32 gives 32 % 8 = 0, the first
    // palette colour.
    EXPECT_EQ(memoryColorFor(QStringLiteral(" ")), palette[32 % 8]);
}

TEST(MemoryRecordsTest, NotesReadTolerantlyAndRoundTrip) {
    // Ids may come as strings or numbers, and both are read. The reply has no "links", so they are
    // taken from the body, and no "can_edit", which leaves a personal note editable.
    const Json full = Json::parse(R"({"id":"12","title":"  Plano ","body":"Ver [[Orçamento]] #ideia","tags":["#Ideia","Q1"],
        "updated_at":"2026-03-01 10:00:00","updated_by_name":"Rui","source_label":" chat ","folder_id":3,
        "source_conversation_id":5,"source_message_id":"9"})");
    const MemoryNote n = MemoryNote::fromJson(full, MemoryVault::personal);
    EXPECT_EQ(n.id, 12);
    EXPECT_EQ(n.title, QStringLiteral("Plano"));
    EXPECT_TRUE(n.full);
    EXPECT_EQ(n.tags, (QStringList{QStringLiteral("Ideia"), QStringLiteral("Q1")}));
    EXPECT_EQ(n.links, QStringList{QString::fromUtf8("Orçamento")});
    // Only the title is trimmed; the source label keeps its spaces.
    EXPECT_EQ(n.sourceLabel, QStringLiteral(" chat "));
    EXPECT_EQ(n.sourceMessageId, 9);
    EXPECT_TRUE(n.canEdit);
    EXPECT_EQ(n.ref(), QStringLiteral("personal:12"));
    // Notes are written with toJson and read back with fromJson, so a field that one side forgets
    // breaks this comparison.
    EXPECT_EQ(MemoryNote::fromJson(n.toJson(), MemoryVault::personal), n);

    // An empty body is still the whole text: tags come from the excerpt, no links.
    const MemoryNote empty = MemoryNote::fromJson(Json::parse(R"({"id":2,"body":"","excerpt":"#x [[L]]"})"), MemoryVault::company);
    // What makes a note full is that "body" is present, not that it has text. An emptied note
    // would otherwise look like one still to be fetched.
    EXPECT_TRUE(empty.full);
    EXPECT_TRUE(empty.body.isEmpty());
    EXPECT_EQ(empty.tags, QStringList{QStringLiteral("x")});
    EXPECT_TRUE(empty.links.isEmpty());
    EXPECT_FALSE(empty.canEdit) << "company notes without can_edit are read-only";
    // Without "body" the note is only an excerpt. The "links" list it brings is used in place of
    // the "[[L]]" in the excerpt: " A " is trimmed, the empty entry is dropped and the number 1
    // becomes "1".
    const MemoryNote excerpt = MemoryNote::fromJson(Json::parse(R"({"id":3,"excerpt":"[[L]] #日本","links":[" A ","",1]})"),
                                                    MemoryVault::company);
    EXPECT_FALSE(excerpt.full);
    EXPECT_EQ(excerpt.links, (QStringList{QStringLiteral("A"), QStringLiteral("1")}));
    EXPECT_EQ(MemoryNote::fromJson(excerpt.toJson(), MemoryVault::company), excerpt);
    // Not a map at all: every field has its default.
    EXPECT_EQ(MemoryNote::fromJson(Json("x"), MemoryVault::personal).id, 0);
}

TEST(MemoryRecordsTest, FoldersAndSuggestionsReadTheirDefaults) {
    // The two rights have opposite defaults: a folder without "can_read" can be read, one without
    // "can_edit" cannot be changed. The count is accepted as a string.
    const MemoryFolder open = MemoryFolder::fromJson(Json::parse(R"({"id":4,"name":"Vendas","note_count":"7"})"));
    EXPECT_TRUE(open.canRead);
    EXPECT_FALSE(open.canEdit);
    EXPECT_EQ(open.noteCount, 7);
    // The string "0" counts as false, although it is not an empty string.
    EXPECT_FALSE(MemoryFolder::fromJson(Json::parse(R"({"id":4,"can_read":"0"})")).canRead);
    EXPECT_EQ(MemoryFolder::fromJson(open.toJson()), open);
    // Unlike a note, a suggestion takes tags only from its list, where "a" and "A" are one tag.
    const MemorySuggestion s =
        MemorySuggestion::fromJson(Json::parse(R"({"id":1,"vault":"company","title":" T ","body":"#b","tags":["a","A"]})"));
    EXPECT_EQ(s.vault, MemoryVault::company);
    EXPECT_EQ(s.title, QStringLiteral("T"));
    EXPECT_EQ(s.tags, QStringList{QStringLiteral("a")}) << "no tags from the body";
    // Vault names are matched by exact case; one that does not match falls back to personal.
    EXPECT_EQ(MemoryVaultName::parse(Json("Company")), MemoryVault::personal);
}

TEST(MemoryRecordsTest, VaultStateLookUps) {
    const auto note = [](qint64 id, const char *title, QStringList tags, QStringList links = {}) {
        MemoryNote n;
        n.id = id;
        n.title = QString::fromUtf8(title);
        n.tags = std::move(tags);
        n.links = std::move(links);
        return n;
    };
    MemoryVaultState s = MemoryVaultState::empty(MemoryVault::company);
    EXPECT_FALSE(s.canCreate);
    // Titles and links differ in case and spacing on purpose: note 1 links to itself as "plano
    // geral" and note 2 links to it as "PLANO geral".
    s.notes = {note(1, "Plano  Geral", {QStringLiteral("Beta"), QStringLiteral("alpha")}, {QStringLiteral("plano geral")}),
               note(2, "Outra", {QStringLiteral("beta")}, {QStringLiteral("PLANO geral")}),
               note(3, "Mais", {QStringLiteral("Alpha")}, {QStringLiteral("Outra")})};
    MemoryFolder f;
    f.id = 9;
    f.canEdit = true;
    s.folders = {f};
    // The lookup compares keys, so " plano geral" with one inner space finds "Plano  Geral" with
    // two.
    EXPECT_EQ(s.byTitle(QStringLiteral(" plano geral"))->id, 1);
    EXPECT_FALSE(s.byId(4));
    // Folder 0 stands for no folder. With canCreate off nothing may be put there, and a folder id
    // that is not in the list, such as 8, is refused too.
    EXPECT_FALSE(s.canEditFolder(0));
    EXPECT_TRUE(s.canEditFolder(9));
    EXPECT_FALSE(s.canEditFolder(8));
    const QList<MemoryNote> back = s.backlinksOf(s.notes.front());
    ASSERT_EQ(back.size(), 1) << "a note's link to itself is no backlink";
    EXPECT_EQ(back.front().id, 2);
    // Tags that differ only in case are listed once, in the spelling met first: note 1 gives
    // "Beta" and "alpha", so the later "beta" and "Alpha" add nothing. The order ignores case; a
    // plain comparison would put "Beta" first.
    EXPECT_EQ(s.allTags(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta")}));
    // A field not named in the change keeps its value.
    EXPECT_EQ(s.copyWith({}).folders.size(), 1);
}

TEST(MemoryRecordsTest, ErrorsMapRepliesAndFailures) {
    struct BodyCase {
        const char *reply;
        std::optional<QString> code;
    };
    // Success needs the boolean true; the number 1 is not enough. The code is read from "error" or
    // "reason", a message about an unknown action outranks the code beside it, and a code that is
    // not known becomes "failed".
    const BodyCase bodies[] = {
        {R"({"ok":true})", std::nullopt},
        {R"({"ok":1})", QStringLiteral("failed")},
        {R"({"ok":false,"error":"conflict"})", QStringLiteral("conflict")},
        {R"({"reason":"locked"})", QStringLiteral("locked")},
        {R"({"ok":false,"error":"bad","message":"Unknown ACTION memory_list"})", QStringLiteral("unsupported")},
        {R"({"ok":false,"message":"Ação desconhecida"})", QStringLiteral("unsupported")},
        {R"({"ok":false,"error":"nope"})", QStringLiteral("failed")},
    };
    for (const BodyCase &c : bodies) {
        const auto e = MemoryError::fromBody(Json::parse(c.reply));
        EXPECT_EQ(e ? std::optional<QString>(e->code) : std::nullopt, c.code) << c.reply;
    }
    struct ApiCase {
        ApiException failure;
        const char *code;
    };
    // Status 0 means that no reply came. A known code in the body wins over the status, so a 403
    // with "locked" is not reported as "forbidden". A 404 or 501 without a code reads as a server
    // that lacks the feature, while a 400 does so only if its message speaks of an invalid action.
    const ApiCase failures[] = {
        {ApiException(0, QStringLiteral("timeout")), "network"},
        {ApiException(403, QString(), Json{{"error", "locked"}}), "locked"},
        {ApiException(403, QString(), Json{{"error", "whatever"}}), "forbidden"},
        {ApiException(403, QString(), Json::object(), std::nullopt, true), "failed"},
        {ApiException(404, QString()), "unsupported"},
        {ApiException(501, QString()), "unsupported"},
        {ApiException(400, QStringLiteral("invalid action")), "unsupported"},
        {ApiException(400, QStringLiteral("bad title")), "failed"},
        {ApiException(500, QString(), Json{{"reason", "too_large"}}), "too_large"},
    };
    for (const ApiCase &c : failures)
        EXPECT_EQ(MemoryError::fromApi(std::make_exception_ptr(c.failure)).code, QLatin1String(c.code)) << c.failure.status;
    // A MemoryError passes through with its code intact, so checks made before sending and server
    // failures can share one path. Other exceptions become "failed".
    EXPECT_EQ(MemoryError::fromApi(std::make_exception_ptr(MemoryError(QStringLiteral("title_taken")))).code,
              QStringLiteral("title_taken"));
    EXPECT_EQ(MemoryError::fromApi(std::make_exception_ptr(std::runtime_error("x"))).code, QStringLiteral("failed"));
    // An unknown code still gets a text to show, the one for "failed".
    EXPECT_EQ(MemoryError(QStringLiteral("zzz")).message(), MemoryError(QStringLiteral("failed")).message());
}

} // namespace
} // namespace zelto
