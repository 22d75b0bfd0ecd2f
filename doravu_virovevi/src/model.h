#pragma once
// The calendar kit's shared values: the item a host hands in, the mark of a
// day, the five views, and the day helpers every view lays out with. Dates are
// QDate values, so stepping a day never depends on the local zone.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace doravu_virovevi {

// In the order of the toolbar's view switch.
enum class QCalView { day, week, month, list, year };

inline constexpr QCalView kQCalViews[] = {QCalView::day, QCalView::week, QCalView::month, QCalView::list,
                                          QCalView::year};
// "day", "week", "month", "list" or "year": the name a host stores the view by.
QString qcalViewName(QCalView view);
std::optional<QCalView> qcalViewFromName(const QString &name);

enum class QCalKind { allDay, task, timed, untimed };

// One item to draw; the host builds it, the kit never changes it.
struct QCalItem {
    QString id;
    QString title;
    QDateTime start;
    std::optional<QDateTime> end;
    bool allDay = false;
    bool timed = false;
    bool task = false;
    QRgb color = 0xFF1A73E8;
    char32_t icon = 0; // a glyph of the icon font; 0 draws none
    bool closed = false;
    QString subtitle;
    QVariant data; // handed back with taps, never read

    // An item without a valid start has no day and is left out by every view.
    bool valid() const { return start.isValid(); }
    QDate startDay() const { return start.date(); }
    // The last date the item covers: an end exactly on a midnight belongs to
    // the day before; an end not after the start covers only the start day.
    QDate endDay() const;
    bool multiDay() const { return endDay() > startDay(); }
    QCalKind kind() const;
};

struct QCalDayMark {
    QString label;
    bool isHoliday = false; // false: a special working day
    QRgb color = 0xFFD93025;
};

using QCalMarks = QHash<QString, QCalDayMark>;
using QCalCounts = QHash<QString, int>;
using QCalWeekdays = QSet<int>;

// 0 Sunday ... 6 Saturday.
int qcalWeekday(QDate date);
// "yyyy-MM-dd", the year padded to four digits; empty for an invalid date.
QString qcalKey(QDate date);
const QCalDayMark *qcalMark(const QCalMarks &marks, QDate date);
// The Sunday on or before the date.
QDate qcalSunday(QDate date);
inline QDate qcalSunday(const QDateTime &moment) { return qcalSunday(moment.date()); }
// The Sunday on or before the first of the date's month: the month grid's first cell.
QDate qcalGridStart(QDate date);
inline QDate qcalGridStart(const QDateTime &moment) { return qcalGridStart(moment.date()); }

struct QCalRange {
    QDate start;
    QDate end;
    bool operator==(const QCalRange &) const = default;
};
// The inclusive dates a view shows for an anchor date.
QCalRange qcalVisibleRange(QCalView view, QDate anchor);

// Order of per-day lists: all-day first, tasks last, then start, then title.
int qcalCompare(const QCalItem &a, const QCalItem &b);
inline bool qcalLess(const QCalItem &a, const QCalItem &b) { return qcalCompare(a, b) < 0; }

} // namespace doravu_virovevi
