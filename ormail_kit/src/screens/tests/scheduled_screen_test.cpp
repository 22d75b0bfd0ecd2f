/*
 * Drives the list of scheduled sends against a fake service, from the cards it draws to the
 * requests it posts. A test fills the service first, then opens the screen and waits for its first
 * load; after that it clicks a card's buttons and reads the toast, the posted bodies and the
 * request counts. Requests and reloads finish on later turns of the event loop, so results are
 * waited for rather than read straight after a click. The last test reaches the same screen
 * through the folder drawer and checks what coming back from it triggers.
 */
#include "ormail_kit/src/screens/schedule_dialog.h"
#include "ormail_kit/src/screens/scheduled_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/screens/tests/schedule_dialog_fixture.h"
#include "ormail_kit/src/widgets/folder_drawer.h"

#include "testing/scoped_tz.h"

#include "framework/clamped_label.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace ormail_kit::test {
namespace {

Json scheduledSend(const char *id, const char *subject, qint64 fireAt, int attachments = 0, const char *preview = "") {
    return Json{{"id", id}, {"to", "bo@x.test"}, {"subject", subject}, {"preview", preview}, {"fireAt", fireAt}, {"attachCount", attachments}};
}

// 2026-01-20 09:00 UTC.
constexpr qint64 kScheduledLater = 1768899600000;

// Holds the page under test and finds widgets by card id, so that tests name a send and a button
// rather than a position in the list.
class MailScheduledTest : public MailPageTest {
protected:
    // Call it after setScheduled(), since the first load reads what the service holds by then. It
    // waits for the items and then pumps once more so the cards are built from them. The check is
    // an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    ScheduledScreen *open() {
        page = push(new ScheduledScreen);
        EXPECT_TRUE(eventually([&] { return page->controller().items().has_value(); }));
        pumpEvents();
        return page;
    }
    // Searches again on each call, so a test need not keep a card pointer across a reload. Gives
    // null when there is no such card.
    QWidget *card(const char *id) const { return child(QStringLiteral("ormail-scheduled-card-") + QLatin1String(id)); }
    // Searches inside the one card, because the buttons carry the same object names in each of
    // them. A missing card gives null instead of a crash here, but callers that click at once rely
    // on the card being there.
    QPushButton *button(const char *id, const char *which) const {
        QWidget *c = card(id);
        return c ? c->findChild<QPushButton *>(QStringLiteral("ormail-scheduled-") + QLatin1String(which)) : nullptr;
    }

    // Null until open() or the drawer test sets it.
    ScheduledScreen *page = nullptr;
};

TEST_F(MailScheduledTest, CardsShowTheTimeSubjectAttachmentsAndRecipients) {
    testing_support::ScopedTz tz("UTC");
    // The first entry leaves out what can be left out: subject, attachments and preview. The
    // second has them all and fires 3,600,000 ms, one hour, later.
    service->setScheduled({scheduledSend("s1", "", kScheduledLater, 0, ""), scheduledSend("s2", "Report", kScheduledLater + 3600000, 3, "The numbers")});
    open();
    ASSERT_TRUE(card("s1") && card("s2"));
    EXPECT_EQ(card("s1")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-subject"))->text(), QStringLiteral("(no subject)"));
    // With no attachments the label is absent, not shown as 0.
    EXPECT_FALSE(card("s1")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-attach")));
    EXPECT_EQ(card("s1")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-to"))->text(), QStringLiteral("To: bo@x.test"));
    EXPECT_EQ(card("s2")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-attach"))->text(), QStringLiteral("3"));
    // The dot separator comes with the preview; the first card, without one, ends after the
    // address.
    EXPECT_EQ(card("s2")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-to"))->text(), QStringLiteral("To: bo@x.test · The numbers"));
    // 09:00 UTC plus the hour is 10:00, read in the UTC zone set above.
    EXPECT_EQ(card("s2")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-when"))->text(), QStringLiteral("1/20 10:00"));
}

// A long preview takes two lines at most, the second cut with an ellipsis,
// and the card gives the line the height of what it shows.
TEST_F(MailScheduledTest, ALongPreviewStopsAfterTwoLinesWithAnEllipsis) {
    const char *preview = "Here is the weekly report with the numbers of the team for the last quarter, the plan for the "
                          "next one and the list of open questions for Monday";
    service->setScheduled({scheduledSend("s1", "Weekly report", kScheduledLater, 0, preview)});
    open();
    ASSERT_TRUE(card("s1"));
    auto *to = card("s1")->findChild<framework::ClampedLabel *>(QStringLiteral("ormail-scheduled-to"));
    ASSERT_TRUE(to);
    // Only the drawing is shortened: text() keeps the full line, while shownLines() tells what is
    // visible.
    EXPECT_EQ(to->text(), QStringLiteral("To: bo@x.test · ") + QLatin1String(preview)) << "the whole line stays its text";
    const QStringList lines = to->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // A smaller height would clip the second line even though the label reports it as shown.
    EXPECT_GE(to->height(), to->heightForWidth(to->width()));
}

TEST_F(MailScheduledTest, RescheduleSendsTheChosenLocalTimeInMilliseconds) {
    struct Case {
        const char *zone;
        QDate date;
        qint64 expected;  // 14:30 that day in that zone
    };
    // The expected values are fixed in UTC and do not depend on the zone of the round. In Tokyo,
    // nine hours ahead, 14:30 is 05:30 UTC.
    const std::vector<Case> cases = {
        {"Europe/Lisbon", QDate(2026, 3, 5), QDateTime(QDate(2026, 3, 5), QTime(14, 30), Qt::UTC).toMSecsSinceEpoch()},  // winter: UTC+0
        {"Europe/Lisbon", QDate(2026, 7, 5), QDateTime(QDate(2026, 7, 5), QTime(13, 30), Qt::UTC).toMSecsSinceEpoch()},  // summer: UTC+1
        {"Asia/Tokyo", QDate(2026, 3, 5), QDateTime(QDate(2026, 3, 5), QTime(5, 30), Qt::UTC).toMSecsSinceEpoch()},
    };
    service->setScheduled({scheduledSend("s1", "Plan", kScheduledLater)});
    open();
    for (const Case &c : cases) {
        // The page was opened before the loop, so the zone changes under a live screen and each
        // round must pick up the new one.
        testing_support::ScopedTz tz(c.zone);
        // The wait below looks for a toast starting with "Rescheduled"; one left from the round
        // before would satisfy it too early.
        toasts->hideCurrent();
        button("s1", "reschedule")->click();
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-schedule-dialog")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-schedule-dialog"));
        // The 45 seconds must not reach the request: the expected times are on the full minute.
        ASSERT_TRUE(pickScheduleTime(d, c.date, QTime(14, 30, 45))) << c.zone;
        d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
        ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Rescheduled")); })) << c.zone;
        // Posted bodies pile up over the rounds, so the last one is this round's.
        const Json body = posted(QStringLiteral("scheduled/reschedule")).back();
        EXPECT_EQ(body["id"], "s1");
        EXPECT_EQ(body["fireAt"].get<qint64>(), c.expected) << c.zone << " " << c.date.toString().toStdString();
        // Each case falls on the 5th, so only the month has to be filled in, as in "7/5 14:30".
        EXPECT_EQ(toastText(), QStringLiteral("Rescheduled to %1/5 14:30").arg(c.date.month())) << c.zone;
        const QString shown = QStringLiteral("%1/5 14:30").arg(c.date.month());
        // The toast can come before the list is reloaded, so this waits until the card is idle,
        // exists and shows the new time.
        EXPECT_TRUE(eventually([&] {
            return !page->controller().busy(QStringLiteral("s1")) && card("s1") &&
                   card("s1")->findChild<QLabel *>(QStringLiteral("ormail-scheduled-when"))->text() == shown;
        })) << "the reloaded card";
    }

    // A time less than 30 s ahead stays in the dialog; cancelling sends nothing.
    const size_t sent = posted(QStringLiteral("scheduled/reschedule")).size();
    button("s1", "reschedule")->click();
    ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-schedule-dialog")) != nullptr; }));
    QDialog *d = dialog(QStringLiteral("ormail-schedule-dialog"));
    const QDateTime now = clock.wallNow().toLocalTime();
    // The current minute with its seconds cut off is now or up to a minute earlier, so it is too
    // early whatever the clock's seconds are.
    ASSERT_TRUE(pickScheduleTime(d, now.date(), QTime(now.time().hour(), now.time().minute())));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-ok"))->click();
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("pick a time in the future"));
    ASSERT_TRUE(dialog(QStringLiteral("ormail-schedule-dialog")));
    d->findChild<QPushButton *>(QStringLiteral("ormail-schedule-cancel"))->click();
    pumpEvents();
    EXPECT_EQ(posted(QStringLiteral("scheduled/reschedule")).size(), sent);
}

TEST_F(MailScheduledTest, EachCardIsBusyOnItsOwnUntilItsOwnOperationEnds) {
    service->setScheduled({scheduledSend("s1", "One", kScheduledLater), scheduledSend("s2", "Two", kScheduledLater)});
    open();
    // Scripted replies are handed out in the order they were added: the first send gets the 3000
    // ms one, the second the 500 ms one.
    FakeResponse slowSend = FakeResponse::json(Json{{"ok", true}});
    slowSend.delay = 3000ms;
    FakeResponse quickSend = FakeResponse::json(Json{{"ok", true}});
    quickSend.delay = 500ms;
    service->script(QStringLiteral("POST"), QStringLiteral("scheduled/send-now"), slowSend);
    service->script(QStringLiteral("POST"), QStringLiteral("scheduled/send-now"), quickSend);
    const int version = state().dataVersion();
    button("s1", "send")->click();
    // The first request must have arrived before the second is clicked, or the two delays could go
    // to the wrong cards.
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("scheduled/send-now")) == 1; }));
    pumpEvents();
    EXPECT_FALSE(button("s1", "send")->isEnabled());
    EXPECT_FALSE(button("s1", "cancel")->isEnabled());
    EXPECT_FALSE(button("s1", "reschedule")->isEnabled());
    EXPECT_TRUE(card("s1")->findChild<QWidget *>(QStringLiteral("ormail-scheduled-busy")));
    ASSERT_TRUE(button("s2", "send")->isEnabled()) << "the other card stays usable";
    button("s2", "send")->click();
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("scheduled/send-now")) == 2; }));
    // Ends the second card's 500 ms delay and leaves 2500 ms of the first card's 3000.
    advance(500ms);
    ASSERT_TRUE(pumpUntil([&] { return !page->controller().busy(QStringLiteral("s2")); }));
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Sent ✓"));
    EXPECT_TRUE(page->controller().busy(QStringLiteral("s1"))) << "the slower send still runs";
    // The quick send has reloaded the list by now or is about to; the slow card must still be
    // there and stay locked through it.
    ASSERT_TRUE(button("s1", "send"));
    EXPECT_FALSE(button("s1", "send")->isEnabled()) << "it cannot be sent twice";
    // 500 ms and 2500 ms make up the 3000 ms of the slow reply.
    advance(2500ms);
    ASSERT_TRUE(eventually([&] { return !page->controller().busy(QStringLiteral("s1")); }));
    // One step for each of the two sends.
    EXPECT_EQ(state().dataVersion(), version + 2) << "sending now bumps the state";
    EXPECT_EQ(service->count(QStringLiteral("scheduled/send-now")), 2);
    // The load on opening plus one reload for each send.
    EXPECT_EQ(service->count(QStringLiteral("scheduled")), 3) << "a reload after each";
    pumpEvents();
    // The scripted replies leave the service's list as it was, so the card is still listed and
    // usable again.
    EXPECT_TRUE(button("s1", "send")->isEnabled());
}

TEST_F(MailScheduledTest, RefusalsToastTheirTextAndCancellingAsksFirst) {
    service->setScheduled({scheduledSend("s1", "", kScheduledLater)});
    open();
    // Sent from elsewhere meanwhile: the service refuses, the card comes back.
    service->setScheduled({});
    button("s1", "send")->click();
    // Waits for both, since the toast alone does not show that the card has been released.
    ASSERT_TRUE(eventually([&] { return !toastText().isEmpty() && !page->controller().busy(QStringLiteral("s1")); }));
    EXPECT_EQ(toastText(), QStringLiteral("Not found.")) << "the kit's text for the service's not_found";
    pumpEvents();
    EXPECT_TRUE(button("s1", "send")->isEnabled());
    // The one request is the load on opening. That is also why the card is still on screen
    // although the service's list is empty.
    EXPECT_EQ(service->count(QStringLiteral("scheduled")), 1) << "no reload after a failure";

    // Puts the entry back so that the service can find it when the cancel is confirmed.
    service->setScheduled({scheduledSend("s1", "", kScheduledLater)});
    // Declining comes first because confirming removes the entry, and the second round needs its
    // card.
    for (const bool yes : {false, true}) {
        toasts->hideCurrent();
        button("s1", "cancel")->click();
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
        QDialog *d = dialog(QStringLiteral("ormail-confirm"));
        // The question names the send by its subject, with the same placeholder as the card when
        // it is empty.
        EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(), QStringLiteral("(no subject)"));
        d->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        if (yes) ASSERT_TRUE(eventually([&] { return posted(QStringLiteral("scheduled/cancel")).size() == 1u; }));
        pumpEvents();
        // The request reaches the fake service on its own turn of the loop.
        if (yes) EXPECT_TRUE(eventually([&] { return posted(QStringLiteral("scheduled/cancel")).size() == 1u; }));
        else EXPECT_EQ(posted(QStringLiteral("scheduled/cancel")).size(), 0u);
    }
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Scheduled send cancelled"); }));
    // The empty view appears only once the reload after the cancel has brought back a list without
    // the entry.
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-scheduled-empty")) != nullptr; }));

    // A failed load shows the error view with a retry.
    service->script(QStringLiteral("GET"), QStringLiteral("scheduled"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    QTest::mouseClick(child(QStringLiteral("ormail-scheduled-refresh")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-retry")) != nullptr; }));
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

TEST_F(MailScheduledTest, TheDrawerOpensTheListAndReloadsTheHomeOnlyAfterASendWentOut) {
    service->setScheduled({scheduledSend("s1", "One", kScheduledLater)});
    // Counts calls of the drawer's change callback, which captures it by reference.
    int changes = 0;
    auto *drawer = new FolderDrawer(false, QStringLiteral("INBOX"), {}, [](const QString &, const QString &) {}, [&changes] { ++changes; },
                                    nav->currentPage());
    drawer->show();
    // The round without a send goes first: the counter must still be 0 after it, and the entry
    // must be left for the second round to send.
    for (const bool send : {false, true}) {
        ASSERT_TRUE(eventually([&] { return drawer->findChild<QWidget *>(QStringLiteral("ormail-drawer-nav-clock")) != nullptr; }));
        QTest::mouseClick(drawer->findChild<QWidget *>(QStringLiteral("ormail-drawer-nav-clock")), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ScheduledScreen *>(nav->currentPage()); }));
        // Each round opens its own screen, so page is set again; the one from the round before has
        // been popped.
        page = qobject_cast<ScheduledScreen *>(nav->currentPage());
        ASSERT_TRUE(eventually([&] { return page->controller().items().has_value(); }));
        pumpEvents();
        if (send) {
            button("s1", "send")->click();
            // Waits for the send to be fully over before leaving, so that the pop does not race
            // with its reload.
            ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Sent ✓") && !page->controller().busy(QStringLiteral("s1")); }));
        }
        nav->pop();
        pumpEvents();
        // Without a send there is nothing to wait for, and the condition holds at once; the check
        // below then catches a callback that ran during the pump.
        ASSERT_TRUE(eventually([&] { return !send || changes == 1; }));
        EXPECT_EQ(changes, send ? 1 : 0) << send;
    }
}

} // namespace
} // namespace ormail_kit::test
