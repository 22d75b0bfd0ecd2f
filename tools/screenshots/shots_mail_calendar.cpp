// The mail calendar on the demo mailbox: the month with its bars, chips and
// the day's agenda, the month list, the year overview, the event editor for
// a personal and for a shared event, and the sheet of a read-only shared
// event.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/calendar_editor.h"
#include "ormail_kit/src/screens/calendar_screen.h"
#include "ormail_kit/src/screens/home_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QPointer>

namespace shots {

void shootMailCalendar(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    const auto settle = [] { pumpUntil([] { return false; }, std::chrono::milliseconds(600)); };
    // Both are static and so outlive a single screen. Setting them before the screen is
    // constructed makes the first picture a full month whatever an earlier run left there.
    ormail_kit::CalendarScreen::viewMode = QStringLiteral("month");
    ormail_kit::CalendarScreen::workdaysOnly = false;
    auto *screen = new ormail_kit::CalendarScreen;
    framework::detach(nav->push(screen));
    QPointer<ormail_kit::CalendarScreen> page(screen);
    // An empty calendar counts as not loaded, because the pictures and the lookups by id below
    // need events. The pointer is tested first, since the page can go away while events are
    // pumped.
    if (!pumpUntil([&] { return page && !page->loading() && !page->events().empty(); })) {
        shots.fail(QStringLiteral("the demo calendar did not load"));
        if (page) nav->pop();
        return;
    }
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-calendar-month"));
    page->setViewMode(QStringLiteral("list"));
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-calendar-list"));
    page->setViewMode(QStringLiteral("year"));
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-calendar-year"));
    // Back to the month before the editors open, so each event below is opened from the same view.
    page->setViewMode(QStringLiteral("month"));
    settle();

    // Returns a copy of the event, so the result does not depend on the page's list staying
    // unchanged while the editor is open. An unknown id gives nullopt.
    auto find = [&](const char *id) -> std::optional<ormail_kit::cal::Ev> {
        for (const auto &e : page->events())
            if (e.event.id == QLatin1String(id)) return e;
        return std::nullopt;
    };
    // The id also picks the picture's name: e2 gives mail-calendar-editor, e1 gives
    // mail-calendar-editor-shared. An id that is not found is skipped without a failure.
    for (const char *id : {"e2", "e1"}) {
        const auto event = find(id);
        if (!event) continue;
        page->_edit(*event);
        // The pop stays inside this branch. If no editor came up, the calendar itself would be on
        // top and a pop would remove it before the next event.
        if (pumpUntil([&] { return qobject_cast<ormail_kit::EventEditor *>(nav->currentPage()) != nullptr; })) {
            settle();
            shots.shoot(&view, size, QString::fromLatin1(id) == QLatin1String("e2") ? QStringLiteral("mail-calendar-editor")
                                                                                     : QStringLiteral("mail-calendar-editor-shared"));
            nav->pop();
            pumpEvents();
        }
    }
    if (const auto board = find("e5")) {
        page->_edit(*board);
        // The same _edit call leads to a different page for this event, so the wait looks for that
        // page's object name instead of the editor type.
        if (pumpUntil([&] { return nav->currentPage() && nav->currentPage()->objectName() == QLatin1String("ormail-cal-readonly"); })) {
            settle();
            shots.shoot(&view, size, QStringLiteral("mail-calendar-readonly"));
            nav->pop();
            pumpEvents();
        }
    }
    // Pops only when the calendar is on top, so a page below it is not taken away by mistake.
    if (page && nav->currentPage() == page) nav->pop();
    pumpEvents();
}

} // namespace shots
