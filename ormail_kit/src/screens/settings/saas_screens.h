#pragma once
// The "Plan and storage" page: the mailbox's storage use against its quota,
// its sending limits with their use and who manages the plan, from
// "saas/me". It shows what the service reports; the warning level is the
// service's. A request that fails shows the error view with its retry (a
// failure is not a mailbox without a plan); a reply that says the mailbox
// has no plan shows that.
//
// Children for widget tests: "saas-loading", "ormail-retry" (the error
// view), "saas-not-saas", "saas-notice", "saas_quota_bar", "saas-used",
// "saas-plan", "saas-limits", "saas-limits-used", "saas-admin", and the
// bar's "saas-refresh".

#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QColor>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QScrollArea;

namespace ormail_kit {

// Sizes of the storage page: from 1 GiB in GB with one decimal (".0"
// dropped), below in MB with one decimal under 10 MiB. None, negative or
// not a number counts as 0.
QString saasMb(const Json &bytes);
// The plan's name in `lang`, else in English, else its label, else empty.
QString saasPlanName(const Json &reply, const QString &lang);
// Red for "full" and "critical", amber for "warn", else `accent`.
QColor saasLevelColor(const QString &level, const QColor &accent);
// "warn", "critical" or "full"; empty for any other level.
QString saasWarningLevel(const Json &quota);
// The quota's pct as the service wrote it ("0" when missing).
QString saasPctText(const Json &quota);

class MailboxPlanScreen : public KitPage {
    Q_OBJECT
public:
    explicit MailboxPlanScreen(QWidget *parent = nullptr);

    // Asks "saas/me" again (the refresh of the page and the error view's retry).
    QCoro::Task<void> refresh();
    bool loading() const { return loading_; }

protected:
    void localise(const L &l) override;

private:
    void rebuild();
    QWidget *planView(const L &l);

    int request_ = 0;
    bool loading_ = true;
    std::optional<Json> reply_;
    std::exception_ptr error_;
    QWidget *shown_ = nullptr;
    QWidget *refresh_ = nullptr;
    bool localised_ = false;
};

} // namespace ormail_kit
