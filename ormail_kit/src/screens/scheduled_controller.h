#pragma once
// The state of the scheduled-mail list and its three operations: send one
// now, move it to another time, cancel it. The screen draws it and forwards
// the user's choices (the dialogs are the screen's); tests drive it without
// a window.
//
// Each card is busy on its own: an operation disables only the card it runs
// on, and the card comes back only when that operation ends, whatever ends
// on other cards meanwhile. Loads are tagged, so only the newest one fills
// the list.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <exception>
#include <optional>
#include <set>
#include <vector>

namespace ormail_kit {

class ScheduledController : public QObject {
    Q_OBJECT
public:
    explicit ScheduledController(QObject *parent = nullptr);
    // The language of the toasts.
    void setTexts(L texts) { texts_ = std::move(texts); }

    // None until the first load succeeds.
    const std::optional<std::vector<ScheduledSend>> &items() const { return items_; }
    std::exception_ptr error() const { return error_; }
    bool busy(const QString &id) const { return busy_.count(id) > 0; }

    QCoro::Task<void> load();
    // Each toasts its outcome and reloads after a success; only sending now bumps AppState.
    QCoro::Task<void> sendNow(QString id);
    QCoro::Task<void> reschedule(QString id, QDateTime when);
    QCoro::Task<void> cancel(QString id);

signals:
    void changed();
    void toastRequested(const QString &text, bool error);

private:
    enum class Op { sendNow, reschedule, cancel };
    QCoro::Task<void> run(Op op, QString id, QDateTime when);

    MailApi api_;
    L texts_;
    std::optional<std::vector<ScheduledSend>> items_;
    std::exception_ptr error_;
    std::set<QString> busy_;
    quint64 loadGen_ = 0;
};

} // namespace ormail_kit
