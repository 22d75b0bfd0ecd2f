/*
 * Gives the calendar its date arithmetic, day keys and item order as functions that keep no state.
 * Weekday numbers feed the Sunday lookup, which feeds the grid start and then the month range, so
 * all of them agree on Sunday as the first day. The date helpers answer an invalid date with an
 * empty value, a null date or 0.
 */
#include "doravu_virovevi/src/model.h"

namespace doravu_virovevi {

QString qcalViewName(QCalView view) {
    switch (view) {
    case QCalView::day: return QStringLiteral("day");
    case QCalView::week: return QStringLiteral("week");
    case QCalView::month: return QStringLiteral("month");
    case QCalView::list: return QStringLiteral("list");
    case QCalView::year: return QStringLiteral("year");
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return QStringLiteral("month");
}

std::optional<QCalView> qcalViewFromName(const QString &name) {
    for (QCalView v : kQCalViews)
        if (qcalViewName(v) == name) return v;
    return std::nullopt;
}

QDate QCalItem::endDay() const {
    const QDate first = startDay();
    if (!end || !end->isValid() || !(*end > start)) return first;
    QDate d = end->date();
    const QTime t = end->time();
    // An end of 12 May 00:00 gives 11 May; milliseconds are not looked at.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) d = d.addDays(-1);
    // From 00:00:00.200 to 00:00:00.700 on one day, the step back lands before the start, so it is
    // clamped.
    return d < first ? first : d;
}

QCalKind QCalItem::kind() const {
    if (allDay) return QCalKind::allDay;
    if (task) return QCalKind::task;
    if (timed) return QCalKind::timed;
    return QCalKind::untimed;
}

// Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0.
int qcalWeekday(QDate date) { return date.isValid() ? date.dayOfWeek() % 7 : 0; }

QString qcalKey(QDate date) {
    if (!date.isValid()) return {};
    const int y = date.year();
    // Padding the absolute year keeps the sign out of the four digits: -5 becomes "-0005".
    QString year = QStringLiteral("%1").arg(y < 0 ? -y : y, 4, 10, QLatin1Char('0'));
    if (y < 0) year.prepend(QLatin1Char('-'));
    return QStringLiteral("%1-%2-%3").arg(year).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.day(), 2, 10,
                                                                                             QLatin1Char('0'));
}

// The pointer leads into the hash, so it lasts only while the marks stay unchanged.
const QCalDayMark *qcalMark(const QCalMarks &marks, QDate date) {
    const auto it = marks.constFind(qcalKey(date));
    return it == marks.constEnd() ? nullptr : &it.value();
}

QDate qcalSunday(QDate date) { return date.isValid() ? date.addDays(-qcalWeekday(date)) : QDate(); }

QDate qcalGridStart(QDate date) {
    return date.isValid() ? qcalSunday(QDate(date.year(), date.month(), 1)) : QDate();
}

QCalRange qcalVisibleRange(QCalView view, QDate anchor) {
    if (!anchor.isValid()) return {};
    switch (view) {
    case QCalView::day: return {anchor, anchor};
    case QCalView::week: {
        const QDate s = qcalSunday(anchor);
        return {s, s.addDays(6)};
    }
    case QCalView::month: {
        const QDate s = qcalGridStart(anchor);
        // Six full weeks, whatever the month's length.
        return {s, s.addDays(41)};
    }
    case QCalView::list: {
        const QDate s(anchor.year(), anchor.month(), 1);
        return {s, QDate(anchor.year(), anchor.month(), anchor.daysInMonth())};
    }
    case QCalView::year: return {QDate(anchor.year(), 1, 1), QDate(anchor.year(), 12, 31)};
    }
    return {};
}

namespace {
int rank(const QCalItem &i) {
    switch (i.kind()) {
    case QCalKind::allDay: return 0;
    case QCalKind::task: return 2;
    default: return 1;
    }
}
} // namespace

int qcalCompare(const QCalItem &a, const QCalItem &b) {
    if (const int r = rank(a) - rank(b)) return r;
    if (a.start != b.start) return a.start < b.start ? -1 : 1;
    return QString::compare(a.title, b.title, Qt::CaseSensitive);
}

} // namespace doravu_virovevi
