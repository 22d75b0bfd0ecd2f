/*
 * Shows the cards either as a grid painted straight into the viewport or as a list of row widgets,
 * in both cases just for the rows near the visible part. setItems compares new cards with old ones
 * by id and keeps what is still valid; layoutChildren then sets the scroll range, fills inView_ or
 * the row widgets, and starts missing front images. paintEvent copies the finished tile pictures
 * of inView_. A front that arrives drops its tile's picture and asks for a repaint. Scrolling,
 * resizing and a changed footer all lead back to layoutChildren.
 */
#include "zelto/screens/partners/partners_card_view.h"

#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/net_image.h"

#include "framework/task.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace zelto {

namespace {
// Fills the viewport, the gaps and the ground of the tile pictures. It must be one colour, because
// paintPartnerTile leaves a tile's corners unpainted.
const QColor kBookBackground{0xF8, 0xFA, 0xFC};
} // namespace

PartnersCardView::PartnersCardView(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("partners-cards"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, kBookBackground);
    viewport()->setPalette(pal);
    // The bar counts in pixels, so Qt's default step of 1 would barely move the view.
    verticalScrollBar()->setSingleStep(40);
}

void PartnersCardView::setItems(const QList<PartnerRow> &items, bool grid, bool showCategory) {
    const bool wide = viewport()->width() >= kWideFrom;
    const bool shapeChanged = grid != grid_ || showCategory != showCategory_ || wide != builtWide_;
    grid_ = grid;
    showCategory_ = showCategory;
    builtWide_ = wide;
    // These pointers lead into items_ and are valid only until items_ is replaced further down.
    QHash<qint64, const PartnerRow *> before;
    for (const PartnerRow &old : items_) before.insert(old.id, &old);

    // The list's rows of cards that stayed as they were keep their widgets.
    QHash<qint64, QWidget *> kept;
    QHash<qint64, const PartnerRow *> byId;
    for (const PartnerRow &row : items) byId.insert(row.id, &row);
    for (auto it = live_.begin(); it != live_.end(); ++it) {
        const PartnerRow *now = byId.value(it.key());
        const PartnerRow *old = before.value(it.key());
        // A row widget is built for one width class and one set of columns, so a changed shape
        // retires even the rows of unchanged cards.
        if (!grid_ && !shapeChanged && now && old && *now == *old) kept.insert(it.key(), it.value());
        else retireWidget(it.value());
    }
    live_ = std::move(kept);

    // The grid's pictures of changed cards go; so do their fronts when the image changed.
    for (const PartnerRow &row : items) {
        // A renamed card loses its picture but keeps its decoded front. A new image address also
        // clears the failure mark, which gives the card another try.
        const PartnerRow *old = before.value(row.id);
        if (old && *old == row) continue;
        pictures_.remove(row.id);
        if (!old || old->frontUrl != row.frontUrl) {
            fronts_.remove(row.id);
            failedFronts_.remove(row.id);
        }
    }
    if (shapeChanged || !grid_) pictures_.clear();
    items_ = items;
    viewport()->setCursor(grid_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The grid paints every pixel itself.
    viewport()->setAutoFillBackground(!grid_);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, grid_);

    const bool header = !grid_ && wide;
    if (header && (!header_ || shapeChanged)) {
        if (header_) retireWidget(header_);
        header_ = new PartnerSlimHeader(showCategory_, this);
        header_->show();
    } else if (!header && header_) {
        retireWidget(header_);
        header_ = nullptr;
    }
    // The header belongs to the area, not the viewport, so it does not scroll. New margins can
    // resize the viewport and run layoutChildren at once, so the items, widgets and header must be
    // in place by now.
    setViewportMargins(0, header_ ? header_->sizeHint().height() : 0, 0, 0);
    layoutChildren();
}

// The previous footer is retired, so the same widget must not be passed again; null just removes
// it. setParent hides a widget, hence the show().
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

// setItems would find every card unchanged and keep its widget, so the widgets, header and
// pictures are dropped first. The decoded fronts stay and are not fetched again. A copy of the
// list is passed because setItems overwrites items_.
void PartnersCardView::rebuild() {
    for (QWidget *row : std::as_const(live_)) retireWidget(row);
    live_.clear();
    if (header_) retireWidget(header_);
    header_ = nullptr;
    pictures_.clear();
    setItems(QList<PartnerRow>(items_), grid_, showCategory_);
}

int PartnersCardView::distanceToEnd() const {
    return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

// inView_ is filled only for the grid and includes the spare rows, so the list gives 0.
int PartnersCardView::frontsShown() const {
    int n = 0;
    for (const int index : inView_) n += fronts_.contains(items_[index].id);
    return n;
}

int PartnersCardView::columns() const { return grid_ ? PartnersGrid::columns(viewport()->width()) : 1; }

int PartnersCardView::rowHeight() const {
    return grid_ ? int(std::ceil(PartnersGrid::tileHeight(viewport()->width()))) : kRowHeight;
}

// Rounds up, so a part-filled row counts: 9 cards in 4 columns give 12 / 4 = 3, and no cards give
// 0.
int PartnersCardView::rowsCount() const {
    const int n = columns();
    return (int(items_.size()) + n - 1) / n;
}

// The grid has a gap above the first row and below each row: 3 rows of 258 make 10 + 3 * 268 =
// 814, plus the footer.
int PartnersCardView::contentHeight() const {
    const int gap = grid_ ? PartnersGrid::kGap : 0;
    const int footer = footer_ ? footer_->sizeHint().height() : 0;
    return gap + rowsCount() * (rowHeight() + gap) + footer;
}

// In viewport coordinates, with the scroll offset taken off. Each column is rounded from the exact
// position, so errors do not add up: at 1200 the second tile starts at 307.5, so 308, and the
// width is cut to 287, which keeps tiles from overlapping.
QRect PartnersCardView::tileRect(int index) const {
    const int n = columns(), gap = PartnersGrid::kGap;
    const qreal tile = PartnersGrid::tileWidth(viewport()->width());
    const int x = int(std::round(gap + (index % n) * (tile + gap)));
    const int y = gap + (index / n) * (rowHeight() + gap) - verticalScrollBar()->value();
    return QRect(x, y, int(std::floor(tile)), rowHeight());
}

const PartnerRow *PartnersCardView::tileAt(QPoint pos) const {
    if (!grid_) return nullptr;
    for (const int index : inView_)
        if (tileRect(index).contains(pos)) return &items_[index];
    return nullptr;
}

// The handler holds its own copy of the card, since items_ may be replaced while the row lives.
// onOpen is read at the tap, so it can be set later.
QWidget *PartnersCardView::makeRow(const PartnerRow &row) {
    auto open = [this, row] {
        if (onOpen) onOpen(row);
    };
    return new PartnerSlimRow(row, open, builtWide_, showCategory_, viewport());
}

void PartnersCardView::layoutChildren() {
    const int width = viewport()->width();
    // setItems stores the new width class before it calls back here, so the second pass gets past
    // this test.
    if ((width >= kWideFrom) != builtWide_ && !grid_) {
        setItems(QList<PartnerRow>(items_), grid_, showCategory_);
        return;
    }
    if (header_) header_->setGeometry(0, 0, width, header_->sizeHint().height());
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, contentHeight() - viewport()->height()));
    // Read after setRange, which pulls the value down when the content has become shorter.
    const int top = bar->value();
    const int gap = grid_ ? PartnersGrid::kGap : 0;
    const int step = rowHeight() + gap;
    const int n = columns();
    // One spare row is taken on each side. With a step of 268, an offset of 1000 and a height of
    // 800, rows 3 to 6 are visible and 2 to 7 are prepared. Without cards lastRow is -1 and
    // neither loop runs.
    const int firstRow = qMax(0, (top - gap) / qMax(1, step) - 1);
    const int lastRow = qMin(rowsCount() - 1, (top + viewport()->height()) / qMax(1, step) + 1);

    inView_.clear();
    if (grid_) {
        // Only pictures near the view are carried over, which bounds their memory; the others are
        // painted again from fronts_ when they return.
        QHash<qint64, QImage> kept;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = 0; c < n && r * n + c < items_.size(); ++c) {
                const int index = r * n + c;
                const PartnerRow &row = items_[index];
                inView_ << index;
                if (pictures_.contains(row.id)) kept.insert(row.id, pictures_.value(row.id));
                if (!row.frontUrl.isEmpty() && !fronts_.contains(row.id) && !failedFronts_.contains(row.id) &&
                    !loadingFronts_.contains(row.id))
                    loadFront(row);
            }
        pictures_ = std::move(kept);
        viewport()->update();
    } else {
        QHash<qint64, QWidget *> visible;
        for (int r = firstRow; r <= lastRow && r < items_.size(); ++r) {
            const PartnerRow &row = items_[r];
            // live_ holds one widget per id, so a repeated id gets no second widget and its place
            // stays empty.
            if (visible.contains(row.id)) continue;
            QWidget *item = live_.take(row.id);
            if (!item) item = makeRow(row);
            item->setGeometry(0, r * step - top, width, rowHeight());
            if (item->isHidden()) item->show();
            visible.insert(row.id, item);
        }
        // What was not taken out of live_ has scrolled away.
        for (QWidget *gone : std::as_const(live_)) retireWidget(gone);
        live_ = std::move(visible);
    }
    if (footer_) {
        const int y = gap + rowsCount() * step - top;
        footer_->setGeometry(0, y, width, footer_->sizeHint().height());
    }
}

// The size check also catches a new width or pixel ratio: 287 x 258 at a ratio of 1.5 needs 431 x
// 387. The reference points into pictures_, so use it before that hash changes.
const QImage &PartnersCardView::tilePicture(const PartnerRow &row, QSize size) {
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize physical(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    auto it = pictures_.find(row.id);
    if (it != pictures_.end() && it->size() == physical) return *it;
    // Painted once on the book's background, so the picture is opaque and
    // each frame only copies it.
    QImage picture(physical, QImage::Format_RGB32);
    picture.setDevicePixelRatio(dpr);
    picture.fill(kBookBackground);
    QPainter p(&picture);
    const bool loading = !row.frontUrl.isEmpty() && !failedFronts_.contains(row.id);
    paintPartnerTile(p, QRectF(QPointF(0, 0), QSizeF(size)), row, fronts_.value(row.id), loading);
    p.end();
    return *pictures_.insert(row.id, std::move(picture));
}

void PartnersCardView::paintEvent(QPaintEvent *event) {
    if (!grid_) return QAbstractScrollArea::paintEvent(event);
    QPainter p(viewport());
    // The tiles cover most of the view: only the gaps between them are filled.
    QRegion gaps(event->rect());
    for (const int index : std::as_const(inView_)) {
        const QRect box = tileRect(index);
        if (!box.intersects(event->rect())) continue;
        p.drawImage(box.topLeft(), tilePicture(items_[index], box.size()));
        gaps -= box;
    }
    // The grid viewport is marked opaque and not erased beforehand, so anything left unfilled
    // would show old pixels.
    for (const QRect &gap : gaps) p.fillRect(gap, kBookBackground);
}

// The mark is set before the fetch starts, so the next layout does not request the same front
// again. The image is decoded at the tile's physical width, and the QPointer lets the fetch
// outlast the view.
void PartnersCardView::loadFront(const PartnerRow &row) {
    loadingFronts_.insert(row.id);
    const int decodeWidth =
        int(std::ceil(PartnersGrid::tileWidth(viewport()->width()) * viewport()->devicePixelRatioF()));
    framework::detach(fetchFront(QPointer<PartnersCardView>(this), row.id, row.frontUrl, decodeWidth),
                      QStringLiteral("partner front"));
}

QCoro::Task<void> PartnersCardView::fetchFront(QPointer<PartnersCardView> view, qint64 id, QString url,
                                               int decodeWidth) {
    // The card service's own address carries the headers.
    auto load = NetImage::thumbnail(url, false, decodeWidth, url);
    const QImage image = co_await std::move(load);
    if (view) view->frontArrived(id, url, image);
}

void PartnersCardView::frontArrived(qint64 id, const QString &url, const QImage &image) {
    loadingFronts_.remove(id);
    const PartnerRow *row = nullptr;
    for (const PartnerRow &r : std::as_const(items_))
        if (r.id == id) row = &r;
    if (!row || row->frontUrl != url) return;  // the card changed meanwhile
    if (image.isNull()) {
        // layoutChildren skips a failed card until setItems sees a new image address for it.
        failedFronts_.insert(id);
    } else {
        fronts_.insert(id, image);
        frontOrder_.removeAll(id);
        frontOrder_ << id;
        // The oldest fronts out of view go first.
        QSet<qint64> shown;
        for (const int index : std::as_const(inView_)) shown.insert(items_[index].id);
        // Walks from the oldest arrival and skips cards in view, so the limit may be exceeded
        // while they fill it. takeAt moves the next id to position i, which is why i advances only
        // on a skip.
        for (int i = 0; fronts_.size() > kKeptFronts && i < frontOrder_.size();) {
            if (shown.contains(frontOrder_[i])) {
                ++i;
                continue;
            }
            fronts_.remove(frontOrder_.takeAt(i));
        }
    }
    // The picture still shows the tile as it was before the image came; without this, tilePicture
    // would return it again.
    pictures_.remove(id);
    viewport()->update();
}

void PartnersCardView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutChildren();
}

// Every position is worked out from the bar's value, so nothing is shifted by the deltas. The
// signal follows the layout, so its distance fits the current range.
void PartnersCardView::scrollContentsBy(int, int) {
    layoutChildren();
    emit scrolled(distanceToEnd());
}

bool PartnersCardView::viewportEvent(QEvent *event) {
    // Qt posts this when a child such as the footer changes its size hint, which alters the
    // content height.
    if (event->type() == QEvent::LayoutRequest) layoutChildren();
    if (grid_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (const PartnerRow *row = tileAt(mouse->position().toPoint()); row && onOpen) {
                // Copied because onOpen may lead to setItems, which would replace the list that
                // `row` points into.
                const PartnerRow tapped = *row;
                onOpen(tapped);
            }
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zelto
