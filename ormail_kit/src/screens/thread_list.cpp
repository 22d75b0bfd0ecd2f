/*
 * Paints mail threads as rows of a scrolling list and turns mouse, wheel and key input into calls
 * on the handlers its owner sets. A left press records the row and starts the long press timer;
 * movement may turn it into a swipe; the release then ends as a swipe, a tap or a selection. The
 * swipe row and offset are shared with the delegate, which reads them when it paints to draw the
 * moved row. Painting also asks for contact photos, whose arrival schedules another repaint.
 */
#include "ormail_kit/src/screens/thread_list.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/mail_row_tile.h"

#include "framework/task.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace ormail_kit {

ThreadItem::Id ThreadItem::id() const {
    // Every footer gets the same identity, so it stays the same row when its text or spinner
    // changes, and head() is not asked of a footer.
    if (footer) return {{}, 0, true};
    return {folder, thread.head().uid, false};
}

QString ThreadItem::key() const {
    if (footer) return QStringLiteral("footer");
    return folder + QLatin1Char('_') + QString::number(thread.head().uid);
}

bool ThreadItem::operator==(const ThreadItem &other) const {
    if (footer != other.footer || footerSpinner != other.footerSpinner || selected != other.selected ||
        selecting != other.selecting || active != other.active || thread.rows.size() != other.thread.rows.size())
        return false;
    for (size_t i = 0, n = thread.rows.size(); i < n; ++i) {
        const MailRow &a = thread.rows[i], &b = other.thread.rows[i];
        if (a.uid != b.uid || a.unread != b.unread || a.flagged != b.flagged || a.hasAttachments != b.hasAttachments)
            return false;
    }
    // The full thread comparison comes last and catches what the quick pass over uid, unread,
    // flagged and attachment marks does not look at.
    return folder == other.folder && footerText == other.footerText && thread == other.thread;
}

ThreadListView::ThreadListView(QWidget *parent)
    : QListView(parent), model_([](const ThreadItem &item) { return item.id(); }) {
    setObjectName(QStringLiteral("ormail-home-list"));
    setModel(&model_);
    setItemDelegate(new ThreadDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    // Without tracking, move events arrive only while a button is held, so mouseMoveEvent sees
    // drags and not plain hovering.
    setMouseTracking(false);
    viewport()->setAttribute(Qt::WA_Hover, false);
    QPointer<ThreadListView> self(this);
    longPress_.setCallback([self] {
        if (!self || !self->pressRow_ || self->dragging_) return;
        self->longPressed_ = true;
        if (const ThreadItem *item = self->itemAt(*self->pressRow_); item && self->handlers_.select)
            self->handlers_.select(item->thread);
    });
}

// Static, with its arguments by value: the coroutine's frame keeps its own copies while it waits,
// and the QPointer tells afterwards whether the view still exists. A failed or null image leaves
// photos_ untouched.
QCoro::Task<void> ThreadListView::fetchPhoto(QPointer<ThreadListView> self, QString key, int width) {
    const QString path = QStringLiteral("avatar/by-email");
    Json query = Json::object();
    query["email"] = key.toStdString();
    QImage image;
    try {
        image = co_await AuthImage::load(path, std::move(query), width);
    } catch (const std::exception &) {
        co_return;  // the initials stay
    }
    if (!self || image.isNull()) co_return;
    self->photos_.insert(key, image);
    self->viewport()->update();
}

const ThreadItem *ThreadListView::itemAt(int row) const {
    if (row < 0 || row >= model_.count()) return nullptr;
    const ThreadItem &item = model_.at(row);
    return item.footer ? nullptr : &item;
}

QImage ThreadListView::photoFor(const QString &address) {
    const QString key = address.trimmed().toLower();
    if (key.isEmpty()) return {};
    if (const auto it = photos_.constFind(key); it != photos_.constEnd()) return *it;
    if (asked_.contains(key)) return {};
    // Marked before the fetch starts, so repaints during the wait, and after a failed fetch, do
    // not ask for the same address again.
    asked_.insert(key);
    QPointer<ThreadListView> self(this);
    const int width = int(std::lround(MailRowTile::kLeading * devicePixelRatioF()));
    framework::detach(fetchPhoto(self, key, width),
        QStringLiteral("mail row photo"));
    return {};
}

void ThreadListView::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return QListView::mousePressEvent(e);
    const QModelIndex index = indexAt(e->position().toPoint());
    pressRow_ = index.isValid() ? std::optional<int>(index.row()) : std::nullopt;
    pressPos_ = e->position().toPoint();
    dragging_ = false;
    longPressed_ = false;
    if (pressRow_ && itemAt(*pressRow_)) longPress_.start(kLongPress);
}

void ThreadListView::mouseMoveEvent(QMouseEvent *e) {
    if (!pressRow_ || !itemAt(*pressRow_) || longPressed_) return;
    const QPoint d = e->position().toPoint() - pressPos_;
    const bool swipes = handlers_.swipeArchive || handlers_.swipeTrash;  // a list without swipe actions does not slide
    // A swipe starts past 8 pixels and only when mostly horizontal: (12, 5) starts one, (12, 15)
    // does not, and since 15 exceeds 8 it ends the wait for a long press.
    if (!dragging_ && swipes && std::abs(d.x()) > 8 && std::abs(d.x()) > std::abs(d.y())) {
        dragging_ = true;
        longPress_.stop();
        swipeRow_ = *pressRow_;
    }
    if (!dragging_) {
        if (std::abs(d.y()) > 8) longPress_.stop();
        return;
    }
    swipeDx_ = d.x();
    viewport()->update();
}

// Takes row and offset aside and clears them first, so the repaint shows the row back in place
// whether or not a handler runs. The side follows the layout: 150 to the right archives in a
// left-to-right layout and trashes in a right-to-left one. A side without a handler does nothing.
void ThreadListView::endSwipe(bool act) {
    const std::optional<int> row = swipeRow_;
    const int dx = swipeDx_;
    swipeRow_.reset();
    swipeDx_ = 0;
    viewport()->update();
    if (!act || !row) return;
    const ThreadItem *item = itemAt(*row);
    if (!item) return;
    const MailThread thread = item->thread;  // the handler may replace the rows
    const bool towardsEnd = layoutDirection() == Qt::LeftToRight ? dx > 0 : dx < 0;
    if (towardsEnd && handlers_.swipeArchive) handlers_.swipeArchive(thread);
    else if (!towardsEnd && handlers_.swipeTrash) handlers_.swipeTrash(thread);
}

void ThreadListView::mouseReleaseEvent(QMouseEvent *e) {
    longPress_.stop();
    if (e->button() != Qt::LeftButton || !pressRow_) return QListView::mouseReleaseEvent(e);
    const int row = *pressRow_;
    pressRow_.reset();
    if (dragging_) {
        dragging_ = false;
        // In a viewport 400 wide the limit is 140: letting go at 150 acts, at 130 the row only
        // returns.
        endSwipe(std::abs(swipeDx_) >= viewport()->width() * kSwipeShare);
        return;
    }
    // The long press has already had its effect, so the release must not add a tap.
    if (longPressed_) return;
    const QModelIndex index = model_.index(row);
    // The model may have changed since the press, so the row is checked again; a release over
    // another row counts as no tap.
    if (!index.isValid() || indexAt(e->position().toPoint()) != index) return;
    const ThreadItem *item = itemAt(row);
    if (!item) return;
    const MailThread thread = item->thread;
    const bool onAvatar = MailRowTile::leadingBox(visualRect(index)).contains(e->position().toPoint());
    if (onAvatar && handlers_.select) handlers_.select(thread);
    else if (handlers_.tap) handlers_.tap(thread);
}

void ThreadListView::wheelEvent(QWheelEvent *e) {
    if (pull_.pulled(verticalScrollBar(), e) && handlers_.refresh) handlers_.refresh();
    QListView::wheelEvent(e);
}

void ThreadListView::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        if (handlers_.refresh) handlers_.refresh();
        return;
    }
    QListView::keyPressEvent(e);
}

QSize ThreadDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ThreadItem &item = view_->model().at(index.row());
    if (item.footer) return QSize(option.rect.width(), 56);
    return QSize(option.rect.width(), MailRowTile::height(view_->font()));
}

void ThreadDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QTokens &t = QTokens::of(view_);
    const ThreadItem &item = view_->model().at(index.row());
    const QRect rect = option.rect;
    if (item.footer) {
        p->save();
        p->fillRect(rect, t.surface);
        p->setRenderHint(QPainter::Antialiasing);
        if (item.footerSpinner) {
            QPen pen(t.accent, 2.2);
            pen.setCapStyle(Qt::RoundCap);
            p->setPen(pen);
            // Qt counts arcs in sixteenths of a degree, negative being clockwise: from twelve
            // o'clock over 270 degrees, leaving the upper left quarter open.
            p->drawArc(QRectF(rect.center().x() - 9, rect.center().y() - 9, 18, 18), 90 * 16, -270 * 16);
        } else {
            p->setPen(t.muted);
            p->setFont(kitFont(view_->font(), 12.5, 400));
            p->drawText(rect, Qt::AlignCenter, item.footerText);
        }
        p->restore();
        return;
    }
    MailRowTile tile;
    tile.row = item.thread.head();
    tile.folder = item.folder;
    tile.count = item.thread.count();
    tile.selected = item.selected;
    tile.selecting = item.selecting;
    tile.active = item.active;
    const bool sentSide = Folders::isSentSide(item.folder);
    // In sent-side folders the recipient's photo is used. An empty image is normal at first: the
    // fetch repaints the viewport when the photo arrives.
    const QImage photo = view_->photoFor(sentSide ? tile.row.toAddr : tile.row.fromAddr);
    const L l = L::of(view_);
    const std::optional<int> swiping = view_->swipeRow();
    if (swiping && *swiping == index.row() && view_->swipeDx() != 0) {
        // The uncovered action under the moved row.
        const int dx = view_->swipeDx();
        const bool towardsEnd = view_->layoutDirection() == Qt::LeftToRight ? dx > 0 : dx < 0;
        const QColor ink = QColor::fromRgba(towardsEnd ? ThreadListView::kArchiveGreen : ThreadListView::kTrashRed);
        QColor wash = ink;
        wash.setAlphaF(0.12);
        p->fillRect(rect, t.surface);
        p->fillRect(rect, wash);
        const QImage icon = iconImage(towardsEnd ? QStringLiteral("archive") : QStringLiteral("trash"), 22, ink,
                                      view_->devicePixelRatioF());
        // The icon sits on the side the row moves away from, by the sign of dx alone. With a rect
        // from 0 to 399 it starts at 24, or at 399 - 24 - 22 = 353.
        const int x = dx > 0 ? rect.x() + 24 : rect.right() - 24 - 22;
        p->drawImage(QPointF(x, rect.center().y() - 11), icon);
        p->save();
        p->translate(dx, 0);
        tile.paint(*p, rect, t, l, view_->font(), photo, view_->devicePixelRatioF());
        p->restore();
        return;
    }
    tile.paint(*p, rect, t, l, view_->font(), photo, view_->devicePixelRatioF());
}

} // namespace ormail_kit
