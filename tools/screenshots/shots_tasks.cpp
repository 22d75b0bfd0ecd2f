// The task board against the demo back office: loading, loaded (the list
// when narrow, the table when wide), the team tab with its person picker,
// a filter with no match, the filters sheet, the saved board under the
// warning when the board fails, the error box when access is refused, and
// a task's row menu, its completion confirmation and the notice of a task
// that completes at its source; the kanban (and a drag over a column), the
// timeline and the recurring rules.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_tasks.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/screens/tasks/revave_tasks_screen.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_plan.h"

#include <QDragEnterEvent>
#include <QMimeData>

namespace shots {

void shootTaskBoard(Shooter &shots) {
    zelto::loadIconFonts();
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        zelto::ChatUser user;
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        testing_support::await(zelto::Session::I().login(QStringLiteral("shots"), user));
    }
    using Mode = devserver::DemoTasks::Mode;
    for (const Size &size : kSizes) {
        zelto::OfflineSnapshots::clearMemory();
        QWidget window;
        auto *nav = rootNavigator(window, size);
        devserver::DemoTasks::setMode(Mode::slow);
        auto *board = new zelto::RevaveTasksScreen;
        QPointer<zelto::RevaveTasksScreen> screen(board);
        framework::detach(nav->push(board, QStringLiteral("tasks")));
        window.show();
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("tasks-loading"));
        if (!pumpUntil([screen] { return screen && screen->board() && !screen->loading(); }, 15s)) {
            shots.fail(QStringLiteral("task board"));
            continue;
        }
        devserver::DemoTasks::setMode(Mode::normal);
        auto settle = [&] {
            pumpUntil([screen] { return screen && !screen->loading(); }, 15s);
            pumpUntil([] { return false; }, 150ms);
        };
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-board"));

        // The planning views: kanban by person, the month timeline, the recurring rules.
        screen->set([](zelto::TaskBoardQuery &q) {
            q.tab = QStringLiteral("team");
            q.view = QStringLiteral("kanban");
        });
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-kanban"));
        // A drag hovering over a column that takes it.
        [&] {
            for (zelto::KanbanColumnView *c : screen->findChildren<zelto::KanbanColumnView *>())
                for (const zelto::WorkTask &t : screen->board()->tasks()) {
                    if (t.assignedId() == c->column().userId() || !screen->board()->canEdit()) continue;
                    QMimeData mime;
                    mime.setData(QString::fromLatin1(zelto::kTaskDragMime), QByteArray::number(t.id()));
                    QDragEnterEvent enter(c->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(c, &enter);
                    pumpUntil([] { return false; }, 100ms);
                    shots.shoot(&window, size, QStringLiteral("tasks-kanban-drop"));
                    QDragLeaveEvent leave;
                    QCoreApplication::sendEvent(c, &leave);
                    return;
                }
        }();
        screen->set([](zelto::TaskBoardQuery &q) {
            q.tab = QStringLiteral("mine");
            q.view = QStringLiteral("cronograma");
        });
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-timeline"));
        screen->set([](zelto::TaskBoardQuery &q) { q.tab = QStringLiteral("recurring"); });
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-recurring"));
        screen->set([](zelto::TaskBoardQuery &q) {
            q.tab = QStringLiteral("mine");
            q.view = QStringLiteral("list");
        });
        settle();

        screen->set([](zelto::TaskBoardQuery &q) { q.tab = QStringLiteral("team"); });
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-team"));

        screen->set([](zelto::TaskBoardQuery &q) {
            q.tab = QStringLiteral("mine");
            q.query = QStringLiteral("no such task");
        });
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-empty"));
        screen->set([](zelto::TaskBoardQuery &q) {
            q.query.clear();
            q.dueBucket = QStringLiteral("overdue");
        });
        settle();

        framework::detach(screen->openFilters());
        pumpUntil([] { return false; }, 400ms);
        auto shot = withPopups(&window);
        shots.shoot(shot.get(), size, QStringLiteral("tasks-filters"));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        nav->popToFirst();
        pumpEvents();

        // The row actions: the menu of a task, the confirmation, and the
        // notice of a task that completes at its source.
        screen->set([](zelto::TaskBoardQuery &q) {
            q.tab = QStringLiteral("team");
            q.dueBucket.clear();
        });
        settle();
        std::optional<zelto::WorkTask> open, blocked;
        for (const zelto::WorkTask &t : screen->board()->tasks()) {
            if (!blocked && t.completeBlocked()) blocked = t;
            if (!open && !t.completeBlocked() && screen->canQuickComplete(t)) open = t;
        }
        if (open) {
            auto *list = screen->findChild<zelto::TaskListCard *>(QStringLiteral("tasks-list-card"));
            // Opened as a press on the first row's button opens it.
            QWidget *rows = list ? list->rows()->viewport() : static_cast<QWidget *>(screen);
            screen->showRowMenu(*open, nullptr, rows->mapTo(&window, QPoint(rows->width() - 40, 40)));
            pumpUntil([] { return false; }, 300ms);
            auto menu = withPopups(&window);
            shots.shoot(menu.get(), size, QStringLiteral("tasks-row-menu"));
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
            nav->popToFirst();
            pumpEvents();
            framework::detach(screen->complete(*open));
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("tasks-complete-confirm"));
            nav->popToFirst();
            pumpEvents();
        }
        if (blocked) {
            framework::detach(screen->complete(*blocked));
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("tasks-complete-at-source"));
            nav->popToFirst();
            pumpEvents();
        }
        if (!open || !blocked) shots.fail(QStringLiteral("task row actions"));

        devserver::DemoTasks::setMode(Mode::fail);
        screen->set([](zelto::TaskBoardQuery &) {});
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-saved"));

        devserver::DemoTasks::setMode(Mode::deny);
        screen->set([](zelto::TaskBoardQuery &) {});
        settle();
        shots.shoot(&window, size, QStringLiteral("tasks-error"));
        devserver::DemoTasks::setMode(Mode::normal);
    }
    shootTaskScreens(shots);
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
