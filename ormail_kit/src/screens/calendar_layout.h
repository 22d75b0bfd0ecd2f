#pragma once
// What the mail calendar's views show, as plain values computed from the
// events, the selected day and today: the month grid (week rows, bars in
// lanes, row heights, chips and their opacity), the selected day's agenda
// with the place of the now marker, the month list, the year overview
// (counts per day, heat levels, geometry, totals), the toolbar's title and
// its previous and next steps. The views only paint these; tests read them.

#include "ormail_kit/src/core/calendar_events.h"
#include "ormail_kit/src/l10n/l.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace ormail_kit::cal {

// Month grid sizes (logical pixels).
inline constexpr int kLabelBand = 22;
inline constexpr int kLaneHeight = 16;
inline constexpr int kRowMin = 78;
inline constexpr int kRowMax = 220;
inline constexpr int kChipStep = 16;
inline constexpr int kBottomRoom = 90;  // room for the floating button

// One multi-day event across one week row.
struct BarSegment {
    int col = 0;   // first visible column covered
    int span = 1;  // visible columns covered
    bool contL = false;  // began before `col`
    bool contR = false;  // goes on after the last column covered
    int ev = -1;         // index into the events
    int lane = 0;        // 0 is the top lane
};

struct DayCell {
    QDate day;
    QString key;
    int weekday = 0;              // 0 Sunday .. 6 Saturday
    QString holiday;              // its name, empty for none
    std::vector<int> events;      // the day's single-day events, by _sortDay
    int chips = 0;                // how many of them show
    std::vector<double> opacity;  // of each chip shown
    bool today = false;
    bool lastColumn = false;
    bool otherMonth = false;  // drawn at half opacity
    bool selected = false;
};

struct WeekRow {
    QDate first;
    std::vector<DayCell> cells;
    std::vector<BarSegment> segments;  // in lane order (by col, longer first)
    int lanes = 0;
    int height = kRowMin;
};

struct MonthGrid {
    QDate start;                // the Sunday on or before the 1st
    std::vector<int> weekdays;  // the columns' weekdays
    std::vector<WeekRow> rows;  // always six
};

// The grid of `day`'s month.
MonthGrid monthGrid(const std::vector<Ev> &events, const QDate &day, const QDate &today, bool workdaysOnly,
                    const QString &lang);
// Row height for a number of lanes: 16 per lane + 76, within 78 and 220.
int rowHeight(int lanes);
// Chips a cell of a row shows (before its day's own count caps it).
int chipRoom(int rowHeight, int lanes);

// The selected day's agenda.
struct DayAgenda {
    QString heading;          // before QSectionTitle upper-cases it
    std::vector<int> events;  // _forDay of the day
    bool empty = false;       // the empty text and the new-event button instead
    int nowAt = -1;           // the now marker goes before events[nowAt] (events.size(): after the last); -1: none
    int nowMinutes = 0;
};
DayAgenda dayAgenda(const L &l, const std::vector<Ev> &events, const DayIndex &index, const QDate &day,
                    const QDateTime &now, bool loading);

// One day of the month list.
struct ListBlock {
    QDate day;
    QString holiday;
    std::vector<int> events;  // _forDay of the day
    bool today = false;
    bool past = false;  // before today: rows at 0.72
};
std::vector<ListBlock> listBlocks(const std::vector<Ev> &events, const DayIndex &index, const QDate &day,
                                  bool workdaysOnly, const QDate &today, const QString &lang);
// The time text of a list row: "M/D – M/D" for a multi-day event, "All day", or the start.
QString listTimeText(const L &l, const Ev &e);

// Events per day of one year, each event counted once on every day it covers.
struct YearCounts {
    int year = 0;
    std::array<int, 367> byDayOfYear{};  // index: QDate::dayOfYear()
    int count(const QDate &d) const { return d.year() == year ? byDayOfYear[size_t(d.dayOfYear())] : 0; }
};
YearCounts yearCounts(const std::vector<Ev> &events, int year);
// 0 (no events), 1 (1), 2 (2 or 3) or 3 (4 or more).
int heatLevel(int count);
struct YearGeometry {
    int perLine = 2;
    double monthWidth = 0;
    double columnWidth = 0;
    double circle = 16;
};
YearGeometry yearGeometry(double width, bool workdaysOnly);
// The events counted on the shown days of a month.
int monthTotal(const YearCounts &counts, int month, bool workdaysOnly);
// "1 event" or "{n} events".
QString eventsCount(const L &l, int n);
// "d MMM y", the holiday, the count, joined by " · ".
QString yearDayTooltip(const L &l, const QDate &day, const QString &holiday, int count);

// The title of the period of `day` in `viewMode`.
QString _title(const L &l, const QDate &day, const QString &viewMode);
// Previous (-1) or next (+1) month, or year in the year view; the day of the month capped at 28.
QDate _step(const QDate &day, int direction, const QString &viewMode);

} // namespace ormail_kit::cal
