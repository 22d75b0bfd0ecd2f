#pragma once
// The two small questions the screens ask: which of an item's actions to run,
// and whether to go ahead with one.
//
//   std::optional<QString> id = co_await showItemMenu(this, actions, subtitle, title);
//   bool sure = co_await confirmDialog(this, text, tr("Apagar", "削除", "Delete"), true);
//
// Both await the user: check that the caller still exists afterwards
// (framework/guard.h) before touching it.
//
// Children of the confirmation for widget tests: "confirm-dialog-message",
// "confirm-dialog-cancel", "confirm-dialog-confirm".

#include "zelto/widgets/common.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace zelto {

// Shows `actions` as an adaptive menu (zelto/widgets/adaptive_menu.h) with
// `title` and `subtitle` (shown by the bottom-sheet form) and answers the chosen
// action's id, or none when the menu was dismissed.
QCoro::Task<std::optional<QString>> showItemMenu(QWidget *context, QList<SheetAction> actions,
                                                 QString subtitle = {}, QString title = {});

// A dialog with `message`, a cancel button and a confirm button (`confirmText`,
// "OK" when empty; red when `danger`); true only when confirmed.
QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmText = QStringLiteral("OK"),
                                bool danger = false);

} // namespace zelto
