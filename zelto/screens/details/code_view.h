#pragma once
// Source and text files as numbered, selectable lines with syntax colouring.
// The colouring is a small tokenizer of its own, not a grammar per language:
// the file's extension picks no colouring, markup, or a generic code scanner
// with per-extension comment markers; regular expressions cut the text into
// coloured spans, which are then split into lines.
//
// CodeView shows plain text at once and colours it when the spans are ready:
// large texts are highlighted on a worker, and colours are applied only to
// the lines that scroll into view. A large text is also handed to the text
// area in slices of whole lines, one slice per event-loop turn, so opening it
// never holds the window: its first lines show at once and the rest follows.
// Children: "code-view" (the view itself),
// "code-view-text" (the text area), "code-view-gutter" (line numbers).

#include <QColor>
#include <QFont>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QVector>

#include "framework/clock.h"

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

class CodeView : public QWidget {
    Q_OBJECT
public:
    // Texts up to this size are highlighted at once; larger ones on a worker.
    static constexpr qsizetype kInlineHighlightChars = 200 * 1024;
    // Texts up to this size go into the text area at once; larger ones in
    // slices of about kTextSliceChars, cut at line ends, one per event-loop turn.
    static constexpr qsizetype kTextAtOnceChars = 256 * 1024;
    static constexpr qsizetype kTextSliceChars = 64 * 1024;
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
    const QString &text() const { return text_; }
    int lineCount() const { return lineCount_; }
    // Whether the whole text is in the text area (large texts arrive in slices).
    bool loaded() const { return loadedChars_ >= text_.size(); }
    qreal gutterWidth() const { return gutterWidthFor(lineCount()); }
    // Whether the colours are known (always for plain texts).
    bool highlighted() const { return lines_ != nullptr || mode_ == CodeMode::plain; }
    // The colour and weight of a class.
    static QTextCharFormat formatFor(CodeTok cls);
    QPlainTextEdit *editor() const { return edit_; }

signals:
    void highlightReady();
    // The last slice of a large text has reached the text area.
    void textLoaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CodeGutter;
    void setLines(std::shared_ptr<const CodeLines> lines);
    // Colours the lines in view that have none yet.
    void colourVisible();
    void paintGutter(QPaintEvent *event);
    void placeGutter();
    // Hands the next slice of the text to the text area.
    void appendSlice();
    // The end of the slice that starts at `from`: a line end about one slice on, or the text's end.
    qsizetype sliceEnd(qsizetype from) const;

    QString text_;
    CodeMode mode_;
    QPlainTextEdit *edit_ = nullptr;
    CodeGutter *gutter_ = nullptr;
    std::shared_ptr<const CodeLines> lines_;
    QVector<bool> coloured_;
    bool colouring_ = false;
    int lineCount_ = 1;
    qsizetype loadedChars_ = 0;
    framework::Timer nextSlice_;
};

} // namespace zelto
