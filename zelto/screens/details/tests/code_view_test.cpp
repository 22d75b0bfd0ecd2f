// The tokenizer as span tables per mode, and the view's gutter, lines and
// colours, for a text highlighted at once and one highlighted on a worker.
#include "zelto/screens/details/code_view.h"

#include "testing/fixtures.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Lines as "class:text" spans joined by " · ", lines joined by " ⏎ ".
QString dumpLines(const CodeLines &lines) {
    QStringList out;
    for (const CodeLine &line : lines) {
        QStringList spans;
        for (const CodeSpan &s : line) spans << s.toString();
        out << spans.join(QStringLiteral(" · "));
    }
    return out.join(QStringLiteral(" ⏎ "));
}

TEST(CodeHighlight, SpanTablesPerMode) {
    struct Case {
        const char *what;
        const char *ext;
        const char *text;
        const char *want;
    };
    const Case cases[] = {
        // plain
        {"md is one plain colour", "md", "# if \"x\" 12", "plain:# if \"x\" 12"},
        {"no extension is plain", "", "return 1;", "plain:return 1;"},
        {"one character and a line feed", "txt", "a\n", "plain:a ⏎ "},
        {"empty text: one empty line", "js", "", ""},
        {"CR stays with its line in the tokenizer", "log", "a\r\nb", "plain:a\r ⏎ plain:b"},
        // generic scanner
        {"json: strings, numbers, true/false/null", "json", "{\"a\": 1, \"b\": true, \"c\": null}",
         "plain:{ · string:\"a\" · plain::  · number:1 · plain:,  · string:\"b\" · plain::  · keyword:true · plain:,  · "
         "string:\"c\" · plain::  · keyword:null · plain:}"},
        {"py hash comment", "py", "x = 1 # note\ny", "plain:x · plain: =  · number:1 · plain:  · comment:# note ⏎ plain:y"},
        {"js hash is plain", "js", "#x", "plain:# · plain:x"},
        {"sql dashes and keyword case", "sql", "SELECT select Select -- all", "keyword:SELECT · plain:  · keyword:select · plain:  · plain:Select · plain:  · comment:-- all"},
        {"dashes elsewhere are plain", "js", "a--b", "plain:a · plain:-- · plain:b"},
        {"unclosed block comment runs to the end across lines", "c", "a /* one\ntwo\n", "plain:a · plain:  · comment:/* one ⏎ comment:two ⏎ "},
        {"closed block comment", "c", "/* x */y", "comment:/* x */ · plain:y"},
        {"line comment", "go", "x // y\nz", "plain:x · plain:  · comment:// y ⏎ plain:z"},
        {"escaped single quote inside a string", "js", "'it\\'s' x", "string:'it\\'s' · plain:  · plain:x"},
        {"unclosed double quote ends at the line end", "js", "\"abc\nd", "string:\"abc ⏎ plain:d"},
        {"back quote spans lines, unclosed to the end", "js", "`a\nb", "string:`a ⏎ string:b"},
        {"numbers", "js", "0x1F 3.14 6e-3", "number:0x1F · plain:  · number:3.14 · plain:  · number:6e-3"},
        {"1x: digit plain, x a word", "js", "1x", "plain:1 · plain:x"},
        {"$var and _id are words", "js", "$var _id", "plain:$var · plain:  · plain:_id"},
        {"keyword in a word is not split", "dart", "iffy if", "plain:iffy · plain:  · keyword:if"},
        {"unterminated line comment at the end", "ts", "//", "comment://"},
        // markup
        {"tag with attributes", "html", "<a href=\"x\" target=_blank>",
         "tag:< · tag:a · plain:  · attr:href · plain:= · string:\"x\" · plain:  · attr:target · plain:= · attr:_blank · tag:>"},
        {"svg uses markup", "svg", "<br/>", "tag:< · tag:br · tag:/>"},
        {"complete comment is one span", "xml", "<!-- c --> t", "comment:<!-- c --> · plain: t"},
        {"unclosed comment runs to the end", "html", "<!-- c\nd", "comment:<!-- c ⏎ comment:d"},
        {"closing tag", "vue", "</div>", "tag:</ · tag:div · tag:>"},
        {"unclosed tag ends before the next <", "html", "<a <b>", "tag:< · tag:a · plain:  · tag:< · tag:b · tag:>"},
        {"quoted value spans lines", "htm", "<a t='x\ny'>", "tag:< · tag:a · plain:  · attr:t · plain:= · string:'x ⏎ string:y' · tag:>"},
        {"text between tags is plain", "html", "<p>if</p>", "tag:< · tag:p · tag:> · plain:if · tag:</ · tag:p · tag:>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CodeLines lines = highlightLines(QString::fromUtf8(c.text), QString::fromLatin1(c.ext));
        EXPECT_EQ(dumpLines(lines), QString::fromUtf8(c.want));
        ASSERT_FALSE(lines.isEmpty());
        for (const CodeLine &line : lines)
            for (const CodeSpan &s : line) {
                EXPECT_FALSE(s.text.isEmpty());
                EXPECT_FALSE(s.text.contains(u'\n'));
            }
    }
}

TEST(CodeHighlight, TheSpansGiveBackTheTextInEveryMode) {
    const QString text = QStringLiteral("<a x='1'>\n/* c */ \"s\\\"\" `q\n` # h -- d\n\n0x1 y\n");
    for (const char *ext : {"txt", "html", "js", "py", "sql"}) {
        SCOPED_TRACE(ext);
        QStringList rebuilt;
        for (const CodeLine &line : highlightLines(text, QString::fromLatin1(ext))) {
            QString l;
            for (const CodeSpan &s : line) l += s.text;
            rebuilt << l;
        }
        EXPECT_EQ(rebuilt.join(u'\n'), text);
    }
}

class CodeViewTest : public testing_support::FakeClockTest {};

TEST_F(CodeViewTest, GutterLinesAndColours) {
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(1), 22.5);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(9), 22.5);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(10), 31);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(1000), 48);

    {
        // Carriage-return/line-feed pairs become line feeds; the empty text is one line.
        CodeView view(QStringLiteral("a\r\nb\r\n"), QStringLiteral("txt"));
        EXPECT_EQ(view.text(), QStringLiteral("a\nb\n"));
        EXPECT_EQ(view.lineCount(), 3);
        EXPECT_TRUE(view.highlighted());
        CodeView empty{QString(), QString()};
        EXPECT_EQ(empty.lineCount(), 1);
    }

    const auto colourOf = [](CodeView &view, int line, int at) -> QColor {
        const QTextBlock block = view.editor()->document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange &r : block.layout()->formats())
            if (at >= r.start && at < r.start + r.length) return r.format.foreground().color();
        return {};
    };
    // A small text is coloured at once, a large one once the worker is done;
    // either way the lines in view carry the class colours.
    QString large = QStringLiteral("if x:\n    return 'a'\n");
    while (large.size() <= CodeView::kInlineHighlightChars) large += QStringLiteral("# more\nvalue = 42\n");
    for (const QString &text : {QStringLiteral("if x:\n    return 'a'\n"), large}) {
        SCOPED_TRACE(text.size());
        CodeView view(text, QStringLiteral("py"));
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view.highlighted(); }));
        testing_support::pumpEvents();
        EXPECT_EQ(colourOf(view, 0, 0), QColor(0x7C, 0x3A, 0xED)) << "keyword";
        EXPECT_EQ(colourOf(view, 1, 11), QColor(0x04, 0x78, 0x57)) << "string";
        EXPECT_FALSE(colourOf(view, 0, 3).isValid()) << "plain words keep the view's text colour";
        EXPECT_TRUE(view.editor()->isReadOnly());
        EXPECT_EQ(view.editor()->toPlainText(), text);
    }
}

TEST_F(CodeViewTest, LargeTextArrivesInSlicesAndScrollsToItsLastLine) {
    // Over the size shown at once: its first lines at once, the rest one slice
    // per turn; the colours may come from the worker before or after the slices.
    QString text = QStringLiteral("first = 1\r\n");
    for (int i = 0; text.size() <= CodeView::kTextAtOnceChars + 2 * CodeView::kTextSliceChars; ++i)
        text += QStringLiteral("value_%1 = 'x'\n").arg(i);
    text += QStringLiteral("return 'end'");
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const int lines = static_cast<int>(shown.count(u'\n')) + 1;

    const auto colourOf = [](CodeView &view, int line, int at) -> QColor {
        const QTextBlock block = view.editor()->document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange &r : block.layout()->formats())
            if (at >= r.start && at < r.start + r.length) return r.format.foreground().color();
        return {};
    };
    for (const bool highlightFirst : {true, false}) {
        SCOPED_TRACE(highlightFirst ? "colours before the last slice" : "colours after the last slice");
        CodeView view(text, QStringLiteral("py"));
        int loadedSignals = 0;
        QObject::connect(&view, &CodeView::textLoaded, &view, [&] { ++loadedSignals; });
        view.resize(500, 300);
        view.show();
        QTextDocument *doc = view.editor()->document();
        EXPECT_FALSE(view.loaded());
        EXPECT_LT(doc->blockCount(), lines);
        EXPECT_EQ(doc->firstBlock().text(), QStringLiteral("first = 1"));
        EXPECT_EQ(view.lineCount(), lines) << "the gutter is sized for the whole text from the start";

        if (highlightFirst) ASSERT_TRUE(testing_support::pumpUntil([&] { return view.highlighted(); }));
        advance(std::chrono::milliseconds(0));
        ASSERT_TRUE(view.loaded());
        if (!highlightFirst) ASSERT_TRUE(testing_support::pumpUntil([&] { return view.highlighted(); }));
        EXPECT_EQ(loadedSignals, 1);
        EXPECT_EQ(view.editor()->toPlainText(), shown);
        EXPECT_EQ(doc->blockCount(), lines);

        QScrollBar *bar = view.editor()->verticalScrollBar();
        bar->setValue(bar->maximum());
        testing_support::pumpEvents();
        QWidget *port = view.editor()->viewport();
        EXPECT_EQ(view.editor()->cursorForPosition(QPoint(4, port->height() - 4)).blockNumber(), lines - 1);
        const QTextBlock top = view.editor()->cursorForPosition(QPoint(4, 4)).block();
        EXPECT_LT(top.blockNumber(), lines - 5);
        EXPECT_EQ(top.text(), QStringLiteral("value_%1 = 'x'").arg(top.blockNumber() - 1))
            << "the last screen holds the lines before the last one in order";
        EXPECT_EQ(colourOf(view, lines - 1, 0), QColor(0x7C, 0x3A, 0xED)) << "the last line is coloured once in view";
        EXPECT_EQ(colourOf(view, lines - 1, 8), QColor(0x04, 0x78, 0x57));
    }
}

} // namespace
} // namespace zelto::test
