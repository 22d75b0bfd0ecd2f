#pragma once
// Dialogs and bottom sheets as pages of a navigator (the root one unless
// told otherwise), so that closing the screens above the first page closes
// them too. The page lays a dimmed barrier over the screen below, which stays
// live (it repaints and follows the window's size), with the content in a
// card: centred for a dialog, along the bottom edge for a sheet.
//
// Children for widget tests: the page is named "dialog-page" or "sheet-page",
// the card "dialog-card" or "sheet-card".

#include "framework/navigator.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

namespace framework {

struct DialogOptions {
    // A click on the dimmed area closes the page without a result.
    bool barrierDismissible = true;
    // Where to open; nullptr: the root navigator.
    Navigator *navigator = nullptr;
    // What the screen below is dimmed with.
    QColor barrier{0, 0, 0, 110};
    // The content draws its own card: the page adds neither padding nor a ground around it.
    bool ownCard = false;
};

// Shows `content` (ownership passes to the page) and finishes with the value
// the page is closed with (closeDialog), or an invalid QVariant. Without a
// navigator the content is deleted and the task finishes at once.
QCoro::Task<QVariant> showAppDialog(QWidget *content, DialogOptions options = {});
QCoro::Task<QVariant> showAppSheet(QWidget *content, DialogOptions options = {});

// Closes the dialog or sheet that holds `inside` with `result`.
bool closeDialog(QWidget *inside, const QVariant &result = {});

} // namespace framework
