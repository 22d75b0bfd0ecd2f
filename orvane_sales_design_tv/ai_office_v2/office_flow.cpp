/*
 * A wrapping row layout in which one routine, arrange, both measures and places. heightForWidth
 * runs it without touching the items and setGeometry runs it with placement on, so the height
 * promised for a width matches the rows produced. Hidden widgets take no room in it.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_flow.h"

#include <QWidget>

#include <algorithm>

namespace orvane_sales_design_tv {

V3FlowLayout::V3FlowLayout(QWidget *parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

V3FlowLayout::~V3FlowLayout() {
    // The layout owns its items, and takeAt returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void V3FlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

QLayoutItem *V3FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

QSize V3FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize V3FlowLayout::sizeHint() const {
    int w = 0, h = 0, shown = 0;
    for (const QLayoutItem *item : items_) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        w += hint.width() + (shown++ > 0 ? gap_ : 0);
        h = std::max(h, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void V3FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int V3FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a row never wraps, so one wider than the area cannot loop or leave an
        // empty row. QRect::right() is x + width - 1, hence the + 1: in a width of 100 with gap 8,
        // items of 46 and 46 end exactly at 100 and share a row.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace orvane_sales_design_tv
