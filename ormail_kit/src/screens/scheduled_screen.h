#pragma once
// The mails waiting on the service to go out at a set time, as cards: the
// time, the subject with its attachment count, the recipients and the
// preview, and Cancel send, Reschedule and Send now. The drawer pushes it.
// The bar's refresh, a pull past the top (the wheel at the top) and F5
// reload the list.
//
// Children for widget tests: "ormail-scheduled-refresh", "ormail-scheduled-list",
// cards "ormail-scheduled-card-<id>" holding "ormail-scheduled-when",
// "ormail-scheduled-subject", "ormail-scheduled-attach", "ormail-scheduled-to",
// "ormail-scheduled-busy", "ormail-scheduled-cancel", "ormail-scheduled-reschedule",
// "ormail-scheduled-send".

#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/scheduled_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace ormail_kit {

class ScheduledScreen : public KitPage {
    Q_OBJECT
public:
    static constexpr int kPullToRefresh = 240;  // wheel units past the top

    explicit ScheduledScreen(QWidget *parent = nullptr);
    ScheduledController &controller() { return *c_; }

protected:
    void localise(const L &l) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    QWidget *card(const ScheduledSend &s);
    static QCoro::Task<void> _reschedule(QPointer<ScheduledScreen> self, ScheduledSend s);
    static QCoro::Task<void> _cancel(QPointer<ScheduledScreen> self, ScheduledSend s);

    ScheduledController *c_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *column_ = nullptr;
    int pull_ = 0;
    bool ready_ = false;
    bool renderQueued_ = false;
};

} // namespace ormail_kit
