#pragma once
// Driving the schedule dialog from a test: its date button, then the date
// picker and the time picker it opens.

#include "testing/fixtures.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace ormail_kit::test {

// The open dialog of that name once it shows (none after a long wait).
inline QDialog *shownDialog(const QString &name) {
    QDialog *found = nullptr;
    testing_support::pumpUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog *>(w);
        return found != nullptr;
    });
    return found;
}

// Picks `day` at `time` through the schedule dialog `d`'s date and time pickers.
inline bool pickScheduleTime(QDialog *d, QDate day, QTime time) {
    QPushButton *when = d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-when"));
    if (!when) return false;
    when->click();
    QDialog *dates = shownDialog(QStringLiteral("ormail-date-picker"));
    if (!dates) return false;
    dates->findChild<QCalendarWidget *>(QStringLiteral("ormail-date-picker-calendar"))->setSelectedDate(day);
    dates->findChild<QPushButton *>(QStringLiteral("ormail-date-picker-ok"))->click();
    QDialog *times = shownDialog(QStringLiteral("ormail-time-picker"));
    if (!times) return false;
    times->findChild<QTimeEdit *>(QStringLiteral("ormail-time-picker-edit"))->setTime(time);
    times->findChild<QPushButton *>(QStringLiteral("ormail-time-picker-ok"))->click();
    return testing_support::pumpUntil([times = QPointer<QDialog>(times)] { return !times || !times->isVisible(); });
}

} // namespace ormail_kit::test
