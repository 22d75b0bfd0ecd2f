/*
 * Shows the linked mail accounts as cards and lets the user make one active, unlink one or add
 * another. AccountsPage keeps the last list read from the service and the address being changed,
 * and rebuild() turns that state into widgets, so a change is stored first and drawn after.
 * switchTo() and remove() share one path: mark the address busy, call the service, refresh the
 * app's identity, reload the list, clear the mark. AddAccountPage sends the new account itself and
 * closes with its address, which openAdd() looks up in the fresh list to switch to it.
 */
#include "ormail_kit/src/screens/settings/accounts_page.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormail_kit {

namespace rows = settings_rows;

// ---- the card

QString AccountCard::detailLine(const L &l, const MailAccount &a) {
    // `lastLogin` is in milliseconds since the epoch, so a value below 1 means there is no sign-in
    // to show. The server takes its place then, and with no host either the result is empty and
    // the card leaves the line out.
    if (a.lastLogin < 1) return a.imapHost.isEmpty() ? QString() : l.t("acc_server") + a.imapHost;
    QString line = l.t("acc_last_access") + longDate(l, QDateTime::fromMSecsSinceEpoch(a.lastLogin));
    if (!a.lastIp.isEmpty()) line += QStringLiteral(" · IP ") + a.lastIp;
    return line;
}

// Both actions are optional: an empty function leaves its button out. A busy card shows the ring
// where the buttons would be and ignores both functions. The texts are looked up through `parent`,
// because the card itself is still being built.
AccountCard::AccountCard(const MailAccount &a, bool busy, std::function<void()> onSwitch, std::function<void()> onRemove,
                         QWidget *parent)
    : QWidget(parent), active_(a.active) {
    setObjectName(QStringLiteral("acc-card-") + a.email);
    const L l = L::of(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    const QString title = a.displayName.isEmpty() ? a.email : a.displayName;
    row->addWidget(new QAvatar(title, a.email, 40, {}, {}, a.hasAvatar), 0, Qt::AlignVCenter);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *name = new QLabel(title);
    name->setObjectName(QStringLiteral("acc-title"));
    // The name is account data, so it is shown as typed: with Qt's automatic format a name holding
    // tags would be drawn as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    // An explicit minimum replaces the one QLabel derives from its text, so a long name can shrink
    // with the card instead of forcing the page wider.
    name->setMinimumWidth(40);
    head->addWidget(name, 1);
    if (a.primary) head->addWidget(rows::pill(l.t("acc_profile")));
    col->addLayout(head);
    auto *address = new QLabel(a.email);
    address->setTextFormat(Qt::PlainText);
    address->setStyleSheet(QStringLiteral("font-size: 13px; color: #5F6368;"));
    address->setMinimumWidth(40);
    col->addWidget(address);
    const QString detail = detailLine(l, a);
    if (!detail.isEmpty()) {
        auto *d = new QLabel(detail);
        d->setObjectName(QStringLiteral("acc-detail"));
        d->setTextFormat(Qt::PlainText);
        d->setStyleSheet(QStringLiteral("font-size: 12px; color: #5F6368;"));
        d->setWordWrap(true);  // a long sign-in line must not widen a narrow page
        col->addWidget(d);
    }
    row->addLayout(col, 1);
    // Returning here is what keeps the two buttons off a card whose change is still running.
    if (busy) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("acc-busy"));
        box->setFixedSize(44, 44);
        auto *center = new QVBoxLayout(box);
        center->addWidget(new QBusyRing({}, 18), 0, Qt::AlignCenter);
        row->addWidget(box);
        return;
    }
    if (onSwitch) {
        auto *use = new QIconButton(QStringLiteral("check"), onSwitch, l.t("acc_use_this"), 20, 44);
        use->setObjectName(QStringLiteral("acc-use"));
        row->addWidget(use);
    }
    if (onRemove) {
        auto *rm = new QIconButton(QStringLiteral("trash"), onRemove, l.t("acc_remove_here"), 20, 44, QColor::fromRgba(kDanger));
        rm->setObjectName(QStringLiteral("acc-remove"));
        row->addWidget(rm);
    }
}

// The active account differs by its border and fill. The rectangle is moved in by half a pixel
// because the 1 px pen is centred on the path: on a card 300 wide the edges lie at 0.5 and 299.5,
// so the stroke fills the first and last pixel columns and is not cut off.
void AccountCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QTokens &t = QTokens::of(this);
    p.setPen(QPen(active_ ? t.accent : t.line, 1));
    p.setBrush(active_ ? t.accentWeak : t.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// ---- the page

AccountsPage::AccountsPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent)
    : KitPage(QStringLiteral("settings-accounts"), QString(), parent), ctl_(std::move(ctl)), api_(AppState::I()) {
    // Reading starts before localise() has made the list. Whichever finishes second draws it: an
    // early answer is stored and its rebuild() returns at once, and localise() then draws from
    // what was stored.
    framework::detach(load(), QStringLiteral("mail accounts"));
}

// Builds the fixed frame: the caption, the hint, an empty box for the cards and the add button.
// What depends on the accounts is left to rebuild(), which fills `list_` and sets the button's
// text and state.
void AccountsPage::localise(const L &l) {
    setTitle(l.t("set_tab_contas"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(0);
    auto *head = new QHBoxLayout;
    auto *caption = new QLabel(l.t("set_acc_label"));
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    head->addWidget(caption, 1);
    head->addWidget(rows::pill(l.t("set_acc_upto5")));
    col->addLayout(head);
    col->addWidget(rows::hint(l.t("set_acc_hint")));
    auto *listBox = new QWidget;
    list_ = new QVBoxLayout(listBox);
    list_->setContentsMargins(0, 14, 0, 14);
    list_->setSpacing(10);
    col->addWidget(listBox);
    add_ = new QPushButton;
    add_->setObjectName(QStringLiteral("acc-add"));
    add_->setProperty("ormailRole", QStringLiteral("elevated"));
    add_->setStyleSheet(QStringLiteral("min-height: 48px; max-height: 48px; padding: 0 22px;"));  // its own height
    add_->setFixedHeight(48);
    // The leading `::` picks Qt's own icon class, because this namespace has a QIcon widget of its
    // own.
    add_->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("plus"), 18, Qt::white, 2.0))));
    connect(add_, &QPushButton::clicked, this, [this] { framework::detach(openAdd(), QStringLiteral("mail add account")); });
    col->addWidget(add_);
    col->addStretch(1);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);
    // Set once `list_` and `add_` exist, since rebuild() uses both without a check, and before the
    // call below, which would otherwise return without drawing.
    localised_ = true;
    rebuild();
}

// Draws the page from the stored state and can be called at any time. Without a list it shows the
// error with a retry, or the ring while the first read runs. A list that was read once stays on
// screen when a later read fails, because `error_` is looked at only when there is no list.
void AccountsPage::rebuild() {
    if (!localised_) return;
    const L l = L::of(this);
    rows::clear(list_);
    if (!accounts_) {
        if (error_) list_->addWidget(new QError(error_, [this] { framework::detach(load(), QStringLiteral("mail accounts")); }));
        else list_->addWidget(new QBusyRing, 0, Qt::AlignCenter);
    } else {
        // One change at a time: while one runs no card offers another.
        const bool idle = !busyEmail_;
        // The callbacks check the page before they use it and carry their own copy of the account.
        // A reference into `accounts_` would dangle as soon as load() puts a new list in its
        // place.
        QPointer<AccountsPage> self(this);
        for (const MailAccount &a : *accounts_) {
            std::function<void()> onSwitch, onRemove;
            // The active account has nothing to switch to, so it gets no such button, and
            // unlinking is offered just where the service marks the account as removable.
            if (idle && !a.active)
                onSwitch = [self, a] {
                    if (self) framework::detach(self->switchTo(a), QStringLiteral("mail switch account"));
                };
            if (idle && a.removable)
                onRemove = [self, a] {
                    if (self) framework::detach(self->remove(a), QStringLiteral("mail unlink account"));
                };
            list_->addWidget(new AccountCard(a, busyEmail_ && *busyEmail_ == a.email, onSwitch, onRemove, this));
        }
    }
    const size_t count = accounts_ ? accounts_->size() : 0;
    // With a limit of 5, four accounts leave the button enabled and the fifth disables it and adds
    // the limit to its text. Before a list has arrived the count is 0, so the button is enabled.
    const bool full = count > size_t(kMaxAccounts - 1);
    add_->setEnabled(!full);
    add_->setText(full ? l.t("acc_add") + l.t("acc_limit5") : l.t("acc_add"));
}

// Replaces the stored list, or stores the failure, and redraws. The failure is not thrown on to an
// awaiting caller, so switchTo(), remove() and openAdd() carry on after it with the older list.
QCoro::Task<void> AccountsPage::load() {
    QPointer<AccountsPage> self(this);
    // A copy in the coroutine's own frame: the page and its `api_` may be destroyed while the call
    // is waiting.
    MailApi api = api_;
    try {
        auto reading = api.accounts();
        auto list = co_await std::move(reading);
        // Members may be touched after a wait only when the page still exists, hence this check
        // after the await here and in the handler.
        if (!self) co_return;
        accounts_ = std::move(list);
        error_ = nullptr;
    } catch (...) {
        if (!self) co_return;
        error_ = std::current_exception();
    }
    rebuild();
}

// Takes the account by value, because callers pass an element of a list that load() replaces
// before this is done. A call made while another change runs does nothing.
QCoro::Task<void> AccountsPage::switchTo(MailAccount account) {
    if (busyEmail_) co_return;
    QPointer<AccountsPage> self(this);
    // Set before the first wait, so a second click that arrives while the service is working meets
    // the guard above. The redraw then takes the actions off the cards.
    busyEmail_ = account.email;
    rebuild();
    MailApi api = api_;
    QPointer<SettingsScreen::Ctl> ctl = ctl_;
    try {
        auto switching = api.switchAccount(account.email);
        co_await std::move(switching);
        // The identity is read again only once the switch has succeeded, and bump() and the
        // settings refresh follow that. A throw in one of these steps skips the rest and goes to
        // the error toast. None of them needs this page, so they still run if it is closed
        // meanwhile.
        auto reading = AppState::I().refreshMe();
        co_await std::move(reading);
        AppState::I().bump();
        if (ctl) {
            auto refreshing = ctl->refresh();
            co_await std::move(refreshing);
        }
        if (self) {
            auto loading = self->load();
            co_await std::move(loading);
        }
        if (self) toast(self, L::of(self).t("acc_switched") + account.email);
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    // Reached after success and failure alike. The reload above drew the cards while the mark was
    // still set, so this last redraw is what brings their buttons back.
    busyEmail_.reset();
    rebuild();
}

// Asks first and marks the account busy only after a yes, so a cancelled question leaves the page
// as it was. From there the steps are those of switchTo(), without the refresh of the settings
// behind this page.
QCoro::Task<void> AccountsPage::remove(MailAccount account) {
    if (busyEmail_) co_return;
    QPointer<AccountsPage> self(this);
    const L l = L::of(this);
    auto asking = confirm(this, l.t("acc_rm_t"), l.t("acc_rm_m0") + account.email + QLatin1Char(' ') + htmlToText(l.t("acc_rm_m1")),
                          l.t("acc_remove_here"), true);
    const bool yes = co_await std::move(asking);
    // Another change may have started while the question was open.
    if (!yes || !self || self->busyEmail_) co_return;
    busyEmail_ = account.email;
    rebuild();
    MailApi api = api_;
    try {
        auto removing = api.removeAccount(account.email);
        co_await std::move(removing);
        auto reading = AppState::I().refreshMe();
        co_await std::move(reading);
        AppState::I().bump();
        if (self) {
            auto loading = self->load();
            co_await std::move(loading);
        }
        if (self) toast(self, L::of(self).t("acc_unlinked"));
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    if (!self) co_return;
    busyEmail_.reset();
    rebuild();
}

// Opens the add page and waits for it to close. The new account is not in the stored list yet, so
// the list is read again before the address is searched.
QCoro::Task<void> AccountsPage::openAdd() {
    QPointer<AccountsPage> self(this);
    auto *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto pushing = nav->pushFor(this, new AddAccountPage);
    const auto result = co_await std::move(pushing);
    // The add page closes with the new address as a string. No result, or one of another type,
    // means that nothing was added.
    if (!self || !result || result->typeId() != QMetaType::QString) co_return;
    const QString added = result->toString();
    auto loading = load();
    co_await std::move(loading);
    if (!self || !accounts_) co_return;
    for (const MailAccount &a : *accounts_)
        if (a.email == added) {
            // switchTo() gets a copy of the account, and the return must follow it: its reload
            // replaces `accounts_`, so the loop could not go on over the old elements.
            auto switching = switchTo(a);
            co_await std::move(switching);
            co_return;
        }
}

// ---- the add page

AddAccountPage::AddAccountPage(QWidget *parent) : KitPage(QStringLiteral("settings-add-account"), QString(), parent) {}

// Builds the form with the two host fields in a box of their own, which sync() shows or hides as a
// whole. Hidden fields keep their text, and add() still reads them.
void AddAccountPage::localise(const L &l) {
    setTitle(l.t("acc_add"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(0);
    auto field = [](const char *name) {
        auto *f = new QLineEdit;
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    email_ = field("acc-email");
    password_ = field("acc-password");
    imap_ = field("acc-imap");
    smtp_ = field("acc-smtp");
    col->addWidget(rows::text(l.t("email"), email_, {.hintText = l.t("acc_email_ph"), .email = true}));
    col->addWidget(rows::text(l.t("password"), password_, {.hintText = l.t("acc_pass_ph"), .obscured = true}));
    col->addWidget(rows::hint(l.t("acc_hint"), 12));
    advanced_ = new QPushButton(l.t("acc_advanced"));
    advanced_->setObjectName(QStringLiteral("acc-advanced"));
    advanced_->setProperty("ormailRole", QStringLiteral("text"));
    advanced_->setFlat(true);
    connect(advanced_, &QPushButton::clicked, this, [this] {
        advancedOn_ = !advancedOn_;
        sync();
    });
    col->addWidget(advanced_, 0, Qt::AlignLeft);
    hosts_ = new QWidget;
    auto *hostsCol = new QVBoxLayout(hosts_);
    hostsCol->setContentsMargins(0, 0, 0, 0);
    hostsCol->addWidget(rows::text(QStringLiteral("IMAP host"), imap_, {.hintText = l.t("acc_default_orvane"), .email = true}));
    hostsCol->addWidget(rows::text(QStringLiteral("SMTP host"), smtp_, {.hintText = l.t("acc_default_orvane"), .email = true}));
    col->addWidget(hosts_);
    col->addStretch(1);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 8, 16, 12);
    submit_ = new QPushButton;
    submit_->setObjectName(QStringLiteral("acc-submit"));
    submit_->setProperty("ormailRole", QStringLiteral("elevated"));
    submit_->setStyleSheet(QStringLiteral("min-height: 48px; max-height: 48px; padding: 0 22px;"));  // its own height
    submit_->setFixedHeight(48);
    connect(submit_, &QPushButton::clicked, this, [this] { framework::detach(add(), QStringLiteral("mail add account")); });
    row->addWidget(submit_, 1);
    body()->addWidget(bottom);
    sync();
}

// Brings the form in line with `busy_` and `advancedOn_`, so whoever changes one of them calls
// this after. `submit_` is the last of the used widgets to be made, so once it is set the others
// exist too.
void AddAccountPage::sync() {
    if (!submit_) return;
    const L l = L::of(this);
    hosts_->setVisible(advancedOn_);
    for (QLineEdit *f : {email_, password_, imap_, smtp_}) f->setEnabled(!busy_);
    submit_->setEnabled(!busy_);
    submit_->setText(busy_ ? l.t("app_acc_checking") : l.t("add"));
}

// Checks the two required fields, sends the account and closes the page. Missing input is answered
// before `busy_` is set, so the form stays usable.
QCoro::Task<void> AddAccountPage::add() {
    if (busy_ || !email_) co_return;
    QPointer<AddAccountPage> self(this);
    const QString email = email_->text().trimmed();
    // Not trimmed, unlike the address: a space can be part of a password.
    const QString password = password_->text();
    if (email.isEmpty() || password.isEmpty()) {
        toast(this, L::of(this).t("app_acc_need_both"), {}, true);
        co_return;
    }
    auto host = [](QLineEdit *f) -> std::optional<QString> {
        const QString t = f->text().trimmed();
        // An empty host is passed as no value rather than as an empty string: "  " gives none, "
        // mail.example.com " gives "mail.example.com".
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    busy_ = true;
    sync();
    MailApi api(AppState::I());
    try {
        auto adding = api.addAccount(email, password, host(imap_), host(smtp_));
        co_await std::move(adding);
        if (!self) co_return;
        toast(self, L::of(self).t("acc_added"));
        // openAdd() compares this address with the reloaded list. `busy_` stays set on this path,
        // so the closing page cannot send the account a second time.
        self->closeWith(email);
    } catch (...) {
        if (!self) co_return;
        // Only the state is undone. The typed text stays in the fields, so the user can correct it
        // and try again.
        busy_ = false;
        sync();
        toast(self, errText(self, std::current_exception()), {}, true);
    }
}

} // namespace ormail_kit
