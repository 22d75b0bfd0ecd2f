/*
 * Runs two settings pages: one changes the password, the other edits the recovery addresses and
 * phone numbers. PasswordPage keeps a single form whose fields stay alive during the request, and
 * swaps it for a confirmation once done_ holds a text. RecoveryPage keeps the typed addresses in
 * emails_, from which rebuildEmails() recreates the rows after an addition or removal, and _save()
 * checks and sends them together with both numbers. In each page the input is checked before the
 * busy state is set, so a rejected entry leaves the page ready for another try.
 */
#include "ormail_kit/src/screens/settings/hostless_password.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ormail_kit {

namespace rows = settings_rows;

namespace {

// A rounded box of `fill` with an icon beside a wrapped text.
QWidget *passwordNoteBox(const QString &name, const QString &icon, const QColor &fill, const QColor &ink, const QString &text) {
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the box's own object name, so the background and rounded corners do not
    // spread to the icon or label inside. The label's name ends in "-text" and therefore does not
    // match the selector.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }").arg(name, fill.name()));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new QIcon(icon, 20, ink), 0, Qt::AlignTop);
    row->addWidget(rows::plainLabel(text, name + QStringLiteral("-text"), QStringLiteral("color: %1; font-size: 13px;").arg(ink.name())), 1);
    return box;
}

} // namespace

// ---- the password page

PasswordPage::PasswordPage(QWidget *parent) : KitPage(QStringLiteral("settings-password"), QString(), parent), api_(AppState::I()) {}

void PasswordPage::localise(const L &l) {
    setTitle(l.t("pf_change_pw"));
    rebuild();
}

// Has three cases, tested in this order: the change is done, the form already exists, or the form
// must be built. form_ holds whichever view is on show, including the confirmation.
void PasswordPage::rebuild() {
    const L l = L::of(this);
    if (done_) {
        if (form_) {
            body()->removeWidget(form_);
            rows::discard(form_);
            form_ = nullptr;
            // The fields and the button belong to the discarded form, so their pointers must not
            // outlive it. A null go_ also makes _go() return at once.
            current_ = next_ = again_ = nullptr;
            go_ = nullptr;
        }
        auto *done = new QWidget;
        auto *col = new QVBoxLayout(done);
        col->setContentsMargins(16, 16, 16, 16);
        col->addWidget(passwordNoteBox(QStringLiteral("pw-done"), QStringLiteral("check"), QColor(0xE6, 0xF4, 0xEA), QColor(0x13, 0x73, 0x33), *done_));
        col->addStretch(1);
        body()->addWidget(done, 1);
        form_ = done;
        return;
    }
    // The form is updated in place because building it again would empty the password fields, and
    // after a failed request the user would have to type everything again. The pointers are valid
    // here, as the done case has returned above.
    if (form_) {
        // Busy changes only the fields and the button.
        for (QLineEdit *f : {current_, next_, again_}) f->setEnabled(!busy_);
        go_->setEnabled(!busy_);
        go_->setText(l.t(busy_ ? "app_pw_sending" : "pf_pw_go"));
        return;
    }
    form_ = new QWidget;
    auto *outer = new QVBoxLayout(form_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(0);
    // Creates one masked field with its caption, appends it to the column and returns it, so that
    // the caller can keep the pointer for _go().
    auto field = [&](const char *name, const char *caption) {
        auto *f = new QLineEdit;
        f->setObjectName(QString::fromLatin1(name));
        rows::TextOptions o;
        o.obscured = true;
        col->addWidget(rows::text(l.t(caption), f, o));
        return f;
    };
    current_ = field("pw-current", "pf_pw_cur");
    next_ = field("pw-new", "pf_pw_new");
    again_ = field("pw-confirm", "pf_pw_con");
    col->addSpacing(16);
    col->addWidget(passwordNoteBox(QStringLiteral("pw-note"), QStringLiteral("info"), QColor(0xFE, 0xF7, 0xE0), QColor(0x5F, 0x3B, 0x00),
                           l.t("pf_pw_hint")));
    col->addSpacing(8);
    col->addWidget(rows::plainLabel(rows::hostNote(l), QStringLiteral("pw-host"), QStringLiteral("font-size: 12px; color: #5F6368;")));
    col->addStretch(1);
    scroll->setWidget(inner);
    // The scroll area takes all spare height and the button row sits outside it, so the button
    // stays in view when the form is taller than the window.
    outer->addWidget(scroll, 1);
    auto *bottom = new QWidget;
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 8, 16, 12);
    go_ = new QPushButton(l.t("pf_pw_go"));
    go_->setObjectName(QStringLiteral("pw-go"));
    go_->setProperty("ormailRole", QStringLiteral("primary"));
    go_->setFixedHeight(48);
    connect(go_, &QPushButton::clicked, this, [this] { framework::detach(_go(), QStringLiteral("mail password change")); });
    row->addWidget(go_, 1);
    outer->addWidget(bottom);
    body()->addWidget(form_, 1);
}

// Checks the entries, sends the change and moves the page to its done state. The passwords go out
// exactly as typed, without trimming, since a space may be part of one.
QCoro::Task<void> PasswordPage::_go() {
    if (busy_ || done_ || !go_) co_return;
    const L l = L::of(this);
    const QString current = current_->text();
    const QString next = next_->text();
    // The length counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two.
    if (next.size() < kMinLength) {
        toast(this, l.t("app_pw_min8"), {}, true);
        co_return;
    }
    if (next != again_->text()) {
        toast(this, l.t("pf_pw_mismatch"), {}, true);
        co_return;
    }
    QPointer<PasswordPage> self(this);
    // Set before the first wait, so a second click during the request ends at the test at the top.
    busy_ = true;
    rebuild();
    // A copy in the coroutine's frame, because api_ goes away with the page if it is closed during
    // the request.
    MailApi api = api_;
    try {
        auto changing = api.changePassword(current, next);
        const Json reply = co_await std::move(changing);
        if (!self) co_return;
        const Json &message = member(reply, "message");
        busy_ = false;
        // A null message falls back to the kit's own text. done_ must be set before rebuild(),
        // which chooses the confirmation by it.
        done_ = message.is_null() ? l.t("pf_pw_registered") : _s(message);
        rebuild();
    } catch (...) {
        if (!self) co_return;
        // The form is enabled again before the toast, with the typed passwords still in place;
        // done_ stays empty, so the user can retry.
        busy_ = false;
        rebuild();
        toast(self, errText(self, std::current_exception()), {}, true);
    }
}

// ---- the recovery page

RecoveryPage::RecoveryPage(QPointer<SettingsCtl> ctl, QWidget *parent)
    : rows::SubPage(QStringLiteral("settings-recovery"), QString(), {},
                    [this] { framework::detach(_save(), QStringLiteral("mail recovery")); }, parent),
      ctl_(std::move(ctl)) {
    // Without a controller or loaded settings the page starts from default values. The lines below
    // keep emails_ between one and kMaxEmails entries, so there is always a row to type in.
    const Settings s = ctl_ && ctl_->settings() ? *ctl_->settings() : Settings{};
    for (const QString &e : s.recoveryEmails) emails_.push_back(e);
    if (emails_.empty()) emails_.emplace_back();
    if (emails_.size() > size_t(kMaxEmails)) emails_.resize(kMaxEmails);
    phone_ = new QLineEdit(s.recoveryPhone);
    phone_->setObjectName(QStringLiteral("rec-phone"));
    whatsapp_ = new QLineEdit(s.recoveryWhatsapp);
    whatsapp_->setObjectName(QStringLiteral("rec-whatsapp"));
}

bool RecoveryPage::validAddress(const QString &address) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+\\.[^@\\s]+\\z"));
    return pattern.match(address).hasMatch();
}

void RecoveryPage::localise(const L &l) {
    rows::SubPage::localise(l);
    setTitle(l.t("set_tab_recuperacao"));
    QVBoxLayout *col = column();
    int at = 0;
    // Inserts at a running position from 0, so the rows come in the order of the calls and above
    // whatever the column already holds.
    auto add = [&](QWidget *w) { col->insertWidget(at++, w); };
    auto *heading = rows::plainLabel(l.t("set_rec_label"), QStringLiteral("rec-heading"), QStringLiteral("font-size: 15px; font-weight: 600;"));
    add(heading);
    add(rows::hint(l.t("set_rec_hint")));
    add(rows::label(l.t("set_rec_emails")));
    auto *emails = new QWidget;
    // This layout keeps its place between the caption and the add button, so rebuildEmails() can
    // refill it without touching the rest of the page.
    emailBox_ = new QVBoxLayout(emails);
    emailBox_->setContentsMargins(0, 6, 0, 0);
    emailBox_->setSpacing(8);
    add(emails);
    auto *more = new QPushButton(l.t("set_rec_add_email"));
    more->setObjectName(QStringLiteral("rec-add"));
    more->setProperty("ormailRole", QStringLiteral("outlined"));
    // The leading :: picks Qt's icon class; plain QIcon in this namespace is the kit's icon
    // widget.
    more->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("plus"), 16, QColor(0x0D, 0x6E, 0xFD), 2.0))));
    connect(more, &QPushButton::clicked, this, [this] { addEmail(); });
    auto *moreBox = new QWidget;
    auto *moreRow = new QHBoxLayout(moreBox);
    moreRow->setContentsMargins(0, 8, 0, 0);
    moreRow->addWidget(more);
    moreRow->addStretch(1);
    add(moreBox);
    rows::TextOptions phone;
    phone.hintText = QStringLiteral("090-1234-5678");
    add(rows::text(l.t("set_phone"), phone_, phone));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    rows::TextOptions wa;
    wa.hintText = QStringLiteral("+81 90-1234-5678");
    add(rows::text(QStringLiteral("WhatsApp"), whatsapp_, wa));
    whatsapp_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    add(rows::hint(l.t("set_rec_sms_hint"), 12));
    rebuildEmails();
}

// Recreates all rows instead of changing one, because each row's handlers hold its index. Removing
// row 0 of three turns rows 1 and 2 into 0 and 1, and old handlers would then act on the wrong
// entry.
void RecoveryPage::rebuildEmails() {
    if (!emailBox_) return;
    const L l = L::of(this);
    rows::clear(emailBox_);
    const bool removable = emails_.size() > 1;
    for (size_t i = 0; i < emails_.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto *field = new QLineEdit(emails_[i]);
        field->setObjectName(QStringLiteral("rec-email-%1").arg(i));
        field->setPlaceholderText(l.t("set_rec_email_ph"));
        field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        field->setMinimumHeight(40);
        // textEdited fires for the user's typing and not for setText(), so emails_ follows each
        // keystroke and loses nothing when the rows are rebuilt. The index test ignores a signal
        // from a row whose entry is gone.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < emails_.size()) emails_[i] = text;
        });
        line->addWidget(field, 1);
        if (removable) {
            const int index = int(i);
            auto *rm = new QIconButton(QStringLiteral("x"), [this, index] { removeEmail(index); }, l.t("remove"), 18, 40);
            rm->setObjectName(QStringLiteral("rec-remove-%1").arg(i));
            line->addWidget(rm);
        }
        emailBox_->addWidget(row);
    }
}

// At the limit only a toast appears. Otherwise an empty entry is added at the end; if left blank,
// _save() skips it.
void RecoveryPage::addEmail() {
    if (emails_.size() >= size_t(kMaxEmails)) {
        toast(this, L::of(this).t("set_rec_max3"));
        return;
    }
    emails_.emplace_back();
    rebuildEmails();
}

void RecoveryPage::removeEmail(int index) {
    if (index < 0 || size_t(index) >= emails_.size()) return;
    emails_.erase(emails_.begin() + index);
    // Keeps the rule of at least one entry, even though a lone row has no remove button.
    if (emails_.empty()) emails_.emplace_back();
    rebuildEmails();
}

// Sends the recovery data as one patch. The first malformed address stops the whole save, so
// nothing is sent in part.
QCoro::Task<void> RecoveryPage::_save() {
    if (busy() || !ctl_) co_return;
    const L l = L::of(this);
    Json list = Json::array();
    for (const QString &typed : emails_) {
        const QString address = typed.trimmed().toLower();
        if (address.isEmpty()) continue;
        if (!validAddress(address)) {
            toast(this, l.t("err_prefix") + address, {}, true);
            co_return;
        }
        list.push_back(address.toStdString());
    }
    // All three keys are present even when empty, so clearing a field sends an empty list or
    // string rather than leaving the key out. The numbers are trimmed but not checked for form.
    const Json patch{{"recovery",
                      {{"emails", list},
                       {"phone", phone_->text().trimmed().toStdString()},
                       {"whatsapp", whatsapp_->text().trimmed().toStdString()}}}};
    QPointer<RecoveryPage> self(this);
    setBusy(true);
    auto submitting = SettingsScreen::submit(this, ctl_, patch);
    co_await std::move(submitting);
    // The page may have been closed during the wait, so the busy state is reset only if it still
    // exists.
    if (self) setBusy(false);
}

} // namespace ormail_kit
