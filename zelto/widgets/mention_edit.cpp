/*
 * Keeps a text field and its controller on one value in both directions. A change of text or caret
 * reaches takeUserEdit, which reads the field and offers it to the controller; the value the
 * controller settles on comes back through display. The syncing_ flag stops display's own changes
 * from being taken for user edits. The highlighter colours the controller's pieces, and the
 * empty-field hint is painted over the viewport.
 */
#include "zelto/widgets/mention_edit.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace zelto {

// Lays the controller's pieces over the document without changing it.
class MentionEdit::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument *doc, MentionEditingController &controller) : QSyntaxHighlighter(doc), controller_(controller) {}

protected:
    void highlightBlock(const QString &text) override {
        // Pieces count from the start of the document and setFormat from the start of the block,
        // so each piece is cut to the block and shifted. With a block starting at 10, a piece 8 to
        // 14 becomes offset 0, length 4.
        const int from = currentBlock().position();
        const int to = from + int(text.size());
        for (const TextPiece &p : controller_.buildTextSpan(true)) {
            if (p.format.isEmpty()) continue;
            const int a = std::max(p.start, from), b = std::min(p.end, to);
            if (a < b) setFormat(a - from, b - a, p.format);
        }
    }

private:
    MentionEditingController &controller_;
};

MentionEdit::MentionEdit(QWidget *parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    highlighter_ = new Highlighter(document(), controller_);
    connect(this, &QTextEdit::textChanged, this, &MentionEdit::takeUserEdit);
    connect(this, &QTextEdit::cursorPositionChanged, this, &MentionEdit::takeUserEdit);
    controller_.listen(this, [this](const TextEditingValue &v) { display(v); });
}

MentionEdit::~MentionEdit() {
    // The highlighter reads the controller, which goes before the document.
    delete highlighter_;
}

TextEditingValue MentionEdit::fieldValue() const {
    const QTextCursor c = textCursor();
    TextEditingValue v;
    v.text = document()->toPlainText();
    // The anchor is the base and the caret the extent, which preserves the direction of a backward
    // selection.
    v.selectionBase = c.anchor();
    v.selectionExtent = c.position();
    return v;
}

// One keystroke can arrive twice, as a text change and as a caret move; the comparison with the
// controller's value drops the call that brings nothing new.
void MentionEdit::takeUserEdit() {
    if (syncing_) return;
    const TextEditingValue proposed = fieldValue();
    if (proposed == controller_.value()) return;
    controller_.setValue(proposed);
    // The controller may have settled on another value (a whole mention removed).
    if (!(controller_.value() == fieldValue())) display(controller_.value());
    else highlighter_->rehighlight();
}

void MentionEdit::display(const TextEditingValue &value) {
    if (syncing_) return;
    syncing_ = true;
    // setPlainText resets the caret and the undo history, so it runs only when the text differs.
    if (document()->toPlainText() != value.text) setPlainText(value.text);
    QTextCursor c = textCursor();
    const int len = int(value.text.size());
    // Positions outside the text, such as -1, are brought into it before the cursor gets them.
    const int base = std::clamp(value.selectionBase, 0, len);
    const int extent = std::clamp(value.selectionExtent, 0, len);
    // The first call moves anchor and caret together, the second only the caret: base 5 and extent
    // 2 select backwards.
    c.setPosition(base);
    c.setPosition(extent, QTextCursor::KeepAnchor);
    setTextCursor(c);
    highlighter_->rehighlight();
    syncing_ = false;
}

void MentionEdit::keyPressEvent(QKeyEvent *event) {
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MentionEdit::inputMethodEvent(QInputMethodEvent *event) {
    QTextEdit::inputMethodEvent(event);
    const int preedit = int(event->preeditString().size());
    if (preedit > 0) {
        // The preedit is not in the document, so the caret still marks where it begins: caret 4
        // with three characters gives 4 to 7.
        composingStart_ = textCursor().position();
        composingEnd_ = composingStart_ + preedit;
    } else {
        composingStart_ = composingEnd_ = -1;
    }
}

void MentionEdit::contextMenuEvent(QContextMenuEvent *event) {
    QMenu *menu = contextMenu ? contextMenu(this) : createStandardContextMenu(event->pos());
    if (!menu) return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

namespace {
QStringList localPaths(const QMimeData *source) {
    QStringList out;
    if (source && source->hasUrls())
        for (const QUrl &url : source->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) out << url.toLocalFile();
    return out;
}
} // namespace

bool MentionEdit::canInsertFromMimeData(const QMimeData *source) const {
    return !localPaths(source).isEmpty() || (source && source->hasText());
}

void MentionEdit::insertFromMimeData(const QMimeData *source) {
    // Files win over text carried by the same data, and they are consumed even when onFiles is
    // empty.
    if (const QStringList paths = localPaths(source); !paths.isEmpty()) {
        if (onFiles) onFiles(paths);
        return;
    }
    if (source && source->hasText()) insertPlainText(source->text());
}

// Hides the base class's setter, so that one never gets the text and paintEvent alone draws the
// hint.
void MentionEdit::setPlaceholderText(const QString &text) {
    if (text == hint_) return;
    hint_ = text;
    viewport()->update();
}

void MentionEdit::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    // The document still counts as empty during composition, so without the last check the hint
    // would lie under the preedit.
    if (hint_.isEmpty() || !document()->isEmpty() || composing()) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    const QFont font = document()->defaultFont();
    p.setFont(font);
    // The caret rectangle at the document's start gives the first line in viewport coordinates,
    // margin and scrolling included.
    const QRect first = cursorRect(QTextCursor(document()));
    const int right = viewport()->width() - int(std::ceil(document()->documentMargin()));
    const QRect line(first.left(), first.top(), std::max(0, right - first.left()), first.height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(hint_, Qt::ElideRight, line.width()));
}

int MentionEdit::heightForLines(int lines) const {
    const QFontMetrics fm(font());
    // Margin and frame count at top and bottom: with margin 4, frame 1 and line spacing 17, three
    // lines need 51 + 8 + 2 = 61.
    const int margins = int(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth();
    return fm.lineSpacing() * lines + margins;
}

} // namespace zelto
