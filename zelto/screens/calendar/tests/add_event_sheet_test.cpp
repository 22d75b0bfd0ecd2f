// The add-event sheet: the dates of each repeat rule, the form's controls,
// one form POST per date on the wire, and a series of which nothing was
// scheduled keeping the sheet open with what was typed.

#include "zelto/screens/calendar/add_event_sheet.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/tasks/tests/task_screen_fixture.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// "none" ignores the count, and so does "weekdays", which gives Monday to Friday of the date's own
// week: Sunday 2025-03-09 leads back to Monday 2025-03-03. Daily and weekly steps run over month
// and year ends. A date that cannot be read is repeated unchanged for each daily step but given
// once for "weekdays", and an unknown rule such as "monthly" yields the single date.
TEST(AddEventDates, EachRuleAndCount) {
    struct Case {
        const char *date;
        const char *repeat;
        int count;
        QStringList want;
    } cases[] = {
        {"2025-03-05", "none", 4, {"2025-03-05"}},
        {"2025-01-30", "daily", 4, {"2025-01-30", "2025-01-31", "2025-02-01", "2025-02-02"}},
        {"2025-12-31", "daily", 2, {"2025-12-31", "2026-01-01"}},
        {"2025-02-20", "weekly", 3, {"2025-02-20", "2025-02-27", "2025-03-06"}},
        {"2025-03-05", "weekdays", 9, {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07"}},
        {"2025-03-09", "weekdays", 1, {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07"}},
        {"soon", "daily", 3, {"soon", "soon", "soon"}},
        {"soon", "weekdays", 3, {"soon"}},
        {"2025-03-05", "monthly", 3, {"2025-03-05"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addEventDates(QString::fromLatin1(c.date), QString::fromLatin1(c.repeat), c.count), c.want)
            << c.date << " " << c.repeat;
}

// Opens the real sheet over the fake server, with the calendar refresh and the time picker
// replaced so that no dialog has to be answered.
class AddEventSheetTest : public TaskScreenTest {
protected:
    void SetUp() override {
        TaskScreenTest::SetUp();
        ChatController::I().calendarRefresh = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        // Reads pickedTime when called, so a test can set a different time before each pick.
        AddEventSheet::pickTimeHook = [this](QWidget *, QString) -> QCoro::Task<std::optional<QString>> {
            co_return pickedTime;
        };
    }
    void TearDown() override {
        // Both hooks outlive the test and capture this fixture, so they are emptied before it goes
        // away.
        ChatController::I().calendarRefresh = {};
        AddEventSheet::pickTimeHook = {};
        TaskScreenTest::TearDown();
    }
    // Starts the sheet without waiting for its task, then pumps events until it is visible. The
    // result is null if it never appears, which is why the tests assert on it.
    AddEventSheet *openSheet(const QString &day) {
        framework::detach(showAddEventSheet(nav, day));
        pumpUntil([] { return findSheet() != nullptr; });
        return findSheet();
    }
    static AddEventSheet *findSheet() {
        // Searches all widgets, so it does not depend on where the sheet is attached. The
        // visibility check passes over a closed sheet that is not deleted yet.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *sheet = qobject_cast<AddEventSheet *>(w); sheet && sheet->isVisible()) return sheet;
        return nullptr;
    }
    // The event POSTs alone, in the order the server recorded them; other requests of the screen
    // do not disturb the counts.
    std::vector<RecordedRequest> posts() const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.method == "POST" && r.path == "/api/calendar.php") out.push_back(r);
        return out;
    }
    int refreshes = 0;
    // Left empty, the picker hook returns no time.
    std::optional<QString> pickedTime;
};

// With nothing but a title filled in, the sheet sends one event from 10:00 to 11:00 on the given
// day, assigned to user 7, and closes.
TEST_F(AddEventSheetTest, DefaultsSendOneEventAndClose) {
    revaveServer.on("POST", "/api/calendar.php", FakeResponse::json(Json{{"ok", true}}));
    AddEventSheet *sheet = openSheet(QStringLiteral("2025-03-05"));
    ASSERT_TRUE(sheet);
    // Closing may delete the sheet, so later checks go through the guard and not the plain
    // pointer.
    QPointer<AddEventSheet> guard(sheet);
    auto *submit = sheet->findChild<QPushButton *>(QStringLiteral("add-event-submit"));
    ASSERT_TRUE(submit);
    EXPECT_FALSE(submit->isEnabled()) << "no title";
    sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet->findChild<QPushButton *>(QStringLiteral("add-event-submit"))->isEnabled()) << "blank title";
    sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->setText(QStringLiteral("  Visit "));
    // Looked up again after the text change, so the test holds whether or not the form keeps the
    // same button.
    submit = sheet->findChild<QPushButton *>(QStringLiteral("add-event-submit"));
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    ASSERT_TRUE(pumpUntil([&] { return !guard || !guard->isVisible(); })) << "the sheet closes";
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    // The typed title had spaces on both sides; they are cut off before sending.
    EXPECT_EQ(sent[0].formValue(QStringLiteral("title")), QStringLiteral("Visit"));
    EXPECT_EQ(sent[0].formValue(QStringLiteral("date")), QStringLiteral("2025-03-05"));
    EXPECT_EQ(sent[0].formValue(QStringLiteral("start_at")), QStringLiteral("2025-03-05 10:00:00"));
    EXPECT_EQ(sent[0].formValue(QStringLiteral("end_at")), QStringLiteral("2025-03-05 11:00:00"));
    EXPECT_EQ(sent[0].formValue(QStringLiteral("type")), QStringLiteral("event"));
    EXPECT_EQ(sent[0].formValue(QStringLiteral("assigned_user_id")), QStringLiteral("7"));
}

// Walks the count to both ends, switches the rules, picks times across midnight, and then checks
// that each date of the series got its own POST with the same form values.
TEST_F(AddEventSheetTest, ASeriesPostsEachDateAndTheControlsKeepTheirBounds) {
    revaveServer.on("POST", "/api/calendar.php", FakeResponse::json(Json{{"ok", true}}));
    AddEventSheet *sheet = openSheet(QStringLiteral("2025-01-30"));
    ASSERT_TRUE(sheet);
    QPointer<AddEventSheet> guard(sheet);
    sheet->setRepeat(QStringLiteral("daily"));
    // Twenty single steps are more than the range holds, so the count has to stop at the bound and
    // disable the button there.
    for (int i = 0; i < 20; ++i) sheet->stepCount(+1);
    EXPECT_EQ(sheet->count(), AddEventSheet::kMaxCount);
    EXPECT_FALSE(sheet->findChild<IconBtn *>(QStringLiteral("add-event-plus"))->isEnabled());
    for (int i = 0; i < 20; ++i) sheet->stepCount(-1);
    EXPECT_EQ(sheet->count(), 1);
    EXPECT_FALSE(sheet->findChild<IconBtn *>(QStringLiteral("add-event-minus"))->isEnabled());
    // From 1 this gives 4, the count that the preview and the four POSTs below rely on.
    sheet->stepCount(+3);
    sheet->setRepeat(QStringLiteral("none"));
    // A single event has no series to preview.
    EXPECT_FALSE(sheet->findChild<QLabel *>(QStringLiteral("add-event-preview")));
    sheet->setRepeat(QStringLiteral("weekdays"));
    sheet->setRepeat(QStringLiteral("daily"));
    EXPECT_EQ(sheet->count(), 4) << "switching rules keeps the count";
    pumpEvents();
    const QString preview = sheet->findChild<QLabel *>(QStringLiteral("add-event-preview"))->text();
    EXPECT_TRUE(preview.startsWith(QStringLiteral("4 event(s): "))) << preview.toStdString();
    EXPECT_TRUE(preview.endsWith(QStringLiteral(" …")));
    // Two separators mean three dates are written out; the fourth is covered by the ellipsis.
    EXPECT_EQ(preview.count(QStringLiteral(" · ")), 2);

    pickedTime = QStringLiteral("23:30");
    settle(sheet->pickStart());
    EXPECT_EQ(sheet->start(), QStringLiteral("23:30"));
    // Picking the start moves the end to one hour later, wrapping past midnight: 23:30 becomes
    // 00:30.
    EXPECT_EQ(sheet->end(), QStringLiteral("00:30"));
    pickedTime = QStringLiteral("08:00");
    settle(sheet->pickEnd());
    EXPECT_EQ(sheet->start(), QStringLiteral("23:30")) << "an end before the start is kept";
    sheet->setType(QStringLiteral("meeting"));
    sheet->setAssignee(std::nullopt);
    sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->setText(QStringLiteral("Standup"));
    sheet->findChild<QPlainTextEdit *>(QStringLiteral("add-event-description"))->setPlainText(QStringLiteral(" notes "));
    // Called directly and waited for, so all four requests have been made before they are counted.
    settle(sheet->submit());
    pumpEvents();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 4u);
    const QStringList days{"2025-01-30", "2025-01-31", "2025-02-01", "2025-02-02"};
    // The date in each of the three fields moves along with the series, while the times stay the
    // same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].formValue(QStringLiteral("date")), days[i]);
        EXPECT_EQ(sent[i].formValue(QStringLiteral("start_at")), days[i] + QStringLiteral(" 23:30:00"));
        EXPECT_EQ(sent[i].formValue(QStringLiteral("end_at")), days[i] + QStringLiteral(" 08:00:00"));
        EXPECT_EQ(sent[i].formValue(QStringLiteral("type")), QStringLiteral("meeting"));
        EXPECT_EQ(sent[i].formValue(QStringLiteral("description")), QStringLiteral("notes"));
        EXPECT_TRUE(sent[i].formValue(QStringLiteral("assigned_user_id")).isEmpty()) << "nobody";
    }
    EXPECT_TRUE(!guard || !guard->isVisible());
}

// The server answers every POST with 500. The sheet must then stay open with its fields, show the
// error and let the user submit again.
TEST_F(AddEventSheetTest, NothingScheduledKeepsTheSheetWithWhatWasTyped) {
    revaveServer.on("POST", "/api/calendar.php", FakeResponse::json(Json::object(), 500));
    AddEventSheet *sheet = openSheet(QStringLiteral("2025-03-05"));
    ASSERT_TRUE(sheet);
    QPointer<AddEventSheet> guard(sheet);
    sheet->setRepeat(QStringLiteral("weekly"));
    // The count starts at 4, so two steps down leave two weekly dates.
    sheet->stepCount(-2);
    sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->setText(QStringLiteral("Review"));
    settle(sheet->submit());
    pumpEvents();
    // The first failure does not stop the series: the second date is still tried.
    EXPECT_EQ(posts().size(), 2u);
    ASSERT_TRUE(guard && guard->isVisible()) << "the typed event would be lost";
    // The saving state has to end on failure as well, or the form would stay locked.
    EXPECT_FALSE(sheet->saving());
    EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->text(), QStringLiteral("Review"));
    EXPECT_EQ(sheet->repeat(), QStringLiteral("weekly"));
    auto *error = sheet->findChild<QLabel *>(QStringLiteral("add-event-error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Could not schedule the event."));
    EXPECT_TRUE(sheet->findChild<QPushButton *>(QStringLiteral("add-event-submit"))->isEnabled()) << "can try again";
}

// Runs each window size with the short and the tall form, and checks that the button can be
// reached and the heading stays in view, before and after the description grows.
TEST_F(AddEventSheetTest, TheFormScrollsToItsButtonInTheWindow) {
    // The window's own sizes: a desktop window 800 high (a dialog) and a
    // narrow one (a bottom sheet); the short form and the tallest one.
    struct Case {
        QSize window;
        const char *repeat;
    };
    const Case cases[] = {{{1280, 800}, "none"}, {{1280, 800}, "daily"}, {{420, 780}, "none"}, {{420, 780}, "daily"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.window.width()).arg(c.window.height()).arg(QLatin1String(c.repeat)).toStdString());
        window->resize(c.window);
        nav->resize(c.window);
        pumpEvents();
        AddEventSheet *sheet = openSheet(QStringLiteral("2025-03-05"));
        ASSERT_TRUE(sheet);
        sheet->setRepeat(QString::fromLatin1(c.repeat));
        sheet->findChild<QLineEdit *>(QStringLiteral("add-event-title"))->setText(QStringLiteral("Visit"));
        pumpEvents();
        // Gives a widget's rectangle in window coordinates, so that it can be compared with the
        // window's own.
        const auto inWindow = [&](const QWidget *w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        EXPECT_TRUE(window->rect().contains(inWindow(sheet))) << "the sheet stays inside the window";
        auto *submit = sheet->findChild<QPushButton *>(QStringLiteral("add-event-submit"));
        ASSERT_TRUE(submit);
        // Only the plain form has to fit without scrolling; the repeat controls make the other one
        // taller.
        if (QLatin1String(c.repeat) == u"none")
            EXPECT_EQ(submit->visibleRegion().boundingRect(), submit->rect()) << "the plain form shows its button at once";
        // Scrolled to the end, as the wheel or the scroll bar does: the button shows whole and
        // works, and the heading with the close button stays.
        QWidget *up = submit->parentWidget();
        while (up && !qobject_cast<QScrollArea *>(up)) up = up->parentWidget();
        auto *scroll = qobject_cast<QScrollArea *>(up);
        ASSERT_TRUE(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pumpEvents();
        // The visible region is clipped by the scroll area, so it equals the button's full
        // rectangle only when no edge is cut off.
        EXPECT_EQ(submit->visibleRegion().boundingRect(), submit->rect()) << "the whole button is reachable";
        const auto *heading = sheet->findChild<QWidget *>(QStringLiteral("add-event-heading"));
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->visibleRegion().boundingRect(), heading->rect()) << "the header stays above the form";
        EXPECT_TRUE(submit->isEnabled());

        // The description: two lines when empty, growing with its text up to five.
        auto *description = sheet->findChild<QPlainTextEdit *>(QStringLiteral("add-event-description"));
        ASSERT_TRUE(description);
        const int empty = description->height();
        const int line = description->fontMetrics().lineSpacing();
        // The frame and margins may add less than one line: with a line of 16 pixels the empty
        // field is 32 to 47 high.
        EXPECT_GE(empty, 2 * line);
        EXPECT_LT(empty, 3 * line);
        description->setPlainText(QStringLiteral("one\ntwo\nthree"));
        pumpEvents();
        EXPECT_GE(description->height(), empty + line);
        // Eight lines of text, three more than the field grows to, so its height must stop below
        // six lines.
        description->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        pumpEvents();
        const int five = description->height();
        EXPECT_GE(five, 5 * line);
        EXPECT_LT(five, 6 * line);
        // The taller field moves the end of the scroll range, so it has to be scrolled again.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pumpEvents();
        EXPECT_EQ(submit->visibleRegion().boundingRect(), submit->rect()) << "still reachable under the taller field";
        closeDialog(sheet);
        // Waits until the sheet is gone; otherwise findSheet() could return this one in the next
        // case.
        pumpUntil([] { return findSheet() == nullptr; });
    }
}

// The flag alone is enough, even with another user assigned. Without it the assigned user decides:
// 7, the signed-in user of these tests, counts as mine, while 8 or nobody does not.
TEST_F(AddEventSheetTest, EventIsMine) {
    CalendarEvent flagged;
    flagged.isMine = true;
    flagged.assignedUserId = 99;
    CalendarEvent bare;
    CalendarEvent mine;
    mine.assignedUserId = 7;
    CalendarEvent other;
    other.assignedUserId = 8;
    EXPECT_TRUE(eventIsMine(flagged));
    EXPECT_FALSE(eventIsMine(bare));
    EXPECT_TRUE(eventIsMine(mine));
    EXPECT_FALSE(eventIsMine(other));
}

} // namespace
} // namespace zelto::test
