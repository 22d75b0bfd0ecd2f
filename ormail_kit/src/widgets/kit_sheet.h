#pragma once
// The kit's bottom sheet: a page of the kit's navigator that shows the page
// below it dimmed, with the content in a card along the bottom edge under a
// drag handle. A click on the dimmed area, a downward drag on the handle or
// Escape close it without a result; closeKitSheet closes it with one.
//
// Children for widget tests: the page "ormail-sheet" (or the name given),
// its card "ormail-sheet-card" and handle "ormail-sheet-handle".

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

class QWidget;

namespace ormail_kit {

// Shows `content` (the sheet takes it) over the page of `context`'s
// navigator; completes with the value closeKitSheet gave, or an invalid
// QVariant. Without a navigator the content is deleted and it completes at
// once. Check the caller is still there after awaiting.
QCoro::Task<QVariant> showKitSheet(QWidget *context, QWidget *content, QString objectName = QStringLiteral("ormail-sheet"));
// Closes the sheet that holds `inside` with `result`; false when `inside` is in no open sheet.
bool closeKitSheet(QWidget *inside, const QVariant &result = {});

} // namespace ormail_kit
