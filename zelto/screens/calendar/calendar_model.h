#pragma once
// What the work calendar screen computes from its payloads without a
// window: the saved view and filters, the period key of a load, the items a
// filter leaves, their kit form, the day marks of holidays and the per-day
// counts of the year view, and where the navigation buttons move the anchor.

#include "zelto/api/work_calendar.h"

#include "doravu_virovevi/src/model.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zelto {

using doravu_virovevi::QCalCounts;
using doravu_virovevi::QCalItem;
using doravu_virovevi::QCalMarks;
using doravu_virovevi::QCalView;

// The view and filters kept in the preferences store.
struct CalendarPrefs {
    QStringList hidden;  // hidden calendar types, in the order they were hidden
    bool hideClosed = true;
    bool workdaysOnly = false;
    QCalView view = QCalView::month;

    static CalendarPrefs load();
    void save() const;
};

// The seven task types; a task or "demand" item is drawn as a task.
bool isCalendarTaskType(const QString &type);
extern const QStringList kCalendarTaskTypes;

// "Y2025" in the year view, else "2025-02-23|2025-04-05" of the visible range.
QString calendarPeriodKey(QCalView view, QDate anchor);
// The items left by the filters, in their order.
QList<CalItem> visibleCalendarItems(const QList<CalItem> &items, const QSet<QString> &hidden, bool hideClosed);
// The kit's form of one item; `anchor` stands in for an item without any date.
QCalItem toKitItem(const CalItem &item, QDate anchor);
// The app glyph of a back-office icon class name.
char32_t calendarFaIcon(const QString &name);
// Day marks of a "holidays" object (day key -> name, is_holiday, color).
QCalMarks calendarMarksFrom(const Json &holidays);
// The marks of the year payload, then those of the range over them.
QCalMarks calendarMarks(const Json *yearData, const CalendarRange *range);
// Open (and, when closed items show, closed) items per day of the year
// payload's "counts", over the types not hidden; days of 0 left out.
QCalCounts calendarYearCounts(const Json *yearData, const QSet<QString> &hidden, bool hideClosed);
// The anchor after a previous (-1) or next (+1) press in `view`.
QDate calendarStep(QCalView view, QDate anchor, int delta);

} // namespace zelto

Q_DECLARE_METATYPE(zelto::CalItem)
