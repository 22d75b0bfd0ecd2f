#pragma once
// When a mail goes out: the short text of a scheduled time, and the dialog
// that picks one (three quick choices, the date and time pickers, the
// service's limits). The composer and the scheduled-mail list share both.

#include "ormail_kit/src/l10n/l.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace ormail_kit {

// Earliest pick the dialog accepts, counted from now.
inline constexpr qint64 kScheduleLeadSeconds = 30;
// How far ahead the date picker goes.
inline constexpr int kScheduleDaysAhead = 365;

// Month and day, a blank, 24-hour hour and minute, in the kit's language ("3/5 14:30").
QString fmtWhen(const L &l, const QDateTime &when);
QString fmtWhen(const QWidget *context, const QDateTime &when);

// The quick choices, from the local time `now`: in one hour, tomorrow at
// 08:00 and the next Monday (1 to 7 days ahead) at 08:00, local times.
struct SchedulePresets {
    QDateTime inOneHour;
    QDateTime tomorrow8;
    QDateTime monday8;
};
SchedulePresets schedulePresets(const QDateTime &now);

// Opens the dialog with `initial` selected and completes with the chosen
// local time, or none when cancelled or closed. The quick choices set the
// selected time; the date button opens the date picker (today to a year
// ahead) and then the time picker (24-hour), seconds zero. A time less than
// 30 s ahead is refused with "pick a time in the future" and the dialog
// stays. `warning` shows in dark orange above the note.
// Children for widget tests: "ormail-schedule-dialog" with
// "ormail-schedule-in1h", "-tomorrow8", "-monday8" (the quick choices),
// "ormail-schedule-when" (the date and time button, its label
// "ormail-schedule-when-text"), "ormail-schedule-warning",
// "ormail-schedule-cancel" and "ormail-schedule-ok"; the pickers are those of
// date_time_pickers.h.
QCoro::Task<std::optional<QDateTime>> showScheduleDialog(QWidget *context, QDateTime initial, QString confirmLabel,
                                                         QString title, std::optional<QString> warning = {});

} // namespace ormail_kit
