/*
 * Holds the drawing and mouse behaviour shared by the calendar's widgets: day colours, fonts,
 * shortened text, the painting of one item line, and the timing of tips and presses. One painter
 * serves both the single line widget and the scrolling list in a day cell, so an item looks the
 * same in either. The hover and press helpers are fed by their owner's mouse handlers and turn raw
 * events into tips, taps and long presses. The list keeps a scroll offset that painting and hit
 * testing both apply, and it must be clamped again whenever the lines or the height change.
 */
#include "doravu_virovevi/src/tokens.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QWheelEvent>

namespace doravu_virovevi {

// A mark outranks the weekday, and an open weekday outranks the weekend colours. A Sunday marked
// as a working day is thus drawn in the plain text colour.
QColor qcalDayColor(QDate date, const QCalDayMark *mark, const QCalWeekdays &open) {
    if (mark) return mark->isHoliday ? palette::red : palette::text;
    const int wd = qcalWeekday(date);
    if (open.contains(wd)) return palette::text;
    if (wd == 0) return palette::red;
    if (wd == 6) return palette::accent;
    return palette::text;
}

// Decides in the same order as qcalDayColor, so number and background agree. No value means the
// cell is left unfilled.
std::optional<QColor> qcalDayBg(QDate date, const QCalDayMark *mark, const QCalWeekdays &open) {
    if (mark) return mark->isHoliday ? std::optional<QColor>(palette::holidayBg) : std::nullopt;
    const int wd = qcalWeekday(date);
    if (open.contains(wd)) return std::nullopt;
    if (wd == 0) return palette::holidayBg;
    if (wd == 6) return palette::saturdayBg;
    return std::nullopt;
}

QColor qcalOverWhite(QColor color, qreal alpha) {
    // Gives the opaque colour that a see-through one would show on white: a channel of 0 at alpha
    // 0.14 becomes 255 * 0.86, rounded to 219. The colour's own alpha is not used.
    const auto mix = [alpha](int c) { return int(std::lround(c * alpha + 255 * (1 - alpha))); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

QFont qcalFont(qreal px, QFont::Weight weight) {
    QFont f;
    // Qt needs a pixel size above 0, hence the lower bound.
    f.setPixelSize(qMax(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

QString qcalTextKey(const QFont &font, qreal width, int lines, const QString &text) {
    // The separator keeps neighbouring fields from running together, so width 1 with 12 lines
    // differs from width 11 with 2.
    return font.key() + QChar(0x1F) + QString::number(width, 'g', 8) + QChar(0x1F) + QString::number(lines) + QChar(0x1F) + text;
}

// Remembers shortened texts, as the same titles are measured on every repaint. The table is shared
// by all callers and has no lock, so calls must stay on one thread.
QString qcalElided(const QFont &font, const QString &text, qreal width) {
    constexpr qsizetype kRemembered = 8192;
    static QHash<QString, QString> cut;
    const QString key = qcalTextKey(font, width, 1, text);
    if (const auto it = cut.constFind(key); it != cut.constEnd()) return *it;
    // A full table is emptied at once; the texts still in use are simply measured again.
    if (cut.size() >= kRemembered) cut.clear();
    return *cut.insert(key, QFontMetricsF(font).elidedText(text, Qt::ElideRight, width));
}

QFont qcalIconFont(qreal px) {
    QFont f(QString::fromLatin1(kIconFontFamily));
    f.setPixelSize(qMax(1, int(std::lround(px))));
    return f;
}

QString qcalGlyph(char32_t glyph) { return glyph ? QString::fromUcs4(&glyph, 1) : QString(); }

void qcalWhite(QWidget *w) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::white);
    w->setPalette(pal);
}

QScrollArea *qcalVerticalScroll(QWidget *parent, QWidget *content, bool resizable) {
    auto *a = new QScrollArea(parent);
    a->setFrameShape(QFrame::NoFrame);
    a->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    a->setWidgetResizable(resizable);
    // The scroll area takes ownership of the content and becomes responsible for deleting it.
    a->setWidget(content);
    return a;
}

QString qcalItemTip(const QCalItem &item) {
    return item.subtitle.isEmpty() ? item.title : item.title + QLatin1Char('\n') + item.subtitle;
}

namespace item_line {

// The distance from line to line. The shapes painted are 15 and 19 high, which leaves one pixel
// between neighbours.
qreal height(bool compact) { return compact ? 16 : 20; }

void paint(QPainter &p, const QRectF &rect, const QCalItem &item, const QCalLabels &labels, bool past, bool compact) {
    p.save();
    // Multiplied with the opacity already set, so a closed item in a cell at 0.55 is drawn at
    // 0.33.
    if (item.closed) p.setOpacity(p.opacity() * 0.6);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(item.color);
    const auto elide = [](const QFont &f, const QString &s, qreal w) {
        return qcalElided(f, s, qMax<qreal>(0, w));
    };
    const auto strike = [&](QFont f) {
        f.setStrikeOut(item.closed);
        return f;
    };
    if (compact) {
        const QRectF chip(rect.left(), rect.top(), rect.width(), 15);
        p.setPen(Qt::NoPen);
        p.setBrush(qcalOverWhite(color, 0.14));
        p.drawRoundedRect(chip, 3, 3);
        p.setFont(strike(qcalFont(10)));
        p.setPen(palette::title);
        // Compact titles are cut off at the chip's edge instead of getting an ellipsis.
        // Intersecting keeps the caller's clip in force, so a line half scrolled out does not
        // spill over.
        p.setClipRect(chip.adjusted(3, 0, -3, 0), Qt::IntersectClip);
        p.drawText(chip.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.title);
    } else if (item.kind() == QCalKind::allDay) {
        const QRectF bar(rect.left(), rect.top(), rect.width(), 19);
        QColor fill = color;
        fill.setAlphaF(past ? 0.8f : 1.0f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(bar, 4, 4);
        const QFont f = strike(qcalFont(12, QFont::DemiBold));
        p.setFont(f);
        p.setPen(Qt::white);
        const QRectF tr = bar.adjusted(6, 0, -6, 0);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, elide(f, item.title, tr.width()));
    } else if (item.kind() == QCalKind::task || !item.timed) {
        // Tasks come here even when they have a time, which is then not shown.
        const QRectF line(rect.left(), rect.top(), rect.width(), 19);
        qreal x = line.left() + 2;
        if (item.icon) {
            p.setFont(qcalIconFont(12));
            p.setPen(color);
            p.drawText(QRectF(x, line.top(), 12, 19), Qt::AlignCenter, qcalGlyph(item.icon));
            // Without an icon the title moves left into its place.
            x += 12 + 5;
        }
        const QFont f = strike(qcalFont(12));
        p.setFont(f);
        p.setPen(past ? palette::secondary : palette::text);
        const QRectF tr(x, line.top(), line.right() - x, 19);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, elide(f, item.title, tr.width()));
    } else {
        const QRectF line(rect.left(), rect.top(), rect.width(), 19);
        qreal x = line.left() + 2;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, line.center().y() - 4, 8, 8));
        x += 8 + 5;
        const QFont tf = qcalFont(12, QFont::DemiBold);
        const QString time = labels.time(item.start);
        p.setFont(tf);
        p.setPen(color);
        const qreal tw = QFontMetricsF(tf).horizontalAdvance(time);
        p.drawText(QRectF(x, line.top(), tw + 1, 19), Qt::AlignLeft | Qt::AlignVCenter, time);
        // The title starts after the measured time, so it shifts with the length of the time text
        // and gets what is left of the line.
        x += tw + 5;
        const QFont f = strike(qcalFont(12));
        p.setFont(f);
        p.setPen(past ? palette::secondary : palette::title);
        const QRectF tr(x, line.top(), line.right() - x, 19);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, elide(f, item.title, tr.width()));
    }
    p.restore();
}

} // namespace item_line

// The key names what is under the pointer. While it stays the same, further moves neither restart
// the delay nor change the position, so the tip opens at the point where the pointer first met the
// item. An empty key or text hides the tip.
void QCalHover::move(QWidget *widget, QPoint local, const QString &key, const QString &text, int delayMs) {
    if (key == key_) return;
    key_ = key;
    timer_.stop();
    if (key.isEmpty() || text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The widget may be deleted before the delay is over; the guarded pointer then turns null and
    // nothing is shown.
    QPointer<QWidget> w(widget);
    timer_.setCallback([w, local, text] {
        if (w && w->isVisible()) QToolTip::showText(w->mapToGlobal(local), text, w);
    });
    timer_.start(framework::Duration(delayMs));
}

void QCalHover::leave() {
    // Forgetting the key lets the same item show its tip again when the pointer returns.
    key_.clear();
    timer_.stop();
}

// Returns whether the press was taken, so the owner can pass it on otherwise. The right button
// acts at once and cancels a waiting long press; the left one waits for the release or the timer.
bool QCalPress::press(Qt::MouseButton button, QPoint pos) {
    if (button == Qt::RightButton) {
        timer_.stop();
        if (!onSecondary) return false;
        onSecondary(pos);
        return true;
    }
    if (button != Qt::LeftButton) return false;
    pos_ = pos;
    if (onLong) {
        timer_.setCallback([this] {
            // The callback may remove the widget that owns this press.
            auto f = onLong;
            f(pos_);
        });
        timer_.start(framework::Duration(kLongPressMs));
    }
    armed_ = true;
    return true;
}

void QCalPress::release(QPoint pos) {
    // A stopped timer with onLong set is taken to mean that the long press has run, so it must be
    // read before the timer is stopped below. A right press in between stops the timer as well,
    // and then no tap follows either.
    const bool longFired = onLong && !timer_.isActive();
    timer_.stop();
    if (!armed_) return;
    armed_ = false;
    // The tap is reported where the button was released, not where it went down.
    if (!longFired && onTap) onTap(pos);
}

// ---- QCalItemLine

QCalItemLine::QCalItemLine(QWidget *parent) : QWidget(parent) { setMouseTracking(true); }

void QCalItemLine::setParams(QCalItem item, QCalLabels labels, bool past, bool compact, std::function<void()> onTap) {
    item_ = std::move(item);
    labels_ = std::move(labels);
    past_ = past;
    compact_ = compact;
    onTap_ = std::move(onTap);
    // The size hint depends on compact, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize QCalItemLine::sizeHint() const { return QSize(120, int(item_line::height(compact_))); }

void QCalItemLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    item_line::paint(p, rect(), item_, labels_, past_, compact_);
}

void QCalItemLine::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) e->accept();
    else e->ignore();
}

void QCalItemLine::mouseReleaseEvent(QMouseEvent *e) {
    // Moving off the line before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

void QCalItemLine::mouseMoveEvent(QMouseEvent *e) {
    // The whole widget is one item, so a fixed key is enough.
    hover_.move(this, e->position().toPoint(), QStringLiteral("line"), qcalItemTip(item_), kItemTipMs);
}

void QCalItemLine::leaveEvent(QEvent *) { hover_.leave(); }

// ---- QCalCellScroll

namespace {
constexpr qreal kBottomSpace = 2;
constexpr qreal kFade = 16;
} // namespace

QCalCellScroll::QCalCellScroll(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    // When the timer ends, this repaint removes the scroll thumb.
    thumb_.setCallback([this] { update(); });
    press_.onTap = [this](QPoint pos) {
        const int i = indexAt(pos);
        if (i >= 0 && onTap_) {
            auto f = onTap_;
            f(items_[i]);
        }
    };
}

void QCalCellScroll::setOnLongPress(std::function<void(QPoint)> f) { press_.onLong = std::move(f); }

void QCalCellScroll::setLines(QList<QCalItem> items, QCalLabels labels, bool past, bool compact, qreal opacity,
                              std::function<void(const QCalItem &)> onTap) {
    items_ = std::move(items);
    labels_ = std::move(labels);
    past_ = past;
    compact_ = compact;
    opacity_ = opacity;
    onTap_ = std::move(onTap);
    // The offset survives new lines so that a refresh does not jump to the top; it is only pulled
    // back when the list got shorter.
    offset_ = qBound<qreal>(0, offset_, maxExtent());
    check();
    update();
}

// How far the list can scroll: 8 normal lines in a height of 100 give 160 + 2 - 100 = 62. Lists
// that fit give 0.
qreal QCalCellScroll::maxExtent() const {
    return qMax<qreal>(0, items_.size() * item_line::height(compact_) + kBottomSpace - height());
}

void QCalCellScroll::scrollTo(qreal offset) {
    const qreal o = qBound<qreal>(0, offset, maxExtent());
    // The thumb appears only when the offset really changes, not when scrolling against an end.
    if (o != offset_) {
        offset_ = o;
        thumb_.start(framework::Duration(800));
    }
    check();
    update();
}

// The point, from 0 to 1, where fading begins: 64 / 80 = 0.8 for a height of 80. At 16 or less the
// fade covers the full height.
qreal QCalCellScroll::fadeStop(qreal height) {
    if (height <= 0) return 0;
    return qBound<qreal>(0, height - kFade, height) / height;
}

void QCalCellScroll::check() {
    const qreal extent = maxExtent();
    // Within 2 pixels of the end only the bottom space is left to reveal, so the fade is dropped.
    moreBelow_ = extent > 0 && offset_ < extent - 2;
}

int QCalCellScroll::indexAt(QPoint pos) const {
    const qreal y = pos.y() + offset_;
    if (y < 0) return -1;
    const int i = int(y / item_line::height(compact_));
    return i < items_.size() ? i : -1;
}

void QCalCellScroll::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0) return;
    const auto paintLines = [this](QPainter &p) {
        const qreal lh = item_line::height(compact_);
        // Starts at the first line that is at least partly visible and stops below the widget, so
        // a long list costs no more than what shows.
        const int first = qMax(0, int(offset_ / lh));
        for (int i = first; i < items_.size(); ++i) {
            const qreal top = i * lh - offset_;
            if (top > height()) break;
            item_line::paint(p, QRectF(0, top, width(), lh), items_[i], labels_, past_, compact_);
        }
    };
    QPainter p(this);
    p.setOpacity(opacity_);
    if (!moreBelow_) {
        // Nothing to fade: the lines go straight onto the cell.
        p.setClipRect(rect());
        paintLines(p);
    } else {
        // The fade needs an image of its own: it multiplies the alpha of what is already drawn,
        // and on the widget itself that would also wipe out the cell behind. The size is scaled by
        // the pixel ratio to keep text sharp.
        QImage img(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(devicePixelRatioF());
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            paintLines(ip);
            QLinearGradient g(0, 0, 0, height());
            const qreal s = fadeStop(height());
            g.setColorAt(0, Qt::black);
            g.setColorAt(s, Qt::black);
            g.setColorAt(1, Qt::transparent);
            // Keeps the lines only as far as the gradient is opaque; its colour does not matter,
            // just its alpha.
            ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            ip.fillRect(QRectF(0, 0, width(), height()), g);
        }
        p.drawImage(0, 0, img);
    }
    if (thumb_.isActive() && maxExtent() > 0) {
        const qreal content = items_.size() * item_line::height(compact_) + kBottomSpace;
        // The thumb takes the visible share of the content: a height of 100 with content of 200
        // gives 50, and never less than 12. At a quarter of the way it sits at (100 - 50) / 4 =
        // 12.5.
        const qreal th = qMax<qreal>(12, height() * height() / content);
        const qreal ty = (height() - th) * offset_ / maxExtent();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC4, 0xC7, 0xCC));
        p.drawRoundedRect(QRectF(width() - 6, ty, 6, th), 3, 3);
    }
}

void QCalCellScroll::wheelEvent(QWheelEvent *e) {
    // A list that fits lets the wheel through to the widget around it.
    if (maxExtent() <= 0) {
        e->ignore();
        return;
    }
    const QPoint px = e->pixelDelta();
    // Devices that report pixels are followed exactly. Otherwise one notch of 120 moves three
    // lines, 60 pixels or 48 when compact.
    const qreal dy = !px.isNull() ? px.y() : e->angleDelta().y() / 120.0 * 3 * item_line::height(compact_);
    scrollTo(offset_ - dy);
    // Accepted even at either end of the list, so the surroundings do not start to scroll.
    e->accept();
}

void QCalCellScroll::resizeEvent(QResizeEvent *) {
    // A taller widget has less to scroll, so the old offset may now be too large.
    offset_ = qBound<qreal>(0, offset_, maxExtent());
    check();
}

void QCalCellScroll::mousePressEvent(QMouseEvent *e) {
    // The secondary button belongs to the cell around the list.
    if (e->button() == Qt::RightButton || !press_.press(e->button(), e->position().toPoint())) e->ignore();
}

void QCalCellScroll::mouseReleaseEvent(QMouseEvent *e) { press_.release(e->position().toPoint()); }

void QCalCellScroll::mouseMoveEvent(QMouseEvent *e) {
    const int i = indexAt(e->position().toPoint());
    // The line number is the key, so each line starts its own delay; the space below the last line
    // clears the tip.
    hover_.move(this, e->position().toPoint(), i < 0 ? QString() : QString::number(i),
                i < 0 ? QString() : qcalItemTip(items_[i]), kItemTipMs);
}

void QCalCellScroll::leaveEvent(QEvent *) { hover_.leave(); }

} // namespace doravu_virovevi
