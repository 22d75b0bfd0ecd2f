/*
 * Computes the calendar's month grid, day agenda, month list, year counts, sizes and titles as
 * plain values from the events and the dates passed in. Nothing is kept between calls: results
 * refer to events by index into the caller's vector, so they hold just as long as that vector
 * keeps its order. Days are compared mostly as _ymd text keys, which sort in date order. In the
 * month grid, lanes fix a row's height and the height fixes how many chips fit, so each week is
 * built in that order. The year view first fills YearCounts, from which monthTotal then sums.
 */
#include "ormail_kit/src/screens/calendar_layout.h"

#include "ormail_kit/src/core/calendar_holidays.h"

#include <algorithm>
#include <map>

namespace ormail_kit::cal {

// With no lanes, 76 is raised to kRowMin (78); the cap of 220 is reached at 9 lanes, after which
// further lanes eat into the chips' space.
int rowHeight(int lanes) { return std::clamp(kLaneHeight * lanes + 76, kRowMin, kRowMax); }

int chipRoom(int height, int lanes) {
    // Rows below the height cap have room for 3 chips: one lane gives (92 - 22 - 16 - 4) / 16 = 3.
    // At 10 lanes the height stays 220 and 34 / 16 leaves 2; with many more lanes the result is
    // negative and is clamped to 0.
    const int room = (height - kLabelBand - kLaneHeight * lanes - 4) / kChipStep;
    return std::clamp(room, 0, 99);
}

MonthGrid monthGrid(const std::vector<Ev> &events, const QDate &day, const QDate &today, bool workdaysOnly,
                    const QString &lang) {
    MonthGrid grid;
    const QDate first(day.year(), day.month(), 1);
    grid.start = first.addDays(-weekday0(first));
    // Column numbers and weekdays differ when weekends are hidden: column 0 is then weekday 1.
    // Code below must go through grid.weekdays to get from a column to a date.
    for (int w = 0; w < 7; ++w)
        if (!workdaysOnly || (w != 0 && w != 6)) grid.weekdays.push_back(w);
    const QString gridFirst = _ymd(grid.start);
    // Six rows of seven days make 42, so the last day is 41 after the start, even when weekends
    // are hidden.
    const QString gridLast = _ymd(grid.start.addDays(41));
    const QString todayKey = _ymd(today);
    const QString selectedKey = _ymd(day);

    // Multi-day events in list order; single-day ones of the grid's days by day.
    std::vector<int> multi;
    std::map<QString, std::vector<int>> single;
    for (int i = 0; i < int(events.size()); ++i) {
        const Ev &e = events[i];
        if (e.multi()) {
            // Overlap test: an event that began before the grid or ends after it still counts, as
            // long as some part falls inside.
            if (e.event.date <= gridLast && e.last() >= gridFirst) multi.push_back(i);
        } else if (e.event.date >= gridFirst && e.event.date <= gridLast) {
            single[e.event.date].push_back(i);
        }
    }
    // The lists hold indexes, so the comparison looks the events up; a stable sort keeps events
    // that _sortDay ranks equal in list order.
    for (auto &[key, list] : single)
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return _sortDay(events[a], events[b]); });

    for (int r = 0; r < 6; ++r) {
        WeekRow row;
        row.first = grid.start.addDays(7 * r);
        const QString rowFirst = _ymd(row.first);
        const QString rowLast = _ymd(row.first.addDays(6));
        std::vector<QDate> days;
        std::vector<QString> keys;
        for (int w : grid.weekdays) {
            days.push_back(row.first.addDays(w));
            keys.push_back(_ymd(days.back()));
        }
        const int columns = int(keys.size());
        for (int i : multi) {
            const Ev &e = events[i];
            const QString last = e.last();
            if (e.event.date > rowLast || last < rowFirst) continue;
            int from = -1;
            int to = -1;
            // Finds the first and last visible columns the event covers. With weekends hidden, a
            // Saturday to Sunday event matches no column, so from stays -1 and the row gets no bar
            // for it.
            for (int c = 0; c < columns; ++c)
                if (keys[c] >= e.event.date && keys[c] <= last) {
                    if (from < 0) from = c;
                    to = c;
                }
            if (from < 0) continue;
            BarSegment s;
            s.col = from;
            s.span = to - from + 1;
            // Compared with the visible columns, not the week's edges: with weekends hidden, an
            // event from Sunday to Tuesday starts at Monday's column and is marked as continuing
            // from the left.
            s.contL = e.event.date < keys[from];
            s.contR = last > keys[to];
            s.ev = i;
            row.segments.push_back(s);
        }
        // The lane assignment below relies on this order by starting column; putting longer bars
        // first gives them the upper lanes.
        std::stable_sort(row.segments.begin(), row.segments.end(), [](const BarSegment &a, const BarSegment &b) {
            return a.col != b.col ? a.col < b.col : a.span > b.span;
        });
        // Last column taken in each lane so far. A bar goes into the first lane whose end lies
        // before its own column, or opens a new one: bars over columns 0-2, 1-2 and 3 get lanes 0,
        // 1 and 0.
        std::vector<int> laneEnds;
        for (BarSegment &s : row.segments) {
            int lane = 0;
            while (lane < int(laneEnds.size()) && laneEnds[lane] >= s.col) ++lane;
            // The 0 is a placeholder, overwritten with the bar's real end two lines down.
            if (lane == int(laneEnds.size())) laneEnds.push_back(0);
            s.lane = lane;
            laneEnds[lane] = s.col + s.span - 1;
        }
        row.lanes = int(laneEnds.size());
        row.height = rowHeight(row.lanes);
        const int room = chipRoom(row.height, row.lanes);
        for (int c = 0; c < columns; ++c) {
            DayCell cell;
            cell.day = days[c];
            cell.key = keys[c];
            cell.weekday = grid.weekdays[c];
            cell.holiday = _holName(cell.key, lang);
            if (const auto it = single.find(cell.key); it != single.end()) cell.events = it->second;
            cell.chips = std::min(room, int(cell.events.size()));
            const bool past = cell.day < today;
            for (int k = 0; k < cell.chips; ++k) {
                // The last visible chip is faded when more events exist than fit: 5 events with
                // room for 3 give opacities 1, 1 and 0.35 on a day that is not past. This takes
                // precedence over the 0.75 of past days.
                const bool hides = k == cell.chips - 1 && int(cell.events.size()) > cell.chips;
                cell.opacity.push_back(hides ? 0.35 : past ? 0.75 : 1.0);
            }
            cell.today = cell.key == todayKey;
            cell.lastColumn = c == columns - 1;
            cell.otherMonth = cell.day.month() != day.month();
            cell.selected = cell.key == selectedKey;
            row.cells.push_back(std::move(cell));
        }
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

DayAgenda dayAgenda(const L &l, const std::vector<Ev> &events, const DayIndex &index, const QDate &day,
                    const QDateTime &now, bool loading) {
    DayAgenda a;
    a.heading = _cap(_fmt(l, day, QStringLiteral("EEEE, d MMMM")));
    const QString holiday = _holName(_ymd(day), l.code());
    if (!holiday.isEmpty()) a.heading += QStringLiteral(" · ") + holiday;
    a.events = _forDay(events, index, day);
    // While events are still loading, an empty day is not reported as empty, so the empty text
    // does not appear too early.
    if (a.events.empty() && !loading) {
        a.empty = true;
        return a;
    }
    if (day == now.date()) {
        a.nowMinutes = now.time().hour() * 60 + now.time().minute();
        // Starts after the last event and moves up to the first timed one that begins later than
        // now. All-day events are passed over, and one starting this very minute stays above the
        // marker. At 10:30 (630), with an all-day event, 09:00 and 11:00 in that order, nowAt is
        // 2.
        a.nowAt = int(a.events.size());
        for (int k = 0; k < int(a.events.size()); ++k) {
            const CalEvent &e = events[a.events[k]].event;
            if (!e.allDay && !e.start.isEmpty() && a.nowMinutes < _toMin(e.start)) {
                a.nowAt = k;
                break;
            }
        }
    }
    return a;
}

std::vector<ListBlock> listBlocks(const std::vector<Ev> &events, const DayIndex &index, const QDate &day,
                                  bool workdaysOnly, const QDate &today, const QString &lang) {
    std::vector<ListBlock> blocks;
    for (QDate d(day.year(), day.month(), 1); d.month() == day.month() && d.year() == day.year(); d = d.addDays(1)) {
        const int w = weekday0(d);
        if (workdaysOnly && (w == 0 || w == 6)) continue;
        std::vector<int> list = _forDay(events, index, d);
        // Days without events get no block, even when they are holidays.
        if (list.empty()) continue;
        ListBlock b;
        b.day = d;
        b.holiday = _holName(_ymd(d), lang);
        b.events = std::move(list);
        b.today = d == today;
        b.past = d < today;
        blocks.push_back(std::move(b));
    }
    return blocks;
}

QString listTimeText(const L &l, const Ev &e) {
    // Checked before the all-day case, so a multi-day event shows its date range even if it has a
    // start time.
    if (e.multi()) {
        auto md = [](const QString &key) {
            const std::optional<QDate> d = _parseYmd(key);
            // Unpadded, such as 3/5; a key that does not parse is shown as it stands.
            return d ? QStringLiteral("%1/%2").arg(d->month()).arg(d->day()) : key;
        };
        return md(e.event.date) + QStringLiteral(" – ") + md(e.last());
    }
    if (e.event.allDay || e.event.start.isEmpty()) return l.t("cal_allday");
    return _kTime(l.code(), e.event.start);
}

YearCounts yearCounts(const std::vector<Ev> &events, int year) {
    YearCounts counts;
    counts.year = year;
    const QString yearFirst = _ymd(QDate(year, 1, 1));
    const QString yearLast = _ymd(QDate(year, 12, 31));
    const int days = QDate(year, 12, 31).dayOfYear();
    for (const Ev &e : events) {
        const QString last = e.last();
        // Events wholly outside the year are skipped; the rest are clipped to it, so one from 30
        // December to 2 January adds to days 1 and 2 of the new year.
        if (last < yearFirst || e.event.date > yearLast) continue;
        // Texts compare as days; a key that is no date cannot be counted.
        const std::optional<QDate> from = _parseYmd(e.event.date < yearFirst ? yearFirst : e.event.date);
        const std::optional<QDate> to = _parseYmd(last > yearLast ? yearLast : last);
        if (!from || !to) continue;
        const int a = from->year() == year ? from->dayOfYear() : 1;
        const int b = to->year() == year ? to->dayOfYear() : days;
        // dayOfYear starts at 1 and reaches 366 in a leap year, which is why the array has 367
        // entries and index 0 stays unused.
        for (int k = a; k <= b; ++k) ++counts.byDayOfYear[size_t(k)];
    }
    return counts;
}

int heatLevel(int count) { return count <= 0 ? 0 : count == 1 ? 1 : count <= 3 ? 2 : 3; }

YearGeometry yearGeometry(double width, bool workdaysOnly) {
    YearGeometry g;
    g.perLine = width >= 900 ? 4 : width >= 600 ? 3 : 2;
    // Takes 16 off the width and 12 for each gap between months. A width of 360 gives 2 per line,
    // months of (360 - 16 - 12) / 2 = 166, columns of about 23.7 over seven days and circles of
    // about 20.7.
    g.monthWidth = (width - 16 - 12.0 * (g.perLine - 1)) / g.perLine;
    g.columnWidth = g.monthWidth / (workdaysOnly ? 5 : 7);
    g.circle = std::clamp(g.columnWidth - 3, 16.0, 28.0);
    return g;
}

int monthTotal(const YearCounts &counts, int month, bool workdaysOnly) {
    int total = 0;
    for (QDate d(counts.year, month, 1); d.month() == month; d = d.addDays(1)) {
        const int w = weekday0(d);
        if (workdaysOnly && (w == 0 || w == 6)) continue;
        // Adds day counts, not distinct events: a three-day event within the month adds 3 when all
        // its days are shown.
        total += counts.count(d);
    }
    return total;
}

QString eventsCount(const L &l, int n) {
    return n == 1 ? l.t("cal_year_item_one") : l.t("cal_year_items", {{QStringLiteral("n"), QString::number(n)}});
}

QString yearDayTooltip(const L &l, const QDate &day, const QString &holiday, int count) {
    QStringList parts{_fmt(l, day, QStringLiteral("d MMM y"))};
    if (!holiday.isEmpty()) parts << holiday;
    if (count > 0) parts << eventsCount(l, count);
    return parts.join(QStringLiteral(" · "));
}

QString _title(const L &l, const QDate &day, const QString &viewMode) {
    const bool ja = l.code() == QLatin1String("ja");
    if (viewMode == QLatin1String("year")) return ja ? QString::number(day.year()) + QString::fromUtf8("年") : QString::number(day.year());
    // The month is padded to two digits, as in 2025.03.
    if (ja) return QStringLiteral("%1.%2").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0'));
    const QDate first(day.year(), day.month(), 1);
    if (l.code() == QLatin1String("pt"))
        return _cap(_fmt(l, first, QStringLiteral("MMMM"))) + QStringLiteral(" de ") + QString::number(day.year());
    return _cap(_fmt(l, first, QStringLiteral("MMMM y")));
}

QDate _step(const QDate &day, int direction, const QString &viewMode) {
    // Every month has a 28th, so the date built below is valid: 31 January steps to 28 February.
    // The cap also applies when the target month is longer, so stepping back gives 28 January, not
    // the 31st.
    const int d = std::min(day.day(), 28);
    if (viewMode == QLatin1String("year")) return QDate(day.year() + direction, day.month(), d);
    // Moving from the 1st lets addMonths carry over the year's end without shortening the day.
    QDate firstOfMonth = QDate(day.year(), day.month(), 1).addMonths(direction);
    return QDate(firstOfMonth.year(), firstOfMonth.month(), d);
}

} // namespace ormail_kit::cal
