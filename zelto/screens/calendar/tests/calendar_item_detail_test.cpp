// The calendar item sheet (its rows and buttons over several items, where
// Open leads, the reload after the detail closed) and the event detail
// screen over the engine's events list (present, found by the one reload in
// either order, missing for good, following list changes, its link).

#include "zelto/screens/calendar/calendar_item_sheet.h"
#include "zelto/screens/calendar/event_detail_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/screens/tasks/tests/task_screen_fixture.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"

#include "testing/scoped_tz.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// A complete meeting payload that each case changes through extra. A key in extra replaces the
// default or is added, but none can be removed, so a case that wants a field gone passes a blank
// value for it.
Json sheetItem(Json extra) {
    Json m{{"id", "ev-1"}, {"title", "Kickoff"}, {"typeLabel", "Meeting"}, {"calendarType", "meeting"},
           {"startAt", "2025-03-05 10:00:00"}, {"endAt", "2025-03-05 11:30:00"}, {"timeLabel", "10:00"},
           {"assignedUserName", "Ana"}, {"location", "Room 2"}, {"description", "Agenda"}, {"view_url", "https://bo.example/e/1"},
           {"statusLabel", "Open"}};
    for (auto &[k, v] : extra.items()) m[k] = v;
    return m;
}

TEST(CalendarItemSheet, RowsAndButtonsPerItem) {
    // One character past the limit of 600, so it must be cut, while the 600 character text checked
    // below must come back whole.
    const QString longText(601, QLatin1Char('x'));
    // The times are the back office's wall clock: the machine's zone never moves them.
    struct Case {
        const char *what;
        Json item;
        QStringList present;
        QStringList absent;
        const char *when;
        // Cases that leave the zone out run in UTC. The Tokyo case repeats the first payload and
        // expects the same text, which shows that the zone has no influence on it.
        const char *zone = "UTC";
    } cases[] = {
        {"event", sheetItem({}), {"item-sheet-type", "item-sheet-status", "item-sheet-when", "item-sheet-person", "item-sheet-place", "item-sheet-description", "item-sheet-web"}, {}, "Wed, Mar 5, 2025  10:00 – 11:30"},
        {"event in Tokyo", sheetItem({}), {"item-sheet-when"}, {}, "Wed, Mar 5, 2025  10:00 – 11:30", "Asia/Tokyo"},
        {"early event in São Paulo", sheetItem({{"startAt", "2025-03-05 01:00:00"}}), {"item-sheet-when"}, {}, "Wed, Mar 5, 2025  01:00 – 11:30", "America/Sao_Paulo"},
        {"all day", sheetItem({{"timeLabel", ""}, {"time", "00:00 - 23:59"}, {"statusLabel", ""}}), {"item-sheet-when"}, {"item-sheet-status"}, "Wed, Mar 5, 2025"},
        {"no start", sheetItem({{"startAt", "later"}}), {}, {"item-sheet-when"}, ""},
        {"no place, no person", sheetItem({{"location", ""}, {"assignedUserName", ""}, {"subtitle", ""}}), {}, {"item-sheet-place", "item-sheet-person"}, "Wed, Mar 5, 2025  10:00 – 11:30"},
        {"no web address", sheetItem({{"view_url", ""}, {"site_url", ""}, {"description", ""}}), {"item-sheet-open"}, {"item-sheet-web", "item-sheet-description"}, "Wed, Mar 5, 2025  10:00 – 11:30"},
        {"task", sheetItem({{"source", "task"}, {"sourceId", 41}, {"endAt", ""}, {"typeLabel", ""}}), {"item-sheet-type"}, {}, "Wed, Mar 5, 2025  10:00"},
    };
    // The expected texts hold English day and month names, so the language is fixed before the
    // first sheet is built.
    AppLang::code().set(QStringLiteral("en"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared ahead of the sheet so that both the sheet's construction and the call to
        // calendarItemWhen run under the case's zone.
        const testing_support::ScopedTz tz(c.zone);
        RevaveCalendarScreen::ItemSheet sheet(CalItem(c.item), {});
        for (const QString &name : c.present) EXPECT_TRUE(sheet.findChild<QWidget *>(name)) << name.toStdString();
        for (const QString &name : c.absent) EXPECT_FALSE(sheet.findChild<QWidget *>(name)) << name.toStdString();
        // The text joins the date, the start and the end. With 10:00:00 and 11:30:00 it reads
        // 10:00 – 11:30, while a time of 00:00 - 23:59 leaves the date alone. A start that does
        // not parse, such as "later", gives no text and no row.
        EXPECT_EQ(calendarItemWhen(CalItem(c.item)), QString::fromUtf8(c.when));
    }
    // The person falls back to the subtitle; descriptions are cut after 600.
    RevaveCalendarScreen::ItemSheet sub(CalItem(sheetItem({{"assignedUserName", ""}, {"subtitle", "Team B"}})), {});
    // The label is looked up inside the person row, so the text of some other row cannot satisfy
    // the check.
    EXPECT_EQ(sub.findChild<QWidget *>(QStringLiteral("item-sheet-person"))->findChild<QLabel *>(QStringLiteral("item-sheet-row-text"))->text(),
              QStringLiteral("Team B"));
    EXPECT_EQ(calendarItemDescription(QString(600, QLatin1Char('x'))).size(), 600);
    // The ellipsis is added after the 600 kept characters, so the result is again 601 characters
    // long.
    EXPECT_EQ(calendarItemDescription(longText), QString(600, QLatin1Char('x')) + QStringLiteral("…"));

    // An item counts as a task when its source is "task" and its sourceId is a usable number. 41
    // passes both as a number and as the string "41"; 0 and "abc" fail, and so does 41 under the
    // source "agenda".
    struct Route {
        Json extra;
        bool task;
    } routes[] = {{Json{{"source", "task"}, {"sourceId", 41}}, true},
                  {Json{{"source", "task"}, {"sourceId", "41"}}, true},
                  {Json{{"source", "task"}, {"sourceId", 0}}, false},
                  {Json{{"source", "task"}, {"sourceId", "abc"}}, false},
                  {Json{{"source", "agenda"}, {"sourceId", 41}}, false}};
    for (const Route &r : routes) EXPECT_EQ(calendarItemIsTask(CalItem(sheetItem(r.extra))), r.task) << r.extra.dump();
}

// Adds to the task fixture what is needed to follow an item from its sheet into a detail and back:
// cleanup of the static hooks and the shared events list, a search for visible widgets, and a
// count of work calendar requests.
class CalendarOpenTest : public TaskScreenTest {
protected:
    void TearDown() override {
        // The hooks are static and outlive the test, and the lambdas put into them hold a
        // reference to the test's local list. Left in place, they would be called by a later test
        // with that reference dangling.
        RevaveCalendarScreen::openTaskHook = {};
        RevaveCalendarScreen::openEventHook = {};
        // The list belongs to a singleton, so events put there by one test would otherwise be
        // found by the next.
        ChatController::I().events.force({});
        TaskScreenTest::TearDown();
    }
    // Searches the whole application, so it does not matter which parent the sheet has. The
    // visibility check passes over a closed sheet of the same name that is not deleted yet. Null
    // means not shown, which lets callers use it as a wait condition.
    static QWidget *visible(const QString &name) {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == name && w->isVisible()) return w;
        return nullptr;
    }
    // Counts requests to the path whatever their action. The log is not cleared between the cases,
    // so callers compare with a count taken beforehand.
    int calendarLoads() const {
        int n = 0;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == u"/api/mobile/zelto_work.php") ++n;
        return n;
    }
};

TEST_F(CalendarOpenTest, OpenRoutesAndReloadsAfterTheDetailCloses) {
    revaveServer.setFallback([](const RecordedRequest &) {
        return FakeResponse::json(Json{{"ok", true}, {"events", Json::array()}});
    });
    auto *screen = new RevaveCalendarScreen;
    framework::detach(nav->push(screen, QStringLiteral("calendar")));
    ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
    QStringList opened;
    // Holds the function that ends the detail now open. Each hook call replaces it, and the test
    // calls it to play the user closing the detail.
    auto closeDetail = std::make_shared<std::function<void()>>();
    const auto hook = [&opened, closeDetail](const char *kind) {
        return [&opened, closeDetail, kind](QWidget *, QString id) -> QCoro::Task<void> {
            opened << QString::fromLatin1(kind) + QLatin1Char(':') + id;
            auto done = std::make_shared<bool>(false);
            *closeDetail = [done] { *done = true; };
            while (!*done) co_await framework::sleepFor(10ms);
        };
    };
    RevaveCalendarScreen::openTaskHook = hook("task");
    RevaveCalendarScreen::openEventHook = hook("event");

    // The second item calls itself a task, but its sourceId of 0 is not usable, so it must open as
    // an event under its own id, ev-1.
    struct Case {
        Json item;
        const char *want;
    } cases[] = {{sheetItem({{"source", "task"}, {"sourceId", 41}}), "task:41"},
                 {sheetItem({{"source", "task"}, {"sourceId", 0}}), "event:ev-1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        opened.clear();
        const int before = calendarLoads();
        // Detached because openItem ends after the detail has closed. Waiting for it here would
        // block before the button could be clicked.
        framework::detach(screen->openItem(CalItem(c.item)));
        ASSERT_TRUE(pumpUntil([] { return visible(QStringLiteral("item-sheet-open")) != nullptr; }));
        static_cast<QPushButton *>(visible(QStringLiteral("item-sheet-open")))->click();
        ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(c.want)});
        // Longer than one 10ms poll of the hook, so the hook has had a chance to wake and find the
        // detail still open.
        advance(20ms);
        EXPECT_EQ(calendarLoads(), before) << "no reload while the detail is open";
        (*closeDetail)();
        advance(20ms);
        ASSERT_TRUE(pumpUntil([&] { return calendarLoads() == before + 1; })) << "reloads after the detail closed";
        // The reload must be over before the next case takes its count and opens another sheet.
        ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
    }
    // The event went into the engine's list for its detail screen.
    bool held = false;
    for (const CalendarEvent &e : ChatController::I().events.value()) held |= e.id == u"ev-1";
    EXPECT_TRUE(held);

    // Dismissing the sheet does not reload.
    const int before = calendarLoads();
    // This task is kept instead of detached, so that settle can run it to its end before the
    // requests are counted.
    auto dismissed = screen->openItem(CalItem(sheetItem({})));
    ASSERT_TRUE(pumpUntil([] { return visible(QStringLiteral("item-sheet")) != nullptr; }));
    closeDialog(visible(QStringLiteral("item-sheet")));
    settle(std::move(dismissed));
    pumpEvents();
    EXPECT_EQ(calendarLoads(), before);
    // The one entry left from the last case shows that dismissing the sheet called neither hook.
    EXPECT_TRUE(opened.size() == 1);
}

class EventDetailTest : public CalendarOpenTest {
protected:
    // Pumps once after the push so the page has built its first state when the caller inspects it.
    // Callers drop the pointer once they pop the page.
    EventDetailScreen *openDetail(const QString &id) {
        auto *page = new EventDetailScreen(id);
        framework::detach(nav->push(page, QStringLiteral("event")));
        pumpEvents();
        return page;
    }
    // Counts requests for the engine's events list, a different path from the one calendarLoads
    // watches.
    int reloads() const {
        int n = 0;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.path == u"/api/calendar.php") ++n;
        return n;
    }
    static Json event(const char *id, Json extra = Json::object()) {
        Json m{{"id", id}, {"title", "Review"}, {"date", "2025-03-05"}, {"time", "10:00"}, {"end_time", "11:00"}};
        for (auto &[k, v] : extra.items()) m[k] = v;
        return m;
    }
};

TEST_F(EventDetailTest, PresentAtOnceFollowsTheListAndItsLink) {
    // The list is filled before the page opens, so the event is found there and no request is
    // sent.
    ChatController::I().events.force({CalendarEvent::fromJson(event("e1", {{"description", "See https://x.example/doc) now"}}))});
    EventDetailScreen *page = openDetail(QStringLiteral("e1"));
    EXPECT_EQ(reloads(), 0);
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("event-detail-title")));
    // The link is taken out of the description, and the closing parenthesis after it is not part
    // of it.
    EXPECT_EQ(eventLink(ChatController::I().events.value().first()), QStringLiteral("https://x.example/doc"));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("event-detail-people")));
    // Same id, new content. This event has no description, so its link can come just from
    // site_url, and created_by alone brings both the creator and the assignee row.
    ChatController::I().events.force({CalendarEvent::fromJson(event("e1", {{"title", "Changed"}, {"site_url", "https://site.example"}, {"created_by", 7}}))});
    pumpEvents();
    // Looked up again, since the page may have replaced its widgets when the list changed.
    auto *title = page->findChild<QLabel *>(QStringLiteral("event-detail-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Changed"));
    EXPECT_EQ(eventLink(ChatController::I().events.value().first()), QStringLiteral("https://site.example"));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("event-detail-creator")));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("event-detail-assignee")));
    ChatController::I().events.force({});
    pumpEvents();
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("event-detail-missing")));
    EXPECT_EQ(reloads(), 0) << "no second reload while shown";

    // A time that already holds the range does not get the end a second time: "10:00 - 11:00"
    // stays as it is, while "10:00" with the end 11:00 becomes "10:00 - 11:00".
    struct Time {
        const char *time, *end, *want;
    } times[] = {{"10:00 - 11:00", "11:00", "10:00 - 11:00"}, {"10:00", "11:00", "10:00 - 11:00"}, {"", "11:00", "TBD - 11:00"}, {"", "", "TBD"}};
    for (const Time &t : times) {
        CalendarEvent e;
        e.time = QString::fromLatin1(t.time);
        e.endTime = QString::fromLatin1(t.end);
        EXPECT_EQ(eventTimeText(e), QString::fromLatin1(t.want));
    }
}

TEST_F(EventDetailTest, AMissingEventReloadsOnceEitherOrder) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "the reload brings it" : "missing for good");
        // Both waitForRequests(1) and reloads() read this log, so it must start empty in each
        // pass.
        revaveServer.clearRequests();
        FakeResponse reply = FakeResponse::json(Json{{"events", found ? Json::array({event("e9")}) : Json::array()}});
        // The delay keeps the reload unanswered long enough to see the spinner and the loading
        // state.
        reply.delay = 2s;
        revaveServer.on("GET", "/api/calendar.php", reply);
        // The first pass leaves e9 in the shared list. Without this the second pass would find it
        // at once and send no request.
        ChatController::I().events.force({});
        EventDetailScreen *page = openDetail(QStringLiteral("e9"));
        QPointer<EventDetailScreen> guard(page);
        EXPECT_TRUE(page->loading());
        EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("event-detail-spinner")));
        ASSERT_TRUE(revaveServer.waitForRequests(1));
        advance(2s);
        ASSERT_TRUE(pumpUntil([&] { return !guard->loading(); }));
        pumpEvents();
        EXPECT_EQ(reloads(), 1);
        EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("event-detail-title")) != nullptr, found);
        EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("event-detail-missing")) != nullptr, !found);
        EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("event-detail-spinner")));
        nav->pop();
        pumpEvents();
    }
    // Closed before the reload ends: its end no longer touches the screen.
    revaveServer.clearRequests();
    FakeResponse slow = FakeResponse::json(Json{{"events", Json::array({event("e9")})}});
    slow.delay = 2s;
    revaveServer.on("GET", "/api/calendar.php", slow);
    ChatController::I().events.force({});
    openDetail(QStringLiteral("e9"));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    // Popped while the answer is still held back by its 2s delay, so the reload ends with the page
    // gone.
    nav->pop();
    pumpEvents();
    advance(2s);
    // The condition is never met, so this runs events for the full 100ms and lets the late answer
    // be handled.
    pumpUntil([] { return false; }, 100ms);
    // The list is held by ChatController and not by the page, so the answer still fills it after
    // the page was closed.
    EXPECT_EQ(ChatController::I().events.value().size(), 1);
}

} // namespace
} // namespace zelto::test
