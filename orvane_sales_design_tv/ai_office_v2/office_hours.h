#pragma once
// The hours chart of the room panel's "today" tabs: one row of 24 bars per
// series (hours 0 to 23 in Japan time), the hours after the current one
// faded, the current hour marked with a dashed line, and below it an
// expandable table of the same numbers. Only series of exactly 24 values
// count; when none does, or all their values are 0, the empty text shows
// instead. The chart keeps no state and reads only what it is given.
//
// Children for widget tests: "office-hours-chart" (property "series": the
// names of the valid series), "office-hours-empty", "office-hours-caption",
// "office-hours-toggle", "office-hours-table".

#include <QColor>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace orvane_sales_design_tv {

using V3HourSeries = std::pair<QString, std::vector<int>>;
using V3HourSeriesList = std::vector<V3HourSeries>;

// Paints the valid series at a fixed current hour.
class V3HoursPainter {
public:
    static constexpr double kRowHeight = 54;
    static constexpr double kBaseline = 48;
    static constexpr double kTallest = 30;
    static constexpr double kLabelsHeight = 18;
    static const QColor kColours[3];

    V3HoursPainter(std::shared_ptr<const V3HourSeriesList> series, int hour);
    // The height of the chart for `count` series.
    static double height(std::size_t count) { return double(count) * kRowHeight + kLabelsHeight; }
    void paint(QPainter &p, QSizeF size) const;
    // Whether a painter that takes this one's place must repaint.
    bool shouldRepaint(const V3HoursPainter &old) const { return series_ != old.series_ || hour_ != old.hour_; }
    int hour() const { return hour_; }

private:
    std::shared_ptr<const V3HourSeriesList> series_;
    int hour_;
};

class V3Hours : public QWidget {
public:
    V3Hours(V3HourSeriesList series, QString caption, QString emptyText, QString tableTitle, QWidget *parent = nullptr);
    // The series of exactly 24 values, in order, and their grand total.
    static V3HourSeriesList valid(const V3HourSeriesList &series);
    // The current hour in Japan time by the framework's clock.
    static int japanHour();
};

} // namespace orvane_sales_design_tv
