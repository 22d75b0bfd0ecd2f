/*
 * Turns the host's parameters into the calendar area and the bar above it. Each setParams call
 * stores a whole new parameter set: the body fills the child view that fits the requested kind,
 * and the toolbar refreshes its texts, host controls and styles. Presses travel the other way,
 * since the toolbar's buttons call the host's functions and change nothing themselves, so a new
 * view or date shows only after the host calls setParams again. A resize also matters, as width
 * decides the title size and the split into one or two rows.
 */
#include "doravu_virovevi/src/calendar.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace doravu_virovevi {

// An invalid anchor gives no columns, and the day view gives the anchor alone, even on a weekend
// with workdaysOnly set. A week runs from qcalSunday(anchor): for Wednesday 15 May 2024 that is 12
// to 18 May, or 13 to 17 May with workdaysOnly.
QList<QDate> qcalBodyDays(QCalView view, QDate anchor, bool workdaysOnly) {
    if (!anchor.isValid()) return {};
    if (view == QCalView::day) return {anchor};
    QList<QDate> days;
    const QDate sunday = qcalSunday(anchor);
    for (int i = 0; i < 7; ++i) {
        const QDate d = sunday.addDays(i);
        if (d.isValid() && !(workdaysOnly && (i == 0 || i == 6))) days << d;
    }
    return days;
}

// The list view falls to the default and shares the month title. A week title also gets its
// Sunday, so it names all seven days even when workdaysOnly hides two.
QString qcalToolbarTitle(QCalView view, QDate anchor, const QCalLabels &labels) {
    switch (view) {
    case QCalView::year: return labels.title(QStringLiteral("year"), anchor);
    case QCalView::week: return labels.title(QStringLiteral("week"), anchor, qcalSunday(anchor));
    case QCalView::day: return labels.title(QStringLiteral("day"), anchor);
    default: return labels.title(QStringLiteral("month"), anchor);
    }
}

// ---- OrvaneCalendarBody

OrvaneCalendarBody::OrvaneCalendarBody(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orvane-calendar-body"));
}

template <class V> V *OrvaneCalendarBody::viewOf() {
    // The same kind of view is kept, so the week grid keeps its scroll offset.
    if (auto *v = qobject_cast<V *>(current_.data())) return v;
    if (current_) {
        // The switch may come from one of the old view's own callbacks, such as opening a day, so
        // deleteLater keeps that view alive until the call has returned. Hiding it first takes it
        // off the screen at once.
        current_->hide();
        current_->deleteLater();
    }
    auto *v = new V(this);
    // The body has no layout, so the view is sized by hand here and in resizeEvent. A child added
    // to a visible parent stays hidden until show().
    v->setGeometry(rect());
    v->show();
    current_ = v;
    return v;
}

void OrvaneCalendarBody::setParams(QCalBodyParams params) {
    params_ = std::move(params);
    const QCalBodyParams &p = params_;
    switch (p.view) {
    case QCalView::day:
    case QCalView::week:
        // Day and week share QCalWeekView, so moving between them keeps the widget. The day view
        // gets an empty open-day function, as its day is already open.
        viewOf<QCalWeekView>()->setParams({qcalBodyDays(p.view, p.anchor, p.workdaysOnly), p.items, p.labels, p.today,
                                           p.now, p.marks, p.openWeekdays, p.onItem,
                                           p.view == QCalView::week ? p.onOpenDay : QCalDateFn(), p.onCreate});
        break;
    case QCalView::month:
        viewOf<QCalMonthView>()->setParams({p.anchor, p.today, p.items, p.labels, p.marks, p.openWeekdays,
                                            p.workdaysOnly, p.onItem, p.onOpenDay, p.onCreate});
        break;
    case QCalView::list:
        viewOf<QCalListView>()->setParams(
            {p.anchor, p.today, p.items, p.labels, p.marks, p.openWeekdays, p.workdaysOnly, p.onItem, p.onOpenDay});
        break;
    case QCalView::year:
        viewOf<QCalYearView>()->setParams({p.anchor.isValid() ? p.anchor.year() : 0, p.counts, p.labels, p.today,
                                           p.marks, p.openWeekdays, p.workdaysOnly, p.onOpenDay, p.onOpenMonth});
        break;
    }
}

void OrvaneCalendarBody::resizeEvent(QResizeEvent *) {
    if (current_) current_->setGeometry(rect());
}

// ---- QCalToolbar

namespace {

// Wraps one toolbar half so that it scrolls when wider than its place. setWidget makes the scroll
// area own the content, which is why left_ and right_ start without a parent.
QScrollArea *sideways(QWidget *parent, QWidget *content) {
    auto *a = new QScrollArea(parent);
    a->setFrameShape(QFrame::NoFrame);
    a->setWidgetResizable(true);
    a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // arrange() and sizeHint() add the same 4 pixels to each half to make room for this bar, so
    // change them together.
    a->horizontalScrollBar()->setFixedHeight(4);
    a->setWidget(content);
    a->setStyleSheet(QStringLiteral("QScrollArea{background:white;}"));
    return a;
}

QString glyphOr(char32_t glyph, const QString &fallback) {
    return QFontDatabase::families().contains(QString::fromLatin1(kIconFontFamily)) ? qcalGlyph(glyph) : fallback;
}

// The toggle's box, ticked or empty, from the icon font when it is there.
QIcon boxIcon(bool ticked) {
    QPixmap pm(32, 32);
    // 32 device pixels at ratio 2 make a 16 by 16 drawing area, and the coordinates below are in
    // that smaller space.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = ticked ? QColor(0x19, 0x67, 0xD2) : palette::secondary;
    const QRectF r(0, 0, 16, 16);
    if (QFontDatabase::families().contains(QString::fromLatin1(kIconFontFamily))) {
        p.setFont(qcalIconFont(16));
        p.setPen(c);
        p.drawText(r, Qt::AlignCenter, qcalGlyph(ticked ? kSquareCheckGlyph : kSquareGlyph));
    } else {
        p.setPen(QPen(c, 1.6));
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
        if (ticked) p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(7.2, 10.8), QPointF(11.2, 5.8)}));
    }
    return QIcon(pm);
}

} // namespace

QCalToolbar::QCalToolbar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qcal-toolbar"));
    qcalWhite(this);
    setMinimumHeight(44);

    left_ = new QWidget;
    left_->setObjectName(QStringLiteral("qcal-toolbar-left"));
    leftBox_ = new QHBoxLayout(left_);
    leftBox_->setContentsMargins(12, 6, 12, 6);
    leftBox_->setSpacing(8);
    today_ = new QPushButton(left_);
    today_->setObjectName(QStringLiteral("qcal-today"));
    prev_ = new QToolButton(left_);
    prev_->setObjectName(QStringLiteral("qcal-prev"));
    next_ = new QToolButton(left_);
    next_->setObjectName(QStringLiteral("qcal-next"));
    title_ = new QLabel(left_);
    title_->setObjectName(QStringLiteral("qcal-title"));
    leftBox_->addWidget(today_);
    leftBox_->addWidget(prev_);
    leftBox_->addWidget(next_);
    leftBox_->addWidget(title_);
    leftBox_->addStretch(1);

    right_ = new QWidget;
    right_->setObjectName(QStringLiteral("qcal-toolbar-right"));
    rightBox_ = new QHBoxLayout(right_);
    rightBox_->setContentsMargins(12, 6, 12, 6);
    rightBox_->setSpacing(8);
    auto *seg = new QWidget(right_);
    seg->setObjectName(QStringLiteral("qcal-view-switch"));
    auto *segBox = new QHBoxLayout(seg);
    segBox->setContentsMargins(0, 0, 0, 0);
    segBox->setSpacing(0);
    for (QCalView v : kQCalViews) {
        auto *b = new QPushButton(seg);
        b->setObjectName(QStringLiteral("qcal-view-") + qcalViewName(v));
        b->setCursor(Qt::PointingHandCursor);
        // The function is copied before the call, here and in the handlers below, because the host
        // may answer with setParams, which replaces params_ while the function is still running.
        connect(b, &QPushButton::clicked, this, [this, v] {
            if (auto f = params_.onView) f(v);
        });
        segBox->addWidget(b);
        segments_ << b;
    }
    workdays_ = new QPushButton(right_);
    workdays_->setObjectName(QStringLiteral("qcal-workdays"));
    workdays_->setCursor(Qt::PointingHandCursor);
    actionGap_ = new QWidget(right_);
    actionGap_->setFixedWidth(4);
    rightBox_->addStretch(1);
    rightBox_->addWidget(seg);
    rightBox_->addWidget(workdays_);
    rightBox_->addWidget(actionGap_);

    connect(today_, &QPushButton::clicked, this, [this] {
        if (auto f = params_.onToday) f();
    });
    connect(prev_, &QToolButton::clicked, this, [this] {
        if (auto f = params_.onPrev) f();
    });
    connect(next_, &QToolButton::clicked, this, [this] {
        if (auto f = params_.onNext) f();
    });
    // Sends the opposite of the stored flag; the button's look changes only when the host passes
    // the new value to setParams.
    connect(workdays_, &QPushButton::clicked, this, [this] {
        if (auto f = params_.onWorkdays) f(!params_.workdaysOnly);
    });
    for (QToolButton *b : {prev_, next_}) {
        b->setFixedSize(32, 32);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(qcalIconFont(16));
    }

    leftArea_ = sideways(this, left_);
    rightArea_ = sideways(this, right_);
    grid_ = new QGridLayout(this);
    // The one-pixel bottom margin keeps the scroll areas off the line that paintEvent draws there.
    grid_->setContentsMargins(0, 0, 0, 1);
    grid_->setSpacing(0);
    arrange();
    applyStyle();
}

// Puts the fresh controls into the box in order, starting at index at, and records them in held.
// With A and B held and B and C fresh, A is deleted, B goes to at and C to at + 1. Null entries
// take no position.
void QCalToolbar::placeControls(QHBoxLayout *box, int at, QList<QPointer<QWidget>> &held, const QList<QWidget *> &fresh) {
    // An entry turns null if its control was destroyed elsewhere, so it is passed over.
    // deleteLater lets a control finish its own signal if that led here.
    for (const QPointer<QWidget> &w : held)
        if (w && !fresh.contains(w.data())) w->deleteLater();
    held.clear();
    for (QWidget *w : fresh) {
        if (!w) continue;
        box->removeWidget(w);
        box->insertWidget(at++, w);
        w->show();
        held << w;
    }
}

void QCalToolbar::setParams(QCalToolbarParams params) {
    params_ = std::move(params);
    const QCalLabels &l = params_.labels;
    placeControls(leftBox_, 0, leading_, params_.leading);
    // Actions go right after the gap, whose position is looked up. As built, the stretch, switch,
    // toggle and gap hold 0 to 3, so actions start at 4.
    placeControls(rightBox_, rightBox_->indexOf(actionGap_) + 1, actions_, params_.actions);
    actionGap_->setVisible(!actions_.isEmpty());
    today_->setText(l.today());
    prev_->setText(glyphOr(kChevronLeftGlyph, QStringLiteral("‹")));
    prev_->setToolTip(l.prev());
    next_->setText(glyphOr(kChevronRightGlyph, QStringLiteral("›")));
    next_->setToolTip(l.next());
    title_->setText(qcalToolbarTitle(params_.view, params_.anchor, l));
    // The order must follow kQCalViews, because segments_[i] takes names[i]. A view added there
    // needs a text here too, or the loop reads past the array.
    const QString names[] = {l.day(), l.week(), l.month(), l.list(), l.year()};
    for (int i = 0; i < segments_.size(); ++i) segments_[i]->setText(names[i]);
    workdays_->setText(l.weekdays());
    workdays_->setIcon(boxIcon(params_.workdaysOnly));
    workdays_->setIconSize(QSize(16, 16));
    workdays_->setProperty("selected", params_.workdaysOnly);
    applyStyle();
    arrange();
}

// Runs on resize as well as from setParams, since the title's size follows the width: 15 up to
// 640, 16 up to 1440 and 18 above, so a width of 1000 gives 16.
void QCalToolbar::applyStyle() {
    const int w = width();
    title_->setFont(qcalFont(w <= 640 ? 15 : w <= 1440 ? 16 : 18, QFont::DemiBold));
    title_->setStyleSheet(QStringLiteral("color:#202124;"));
    today_->setFont(qcalFont(13, QFont::Medium));
    today_->setStyleSheet(QStringLiteral("QPushButton{color:#3C4043;background:white;border:1px solid #DADCE0;"
                                         "border-radius:6px;padding:5px 12px;}QPushButton:hover{background:#F1F3F4;}"));
    for (QToolButton *b : {prev_, next_})
        b->setStyleSheet(QStringLiteral("QToolButton{color:#5F6368;background:transparent;border:none;border-radius:16px;}"
                                        "QToolButton:hover{background:#F1F3F4;}"));
    for (int i = 0; i < segments_.size(); ++i) {
        const bool on = kQCalViews[i] == params_.view;
        // Only the outer corners are rounded, and segments after the first drop their left border,
        // so neighbours share one line and look like a single control.
        const QString radius = i == 0 ? QStringLiteral("border-top-left-radius:6px;border-bottom-left-radius:6px;")
                               : i == segments_.size() - 1
                                   ? QStringLiteral("border-top-right-radius:6px;border-bottom-right-radius:6px;")
                                   : QString();
        segments_[i]->setFont(qcalFont(12.5, QFont::Medium));
        segments_[i]->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid #DADCE0;%3%4padding:5px 12px;}")
                .arg(on ? QStringLiteral("white") : QStringLiteral("#5F6368"),
                     on ? QStringLiteral("#1A73E8") : QStringLiteral("white"), radius,
                     i > 0 ? QStringLiteral("border-left:none;") : QString()));
    }
    workdays_->setFont(qcalFont(12.5, QFont::Medium));
    workdays_->setStyleSheet(params_.workdaysOnly
                                 ? QStringLiteral("QPushButton{color:#1967D2;background:#E8F0FE;border:1px solid #AECBFA;"
                                                  "border-radius:6px;padding:5px 10px;}")
                                 : QStringLiteral("QPushButton{color:#5F6368;background:white;border:1px solid #DADCE0;"
                                                  "border-radius:6px;padding:5px 10px;}"));
}

void QCalToolbar::arrange() {
    const bool one = width() >= 760;
    const bool first = grid_->count() == 0;
    // After the first call, work is done only when the width crosses 760, which keeps other
    // resizes from asking the parent for a new layout.
    if (!first && one == oneRow_) return;
    oneRow_ = one;
    grid_->removeWidget(leftArea_);
    grid_->removeWidget(rightArea_);
    for (int i = 0; i < 2; ++i) {
        grid_->setColumnStretch(i, 0);
        grid_->setRowStretch(i, 0);
    }
    if (one) {
        grid_->addWidget(leftArea_, 0, 0);
        grid_->addWidget(rightArea_, 0, 1);
        grid_->setColumnStretch(0, 1);
    } else {
        grid_->addWidget(leftArea_, 0, 0);
        grid_->addWidget(rightArea_, 1, 0);
        grid_->setColumnStretch(0, 1);
    }
    // The extra 4 is the scroll bar's height. Halves of 48 and 44 both become 48 in one row, and
    // keep their own heights in two.
    const int lh = left_->sizeHint().height() + 4, rh = right_->sizeHint().height() + 4;
    leftArea_->setFixedHeight(qMax(lh, one ? rh : 0));
    rightArea_->setFixedHeight(qMax(rh, one ? lh : 0));
    updateGeometry();
}

// Adds one pixel for the bottom line and never goes below 44. Halves of 48 and 44 give 49 in one
// row and 93 in two, following the choice arrange() left in oneRow_.
QSize QCalToolbar::sizeHint() const {
    const int lh = left_->sizeHint().height() + 4, rh = right_->sizeHint().height() + 4;
    const int h = oneRow_ ? qMax(lh, rh) : lh + rh;
    return QSize(left_->sizeHint().width() + right_->sizeHint().width(), qMax(44, h + 1));
}

// Width 0 lets a parent make the toolbar narrower than its controls, which then scroll; the height
// is still asked for in full.
QSize QCalToolbar::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void QCalToolbar::resizeEvent(QResizeEvent *) {
    applyStyle();
    arrange();
}

void QCalToolbar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::rule);
}

} // namespace doravu_virovevi
