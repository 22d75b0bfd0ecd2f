#pragma once
// The storage warning at the top of the mail list: it asks the mailbox's
// plan ("saas/me") once and shows a strip only when the service reports the
// level "warn", "critical" or "full"; otherwise, and when the request fails,
// it takes no space. Tapping it opens the plan page.
//
// Children for widget tests: "ormail-quota-banner-text".

#include "ormail_kit/src/core/api_error.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace ormail_kit {

class SaasQuotaBanner : public QWidget {
    Q_OBJECT
public:
    explicit SaasQuotaBanner(QWidget *parent = nullptr);
    // The level shown ("warn", "critical", "full"), empty when hidden.
    QString level() const;
    // The plan's request has ended (answered or failed).
    bool answered() const { return answered_; }

protected:
    void mouseReleaseEvent(class QMouseEvent *) override;

private:
    QCoro::Task<void> fetch();
    void render();

    std::optional<Json> quota_;
    QLabel *text_ = nullptr;
    bool answered_ = false;
};

} // namespace ormail_kit
