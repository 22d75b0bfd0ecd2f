#pragma once
// The kit's own date and time pickers: small modal dialogs, one a calendar
// limited to a range of days, the other a 24-hour hours-and-minutes field,
// each with Cancel and OK. The schedule dialog and the calendar's event
// editor both ask through them.
//
// Children for widget tests: "ormail-date-picker" (the dialog) with
// "ormail-date-picker-calendar" (QCalendarWidget), "ormail-date-picker-ok"
// and "-cancel"; "ormail-time-picker" with "ormail-time-picker-edit"
// (QTimeEdit), "ormail-time-picker-ok" and "-cancel".

#include <QCoro/QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>

class QWidget;

namespace ormail_kit {

// Opens the date picker over `context`'s window, showing `initial` (moved into
// [first, last] when outside it); days outside the range cannot be picked.
// Completes with the picked day, or none when cancelled or closed. Check the
// caller is still there after awaiting.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last);

// Opens the time picker at `initial`'s hour and minute (24-hour). Completes
// with the picked time, seconds zero, or none when cancelled or closed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial);

} // namespace ormail_kit
