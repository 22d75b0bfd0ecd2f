/*
 * Lets the base class paint first, then draws the hint over the viewport while the document is
 * empty.
 */
#include "zelto/widgets/centred_hint_edit.h"

#include <QPainter>
#include <QScrollBar>

namespace zelto {

CentredHintTextEdit::CentredHintTextEdit(QWidget *parent) : QTextEdit(parent) {}

void CentredHintTextEdit::setHint(const QString &hint) {
    hint_ = hint;
    viewport()->update();
}

void CentredHintTextEdit::paintEvent(QPaintEvent *event) {
    QTextEdit::paintEvent(event);
    if (hint_.isEmpty() || !document()->isEmpty()) return;
    QPainter p(viewport());
    p.setFont(document()->defaultFont());
    p.setPen(palette().color(QPalette::PlaceholderText));
    // The painter works in viewport coordinates, so the scroll offset is taken off to reach
    // document coordinates.
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const double margin = document()->documentMargin();
    // Without a set text width the viewport's counts: 300 wide with margin 4 leaves 292 for
    // wrapping.
    const double width = document()->textWidth() > 0 ? document()->textWidth() : viewport()->width();
    p.drawText(QRectF(margin, margin, width - 2 * margin, std::max(0.0, viewport()->height() - margin)),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, hint_);
}

} // namespace zelto
