#include "zelto/l10n/extra_tr.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/text_tables.h"

#include <gtest/gtest.h>

namespace {

using zelto::AppLang;
using zelto::ExtraTr;
using zelto::MoldSet;

class ExtraTrTest : public zelto::test::LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        ExtraTr::clearMemos();
    }
    void TearDown() override {
        ExtraTr::clearMemos();
        LanguageRestoringTest::TearDown();
    }
    static QString in(const char *lang, const QString &en) {
        AppLang::code().set(QString::fromLatin1(lang));
        return ExtraTr::lookup(en);
    }
};

// The English text's entry of the text table in `column`, or empty.
QString extraTableEntry(int column, const QString &en) {
    const auto &t = zelto::l10n::tables::kTexts;
    for (int i = 0; i < t.count; ++i)
        if (en == QString::fromUtf8(t.en[i])) return QString::fromUtf8(t.text[column][i]);
    return {};
}

TEST_F(ExtraTrTest, FixedGroupsWinOverTheTextTable) {
    using namespace zelto::l10n::tables;
    // The text table holds its own wording of the self-notes title; the group's is the one shown.
    ASSERT_EQ(extraTableEntry(XTl, QStringLiteral("Me (notes)")), QStringLiteral("Ako (mga tala)"));
    EXPECT_EQ(in("tl", QStringLiteral("Me (notes)")), QStringLiteral("Ako (tala)"));
    const struct {
        const char *lang;
        const char *en;
        const char *out;
    } rows[] = {
        {"zh", "Open beside", "在旁边打开"},
        {"vi", "Drag to move this panel", "Kéo để di chuyển khung này"},
        {"es", "{a} and {b} are typing…", "{a} y {b} están escribiendo…"},
        {"tl", "Open beside", "Buksan sa tabi"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.en);
        EXPECT_EQ(in(r.lang, QString::fromUtf8(r.en)), QString::fromUtf8(r.out));
    }
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("tl")), 0);  // fixed texts never reach the memo
}

TEST_F(ExtraTrTest, TemplatesRecoverTheValuesAndReorderThem) {
    const struct {
        const char *lang;
        const char *en;
        const char *out;
    } rows[] = {
        {"es", "Delete 3 messages?", "¿Eliminar 3 mensajes?"},
        {"zh", "Delete 12 messages?", "删除12条消息？"},
        {"vi", "Page 2 of 9", "Trang 2 / 9"},
        {"zh", "Page 2 of 9", "第 2 页，共 9 页"},
        {"tl", "5 min ago", "5 min ang nakalipas"},
        {"es", "5 min ago", "hace 5 min"},
        {"zh", "3 of 10 (30%)", "10 中 3（30%）"},
        {"tl", "File too large. Video.mp4 can be up to 50 MB.",
         "Masyadong malaki ang file. Pwedeng hanggang 50 MB lang ang Video.mp4."},
        // The end of the template is the end of the text: a trailing line feed does not match.
        {"es", "Delete 3 messages?\n", "Delete 3 messages?\n"},
        // Captures span line breaks.
        {"es", "Delete 3\n4 messages?", "¿Eliminar 3\n4 mensajes?"},
        // No template: the English text comes back (and is memoised like any other result).
        {"vi", "Nothing translates this text", "Nothing translates this text"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.en);
        EXPECT_EQ(in(r.lang, QString::fromUtf8(r.en)), QString::fromUtf8(r.out));
    }
}

TEST_F(ExtraTrTest, SecondLookupIsAnsweredFromTheMemo) {
    AppLang::code().set(QStringLiteral("es"));
    EXPECT_EQ(ExtraTr::lookup(QStringLiteral("Delete 3 messages?")), QStringLiteral("¿Eliminar 3 mensajes?"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("es")), 1);
    EXPECT_EQ(zelto::tr("Apagar 3 mensagens?", "3件のメッセージを削除しますか？", "Delete 3 messages?"),
              QStringLiteral("¿Eliminar 3 mensajes?"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("es")), 1);
    // Base languages never reach the translator; other memos stay empty.
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(zelto::tr("Sim", "はい", "Yes"), QStringLiteral("Sim"));
    EXPECT_EQ(ExtraTr::lookup(QStringLiteral("Delete 4 messages?")), QStringLiteral("Delete 4 messages?"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("es")), 1);
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("pt")), 0);
    // A code outside the seven gives the English text.
    AppLang::code().set(QStringLiteral("fr"));
    EXPECT_EQ(zelto::tr("Sim", "はい", "Yes"), QStringLiteral("Yes"));
}

TEST_F(ExtraTrTest, MemoIsEmptiedWhenItWouldPassTheLimit) {
    AppLang::code().set(QStringLiteral("vi"));
    for (qsizetype i = 0; i <= ExtraTr::kMemoLimit; ++i) ExtraTr::lookup(QStringLiteral("#unknown-%1").arg(i));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("vi")), ExtraTr::kMemoLimit + 1);
    // A known result stays answered without growing the memo.
    ExtraTr::lookup(QStringLiteral("#unknown-7"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("vi")), ExtraTr::kMemoLimit + 1);
    ExtraTr::lookup(QStringLiteral("#one-more"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("vi")), 1);
    EXPECT_EQ(ExtraTr::lookup(QStringLiteral("#one-more")), QStringLiteral("#one-more"));
    EXPECT_EQ(ExtraTr::memoSize(QStringLiteral("vi")), 1);
    // The fixed texts survive the emptying.
    EXPECT_EQ(ExtraTr::lookup(QStringLiteral("Open beside")), QStringLiteral("Mở bên cạnh"));
}

TEST(MoldSetTest, PlaceholdersCapturesAndOrder) {
    const MoldSet molds({
        {QStringLiteral("{0} of {1}"), QStringLiteral("{1} / {0}")},
        {QStringLiteral("Hello {0}!"), QStringLiteral("Olá {0}!")},
        {QStringLiteral("Got {0} items"), QStringLiteral("{0} itens e {1} extras, {x}")},
        {QStringLiteral("a.b {0} (c)"), QStringLiteral("ok {0}")},
    });
    ASSERT_EQ(molds.size(), 4u);
    // Longest pattern first.
    for (std::size_t i = 1; i < molds.size(); ++i) EXPECT_GE(molds.pattern(i - 1).size(), molds.pattern(i).size());
    const struct {
        const char *en;
        std::optional<const char *> out;
    } rows[] = {
        // Lazy captures: the first placeholder takes the shortest text that still lets the rest match.
        {"3 of 10 of 12", "10 of 12 / 3"},
        {"Hello !", "Olá !"},  // an empty capture
        // A number the English template lacks keeps its placeholder, and so does a non-number.
        {"Got 5 items", "5 itens e {1} extras, {x}"},
        // Metacharacters of the English template are literal.
        {"a.b 7 (c)", "ok 7"},
        {"axb 7 (c)", std::nullopt},
        {"Hello", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.en);
        const auto got = molds.apply(QString::fromUtf8(r.en));
        if (!r.out) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, QString::fromUtf8(*r.out));
        }
    }
}

TEST(MoldSetTest, EveryLanguageCompilesAllItsTemplates) {
    for (const char *lang : {"tl", "zh", "vi", "es"}) {
        SCOPED_TRACE(lang);
        const MoldSet &set = ExtraTr::moldsOf(QString::fromLatin1(lang));
        EXPECT_EQ(set.size(), static_cast<std::size_t>(zelto::l10n::tables::kMolds.count));
        for (std::size_t i = 0; i < set.size(); ++i) {
            EXPECT_TRUE(set.pattern(i).endsWith(QLatin1String("\\z")));
            EXPECT_TRUE(QRegularExpression(set.pattern(i)).isValid()) << set.pattern(i).toStdString();
        }
        // Every English template, filled in, is recognised by some template.
        const auto &m = zelto::l10n::tables::kMolds;
        static const QRegularExpression ph(QStringLiteral("\\{\\d+\\}"));
        for (int i = 0; i < m.count; ++i) {
            const QString filled = QString::fromUtf8(m.en[i]).replace(ph, QStringLiteral("7"));
            EXPECT_TRUE(set.apply(filled).has_value()) << m.en[i];
        }
    }
    EXPECT_EQ(ExtraTr::moldsOf(QStringLiteral("pt")).size(), 0u);
}

} // namespace
