// The markdown subset of note bodies: how lines become blocks, how a line's
// text becomes runs, how links are drawn by whether their note exists, and
// what a tap on a link or a tag hands on.

#include "zelto/screens/memory/memory_markdown.h"

#include "testing/fixtures.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using MdBlock = MemoryMdBlock;
using BK = MemoryMdBlock::Kind;
using MdRun = MemoryMdRun;
using RK = MemoryMdRun::Kind;

TEST(MemoryMarkdownBlocks, LinesAreClassifiedByTheirStartOnly) {
    struct Case {
        const char *body;
        QList<MdBlock> blocks;
    };
    // Only bullets may be indented, and their third value is the number of leading spaces: 2 for "
    // * nested". Headings and quotes must start in the first column, and a marker needs a space
    // after it. White space at the end is dropped. Each blank line becomes a gap of its own, also
    // one that holds just a space.
    const std::vector<Case> cases = {
        {"# Title", {{BK::heading1, "Title", 0}}},
        {"## Part", {{BK::heading2, "Part", 0}}},
        {"### Deep", {{BK::body, "### Deep", 0}}},
        {"  # not a heading", {{BK::body, "  # not a heading", 0}}},
        {"#tag alone", {{BK::body, "#tag alone", 0}}},
        {"- item", {{BK::bullet, "item", 0}}},
        {"  * nested  ", {{BK::bullet, "nested", 2}}},
        {"-item", {{BK::body, "-item", 0}}},
        {"> said", {{BK::quote, "said", 0}}},
        {" > not a quote", {{BK::body, " > not a quote", 0}}},
        {"a\n\nb", {{BK::body, "a", 0}, {BK::gap, "", 0}, {BK::body, "b", 0}}},
        {"a\n\n \nb", {{BK::body, "a", 0}, {BK::gap, "", 0}, {BK::gap, "", 0}, {BK::body, "b", 0}}},
        {"text   \t", {{BK::body, "text", 0}}},
    };
    for (const Case &c : cases) EXPECT_EQ(memoryMarkdownBlocks(QString::fromUtf8(c.body)), c.blocks) << c.body;
}

TEST(MemoryMarkdownRuns, MarksAreFoundLeftToRightAndTheEarlierOneWins) {
    struct Case {
        // A std::string, since one case is put together at run time.
        std::string text;
        QList<MdRun> runs;
    };
    // The third value is what a tap hands on: the target of a link, the name of a tag, and nothing
    // for other runs. In a link the part before the bar is the target and the part after it is
    // shown, both trimmed. Bold and code are not searched for further marks. A "#" after a letter
    // or "&" starts no tag, nor does one followed by digits alone. A link text of 121 characters
    // is too long and stays plain, brackets included.
    const std::vector<Case> cases = {
        {"**bold** plain `code`", {{RK::bold, "bold", ""}, {RK::plain, " plain ", ""}, {RK::code, "code", ""}}},
        {"see [[ Plan#Risks | the risks ]] now",
         {{RK::plain, "see ", ""}, {RK::link, "the risks", "Plan#Risks"}, {RK::plain, " now", ""}}},
        {"[[Plan]]", {{RK::link, "Plan", "Plan"}}},
        {"**a [[Plan]] #x**", {{RK::bold, "a [[Plan]] #x", ""}}},
        {"`#tag [[x]]`", {{RK::code, "#tag [[x]]", ""}}},
        {"**a*b** c", {{RK::plain, "**a*b** c", ""}}},
        {"#123 and #A1", {{RK::plain, "#123 and ", ""}, {RK::tag, "A1", "A1"}}},
        {"a#b &#x26 #日本語", {{RK::plain, "a#b &#x26 ", ""}, {RK::tag, "日本語", "日本語"}}},
        {"[[" + std::string(121, 'x') + "]]", {{RK::plain, "[[" + QString(121, u'x') + "]]", ""}}},
        {"", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(memoryMarkdownRuns(QString::fromStdString(c.text)), c.runs) << c.text;
}

class MemoryMarkdownViewTest : public testing_support::FakeClockTest {};

TEST_F(MemoryMarkdownViewTest, LinksAreStyledByExistenceAndTapsHandTheTargetOn) {
    // Declared before the view, because its handlers hold references to both lists.
    QStringList opened, tagged;
    MemoryMarkdown view({.text = QStringLiteral("# Head\nGo to [[Plan#Risks|risks]] or [[Ghost]] #ideia #42"),
                         .onOpenLink = [&](const QString &t) { opened << t; },
                         .onTag = [&](const QString &t) { tagged << t; },
                         .linkExists = [](const QString &t) { return t.startsWith(QStringLiteral("Plan")); }});
    // The height is taken for the same width, so that the whole text lies inside the widget and
    // each link can be clicked.
    view.resize(600, view.heightForWidth(600));
    view.show();
    // Keys come in text order and in lower case. The section is left out, so "Plan#Risks" becomes
    // "memory-link-plan", and "#42" gets no key as it isn't a tag.
    EXPECT_EQ(view.keys(), (QStringList{"memory-link-plan", "memory-link-ghost", "memory-tag-ideia"}));
    EXPECT_EQ(view.linkShownAsExisting(QStringLiteral("memory-link-plan")), true);
    EXPECT_EQ(view.linkShownAsExisting(QStringLiteral("memory-link-ghost")), false);

    // The document holds the text as given, never as HTML; the digit tag is text.
    const QTextDocument &doc = view.document();
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_TRUE(doc.findBlockByNumber(1).text().endsWith(QStringLiteral(" #42")));

    for (const char *key : {"memory-link-plan", "memory-link-ghost", "memory-tag-ideia"}) {
        const QRectF r = view.keyRect(QString::fromLatin1(key));
        // The test stops on an empty rectangle, since its centre would send the click to some
        // other place.
        ASSERT_FALSE(r.isEmpty()) << key;
        QTest::mouseClick(&view, Qt::LeftButton, {}, r.center().toPoint());
    }
    // The target is handed on with its section and in its own case, neither as the shown "risks"
    // nor as the key.
    EXPECT_EQ(opened, (QStringList{"Plan#Risks", "Ghost"})) << "a missing note's link still opens";
    EXPECT_EQ(tagged, QStringList{"ideia"});

    // Without handlers nothing is tappable; without a test every link exists.
    MemoryMarkdown plain({.text = QStringLiteral("[[Ghost]] #ideia")});
    plain.resize(400, plain.heightForWidth(400));
    EXPECT_EQ(plain.linkShownAsExisting(QStringLiteral("memory-link-ghost")), true);
    QTest::mouseClick(&plain, Qt::LeftButton, {}, plain.keyRect(QStringLiteral("memory-link-ghost")).center().toPoint());
    // Still the two from the first view: the click on the plain one added nothing.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MemoryMarkdownViewTest, HeadingsAndGapsTakeTheirHeights) {
    // A fresh view for each text, all measured at width 500, so that heights can be subtracted
    // from one another.
    const auto heightOf = [](const char *text) {
        MemoryMarkdown v({.text = QString::fromUtf8(text)});
        return v.heightForWidth(500);
    };
    const int one = heightOf("a");
    // Taking off the height of "a\nb" removes both text lines, so what remains is the blank line
    // alone. It costs kGap and not the height of a line, and two blank lines cost it twice.
    EXPECT_EQ(heightOf("a\n\nb") - heightOf("a\nb"), MemoryMarkdown::kGap);
    EXPECT_EQ(heightOf("a\n\n\nb") - heightOf("a\nb"), 2 * MemoryMarkdown::kGap);
    EXPECT_GT(heightOf("# a"), heightOf("## a")) << "heading 1 is larger and has more room around it";
    EXPECT_GT(heightOf("## a"), one);
    // A long line wraps at the width.
    MemoryMarkdown wide({.text = QString(60, u'w').replace(u'w', QStringLiteral("word "))});
    EXPECT_GT(wide.heightForWidth(200), 3 * one);
}

} // namespace
} // namespace zelto::test
