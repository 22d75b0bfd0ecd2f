// The mail calendar over 5,000 events against a plain pass that buckets the
// same events by day key, measured in the same run: building the month grid
// (bars in lanes, chips) and the selected day's agenda, and rebuilding the
// year view's counts with its holidays. The goal is within 3x of the floor.
// Then a repaint of the month (grid and agenda) and of the year view, each
// against the 16.7 ms of one frame at 60 Hz.

#include "bench/bench_floor.h"

#include "ormail_kit/src/core/calendar_holidays.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/calendar_layout.h"
#include "ormail_kit/src/screens/calendar_views.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <cstdio>
#include <map>
#include <vector>

using namespace ormail_kit;
using namespace ormail_kit::cal;

namespace {

// 5,000 events over two years around the anchor: a tenth multi-day, a fifth all-day.
std::vector<Ev> events(const QDate &anchor) {
    std::vector<Ev> out;
    out.reserve(5000);
    for (int n = 0; n < 5000; ++n) {
        const QDate d = anchor.addDays((n * 37) % 730 - 365);
        Json j{{"id", std::to_string(n)}, {"title", "Event " + std::to_string(n)}, {"date", _ymd(d).toStdString()},
               {"color", n % 3 ? "#188038" : "#1a73e8"}, {"allDay", n % 5 == 0}};
        if (n % 10 == 0) j["endDate"] = _ymd(d.addDays(1 + n % 6)).toStdString();
        if (n % 5) j["start"] = QStringLiteral("%1:%2").arg(8 + n % 10).arg((n * 15) % 60, 2, 10, QLatin1Char('0')).toStdString();
        out.push_back(Ev::fromJson(j));
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDate anchor(2026, 3, 11);
    const std::vector<Ev> list = events(anchor);
    const L l(QStringLiteral("en"));

    // The floor: every event into its day's bucket.
    const double floor = bench_floor::nsPerCall(
        [&] {
            std::map<QString, std::vector<int>> byKey;
            for (int i = 0; i < int(list.size()); ++i) byKey[list[size_t(i)].event.date].push_back(i);
            benchmark::DoNotOptimize(byKey.size());
        },
        20);

    const double month = bench_floor::nsPerCall(
        [&] {
            const DayIndex index = _byDay(list);
            const MonthGrid grid = monthGrid(list, anchor, anchor, false, l.code());
            const DayAgenda agenda = dayAgenda(l, list, index, anchor, QDateTime(anchor, QTime(10, 0)), false);
            benchmark::DoNotOptimize(grid.rows.size() + agenda.events.size());
        },
        20);
    _jpHolidays(2026);  // the first year's holidays are computed once per process
    const double year = bench_floor::nsPerCall(
        [&] {
            const YearCounts counts = yearCounts(list, 2026);
            int holidays = 0;
            for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) holidays += !_holName(_ymd(d), l.code()).isEmpty();
            int total = 0;
            for (int m = 1; m <= 12; ++m) total += monthTotal(counts, m, false);
            benchmark::DoNotOptimize(total + holidays);
        },
        20);
    std::printf("bucketing 5,000 events by day key (floor): %.3f ms\n", floor / 1e6);
    std::printf("month layout and agenda:                   %.3f ms, floor %.3f ms, %.2fx\n", month / 1e6, floor / 1e6, month / floor);
    std::printf("year view rebuild:                         %.3f ms, floor %.3f ms, %.2fx\n", year / 1e6, floor / 1e6, year / floor);
    bench_floor::ratios()["month layout and agenda vs bucketing"] = month / floor;
    bench_floor::ratios()["year view rebuild vs bucketing"] = year / floor;

    // Repaints in a window of the kit's theme.
    KitEnvironment env(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
    QWidget root;
    env.attach(&root);
    auto *column = new QVBoxLayout(&root);
    const DayIndex index = _byDay(list);
    ViewInput in;
    in.events = &list;
    in.index = &index;
    in.day = anchor;
    auto *monthView = new MonthView({});
    auto *yearView = new YearViewWidget({});
    column->addWidget(monthView);
    column->addWidget(yearView);
    root.resize(1000, 2400);
    root.show();
    QApplication::processEvents();
    monthView->setInput(in);
    yearView->setInput(in);
    QApplication::processEvents();
    QImage monthImage(monthView->size(), QImage::Format_ARGB32_Premultiplied);
    QImage yearImage(yearView->size(), QImage::Format_ARGB32_Premultiplied);
    const double monthPaint = bench_floor::nsPerCall([&] { monthView->render(&monthImage); }, 10);
    const double yearPaint = bench_floor::nsPerCall([&] { yearView->render(&yearImage); }, 10);
    std::printf("month repaint: %.3f ms (frame 16.7 ms, %.2fx)\n", monthPaint / 1e6, monthPaint / 1e6 / 16.7);
    std::printf("year repaint:  %.3f ms (frame 16.7 ms, %.2fx)\n", yearPaint / 1e6, yearPaint / 1e6 / 16.7);
    bench_floor::ratios()["month repaint vs one frame"] = monthPaint / 1e6 / 16.7;
    bench_floor::ratios()["year repaint vs one frame"] = yearPaint / 1e6 / 16.7;
    bench_floor::printRatios(40);
    return 0;
}
