#pragma once
// The item sheet of the work calendar (RevaveCalendarScreen::ItemSheet) and
// the texts it shows, for the screen and its tests.

#include "zelto/screens/calendar/revave_calendar_screen.h"

#include <functional>

namespace zelto {

// "Wed, Mar 5, 2025  10:00 – 11:00" in the app's date locale; the date alone
// without a time label; empty without a start.
QString calendarItemWhen(const CalItem &item);
// At most 600 characters, a longer text cut and followed by "…".
QString calendarItemDescription(const QString &description);
// A back-office task with a task id opens the task's detail.
bool calendarItemIsTask(const CalItem &item);

class RevaveCalendarScreen::ItemSheet : public QWidget {
public:
    ItemSheet(CalItem item, std::function<void()> onOpen, QWidget *parent = nullptr);
    const CalItem &item() const { return item_; }
    QSize sizeHint() const override;

private:
    CalItem item_;
};

} // namespace zelto
