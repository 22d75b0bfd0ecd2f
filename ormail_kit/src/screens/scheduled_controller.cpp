/*
 * Loads the scheduled mails and runs the three operations on them through one shared path, run():
 * mark the card busy, call the service, toast, reload, release the card. Each step that alters the
 * state is announced by changed(), and a failed request ends as a toast or in error_ instead of
 * reaching the caller.
 */
#include "ormail_kit/src/screens/scheduled_controller.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/schedule_dialog.h"

#include <QPointer>

namespace ormail_kit {

ScheduledController::ScheduledController(QObject *parent) : QObject(parent), api_(AppState::I()) {}

QCoro::Task<void> ScheduledController::load() {
    QPointer<ScheduledController> self(this);
    // With loads 1 and 2 under way, the end of load 1 finds loadGen_ at 2 and is dropped, be it a
    // list or an error.
    const quint64 gen = ++loadGen_;
    error_ = nullptr;
    emit changed();
    try {
        std::vector<ScheduledSend> items = co_await api_.scheduled();
        if (!self || gen != loadGen_) co_return;  // a newer load owns the list
        items_ = std::move(items);
    } catch (...) {
        if (!self || gen != loadGen_) co_return;
        error_ = std::current_exception();
    }
    emit changed();
}

QCoro::Task<void> ScheduledController::sendNow(QString id) { return run(Op::sendNow, std::move(id), {}); }

QCoro::Task<void> ScheduledController::reschedule(QString id, QDateTime when) {
    return run(Op::reschedule, std::move(id), std::move(when));
}

QCoro::Task<void> ScheduledController::cancel(QString id) { return run(Op::cancel, std::move(id), {}); }

QCoro::Task<void> ScheduledController::run(Op op, QString id, QDateTime when) {
    QPointer<ScheduledController> self(this);
    busy_.insert(id);
    emit changed();
    try {
        if (op == Op::sendNow) co_await api_.sendScheduledNow(id);
        else if (op == Op::reschedule) co_await api_.rescheduleScheduled(id, when);
        else co_await api_.cancelScheduled(id);
        if (!self) co_return;
        if (op == Op::sendNow) {
            emit toastRequested(texts_.t("toast_sent"), false);
            AppState::I().bump();
        } else if (op == Op::reschedule) {
            emit toastRequested(texts_.t("app_sch_resched_ok", {{QStringLiteral("when"), fmtWhen(texts_, when)}}), false);
        } else {
            emit toastRequested(texts_.t("app_sch_canceled"), false);
        }
        // load() keeps a failed request in its own error_, so the catch below does not toast it;
        // the card stays busy until the reload has ended.
        co_await load();
    } catch (...) {
        if (self) emit toastRequested(errText(texts_, std::current_exception()), true);
    }
    if (!self) co_return;
    busy_.erase(id);
    emit changed();
}

} // namespace ormail_kit
