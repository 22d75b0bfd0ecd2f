#pragma once
// The chart's picture: marks, axes and labels, painted on any QPainter (the
// message list's painted rows, the block's widget and the tests alike). The
// selected category or slice is highlighted and the rest dimmed. Legends,
// tooltips and the live badge belong to the chart block.

#include "zelto/widgets/rich_blocks/chart_data.h"
#include "zelto/widgets/rich_blocks/rich_values.h"

class QPainter;

namespace zelto::rich {

// The series colour of an index for a palette, clamped to 0..7 (no wrap-around).
QColor seriesColor(const RichPalette &pal, int index);

// Columns, bars, lines and areas from a geometry.
class CartesianPainter {
public:
    CartesianPainter(CartesianGeometry geometry, const RichPalette &palette, std::optional<int> selected)
        : g_(std::move(geometry)), pal_(palette), selected_(selected) {}
    // Paints into the rectangle (0, 0, size) of the geometry.
    void paint(QPainter &p) const;
    const CartesianGeometry &geometry() const { return g_; }

private:
    void bars(QPainter &p) const;
    void lines(QPainter &p) const;
    void categoryLabels(QPainter &p) const;
    CartesianGeometry g_;
    const RichPalette &pal_;
    std::optional<int> selected_;
};

// Pies and donuts (with the donut's centre text).
class PiePainter {
public:
    PiePainter(ChartData data, const RichPalette &palette, std::optional<int> selected, QFont style)
        : data_(std::move(data)), pal_(palette), selected_(selected), style_(std::move(style)) {}
    void paint(QPainter &p, QSizeF size) const;

private:
    ChartData data_;
    const RichPalette &pal_;
    std::optional<int> selected_;
    QFont style_;
};

} // namespace zelto::rich
