/*
 * Fetches the mailbox's plan data and shows one of four views: a busy ring, an error with retry, a
 * "no plan" page, or the storage and sending cards. refresh() sets the state (loading_, reply_,
 * error_) and rebuild() turns it into a new view that replaces the old one. The constructor starts
 * the first request, but nothing is drawn until localise() has run. The free functions turn
 * loosely typed JSON fields into text and colours, with fallbacks for odd values. The bar button,
 * a wheel pull and the retry lead back to refresh(), whose counter drops overtaken answers.
 */
#include "ormail_kit/src/screens/settings/saas_screens.h"

#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/wheel_pull.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace ormail_kit {

namespace {

// Binary units, 1024 * 1024 * 1024 and 1024 * 1024 bytes, although the texts built from them read
// "GB" and "MB".
constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;

// A number of the reply: a JSON number, or a text holding one; none otherwise.
std::optional<double> numberOf(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

} // namespace

// 1610612736 bytes give "1.5 GB" and 1073741824 give "1 GB". Below that, 5 MiB give "5.0 MB" and
// 10 MiB "10 MB". The unit is chosen before rounding, so one byte less than 1 GiB reads "1024 MB".
QString saasMb(const Json &bytes) {
    double b = numberOf(bytes).value_or(0.0);
    if (!std::isfinite(b) || b < 0) b = 0;
    if (b >= kGiB) {
        QString gb = oneDecimal(b / kGiB);
        if (gb.endsWith(QLatin1String(".0"))) gb.chop(2);
        return gb + QStringLiteral(" GB");
    }
    const double mb = b / kMiB;
    return (b < 10 * kMiB ? oneDecimal(mb) : QString::number(mb, 'f', 0)) + QStringLiteral(" MB");
}

QString saasPlanName(const Json &reply, const QString &lang) {
    const Json &plan = member(reply, "plan");
    const Json &names = member(plan, "name");
    // When `lang` is "en" the same lookup simply runs twice. An empty name counts as missing and
    // falls through to the next choice.
    for (const QString &code : {lang, QStringLiteral("en")}) {
        const QString name = _s(member(names, code.toUtf8().constData()));
        if (!name.isEmpty()) return name;
    }
    return _s(member(plan, "label"));
}

QColor saasLevelColor(const QString &level, const QColor &accent) {
    if (level == QLatin1String("full") || level == QLatin1String("critical")) return QColor(0xD9, 0x30, 0x25);
    if (level == QLatin1String("warn")) return QColor(0xF2, 0x99, 0x00);
    return accent;
}

// Unknown levels become empty here, so planView shows no notice for them and saasLevelColor falls
// back to the accent.
QString saasWarningLevel(const Json &quota) {
    const Json &level = member(quota, "level");
    const QString text = level.is_string() ? _s(level) : QString();
    if (text == QLatin1String("warn") || text == QLatin1String("critical") || text == QLatin1String("full")) return text;
    return {};
}

QString saasPctText(const Json &quota) {
    const Json &pct = member(quota, "pct");
    if (pct.is_null()) return QStringLiteral("0");
    // A float is printed with up to six significant digits: 80.0 becomes "80" and 33.3333333
    // becomes "33.3333". Integers and texts go through _s instead.
    if (pct.is_number_float()) {
        const double d = pct.get<double>();
        return std::isfinite(d) ? QString::number(d) : QStringLiteral("0");
    }
    return _s(pct);
}

namespace {

// The storage bar: `fraction` of it (clamped to 0..1) in `colour`.
class QuotaBar : public QWidget {
public:
    // std::clamp passes a NaN through unchanged, so the caller has to hand in a finite number.
    QuotaBar(double fraction, QColor colour) : fraction_(std::clamp(fraction, 0.0, 1.0)), colour_(colour) {
        setObjectName(QStringLiteral("saas_quota_bar"));
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QTokens::of(this).line);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        // Without this return the minimum width below would paint a 10-pixel dot for an empty
        // mailbox.
        if (fraction_ <= 0) return;
        p.setBrush(colour_);
        // At least 10 pixels, twice the corner radius, so a tiny share keeps its round ends: at a
        // width of 300, 0.01 would be 3 pixels and is drawn as 10, while 0.5 is drawn as 150.
        p.drawRoundedRect(QRectF(0, 0, std::max(10.0, width() * fraction_), height()), 5, 5);
    }

private:
    double fraction_;
    QColor colour_;
};

// A rounded, bordered block with an accent icon and a bold title over its children.
QWidget *planCard(const QString &icon, const QString &title, QList<QWidget *> children) {
    // The card takes over `children` through its layout, but has no parent itself until the caller
    // adds it to one.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("saas-card"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border on the card; without it the labels and the bar inside would
    // get one too.
    box->setStyleSheet(QStringLiteral("#saas-card { border: 1px solid #DADCE0; border-radius: 12px; }"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(14, 12, 14, 14);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new QIcon(icon, 18, QColor(0x0D, 0x6E, 0xFD)));
    head->addWidget(settings_rows::plainLabel(title, QStringLiteral("saas-card-title"), QStringLiteral("font-size: 15px; font-weight: 700;")), 1);
    col->addLayout(head);
    for (QWidget *c : children) col->addWidget(c);
    return box;
}

// The list scrolls; a pull past its top with the wheel refreshes.
class PullArea : public QScrollArea {
public:
    explicit PullArea(std::function<void()> onPull) : onPull_(std::move(onPull)) {}

protected:
    void wheelEvent(QWheelEvent *e) override {
        // onPull_ may start refresh(), whose first part runs at once and discards this very area.
        // The call to the base class below still works because discard() deletes later, not
        // immediately.
        if (pull_.pulled(verticalScrollBar(), e)) onPull_();
        QScrollArea::wheelEvent(e);
    }

private:
    std::function<void()> onPull_;
    WheelPull pull_{360};
};

} // namespace

MailboxPlanScreen::MailboxPlanScreen(QWidget *parent) : KitPage(QStringLiteral("ormail-plan"), QString(), parent) {
    auto *again = new QIconButton(QStringLiteral("refresh"), [this] { framework::detach(refresh(), QStringLiteral("mail plan")); });
    again->setObjectName(QStringLiteral("saas-refresh"));
    // Set before localise() can run, since rebuild() uses refresh_ without a null check.
    refresh_ = again;
    addBarAction(again);
    // The task runs up to its first wait right here. Its rebuild() returns early because
    // localised_ is still false.
    framework::detach(refresh(), QStringLiteral("mail plan"));
}

void MailboxPlanScreen::localise(const L &l) {
    setTitle(l.t("saas_storage_title"));
    // Must precede rebuild(), which does nothing while the flag is false. A reply that came
    // earlier is shown now from the stored state, without a new request.
    localised_ = true;
    rebuild();
}

QCoro::Task<void> MailboxPlanScreen::refresh() {
    QPointer<MailboxPlanScreen> self(this);
    // Numbers the request. If call 1 is still waiting when call 2 starts, request_ is 2 and the
    // answer to call 1 is dropped on arrival, be it a reply or an exception.
    const int mine = ++request_;
    loading_ = true;
    // Clearing both results keeps an old reply or error from surviving into the outcome of the new
    // request.
    reply_.reset();
    error_ = nullptr;
    rebuild();
    try {
        auto asking = saasMailboxInfo();
        Json reply = co_await std::move(asking);
        // The page may have been deleted during the wait, so `self` is tested before request_ is
        // read through it.
        if (!self || mine != self->request_) co_return;
        reply_ = std::move(reply);
    } catch (...) {
        if (!self || mine != self->request_) co_return;
        error_ = std::current_exception();
    }
    loading_ = false;
    rebuild();
}

void MailboxPlanScreen::rebuild() {
    if (!localised_) return;
    const L l = L::of(this);
    QWidget *next = nullptr;
    // False as well while there is no reply, so reply_ is dereferenced only when it holds one.
    const bool plan = reply_ && _b(member(*reply_, "saas"));
    // The bar button accompanies the plan view; the error view brings its own retry.
    refresh_->setVisible(!loading_ && plan);
    if (loading_) {
        next = new QWidget;
        next->setObjectName(QStringLiteral("saas-loading"));
        auto *col = new QVBoxLayout(next);
        col->addStretch(1);
        col->addWidget(new QBusyRing, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (error_) {
        QPointer<MailboxPlanScreen> self(this);
        next = new QError(error_, [self] {
            if (self) framework::detach(self->refresh(), QStringLiteral("mail plan"));
        });
    } else if (!plan) {
        next = new QEmpty(QStringLiteral("info"), l.t("saas_not_saas"), l.t("saas_not_saas_sub"));
        next->setObjectName(QStringLiteral("saas-not-saas"));
    } else {
        next = planView(l);
    }
    // The old view may be the sender of the click that led here, so it is taken out of the layout
    // and discarded rather than deleted directly.
    if (shown_) {
        body()->removeWidget(shown_);
        settings_rows::discard(shown_);
    }
    shown_ = next;
    body()->addWidget(shown_, 1);
}

QWidget *MailboxPlanScreen::planView(const L &l) {
    // Requires a filled reply_, which rebuild() has checked. The references below point into it
    // and are used up before this method returns; the lambda kept by the scroll area captures none
    // of them.
    const Json &r = *reply_;
    const Json &quota = member(r, "quota");
    const QString level = saasWarningLevel(quota);
    const QString pct = saasPctText(quota);
    QPointer<MailboxPlanScreen> self(this);
    auto *scroll = new PullArea([self] {
        // refresh() sets loading_ before its first wait, so a second pull in the same turn starts
        // no further request.
        if (self && !self->loading_) framework::detach(self->refresh(), QStringLiteral("mail plan"));
    });
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(14);
    // "full" has its own text; "warn" and "critical" share the one that names the percentage.
    if (!level.isEmpty()) {
        const QString text = level == QLatin1String("full") ? l.t("saas_level_full_store")
                                                            : l.t("saas_level_warn_store", {{QStringLiteral("pct"), pct}});
        auto *notice = settings_rows::plainLabel(text, QStringLiteral("saas-notice"),
                                 QStringLiteral("background: #FDECEA; color: #B3261E; border-radius: 10px; padding: 10px 12px; "
                                                "font-size: 13px;"));
        col->addWidget(notice);
    }
    auto *planLine = settings_rows::plainLabel(l.t("saas_f_plan") + QStringLiteral(": ") + saasPlanName(r, SaasApi::lang()),
                               QStringLiteral("saas-plan"), QStringLiteral("font-size: 14px; font-weight: 600;"));
    // 87.5, as a number or a text, gives 0.875. With 120 the bar is clamped to full while the
    // label still reads 120%.
    const double fraction = numberOf(member(quota, "pct")).value_or(0.0) / 100.0;
    auto *bar = new QuotaBar(std::isfinite(fraction) ? fraction : 0.0, saasLevelColor(level, QTokens::of(this).accent));
    bar->setProperty("levelColor", saasLevelColor(level, QTokens::of(this).accent));
    auto *used = settings_rows::plainLabel(saasMb(member(quota, "used")) + QStringLiteral(" / ") + saasMb(member(quota, "limit")) +
                               QStringLiteral(" (") + pct + QStringLiteral("%)"),
                           QStringLiteral("saas-used"), QStringLiteral("font-size: 13px;"));
    auto *rules = settings_rows::plainLabel(l.t("saas_full_rules"), QStringLiteral("saas-rules"), QStringLiteral("font-size: 12px; color: #5F6368;"));
    col->addWidget(planCard(QStringLiteral("mail"), _s(member(r, "email")), {planLine, bar, used, rules}));
    const Json &limits = member(r, "sendLimit");
    // A missing, non-object or empty sendLimit leaves the whole sending card out.
    if (limits.is_object() && !limits.empty()) {
        auto v = [&limits](const char *k) { return _s(member(limits, k)); };
        auto *perLine = settings_rows::plainLabel(l.t("saas_limits_val", {{QStringLiteral("h"), v("perHour")}, {QStringLiteral("d"), v("perDay")}}),
                                  QStringLiteral("saas-limits"), QStringLiteral("font-size: 13px;"));
        auto *usedLine =
            settings_rows::plainLabel(l.t("saas_limits_used", {{QStringLiteral("h"), v("usedHour")}, {QStringLiteral("d"), v("usedDay")}}),
                      QStringLiteral("saas-limits-used"), QStringLiteral("font-size: 12px; color: #5F6368;"));
        col->addWidget(planCard(QStringLiteral("send"), l.t("saas_limits"), {perLine, usedLine}));
    }
    col->addWidget(settings_rows::plainLabel(l.t("saas_storage_admin", {{QStringLiteral("company"), _s(member(r, "company"))}}),
                             QStringLiteral("saas-admin"), QStringLiteral("font-size: 12px; color: #5F6368;")));
    col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

} // namespace ormail_kit
