#pragma once
// The menu of an item's actions, as the screens ask it:
//
//   std::optional<QString> id = co_await showItemMenu(this, actions, subtitle, title);
//
// The adaptive menu (zelto/widgets/adaptive_menu.h) without an anchor: on a
// wide window a popover at the menu's default place showing the entries only,
// on a narrow one a bottom sheet with the title and subtitle above them. An
// action's own subtitle is the grey hint at the right of its desktop row.
//
// It awaits the user: check that the caller still exists afterwards
// (framework/guard.h) before touching it. The confirmation dialog the same
// screens ask comes with this header (zelto/widgets/confirm_dialog.h).

#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace zelto {

// The chosen action's id, or none when the menu was dismissed.
QCoro::Task<std::optional<QString>> showItemMenu(QWidget *context, QList<SheetAction> actions,
                                                 QString subtitle = {}, QString title = {});

} // namespace zelto
