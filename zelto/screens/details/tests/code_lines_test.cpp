// The line store's offsets at its edges, and rows coloured on demand giving
// exactly what highlighting the whole text gives, in any order of visits.
#include "zelto/screens/details/code_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace zelto::test {
namespace {

// Copies each line's text into a list, so a whole store can be compared with a literal in one
// check. The copies hold the text without its line feeds.
QStringList linesOf(const CodeLineStore &store) {
    QStringList out;
    for (int line = 0; line < store.lineCount(); ++line) out << store.lineText(line).toString();
    return out;
}

TEST(CodeLineStore, LinesAtTheEdges) {
    struct Case {
        const char *what;
        QString text;
        QStringList lines;
    };
    // A text with n line feeds gives n + 1 lines, so the count is never zero. "\n\n" has two feeds
    // and gives three empty lines.
    const Case cases[] = {
        {"empty text: one empty line", QString(), {QString()}},
        {"no final line feed", QStringLiteral("a\nbc"), {QStringLiteral("a"), QStringLiteral("bc")}},
        {"a final line feed gives a last empty line", QStringLiteral("a\n"), {QStringLiteral("a"), QString()}},
        {"only line feeds", QStringLiteral("\n\n"), {QString(), QString(), QString()}},
        {"a carriage return stays with its line", QStringLiteral("a\r\nb\r"), {QStringLiteral("a\r"), QStringLiteral("b\r")}},
        {"other breaks do not end lines", QStringLiteral("a\u2028b\u2029c"), {QStringLiteral("a\u2028b\u2029c")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CodeLineStore store(c.text);
        EXPECT_EQ(linesOf(store), c.lines);
        EXPECT_EQ(store.rowCount(), store.lineCount()) << "short lines are one row each";
        for (int line = 0; line < store.lineCount(); ++line) {
            EXPECT_EQ(store.firstRowOfLine(line), line);
            EXPECT_EQ(store.rowAt(store.lineStart(line)), line);
            EXPECT_EQ(store.rowAt(store.lineEnd(line)), line) << "a line feed belongs to the line it ends";
        }
    }
}

TEST(CodeLineStore, AVeryLongLineIsCutIntoRows) {
    // One long line between two short ones: with spaces (cut after one), and
    // one of surrogate pairs without any (never cut inside a pair).
    const QString words = QStringLiteral("alpha beta ").repeated(1500);
    // Each of these characters takes two UTF-16 units, so this line is 6000 units long and offers
    // no space to cut after. The other line is 1500 times 11, or 16500 units.
    const QString pairs = QStringLiteral("\U0001F600").repeated(3000);
    for (const QString &longLine : {words, pairs}) {
        SCOPED_TRACE(longLine.left(5).toStdString());
        const QString text = QStringLiteral("top\n") + longLine + QStringLiteral("\nend");
        const CodeLineStore store(text);
        ASSERT_EQ(store.lineCount(), 3);
        EXPECT_EQ(store.lineText(1), longLine);
        const int first = store.firstRowOfLine(1);
        const int last = store.firstRowOfLine(2) - 1;
        EXPECT_EQ(first, 1);
        // This is a lower bound only. A cut moved back to a space or off a pair makes rows shorter
        // than the limit, and so makes more of them.
        EXPECT_GE(last - first + 1, longLine.size() / CodeLineStore::kMaxRowChars);
        QString joined;
        for (int row = first; row <= last; ++row) {
            const QStringView piece = store.rowText(row);
            EXPECT_LE(piece.size(), CodeLineStore::kMaxRowChars);
            // A row that began with a low surrogate would mean that the cut before it had split a
            // pair.
            EXPECT_FALSE(piece.front().isLowSurrogate());
            EXPECT_EQ(store.lineOfRow(row), 1);
            EXPECT_EQ(store.rowStartsLine(row), row == first);
            // The last row is left out because it ends where the line ends, not at a cut.
            if (longLine == words && row < last) EXPECT_TRUE(piece.endsWith(u' '));
            // The offset at a cut must count as the start of the new row, not as the end of the
            // row before it.
            EXPECT_EQ(store.rowAt(store.rowStart(row)), row);
            joined += piece;
        }
        // Putting the rows together gives back the line, so no cut drops or repeats a character.
        EXPECT_EQ(joined, longLine);
        EXPECT_EQ(store.lineOfRow(last + 1), 2);
        EXPECT_TRUE(store.rowStartsLine(last + 1));
        EXPECT_EQ(store.rowText(last + 1), QStringLiteral("end"));
    }
}

TEST(CodeLineStore, UnpairedSurrogatesAreReplacedInPlace) {
    // There are two lone halves: a high surrogate before a quote, and a low one right after a
    // complete pair. The second checks that the pair is taken as a whole before the next unit is
    // judged.
    const QString broken = QStringLiteral("x = 'a") + QChar(0xD800) + QStringLiteral("' if \U0001F600") + QChar(0xDC00);
    const QString fixed = withValidUtf16(broken);
    EXPECT_EQ(fixed, QStringLiteral("x = 'a\uFFFD' if \U0001F600\uFFFD")) << "a whole pair stays";
    // The tokenizer still colours such a text instead of giving up on it.
    const CodeLines lines = highlightLines(broken, QStringLiteral("js"));
    QStringList spans;
    // The text has no line feed, so the first line holds every span.
    for (const CodeSpan &s : lines.first()) spans << s.toString();
    EXPECT_EQ(spans.join(u'|'), QStringLiteral("plain:x|plain: = |string:'a\uFFFD'|plain: |keyword:if|plain: \U0001F600\uFFFD"));
}

// A line's colours, one class letter per character.
QString classesOf(const CodeLine &line) {
    QString out;
    // The letter is the enum value counted from 'a', repeated once per character. Neighbouring
    // spans of one class become one run, so two results compare equal even where one splits a
    // token that the other keeps whole.
    for (const CodeSpan &s : line) out += QString(s.text.size(), QChar(u'a' + static_cast<int>(s.cls)));
    return out;
}

QString classesOf(const CodeRowHighlighter::Spans &spans) {
    QString out;
    // Only the length of each token counts here, so it doesn't matter which offset the token
    // positions are counted from.
    for (const CodeScanner::Token &t : spans) out += QString(t.end - t.start, QChar(u'a' + static_cast<int>(t.cls)));
    return out;
}

TEST(CodeRowHighlighter, RowsOnDemandMatchTheWholeText) {
    // Tokens over many lines, one crossing the cut of a very long line, and
    // tags whose quoted values span lines.
    QString filler;
    for (int i = 0; i < 40; ++i) filler += QStringLiteral("x%1 = 'v' // c\n").arg(i);
    // The comment is over 7000 characters long, and the keyword after its end shows whether the
    // state carried over the cuts closes at the right place.
    const QString longComment = QStringLiteral("/* ") + QStringLiteral("long comment text ").repeated(400) + QStringLiteral("*/ if");
    const struct {
        const char *ext;
        QString text;
    } texts[] = {
        {"js", filler + QStringLiteral("a /* open\n") + filler + QStringLiteral("still */ return `b\n\nc` 0x1F\n") + longComment +
                   QStringLiteral("\n\"unclosed\nnext")},
        {"py", QStringLiteral("# one\nx = \"a\\\"b\" # two\n") + filler + QStringLiteral("'''\n'") + longComment},
        {"html", QStringLiteral("<!-- head\n") + filler + QStringLiteral("-->\n<a href=\"x\n y\" t=_b\n>text</a><br/>\n<p ") +
                     QStringLiteral("k=v ").repeated(2000) + QStringLiteral(">\n<!-- open")},
        {"txt", filler + longComment},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.ext);
        const QString ext = QString::fromLatin1(t.ext);
        const auto store = std::make_shared<const CodeLineStore>(t.text);
        // Without a cut line the comparison below would still pass, but it would say nothing about
        // states carried from row to row inside a line.
        ASSERT_GT(store->rowCount(), store->lineCount()) << "the fixture has a line cut into rows";
        const CodeLines whole = highlightLines(t.text, ext);
        ASSERT_EQ(whole.size(), store->lineCount());
        // The expected colours of a row are a slice of its whole line's letters. A row that starts
        // 1000 characters into its line takes the letters from 1000 on, and an uncut line is taken
        // from 0.
        const auto wantRow = [&](int row) {
            const int line = store->lineOfRow(row);
            const qsizetype at = store->rowStart(row) - store->lineStart(line);
            return classesOf(whole[line]).mid(at, store->rowEnd(row) - store->rowStart(row));
        };

        std::vector<int> forward(store->rowCount());
        std::iota(forward.begin(), forward.end(), 0);
        std::vector<int> backward(forward.rbegin(), forward.rend());
        std::vector<int> jumps = forward;
        // The fixed seed gives the same order on each run with the same library, so a failing row
        // can be found again.
        std::shuffle(jumps.begin(), jumps.end(), std::mt19937(7));
        const std::vector<CodeScanState> checkpoints = CodeRowHighlighter::walk(*store, codeModeFor(ext), ext);
        // The division rounds up, so a last, partly filled block has a checkpoint too. With blocks
        // of 64, 130 rows would give (130 + 63) / 64 = 3.
        EXPECT_EQ(checkpoints.size(), size_t((store->rowCount() + CodeRowHighlighter::kCheckpointRows - 1) /
                                             CodeRowHighlighter::kCheckpointRows));
        for (const auto &[order, withCheckpoints] :
             {std::pair{&forward, false}, std::pair{&backward, false}, std::pair{&jumps, false}, std::pair{&jumps, true}}) {
            // Each order gets a new highlighter, because states kept from an earlier pass would
            // hide a fault in this one.
            CodeRowHighlighter rows(store, codeModeFor(ext), ext);
            if (withCheckpoints) rows.setCheckpoints(checkpoints);
            for (const int row : *order) {
                const auto spans = rows.spansOf(row);
                ASSERT_TRUE(spans);
                ASSERT_EQ(classesOf(*spans), wantRow(row)) << "row " << row;
            }
        }
    }
}

TEST(CodeRowHighlighter, KnownStatesSpareRescans) {
    QString text;
    // Each round adds two lines, which makes 2000 lines and an empty one after the last feed. Odd
    // rows start inside a comment, so they can't be coloured without the state of the row before.
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("let v%1 = \"s\"; /* c\n */\n").arg(i);
    const auto store = std::make_shared<const CodeLineStore>(text);
    CodeRowHighlighter rows(store, CodeMode::code, QStringLiteral("js"));

    // Far from any known state, a limited scan gives up; an unlimited one keeps the states on its way.
    EXPECT_FALSE(rows.spansOf(1500, 100));
    ASSERT_TRUE(rows.spansOf(1500));
    // Known are the states at the starts of rows 0 to 1500 and the one after row 1500, which is
    // the start of 1501.
    EXPECT_EQ(rows.knownStates(), 1502);
    // Scrolling back needs no scan at all, and neither does the row after the last one shown.
    EXPECT_TRUE(rows.spansOf(700, 0));
    EXPECT_EQ(rows.knownStates(), 1502);
    EXPECT_TRUE(rows.spansOf(1501, 0));

    // With the worker's checkpoints, any row is a few rows from a known state.
    CodeRowHighlighter jumped(store, CodeMode::code, QStringLiteral("js"));
    jumped.setCheckpoints(CodeRowHighlighter::walk(*store, CodeMode::code, QStringLiteral("js")));
    const auto last = jumped.spansOf(store->rowCount() - 2, CodeRowHighlighter::kCheckpointRows);
    ASSERT_TRUE(last);
    EXPECT_EQ(classesOf(*last), QStringLiteral("fff")) << "the closing of a block comment";
    // The first two terms are the number of checkpoints for 2001 rows, rounded up. The last allows
    // for the states added by scanning through one block.
    EXPECT_LE(jumped.knownStates(), 2000 / CodeRowHighlighter::kCheckpointRows + 1 + CodeRowHighlighter::kCheckpointRows);

    // The flag is set before the walk begins, and the result must then be empty, not a partial
    // list that could pass for a full one.
    const std::atomic_bool cancelled{true};
    EXPECT_TRUE(CodeRowHighlighter::walk(*store, CodeMode::code, QStringLiteral("js"), &cancelled).empty());
}

} // namespace
} // namespace zelto::test
