#include "ormail_kit/src/screens/schedule_dialog.h"

#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/clock.h"

#include "platform/date_format.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace ormail_kit {

namespace {
constexpr QRgb kWarningOrange = 0xFFB45309;
}

QString fmtWhen(const L &l, const QDateTime &when) {
    if (!when.isValid()) return {};
    const qint64 wall = platform::wallMsOf(when);
    return platform::formatWall(wall, l.icuLocale(), QStringLiteral("Md"), true) + QLatin1Char(' ') +
           platform::formatWall(wall, l.icuLocale(), QStringLiteral("Hm"), true);
}

QString fmtWhen(const QWidget *context, const QDateTime &when) { return fmtWhen(L::of(context), when); }

QCoro::Task<std::optional<QDateTime>> showScheduleDialog(QWidget *context, QDateTime initial, QString confirmLabel,
                                                         QString title, std::optional<QString> warning) {
    const L l = context ? L::of(context) : L();
    const QTokens &t = context ? QTokens::of(context) : QTokens::forBrand(kitThemeBrand(), false);
    const QDateTime now = framework::Clock::I().wallNow().toLocalTime();
    const QDateTime start = initial.isValid() && initial.toLocalTime() >= now ? initial.toLocalTime() : now;

    QDialog *dialog = kitDialog(context, title, QStringLiteral("ormail-schedule-dialog"));
    const QString ink = cssColor(t.ink);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(10);
    auto *head = new QLabel(title);
    head->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink));
    layout->addWidget(head);
    auto *label = new QLabel(l.t("sch_datetime"));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5px; font-weight: 600;").arg(cssColor(t.muted)));
    layout->addWidget(label);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("ormail-schedule-date"));
    calendar->setDateRange(now.date(), now.date().addDays(365));
    calendar->setSelectedDate(start.date());
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar);
    auto *time = new QTimeEdit(QTime(start.time().hour(), start.time().minute()));
    time->setObjectName(QStringLiteral("ormail-schedule-time"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    layout->addWidget(time, 0, Qt::AlignLeft);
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

    // The pick outlives the dialog, which deletes itself when it closes.
    auto chosen = std::make_shared<std::optional<QDateTime>>();
    QPointer<QWidget> where(context);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, calendar, time, chosen, where, l] {
        const QTime hm(time->time().hour(), time->time().minute());
        const QDateTime picked(calendar->selectedDate(), hm, Qt::LocalTime);
        if (picked < framework::Clock::I().wallNow().toLocalTime().addSecs(kScheduleLeadSeconds)) {
            toast(where ? where.data() : dialog, l.t("sch_future"), std::nullopt, true);
            return;
        }
        *chosen = picked;
        dialog->accept();
    });
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    co_return *chosen;
}

} // namespace ormail_kit
