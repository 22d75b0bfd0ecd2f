/*
 * Supplies the list column's width rule, the draggable divider beside that column and the back
 * step for hosted pages. The divider owns no width: it passes movement to its callbacks, and the
 * owner changes the column. Hover and drag state go through restyle() to one tween, whose value
 * gives both the width and the colour of the painted line.
 */
#include "zelto/screens/home/home_layout.h"

#include "zelto/desktop/desktop_pane.h"

#include "framework/navigator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zelto {

int listColumnWidth(int listWidth, double available) {
    return std::clamp(listWidth, DesktopPane::kMinListWidth, DesktopPane::maxListWidth(available));
}

PaneDivider::PaneDivider(std::function<void(double)> onDrag, std::function<void()> onReset, QWidget *parent)
    : QWidget(parent), onDrag_(std::move(onDrag)), onReset_(std::move(onReset)), tween_([this](double) { update(); }) {
    setObjectName(QStringLiteral("pane-divider"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    // Starts at the idle width without an animation.
    tween_.jumpTo(1);
}

// At a width of 2 the tween is halfway: t = (2 - 1) / 2 = 0.5, and red is midway between 226 and
// 96, at 161. The clamp keeps t valid outside 1 to 3.
QColor PaneDivider::lineColor() const {
    // From #E2E8F0 at 1 px to #60A5FA at 3 px, with the width.
    const double t = std::clamp((tween_.value() - 1) / 2, 0.0, 1.0);
    const QColor a(0xE2, 0xE8, 0xF0);
    const QColor b(0x60, 0xA5, 0xFA);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The line stays thick when the pointer leaves the strip during a drag, since either flag is
// enough.
void PaneDivider::restyle() { tween_.animateTo(hover_ || dragging_ ? 3 : 1, kAnimation); }

void PaneDivider::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    hover_ = true;
    restyle();
}

void PaneDivider::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    hover_ = false;
    restyle();
}

void PaneDivider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    // Global coordinates are needed: the strip itself moves as the column is resized, which would
    // distort positions measured inside it.
    lastX_ = event->globalPosition().x();
    restyle();
}

void PaneDivider::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double dx = x - lastX_;
    lastX_ = x;
    if (dx != 0 && onDrag_) onDrag_(dx);
}

void PaneDivider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    restyle();
}

// Qt delivers this event in place of the second press, so no new drag starts here.
void PaneDivider::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && onReset_) onReset_();
}

void PaneDivider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const double w = tween_.value();
    // Centred in the strip: a 3-pixel line in 7 pixels starts at (7 - 3) / 2 = 2.
    p.fillRect(QRectF((width() - w) / 2, 0, w, height()), lineColor());
}

bool pageHostBack() {
    DesktopPane &pane = DesktopPane::I();
    DesktopPageScope *page = pane.currentPage();
    if (!page) return false;
    if (page->navigator() && page->navigator()->canPop())
        page->navigator()->pop();
    else
        pane.closePage();
    return true;
}

} // namespace zelto
