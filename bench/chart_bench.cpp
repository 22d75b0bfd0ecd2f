// Painting 50 chart blocks of 8 series and 60 categories (columns, bars,
// lines, areas and pies in turn) against drawing the same number of
// polylines and rectangles straight with QPainter in the same run (the
// floor); goal within 2x. Also the geometry rebuilt per layout for the same
// charts: goal under 0.2 ms a chart.

#include "zelto/widgets/rich_blocks/chart_painters.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <vector>

using zelto::Json;
using namespace zelto::rich;

namespace {

// Times the painting of charts and the building of their geometry apart from each other. main
// parses the blocks of chartBlock into ChartData once and builds a CartesianGeometry for each; it
// then times painting, a floor of plain QPainter calls fed from the same series, and the geometry
// construction alone. All drawing goes to one canvas that is cleared for each chart. The goals
// appear in the printed text and do not affect the exit code.
constexpr int kCharts = 50, kSeries = 8, kCategories = 60;

// The kind repeats every 5 blocks and stacking every 2, so each kind comes ten times, five of them
// stacked. Values stay between 10 and 90, and the series number shifts the wave so that the curves
// of one chart differ.
Json chartBlock(int i) {
    static const char *kinds[] = {"column", "bar", "line", "area", "pie"};
    Json labels = Json::array(), series = Json::array();
    for (int c = 0; c < kCategories; ++c) labels.push_back("C" + std::to_string(c));
    for (int s = 0; s < kSeries; ++s) {
        Json data = Json::array();
        for (int c = 0; c < kCategories; ++c) data.push_back(std::round(50 + 40 * std::sin(0.3 * c + s + i)));
        series.push_back({{"name", "S" + std::to_string(s)}, {"data", data}});
    }
    return Json{{"chart", kinds[i % 5]}, {"labels", labels}, {"series", series}, {"stacked", i % 2 == 0}};
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before any text is measured or drawn, so that label sizes do not follow the default font
    // of the desktop.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    std::vector<ChartData> charts;
    for (int i = 0; i < kCharts; ++i) charts.push_back(ChartData::fromBlock(chartBlock(i)));
    const QSizeF size(420, 200);
    const QFont style = chartLabelFont();
    const RichPalette &pal = RichPalette::light();
    QImage canvas(size.toSize(), QImage::Format_ARGB32_Premultiplied);

    std::vector<CartesianGeometry> geometries;
    // Pies get an entry too, although their painting does not read it, so that geometries[i]
    // belongs to charts[i].
    for (const ChartData &d : charts) geometries.emplace_back(size, d, style);
    const double paint = bench_floor::nsPerCall(
        [&] {
            for (int i = 0; i < kCharts; ++i) {
                canvas.fill(Qt::white);
                QPainter p(&canvas);
                // A pie is painted from its data, the other kinds from the geometry built
                // beforehand, so building that geometry is not part of this figure.
                if (charts[i].isPie()) PiePainter(charts[i], pal, std::nullopt, style).paint(p, size);
                else CartesianPainter(geometries[i], pal, std::nullopt).paint(p);
            }
        },
        3);
    // the floor: per chart, the same count of marks drawn straight
    const double floor = bench_floor::nsPerCall(
        [&] {
            for (int i = 0; i < kCharts; ++i) {
                canvas.fill(Qt::white);
                QPainter p(&canvas);
                p.setRenderHint(QPainter::Antialiasing);
                // Sixty categories share 400 pixels from x = 20, about 6.67 each: the point of c =
                // 0 lies at 23.3 and that of c = 59 at 416.7.
                const qreal band = 400.0 / kCategories;
                for (int t = 0; t < 5; ++t) p.drawLine(QPointF(20, 20 + t * 40), QPointF(416, 20 + t * 40));
                for (int s = 0; s < kSeries; ++s) {
                    p.setPen(QPen(seriesColor(pal, s), 2));
                    const ChartSeries &series = charts[i].series[s];
                    if (charts[i].kind == u"line" || charts[i].kind == u"area") {
                        QPolygonF line;
                        // Values rise from a baseline at y = 180, so 90 lands at y = 90 and 10 at
                        // y = 170. A missing value counts as 0.
                        for (int c = 0; c < kCategories; ++c) line << QPointF(20 + band * (c + 0.5), 180 - series.at(c).value_or(0));
                        p.drawPolyline(line);
                    } else {
                        // Columns, bars and pies all take this branch: 8 series of 60 rectangles,
                        // 480 a chart, each series one pixel further right.
                        for (int c = 0; c < kCategories; ++c)
                            p.fillRect(QRectF(20 + band * c + s, 180 - series.at(c).value_or(0), 1, series.at(c).value_or(0)),
                                       seriesColor(pal, s));
                    }
                }
                for (int c = 0; c < kCategories; c += 6) p.drawText(QPointF(20 + band * c, 196), charts[i].label(c));
            }
        },
        3);
    const double geometry = bench_floor::nsPerCall(
        [&] {
            // Pies are included, so the time is for 50 constructions and is divided by kCharts
            // when printed: 10 ms in all would be 0.2 ms a chart.
            for (const ChartData &d : charts) (void)CartesianGeometry(size, d, style);
        },
        10);
    std::printf("paint %d charts (%d series, %d categories): %.2f ms; the same marks straight %.2f ms; ratio %.2fx (goal within 2x)\n",
                kCharts, kSeries, kCategories, paint / 1e6, floor / 1e6, paint / floor);
    std::printf("geometry per chart: %.3f ms (goal under 0.2 ms)\n", geometry / 1e6 / kCharts);
    return 0;
}
