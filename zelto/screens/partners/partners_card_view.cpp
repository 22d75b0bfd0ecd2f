#include "zelto/screens/partners/partners_card_view.h"

#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/widgets/common.h"

#include <QEvent>
#include <QScrollBar>

#include <cmath>

namespace zelto {

PartnersCardView::PartnersCardView(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("partners-cards"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(40);
}

void PartnersCardView::setItems(const QList<PartnerRow> &items, bool grid, bool showCategory) {
    const bool wide = viewport()->width() >= kWideFrom;
    const bool shapeChanged = grid != grid_ || showCategory != showCategory_ || wide != builtWide_;
    grid_ = grid;
    showCategory_ = showCategory;
    builtWide_ = wide;
    QHash<qint64, QWidget *> kept;
    QHash<qint64, const PartnerRow *> byId;
    for (const PartnerRow &row : items) byId.insert(row.id, &row);
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        const PartnerRow *now = byId.value(it.key());
        const PartnerRow *before = nullptr;
        for (const PartnerRow &old : items_)
            if (old.id == it.key()) before = &old;
        if (!shapeChanged && now && before && *now == *before) kept.insert(it.key(), it.value());
        else retireWidget(it.value());
    }
    live_ = std::move(kept);
    items_ = items;

    const bool header = !grid_ && wide;
    if (header && (!header_ || shapeChanged)) {
        if (header_) retireWidget(header_);
        header_ = new PartnerSlimHeader(showCategory_, this);
        header_->show();
    } else if (!header && header_) {
        retireWidget(header_);
        header_ = nullptr;
    }
    setViewportMargins(0, header_ ? header_->sizeHint().height() : 0, 0, 0);
    layoutChildren();
}

void PartnersCardView::setFooter(QWidget *footer) {
    if (footer_) retireWidget(footer_);
    footer_ = footer;
    if (footer_) {
        footer_->setParent(viewport());
        footer_->show();
    }
    layoutChildren();
}

void PartnersCardView::scrollToTop() { verticalScrollBar()->setValue(0); }

int PartnersCardView::distanceToEnd() const {
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

int PartnersCardView::columns() const { return grid_ ? PartnersGrid::columns(viewport()->width()) : 1; }

int PartnersCardView::rowHeight() const {
    return grid_ ? int(std::ceil(PartnersGrid::tileHeight(viewport()->width()))) : kRowHeight;
}

int PartnersCardView::rowsCount() const {
    const int n = columns();
    return (int(items_.size()) + n - 1) / n;
}

int PartnersCardView::contentHeight() const {
    const int gap = grid_ ? PartnersGrid::kGap : 0;
    const int footer = footer_ ? footer_->sizeHint().height() : 0;
    return gap + rowsCount() * (rowHeight() + gap) + footer;
}

QWidget *PartnersCardView::makeItem(const PartnerRow &row) {
    auto open = [this, row] {
        if (onOpen) onOpen(row);
    };
    QWidget *item = grid_ ? static_cast<QWidget *>(
                                new PartnerGridCard(row, open, PartnersGrid::tileWidth(viewport()->width()), viewport()))
                          : new PartnerSlimRow(row, open, builtWide_, showCategory_, viewport());
    // Shown once placed: a face starts its image at its first size.
    return item;
}

void PartnersCardView::layoutChildren() {
    const int width = viewport()->width();
    if ((width >= kWideFrom) != builtWide_ && !grid_) {
        setItems(QList<PartnerRow>(items_), grid_, showCategory_);
        return;
    }
    if (header_) header_->setGeometry(0, 0, width, header_->sizeHint().height());
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
    const int top = bar->value();
    const int gap = grid_ ? PartnersGrid::kGap : 0;
    const int step = rowHeight() + gap;
    const int n = columns();
    const int firstRow = qMax(0, (top - gap) / qMax(1, step) - 1);
    const int lastRow = qMin(rowsCount() - 1, (top + viewport()->height()) / qMax(1, step) + 1);
    const qreal tile = grid_ ? PartnersGrid::tileWidth(width) : width;

    QHash<qint64, QWidget *> visible;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 0; c < n; ++c) {
            const int index = r * n + c;
            if (index >= items_.size()) break;
            const PartnerRow &row = items_[index];
            if (visible.contains(row.id)) continue;
            QWidget *item = live_.take(row.id);
            if (!item) item = makeItem(row);
            const int x = grid_ ? int(std::round(gap + c * (tile + gap))) : 0;
            const int y = gap + r * step - top;
            item->setGeometry(x, y, int(std::floor(tile)), rowHeight());
            if (item->isHidden()) item->show();
            visible.insert(row.id, item);
        }
    }
    for (QWidget *gone : std::as_const(live_)) retireWidget(gone);
    live_ = std::move(visible);
    if (footer_) {
        const int y = gap + rowsCount() * step - top;
        footer_->setGeometry(0, y, width, footer_->sizeHint().height());
    }
}

void PartnersCardView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutChildren();
}

void PartnersCardView::scrollContentsBy(int, int) {
    layoutChildren();
    emit scrolled(distanceToEnd());
}

bool PartnersCardView::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) layoutChildren();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zelto
