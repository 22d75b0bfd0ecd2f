/*
 * Formats a scheduled time, works out the quick choices and runs the dialog that picks a time. One
 * shared ScheduleState carries the selection: it starts from the initial time or one hour ahead,
 * the chips and the date button's pickers overwrite it and redraw its label, and the confirm
 * button checks it against the clock. The caller gets that state's time once the dialog is
 * accepted, or none. Times are handled as local time.
 */
#include "ormail_kit/src/screens/schedule_dialog.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/date_time_pickers.h"

#include "framework/clock.h"
#include "framework/task.h"

#include "platform/date_format.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace ormail_kit {

namespace {
constexpr QRgb kWarningOrange = 0xFFB45309;

// Goes through the framework's clock, so the quick choices, the date picker's range and the lead
// check all measure time from one source.
QDateTime localNow() { return framework::Clock::I().wallNow().toLocalTime(); }

// What the dialog shows and holds while it is open.
struct ScheduleState {
    QDateTime selected;
    // The label dies with the dialog, while a callback or a waiting picker may still hold the
    // state; show() then does nothing.
    QPointer<QLabel> shown;
    L l;
    void show() {
        if (shown) shown->setText(longDate(l, selected));
    }
};

// The date button: the date picker, then the time picker, while the dialog lasts.
QCoro::Task<void> pickWhen(QPointer<QDialog> dialog, std::shared_ptr<ScheduleState> state) {
    const QDateTime now = localNow();
    // A selection before today would lie outside the picker's range, so a past one opens the
    // picker on today.
    const QDateTime from = state->selected < now ? now : state->selected;
    auto askingDate = pickDate(dialog, from.date(), now.date(), now.date().addDays(kScheduleDaysAhead));
    const std::optional<QDate> day = co_await std::move(askingDate);
    // Leaving either picker, or losing the dialog meanwhile, keeps the old selection: the day is
    // stored only together with a time.
    if (!day || !dialog) co_return;
    auto askingTime = pickTime(dialog, state->selected.time());
    const std::optional<QTime> time = co_await std::move(askingTime);
    if (!time || !dialog) co_return;
    // Rebuilt from hour and minute, so the seconds are zero: picking 14:00 at 14:00:10 gives
    // 14:00:00, which the confirm check refuses.
    state->selected = QDateTime(*day, QTime(time->hour(), time->minute()), Qt::LocalTime);
    state->show();
}
} // namespace

QString fmtWhen(const L &l, const QDateTime &when) {
    // An unset time gives an empty text.
    if (!when.isValid()) return {};
    const qint64 wall = platform::wallMsOf(when);
    return platform::formatWall(wall, l.icuLocale(), QStringLiteral("Md"), true) + QLatin1Char(' ') +
           platform::formatWall(wall, l.icuLocale(), QStringLiteral("Hm"), true);
}

QString fmtWhen(const QWidget *context, const QDateTime &when) { return fmtWhen(L::of(context), when); }

// From a Wednesday (day 3) the Monday is 8 - 3 = 5 days ahead; from a Sunday (day 7) it is 1 day
// ahead, so both 08:00 choices name the same time. The one-hour choice keeps the seconds of now.
SchedulePresets schedulePresets(const QDateTime &now) {
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    // Monday is day 1: from a Monday the next one is a week ahead.
    const int toMonday = 8 - today.dayOfWeek();
    return {local.addSecs(3600), QDateTime(today.addDays(1), QTime(8, 0), Qt::LocalTime),
            QDateTime(today.addDays(toMonday), QTime(8, 0), Qt::LocalTime)};
}

QCoro::Task<std::optional<QDateTime>> showScheduleDialog(QWidget *context, QDateTime initial, QString confirmLabel,
                                                         QString title, std::optional<QString> warning) {
    const L l = context ? L::of(context) : L();
    const QTokens &t = context ? QTokens::of(context) : QTokens::forBrand(kitThemeBrand(), false);
    const SchedulePresets presets = schedulePresets(localNow());
    auto state = std::make_shared<ScheduleState>();
    state->selected = initial.isValid() ? initial.toLocalTime() : presets.inOneHour;
    state->l = l;

    QDialog *dialog = kitDialog(context, title, QStringLiteral("ormail-schedule-dialog"));
    const QString ink = cssColor(t.ink);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);
    auto *head = new QLabel(title);
    head->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink));
    layout->addWidget(head);

    // The quick choices set the time and leave the dialog open; they show no selection.
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // quick and quickKeys run in parallel: entry i of the first gives the object name's ending and
    // the time, entry i of the second the label's key. Both must keep the same order.
    const std::pair<const char *, QDateTime> quick[] = {
        {"in1h", presets.inOneHour}, {"tomorrow8", presets.tomorrow8}, {"monday8", presets.monday8}};
    const char *const quickKeys[] = {"app_sch_in1h", "sch_tomorrow8", "app_sch_monday8"};
    for (int i = 0; i < 3; ++i) {
        // The times were worked out when the dialog opened: one opened at 14:00 still sets 15:00
        // when the chip is pressed at 14:05.
        const QDateTime at = quick[i].second;
        auto *chip = new QChip(l.t(quickKeys[i]), {}, [state, at] {
            state->selected = at;
            state->show();
        });
        chip->setObjectName(QStringLiteral("ormail-schedule-") + QLatin1String(quick[i].first));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    auto *label = new QLabel(l.t("sch_datetime"));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(cssColor(t.muted)));
    layout->addWidget(label);
    auto *when = new QPushButton;
    when->setObjectName(QStringLiteral("ormail-schedule-when"));
    when->setCursor(Qt::PointingHandCursor);
    when->setMinimumHeight(44);
    when->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; border: 1px solid %1; border-radius: 10px; }")
                            .arg(cssColor(t.line)));
    auto *whenRow = new QHBoxLayout(when);
    whenRow->setContentsMargins(12, 0, 12, 0);
    whenRow->setSpacing(10);
    whenRow->addWidget(new QIcon(QStringLiteral("calendar"), 18, t.ink));
    auto *whenText = new QLabel;
    whenText->setObjectName(QStringLiteral("ormail-schedule-when-text"));
    whenText->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(ink));
    whenRow->addWidget(whenText, 1);
    layout->addWidget(when);
    state->shown = whenText;
    state->show();
    QPointer<QDialog> guard(dialog);
    QObject::connect(when, &QPushButton::clicked, dialog, [guard, state] {
        framework::detach(pickWhen(guard, state), QStringLiteral("schedule pick"));
    });

    if (warning && !warning->isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new QIcon(QStringLiteral("alert"), 18, QColor::fromRgba(kWarningOrange)), 0, Qt::AlignTop);
        auto *text = new QLabel(*warning);
        text->setObjectName(QStringLiteral("ormail-schedule-warning"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(kWarningOrange))));
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
    auto *note = new QLabel(l.t("sch_limit_note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(t.muted)));
    layout->addWidget(note);
    QPushButton *ok = addDialogButtons(dialog, layout, l.t("cancel"), confirmLabel, QStringLiteral("ormail-schedule")).ok;

    // The toast is given the calling widget while that exists, otherwise the dialog.
    QPointer<QWidget> where(context);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, state, where, l] {
        // Measured at the press, not at the opening, so a time that was far enough ahead when the
        // dialog opened can be refused later.
        if (state->selected < localNow().addSecs(kScheduleLeadSeconds)) {
            toast(where ? where.data() : dialog, l.t("sch_future"), std::nullopt, true);
            return;
        }
        dialog->accept();
    });
    dialog->setMinimumWidth(420);
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    // The result comes from the shared state, not from the dialog's widgets, so it does not depend
    // on them outliving the wait.
    if (!accepted) co_return std::nullopt;
    co_return state->selected;
}

} // namespace ormail_kit
