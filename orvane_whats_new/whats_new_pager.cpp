/*
 * Lays pages side by side and moves them with a tween whose value is the strip's position in
 * pages. place() turns that value into geometry and visibility, on tween steps, resizes and page
 * changes. An event filter on the pages and their children follows the mouse, so a drag can begin
 * on a child widget. Drags and wheel turns end in swipeTo, which emits swiped only when the index
 * changes; setCurrentIndex emits nothing.
 */
#include "orvane_whats_new/whats_new_pager.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orvane_whats_new {

namespace {
constexpr double kDragStart = 12;  // px sideways before a press becomes a drag
}

WhatsNewPager::WhatsNewPager(QWidget *parent)
    : QWidget(parent), slide_([this](double) { place(); }, framework::Tween::Curve::EaseOutCubic) {
    watch(this);
}

void WhatsNewPager::addPage(QWidget *page) {
    page->setParent(this);
    pages_ << page;
    watch(page);
    // Covers the descendants present now; later ones arrive through ChildAdded in eventFilter.
    for (QWidget *child : page->findChildren<QWidget *>()) watch(child);
    place();
}

void WhatsNewPager::watch(QWidget *widget) { widget->installEventFilter(this); }

void WhatsNewPager::setCurrentIndex(int index) {
    if (index < 0 || index >= pages_.size()) return;
    index_ = index;
    slide_.animateTo(index, kSlide);
    place();
}

void WhatsNewPager::swipeTo(int index) {
    // A swipe past either end keeps the index and slides the strip back. With no pages the range
    // is 0 to 0, and setCurrentIndex then refuses the index.
    index = std::clamp(index, 0, std::max(0, count() - 1));
    const bool changed = index != index_;
    setCurrentIndex(index);
    if (changed) emit swiped(index);
}

void WhatsNewPager::place() {
    const double at = slide_.value();
    for (int i = 0; i < pages_.size(); ++i) {
        QWidget *page = pages_[i];
        if (!page) continue;
        // At position 1.25 and width 400, page 1 sits at -100 and page 2 at 300; page 0, at -500,
        // is hidden.
        const double shift = (i - at) * width();
        page->setGeometry(int(std::lround(shift)), 0, width(), height());
        // Only the pages on screen are shown (at most two while sliding).
        page->setVisible(std::abs(i - at) < 1);
    }
}

void WhatsNewPager::resizeEvent(QResizeEvent *) { place(); }

void WhatsNewPager::wheelEvent(QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    // A mostly vertical turn is ignored so that it passes on to the parent.
    if (std::abs(delta.x()) <= std::abs(delta.y())) {
        event->ignore();
        return;
    }
    wheelSum_ += delta.x();
    // Small touchpad steps add up to 120, one wheel notch. During a slide the sum only grows, so
    // pages turn one at a time.
    if (std::abs(wheelSum_) >= 120 && !slide_.running()) {
        swipeTo(index_ + (wheelSum_ < 0 ? 1 : -1));
        wheelSum_ = 0;
    }
    event->accept();
}

bool WhatsNewPager::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) watch(child);
        break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragging_ = false;
        // Global coordinates, because the pages move under the pointer and the events come from
        // different widgets.
        pressAt_ = e->globalPosition();
        // A press can catch the strip in mid-slide; the drag goes on from there.
        pressPosition_ = slide_.value();
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_ || !(e->buttons() & Qt::LeftButton) || width() <= 0 || count() < 2) break;
        const QPointF d = e->globalPosition() - pressAt_;
        if (!dragging_ && std::abs(d.x()) > kDragStart && std::abs(d.x()) > std::abs(d.y())) dragging_ = true;
        if (!dragging_) break;
        // Dragging 100 px to the left at width 400 adds 0.25 to the position.
        slide_.jumpTo(std::clamp(pressPosition_ - d.x() / width(), 0.0, double(count() - 1)));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton || !pressed_) break;
        pressed_ = false;
        if (!dragging_) break;
        dragging_ = false;
        // Leftward is positive. At width 400, more than 80 px turns the page; a shorter drag
        // slides back.
        const double moved = (pressAt_.x() - e->globalPosition().x()) / std::max(1, width());
        int target = index_;
        if (moved > kSwipeShare) target = index_ + 1;
        else if (moved < -kSwipeShare) target = index_ - 1;
        swipeTo(target);
        return true;  // a drag is no tap
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvane_whats_new
