/*
 * Turns finished chart geometry and data into QPainter calls. The cartesian painter lays down grid
 * and value labels, then the mark of the selected category, then category labels, and last the
 * bars or lines inside a clip, so the data lies on top of the grid. The pie painter cuts its
 * slices anew on every paint and walks them clockwise from twelve o'clock. Both keep the palette
 * by reference, so it must outlive them, and both wrap their work in save and restore to leave the
 * caller's painter as it was. Text goes through one pair of helpers that first measures and then
 * draws, because its place depends on its width.
 */
#include "zelto/widgets/rich_blocks/chart_painters.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/rich_blocks/chart_area_fill.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace zelto::rich {

QColor seriesColor(const RichPalette &pal, int index) {
    static const QRgb kLight[8] = {0xFF2A78D6, 0xFFEB6834, 0xFF1BAF7A, 0xFFEDA100,
                                   0xFFE87BA4, 0xFF008300, 0xFF6250D6, 0xFFE34948};
    static const QRgb kDark[8] = {0xFF3987E5, 0xFFD95926, 0xFF199E70, 0xFFC98500,
                                  0xFFD55181, 0xFF0CA30C, 0xFF9085E9, 0xFFE66767};
    const int i = std::clamp(index, 0, 7);
    return QColor::fromRgba(pal.isDark ? kDark[i] : kLight[i]);
}

namespace {

// Scales the alpha the colour already has instead of replacing it: 0.5 on a colour that is half
// transparent gives 0.25.
QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(static_cast<float>(std::clamp<qreal>(a, 0, 1) * c.alphaF()));
    return c;
}

// One line of text in the label style, cut with "…" at `maxW` (unbounded when 0 or less).
struct ChartText {
    QString text;
    qreal width = 0, height = 0;
};
ChartText chartText(const QFont &style, const QString &text, qreal maxW = -1) {
    const QFontMetricsF fm(style);
    ChartText t;
    t.text = maxW > 0 ? fm.elidedText(text, Qt::ElideRight, maxW) : text;
    // Measured after the cut, so centring and right alignment use the text that is really drawn.
    t.width = fm.horizontalAdvance(t.text);
    t.height = fm.height();
    return t;
}
void drawChartText(QPainter &p, const QFont &style, const ChartText &t, QPointF topLeft, const QColor &color) {
    p.setFont(style);
    p.setPen(color);
    // drawText clips to its rectangle, so one extra pixel of width leaves room for fractional
    // advances.
    p.drawText(QRectF(topLeft, QSizeF(t.width + 1, t.height)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, t.text);
}

// A bar from `base` to `end` along the value axis, `t` thick from `across`; the value end rounded.
void fillBar(QPainter &p, bool horizontal, qreal across, qreal t, qreal base, qreal end, bool round, const QColor &fill) {
    // The smaller coordinate goes first, because `end` may lie on either side of `base`; otherwise
    // a bar on the other side would have a negative size and be dropped by the next check.
    QRectF r = horizontal ? QRectF(QPointF(std::min(base, end), across), QPointF(std::max(base, end), across + t))
                          : QRectF(QPointF(across, std::min(base, end)), QPointF(across + t, std::max(base, end)));
    if (r.width() <= 0 || r.height() <= 0) return;
    // The rounding never exceeds half the thickness, 4 px or half the length. A bar 26 thick and 6
    // long gets min(13, 4, 3) = 3; one 1 thick gets 0.5 and falls to the plain rectangle below.
    const qreal radius = round ? std::min({t / 2, 4.0, (horizontal ? r.width() : r.height()) / 2}) : 0;
    // a rounding under a pixel does not show: a plain rectangle is far cheaper to fill
    if (radius < 1) {
        p.fillRect(r, fill);
        return;
    }
    // the rectangle's corners clockwise from the top left; the two at the value end are rounded
    const QPointF c[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    bool rounded[4] = {false, false, false, false};
    // In pixels, not in values: y grows downwards, so a column rising above its base has `end`
    // below `base` in number and gets its top corners rounded.
    const bool valueAtMax = end > base;
    if (horizontal) {
        if (valueAtMax) rounded[1] = rounded[2] = true;
        else rounded[0] = rounded[3] = true;
    } else {
        if (valueAtMax) rounded[2] = rounded[3] = true;
        else rounded[0] = rounded[1] = true;
    }
    QPainterPath path;
    for (int i = 0; i < 4; ++i) {
        // Adding 3 modulo 4 is one step back around the corners, so corner 0 has corner 3 before
        // it.
        const QPointF prev = c[(i + 3) % 4], here = c[i], next = c[(i + 1) % 4];
        if (!rounded[i]) {
            if (i == 0) path.moveTo(here);
            else path.lineTo(here);
            continue;
        }
        const auto toward = [](QPointF from, QPointF to, qreal d) {
            const QPointF v = to - from;
            const qreal len = std::hypot(v.x(), v.y());
            // Two equal points have no direction; returning the start avoids a division by zero.
            return len > 0 ? from + v * (d / len) : from;
        };
        const QPointF in = toward(here, prev, radius), out = toward(here, next, radius);
        if (i == 0) path.moveTo(in);
        else path.lineTo(in);
        // The corner itself is the control point, so the curve leaves and meets both edges along
        // their own direction.
        path.quadTo(here, out);
    }
    path.closeSubpath();
    p.fillPath(path, fill);
}

} // namespace

void CartesianPainter::paint(QPainter &p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = g_.plot();
    const qreal W = g_.size().width();
    const bool horizontal = g_.horizontal();
    // grid and value labels
    for (size_t k = 0; k < g_.ticks().size(); ++k) {
        const double t = g_.ticks()[k];
        const qreal at = g_.pos(t);
        // The zero line is drawn stronger than the rest of the grid. The exact comparison relies
        // on niceTicks returning a clean 0.
        p.setPen(QPen(t == 0 ? withAlpha(pal_.textMuted, 0.6) : pal_.grid, 1));
        const ChartText label = chartText(g_.style(), g_.tickLabels().value(static_cast<int>(k)));
        if (horizontal) {
            p.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
            // Keeps the label within the chart: 40 px wide at 295 in a width of 300, it would
            // start at 275 and is moved to 260. A label wider than the chart is handled apart,
            // since std::clamp needs its lower bound not above the upper one.
            const qreal left = label.width > W ? 0 : std::clamp(at - label.width / 2, 0.0, W - label.width);
            drawChartText(p, g_.style(), label, {left, plot.bottom() + 4}, pal_.textSecondary);
        } else {
            p.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            drawChartText(p, g_.style(), label, {plot.left() - 6 - label.width, at - label.height / 2}, pal_.textSecondary);
        }
    }
    // selection
    if (selected_) {
        // Painted before the marks so that it lies behind them. Bars and columns shade their whole
        // band, while lines and areas get a thin line through the band's centre.
        const qreal c = g_.bandCenter(*selected_), b = g_.band();
        const QColor shade = withAlpha(pal_.textPrimary, pal_.isDark ? 0.08 : 0.05);
        if (g_.data().kind == u"bar") p.fillRect(QRectF(plot.left(), c - b / 2, plot.width(), b), shade);
        else if (g_.data().kind == u"column") p.fillRect(QRectF(c - b / 2, plot.top(), b, plot.height()), shade);
        else {
            p.setPen(QPen(pal_.textMuted, 1));
            p.drawLine(QPointF(c, plot.top()), QPointF(c, plot.bottom()));
        }
    }
    // Must come before the clip is set, because these labels lie outside the plot.
    categoryLabels(p);
    // A second save, so that the clip ends with the marks and does not outlive them.
    p.save();
    // whole pixels: a fractional clip turns every fill after it into a masked one
    p.setClipRect(plot.adjusted(-4, -4, 4, 1).toAlignedRect());
    if (g_.data().kind == u"line" || g_.data().kind == u"area") lines(p);
    else bars(p);
    p.restore();
    p.restore();
}

void CartesianPainter::categoryLabels(QPainter &p) const {
    const QRectF plot = g_.plot();
    const qreal W = g_.size().width(), b = g_.band();
    const QFontMetricsF fm(g_.style());
    // Written this way round to turn away NaN as well as zero; the band is a divisor below.
    if (!(b > 0)) return;
    if (g_.horizontal()) {
        // Shows every k-th label when the bands are thinner than the text: a height of 13 on bands
        // of 5 gives k = 3.
        const int k = std::max(1, static_cast<int>(std::ceil(fm.height() / b)));
        for (int i = 0; i < g_.n(); i += k) {
            // At least 1, because chartText takes 0 or less as no limit at all.
            const ChartText t = chartText(g_.style(), g_.data().label(i), std::max<qreal>(1, plot.left() - 8));
            drawChartText(p, g_.style(), t, {plot.left() - 6 - t.width, g_.bandCenter(i) - t.height / 2}, pal_.textSecondary);
        }
        return;
    }
    qreal w = 0;
    for (int i = 0; i < g_.n(); ++i) w = std::max(w, fm.horizontalAdvance(g_.data().label(i)));
    // One very long label should not thin out all the others, so beyond 90 px it no longer counts
    // and is cut instead.
    w = std::min<qreal>(w, 90);
    // With the widest label at 50 and bands of 20, ceil(58 / 20) = 3, so every third category is
    // named and each label may take 3 * 20 - 6 = 54 px.
    const int k = std::max(1, static_cast<int>(std::ceil((w + 8) / b)));
    for (int i = 0; i < g_.n(); i += k) {
        const ChartText t = chartText(g_.style(), g_.data().label(i), std::max<qreal>(1, b * k - 6));
        const qreal left = t.width > W ? 0 : std::clamp(g_.bandCenter(i) - t.width / 2, 0.0, W - t.width);
        drawChartText(p, g_.style(), t, {left, plot.bottom() + 5}, pal_.textSecondary);
    }
}

void CartesianPainter::bars(QPainter &p) const {
    const ChartData &d = g_.data();
    const int S = static_cast<int>(d.series.size());
    if (S == 0) return;
    const bool horizontal = g_.horizontal();
    const qreal b = g_.band();
    const bool stack = d.stacked && S >= 2;
    // Side by side, the bars share 72% of the band with 2 px between them: a band of 50 and two
    // series give (36 - 2) / 2 = 17 each. The lower limit of 1 keeps bars visible in narrow bands,
    // even if the group then grows wider than its band.
    const qreal t = stack ? std::min(0.72 * b, 44.0) : std::clamp((0.72 * b - 2 * (S - 1)) / S, 1.0, 26.0);
    const qreal group = stack ? t : S * t + 2 * (S - 1);
    // Bars start from zero, or from the axis end nearest to it when zero is off the axis: on 10 to
    // 50 the base is 10.
    const double base = std::clamp(0.0, g_.lo(), g_.hi());
    const qreal B = g_.pos(base);
    for (int i = 0; i < g_.n(); ++i) {
        const qreal start = g_.bandCenter(i) - group / 2;
        // The outermost segment on either side of zero must be known before drawing, as it is the
        // one with a rounded end; -1 means there is none.
        int lastPos = -1, lastNeg = -1;
        if (stack)
            for (int j = 0; j < S; ++j)
                if (const auto v = d.series[j].at(i)) {
                    if (*v > 0) lastPos = j;
                    else if (*v < 0) lastNeg = j;
                }
        const qreal alpha = selected_ && *selected_ != i ? 0.55 : 1.0;
        double posSum = 0, negSum = 0;
        for (int j = 0; j < S; ++j) {
            const auto v = d.series[j].at(i);
            // A missing or zero value paints nothing, but its place stays free, because the offset
            // below is counted from the series index.
            if (!v || *v == 0) continue;
            const QColor fill = withAlpha(seriesColor(pal_, j), alpha);
            if (!stack) {
                fillBar(p, horizontal, start + j * (t + 2), t, B, g_.pos(*v), true, fill);
                continue;
            }
            // Positive and negative values pile up separately. The values 5, -3 and 4 become
            // segments 0 to 5, 0 to -3 and 5 to 9, with the second and third rounded.
            double &sum = *v > 0 ? posSum : negSum;
            const qreal from = sum == 0 ? B : g_.pos(sum);
            // Taken before the sum changes; the first segment of a pile has no neighbour to be
            // parted from.
            const bool startsAtZero = sum == 0;
            sum += *v;
            const qreal to = g_.pos(sum);
            fillBar(p, horizontal, start, t, from, to, j == lastPos || j == lastNeg, fill);
            if (!startsAtZero) {
                // Drawn after the fill, since the line covers one pixel of the segments on both
                // sides of the seam.
                p.setPen(QPen(pal_.background, 2));
                if (horizontal) p.drawLine(QPointF(from, start), QPointF(from, start + t));
                else p.drawLine(QPointF(start, from), QPointF(start + t, from));
            }
        }
    }
}

void CartesianPainter::lines(QPainter &p) const {
    const ChartData &d = g_.data();
    const QRectF plot = g_.plot();
    const bool area = d.kind == u"area";
    const bool stackedArea = area && d.stacked;
    const double base = std::clamp(0.0, g_.lo(), g_.hi());
    const qreal B = g_.pos(base);
    const int n = g_.n();
    // Sum per category of the series handled so far; it carries over from one series to the next,
    // so their order decides the stacking.
    std::vector<double> running(n, 0.0);
    const bool allMarkers = d.count() <= 16;
    for (size_t s = 0; s < d.series.size(); ++s) {
        const QColor color = seriesColor(pal_, static_cast<int>(s));
        std::vector<std::optional<QPointF>> points(n);
        std::vector<qreal> floors(n, B);
        for (int j = 0; j < n; ++j) {
            const qreal x = plot.left() + g_.band() * (j + 0.5);
            const auto v = d.series[s].at(j);
            if (stackedArea) {
                floors[j] = g_.pos(running[j]);
                // In a stacked area a missing value counts as 0, so its point sits on the series
                // below and the run has no gap. In the other kinds it leaves a hole.
                running[j] += v.value_or(0);
                points[j] = QPointF(x, g_.pos(running[j]));
            } else if (v) {
                points[j] = QPointF(x, g_.pos(*v));
            }
        }
        // runs of consecutive points
        std::vector<std::pair<int, int>> runs;
        // Points at 0, 1 and 3 give the runs 0 to 1 and 3 to 3; no line crosses the missing
        // category 2.
        for (int j = 0; j < n;) {
            if (!points[j]) {
                ++j;
                continue;
            }
            int e = j;
            while (e + 1 < n && points[e + 1]) ++e;
            runs.push_back({j, e});
            j = e + 1;
        }
        for (const auto &[a, e] : runs) {
            // A single point has no line to show it, so it gets a dot whatever the number of
            // categories.
            if (e == a) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal_.background);
                p.drawEllipse(*points[a], 4, 4);
                p.setBrush(color);
                p.drawEllipse(*points[a], 3, 3);
                continue;
            }
            if (area) {
                const qreal alpha = stackedArea ? (pal_.isDark ? 0.42 : 0.32) : (pal_.isDark ? 0.22 : 0.14);
                const QColor fill = withAlpha(color, alpha);
                std::vector<QPointF> top;
                top.reserve(e - a + 1);
                for (int j = a; j <= e; ++j) top.push_back(*points[j]);
                // The path below is built only when the direct fill reports that it did not paint.
                if (!fillAreaDirect(p, top, std::span<const qreal>(floors).subspan(a, e - a + 1), fill)) {
                    QPainterPath shape;
                    shape.moveTo(points[a]->x(), floors[a]);
                    for (int j = a; j <= e; ++j) shape.lineTo(*points[j]);
                    // Back from right to left along the floors, which closes the band between the
                    // two edges.
                    for (int j = e; j >= a; --j) shape.lineTo(points[j]->x(), floors[j]);
                    shape.closeSubpath();
                    p.fillPath(shape, fill);
                }
            }
            QPainterPath line;
            line.moveTo(*points[a]);
            for (int j = a + 1; j <= e; ++j) line.lineTo(*points[j]);
            // The brush may still be set from markers painted before, and drawPath would then fill
            // the open line.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(line);
            for (int j = a; j <= e; ++j) {
                const bool sel = selected_ && *selected_ == j;
                if (!allMarkers && !sel) continue;
                p.setPen(Qt::NoPen);
                p.setBrush(pal_.background);
                p.drawEllipse(*points[j], sel ? 5.5 : 3.5, sel ? 5.5 : 3.5);
                p.setBrush(color);
                p.drawEllipse(*points[j], sel ? 4.0 : 2.5, sel ? 4.0 : 2.5);
            }
        }
    }
}

void PiePainter::paint(QPainter &p, QSizeF size) const {
    const std::vector<PieSlice> slices = pieSlices(data_);
    // Serves only the number in the donut's centre; the angles come from pieShares.
    double total = 0;
    for (const PieSlice &s : slices) total += s.value;
    if (slices.empty()) return;
    const std::vector<double> shares = pieShares(slices);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const PieGeom g = pieGeom(size);
    const qreal r = std::max<qreal>(1, g.radius);
    const bool donut = data_.kind == u"donut";
    const qreal ring = 0.42 * r;
    // With y growing downwards, a growing angle turns clockwise.
    double angle = -std::numbers::pi / 2;
    std::vector<double> starts;
    for (size_t i = 0; i < slices.size(); ++i) {
        const double sweep = shares[i] * 2 * std::numbers::pi;
        starts.push_back(angle);
        const bool sel = selected_ && *selected_ == static_cast<int>(i);
        const qreal e = sel ? 4 : 0;
        const QColor color = withAlpha(seriesColor(pal_, static_cast<int>(i)), !selected_ || sel ? 1.0 : 0.6);
        // Qt's angles: degrees, counter-clockwise from three o'clock
        const qreal startDeg = -angle * 180 / std::numbers::pi, spanDeg = -sweep * 180 / std::numbers::pi;
        if (!donut) {
            const qreal rr = r + e;
            QPainterPath path;
            path.moveTo(g.center);
            path.arcTo(QRectF(g.center.x() - rr, g.center.y() - rr, 2 * rr, 2 * rr), startDeg, spanDeg);
            path.closeSubpath();
            p.fillPath(path, color);
        } else {
            // The stroke is centred on its path, so the ring runs from 0.58 r to r. When selected,
            // half of `e` moves the path out and the other half widens the pen, so the inner edge
            // stays and the outer one reaches r + 4.
            const qreal rr = r - 0.21 * r + e / 2;
            QPen pen(color, ring + e);
            // The default square cap would run over into the neighbouring slices.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QPainterPath arc;
            const QRectF box(g.center.x() - rr, g.center.y() - rr, 2 * rr, 2 * rr);
            // Without this move the path would begin with a line from the origin.
            arc.arcMoveTo(box, startDeg);
            arc.arcTo(box, startDeg, spanDeg);
            p.drawPath(arc);
        }
        angle += sweep;
    }
    // The dividers come after all slices so that no later fill covers them; a lone slice has no
    // border to mark.
    if (slices.size() > 1) {
        p.setPen(QPen(pal_.background, 2));
        for (double a : starts) {
            // Runs a little past both edges, outside far enough to part a selected slice that has
            // grown by 4.
            const qreal from = donut ? 0.58 * r - 3 : 0, to = r + 6;
            p.drawLine(g.center + QPointF(std::cos(a) * from, std::sin(a) * from),
                       g.center + QPointF(std::cos(a) * to, std::sin(a) * to));
        }
    }
    if (donut) {
        // The index is checked against the slices because it is used to read from them; otherwise
        // the total is shown.
        const bool hasSel = selected_ && *selected_ >= 0 && *selected_ < static_cast<int>(slices.size());
        const QString number = compactNumber(hasSel ? slices[*selected_].value : total);
        const QString caption = hasSel ? slices[*selected_].label
                                : !data_.unit.isEmpty() ? data_.unit
                                                        : zelto::tr("total", "合計", "total");
        QFont big = style_;
        big.setPixelSize(17);
        big.setWeight(QFont::Bold);
        const qreal hole = 0.58 * r;
        // Takes 90% of the hole's diameter: with r = 100 the hole's radius is 58 and the text may
        // be 104.4 wide.
        const ChartText num = chartText(big, number, 1.8 * hole);
        const qreal numTop = g.center.y() - 6 - num.height / 2;
        drawChartText(p, big, num, {g.center.x() - num.width / 2, numTop}, pal_.textPrimary);
        QFont small = style_;
        // lround takes halves away from zero, so this is 11 px.
        small.setPixelSize(std::max(1, static_cast<int>(std::lround(10.5))));
        const ChartText cap = chartText(small, caption, 1.7 * hole);
        drawChartText(p, small, cap, {g.center.x() - cap.width / 2, numTop + num.height + 2}, pal_.textSecondary);
    }
    p.restore();
}

} // namespace zelto::rich
