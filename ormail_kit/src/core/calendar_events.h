#pragma once
// The mail calendar's event record and its day and time helpers. An event
// is the service's CalEvent plus its whole JSON object, from which the
// getters read the keys CalEvent leaves out (the last day of a multi-day
// event, the shared agenda it comes from, who it is linked to). Days are
// day keys YYYY-MM-DD compared as texts; clock times are H:MM texts.
// Dates are local dates (QDate): day arithmetic never adds seconds, so a
// change to or from summer time cannot move a day.

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/l10n/l.h"

#include <QDate>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace ormail_kit::cal {

// One loaded event; never changed after the load, so the values every view
// asks for on each rebuild (the last day, the start minute) are read once.
struct Ev {
    CalEvent event;
    Json raw = Json::object();

    static Ev fromJson(const Json &object);

    // The raw "endDate" text; empty when missing.
    const QString &endDate() const { return endDate_; }
    // endDate when it is later than date, else date.
    const QString &last() const { return endDate_ > event.date ? endDate_ : event.date; }
    bool multi() const { return endDate_ > event.date; }
    // -1 for an all-day or timeless event, else the minutes of start.
    int startMin() const { return startMin_; }
    bool readonly() const;
    // From the back office's shared agenda ("revave").
    bool isRevave() const { return event.source == QLatin1String("revave"); }
    QString calendarName() const;
    QString calendarOwner() const;
    QString url() const;
    // "everyone" when missing.
    QString audience() const;
    // 0 when missing or not a decimal integer.
    qint64 calendarId() const;
    // The positive ids of "userIds", in order.
    std::vector<qint64> userIds() const;

private:
    QString endDate_;
    int startMin_ = -1;
};

// Today's local date, read from the clock in force.
QDate today();

// Day key of a date: four-digit year, two-digit month and day.
QString _ymd(const QDate &date);
// The date of a day key; none when it is not one.
std::optional<QDate> _parseYmd(const QString &key);
// The key moved by n calendar days; a key that does not parse counts as today.
QString _addDays(const QString &key, int n);
// Minutes after midnight of "H:MM" (unreadable parts count 0).
int _toMin(const QString &clock);
// "HH:MM" of m minutes after midnight, hours modulo 24.
QString _fmtMin(int minutes);
// `date` written with a CLDR pattern in the kit's language, else in the default locale.
QString _fmt(const L &l, const QDate &date, const QString &pattern);
// The clock text shown for a start or an end (午前/午後 in Japanese, two-digit hours otherwise).
QString _kTime(const QString &lang, const QString &clock);
// Short weekday name, 0 = Sunday .. 6 = Saturday.
QString _kDow(const L &l, int weekday);
// The first character upper-cased.
QString _cap(const QString &text);
// " · date – last" for a multi-day event, then " · start" and "–end".
QString _timeLabel(const Ev &e);

// Weekday 0 (Sunday) .. 6 (Saturday) of a date.
inline int weekday0(const QDate &d) { return d.dayOfWeek() % 7; }

// The per-day index of a list of events, built once per load: day key ->
// the events starting that day by startMin (timeless first, a multi-day
// event under its first day), and the multi-day events in list order.
// Both hold indices into the list.
struct DayIndex {
    std::map<QString, std::vector<int>> byDay;
    std::vector<int> multi;
};
DayIndex _byDay(const std::vector<Ev> &events);
// The events listed for `day`: multi-day events covering it (in list order),
// then that day's single-day events by startMin. Indices into `events`.
std::vector<int> _forDay(const std::vector<Ev> &events, const DayIndex &index, const QDate &day);
// Order of single-day events in a month cell: timeless first, then by
// start text, then by title.
bool _sortDay(const Ev &a, const Ev &b);

} // namespace ormail_kit::cal
