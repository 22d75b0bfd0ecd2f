#include "zelto/widgets/mention_edit.h"

#include <QSignalBlocker>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>

namespace zelto {

// Lays the controller's pieces over the document without changing it.
class MentionEdit::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument *doc, MentionEditingController &controller) : QSyntaxHighlighter(doc), controller_(controller) {}

protected:
    void highlightBlock(const QString &text) override {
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
    v.selectionBase = c.anchor();
    v.selectionExtent = c.position();
    return v;
}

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
    if (document()->toPlainText() != value.text) setPlainText(value.text);
    QTextCursor c = textCursor();
    const int len = int(value.text.size());
    const int base = std::clamp(value.selectionBase, 0, len);
    const int extent = std::clamp(value.selectionExtent, 0, len);
    c.setPosition(base);
    c.setPosition(extent, QTextCursor::KeepAnchor);
    setTextCursor(c);
    highlighter_->rehighlight();
    syncing_ = false;
}

} // namespace zelto
