/*
 * Turns a chart block's JSON into plain data, then does the arithmetic for showing it and for
 * finding what lies under a point. The parsed data takes one of two paths. For axis charts, a
 * geometry object fixes the value range, ticks and plot rectangle once in its constructor, and the
 * later position and hit queries read those stored results. For pies, free functions rebuild
 * slices and shares from the data on each call, so a slice index holds only for the same data.
 */
#include "zelto/widgets/rich_blocks/chart_data.h"

#include "zelto/l10n/tr.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelto::rich {

// A non-null `labels` or `series` replaces the block's own, while kind, unit and stacking still
// come from the block. Anything that is not an array leaves its list empty.
ChartData ChartData::fromBlock(const Json &block, const Json *labels, const Json *series) {
    ChartData d;
    const Json &l = labels ? *labels : json_fields::at(block, "labels");
    if (l.is_array())
        for (const Json &e : l) d.labels << rstr(e);
    const Json &s = series ? *series : json_fields::at(block, "series");
    if (s.is_array())
        for (const Json &e : s) {
            // Series beyond kMaxSeries are dropped; the earlier ones keep their order.
            if (static_cast<int>(d.series.size()) == kMaxSeries) break;
            ChartSeries cs;
            cs.name = rstr(json_fields::at(e, "name"));
            const Json &values = json_fields::at(e, "data");
            if (values.is_array())
                for (const Json &v : values) cs.data.push_back(rnum(v));
            d.series.push_back(std::move(cs));
        }
    static const QStringList kinds{QStringLiteral("line"), QStringLiteral("area"), QStringLiteral("column"),
                                   QStringLiteral("bar"),  QStringLiteral("pie"),  QStringLiteral("donut")};
    const QString kind = rstr(json_fields::at(block, "chart"));
    d.kind = kinds.contains(kind) ? kind : QStringLiteral("column");
    d.unit = rstr(json_fields::at(block, "unit"));
    const Json &stacked = json_fields::at(block, "stacked");
    // The type is tested before get, so a "stacked" of 1 or "true" reads as false.
    d.stacked = stacked.is_boolean() && stacked.get<bool>();
    return d;
}

// The longest of the label list and the series wins: 3 labels with a series of 5 values give 5
// categories.
int ChartData::count() const {
    int n = static_cast<int>(labels.size());
    for (const ChartSeries &s : series) n = std::max(n, static_cast<int>(s.data.size()));
    return n;
}

// Labels alone are not enough: twelve labels without a series make count() 12, yet the chart is
// empty.
bool ChartData::isEmpty() const {
    if (series.empty() || count() == 0) return true;
    for (const ChartSeries &s : series)
        for (const auto &v : s.data)
            if (v) return false;
    return true;
}

// A category without a label shows its one-based position, so index 3 becomes "4".
QString ChartData::label(int i) const {
    return i >= 0 && i < labels.size() ? labels[i] : QString::number(i + 1);
}

// The rough step is rounded to 1, 2, 2.5, 5 or 10 times a power of ten, then both ends move
// outwards to multiples of it. For target 4 and 0 to 87, raw is 21.75, the step 20 and the ticks 0
// to 100. The target is therefore approximate: this gives six ticks.
std::vector<double> niceTicks(int target, double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {0.0, 1.0};
    // A single value gets a range around it, 5 becoming 2.5 to 7.5, because a zero width has no
    // usable logarithm.
    if (low == high) {
        if (low == 0) return {0.0, 1.0};
        const double half = std::abs(low) / 2;
        low -= half;
        high += half;
    }
    if (low > high) std::swap(low, high);
    const double raw = (high - low) / std::max(target, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log(raw) / std::log(10.0)));
    const double normalised = raw / magnitude;
    const double mult = normalised < 1.5 ? 1 : normalised < 2.25 ? 2 : normalised < 3.5 ? 2.5 : normalised < 7.5 ? 5 : 10;
    const double step = mult * magnitude;
    // A range such as -1e308 to 1e308 overflows to an infinite step, and a tiny one can underflow
    // to 0.
    if (!std::isfinite(step) || step <= 0) return {0.0, 1.0};
    const double first = std::floor(low / step) * step;
    const double last = std::ceil(high / step) * step;
    std::vector<double> out;
    // The small tolerance keeps the last tick despite accumulated rounding. The cap of 21 also
    // ends the loop when the step is too small to change t.
    for (double t = first; t <= last + 0.000001 * step && out.size() < 21; t += step)
        out.push_back(QString::number(t, 'g', 12).toDouble());
    if (out.empty()) out = {first, last};
    return out;
}

QFont chartLabelFont(qreal scale) {
    QFont f;
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(10.5 * scale))));
    f.setWeight(QFont::Normal);
    return f;
}

// The order matters: values give the range, the range gives the ticks, and the width of the tick
// labels decides where the plot starts.
CartesianGeometry::CartesianGeometry(QSizeF size, ChartData data, QFont style)
    : size_(size), data_(std::move(data)), style_(std::move(style)) {
    horizontal_ = data_.kind == u"bar";
    // At least 1, so band() can divide by it and indexAt() has a valid range to clamp to.
    n_ = std::max(1, data_.count());
    const bool stack = data_.stacked && data_.kind != u"line";
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int i = 0; i < n_; ++i) {
        double pos = 0, neg = 0;
        for (const ChartSeries &s : data_.series) {
            const auto v = s.at(i);
            if (!v) continue;
            // Positive and negative values pile up separately: 3, -2 and 5 reach from -2 to 8.
            if (stack) (*v >= 0 ? pos : neg) += *v;
            else {
                low = std::min(low, *v);
                high = std::max(high, *v);
            }
        }
        if (stack) {
            low = std::min(low, neg);
            high = std::max(high, pos);
        }
    }
    // An end is still infinite when no value was found or a stacked sum overflowed.
    if (!std::isfinite(low)) low = 0;
    if (!std::isfinite(high)) high = 1;
    // Every kind but a line includes zero in its range; a line over 40 to 50 keeps an axis from 40
    // to 50.
    if (data_.kind != u"line") {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    ticks_ = niceTicks(horizontal_ ? 3 : 4, low, high);
    lo_ = ticks_.front();
    hi_ = ticks_.back();
    for (double t : ticks_) tickLabels_ << compactNumber(t);

    const QFontMetricsF fm(style_);
    const qreal W = size_.width(), H = size_.height();
    if (horizontal_) {
        qreal widest = 0;
        for (int i = 0; i < n_; ++i) widest = std::max(widest, fm.horizontalAdvance(data_.label(i)));
        // Category labels get at most 34% of the width: at 300 wide that is 102, so the plot
        // starts no further right than 110.
        const qreal room = std::min(widest, 0.34 * W);
        const qreal right = std::max(fm.horizontalAdvance(tickLabels_.back()) / 2, 6.0);
        plot_ = QRectF(QPointF(room + 8, 4), QPointF(W - right, H - 18));
    } else {
        qreal widest = 0;
        for (const QString &t : tickLabels_) widest = std::max(widest, fm.horizontalAdvance(t));
        plot_ = QRectF(QPointF(widest + 8, 8), QPointF(W - 4, H - 20));
    }
}

qreal CartesianGeometry::band() const { return (horizontal_ ? plot_.height() : plot_.width()) / n_; }

qreal CartesianGeometry::bandCenter(int i) const {
    return (horizontal_ ? plot_.top() : plot_.left()) + band() * (i + 0.5);
}

// Screen y grows downwards, so vertical charts subtract from the bottom: on an axis of 0 to 100
// and a plot 200 high, 25 lies 50 above it.
qreal CartesianGeometry::pos(double v) const {
    // far outside the axis (an overflowing range) the mark is clipped anyway: keep the position finite
    double f = hi_ == lo_ || !std::isfinite(v) ? 0 : (v - lo_) / (hi_ - lo_);
    f = std::isfinite(f) ? std::clamp(f, -10.0, 10.0) : 0;
    return horizontal_ ? plot_.left() + f * plot_.width() : plot_.bottom() - f * plot_.height();
}

// Points up to 6 outside the plot still count, and the clamp gives them to the first or last
// category.
std::optional<int> CartesianGeometry::indexAt(QPointF point) const {
    const QRectF grown = plot_.adjusted(-6, -6, 6, 6);
    if (point.x() < grown.left() || point.y() < grown.top() || point.x() >= grown.right() || point.y() >= grown.bottom())
        return std::nullopt;
    const qreal b = band();
    // The margins can use up a small size and leave no positive band to divide by.
    if (!(b > 0)) return 0;
    const qreal d = horizontal_ ? point.y() - plot_.top() : point.x() - plot_.left();
    return std::clamp(static_cast<int>(std::floor(d / b)), 0, n_ - 1);
}

// Only the first series is used, and only its positive values, so a slice index need not equal the
// category index. Up to eight slices keep category order; ten become the seven largest plus one
// holding the sum of the other three.
std::vector<PieSlice> pieSlices(const ChartData &data) {
    std::vector<PieSlice> out;
    if (data.series.empty()) return out;
    const ChartSeries &first = data.series.front();
    for (int i = 0; i < data.count(); ++i)
        if (const auto v = first.at(i); v && *v > 0) out.push_back({data.label(i), *v});
    if (out.size() <= 8) return out;
    std::stable_sort(out.begin(), out.end(), [](const PieSlice &a, const PieSlice &b) { return a.value > b.value; });
    double rest = 0;
    for (size_t i = 7; i < out.size(); ++i) rest += out[i].value;
    out.resize(7);
    // An infinite sum would make pieShares() return zero for every slice.
    rest = std::min(rest, std::numeric_limits<double>::max());
    out.push_back({zelto::tr("Outros", "その他", "Other"), rest});
    return out;
}

std::vector<double> pieShares(const std::vector<PieSlice> &slices) {
    double total = 0, largest = 0;
    for (const PieSlice &s : slices) {
        total += s.value;
        largest = std::max(largest, s.value);
    }
    // A total beyond the largest number: measured against the largest slice, the sum stays
    // below the number of slices.
    const double unit = std::isfinite(total) ? 1.0 : largest;
    // Zeros keep the result as long as `slices`, so it can be indexed alongside them.
    if (!(largest > 0) || !std::isfinite(largest)) return std::vector<double>(slices.size(), 0.0);
    double sum = 0;
    for (const PieSlice &s : slices) sum += s.value / unit;
    std::vector<double> out;
    out.reserve(slices.size());
    for (const PieSlice &s : slices) out.push_back(s.value / unit / sum);
    return out;
}

PieGeom pieGeom(QSizeF size) {
    return {QPointF(size.width() / 2, size.height() / 2), std::min(size.width(), size.height()) / 2 - 4};
}

// Returns an index into pieSlices(), not a category. The 4 added to the radius takes in the margin
// pieGeom() leaves.
std::optional<int> pieHit(QSizeF size, const ChartData &data, QPointF point) {
    const PieGeom g = pieGeom(size);
    const qreal dx = point.x() - g.center.x(), dy = point.y() - g.center.y();
    const qreal d = std::hypot(dx, dy);
    if (d > g.radius + 4) return std::nullopt;
    if (data.kind == u"donut" && d < 0.58 * g.radius) return std::nullopt;
    const std::vector<PieSlice> slices = pieSlices(data);
    if (slices.empty()) return std::nullopt;
    const std::vector<double> shares = pieShares(slices);
    // atan2 gives -pi/2 straight up; the quarter turn makes that 0, with angles growing clockwise.
    // The upper left comes out negative and is wrapped: -pi/4 becomes 7pi/4.
    double angle = std::atan2(dy, dx) + std::numbers::pi / 2;
    if (angle < 0) angle += 2 * std::numbers::pi;
    double end = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
        end += shares[i] * 2 * std::numbers::pi;
        if (end >= angle) return static_cast<int>(i);
    }
    // Rounding can leave the summed shares just short of a full turn; the last slice takes that
    // gap.
    return static_cast<int>(slices.size()) - 1;
}

} // namespace zelto::rich
