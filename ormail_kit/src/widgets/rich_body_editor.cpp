#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ormail_kit {

namespace {
constexpr QRgb kLinkFallback = 0xFF1A73E8;
}

RichBodyEditor::RichBodyEditor(RichBodyController *controller, QWidget *parent)
    : QTextEdit(parent), controller_(controller) {
    setAcceptRichText(false);
    connect(document(), &QTextDocument::contentsChange, this, &RichBodyEditor::onContentsChange);
    connect(document(), &QTextDocument::contentsChanged, this, &RichBodyEditor::onContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichBodyEditor::onCursorChanged);
    connect(this, &QTextEdit::selectionChanged, this, &RichBodyEditor::onCursorChanged);
    connect(controller_, &RichBodyController::changed, this, &RichBodyEditor::onControllerChanged);
    onControllerChanged();
}

QString RichBodyEditor::documentText() const {
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QTextCharFormat RichBodyEditor::formatOf(int flags, const QString &link) const {
    QTextCharFormat f;
    f.setFontWeight(flags & RichBodyController::kBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(flags & RichBodyController::kItalic);
    f.setFontUnderline((flags & RichBodyController::kUnderline) || !link.isEmpty());
    if (!link.isEmpty()) {
        QColor accent = QColor::fromRgba(kLinkFallback);
        try {
            const KitEnvironment &env = KitEnvironment::of(this);
            if (env.hasTokens()) accent = env.tokens().accent;
        } catch (const std::logic_error &) {
            // no kit around: the default link colour
        }
        f.setForeground(accent);
        f.setAnchor(true);
        f.setAnchorHref(link);
    } else {
        f.setForeground(palette().color(QPalette::Text));
        f.setAnchor(false);
        f.setAnchorHref(QString());
    }
    return f;
}

void RichBodyEditor::render(int start, int end) {
    if (start >= end) return;
    rendering_ = true;
    QTextCursor c(document());
    // One undo step with the edit that caused it.
    c.joinPreviousEditBlock();
    // The runs of the changed part only: typing costs the same in a long body.
    int i = start;
    while (i < end) {
        const int flags = controller_->_flagAt(i);
        const QString link = controller_->_linkAt(i);
        const int id = controller_->_linkIdAt(i);
        int j = i + 1;
        while (j < end && controller_->_flagAt(j) == flags && controller_->_linkIdAt(j) == id) ++j;
        c.setPosition(i);
        c.setPosition(j, QTextCursor::KeepAnchor);
        c.setCharFormat(formatOf(flags, link));
        i = j;
    }
    c.endEditBlock();
    rendering_ = false;
}

void RichBodyEditor::onContentsChange(int position, int removed, int added) {
    if (rendering_) return;
    textPending_ = true;
    qtChange_ = qtChange_.valid() ? RichRange{std::min(qtChange_.start, position), std::max(qtChange_.end, position + added)}
                                  : RichRange{position, position + added};
    // Only the reported part is read again, so a key costs the same in a long body.
    const int docLen = document()->characterCount() - 1;  // without the closing separator
    const int at = std::clamp(position, 0, int(docText_.size()));
    const int gone = std::clamp(removed, 0, int(docText_.size()) - at);
    const int come = std::clamp(added, 0, std::max(0, docLen - at));
    QTextCursor c(document());
    c.setPosition(at);
    c.setPosition(at + come, QTextCursor::KeepAnchor);
    QString part = c.selectedText();
    part.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    part.replace(QChar::LineSeparator, QLatin1Char('\n'));
    docText_.replace(at, gone, part);
    if (docText_.size() != docLen) {
        docText_ = documentText();  // a report that does not add up: read it all
        reports_ = 2;
    }
    // One report is where the edit lies; after several the model compares it all.
    if (++reports_ == 1) hint_ = {at, gone, come};
}

void RichBodyEditor::onContentsChanged() {
    if (rendering_) return;
    textPending_ = false;
    const QString now = docText_;
    const QTextCursor cursor = textCursor();
    feeding_ = true;
    if (reports_ == 1) controller_->setEditHint(hint_.position, hint_.removed, hint_.added);
    reports_ = 0;
    controller_->setValue(now, {cursor.anchor(), cursor.position()});
    feeding_ = false;
    // The model's changed part and the document's may differ where the edit
    // meets equal characters: both are drawn from the model.
    RichRange changed = controller_->lastChange();
    if (qtChange_.valid()) changed = changed.valid() ? RichRange{std::min(changed.start, qtChange_.start), std::max(changed.end, qtChange_.end)}
                                                    : qtChange_;
    qtChange_ = {};
    if (changed.valid()) render(changed.start, std::min(changed.end, int(now.size())));
}

void RichBodyEditor::onCursorChanged() {
    // While an edit is on its way, its contentsChanged brings the cursor too.
    if (rendering_ || feeding_ || textPending_) return;
    const QTextCursor cursor = textCursor();
    const RichSelection sel{cursor.anchor(), cursor.position()};
    if (sel == controller_->selection()) return;
    feeding_ = true;
    controller_->setSelection(sel);
    feeding_ = false;
}

void RichBodyEditor::onControllerChanged() {
    if (feeding_) return;
    // A change the controller made itself (toolbar, HTML, a new body).
    rendering_ = true;
    if (docText_ != controller_->text()) {
        QTextCursor all(document());
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(controller_->text(), formatOf(0, QString()));
        all.endEditBlock();
    }
    docText_ = controller_->text();
    rendering_ = false;
    render(0, int(controller_->text().size()));
    const RichSelection sel = controller_->selection();
    if (sel.valid()) {
        rendering_ = true;
        QTextCursor c(document());
        const int len = int(controller_->text().size());
        c.setPosition(std::min(sel.base, len));
        c.setPosition(std::min(sel.extent, len), QTextCursor::KeepAnchor);
        setTextCursor(c);
        rendering_ = false;
    }
}

} // namespace ormail_kit
