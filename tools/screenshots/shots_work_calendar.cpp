// The work calendar against the demo back office: the page in each of its
// five views (wide with the side panel, narrow with the filters button), the
// filters sheet, the add-event sheet, the item sheet of a task and of an
// event, and the event detail screen.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_tasks.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/core/session.h"
#include "zelto/screens/calendar/add_event_sheet.h"
#include "zelto/screens/calendar/event_detail_screen.h"
#include "zelto/screens/calendar/revave_calendar_screen.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include <QApplication>

namespace shots {

namespace {

// Looks through the whole application's widgets, since the sheets are found by object name alone.
// A hidden match is passed over, so a non-null result means the sheet is on show; the waits below
// poll for exactly that.
QWidget *visibleNamed(const char *name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

// A name that isn't on show closes nothing, but the pause still runs. The condition never holds,
// so pumpUntil serves here and below as a plain wait of the given time.
void closeVisible(const char *name) {
    if (QWidget *w = visibleNamed(name)) zelto::closeDialog(w);
    pumpUntil([] { return false; }, 200ms);
}

// Empty both when the screen has no range yet and when the range has no item of the wanted kind
// with a start.
std::optional<zelto::CalItem> firstItemOf(const zelto::RevaveCalendarScreen &screen, bool task) {
    if (!screen.range()) return std::nullopt;
    for (const zelto::CalItem &item : screen.range()->items())
        if ((item.source() == u"task") == task && item.start()) return item;
    return std::nullopt;
}

} // namespace

void shootWorkCalendar(Shooter &shots) {
    zelto::loadIconFonts();
    // Remembers whether the session was opened here, so that the logout at the end leaves alone a
    // user who was signed in before.
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        zelto::ChatUser user;
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        testing_support::await(zelto::Session::I().login(QStringLiteral("shots"), user));
    }
    devserver::DemoTasks::setMode(devserver::DemoTasks::Mode::normal);
    using zelto::QCalView;
    for (const Size &size : kSizes) {
        // Drops the snapshots the previous size left in memory before the new page is made.
        zelto::OfflineSnapshots::clearMemory();
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new zelto::RevaveCalendarScreen;
        // The guard becomes null if the page is destroyed, which lets the wait below report
        // failure instead of touching a dead screen.
        QPointer<zelto::RevaveCalendarScreen> screen(page);
        framework::detach(nav->push(page, QStringLiteral("calendar")));
        window.show();
        const auto settled = [screen] { return pumpUntil([screen] { return screen && !screen->loading(); }, 15s); };
        page->setView(QCalView::month);
        if (!settled()) {
            shots.fail(QStringLiteral("work calendar"));
            continue;
        }
        const struct {
            QCalView view;
            const char *shot;
        } views[] = {{QCalView::month, "work-calendar-month"}, {QCalView::week, "work-calendar-week"},
                     {QCalView::day, "work-calendar-day"},     {QCalView::list, "work-calendar-list"},
                     {QCalView::year, "work-calendar-year"}};
        for (const auto &v : views) {
            screen->setView(v.view);
            settled();
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QString::fromLatin1(v.shot));
        }
        // The sheets and the item lookup below work on the month again; otherwise they would use
        // the year left by the last view.
        screen->setView(QCalView::month);
        settled();

        if (!screen->wide()) {
            // Detached, because the code has to go on while the sheet is open in order to shoot
            // and close it.
            framework::detach(screen->openFiltersSheet());
            pumpUntil([] { return visibleNamed("calendar-filters-sheet") != nullptr; }, 5s);
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("work-calendar-filters"));
            closeVisible("calendar-filters-sheet");
        }

        framework::detach(zelto::showAddEventSheet(screen, zelto::dayKeyOf(screen->anchor())));
        pumpUntil([] { return visibleNamed("add-event-sheet") != nullptr; }, 5s);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("work-calendar-add-event"));
        closeVisible("add-event-sheet");

        for (const bool task : {true, false}) {
            // Looked up anew for each kind; a range without one skips the picture and isn't
            // counted as a failure.
            const std::optional<zelto::CalItem> item = firstItemOf(*screen, task);
            if (!item) continue;
            framework::detach(screen->openItem(*item));
            pumpUntil([] { return visibleNamed("item-sheet") != nullptr; }, 5s);
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, task ? QStringLiteral("work-calendar-item-task") : QStringLiteral("work-calendar-item-event"));
            closeVisible("item-sheet");
            if (task) continue;
            // The detail screen receives only the id, so the item's raw data goes to the chat
            // controller first.
            zelto::ChatController::I().ensureEvent(item->raw());
            auto *detail = new zelto::EventDetailScreen(item->id());
            framework::detach(nav->push(detail, QStringLiteral("event")));
            pumpUntil([] { return false; }, 400ms);
            shots.shoot(&window, size, QStringLiteral("work-calendar-event-detail"));
            nav->pop();
            pumpUntil([] { return false; }, 200ms);
        }
    }
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
