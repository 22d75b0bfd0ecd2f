/*
 * Asks for a day or a time of day in a dialog and gives the answer back through a coroutine. Each
 * picker prepares its field first, then has pickerDialog frame it and wire OK to accept. The
 * accepted signal copies the field's value into a shared_ptr, which the coroutine reads after
 * runDialog completes, when the field may be gone.
 */
#include "ormail_kit/src/widgets/date_time_pickers.h"

#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ormail_kit {

namespace {
// The dialog's frame: the kit's card with the closing row under `content`.
QDialog *pickerDialog(QWidget *context, const QString &name, QWidget *content) {
    const L l = context ? L::of(context) : L();
    QDialog *dialog = kitDialog(context, QString(), name);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->addWidget(content);
    QPushButton *ok = addDialogButtons(dialog, layout, l.t("cancel"), l.t("ok"), name).ok;
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}
} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *context, QDate initial, QDate first, QDate last) {
    // An invalid or reversed range ends the call with no answer and no dialog, which also keeps
    // std::clamp below within its precondition that first is not after last.
    if (!first.isValid() || !last.isValid() || last < first) co_return std::nullopt;
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("ormail-date-picker-calendar"));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateRange(first, last);
    // With a range of 10 to 20 May, an initial 25 May opens on 20 May, and an invalid initial
    // opens on the 10th.
    calendar->setSelectedDate(initial.isValid() ? std::clamp(initial, first, last) : first);
    QDialog *dialog = pickerDialog(context, QStringLiteral("ormail-date-picker"), calendar);
    // A double click (or Enter) on a day picks it at once.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The answer is read before the dialog deletes itself.
    auto picked = std::make_shared<QDate>();
    QObject::connect(dialog, &QDialog::accepted, calendar, [calendar, picked] { *picked = calendar->selectedDate(); });
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted || !picked->isValid()) co_return std::nullopt;
    co_return *picked;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) {
    // Seconds are dropped, so 14:35:50 opens as 14:35; an invalid initial opens at 00:00.
    const QTime start = initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0);
    auto *edit = new QTimeEdit(start);
    edit->setObjectName(QStringLiteral("ormail-time-picker-edit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Wrapping lets a step up from hour 23 go on to 00 rather than stop.
    edit->setWrapping(true);
    QDialog *dialog = pickerDialog(context, QStringLiteral("ormail-time-picker"), edit);
    auto picked = std::make_shared<std::optional<QTime>>();
    QObject::connect(dialog, &QDialog::accepted, edit, [edit, picked] {
        *picked = QTime(edit->time().hour(), edit->time().minute());
    });
    edit->setFocus();
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    co_return *picked;
}

} // namespace ormail_kit
