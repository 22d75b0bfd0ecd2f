/*
 * Flows items into rows with one routine, place(), which measures for heightForWidth() and also
 * positions for setGeometry(), so the promised height and the real rows cannot differ.
 */
#include "ormail_kit/src/widgets/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace ormail_kit {

WrapLayout::~WrapLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void WrapLayout::setGeometry(const QRect &r) {
    QLayout::setGeometry(r);
    place(r, true);
}

// The widest and the tallest item set the minimum, since wrapping can go down to one item per row.
QSize WrapLayout::minimumSize() const {
    QSize s;
    for (QLayoutItem *item : items_) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int WrapLayout::place(const QRect &outer, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect r = outer.marginsRemoved(m);
    int x = r.x(), y = r.y(), rowHeight = 0;
    for (QLayoutItem *item : items_) {
        const QSize hint = item->sizeHint().boundedTo(QSize(r.width(), QWIDGETSIZE_MAX));
        // QRect::right() is the last pixel inside, hence the + 1: at width 100 and gap 10, two
        // items of 45 end exactly at 100 and share a row. The first test keeps a row's first item
        // from wrapping and leaving an empty row.
        if (x > r.x() && x + hint.width() > r.right() + 1) {
            x = r.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - outer.y() + m.bottom();
}

} // namespace ormail_kit
