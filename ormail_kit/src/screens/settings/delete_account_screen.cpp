/*
 * Asks for an optional reason and a typed confirmation word, then deletes the mail account and
 * leaves the session. localise() builds the form once and sync() derives from `busy_` and the
 * typed word what can be used. submit() checks the word again, asks a last question, calls the
 * service, signs out and returns to the first page, in that order. The texts differ for free
 * accounts, while the steps are the same. A button opens the public page in the browser as another
 * way to do it.
 */
#include "ormail_kit/src/screens/settings/delete_account_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/launcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

// With no identity loaded the answer is false, so the screen then uses the texts for a company
// mailbox.
bool freeAccount() {
    const auto &me = AppState::I().me();
    return me && me->free;
}

} // namespace

DeleteAccountScreen::DeleteAccountScreen(QWidget *parent)
    : KitPage(QStringLiteral("settings-delete-account"), QString(), parent), api_(AppState::I()) {}

// The button and the selectable line under it both take the address from here, so they cannot
// differ.
QUrl DeleteAccountScreen::publicPage() { return SaasApi::url(QStringLiteral("modules/email/excluir-conta.php")); }

// Case and outer spaces do not count: for the word "DELETE", " delete " matches and "delet" does
// not. The word comes from the language passed in, so what is accepted changes with the interface
// language.
bool DeleteAccountScreen::typedOk(const L &l, const QString &typed) {
    return typed.trimmed().toUpper() == l.t("app_delete_account_word").toUpper();
}

void DeleteAccountScreen::localise(const L &l) {
    setTitle(l.t("app_delete_account"));
    const bool free = freeAccount();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 8, 16, 24);
    col->setSpacing(10);
    auto *warn = new QWidget;
    warn->setObjectName(QStringLiteral("del-warning-box"));
    warn->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, so its background and radius are not passed on to the icon and
    // the label inside.
    warn->setStyleSheet(QStringLiteral("#del-warning-box { background: #FEF7E0; border-radius: 10px; }"));
    auto *warnRow = new QHBoxLayout(warn);
    warnRow->setContentsMargins(12, 10, 12, 10);
    // This is the namespace's icon widget. Qt's own class needs the leading `::`, as on the
    // browser button below.
    warnRow->addWidget(new QIcon(QStringLiteral("alert"), 20, QColor(0xB0, 0x60, 0x00)), 0, Qt::AlignTop);
    warnRow->addWidget(settings_rows::plainLabel(l.t(free ? "free_del_warn" : "app_delete_account_warn"), QStringLiteral("del-warning"),
                             QStringLiteral("color: #5F3B00; font-size: 13px;")),
                       1);
    col->addWidget(warn);
    if (const auto &me = AppState::I().me()) {
        col->addWidget(settings_rows::label(l.t("email"), 6));
        col->addWidget(settings_rows::plainLabel(me->email, QStringLiteral("del-email"), QStringLiteral("font-size: 14px;")));
    }
    col->addWidget(settings_rows::plainLabel(l.t(free ? "free_del_sub" : "app_delete_account_sub"), QStringLiteral("del-sub"),
                         QStringLiteral("font-size: 13px;")));
    col->addWidget(settings_rows::label(l.t("app_delete_account_reason"), 6));
    reason_ = new QPlainTextEdit;
    reason_->setObjectName(QStringLiteral("del-reason"));
    const int line = reason_->fontMetrics().lineSpacing();
    // Room for three to five lines, with 16 px added for the frame: a line spacing of 20 gives 76
    // to 116 px. Longer text scrolls inside the field.
    reason_->setMinimumHeight(line * 3 + 16);
    reason_->setMaximumHeight(line * 5 + 16);
    auto *counter = settings_rows::plainLabel(QStringLiteral("0/%1").arg(kReasonLimit), QStringLiteral("del-reason-count"),
                          QStringLiteral("font-size: 11px; color: #5F6368;"));
    counter->setAlignment(Qt::AlignRight);
    // Cuts the text to the limit and keeps the counter right. setPlainText() fires this signal
    // again, so pasting up to 520 characters cuts to 500, the inner call writes "500/500" and the
    // outer one returns. The cursor is moved because replacing the text puts it at the start.
    connect(reason_, &QPlainTextEdit::textChanged, this, [this, counter] {
        const QString text = reason_->toPlainText();
        if (text.size() > kReasonLimit) {
            reason_->setPlainText(text.left(kReasonLimit));
            reason_->moveCursor(QTextCursor::End);
            return;
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kReasonLimit));
    });
    col->addWidget(reason_);
    col->addWidget(counter);
    // The prompt, the placeholder and typedOk() use the same key, so the word shown is the word
    // accepted.
    const QString word = l.t("app_delete_account_word");
    col->addWidget(settings_rows::label(l.t("app_delete_account_type", {{QStringLiteral("word"), word}}), 6));
    confirm_ = new QLineEdit;
    confirm_->setObjectName(QStringLiteral("del-confirm"));
    confirm_->setPlaceholderText(word);
    confirm_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    confirm_->setMinimumHeight(40);
    connect(confirm_, &QLineEdit::textChanged, this, [this] { sync(); });
    col->addWidget(confirm_);
    submit_ = new QPushButton(l.t("app_delete_account"));
    submit_->setObjectName(QStringLiteral("del-submit"));
    submit_->setProperty("ormailRole", QStringLiteral("danger"));
    submit_->setStyleSheet(QStringLiteral("QPushButton { background: #D93025; color: white; border: none; border-radius: 10px; "
                                          "font-weight: 600; } QPushButton:disabled { background: #F1B5B0; }"));
    submit_->setFixedHeight(48);
    // A child of the button but in no layout, so sync() has to place it by hand.
    auto *ring = new QBusyRing(QColor(Qt::white), 18, submit_);
    ring->hide();
    spinner_ = ring;
    connect(submit_, &QPushButton::clicked, this, [this] { framework::detach(submit(), QStringLiteral("mail delete account")); });
    col->addWidget(submit_);
    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #DADCE0;"));
    col->addSpacing(8);
    col->addWidget(rule);
    col->addWidget(settings_rows::plainLabel(l.t("app_delete_account_public"), QStringLiteral("del-public-text"), QStringLiteral("font-size: 12px;")));
    auto *open = new QPushButton(l.t("app_open_in_browser"));
    open->setObjectName(QStringLiteral("del-public"));
    open->setProperty("ormailRole", QStringLiteral("outlined"));
    open->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("external"), 16, QColor(0x0D, 0x6E, 0xFD), 2.0))));
    connect(open, &QPushButton::clicked, this, [this] { framework::detach(openPublicPage(), QStringLiteral("mail delete page")); });
    col->addWidget(open, 0, Qt::AlignLeft);
    auto *url = settings_rows::plainLabel(publicPage().toString(), QStringLiteral("del-public-url"), QStringLiteral("font-size: 11px; color: #5F6368;"));
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(url);
    col->addStretch(1);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);
    sync();
}

// Applies `busy_` and the typed word to the widgets. It runs on each edit of the word and whenever
// `busy_` changes, and returns while the form is not built.
void DeleteAccountScreen::sync() {
    if (!submit_) return;
    const L l = L::of(this);
    reason_->setReadOnly(busy_);
    reason_->setEnabled(!busy_);
    confirm_->setEnabled(!busy_);
    submit_->setEnabled(!busy_ && typedOk(l, confirm_->text()));
    submit_->setText(busy_ ? QString() : l.t("app_delete_account"));
    // The place is worked out anew on each call, since the button's width follows the page: a ring
    // 18 wide on a button 300 wide goes to x = 141. The button's text is emptied while busy so
    // that it does not lie under the ring.
    spinner_->move((submit_->width() - spinner_->width()) / 2, (submit_->height() - spinner_->height()) / 2);
    spinner_->setVisible(busy_);
}

// Checks the word itself and does not rely on the button being disabled, as the method can be
// called directly.
QCoro::Task<void> DeleteAccountScreen::submit() {
    if (busy_ || !submit_ || !typedOk(L::of(this), confirm_->text())) co_return;
    QPointer<DeleteAccountScreen> self(this);
    const L l = L::of(this);
    // Read before the deletion, because the success text is chosen after the sign-out, when the
    // identity may no longer be there.
    const bool free = freeAccount();
    auto asking = confirm(this, l.t("app_delete_account_confirm"), l.t(free ? "free_del_warn" : "app_delete_account_warn"),
                          l.t("app_delete_account"), true);
    const bool yes = co_await std::move(asking);
    // `busy_` is set only after the question, so another submit may have got ahead while this one
    // was waiting for the answer.
    if (!yes || !self || busy_) co_return;
    // Looked up while the page is surely in place, and held weakly because the navigator may be
    // gone by the end.
    QPointer<framework::Navigator> nav(framework::Navigator::of(this));
    busy_ = true;
    sync();
    MailApi api = api_;
    const QString reason = reason_->toPlainText().trimmed();
    try {
        auto deleting = api.deleteAccount(reason);
        co_await std::move(deleting);
        // Reached only when the service has accepted the deletion. A failed deletion throws past
        // it, so the session on this device is kept and the form comes back with its text.
        auto leaving = AppState::I().signOut(false);
        co_await std::move(leaving);
    } catch (...) {
        if (!self) co_return;
        busy_ = false;
        sync();
        toast(self, errText(self, std::current_exception()), {}, true);
        co_return;
    }
    // `busy_` is left set after success, so the request cannot be sent again while the page is
    // going away.
    if (!self) co_return;
    toast(self, l.t(free ? "free_del_ok" : "app_delete_account_ok"));
    if (nav) nav->popToFirst();
}

QCoro::Task<void> DeleteAccountScreen::openPublicPage() {
    auto opening = settings_rows::openWebTask(this, publicPage());
    co_await std::move(opening);
}

} // namespace ormail_kit
