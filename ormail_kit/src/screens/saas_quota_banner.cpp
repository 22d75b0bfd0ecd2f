/*
 * Asks once for the mailbox's plan and turns the reply into a coloured strip or into nothing. The
 * constructor hides the widget and starts the request; the reply fills quota_, from which level()
 * derives the warning that render() draws. A reply without "saas" set and a failed request both
 * leave the strip hidden.
 */
#include "ormail_kit/src/screens/saas_quota_banner.h"

#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/settings/saas_screens.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace ormail_kit {

SaasQuotaBanner::SaasQuotaBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ormail-quota-banner"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the colours set in render() would not show.
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("ormail-quota-banner-text"));
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    row->addWidget(text_, 1);
    setCursor(Qt::PointingHandCursor);
    hide();
    framework::detach(fetch(), QStringLiteral("mail storage banner"));
}

QString SaasQuotaBanner::level() const {
    return quota_ ? saasWarningLevel(*quota_) : QString();
}

QCoro::Task<void> SaasQuotaBanner::fetch() {
    QPointer<SaasQuotaBanner> self(this);
    try {
        const Json reply = co_await saasMailboxInfo();
        // The banner can be destroyed during the wait, so no member is touched before this check.
        if (!self) co_return;
        answered_ = true;
        if (!_b(member(reply, "saas"))) co_return;
        const Json &quota = member(reply, "quota");
        quota_ = quota.is_object() ? quota : Json::object();
        render();
    } catch (...) {
        // Hidden, and not asked again.
        if (self) self->answered_ = true;
    }
}

void SaasQuotaBanner::render() {
    const QString shown = level();
    if (shown.isEmpty()) {
        hide();
        return;
    }
    const L l = L::of(this);
    // Only "full" gets the red strip; the other levels share the amber one, whose text carries the
    // percentage.
    const bool full = shown == QLatin1String("full");
    const QString pctText = saasPctText(*quota_);
    text_->setText(full ? l.t("saas_level_full_store") : l.t("saas_level_warn_store", {{QStringLiteral("pct"), pctText}}));
    setStyleSheet(full ? QStringLiteral("#ormail-quota-banner { background: #FDECEA; } QLabel { color: #B3261E; font-size: 13px; }")
                       : QStringLiteral("#ormail-quota-banner { background: #FEF7E0; } QLabel { color: #8A5A00; font-size: 13px; }"));
    show();
}

void SaasQuotaBanner::mouseReleaseEvent(QMouseEvent *e) {
    // A press dragged off the strip and released outside opens nothing.
    if (!rect().contains(e->position().toPoint())) return;
    if (auto *nav = framework::Navigator::of(this))
        framework::detach(nav->pushFor(this, new MailboxPlanScreen), QStringLiteral("mail plan"));
}

} // namespace ormail_kit
