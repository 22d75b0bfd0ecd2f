// The calendar kit: a month of 600 items (a third of them multi-day) laid out
// and painted (against the same cells with one text line per item and no
// lanes), a week of 300 timed items laid out and painted (against the same
// rectangles without overlap columns), and scrolling the agenda of 5,000
// items over a year (against a bare list of one-line texts).

#include "bench/bench_floor.h"
#include "bench/bench_rows.h"
#include "doravu_virovevi/src/calendar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>

using namespace doravu_virovevi;

namespace {

// Times three views of the calendar kit against plain Qt drawing in the same process. main builds
// each set of items with make and hands it to a view through its params. The month and week views
// render into an image, and a floor closure then draws the same items plainly into that image; the
// agenda part scrolls two lists and compares median frame times. Each part stores its ratio in
// bench_floor::ratios(), so printRatios has to come last. An item made with multi ends one to four
// days later, and is all-day when its number is odd.
QCalItem make(int n, QDateTime start, int minutes, bool multi) {
    QCalItem i;
    i.id = QString::number(n);
    i.title = QStringLiteral("Item %1 of the calendar").arg(n);
    i.start = start;
    i.end = multi ? start.addDays(1 + n % 4) : start.addSecs(minutes * 60);
    i.timed = true;
    i.allDay = multi && n % 2;
    i.color = 0xFF1A73E8 + quint32(n % 7) * 0x1020;
    return i;
}

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is picked while QApplication is constructed, so the variable must be set
    // before that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDate anchor(2026, 3, 11);
    const QCalLabels labels = QCalLabels::of(QStringLiteral("en"));

    // ---- month
    QList<QCalItem> month;
    const QDate start = qcalGridStart(anchor);
    // Spread over 42 days, 600 items give 14 or 15 starts a day. As 42 is divisible by 3, the
    // multi-day items start only on every third cell.
    for (int n = 0; n < 600; ++n)
        month << make(n, QDateTime(start.addDays(n % 42), QTime(8 + n % 10, 0)), 45, n % 3 == 0);
    QCalMonthView view;
    view.resize(1200, 800);
    view.show();
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    QCalMonthParams mp;
    mp.anchor = anchor;
    mp.today = anchor;
    mp.items = month;
    mp.labels = labels;
    const double ours = bench_floor::nsPerCall(
        [&] {
            // setParams is inside the timed closure so that whatever it recomputes is counted
            // together with the painting.
            view.setParams(mp);
            view.render(&img);
        },
        10);
    const double floor = bench_floor::nsPerCall(
        [&] {
            QHash<QString, QList<const QCalItem *>> perDay;
            // Items are filed under their start day only, so a multi-day item costs the floor one
            // line. The pointers refer into month, which must not change while the hash is in use.
            for (const QCalItem &i : month) perDay[qcalKey(i.startDay())] << &i;
            QPainter p(&img);
            p.fillRect(img.rect(), Qt::white);
            const qreal w = 1200 / 7.0, h = 772 / 6.0;
            for (int c = 0; c < 42; ++c) {
                const QRectF cell((c % 7) * w, 28 + (c / 7) * h, w, h);
                p.setPen(palette::rule);
                p.drawRect(cell);
                qreal y = cell.top() + 26;
                for (const QCalItem *i : perDay.value(qcalKey(start.addDays(c)))) {
                    p.setPen(palette::title);
                    p.drawText(QRectF(cell.left() + 4, y, w - 8, 20), Qt::AlignLeft | Qt::AlignVCenter, i->title);
                    y += 20;
                    // A cell is about 128.7 pixels high and its lines start 26 down, 20 apart: the
                    // sixth starts at 126, still inside, and the step to 146 ends the loop. So at
                    // most six titles of a day are drawn.
                    if (y > cell.bottom()) break;
                }
            }
        },
        10);
    std::printf("month of 600 items: %.3f ms, floor %.3f ms\n", ours / 1e6, floor / 1e6);
    bench_floor::ratios()["month layout and paint vs plain cells"] = ours / floor;

    // ---- week
    QList<QCalItem> week;
    const QDate sunday = qcalSunday(anchor);
    // Starts lie between 8:00 and 18:59 and lengths between 30 and 119 minutes, so every item ends
    // before 21:00 and none crosses midnight. Item 10 is on Wednesday at 18:10 for 40 minutes.
    for (int n = 0; n < 300; ++n)
        week << make(n, QDateTime(sunday.addDays(n % 7), QTime(8 + n % 11, (n * 7) % 60)), 30 + n % 90, false);
    QCalWeekView wv;
    wv.resize(1200, 800);
    wv.show();
    QCalWeekParams wp;
    for (int i = 0; i < 7; ++i) wp.days << sunday.addDays(i);
    wp.items = week;
    wp.labels = labels;
    wp.today = anchor;
    // A fixed time instead of the clock keeps the input the same from run to run.
    wp.now = QDateTime(anchor, QTime(10, 0));
    QImage wimg(wv.size(), QImage::Format_ARGB32_Premultiplied);
    const double weekOurs = bench_floor::nsPerCall(
        [&] {
            wv.setParams(wp);
            wv.render(&wimg);
        },
        10);
    const double weekFloor = bench_floor::nsPerCall(
        [&] {
            QPainter p(&wimg);
            p.fillRect(wimg.rect(), Qt::white);
            const qreal w = (1200 - 64) / 7.0;
            for (const QCalItem &i : week) {
                const int d = int(sunday.daysTo(i.startDay()));
                // An hour is 44 pixels and 8:00 lies at 58, so a start at 18:10 gives 58 + 610 /
                // 60 * 44, about 505.3. Forty minutes become a height of 27.3 once the 2 pixel gap
                // is taken off.
                const qreal top = 58 + ((i.start.time().hour() - 8) * 60 + i.start.time().minute()) / 60.0 * 44;
                const QRectF r(64 + d * w + 2, top, w - 4, i.start.secsTo(*i.end) / 3600.0 * 44 - 2);
                p.fillRect(r, qcalOverWhite(QColor::fromRgba(i.color), 0.16));
                p.drawText(r, Qt::AlignLeft | Qt::AlignTop, i.title);
            }
        },
        10);
    std::printf("week of 300 items: %.3f ms, floor %.3f ms\n", weekOurs / 1e6, weekFloor / 1e6);
    bench_floor::ratios()["week layout and paint vs plain blocks"] = weekOurs / weekFloor;

    // ---- agenda scrolling
    QList<QCalItem> year;
    for (int n = 0; n < 5000; ++n)
        year << make(n, QDateTime(QDate(2026, 1, 1).addDays(n % 365), QTime(8 + n % 10, 0)), 60, n % 10 == 0);
    // The agenda shows one month; a month with a year's density in it.
    for (QCalItem &i : year) i.start = QDateTime(QDate(2026, 3, 1 + i.start.date().dayOfYear() % 31), i.start.time());
    // The starts have just moved, so the ends set by make no longer fit them. Every item becomes
    // one hour long, the multi-day ones too.
    for (QCalItem &i : year) i.end = i.start.addSecs(3600);
    QCalListView lv;
    QCalListParams lp;
    lp.anchor = anchor;
    lp.items = year;
    lp.labels = labels;
    lv.resize(900, 800);
    lv.setParams(lp);
    lv.show();
    QStringList lines;
    for (const QCalItem &i : year) lines << i.title;
    QStringListModel bareModel(lines);
    QListView bare;
    bare.setModel(&bareModel);
    // scrollFrames moves the bar by 40 a frame; with per-item scrolling that would be 40 rows
    // instead of 40 pixels.
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(900, 800);
    bare.show();
    QApplication::processEvents();
    // The results of these frames are dropped, so that first-use costs such as layout and glyph
    // rendering stay out of the measured ones.
    bench_rows::scrollFrames(*lv.list(), 20);
    bench_rows::scrollFrames(bare, 20);
    const std::vector<double> frames = bench_rows::scrollFrames(*lv.list(), 300);
    const std::vector<double> bareFrames = bench_rows::scrollFrames(bare, 300);
    const double p50 = bench_rows::percentile(frames, 0.5), p50Floor = bench_rows::percentile(bareFrames, 0.5);
    std::printf("agenda of 5000 items: p50 %.2f ms, bare list p50 %.2f ms\n", p50, p50Floor);
    // The lower bound keeps the division defined should the bare list's median come out as zero.
    bench_floor::ratios()["agenda scroll vs bare list"] = p50 / qMax(1e-6, p50Floor);
    bench_floor::printRatios();
    return 0;
}
