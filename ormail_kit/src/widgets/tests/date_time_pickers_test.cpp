/*
 * Checks the date and time pickers, which answer with an optional value. A test starts the picker
 * as a running task over a shown window, openDialog() waits for the picker's own window, and the
 * test works the real controls inside before it pumps until the task is done. OK gives the chosen
 * value; Cancel or closing the window gives none.
 */
#include "ormail_kit/src/widgets/date_time_pickers.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QTimeEdit>

namespace ormail_kit::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// A shown window inside the kit's environment, for the pickers to open over.
struct Context {
    // Declared before window and so destroyed after it, because widgets in the window read their
    // tokens from the environment.
    KitEnvironment env{QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false)};
    QWidget window;
    Context() {
        env.attach(&window);
        window.show();
    }
};

// Waits for a visible top-level window of that name, so a closed picker from an earlier step is
// not taken for the new one. Returns null when pumping gives up, which the callers assert on
// before they use the result.
QDialog *openDialog(const char *name) {
    QDialog *found = nullptr;
    pumpUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) found = qobject_cast<QDialog *>(w);
        return found != nullptr;
    });
    return found;
}

TEST(MailDateTimePickers, DatePickerKeepsToItsRangeAndAnswersThePick) {
    Context c;
    QWidget &context = c.window;
    const QDate first(2026, 3, 10), last(2026, 4, 10);
    // Before the range the picker starts at its first day; Cancel answers none.
    auto cancelled = testing_support::start(pickDate(&context, QDate(2026, 1, 1), first, last));
    QDialog *d = openDialog("ormail-date-picker");
    ASSERT_TRUE(d);
    auto *calendar = d->findChild<QCalendarWidget *>(QStringLiteral("ormail-date-picker-calendar"));
    EXPECT_EQ(calendar->selectedDate(), first);
    EXPECT_EQ(calendar->minimumDate(), first);
    EXPECT_EQ(calendar->maximumDate(), last);
    d->findChild<QPushButton *>(QStringLiteral("ormail-date-picker-cancel"))->click();
    ASSERT_TRUE(pumpUntil([&] { return cancelled.done(); }));
    EXPECT_FALSE(cancelled.value().has_value());

    auto picked = testing_support::start(pickDate(&context, QDate(2026, 3, 20), first, last));
    d = openDialog("ormail-date-picker");
    ASSERT_TRUE(d);
    calendar = d->findChild<QCalendarWidget *>(QStringLiteral("ormail-date-picker-calendar"));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 20));
    calendar->setSelectedDate(QDate(2026, 5, 1));  // past the end: stays inside
    EXPECT_EQ(calendar->selectedDate(), last);
    // This is neither the starting day nor an end of the range, so the answer can only have come
    // from the selection.
    calendar->setSelectedDate(QDate(2026, 3, 31));
    d->findChild<QPushButton *>(QStringLiteral("ormail-date-picker-ok"))->click();
    ASSERT_TRUE(pumpUntil([&] { return picked.done(); }));
    EXPECT_EQ(picked.value(), QDate(2026, 3, 31));
}

TEST(MailDateTimePickers, TimePickerIs24HourWithoutSecondsAndAClosedDialogIsNone) {
    Context c;
    QWidget &context = c.window;
    auto picked = testing_support::start(pickTime(&context, QTime(23, 30, 59)));
    QDialog *d = openDialog("ormail-time-picker");
    ASSERT_TRUE(d);
    auto *edit = d->findChild<QTimeEdit *>(QStringLiteral("ormail-time-picker-edit"));
    EXPECT_EQ(edit->time(), QTime(23, 30));
    EXPECT_EQ(edit->displayFormat(), QStringLiteral("HH:mm"));
    // Seconds are cut off, not rounded, both on the way in, where 23:30:59 became 23:30, and on
    // the way out, where 17:05:42 is answered as 17:05.
    edit->setTime(QTime(17, 5, 42));
    d->findChild<QPushButton *>(QStringLiteral("ormail-time-picker-ok"))->click();
    ASSERT_TRUE(pumpUntil([&] { return picked.done(); }));
    EXPECT_EQ(picked.value(), QTime(17, 5));

    auto closed = testing_support::start(pickTime(&context, QTime(9, 0)));
    d = openDialog("ormail-time-picker");
    ASSERT_TRUE(d);
    d->close();
    ASSERT_TRUE(pumpUntil([&] { return closed.done(); }));
    EXPECT_FALSE(closed.value().has_value());
    pumpEvents();
}

} // namespace
} // namespace ormail_kit::test
