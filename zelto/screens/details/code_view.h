#pragma once
// Source and text files as numbered, selectable lines with syntax colouring.
// The colouring is a small tokenizer of its own, not a grammar per language:
// the file's extension picks no colouring, markup, or a generic code scanner
// with per-extension comment markers; regular expressions cut the text into
// coloured spans, which are then split into lines.
//
// CodeView keeps the text once, as offsets of its lines (CodeLineStore in
// code_lines.h), and lays out and paints only the lines in view, each with
// its own QTextLayout kept in a small cache. Lines are coloured as they come
// into view, going on from the tokenizer's state at the nearest line before
// them; for a large text a worker walks the whole text once and hands back
// states along the way, so a jump far down never rescans from the top on the
// UI thread. Lines in view before that are shown plain.
// Children: "code-view" (the view itself),
// "code-view-text" (the text area), "code-view-gutter" (line numbers).

#include <QColor>
#include <QPoint>
#include <QFont>
#include <QList>
#include <QAbstractScrollArea>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

namespace zelto {

enum class CodeTok { plain, keyword, tag, attr, string, comment, number };

// One coloured piece of text.
struct CodeSpan {
    QString text;
    CodeTok cls = CodeTok::plain;

    // "class:text", as "keyword:if".
    QString toString() const;
    bool operator==(const CodeSpan &) const = default;
};

using CodeLine = QList<CodeSpan>;
using CodeLines = QList<CodeLine>;

enum class CodeMode { plain, markup, code };

// The colouring an extension (lower case, no dot, may be empty) gets.
CodeMode codeModeFor(const QString &ext);
// The class name of a token class ("plain", "keyword", ...).
QString codeTokName(CodeTok cls);

// The text cut into lines of spans: no span crosses a line end and none is
// empty; always at least one line (a final line feed gives a last empty line).
CodeLines highlightLines(const QString &text, const QString &ext);
// The spans of markup (tags, attributes, quoted values, comments), before the split into lines.
QList<CodeSpan> markupSpans(const QString &text);

class CodeGutter;
class CodeLineStore;
class CodeText;

class CodeView : public QWidget {
    Q_OBJECT
public:
    // Texts up to this size are coloured on demand from the top; larger ones
    // after a worker has walked them (rows near a known state at once).
    static constexpr qsizetype kInlineHighlightChars = 200 * 1024;
    static constexpr int kListPadding = 8;
    static constexpr int kCodeRightPadding = 12;
    static constexpr int kNumberRightPadding = 8;
    // Logical pixels (12.5 px is 9.375 pt at 96 dpi).
    static constexpr qreal kFontPixelSize = 12.5;

    // `ext`: the file's extension, lower case without the dot.
    CodeView(QString text, QString ext, QWidget *parent = nullptr);
    ~CodeView() override;

    // The gutter's width for a text of `lineCount` lines (digits x 8.5 + 14).
    static qreal gutterWidthFor(int lineCount);
    // The text shown (carriage-return/line-feed pairs as line feeds).
    const QString &text() const;
    const CodeLineStore &lines() const { return *store_; }
    int lineCount() const;
    qreal gutterWidth() const { return gutterWidthFor(lineCount()); }
    // Whether every line can be coloured without a long scan (always for plain texts).
    bool highlighted() const { return highlighted_; }
    // The colour and weight of a class.
    static QTextCharFormat formatFor(CodeTok cls);

    // The scrolling text area ("code-view-text"); its viewport holds the lines.
    QAbstractScrollArea *textArea() const;
    // The 0-based line at `pos` in the text area's viewport (the last line below the end).
    int lineAt(QPoint pos) const;
    // The layout a line's first row was painted with, while it is cached; null otherwise.
    const QTextLayout *shownLayout(int line) const;
    // How many rows are laid out at the moment (the visible ones and a few recent).
    int laidOutRows() const;

    // The selection as text offsets, and its text.
    void setSelection(qsizetype anchor, qsizetype cursor);
    void selectAll();
    QString selectedText() const;
    // Puts the selected text on the clipboard.
    void copy() const;

signals:
    void highlightReady();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CodeGutter;
    void paintGutter(QPaintEvent *event);
    void placeGutter();

    std::shared_ptr<const CodeLineStore> store_;
    CodeText *text_ = nullptr;
    CodeGutter *gutter_ = nullptr;
    bool highlighted_ = true;
    // Set when the view goes, so a worker still walking the text stops.
    std::shared_ptr<std::atomic_bool> cancel_;
};

} // namespace zelto
