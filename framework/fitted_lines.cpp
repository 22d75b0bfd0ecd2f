#include "framework/fitted_lines.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace framework {

namespace {

class LineFitter : public QObject {
public:
    LineFitter(QPlainTextEdit *edit, int minLines, int maxLines)
        : QObject(edit), edit_(edit), min_(minLines), max_(maxLines) {
        edit->installEventFilter(this);
        connect(edit->document(), &QTextDocument::contentsChanged, this, &LineFitter::fit);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == edit_) {
            switch (e->type()) {
            case QEvent::Polish:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::ContentsRectChange:
            case QEvent::Show:
            case QEvent::Resize: fit(); break;  // a new width wraps the text anew
            default: break;
            }
        }
        return false;
    }

private:
    void fit() {
        const int h = fittedHeight(edit_, min_, max_);
        if (h != edit_->height() || edit_->minimumHeight() != edit_->maximumHeight()) edit_->setFixedHeight(h);
    }
    QPlainTextEdit *edit_;
    int min_, max_;
};

} // namespace

int fittedHeight(const QPlainTextEdit *edit, int minLines, int maxLines) {
    int lines = 0;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    lines = std::clamp(lines, minLines, maxLines);
    // A laid-out line is the font's height rounded up, which can be a pixel
    // more than its line spacing; the document's margin lies above and below
    // the lines, and the field keeps one pixel free below them before it
    // scrolls. Frame, border and padding stay around all that.
    const QFontMetricsF metrics(edit->font());
    const int line = static_cast<int>(std::ceil(std::max(metrics.lineSpacing(), metrics.height())));
    const int chrome = edit->height() - edit->contentsRect().height();
    return line * lines + 2 * static_cast<int>(std::ceil(edit->document()->documentMargin())) + 1 + chrome;
}

void fitToLines(QPlainTextEdit *edit, int minLines, int maxLines) {
    new LineFitter(edit, minLines, maxLines);
}

} // namespace framework
