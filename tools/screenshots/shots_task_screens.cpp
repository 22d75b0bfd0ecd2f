// One task against the demo back office: the detail screen (open with its
// comments, done, not found), the edit screen (editable, read-only), its
// date and time pickers and its person picker with a search typed; the
// create screen (loading, the official form with files, a refusal in its banner).

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_tasks.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/screens/tasks/task_create_screen.h"
#include "zelto/screens/tasks/task_detail_screen.h"
#include "zelto/screens/tasks/task_edit_screen.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"

#include <QLineEdit>

namespace shots {

namespace {

// Closes the dialog with this object name, if there is one, and then waits 150 ms in either case.
// The wait matters because the date and time pickers share the name "task-picker": the old one
// should be gone before the next is looked up.
void closeTop(QWidget &window, const char *name) {
    if (auto *w = window.findChild<QWidget *>(QString::fromLatin1(name))) zelto::closeDialog(w);
    pumpUntil([] { return false; }, 150ms);
}

} // namespace

// Runs signed in, from shootTaskBoard.
void shootTaskScreens(Shooter &shots) {
    // Starts from known data and a known mode. The board shots switch modes, and one that gives up
    // on loading moves on with the slow mode still set.
    devserver::DemoTasks::setMode(devserver::DemoTasks::Mode::normal);
    devserver::DemoTasks::reset();
    for (const Size &size : kSizes) {
        struct Detail {
            const char *id;
            // The last id has no task behind it, which brings up the not-found state.
            const char *shot;
        } details[] = {{"1003", "task-detail"}, {"1007", "task-detail-done"}, {"99999", "task-detail-not-found"}};
        for (const Detail &d : details) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *first = new QWidget;
            framework::detach(nav->push(first, QStringLiteral("home")));
            auto *detail = new zelto::TaskDetailScreen(QString::fromLatin1(d.id));
            // The guarded pointer turns null if the screen is deleted while events run, so the
            // wait below sees false and does not touch a dead object.
            QPointer<zelto::TaskDetailScreen> screen(detail);
            framework::detach(nav->push(detail, QStringLiteral("task")));
            window.show();
            // Two ways to finish: a found task must also have become writable, while for 99999
            // task() stays null and the second half ends the wait. A timeout is not reported; the
            // shot then shows whatever is there.
            pumpUntil([screen] { return screen && !screen->ensuring() && (screen->canWrite() || !screen->task()); }, 10s);
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QString::fromLatin1(d.shot));
        }

        struct Edit {
            const char *id;
            const char *shot;
        } edits[] = {{"1003", "task-edit"}, {"1010", "task-edit-readonly"}};
        for (const Edit &e : edits) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            auto *edit = new zelto::TaskEditScreen(QString::fromLatin1(e.id));
            QPointer<zelto::TaskEditScreen> screen(edit);
            framework::detach(nav->push(edit, QStringLiteral("task_edit")));
            window.show();
            // Without a loaded form the rest makes no sense, so only this task is given up and the
            // next one still runs.
            if (!pumpUntil([screen] { return screen && !screen->loading(); }, 10s)) {
                shots.fail(QStringLiteral("task edit form"));
                continue;
            }
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QString::fromLatin1(e.shot));
            // Task 1010 is read-only and stops here; the pickers are opened for 1003 alone.
            if (!screen->editable()) continue;

            // Not awaited, since the picker waits for an answer that no one gives. closeTop ends
            // it once the shot is taken.
            framework::detach(screen->pickDueDate());
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("task-edit-date-picker"));
            closeTop(window, "task-picker");
            framework::detach(screen->pickDueTime());
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("task-edit-time-picker"));
            closeTop(window, "task-picker");
            framework::detach(screen->pickAssignee());
            pumpUntil([] { return false; }, 300ms);
            // Typed into the inner line edit, so the list is filtered as it would be for a user.
            if (auto *search = window.findChild<zelto::SearchField *>(QStringLiteral("person-picker-search"))) search->lineEdit()->setText(QStringLiteral("an"));
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("task-edit-person-picker"));
            closeTop(window, "person-picker");
        }

        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            devserver::DemoTasks::setMode(devserver::DemoTasks::Mode::normal);
            auto *create = new zelto::TaskCreateScreen(QStringLiteral("official"), 3);
            QPointer<zelto::TaskCreateScreen> screen(create);
            framework::detach(nav->push(create, QStringLiteral("task_create")));
            window.show();
            // The form arrives from the back office, so its data is the sign that loading is over.
            // On a timeout the loop moves on to the next size, which loses just the two create
            // shots.
            if (!pumpUntil([screen] { return screen && screen->form().data.has_value(); }, 10s)) {
                shots.fail(QStringLiteral("task create form"));
                continue;
            }
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("task-create"));
            if (auto *title = window.findChild<QLineEdit *>(QStringLiteral("task-create-title"))) title->setText(QStringLiteral("Prepare the visit"));
            // Hands the demo back office a request built on the spot, without going through the
            // network. It switches creation to refusals and must come before submit; the reply is
            // not needed.
            devserver::DemoTasks::answer([] {
                testing_support::RecordedRequest r;
                r.method = QStringLiteral("GET");
                r.path = QStringLiteral("/demo/task_create_mode");
                r.query = {{QStringLiteral("mode"), QStringLiteral("refuse")}};
                return r;
            }());
            framework::detach(screen->submit());
            // Checking saving() alone is not enough, as it is also false before the submit gets
            // going. The error text shows that the refusal has arrived.
            pumpUntil([screen] { return screen && !screen->saving() && screen->errorText(); }, 10s);
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("task-create-refused"));
            // The demo back office keeps its mode between screens, so creation is set back to
            // normal before the next size.
            devserver::DemoTasks::answer([] {
                testing_support::RecordedRequest r;
                r.method = QStringLiteral("GET");
                r.path = QStringLiteral("/demo/task_create_mode");
                r.query = {{QStringLiteral("mode"), QStringLiteral("normal")}};
                return r;
            }());
        }
    }
}

} // namespace shots
