/*
 * Builds the contents of the settings tabs, each a column of widgets put in ahead of the page's
 * closing stretch, with hostlessTab choosing the tab by its key. Work that has to wait, such as a
 * language switch, a quota answer or a sign-out, runs as a detached coroutine started from a
 * constructor or a tap. A tab can be destroyed during such a wait, so the coroutines hold a
 * QPointer to their widget and test it before touching members again. The SettingsCtl is held
 * weakly too and may be null.
 */
#include "ormail_kit/src/screens/settings/hostless_tabs.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/delete_account_screen.h"
#include "ormail_kit/src/screens/settings/hostless_devices.h"
#include "ormail_kit/src/screens/settings/hostless_password.h"
#include "ormail_kit/src/screens/settings/saas_screens.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"

#include "orvane_lang_picker/list.h"
#include "orvane_push_kit/settings_screen.h"
#include "orvane_whats_new/orvane_whats_new_screen.h"
#include "orvane_whats_new/whats_new_strings.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace ormail_kit {

namespace rows = settings_rows;

namespace {

// The tap handler receives the row itself, which gives rows::open a widget to start from without
// the handler capturing the tab. The row is also the connection's context object, so the handler
// goes away with it.
rows::NavRow *hostlessNavRow(const QString &name, const char *icon, const QString &title, const QString &subtitle,
                     std::function<void(QWidget *)> onTap, bool danger = false) {
    auto *row = new rows::NavRow(QString::fromLatin1(icon), title, subtitle, {}, danger);
    row->setObjectName(name);
    QObject::connect(row, &QPushButton::clicked, row, [row, onTap] {
        if (onTap) onTap(row);
    });
    return row;
}

// Puts `w` at the end of the tab's column, above the page's closing stretch.
void appendToTab(orvane_settings::OrvaneSettingsPage *page, QWidget *w) { page->column()->insertWidget(page->column()->count() - 1, w); }
void spaceInTab(orvane_settings::OrvaneSettingsPage *page, int px) { page->column()->insertSpacing(page->column()->count() - 1, px); }

// The page `w` stands on (the settings screen), else `w` itself: a tab is
// built again whenever the settings change, the page stays.
QWidget *settingsPageOf(QWidget *w) {
    for (QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<KitPage *>(p)) return p;
    return w;
}

} // namespace

// ---- Language

const QStringList &LanguageTab::codes() {
    static const QStringList all{QStringLiteral("system"), QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"),
                                 QStringLiteral("fil"),    QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};
    return all;
}

// The interface offers more languages than this maps to: zh, vi and es all give "en". "system"
// would give "en" as well, but _pick returns before it asks.
QString LanguageTab::accountLanguageOf(const QString &code) {
    if (code == QLatin1String("pt")) return QStringLiteral("pt-BR");
    if (code == QLatin1String("ja") || code == QLatin1String("fil")) return code;
    return QStringLiteral("en");
}

// Without a stored interface language the selection starts on "system", the same code _pick later
// turns back into no language at all.
LanguageTab::LanguageTab(QPointer<SettingsCtl> ctl, const L &l, QWidget *parent)
    : orvane_settings::OrvaneSettingsPage({}, std::nullopt, parent), ctl_(std::move(ctl)),
      _v(AppState::I().language().value_or(QStringLiteral("system"))) {
    setObjectName(QStringLiteral("settings-language"));
    QHash<QString, QString> labels;
    labels.insert(QStringLiteral("system"), l.t("app_lang_system"));
    for (const auto &[code, name] : L::names()) labels.insert(code, name);
    orvane_lang_picker::OrvaneLangList::Options options;
    options.selected = _v;
    options.codes = codes();
    options.labels = labels;
    options.flagSize = 26;
    options.autofocusSelected = false;
    QPointer<LanguageTab> self(this);
    // The list hands over a reference, while _pick takes its code by value: the coroutine needs
    // its own copy to use after its first wait.
    options.onPick = [self](const QString &code) {
        if (self) framework::detach(self->_pick(code), QStringLiteral("mail language"));
    };
    list_ = new orvane_lang_picker::OrvaneLangList(options);
    appendToTab(this, list_);
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 4, 16, 0);
    col->setSpacing(0);
    col->addWidget(rows::hint(l.t("app_lang_auto_hint"), 12));
    // Mixing the settings with nullopt makes the conditional yield a temporary optional, which the
    // const reference keeps alive to the end of the constructor. It is empty when the controller
    // is gone or has nothing loaded, and the device hint is then shown. The account hint appears
    // under the same flag that lets _pick save the language to the account.
    const auto &s = ctl_ ? ctl_->settings() : std::nullopt;
    QWidget *second = rows::hint(l.t(s && s->canSwitchInterfaceLanguage ? "app_lang_account_hint" : "app_lang_device_hint"), 8);
    second->setObjectName(QStringLiteral("settings-lang-hint"));
    col->addWidget(second);
    appendToTab(this, box);
}

QCoro::Task<void> LanguageTab::_pick(QString code) {
    // Picking the current code again does nothing. Since _v changes before the first wait, this
    // also stops a repeated pick while the switch is still running.
    if (code == _v) co_return;
    QPointer<LanguageTab> self(this);
    _v = code;
    list_->setSelected(code);
    const bool system = code == QLatin1String("system");
    auto switching = AppState::I().setLanguage(system ? std::nullopt : std::optional<QString>(code));
    co_await std::move(switching);
    // `self` has to be tested first, because ctl_ is a member and the tab may be gone after the
    // wait. "system" ends here: it changes the interface only and leaves the account's language as
    // it was.
    if (!self || system || !ctl_ || !ctl_->settings() || !ctl_->settings()->canSwitchInterfaceLanguage) co_return;
    const QString account = accountLanguageOf(code);
    // Different picks can share one account language, so going from zh to vi gives "en" both times
    // and needs no second save.
    if (account == ctl_->settings()->language) co_return;
    // Looked up before the save, because a settings change rebuilds the tab. After the save only
    // locals of the coroutine are used, and a failure is reported on the page that outlives the
    // tab.
    QPointer<QWidget> page(settingsPageOf(this));
    auto saving = ctl_->save(Json{{"language", account.toStdString()}});
    const SaveOutcome outcome = co_await std::move(saving);
    if (!outcome.ok() && page) toast(page, errText(page, outcome.failure), {}, true);
}

// ---- Notifications

NotifyRow::NotifyRow(const L &l, QWidget *parent) : QWidget(parent), l_(l), on_(Notifications::instance().enabled()) {
    setObjectName(QStringLiteral("settings-notify"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// One to three sentences joined by spaces: the fixed explanation, then the denied note, then the
// note that push is unavailable. The last two are independent and can appear together.
QString NotifyRow::description(const L &l) const {
    QStringList parts{l.t("app_push_sub")};
    if (denied_) parts << l.t("app_push_denied");
    if (!AppState::I().pushEnabled()) parts << l.t("app_push_unavailable");
    return parts.join(QLatin1Char(' '));
}

// Replaces the whole switch row so that its state, description and enabled flag come from the
// members. The first call in _set happens while the old row is still reporting its toggle, since a
// QCoro task runs at once up to its first wait; a plain delete here would destroy a widget in use.
void NotifyRow::rebuild() {
    const L &l = l_;
    if (row_) {
        layout()->removeWidget(row_);
        rows::discard(row_);
    }
    QPointer<NotifyRow> self(this);
    row_ = new rows::SwitchRow(on_, l.t("app_push"), description(l), [self](bool wanted) {
        if (self && !self->busy_) framework::detach(self->_set(wanted), QStringLiteral("mail notifications"));
    });
    row_->setObjectName(QStringLiteral("settings-notify-row"));
    row_->toggle()->setEnabled(!busy_);
    layout()->addWidget(row_);
}

QCoro::Task<void> NotifyRow::_set(bool wanted) {
    // Repeats the test made in the row's callback, because _set is public and can be called
    // directly.
    if (busy_) co_return;
    QPointer<NotifyRow> self(this);
    busy_ = true;
    rebuild();
    auto setting = Notifications::instance().setEnabled(wanted);
    const bool result = co_await std::move(setting);
    if (!self) co_return;
    // The switch shows the state that was reached, not the one asked for. Asking for on and
    // getting off sets the denied note; asking for off gives wanted = false, so the note is
    // cleared even if an earlier attempt had set it.
    on_ = result;
    denied_ = wanted && !result;
    busy_ = false;
    rebuild();
}

NotificationsTab::NotificationsTab(const L &l, QWidget *parent)
    : orvane_settings::OrvaneSettingsPage({}, std::nullopt, parent), saas_(SaasApi::instance().token().has_value()) {
    setObjectName(QStringLiteral("settings-notifications"));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 8, 16, 8);
    col->addWidget(new NotifyRow(l));
    appendToTab(this, box);
    // The row is created hidden and kept in its place in the column, so a token found later only
    // has to make it visible. The backend and the language are taken at the tap, not when the tab
    // is built.
    saasRow_ = hostlessNavRow(QStringLiteral("settings-nav-saas"), "info", l.t("app_push_saas"), l.t("app_push_saas_sub"), [](QWidget *from) {
        auto backend = std::make_shared<OrmailSaasPushBackend>();
        rows::open(from, new orvane_push_kit::OrvaneNotificationSettingsScreen(backend, SaasApi::lang()));
    });
    saasRow_->setVisible(false);
    appendToTab(this, saasRow_);
    if (saas_) showSaasRow();
    // Started last, since the coroutine begins running inside this call and may need saasRow_ to
    // exist already.
    framework::detach(readToken(), QStringLiteral("mail customer-area token"));
}

// Loads the token and shows the row if there is one. It never hides the row or resets saas_, and a
// failed load leaves both as the constructor set them. The catch branch touches no member, so it
// needs no test of `self`.
QCoro::Task<void> NotificationsTab::readToken() {
    QPointer<NotificationsTab> self(this);
    try {
        auto reading = SaasApi::instance().load();
        co_await std::move(reading);
    } catch (...) {
        co_return;  // what is shown stays
    }
    if (!self) co_return;
    // Once shown the row stays while the tab is shown.
    if (SaasApi::instance().token()) {
        saas_ = true;
        showSaasRow();
    }
}

void NotificationsTab::showSaasRow() {
    if (saasRow_) saasRow_->setVisible(true);
}

// ---- the storage box

QuotaBox::View QuotaBox::viewOf(const Json &reply, const QColor &accent, const L &l) {
    View v;
    const Json &q = member(reply, "quota");
    // Reads a count leniently: a fractional number is cut to its whole part (1536.9 gives 1536),
    // and anything that is not a number counts as 0.
    auto whole = [&q](const char *key) -> qint64 {
        const Json &n = member(q, key);
        if (n.is_number_integer()) return n.get<qint64>();
        if (n.is_number()) return qint64(n.get<double>());
        return 0;
    };
    const qint64 used = q.is_object() ? whole("used") : 0;
    const qint64 limit = q.is_object() ? whole("limit") : 0;
    // A missing quota object, a JSON true in "unlimited" (not 1 or a string) or a limit below 1
    // all mean unlimited. The last case also keeps the division below from dividing by zero.
    v.unlimited = !q.is_object() || member(q, "unlimited") == Json(true) || limit < 1;
    v.ratio = v.unlimited ? 0.0 : std::clamp(double(used) / double(limit), 0.0, 1.0);
    // Both thresholds are exclusive: 800 of 1000 gives 0.8 and amber, 900 of 1000 is still amber,
    // 950 is red, and exactly 750 keeps the accent. Use beyond the limit is clamped to 1.0; an
    // unlimited box has ratio 0 and so the accent.
    v.colour = v.ratio > 0.9 ? QColor::fromRgba(rows::kRed) : v.ratio > 0.75 ? QColor::fromRgba(kAmber) : accent;
    v.text = v.unlimited ? humanBytes(used) + l.t("quota_used") + QStringLiteral(" · ") + l.t("app_quota_unlimited")
                         : humanBytes(used) + l.t("quota_of") + humanBytes(limit) + l.t("quota_used");
    return v;
}

QuotaBox::QuotaBox(MailApi api, QWidget *parent) : QPushButton(parent), api_(api) {
    setObjectName(QStringLiteral("quota_box"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    // Left without text here; rebuild fills it in once the box is visible.
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("quota-title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    col->addWidget(title);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("quota-bar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->hide();
    col->addWidget(bar_);
    state_ = rows::plainLabel(QString(), QStringLiteral("quota-text"), QStringLiteral("font-size: 13px;"));
    col->addWidget(state_);
    connect(this, &QPushButton::clicked, this, [this] { rows::open(this, new MailboxPlanScreen); });
    framework::detach(load(), QStringLiteral("mail quota"));
}

// Runs once, from the constructor, and ends with either reply_ or error_ set, which is what ends
// the pending state. The api is copied into the coroutine so that the request does not lean on a
// member of a box that may be destroyed meanwhile.
QCoro::Task<void> QuotaBox::load() {
    QPointer<QuotaBox> self(this);
    MailApi api = api_;
    try {
        auto asking = api.quota();
        Json reply = co_await std::move(asking);
        if (!self) co_return;
        reply_ = std::move(reply);
    } catch (...) {
        if (!self) co_return;
        error_ = std::current_exception();
    }
    rebuild();
}

// Qt marks the widget visible before sending this event, so the rebuild passes its own visibility
// test. An answer that arrived while the box was hidden is drawn here.
void QuotaBox::showEvent(QShowEvent *e) {
    QPushButton::showEvent(e);
    rebuild();
}

void QuotaBox::rebuild() {
    if (!isVisible()) return;  // shown again on its next show
    const L l = L::of(this);
    findChild<QLabel *>(QStringLiteral("quota-title"))->setText(l.t("quota_title"));
    if (!reply_ && !error_) {
        state_->setText(l.t("loading"));
        bar_->hide();
        return;
    }
    if (error_) {
        state_->setText(errText(this, error_));
        bar_->hide();
        return;
    }
    // The fixed blue serves when the theme lookup throws, so the box can still be drawn without a
    // theme.
    QColor accent(0x0D6EFD);
    try {
        accent = QTokens::of(this).accent;
    } catch (...) {
    }
    view_ = viewOf(*reply_, accent, l);
    state_->setText(view_->text);
    // A range of 0 to 0 is Qt's busy indicator, used here because there is no share to show.
    // Otherwise the ratio is scaled to thousandths, so 0.8 becomes 800.
    if (view_->unlimited) bar_->setRange(0, 0);
    else {
        bar_->setRange(0, 1000);
        bar_->setValue(int(std::lround(view_->ratio * 1000)));
    }
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: #E8EAED; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                            .arg(view_->colour.name()));
    bar_->show();
}

// Does not call the base class, so no standard button frame is drawn; the labels and the bar are
// child widgets and paint themselves. The half-pixel inset keeps the 1px outline inside the
// widget.
void QuotaBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor panel(0xF6, 0xF7, 0xF9), line(0xDA, 0xDC, 0xE0);
    try {
        const QTokens &t = QTokens::of(this);
        panel = t.soft;
        line = t.line;
    } catch (...) {
    }
    p.setPen(QPen(line, 1));
    p.setBrush(underMouse() ? panel.darker(103) : panel);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- Account & privacy

PrivacyTab::PrivacyTab(QPointer<SettingsCtl> ctl, bool free, const L &l, QWidget *parent)
    : orvane_settings::OrvaneSettingsPage({}, std::nullopt, parent) {
    setObjectName(QStringLiteral("settings-privacy"));
    // With `free` set, the password, recovery and storage entries are left out, and the deletion
    // row below takes another subtitle.
    if (!free) {
        appendToTab(this, hostlessNavRow(QStringLiteral("settings-nav-password"), "lock", l.t("pf_change_pw"), l.t("pf_pw_hint"),
                                   [](QWidget *from) { rows::open(from, new PasswordPage); }));
        appendToTab(this, hostlessNavRow(QStringLiteral("settings-nav-recovery"), "lock", l.t("set_tab_recuperacao"), l.t("set_rec_hint"),
                                   [ctl](QWidget *from) {
                                       // Tested at the tap, not when the row is built: the
                                       // controller may have gone since, and RecoveryPage requires
                                       // loaded settings. Otherwise the tap does nothing.
                                       if (ctl && ctl->settings()) rows::open(from, new RecoveryPage(ctl));
                                   }));
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(16, 6, 16, 6);
        col->addWidget(new QuotaBox(ctl ? ctl->api() : MailApi(AppState::I())));
        appendToTab(this, box);
    }
    appendToTab(this, hostlessNavRow(QStringLiteral("settings-nav-devices"), "globe", l.t("app_devices"), l.t("app_devices_sub"),
                               [](QWidget *from) { rows::open(from, new DevicesScreen); }));
    appendToTab(this, hostlessNavRow(QStringLiteral("delete_account"), "trash", l.t("app_delete_account"),
                               l.t(free ? "free_del_sub" : "app_delete_account_sub"),
                               [](QWidget *from) { rows::open(from, new DeleteAccountScreen); }, true));
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(16, 18, 16, 8);
    auto *out = new QPushButton(l.t("acc_logout_ok"));
    out->setObjectName(QStringLiteral("settings-logout"));
    out->setProperty("ormailRole", QStringLiteral("outlined"));
    out->setFixedHeight(44);
    out->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("logout"), 18, QColor::fromRgba(rows::kRed), 2.0))));
    out->setStyleSheet(QStringLiteral("QPushButton { color: #D93025; border: 1px solid #D93025; border-radius: 10px; "
                                      "font-weight: 600; background: transparent; }"));
    connect(out, &QPushButton::clicked, this, [this] { framework::detach(signOut(), QStringLiteral("mail sign-out")); });
    col->addWidget(out);
    appendToTab(this, box);
}

QCoro::Task<void> PrivacyTab::signOut() {
    QPointer<PrivacyTab> self(this);
    const L l = L::of(this);
    auto asking = confirm(this, l.t("acc_logout"), l.t("acc_logout_m"), l.t("acc_logout_ok"), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self) co_return;
    // Found before signing out, while the tab is known to exist. Both pointers are tested
    // afterwards, so if the tab or the navigator disappears during the sign-out, no pages are
    // popped.
    QPointer<framework::Navigator> nav(framework::Navigator::of(this));
    auto leaving = AppState::I().signOut(true);
    co_await std::move(leaving);
    if (self && nav) nav->popToFirst();
}

// ---- About

QString AboutTab::versionLine(const L &l) {
    const AppState &s = AppState::I();
    return s.brand().appName + QStringLiteral(" · ") + l.t("app_version") + QLatin1Char(' ') + s.appVersion() +
           QStringLiteral(" (") + s.buildNumber() + QLatin1Char(')');
}

AboutTab::AboutTab(const L &l, QWidget *parent) : orvane_settings::OrvaneSettingsPage({}, std::nullopt, parent) {
    setObjectName(QStringLiteral("settings-about"));
    // The release-notes row takes its texts from that package's own strings, in the language it
    // resolves, while the version line below uses `l`.
    const orvane_whats_new::WhatsNewStrings s(whatsNew().resolveLanguage());
    appendToTab(this, hostlessNavRow(QStringLiteral("settings-nav-whats-new"), "info", s.t(QStringLiteral("screen")),
                               s.t(QStringLiteral("current"), {{QStringLiteral("v"), AppState::I().appVersion()}}),
                               [](QWidget *from) {
                                   framework::detach(orvane_whats_new::openHistory(whatsNew(), from), QStringLiteral("mail what's new"));
                               }));
    auto *line = rows::plainLabel(versionLine(l), QStringLiteral("settings-version"), QStringLiteral("font-size: 12px; color: #5F6368;"));
    line->setAlignment(Qt::AlignCenter);
    spaceInTab(this, 18);
    appendToTab(this, line);
}

// ---- the tabs

QWidget *hostlessTab(const QString &key, QPointer<SettingsCtl> ctl, bool free, const L &l) {
    if (key == QLatin1String("language")) return new LanguageTab(ctl, l);
    if (key == QLatin1String("notifications")) return new NotificationsTab(l);
    if (key == QLatin1String("account")) return new PrivacyTab(ctl, free, l);
    if (key == QLatin1String("about")) return new AboutTab(l);
    return nullptr;
}

} // namespace ormail_kit
