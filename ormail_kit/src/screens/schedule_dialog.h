#pragma once
// When a mail goes out: the short text of a scheduled time, and the dialog
// that picks a new one (a date on a calendar and a 24-hour time, with
// cancel and confirm). The composer and the scheduled-mail list share both.

#include "ormail_kit/src/l10n/l.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

class QWidget;

namespace ormail_kit {

// Earliest pick the dialog accepts, counted from now.
inline constexpr qint64 kScheduleLeadSeconds = 30;

// Month and day, a blank, 24-hour hour and minute, in the kit's language ("3/5 14:30").
QString fmtWhen(const L &l, const QDateTime &when);
QString fmtWhen(const QWidget *context, const QDateTime &when);

// Opens the dialog at `initial` (now when that is earlier) and completes with
// the chosen local time (seconds zero), or none when cancelled or closed. A
// time less than 30 s ahead is refused with "pick a time in the future" and
// the dialog stays. `warning` shows above the note in dark orange.
// Children for widget tests: "ormail-schedule-dialog" with
// "ormail-schedule-date" (QCalendarWidget), "ormail-schedule-time"
// (QTimeEdit), "ormail-schedule-cancel", "ormail-schedule-ok".
QCoro::Task<std::optional<QDateTime>> showScheduleDialog(QWidget *context, QDateTime initial, QString confirmLabel,
                                                         QString title, std::optional<QString> warning = {});

} // namespace ormail_kit
