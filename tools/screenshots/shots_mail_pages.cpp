// The mail pages of the drawer and the search button on the demo mailbox:
// search results for a word, the folders page with a folder's actions
// sheet, and the scheduled sends.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/folders_screen.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/scheduled_screen.h"
#include "ormail_kit/src/screens/search_screen.h"
#include "ormail_kit/src/screens/thread_list.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLineEdit>
#include <QListView>
#include <QPointer>

namespace shots {

// Shoots three pages in turn, each popped before the next is pushed. A page that fails is reported
// and the following ones are still tried.
void shootMailPages(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    const auto settle = [] { pumpUntil([] { return false; }, std::chrono::milliseconds(600)); };

    auto *search = new ormail_kit::SearchScreen(QStringLiteral("INBOX"));
    framework::detach(nav->push(search));
    QPointer<ormail_kit::SearchScreen> page(search);
    // The search is started only once the page has its field.
    if (pumpUntil([&] { return page && page->field(); })) {
        page->_run(QStringLiteral("Proposta"));
        // Waits for rows and not just for the end of loading, so a search without results runs
        // into the timeout and is reported as having found nothing.
        if (pumpUntil([&] { return page && !page->controller().loading() && page->list()->model().count() > 0; })) {
            settle();
            shots.shoot(&view, size, QStringLiteral("mail-search"));
        } else {
            shots.fail(QStringLiteral("the demo search found nothing"));
        }
    }
    // Needed on both outcomes, since the search page was pushed before the checks.
    nav->pop();
    pumpEvents();

    auto *folders = new ormail_kit::FoldersScreen;
    framework::detach(nav->push(folders));
    QPointer<ormail_kit::FoldersScreen> tags(folders);
    // The actions sheet below is opened from a row, so a finished load without rows does not count
    // as ready.
    if (pumpUntil([&] { return tags && !tags->controller().loading() && tags->model().rowCount() > 0; })) {
        settle();
        shots.shoot(&view, size, QStringLiteral("mail-folders"));
        auto *list = tags->findChild<QListView *>(QStringLiteral("ormail-folders-list"));
        // Emitting the view's signal stands in for a tap and needs no row coordinates. Rows count
        // from 0, so index(1) is the second folder.
        if (list) emit list->clicked(tags->model().index(1));
        // The sheet is a page on the navigator, known by its object name. It is shot and popped
        // only when it came up, which leaves the folders page on top either way.
        if (pumpUntil([&] { return nav->currentPage() && nav->currentPage()->objectName() == QLatin1String("ormail-folder-actions"); })) {
            settle();
            shots.shoot(&view, size, QStringLiteral("mail-folders-actions"));
            nav->pop();
            pumpEvents();
        }
    } else {
        shots.fail(QStringLiteral("the folders page did not load"));
    }
    // The check keeps the home page in place if the folders page has already gone.
    if (tags && nav->currentPage() == tags) nav->pop();
    pumpEvents();

    auto *scheduled = new ormail_kit::ScheduledScreen;
    framework::detach(nav->push(scheduled));
    QPointer<ormail_kit::ScheduledScreen> sends(scheduled);
    // items() can be null, so it is tested before it is dereferenced. An empty list keeps the wait
    // going until the timeout, because the picture needs at least one scheduled send.
    if (pumpUntil([&] { return sends && sends->controller().items() && !sends->controller().items()->empty(); })) {
        settle();
        shots.shoot(&view, size, QStringLiteral("mail-scheduled"));
    } else {
        shots.fail(QStringLiteral("the scheduled sends did not load"));
    }
    nav->pop();
    pumpEvents();
}

} // namespace shots
