/*
 * Drives the calendar page against a scripted mail service and a fake clock, then checks what it
 * holds, paints, opens and sends. A test that needs events seeds the service's list, calls open()
 * to push the page and wait out its first load, acts through clicks or the page's own methods, and
 * waits again, since loads finish on later turns of the event loop. Scripted answers take the
 * place of the seeded list for failures and odd shapes. The view mode and weekday filter are
 * static, so they outlive a page and are reset before each test. The invitation text is tested
 * without a page.
 */
#include "ormail_kit/src/screens/calendar_editor.h"
#include "ormail_kit/src/screens/calendar_screen.h"
#include "ormail_kit/src/screens/calendar_views.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "testing/fake_launcher.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

using cal::Ev;

// The fake clock's today is Thursday 15 January 2026 (10:00 UTC).
Json event(const char *id, const char *title, const char *date, Json more = Json::object()) {
    // The extra fields are copied in last, so a key in `more` also replaces one of the three basic
    // ones.
    Json e{{"id", id}, {"title", title}, {"date", date}};
    for (const auto &[k, v] : more.items()) e[k] = v;
    return e;
}

// `page` is the screen pushed by the latest open(). ids() reads through it without a null check,
// so open() has to come first.
class MailCalendarTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        // These statics live as long as the process. The test of persistent views ends with
        // workdaysOnly still true, and without this reset the tests after it would start with the
        // filter on.
        CalendarScreen::viewMode = QStringLiteral("month");
        CalendarScreen::workdaysOnly = false;
    }
    // Returns once the first load is over, whether it succeeded or failed, so a caller that cares
    // has to check error(). The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    CalendarScreen *open() {
        page = push(new CalendarScreen);
        EXPECT_TRUE(eventually([&] { return page && !page->loading(); }));
        pumpEvents();
        return page;
    }
    // Keeps the order of page->events(), so comparisons with a list check order as well as
    // content.
    QStringList ids() const {
        QStringList out;
        for (const Ev &e : page->events()) out << e.event.id;
        return out;
    }
    FakeResponse dropped() const {
        FakeResponse r;
        r.dropConnection = true;
        return r;
    }
    // Queues three refusals so that a repeated request within one load is refused too. The callers
    // clear the scripts afterwards, or a leftover refusal would hit the next load.
    void offline() {
        for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), QStringLiteral("calendar/events"), dropped());
    }
    // Sheets are pages of the navigator, so the search covers just the page on top. A null result
    // can mean that the child is missing or that there is no page at all; wait for a known child
    // before checking that another is absent.
    QWidget *sheetChild(const QString &name) const {
        return nav->currentPage() ? nav->currentPage()->findChild<QWidget *>(name) : nullptr;
    }
    // Turns null when Qt deletes the screen, for example after a pop, instead of dangling.
    QPointer<CalendarScreen> page;
};

TEST_F(MailCalendarTest, ItsButtonsKeepTheKitsLookUnderTheHostsButtonStyle) {
    // The host's own style fills every push button with its colour.
    const QString hostStyle = qApp->styleSheet();
    // The style has to be in place before the page is built and painted, so that it competes with
    // the kit's own from the start.
    qApp->setStyleSheet(QStringLiteral("QPushButton { background-color: #ff00ff; }"));
    open();
    // In this format pixel() reports full alpha, so it can be compared directly with qRgb(), which
    // also sets alpha to 255.
    const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The application object is shared by the tests, so the host style is put back before any
    // check can fail.
    qApp->setStyleSheet(hostStyle);
    int filled = 0;
    // Counts pure magenta pixels over the whole page. One button that lets the host's fill through
    // is enough to make the count nonzero.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) filled += shot.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_EQ(filled, 0);
}

TEST_F(MailCalendarTest, LoadsOnlineThenFromTheOfflineCopyAndFailsWithoutOne) {
    // No copy yet: the refused connection reaches the error view.
    service->calendar().set({event("e1", "Team", "2026-01-15", Json{{"start", "10:00"}}), Json("not an event")});
    offline();
    open();
    // Drops the refusals that were not used, so the retry below reaches the seeded list.
    service->clearScripts();
    ASSERT_TRUE(page->error());
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-cal-error")) != nullptr; }));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("ormail-empty-title"))->text().startsWith(QStringLiteral("No connection. Check your internet and try again.")))
        << child<QLabel>(QStringLiteral("ormail-empty-title"))->text().toStdString();
    // The retry gets the seeded list of one object and one plain string, and just the object
    // becomes an event.
    child<QPushButton>(QStringLiteral("ormail-retry"))->click();
    ASSERT_TRUE(eventually([&] { return !page->loading() && !page->error(); }));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("e1")}) << "elements that are not objects are skipped";
    EXPECT_FALSE(page->offline());
    EXPECT_EQ(page->audiences(), (Json{{"canPublish", false}, {"calendars", Json::array()}}));
    pumpEvents();
    EXPECT_FALSE(child(QStringLiteral("ormail-cal-offline"))->isVisible());
    EXPECT_TRUE(service->requestsTo(QStringLiteral("calendar/events")).back().query.isEmpty()) << "no range: every event at once";

    // Refused again: the stored copy with the offline strip.
    offline();
    // By now a good answer has been loaded, so the same refusal that led to the error view above
    // leads to the stored copy instead.
    QTest::mouseClick(child(QStringLiteral("ormail-cal-refresh")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !page->loading() && page->offline(); }));
    service->clearScripts();
    pumpEvents();
    EXPECT_EQ(ids(), QStringList{QStringLiteral("e1")});
    EXPECT_TRUE(child(QStringLiteral("ormail-cal-offline"))->isVisible());

    // A service refusal, then answers of the wrong shape: the error view; the events stay for the next success.
    service->script(QStringLiteral("GET"), QStringLiteral("calendar/events"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    // Here `events` is a string, and in the next answer `audiences` is an array where an object is
    // expected. Both say ok, so the failure has to come from checking the shape.
    service->script(QStringLiteral("GET"), QStringLiteral("calendar/events"), FakeResponse::json(Json{{"ok", true}, {"events", "many"}}));
    service->script(QStringLiteral("GET"), QStringLiteral("calendar/events"),
                    FakeResponse::json(Json{{"ok", true}, {"events", Json::array()}, {"audiences", Json::array()}}));
    // The queued answers are used in order: pass 0 gets the status 500, pass 1 the string, pass 2
    // the array. The index in the messages tells which one failed.
    for (int i = 0; i < 3; ++i) {
        framework::detach(page->_load());
        ASSERT_TRUE(eventually([&] { return !page->loading(); }));
        EXPECT_TRUE(page->error()) << i;
        EXPECT_EQ(ids(), QStringList{QStringLiteral("e1")}) << i;
    }
    // Missing keys are accepted where wrong types are not: this answer succeeds and replaces the
    // kept event with an empty list.
    service->script(QStringLiteral("GET"), QStringLiteral("calendar/events"), FakeResponse::json(Json{{"ok", true}}));
    framework::detach(page->_load());
    ASSERT_TRUE(eventually([&] { return !page->loading(); }));
    EXPECT_FALSE(page->error());
    EXPECT_TRUE(page->events().empty()) << "no events key: an empty calendar";
    EXPECT_EQ(page->audiences(), Json::object());
}

// Starts two loads that overlap and lets them finish in both orders. Whichever answer arrives
// last, the page has to end with the list asked for last.
TEST_F(MailCalendarTest, OnlyTheNewestOfOverlappingLoadsApplies) {
    for (const bool newerFirst : {true, false}) {
        service->calendar().set({event("old", "Old", "2026-01-15")});
        open();
        ASSERT_EQ(ids(), QStringList{QStringLiteral("old")});
        // The older load is answered from the old list, the newer one after a change.
        const int before = service->count(QStringLiteral("calendar/events"));
        // The delays go to the next two requests in order. With newerFirst the older load takes
        // 3000 ms and the newer 500 ms, so the outdated answer arrives last and has to be ignored.
        service->delayNext(QStringLiteral("calendar/events"), newerFirst ? std::vector{3000ms, 500ms} : std::vector{500ms, 3000ms});
        framework::detach(page->_load());
        // The list may change only after the first request has reached the service; otherwise both
        // loads would be answered with the new list and the test would prove nothing.
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("calendar/events")) == before + 1; }))
            << service->count(QStringLiteral("calendar/events")) << " after " << before;
        service->calendar().set({event("new", "New", "2026-01-15")});
        framework::detach(page->_load());
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("calendar/events")) == before + 2; }));
        EXPECT_TRUE(page->loading());
        // 500 ms releases the quicker answer, and the 2500 ms after it bring the total to 3000 ms,
        // which releases the slower one. The further 3000 ms below give a late answer the chance
        // to overwrite the list before it is checked.
        advance(500ms);
        pumpEvents();
        advance(2500ms);
        ASSERT_TRUE(eventually([&] { return !page->loading(); })) << newerFirst;
        advance(3000ms);
        pumpEvents();
        EXPECT_EQ(ids(), QStringList{QStringLiteral("new")}) << (newerFirst ? "newer answered first" : "older answered first");
        // The page is removed so that the second round opens a new one with its own load.
        nav->pop();
        pumpEvents();
    }
}

TEST_F(MailCalendarTest, TheViewsShowANewListFromTheMomentItIsApplied) {
    // A tap or a paint that comes between the answer and the next turn of the
    // loop must not meet the rows of the old list (whose places now hold
    // other events, or none).
    service->calendar().set({event("a", "Standup", "2026-01-15", Json{{"start", "9:00"}}),
                             event("b", "Review", "2026-01-15", Json{{"start", "14:00"}})});
    open();
    ASSERT_EQ(page->monthView()->agendaWidget()->agenda().events.size(), 2u);
    service->calendar().set({event("b", "Review", "2026-01-15", Json{{"start", "14:00"}})});
    // The coroutine writes this local by reference, so the test has to wait for it to turn true
    // before returning.
    bool checked = false;
    // The checks sit right after the co_await, so they run when the load resumes its caller,
    // before the test goes back to pumping the loop. The lambda is a named variable because its
    // captures must outlive the suspension; a temporary would be gone by then.
    auto reloadThenLook = [&]() -> QCoro::Task<void> {
        co_await page->_load();
        // The views hold positions in page->events(), not copies. The old agenda was {0, 1}; with
        // one event left, a stale 1 would point past the end.
        const std::vector<int> shown = page->monthView()->agendaWidget()->agenda().events;
        EXPECT_EQ(shown, std::vector<int>{0});
        // The grid's weeks start on Sunday and row 0 starts on 28 December, so row 2 starts on 11
        // January and its cell 4 is Thursday the 15th.
        EXPECT_EQ(page->monthView()->gridWidget()->grid().rows[2].cells[4].events, std::vector<int>{0});
        checked = true;
    };
    framework::detach(reloadThenLook());
    ASSERT_TRUE(eventually([&] { return checked; }));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("b")});
}

// Reads painted pixels at places given by the grid's own geometry, then follows taps through the
// month and year views and across a reopened page.
TEST_F(MailCalendarTest, TheMonthGridMarksTodayAndHolidaysAndViewsPersist) {
    service->calendar().set({event("e1", "Standup", "2026-01-15", Json{{"start", "9:00"}, {"color", "#188038"}}),
                             event("trip", "Trip", "2026-01-16", Json{{"endDate", "2026-01-20"}})});
    open();
    cal::MonthGridWidget *grid = page->monthView()->gridWidget();
    ASSERT_TRUE(grid->isVisible());
    const QImage shot = grid->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Widget coordinates are logical while the image is in device pixels: at a ratio of 2, point
    // (3, 5) is read at (6, 10).
    auto pixel = [&](QPoint p) { return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
    // Row 2 holds 11 to 17 January 2026: Monday the 12th is Coming of Age Day, Thursday the 15th today.
    const QRect holiday = grid->cellRect(2, 1);
    EXPECT_EQ(pixel(QPoint(holiday.left() + 3, holiday.bottom() - 3)), QColor(0xFDF5F5)) << "the holiday tint";
    const QRect today = grid->cellRect(2, 4);
    EXPECT_EQ(pixel(QPoint(today.center().x(), today.top() + 3)), QColor(0x1A73E8)) << "today's label box";
    // Tuesday the 13th is neither a holiday nor today, so the same corner that shows the tint on
    // Monday has to show the plain surface here.
    const QRect plain = grid->cellRect(2, 2);
    EXPECT_EQ(pixel(QPoint(plain.left() + 3, plain.bottom() - 3)), QTokens::of(page).surface);
    // The trip goes on past Saturday: its bar is square and filled to the end of each row it crosses.
    const auto &rows = grid->grid().rows;
    // The trip of 16 to 20 January is split by week: Friday and Saturday in row 2, Sunday to
    // Tuesday in row 3. The one-day stand-up adds no segment.
    ASSERT_EQ(rows[2].segments.size(), 1u);
    ASSERT_EQ(rows[3].segments.size(), 1u);
    const QRectF goesOn = grid->barRect(2, rows[2].segments[0]);
    const QRectF cameFrom = grid->barRect(3, rows[3].segments[0]);
    // These points lie just inside the ends where the bar is cut by the week's edge. A rounded
    // corner would leave the background showing at them.
    for (const QPointF end : {QPointF(goesOn.right() - 1, goesOn.top() + 2), QPointF(goesOn.right() - 1, goesOn.bottom() - 2),
                              QPointF(cameFrom.left() + 1, cameFrom.top() + 2), QPointF(cameFrom.left() + 1, cameFrom.bottom() - 2),
                              QPointF(cameFrom.left() + 4, cameFrom.top() + 2)})
        EXPECT_EQ(pixel(end.toPoint()), QColor(0x1A73E8)) << end.x() << "," << end.y();
    const cal::AgendaWidget *agenda = page->monthView()->agendaWidget();
    // The selected day is today, the 15th, so the trip that starts on the 16th is not in the
    // agenda.
    ASSERT_EQ(agenda->agenda().events.size(), 1u);
    EXPECT_EQ(agenda->agenda().nowAt, 1) << "10:00 local (UTC): after the 9:00 stand-up";
    EXPECT_EQ(child<QLabel>(QStringLiteral("ormail-cal-title"))->text(), QStringLiteral("January 2026"));

    // A tap on a day selects it; the agenda follows.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(3, 2).center());
    ASSERT_TRUE(eventually([&] { return page->day() == QDate(2026, 1, 20); }));
    ASSERT_TRUE(eventually([&] { return page->monthView()->agendaWidget()->agenda().events.size() == 1u; }));

    // Views and the weekday filter outlive the screen.
    QTest::mouseClick(child(QStringLiteral("ormail-cal-view-year")), Qt::LeftButton);
    QTest::mouseClick(child(QStringLiteral("ormail-cal-workdays")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return child<QLabel>(QStringLiteral("ormail-cal-title"))->text() == QStringLiteral("2026"); }));
    EXPECT_TRUE(page->yearView()->isVisible());
    // The 18th lies in the middle of the trip, so it has an entry although no event starts on it.
    EXPECT_EQ(page->yearView()->counts().count(QDate(2026, 1, 18)), 1);
    nav->pop();
    pumpEvents();
    // A second page is built here, so the view and filter it shows can come from nothing but the
    // static settings.
    open();
    EXPECT_EQ(CalendarScreen::viewMode, QStringLiteral("year"));
    EXPECT_TRUE(CalendarScreen::workdaysOnly);
    pumpEvents();
    EXPECT_TRUE(page->yearView()->isVisible());
    // Today keeps the view; a day of the year view opens its month.
    QTest::mouseClick(child(QStringLiteral("ormail-cal-next")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return page->day() == QDate(2027, 1, 15); }));
    QTest::mouseClick(child(QStringLiteral("ormail-cal-today")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return page->day() == QDate(2026, 1, 15); }));
    pumpEvents();
    // dayRect() gives the place of 4 March inside the view, so the tap does not depend on the
    // layout's measurements.
    QTest::mouseClick(page->yearView(), Qt::LeftButton, {}, page->yearView()->dayRect(QDate(2026, 3, 4)).center().toPoint());
    ASSERT_TRUE(eventually([&] { return CalendarScreen::viewMode == QStringLiteral("month") && page->day() == QDate(2026, 3, 4); }));
    pumpEvents();
    EXPECT_TRUE(page->monthView()->isVisible());
}

TEST_F(MailCalendarTest, ActionsOfAnEventDuplicateMailAndDelete) {
    // The seed mixes values that cannot be sent on as they are: an empty colour, a user id that is
    // text, and a source.
    service->calendar().set({event("e1", "Team <b>sync</b>", "2026-01-15",
                                   Json{{"endDate", "2026-01-16"}, {"start", "10:00"}, {"end", "11:00"}, {"color", ""}, {"source", "google"},
                                        {"audience", "people"}, {"userIds", Json::array({3, "x", 7})}, {"notes", "a\nb"}})});
    open();
    const int version = state().dataVersion();
    page->_menuFor(page->events()[0]);
    ASSERT_TRUE(eventually([&] { return sheetChild(QStringLiteral("ormail-cal-menu-duplicate")) != nullptr; }));
    EXPECT_TRUE(sheetChild(QStringLiteral("ormail-cal-menu-delete")));
    static_cast<QPushButton *>(sheetChild(QStringLiteral("ormail-cal-menu-duplicate")))->click();
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Event duplicated ✓"); }));
    const Json sent = posted(QStringLiteral("calendar/events")).at(0);
    // The copy is rebuilt from known fields: id and source are left out, the title gets " (copy)",
    // the empty colour becomes the default and "x" drops out of the user ids. Fields the event
    // lacks, such as location, scope and calendarId, are sent with defaults.
    EXPECT_EQ(sent, (Json{{"title", "Team <b>sync</b> (copy)"}, {"date", "2026-01-15"}, {"endDate", "2026-01-16"}, {"allDay", false},
                          {"start", "10:00"}, {"end", "11:00"}, {"location", ""}, {"notes", "a\nb"}, {"color", "#1a73e8"},
                          {"scope", "personal"}, {"calendarId", 0}, {"audience", "people"}, {"userIds", Json::array({3, 7})}}));
    ASSERT_TRUE(eventually([&] { return page->events().size() == 2u && !page->loading(); })) << "reloaded";
    EXPECT_EQ(state().dataVersion(), version + 1);

    // A refused duplicate toasts and does not reload.
    service->script(QStringLiteral("POST"), QStringLiteral("calendar/events"), FakeResponse::json(Json{{"ok", false}, {"error", "blocked"}}, 403));
    // Loads and saves share this path and the count covers both, so a rise of exactly one leaves
    // no room for a reload after the refused POST.
    const int loads = service->count(QStringLiteral("calendar/events"));
    page->_duplicate(page->events()[0]);
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("calendar/events")), loads + 1) << "only the refused POST";

    // Declined, then confirmed delete.
    for (const bool yes : {false, true}) {
        // Index 1 is the duplicate made above. The declined pass has to leave it in place, so the
        // second pass asks about the same event.
        page->_delete(page->events()[1]);
        ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-confirm")) != nullptr; }));
        dialog(QStringLiteral("ormail-confirm"))->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        pumpEvents();
    }
    ASSERT_TRUE(eventually([&] { return toastText() == QStringLiteral("Event deleted") && page->events().size() == 1u; }));
    // Two dialogs but one request: declining posted nothing.
    ASSERT_EQ(posted(QStringLiteral("calendar/events/delete")).size(), 1u);
    EXPECT_EQ(posted(QStringLiteral("calendar/events/delete"))[0], (Json{{"id", "ev-1"}}));

    // Mailing opens the composer with the invitation; nothing is sent.
    page->_emailEvent(page->events()[0]);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<ComposeScreen *>(nav->currentPage()) != nullptr; }));
    // The reference points into the composer, so it is good just while that page is on the
    // navigator.
    const ComposeArgs &args = qobject_cast<ComposeScreen *>(nav->currentPage())->args();
    // The subject is plain text and keeps the title's tags as typed. The body is HTML, so the same
    // title has to be escaped there or it would turn bold.
    EXPECT_EQ(args.subject.value_or(QString()), QStringLiteral("Invitation: Team <b>sync</b>"));
    EXPECT_TRUE(args.bodyHtml.value_or(QString()).contains(QStringLiteral("Invitation: Team &lt;b&gt;sync&lt;/b&gt;<br>")));
    EXPECT_TRUE(args.to.value_or(QString()).isEmpty());
    EXPECT_TRUE(args.attachments.empty());
    EXPECT_EQ(args.mode, ComposeMode::newMail);
    EXPECT_EQ(service->count(QStringLiteral("send")), 0);
}

TEST_F(MailCalendarTest, ReadOnlyEventsOpenTheirSheetAndOnlyWebLinksLeave) {
    // Records the addresses handed to the system instead of opening them. It is set up before the
    // page and stays in scope for the whole test.
    testing_support::FakeLauncher launcher;
    service->calendar().set({event("ro", "Board", "2025-03-04",
                                   Json{{"readonly", true}, {"source", "revave"}, {"start", "10:00"}, {"end", "11:00"},
                                        {"calendarOwner", "Ana Lima"}, {"location", "Room 2"}, {"url", "https://revave.test/e/1"}}),
                             event("bare", "Bare", "soon", Json{{"readonly", true}, {"url", "file:///etc/passwd"}})});
    open();
    page->_menuFor(page->events()[0]);
    // A read-only event still offers edit, duplicate and mail; just delete is left out, since the
    // event cannot be changed here.
    ASSERT_TRUE(eventually([&] { return sheetChild(QStringLiteral("ormail-cal-menu-edit")) != nullptr; }));
    EXPECT_TRUE(sheetChild(QStringLiteral("ormail-cal-menu-duplicate")));
    EXPECT_TRUE(sheetChild(QStringLiteral("ormail-cal-menu-mail")));
    EXPECT_FALSE(sheetChild(QStringLiteral("ormail-cal-menu-delete")));
    static_cast<QPushButton *>(sheetChild(QStringLiteral("ormail-cal-menu-edit")))->click();
    ASSERT_TRUE(eventually([&] { return sheetChild(QStringLiteral("ormail-cal-ro-title")) != nullptr; })) << "Edit opens the read-only sheet";
    EXPECT_EQ(static_cast<QLabel *>(sheetChild(QStringLiteral("ormail-cal-ro-badge")))->text(), QStringLiteral("Shared calendar"));
    EXPECT_EQ(static_cast<QLabel *>(sheetChild(QStringLiteral("ormail-cal-ro-date")))->text(), QStringLiteral("Tuesday, 4 March 2025 · 10:00–11:00"));
    EXPECT_EQ(static_cast<QLabel *>(sheetChild(QStringLiteral("ormail-cal-ro-owner")))->text(), QStringLiteral("Ana Lima"));
    static_cast<QPushButton *>(sheetChild(QStringLiteral("ormail-cal-ro-open")))->click();
    ASSERT_TRUE(eventually([&] { return launcher.calls.size() == 1; }));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open https://revave.test/e/1")});
    EXPECT_TRUE(sheetChild(QStringLiteral("ormail-cal-ro-title"))) << "the sheet stays open";
    static_cast<QPushButton *>(sheetChild(QStringLiteral("ormail-cal-ro-close")))->click();
    ASSERT_TRUE(eventually([&] { return nav->currentPage() == page; }));

    // Calling _edit() directly shows that the read-only check belongs to editing itself and not to
    // the menu.
    page->_edit(page->events()[1]);
    ASSERT_TRUE(eventually([&] { return sheetChild(QStringLiteral("ormail-cal-ro-date")) != nullptr; }));
    EXPECT_EQ(static_cast<QLabel *>(sheetChild(QStringLiteral("ormail-cal-ro-date")))->text(), QStringLiteral("soon")) << "a date that is none, as sent";
    static_cast<QPushButton *>(sheetChild(QStringLiteral("ormail-cal-ro-open")))->click();
    // Nothing is expected to happen, so there is no condition to wait for. The loop is pumped to
    // give a wrong call time to arrive, and the count has to stay at 1.
    pumpEvents();
    EXPECT_EQ(launcher.calls.size(), 1) << "a file: address never reaches the system's opener";

    struct Link {
        const char *address;
        bool opens;
    };
    for (const Link &link : {Link{"http://revave.test/a", true}, Link{"HTTPS://revave.test/b", true}, Link{"file:///tmp/x", false},
                             Link{"revave://open/1", false}, Link{"javascript:alert(1)", false}, Link{"", false}, Link{"https://", false}}) {
        const int before = int(launcher.calls.size());
        EXPECT_EQ(finish(openCalendarLink(QString::fromLatin1(link.address))), link.opens) << link.address;
        // The returned value and the recorded call have to agree, so a link cannot be reported as
        // refused and still be opened.
        EXPECT_EQ(int(launcher.calls.size()) - before, link.opens ? 1 : 0) << link.address;
    }
}

TEST_F(MailCalendarTest, TheReadOnlySheetsRaisedButtonKeepsItsHeightUnderTheKitsTheme) {
    // The kit's theme gives raised buttons a minimum height and padding of their own.
    root->setStyleSheet(ormailTheme(kitThemeBrand(), false, {}, root->font().family()).styleSheet);
    service->calendar().set({event("ro", "Board", "2025-03-04", Json{{"readonly", true}, {"url", "https://revave.test/e/1"}})});
    open();
    page->_showReadOnly(page->events()[0]);
    ASSERT_TRUE(eventually([&] { return sheetChild(QStringLiteral("ormail-cal-ro-open")) != nullptr; }));
    // The button can exist before its layout has run, so its height is read after another turn of
    // the loop.
    pumpEvents();
    EXPECT_EQ(sheetChild(QStringLiteral("ormail-cal-ro-open"))->height(), 48);
}

// Needs no page or service: the text depends just on the language and the event.
TEST(MailCalendarInvitation, LinesPerLanguageEscaped) {
    const Ev timed = Ev::fromJson(Json{{"title", "Team meeting"}, {"date", "2025-03-04"}, {"start", "10:00"}, {"end", "11:00"}, {"location", "Room 2"}});
    const CalendarInvitation en = calendarInvitation(L(QStringLiteral("en")), timed);
    EXPECT_EQ(en.subject, QStringLiteral("Invitation: Team meeting"));
    EXPECT_EQ(en.html, QStringLiteral("Hello!<br><br>Invitation: Team meeting<br>When: Tuesday, 04 March 2025 at 10:00–11:00<br>Where: Room 2<br>"));
    const CalendarInvitation ja = calendarInvitation(L(QStringLiteral("ja")), timed);
    EXPECT_EQ(ja.subject, QString::fromUtf8("ご案内: Team meeting"));
    // The check stops before the date and the next one resumes at the time, so the Japanese date
    // format is left open.
    EXPECT_TRUE(ja.html.startsWith(QString::fromUtf8("お世話になっております。<br><br>ご案内: Team meeting<br>日時: "))) << ja.html.toStdString();
    EXPECT_TRUE(ja.html.contains(QString::fromUtf8(" 10:00–11:00<br>場所: Room 2<br>")));
    // An empty start makes the event all-day, and the end date turns the day into a range. Without
    // a location the "where" line is dropped. The notes follow after a blank line, escaped but
    // with their line break kept as it is.
    const CalendarInvitation pt = calendarInvitation(
        L(QStringLiteral("pt_BR")),
        Ev::fromJson(Json{{"title", "<b>A & B</b>"}, {"date", "2025-03-04"}, {"endDate", "2025-03-06"}, {"start", ""}, {"notes", "line 1\n<i>2</i>"}}));
    EXPECT_EQ(pt.html.toStdString(), std::string("Olá!<br><br>Convite: &lt;b&gt;A &amp; B&lt;/b&gt;<br>Quando: terça-feira, 04 março 2025 – quinta-feira, 06 março 2025 "
                                      "(dia inteiro)<br><br>line 1\n&lt;i&gt;2&lt;/i&gt;<br>"));
    // A date that cannot be read is shown as sent, and a start without an end gives a single time
    // instead of a range.
    const CalendarInvitation odd = calendarInvitation(L(QStringLiteral("en")), Ev::fromJson(Json{{"title", "X"}, {"date", "soon"}, {"start", "9:00"}}));
    EXPECT_EQ(odd.html, QStringLiteral("Hello!<br><br>Invitation: X<br>When: soon at 9:00<br>"));
}

} // namespace
} // namespace ormail_kit::test
