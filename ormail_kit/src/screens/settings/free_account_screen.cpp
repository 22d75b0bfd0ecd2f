/*
 * Shows a free account with its mailboxes, and adds or removes mailboxes. FreeAccountScreen reads
 * the account into `account_` and builds its whole view from it in rebuild(), and changes to the
 * mailboxes end in a new read. AddFreeMailboxScreen works in two steps behind one button: the
 * first finds the servers for an address, the second sends the mailbox with the password and the
 * servers, which the user may edit in two FreeServerFields. It closes with true, and that tells
 * the first screen to reload. Both screens share one FreeApi.
 */
#include "ormail_kit/src/screens/settings/free_account_screen.h"

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/free_profile.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/delete_account_screen.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "orvane_profile/profile_screen.h"
#include "orvane_profile/views.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

// A rounded, bordered card that stacks its children.
QWidget *freeCard(QList<QWidget *> children) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("free-card"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The border is tied to the card's name, otherwise the widgets inside would inherit it.
    box->setStyleSheet(QStringLiteral("#free-card { border: 1px solid #DADCE0; border-radius: 12px; }"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(0);
    // Adding a child to the layout makes the card its parent, so the caller hands over ownership
    // and deleting the card deletes the children.
    for (QWidget *c : children) col->addWidget(c);
    return box;
}

// Whatever is not "ssl" reads as STARTTLS, an empty value included.
QString securityText(const QString &security) {
    return security == QLatin1String("ssl") ? QStringLiteral("SSL/TLS") : QStringLiteral("STARTTLS");
}

// Gives one line such as "IMAP imap.example.com:993 (SSL/TLS)".
QString serverLine(const char *kind, const FreeServer &s) {
    return QString::fromLatin1(kind) + QLatin1Char(' ') + s.host + QLatin1Char(':') + QString::number(s.port) +
           QStringLiteral(" (") + securityText(s.security) + QLatin1Char(')');
}

} // namespace

// ---- the account screen

FreeAccountScreen::FreeAccountScreen(QWidget *parent)
    : KitPage(QStringLiteral("settings-free-account"), QString(), parent), api_(std::make_shared<FreeApi>(AppState::I())) {
    // Starts before there is anything to draw on. An answer that comes before localise() is
    // stored, and localise() draws it.
    framework::detach(load(), QStringLiteral("mail free account"));
}

// Only the title is set here. The rest of the content depends on the account, so rebuild() makes
// it with the texts of the current language.
void FreeAccountScreen::localise(const L &l) {
    setTitle(l.t("free_tab"));
    localised_ = true;
    rebuild();
}

// Stores the account or the failure and redraws, without throwing to the caller. A failed read
// leaves an earlier `account_` in place.
QCoro::Task<void> FreeAccountScreen::load() {
    QPointer<FreeAccountScreen> self(this);
    // The coroutine holds its own share of the API object, so the object outlives the wait even if
    // the page does not.
    auto api = api_;
    try {
        auto reading = api->me();
        FreeAccount account = co_await std::move(reading);
        if (!self) co_return;
        account_ = std::move(account);
        error_ = nullptr;
    } catch (...) {
        if (!self) co_return;
        error_ = std::current_exception();
    }
    rebuild();
}

// Builds one of three views from the stored state, then puts it in the place of the old one. The
// error view needs both a failure and no account, so a failed reload keeps the last known
// mailboxes on screen. The ring stands for a first read that has not ended.
void FreeAccountScreen::rebuild() {
    if (!localised_) return;
    const L l = L::of(this);
    QPointer<FreeAccountScreen> self(this);
    QWidget *next = nullptr;
    if (!account_ && error_) {
        next = new QWidget;
        auto *col = new QVBoxLayout(next);
        col->addStretch(1);
        auto *text = settings_rows::plainLabel(errText(l, error_), QStringLiteral("free-load-error"), QStringLiteral("font-size: 14px;"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        auto *retry = new QPushButton(l.t("app_retry"));
        retry->setObjectName(QStringLiteral("ormail-retry"));
        retry->setProperty("ormailRole", QStringLiteral("outlined"));
        // A retry leaves the error in place until load() succeeds, so this view stays while the
        // new read runs.
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self) framework::detach(self->load(), QStringLiteral("mail free account"));
        });
        col->addWidget(retry, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (!account_) {
        next = new QWidget;
        auto *col = new QVBoxLayout(next);
        col->addStretch(1);
        col->addWidget(new QBusyRing, 0, Qt::AlignCenter);
        col->addStretch(1);
    } else {
        // A reference for the length of this call only. The handlers below must not capture it,
        // since load() replaces the account under them.
        const FreeAccount &a = *account_;
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 12, 16, 24);
        col->setSpacing(12);
        col->addWidget(settings_rows::plainLabel(a.email, QStringLiteral("free-email-title"), QStringLiteral("font-size: 18px; font-weight: 600;")));
        col->addWidget(settings_rows::plainLabel(l.t("free_acc_hint"), QStringLiteral("free-hint"), QStringLiteral("font-size: 12px; color: #5F6368;")));
        auto *profile = new settings_rows::NavRow(QStringLiteral("user"), l.t("free_prof"), l.t("free_prof_sub"), {});
        profile->setObjectName(QStringLiteral("free_profile"));
        // The language is looked up at the click and not taken from `l`, so the profile page gets
        // the one in use at that moment.
        connect(profile, &QPushButton::clicked, this, [self] {
            if (!self) return;
            const L lang = L::of(self);
            settings_rows::open(self, new orvane_profile::OrvaneProfileScreen(freeProfileClient(), FreeApi::langOf(self),
                                                                             orvane_profile::orvaneProfileDefaultPicker,
                                                                             lang.t("free_prof")));
        });
        col->addWidget(freeCard({profile}));
        QList<QWidget *> boxes;
        auto *heading = new QWidget;
        auto *hcol = new QVBoxLayout(heading);
        hcol->setContentsMargins(14, 10, 14, 8);
        hcol->addWidget(settings_rows::plainLabel(l.t("free_mb_title"), QStringLiteral("free-mb-title"), QStringLiteral("font-size: 15px; font-weight: 600;")));
        hcol->addWidget(settings_rows::plainLabel(l.t("free_mb_hint", {{QStringLiteral("n"), QString::number(a.maxMailboxes)}}),
                              QStringLiteral("free-mb-hint"), QStringLiteral("font-size: 12px; color: #5F6368;")));
        boxes << heading;
        // The rule goes above each mailbox, so the first one is parted from the heading and no
        // rule is left under the last.
        for (const FreeMailbox &m : a.mailboxes) {
            auto *rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(QStringLiteral("color: #DADCE0;"));
            boxes << rule;
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("free-mailbox-") + m.email);
            auto *r = new QHBoxLayout(row);
            r->setContentsMargins(14, 8, 8, 8);
            auto *info = new QVBoxLayout;
            info->setSpacing(2);
            auto *head = new QHBoxLayout;
            head->addWidget(settings_rows::plainLabel(m.email, QStringLiteral("free-mb-email"), QStringLiteral("font-size: 14px; font-weight: 600;")), 1);
            if (m.primary) head->addWidget(settings_rows::pill(l.t("free_mb_main")));
            info->addLayout(head);
            info->addWidget(settings_rows::plainLabel(serverLine("IMAP", m.imap) + QLatin1Char('\n') + serverLine("SMTP", m.smtp),
                                  QStringLiteral("free-mb-servers"), QStringLiteral("font-size: 12px; color: #5F6368;")));
            r->addLayout(info, 1);
            // The main mailbox gets no remove button; a badge marks it instead.
            if (!m.primary) {
                auto *rm = new QPushButton(l.t("free_mb_remove"));
                rm->setObjectName(QStringLiteral("free-remove"));
                rm->setFlat(true);
                rm->setStyleSheet(QStringLiteral("color: #D93025; font-weight: 600;"));
                // Copied for the handler, because `m` belongs to the account that a reload
                // replaces.
                const QString email = m.email;
                connect(rm, &QPushButton::clicked, this, [self, email] {
                    if (self) framework::detach(self->remove(email), QStringLiteral("mail free remove"));
                });
                r->addWidget(rm, 0, Qt::AlignVCenter);
            }
            boxes << row;
        }
        // The add row is there while a place is free: with a maximum of 5 it shows at four
        // mailboxes and is gone at five. The size is cast so that both sides are signed.
        if (qint64(a.mailboxes.size()) < a.maxMailboxes) {
            auto *holder = new QWidget;
            auto *hl = new QHBoxLayout(holder);
            hl->setContentsMargins(14, 8, 14, 10);
            auto *addButton = new QPushButton(l.t("free_mb_add"));
            addButton->setObjectName(QStringLiteral("free_add_mailbox"));
            addButton->setProperty("ormailRole", QStringLiteral("outlined"));
            addButton->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("plus"), 16, QColor(0x0D, 0x6E, 0xFD), 2.0))));
            connect(addButton, &QPushButton::clicked, this, [self] {
                if (self) framework::detach(self->add(), QStringLiteral("mail free add"));
            });
            hl->addWidget(addButton);
            hl->addStretch(1);
            boxes << holder;
        }
        col->addWidget(freeCard(boxes));
        auto *del = new settings_rows::NavRow(QStringLiteral("trash"), l.t("app_delete_account"), l.t("free_del_sub"), {}, true);
        del->setObjectName(QStringLiteral("free_delete"));
        connect(del, &QPushButton::clicked, this, [self] {
            if (self) settings_rows::open(self, new DeleteAccountScreen);
        });
        col->addWidget(freeCard({del}));
        col->addStretch(1);
        scroll->setWidget(inner);
        next = scroll;
    }
    // The new view is complete by now, so the page goes from one to the other without an empty
    // state between. There is nothing to take out on the first call.
    if (shown_) {
        body()->removeWidget(shown_);
        settings_rows::discard(shown_);
    }
    shown_ = next;
    body()->addWidget(shown_, 1);
}

// Opens the add page with the shared API object and waits for its result. Only a result that reads
// as true goes on, so leaving the page by going back changes nothing here.
QCoro::Task<void> FreeAccountScreen::add() {
    QPointer<FreeAccountScreen> self(this);
    auto *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto pushing = nav->pushFor(this, new AddFreeMailboxScreen(api_));
    const auto result = co_await std::move(pushing);
    if (!self || !result || !result->toBool()) co_return;
    // A failure of this refresh is swallowed on purpose: the mailbox has been added by now, and
    // the reload after it must still run.
    try {
        auto reading = AppState::I().refreshMe();
        co_await std::move(reading);
    } catch (...) {
        // The list below still shows what the service now has.
    }
    if (!self) co_return;
    auto loading = self->load();
    co_await std::move(loading);
    if (self) toast(self, L::of(self).t("free_mb_added"));
}

// Asks, removes the mailbox, refreshes the identity and reloads the list. The address is taken by
// value since it has to last through the waits. A failed removal or refresh ends in the error
// toast before the reload, so the list stays as it was.
QCoro::Task<void> FreeAccountScreen::remove(QString email) {
    QPointer<FreeAccountScreen> self(this);
    const L l = L::of(this);
    auto asking = confirm(this, l.t("free_mb_remove"), l.t("free_mb_remove_q", {{QStringLiteral("email"), email}}),
                          l.t("free_mb_remove"), true);
    const bool yes = co_await std::move(asking);
    // Nothing has been sent yet, so a no or a closed page can simply stop here.
    if (!yes || !self) co_return;
    auto api = api_;
    try {
        auto removing = api->removeMailbox(email);
        co_await std::move(removing);
        auto reading = AppState::I().refreshMe();
        co_await std::move(reading);
        if (!self) co_return;
        auto loading = self->load();
        co_await std::move(loading);
    } catch (...) {
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
}

// ---- the server fields

FreeServerFields::FreeServerFields(const QString &title, const L &l, QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(4);
    col->addWidget(settings_rows::plainLabel(title, QStringLiteral("free-server-title"), QStringLiteral("font-size: 13px; font-weight: 700;")));
    auto lbl = [](const QString &text) {
        return settings_rows::plainLabel(text, QStringLiteral("free-lbl"), QStringLiteral("font-size: 12px; color: #5F6368;"));
    };
    // Children are made without a parent, and the layout set on this widget adopts them. The two
    // groups on the add page use the same child names and are told apart by the name of the group.
    col->addWidget(lbl(l.t("free_su_host")));
    host_ = new QLineEdit;
    host_->setObjectName(QStringLiteral("free-host"));
    host_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    host_->setMinimumHeight(38);
    col->addWidget(host_);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *portCol = new QVBoxLayout;
    portCol->addWidget(lbl(l.t("free_su_port")));
    port_ = new QLineEdit;
    port_->setObjectName(QStringLiteral("free-port"));
    // This hint picks a keyboard on touch devices and does not restrict what is typed, which is
    // why value() has to handle text that is no number.
    port_->setInputMethodHints(Qt::ImhDigitsOnly);
    port_->setFixedWidth(92);
    port_->setMinimumHeight(38);
    portCol->addWidget(port_);
    row->addLayout(portCol);
    auto *secCol = new QVBoxLayout;
    secCol->addWidget(lbl(l.t("free_su_sec")));
    security_ = new QComboBox;
    security_->setObjectName(QStringLiteral("free-security"));
    // The second argument is the value that value() returns, and the order matters as well: set()
    // selects by index, 0 for SSL/TLS and 1 for STARTTLS.
    security_->addItem(QStringLiteral("SSL/TLS"), QStringLiteral("ssl"));
    security_->addItem(QStringLiteral("STARTTLS"), QStringLiteral("starttls"));
    security_->setMinimumHeight(38);
    secCol->addWidget(security_);
    row->addLayout(secCol, 1);
    col->addLayout(row);
}

// Replaces what the fields hold. A security value other than "starttls" selects SSL/TLS.
void FreeServerFields::set(const FreeServer &server) {
    host_->setText(server.host);
    port_->setText(QString::number(server.port));
    security_->setCurrentIndex(server.security == QLatin1String("starttls") ? 1 : 0);
}

// Reads the fields back into a server. The port is parsed in base 10 after trimming, so " 143 "
// gives 143, while an empty field or "abc" gives `defaultPort`.
FreeServer FreeServerFields::value(qint64 defaultPort) const {
    FreeServer s;
    s.host = host_->text();
    bool ok = false;
    const qint64 port = port_->text().trimmed().toLongLong(&ok, 10);
    s.port = ok ? port : defaultPort;
    const QString sec = security_->currentData().toString();
    // The data is empty when no item is selected, and SSL/TLS is the answer then.
    s.security = sec.isEmpty() ? QStringLiteral("ssl") : sec;
    return s;
}

// ---- the add page

AddFreeMailboxScreen::AddFreeMailboxScreen(std::shared_ptr<FreeApi> api, QWidget *parent)
    : KitPage(QStringLiteral("settings-free-add"), QString(), parent), api_(std::move(api)) {}

// Builds the widgets of both steps at once. The second step sits in `step2_`, which sync() keeps
// hidden until the servers have been looked up, so moving on needs no rebuilding.
void AddFreeMailboxScreen::localise(const L &l) {
    setTitle(l.t("free_mb_add"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    email_ = new QLineEdit;
    email_->setObjectName(QStringLiteral("free-email"));
    col->addWidget(settings_rows::text(l.t("free_su_email"), email_, {.email = true, .gapAbove = 4}));
    step2_ = new QWidget;
    auto *s2 = new QVBoxLayout(step2_);
    s2->setContentsMargins(0, 0, 0, 0);
    s2->setSpacing(8);
    // Left empty here: the text and colours depend on the lookup, so sync() fills them in.
    result_ = settings_rows::plainLabel(QString(), QStringLiteral("free-result"), QString());
    s2->addWidget(result_);
    appPassword_ = settings_rows::plainLabel(l.t("free_su_apppw"), QStringLiteral("free-apppw"), QStringLiteral("font-size: 13px;"));
    s2->addWidget(appPassword_);
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("free-password"));
    s2->addWidget(settings_rows::text(l.t("free_su_password"), password_, {.obscured = true, .gapAbove = 4}));
    advanced_ = new QPushButton(l.t("free_su_adv"));
    advanced_->setObjectName(QStringLiteral("free-adv"));
    advanced_->setFlat(true);
    advanced_->setStyleSheet(QStringLiteral("text-align: left; font-weight: 600;"));
    // Opening and closing changes visibility only. The server fields keep their values, and go()
    // reads them whether they are shown or not.
    connect(advanced_, &QPushButton::clicked, this, [this] {
        advancedOpen_ = !advancedOpen_;
        sync();
    });
    s2->addWidget(advanced_);
    servers_ = new QWidget;
    auto *sv = new QVBoxLayout(servers_);
    sv->setContentsMargins(0, 0, 0, 0);
    in_ = new FreeServerFields(l.t("free_su_in"), l);
    in_->setObjectName(QStringLiteral("free-in"));
    out_ = new FreeServerFields(l.t("free_su_out"), l);
    out_->setObjectName(QStringLiteral("free-out"));
    sv->addWidget(in_);
    sv->addWidget(out_);
    s2->addWidget(servers_);
    col->addWidget(step2_);
    errorLabel_ = settings_rows::plainLabel(QString(), QStringLiteral("free-error"), QStringLiteral("color: #D93025; font-size: 13px;"));
    col->addWidget(errorLabel_);
    col->addStretch(1);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 8, 16, 12);
    go_ = new QPushButton;
    go_->setObjectName(QStringLiteral("free-go"));
    go_->setProperty("ormailRole", QStringLiteral("elevated"));
    go_->setStyleSheet(QStringLiteral("min-height: 48px; max-height: 48px; padding: 0 22px;"));  // its own height
    go_->setFixedHeight(48);
    // Lies on the button outside any layout, so sync() centres it.
    auto *ring = new QBusyRing(QColor(Qt::white), 18, go_);
    ring->hide();
    spinner_ = ring;
    connect(go_, &QPushButton::clicked, this, [this] { framework::detach(go(), QStringLiteral("mail free add")); });
    row->addWidget(go_, 1);
    body()->addWidget(bottom);
    sync();
}

// Draws the page from `discovery_`, `busy_`, `error_` and `advancedOpen_`. Having a discovery is
// what makes it the second step. The button is made after the widgets used here except the ring,
// which follows it before the first call, so testing the button is enough.
void AddFreeMailboxScreen::sync() {
    if (!go_) return;
    const L l = L::of(this);
    // The address is locked once its servers are known, because go() sends the one kept in the
    // discovery and an edit here would have no effect.
    email_->setReadOnly(discovery_.has_value() || busy_);
    email_->setEnabled(!discovery_ && !busy_);
    step2_->setVisible(discovery_.has_value());
    if (discovery_) {
        const bool manual = discovery_->manual();
        // Without a provider name the IMAP host stands in, so the text for detected servers still
        // names something.
        const QString name = discovery_->providerName.isEmpty() ? discovery_->imap.host : discovery_->providerName;
        // Yellow asks the user to fill in the servers, green says which provider was found.
        result_->setText(manual ? l.t("free_su_manual") : l.t("free_su_detected", {{QStringLiteral("name"), name}}));
        result_->setProperty("manual", manual);
        result_->setStyleSheet(manual ? QStringLiteral("background: #FEF7E0; color: #5F3B00; border-radius: 10px; padding: 10px; font-size: 13px;")
                                      : QStringLiteral("background: #E6F4EA; color: #0D652D; border-radius: 10px; padding: 10px; font-size: 13px;"));
        appPassword_->setVisible(discovery_->appPassword);
        servers_->setVisible(advancedOpen_);
    }
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    go_->setEnabled(!busy_);
    // The text follows the step: next before the lookup, add after it, and nothing while the ring
    // is shown.
    go_->setText(busy_ ? QString() : discovery_ ? l.t("free_mb_add") : l.t("free_su_next"));
    spinner_->move((go_->width() - spinner_->width()) / 2, (go_->height() - spinner_->height()) / 2);
    spinner_->setVisible(busy_);
}

// One press of the button runs one step, chosen by whether a discovery is stored. The error of the
// last try is cleared first, so a new try does not start under an old message.
QCoro::Task<void> AddFreeMailboxScreen::go() {
    if (busy_ || !go_) co_return;
    QPointer<AddFreeMailboxScreen> self(this);
    const QString lang = FreeApi::langOf(this);
    busy_ = true;
    error_.clear();
    sync();
    auto api = api_;
    std::exception_ptr passOn;
    try {
        if (!discovery_) {
            // An address that cannot be looked up throws, `discovery_` stays empty, and the next
            // press tries the lookup again.
            auto finding = api->discover(email_->text(), lang);
            FreeDiscovery found = co_await std::move(finding);
            if (!self) co_return;
            discovery_ = std::move(found);
            // The server fields are opened when the servers must be typed or are a guess, so that
            // the user sees what would be sent. With firm settings they stay folded.
            advancedOpen_ = discovery_->manual() || discovery_->guess();
            in_->set(discovery_->imap);
            out_->set(discovery_->smtp);
        } else {
            // The servers come from the fields and thus include the user's edits, while the
            // address and user name are those of the lookup. 993 and 465 count only if a port
            // field holds no number.
            auto adding = api->addMailbox(discovery_->email, password_->text(), in_->value(993), out_->value(465),
                                          discovery_->username, lang);
            co_await std::move(adding);
            if (!self) co_return;
            // FreeAccountScreen::add() waits for this true. The return skips the reset of `busy_`
            // below, so the page cannot send again while it closes.
            self->closeWith(true);
            co_return;
        }
    } catch (const ApiError &) {
        if (!self) co_return;
        // Errors from the service are shown on the page itself, above the button, and the step
        // stays the same with the typed text kept.
        error_ = errText(self, std::current_exception());
    } catch (...) {
        if (!self) co_return;
        // Other failures are held back here and thrown at the end. Throwing at once would skip the
        // reset and leave the button disabled with its ring on.
        passOn = std::current_exception();
    }
    // Runs after a finished lookup as well as after a failure, and the same call to sync() then
    // shows the second step or the message.
    busy_ = false;
    sync();
    if (passOn) std::rethrow_exception(passOn);
}

} // namespace ormail_kit
