/*
 * Checks the schedule dialog and the time arithmetic behind it against instants written in UTC.
 * The preset cases set a time zone, hand in a given now and compare milliseconds since the epoch,
 * so the outcome does not depend on the machine's own zone. The dialog cases start the dialog
 * without waiting, press its widgets and pump the event loop until the pending answer is done;
 * that answer holds the chosen time, or none after a cancel. A zone must be set before local times
 * are made from the clock.
 */
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/schedule_dialog.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/screens/tests/schedule_dialog_fixture.h"

#include "testing/scoped_tz.h"

#include <QLabel>

namespace ormail_kit::test {
namespace {

QDateTime utc(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); }

TEST(MailSchedulePresets, FromFixedNowsAcrossAWeekAndASummerTimeChange) {
    // Each time is written in UTC, so the table can be built before a zone is in force; only
    // toLocalTime() in the loop brings the zone in.
    struct Case {
        const char *zone;
        QDateTime now;  // UTC
        QDateTime inOneHour, tomorrow8, monday8;  // UTC
    };
    const std::vector<Case> cases = {
        // Monday 10:00 in Tokyo: the Monday choice is a week ahead.
        {"Asia/Tokyo", utc(2026, 1, 19, 1, 0), utc(2026, 1, 19, 2, 0), utc(2026, 1, 19, 23, 0), utc(2026, 1, 25, 23, 0)},
        // Sunday: tomorrow and Monday are the same morning.
        {"Asia/Tokyo", utc(2026, 1, 18, 1, 0), utc(2026, 1, 18, 2, 0), utc(2026, 1, 18, 23, 0), utc(2026, 1, 18, 23, 0)},
        // Saturday before Lisbon's clocks go forward (29 March, 01:00 UTC): 08:00 is 07:00 UTC from then.
        {"Europe/Lisbon", utc(2026, 3, 28, 12, 0), utc(2026, 3, 28, 13, 0), utc(2026, 3, 29, 7, 0), utc(2026, 3, 30, 7, 0)},
        // Half past midnight that night: an hour later is 02:30 summer time, 01:30 UTC.
        {"Europe/Lisbon", utc(2026, 3, 29, 0, 30), utc(2026, 3, 29, 1, 30), utc(2026, 3, 30, 7, 0), utc(2026, 3, 30, 7, 0)},
        // The day before the clocks go back (25 October): 08:00 is 08:00 UTC again.
        {"Europe/Lisbon", utc(2026, 10, 24, 20, 0), utc(2026, 10, 24, 21, 0), utc(2026, 10, 25, 8, 0), utc(2026, 10, 26, 8, 0)},
    };
    for (const Case &c : cases) {
        // The zone has to be in force before now is converted. For the Tokyo Monday, 01:00 UTC
        // becomes 10:00 local, 08:00 tomorrow is 23:00 UTC the same day, and 08:00 next Monday is
        // 23:00 UTC on Sunday the 25th.
        testing_support::ScopedTz tz(c.zone);
        const SchedulePresets p = schedulePresets(c.now.toLocalTime());
        // Compares instants, not printed times: a local result and a UTC expectation agree when
        // their epoch milliseconds do.
        EXPECT_EQ(p.inOneHour.toMSecsSinceEpoch(), c.inOneHour.toMSecsSinceEpoch()) << c.zone << " " << c.now.toString().toStdString();
        EXPECT_EQ(p.tomorrow8.toMSecsSinceEpoch(), c.tomorrow8.toMSecsSinceEpoch()) << c.zone << " " << c.now.toString().toStdString();
        EXPECT_EQ(p.monday8.toMSecsSinceEpoch(), c.monday8.toMSecsSinceEpoch()) << c.zone << " " << c.now.toString().toStdString();
    }
}

TEST(MailSchedulePresets, FmtWhenInSeveralLanguages) {
    testing_support::ScopedTz tz("UTC");
    // 5 March tells day and month apart, so a swapped order shows, and minute 7 shows that minutes
    // are padded to two digits.
    const QDateTime when = utc(2026, 3, 5, 14, 7);
    const std::pair<const char *, const char *> cases[] = {
        {"en", "3/5 14:07"}, {"pt", "05/03 14:07"}, {"ja", "3/5 14:07"}, {"es", "5/3 14:07"}, {"zh", "3/5 14:07"},
    };
    for (const auto &[lang, text] : cases) EXPECT_EQ(fmtWhen(L(QString::fromLatin1(lang)), when), QString::fromUtf8(text)) << lang;
    // A null time gives an empty text, not a date.
    EXPECT_EQ(fmtWhen(L(), QDateTime()), QString());
}

class MailScheduleDialogTest : public MailPageTest {
protected:
    using Answer = testing_support::Running<std::optional<QDateTime>>;
    // Returns once the dialog is started, not when it is answered; the test then acts on it and
    // pumps until done().
    Answer open(QDateTime initial, std::optional<QString> warning = {}) {
        return testing_support::start(
            showScheduleDialog(nav, initial, QStringLiteral("Schedule"), QStringLiteral("Schedule send"), std::move(warning)));
    }
    // Local in whichever zone is set at the moment of the call. Tests call it again to build
    // expected values, so they count on the wall time standing still in between.
    QDateTime now() const { return clock.wallNow().toLocalTime(); }
};

TEST_F(MailScheduleDialogTest, QuickChoicesSetTheTimeAndTheEarliestIsThirtySecondsAhead) {
    testing_support::ScopedTz tz("Europe/Lisbon");
    clock.setWall(utc(2026, 3, 28, 12, 0));  // a Saturday
    // Ten seconds ahead is refused, and the dialog stays.
    Answer early = open(now().addSecs(10), QStringLiteral("Attachments do NOT go"));
    QDialog *d = shownDialog(QStringLiteral("ormail-schedule-dialog"));
    ASSERT_TRUE(d);
    auto *warning = d->findChild<QLabel *>(QStringLiteral("ormail-schedule-warning"));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text(), QStringLiteral("Attachments do NOT go"));
    auto *shown = d->findChild<QLabel *>(QStringLiteral("ormail-schedule-when-text"));
    EXPECT_EQ(shown->text(), longDate(L(), now().addSecs(10)));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    // Gives a wrongly accepted answer the chance to come through before done() is checked.
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("pick a time in the future"));
    EXPECT_FALSE(early.done());
    // "Tomorrow 08:00" after the clocks went forward; the chip leaves the dialog open.
    QTest::mouseClick(d->findChild<QWidget *>(QStringLiteral("ormail-schedule-tomorrow8")), Qt::LeftButton);
    // Noon UTC on the 28th is also noon in Lisbon, but 08:00 the next morning is summer time, one
    // hour ahead, hence 07:00 UTC.
    EXPECT_EQ(shown->text(), longDate(L(), utc(2026, 3, 29, 7, 0).toLocalTime()));
    // Two more choices in a row: the last click wins, so the answer must be 12:00 plus one hour,
    // 13:00 UTC, and not Monday's time.
    QTest::mouseClick(d->findChild<QWidget *>(QStringLiteral("ormail-schedule-monday8")), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QWidget *>(QStringLiteral("ormail-schedule-in1h")), Qt::LeftButton);
    EXPECT_FALSE(early.done());
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return early.done(); }));
    // The answer is itself an optional, so it must hold a time before the next line reads through
    // it.
    ASSERT_TRUE(early.value());
    EXPECT_EQ(early.value()->toMSecsSinceEpoch(), utc(2026, 3, 28, 13, 0).toMSecsSinceEpoch());

    // Thirty-one seconds ahead is taken as it is; no warning row without a warning.
    Answer soon = open(now().addSecs(31));
    // Looked up anew, because d still points to the dialog of the first answer.
    d = shownDialog(QStringLiteral("ormail-schedule-dialog"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->findChild<QLabel *>(QStringLiteral("ormail-schedule-warning")));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return soon.done(); }));
    ASSERT_TRUE(soon.value());
    EXPECT_EQ(soon.value()->toMSecsSinceEpoch(), now().addSecs(31).toMSecsSinceEpoch());
}

TEST_F(MailScheduleDialogTest, ThePickersGoFromTodayToAYearAheadAndCancelGivesNone) {
    testing_support::ScopedTz tz("UTC");
    // An initial time in the past starts the date picker at today.
    Answer asked = open(now().addDays(-3));
    QDialog *d = shownDialog(QStringLiteral("ormail-schedule-dialog"));
    ASSERT_TRUE(d);
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-when"))->click();
    QDialog *dates = shownDialog(QStringLiteral("ormail-date-picker"));
    ASSERT_TRUE(dates);
    auto *calendar = dates->findChild<QCalendarWidget *>(QStringLiteral("ormail-date-picker-calendar"));
    // Three days ago lies before the minimum date, so today is selected instead. Only the picker
    // is limited this way: the dialog's own text still shows the past time after the cancel below.
    EXPECT_EQ(calendar->selectedDate(), now().date());
    EXPECT_EQ(calendar->minimumDate(), now().date());
    EXPECT_EQ(calendar->maximumDate(), now().date().addDays(365));
    // Cancelling the date picker changes nothing.
    dates->findChild<QPushButton *>(QStringLiteral("ormail-date-picker-cancel"))->click();
    pumpEvents();
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-schedule-when-text"))->text(), longDate(L(), now().addDays(-3)));
    // The 30 seconds are dropped: 09:45:30 goes in and 09:45 is expected. The day has to lie
    // between the clock's today and 365 days on for the calendar to take it.
    ASSERT_TRUE(pickScheduleTime(d, QDate(2026, 2, 1), QTime(9, 45, 30)));
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-schedule-when-text"))->text(), longDate(L(), utc(2026, 2, 1, 9, 45).toLocalTime()));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-cancel"))->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return asked.done(); }));
    // A time was picked just before, yet cancelling the dialog discards it.
    EXPECT_FALSE(asked.value().has_value());
}

} // namespace
} // namespace ormail_kit::test
