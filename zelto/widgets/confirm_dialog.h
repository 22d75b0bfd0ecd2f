#pragma once
// The yes/no question asked before a destructive or consequential step.
//
//   bool sure = co_await confirmDialog(this, text, tr("Apagar", "削除", "Delete"), true);
//
// A modal dialog (zelto/widgets/dialogs.h) with the message, a Cancel text
// button and a filled confirm button, blue or, with `danger`, red. Only the
// confirm button answers true: Cancel, Escape, a click beside the dialog and
// the dialog going any other way answer false. Enter presses the button that
// has the focus; the focus starts on the confirm button, except with `danger`,
// where it starts on Cancel so that Enter never confirms a destructive step
// by accident.
//
// It awaits the user: check that the caller still exists afterwards
// (framework/guard.h) before touching it.
//
// Children for widget tests: "confirm-dialog" (the content),
// "confirm-dialog-message", "confirm-dialog-cancel", "confirm-dialog-confirm".

#include <QCoro/QCoroTask>
#include <QRgb>
#include <QString>
#include <QWidget>

namespace zelto {

// The confirm button's fill.
inline constexpr QRgb kConfirmFill = 0xFF0D6EFD;
inline constexpr QRgb kConfirmDangerFill = 0xFFDC2626;

// True only when the confirm button (`confirm`, "OK" when empty) was pressed.
// A non-empty `title` stands above the message, semibold
// ("confirm-dialog-title").
QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirm = QStringLiteral("OK"),
                                bool danger = false, QString title = {});

} // namespace zelto
