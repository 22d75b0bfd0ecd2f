// The tokenizer as span tables per mode, and the view's gutter, lines,
// colours, wrapping and selection, for a text highlighted at once and one
// highlighted on a worker.
#include "zelto/screens/details/code_view.h"
#include "zelto/screens/details/code_lines.h"

#include "platform/clipboard.h"
#include "testing/fixtures.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Lines as "class:text" spans joined by " · ", lines joined by " ⏎ ".
QString dumpLines(const CodeLines &lines) {
    QStringList out;
    for (const CodeLine &line : lines) {
        QStringList spans;
        // An empty line has no spans and so adds an empty string. This is why "a\n" is dumped as
        // "plain:a ⏎ " with nothing after the separator.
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
    // Neighbouring spans of one class stay apart, since words and the runs between them are
    // separate tokens. "a--b" in js gives three plain spans, and "1x" gives two, because a digit
    // that runs into a letter is not taken as a number. SQL keywords match in all capitals or all
    // small letters, but "Select" is plain.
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
        // The texts and the expected dumps are read as UTF-8 because the separators of the dump
        // are not ASCII.
        const CodeLines lines = highlightLines(QString::fromUtf8(c.text), QString::fromLatin1(c.ext));
        EXPECT_EQ(dumpLines(lines), QString::fromUtf8(c.want));
        // Even the empty text must give one line, since the view numbers and paints at least one.
        ASSERT_FALSE(lines.isEmpty());
        for (const CodeLine &line : lines)
            for (const CodeSpan &s : line) {
                // An empty line is expressed by having no spans, not by one empty span, and line
                // feeds exist only as the borders between lines.
                EXPECT_FALSE(s.text.isEmpty());
                EXPECT_FALSE(s.text.contains(u'\n'));
            }
    }
}

TEST(CodeHighlight, TheSpansGiveBackTheTextInEveryMode) {
    // One text holds something special for each mode: a tag, a block comment, an escaped quote, a
    // back quote over two lines, a hash, dashes and a hex number. It also has an empty line and a
    // final line feed.
    const QString text = QStringLiteral("<a x='1'>\n/* c */ \"s\\\"\" `q\n` # h -- d\n\n0x1 y\n");
    for (const char *ext : {"txt", "html", "js", "py", "sql"}) {
        SCOPED_TRACE(ext);
        QStringList rebuilt;
        for (const CodeLine &line : highlightLines(text, QString::fromLatin1(ext))) {
            QString l;
            for (const CodeSpan &s : line) l += s.text;
            rebuilt << l;
        }
        // Joining with line feeds also brings back the final one, because the text after it counts
        // as a last, empty line.
        EXPECT_EQ(rebuilt.join(u'\n'), text);
    }
}

class CodeViewTest : public testing_support::FakeClockTest {};

// The colour the painted layout of `line` gives the character at `at`; none while the line is not laid out.
QColor colourOf(const CodeView &view, int line, int at) {
    // The three answers can be told apart: a class colour, transparent for a line without a
    // layout, and an invalid colour for a character that no format covers.
    const QTextLayout *layout = view.shownLayout(line);
    if (!layout) return QColor(Qt::transparent);
    // The end of a range is exclusive, so a range with start 4 and length 6 covers the characters
    // 4 to 9.
    for (const QTextLayout::FormatRange &r : layout->formats())
        if (at >= r.start && at < r.start + r.length) return r.format.foreground().color();
    return {};
}

// The expected colours are written out here instead of being read from the view, so a changed
// colour in the view makes these tests fail.
const QColor kKeyword(0x7C, 0x3A, 0xED);
const QColor kString(0x04, 0x78, 0x57);
const QColor kComment(0x94, 0xA3, 0xB8);

TEST_F(CodeViewTest, GutterLinesAndColours) {
    // The width depends on the number of digits, at 8.5 for each on top of a fixed 14. One digit
    // gives 22.5, two give 31 and the four of 1000 give 48. The values 9 and 10 are on either side
    // of a step.
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(1), 22.5);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(9), 22.5);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(10), 31);
    EXPECT_DOUBLE_EQ(CodeView::gutterWidthFor(1000), 48);

    {
        // Carriage-return/line-feed pairs become line feeds; the empty text is one line.
        CodeView view(QStringLiteral("a\r\nb\r\n"), QStringLiteral("txt"));
        EXPECT_EQ(view.text(), QStringLiteral("a\nb\n"));
        EXPECT_EQ(view.lineCount(), 3);
        EXPECT_EQ(view.lines().lineText(0), QStringLiteral("a"));
        // This is checked before the view is shown and before events run, so a short text must be
        // coloured by the time the constructor returns.
        EXPECT_TRUE(view.highlighted());
        // The braces are needed. With round brackets this line would declare a function instead of
        // a view.
        CodeView empty{QString(), QString()};
        EXPECT_EQ(empty.lineCount(), 1);
        empty.resize(300, 200);
        empty.show();
        testing_support::pumpEvents();
        // A point far below the only line must still give that line and not a number outside the
        // text.
        EXPECT_EQ(empty.lineAt(QPoint(4, 150)), 0);
    }

    // A small text is coloured at once, a large one once the worker is done;
    // either way the lines in view carry the class colours.
    QString large = QStringLiteral("if x:\n    return 'a'\n");
    while (large.size() <= CodeView::kInlineHighlightChars) large += QStringLiteral("# more\nvalue = 42\n");
    // Both texts begin with the same two lines, so the same positions can be checked whichever way
    // the colours were made.
    for (const QString &text : {QStringLiteral("if x:\n    return 'a'\n"), large}) {
        SCOPED_TRACE(text.size());
        CodeView view(text, QStringLiteral("py"));
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view.highlighted(); }));
        // Colours are read from the painted layouts, so pending paint events have to run after the
        // worker's result has arrived.
        testing_support::pumpEvents();
        EXPECT_EQ(colourOf(view, 0, 0), kKeyword) << "keyword";
        // In the second line four spaces and "return" take the positions 0 to 9, a space is at 10
        // and the opening quote at 11.
        EXPECT_EQ(colourOf(view, 1, 11), kString) << "string";
        // A transparent colour would count as valid, so this also shows that the line was laid out
        // and simply has no format at this character.
        EXPECT_FALSE(colourOf(view, 0, 3).isValid()) << "plain words keep the view's text colour";
        EXPECT_EQ(view.text(), text);
    }
}

TEST_F(CodeViewTest, ALargeTextLaysOutOnlyTheLinesInView) {
    // Over the size coloured at once: the first screen is coloured from the
    // top, lines far below once the worker has walked the text.
    QString text = QStringLiteral("first = 1\r\n\"\"\"doc\"\"\" # note\n");
    // The loop ends only above twice the limit, so the text is surely one that goes to the worker.
    for (int i = 0; text.size() <= 2 * CodeView::kInlineHighlightChars; ++i) text += QStringLiteral("value_%1 = 'x'\n").arg(i);
    text += QStringLiteral("return 'end'");
    // This is the text as the view should hold it. Only the first line ends in a carriage return
    // and line feed, which the view turns into a line feed.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const int lines = static_cast<int>(shown.count(u'\n')) + 1;

    QString js = QStringLiteral("const a = 1; /* from here\n");
    for (int i = 0; i < 400; ++i) js += QStringLiteral("still comment %1\n").arg(i);
    js += QStringLiteral("*/ return 'b'\n");

    {
        // Whether the first screen is painted before or after the worker is
        // done, it is coloured; a far jump before that is plain (see the
        // row highlighter's tests).
        CodeView view(text, QStringLiteral("py"));
        view.resize(500, 300);
        view.show();
        // The line count and the text are asked for before any event runs, so they must not depend
        // on the worker.
        EXPECT_EQ(view.lineCount(), lines);
        EXPECT_EQ(view.text(), shown);
        testing_support::pumpEvents();
        // The two extra rows allow for lines only partly visible at the top and the bottom. A
        // viewport 300 high with lines of 15 holds 20 whole ones, and up to 22 may be laid out.
        const int inView = static_cast<int>(view.textArea()->viewport()->height() / view.fontMetrics().height()) + 2;
        EXPECT_GT(view.laidOutRows(), 5);
        EXPECT_LE(view.laidOutRows(), inView) << "only the lines in view are laid out";
        EXPECT_EQ(colourOf(view, 1, 0), kString) << "the first screen is coloured without waiting";
        ASSERT_TRUE(testing_support::pumpUntil([&] { return view.highlighted(); }));

        QScrollBar *bar = view.textArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // This paints at once instead of waiting for the event loop, so the layouts read below are
        // those of the new position.
        view.textArea()->viewport()->repaint();
        QWidget *port = view.textArea()->viewport();
        EXPECT_EQ(view.lineAt(QPoint(4, port->height() - 4)), lines - 1);
        // The first line in view, which must lie several lines above the last one for the next
        // check to say anything about their order.
        const int top = view.lineAt(QPoint(4, 4));
        EXPECT_LT(top, lines - 5);
        EXPECT_EQ(view.lines().lineText(top), QStringLiteral("value_%1 = 'x'").arg(top - 2))
            << "the last screen holds the lines before the last one in order";
        EXPECT_EQ(view.shownLayout(lines / 2), nullptr) << "lines scrolled past are never laid out";
        EXPECT_EQ(colourOf(view, lines - 1, 0), kKeyword) << "the last line is coloured once in view";
        // The last line is "return 'end'", with the quote at position 7, so position 8 is the
        // first letter inside the string.
        EXPECT_EQ(colourOf(view, lines - 1, 8), kString);
    }

    // A block comment over the bottom edge of the view: its lines below are
    // comment when they scroll in, and what follows its end is not.
    CodeView view(js, QStringLiteral("js"));
    view.resize(500, 300);
    view.show();
    testing_support::pumpEvents();
    EXPECT_EQ(colourOf(view, 0, 13), kComment);
    EXPECT_EQ(colourOf(view, 300, 0), QColor(Qt::transparent));
    QScrollBar *bar = view.textArea()->verticalScrollBar();
    // Each page is painted before the next step, so the lines are coloured in the order a reader
    // would scroll through them.
    for (int page = 0; page < 4; ++page) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view.textArea()->viewport()->repaint();
    }
    const int top = view.lineAt(QPoint(4, 4));
    EXPECT_GT(top, 40);
    EXPECT_EQ(colourOf(view, top, 0), kComment);
    bar->setValue(bar->maximum());
    view.textArea()->viewport()->repaint();
    EXPECT_EQ(colourOf(view, 400, 0), kComment);
    EXPECT_EQ(colourOf(view, 401, 0), kComment) << "the comment's closing";
    EXPECT_EQ(colourOf(view, 401, 3), kKeyword);
    EXPECT_EQ(colourOf(view, 401, 10), kString);
}

TEST_F(CodeViewTest, LongLinesWrapAndTheGutterNumbersLines) {
    // This makes 300 characters with a space after every word, so there are places to wrap at a
    // width of 300 pixels.
    const QString longLine = QStringLiteral("word ").repeated(60);
    CodeView view(QStringLiteral("short\n") + longLine + QStringLiteral("\nlast"), QStringLiteral("txt"));
    view.resize(300, 400);
    view.show();
    testing_support::pumpEvents();
    ASSERT_TRUE(view.shownLayout(1));
    // The number of visual rows is kept as a plain number, because the layout is asked for again
    // after the resize below.
    const int wrapped = view.shownLayout(1)->lineCount();
    EXPECT_GT(wrapped, 2) << "a long line wraps to the width";
    for (int i = 0; i < view.shownLayout(1)->lineCount(); ++i)
        EXPECT_LE(view.shownLayout(1)->lineAt(i).naturalTextWidth(), view.textArea()->viewport()->width());
    const qreal row = view.shownLayout(0)->lineAt(0).height();
    EXPECT_EQ(view.lineAt(QPoint(4, static_cast<int>(row * (1 + wrapped) - 2))), 1);
    EXPECT_EQ(view.lineAt(QPoint(4, static_cast<int>(row * (1 + wrapped) + 2))), 2) << "the next line starts below all its rows";

    // Wider, the long line needs fewer rows.
    view.resize(900, 400);
    testing_support::pumpEvents();
    // Stops the test before a null layout is used, since a line that is not laid out has none.
    ASSERT_TRUE(view.shownLayout(1));
    EXPECT_LT(view.shownLayout(1)->lineCount(), wrapped);
}

TEST_F(CodeViewTest, SelectAndCopy) {
    CodeView view(QStringLiteral("alpha beta\r\ngamma\ndelta"), QStringLiteral("py"));
    view.resize(400, 300);
    view.show();
    testing_support::pumpEvents();
    QWidget *port = view.textArea()->viewport();
    const int row = static_cast<int>(view.shownLayout(0)->lineAt(0).height());

    // Dragging from the start of the first line into the second selects across the line end.
    const QPoint to(static_cast<int>(view.shownLayout(1)->lineAt(0).cursorToX(3)), row + row / 2);
    // The press lands just right of the left edge, so the selection starts before the first
    // character.
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(1, row / 2));
    // The move is built by hand and states that the left button is held down, which makes it a
    // drag and not a plain hover. It ends after the third character of the second line, which
    // gives "gam".
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), QPointF(port->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(port, &drag);
    QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    // The first line ended in a carriage return and line feed, but the selection holds the line
    // feed alone.
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta\ngam"));
    QTest::keyClick(view.textArea(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("alpha beta\ngam"));

    // Position 7 is inside "beta", which starts at 6. The double click replaces the dragged
    // selection and takes the word without its neighbouring space.
    QTest::mouseDClick(port, Qt::LeftButton, {}, QPoint(static_cast<int>(view.shownLayout(0)->lineAt(0).cursorToX(7)), row / 2));
    EXPECT_EQ(view.selectedText(), QStringLiteral("beta"));

    // The context menu's copy and select all.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), port->mapToGlobal(QPoint(5, 5)));
    // The event is handled before this call returns, and the menu is looked up right after it. The
    // handler must therefore open the menu without waiting for it to close, or the test would stop
    // here.
    QCoreApplication::sendEvent(port, &menuEvent);
    auto *menu = view.textArea()->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    // The actions are found by object name, so the test doesn't depend on the language of their
    // labels.
    auto *selectAll = menu->findChild<QAction *>(QStringLiteral("code-view-select-all"));
    auto *copy = menu->findChild<QAction *>(QStringLiteral("code-view-copy"));
    ASSERT_TRUE(selectAll && copy);
    EXPECT_TRUE(copy->isEnabled());
    // Select all must come before copy, since the clipboard is then expected to hold the whole
    // text and not just the word.
    selectAll->trigger();
    copy->trigger();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("alpha beta\ngamma\ndelta"));
    menu->close();
}

} // namespace
} // namespace zelto::test
