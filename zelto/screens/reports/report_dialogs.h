#pragma once
// The two questions of the report actions: the minutes spent on a status
// move and the reason for reopening. Each is a modal app dialog that
// answers the text, or none for Cancel or dismissal.
//
// Children for widget tests: "report-minutes" (the dialog's content) with
// "report-minutes-field", "report-minutes-cancel", "report-minutes-save";
// "report-reopen" with "report-reopen-field" (QPlainTextEdit),
// "report-reopen-required", "report-reopen-cancel", "report-reopen-confirm".

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zelto {

struct ReopenTexts {
    QString title, hint, label, placeholder, required, confirm;
};

// The minutes field filled with `minutes`; the field's trimmed text on Save.
// `context` sizes the dialog to its window.
QCoro::Task<std::optional<QString>> askReportMinutes(QWidget *context, QString title, QString fieldLabel, QString minutes);
// The reason, trimmed; Reopen stays disabled while it is blank.
QCoro::Task<std::optional<QString>> askReopenReason(QWidget *context, ReopenTexts texts);

} // namespace zelto
