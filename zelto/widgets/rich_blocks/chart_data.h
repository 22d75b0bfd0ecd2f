#pragma once
// The chart of a rich block as data and geometry, free of widgets: the block
// read into ChartData (labels, at most eight series, unit, kind, stacking),
// the value axis (niceTicks), the plotting area and the mapping of values and
// categories to pixels (CartesianGeometry), and the pie's slices with their
// hit test. The painters draw from these; the chart view builds them on every
// layout and hit-tests taps with them.

#include "zelto/widgets/rich_blocks/rich_values.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>
#include <vector>

namespace zelto::rich {

struct ChartSeries {
    QString name;
    std::vector<std::optional<double>> data;  // by category; missing values stay empty
    std::optional<double> at(int i) const {
        return i >= 0 && i < static_cast<int>(data.size()) ? data[i] : std::nullopt;
    }
};

struct ChartData {
    static constexpr int kMaxSeries = 8;
    QString kind = QStringLiteral("column");  // line, area, column, bar, pie, donut
    QStringList labels;
    std::vector<ChartSeries> series;
    QString unit;
    bool stacked = false;

    // `labels` and `series`, when given, stand instead of the block's own
    // (a live reply's lists); kind, unit and stacking always come from the block.
    static ChartData fromBlock(const Json &block, const Json *labels = nullptr, const Json *series = nullptr);
    // The larger of the label count and the longest series.
    int count() const;
    // No series, no category, or no value at all.
    bool isEmpty() const;
    bool isPie() const { return kind == u"pie" || kind == u"donut"; }
    // The label of category i, or its one-based number.
    QString label(int i) const;
};

// The ticks of a value axis over low..high with about `target` intervals,
// ascending, at most 21, free of floating-point residue.
std::vector<double> niceTicks(int target, double low, double high);

// The axis label style of the charts: 10.5 px with figures of equal width.
QFont chartLabelFont(qreal scale = 1);

// Where a cartesian chart's marks go, computed once for a size.
class CartesianGeometry {
public:
    CartesianGeometry(QSizeF size, ChartData data, QFont style);
    const QSizeF &size() const { return size_; }
    const ChartData &data() const { return data_; }
    const QFont &style() const { return style_; }
    bool horizontal() const { return horizontal_; }
    int n() const { return n_; }
    const std::vector<double> &ticks() const { return ticks_; }
    const QStringList &tickLabels() const { return tickLabels_; }
    double lo() const { return lo_; }
    double hi() const { return hi_; }
    const QRectF &plot() const { return plot_; }
    // The thickness of one category band.
    qreal band() const;
    qreal bandCenter(int i) const;
    qreal pos(double v) const;
    // The band under `point`, within the plot grown by 6; none outside.
    std::optional<int> indexAt(QPointF point) const;

private:
    QSizeF size_;
    ChartData data_;
    QFont style_;
    bool horizontal_ = false;
    int n_ = 1;
    std::vector<double> ticks_;
    QStringList tickLabels_;
    double lo_ = 0, hi_ = 1;
    QRectF plot_;
};

struct PieSlice {
    QString label;
    double value = 0;  // always above 0
};
// The positive values of the first series; above eight, the seven largest and "Other".
std::vector<PieSlice> pieSlices(const ChartData &data);
// Each slice's part of the whole (0 to 1, adding up to 1), also when the values add up beyond the
// largest number: payloads are outside input.
std::vector<double> pieShares(const std::vector<PieSlice> &slices);
struct PieGeom {
    QPointF center;
    qreal radius = 0;
};
PieGeom pieGeom(QSizeF size);
// The slice under `point` (twelve o'clock, clockwise), or none.
std::optional<int> pieHit(QSizeF size, const ChartData &data, QPointF point);

} // namespace zelto::rich
