#include "zelto/screens/tasks/revave_tasks_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

RevaveTasksScreen::RevaveTasksScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("revave-tasks"), zelto::tr("Tarefas", "タスク", "Tasks"),
                        zelto::tr("O quadro de tarefas.", "タスクボード。", "The task board."), true, parent) {}

} // namespace zelto
