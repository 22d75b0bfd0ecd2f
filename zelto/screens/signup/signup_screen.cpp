/*
 * Builds the account creation screen and runs its two requests to the server. Both steps, the form
 * and the code entry, exist as widgets from the start, and showStep() shows one of them depending
 * on whether reference_ is empty. One submit button serves both: it runs start() while there is no
 * reference and confirm() once there is one. start() validates the form and stores the reference
 * from the reply; confirm() sends it with the code, then signs in and leaves the screen. busy_
 * keeps the two requests from overlapping, and each coroutine checks that the screen still exists
 * before touching it after a wait.
 */
#include "zelto/screens/signup/signup_screen.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_calls.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/login/password_login.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

using json_fields::at;

namespace {

// The operator's public pages for the terms of use and the privacy policy.
const char *const kTermsPage = "https://orvane.jp/terms";
const char *const kPrivacyPage = "https://orvane.jp/privacy";

// The label is shown as placeholder text, so it disappears once the user types. The object name is
// what tests find the field by.
QLineEdit *signupField(const QString &name, const QString &label, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(label);
    e->setMinimumHeight(40);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px; padding: 0 10px; }"));
    return e;
}

} // namespace

// The checks run from the top of the form to the bottom and stop at the first failure, so the user
// sees one message at a time. It depends on nothing but its argument, so it can be called without
// a screen.
QString SignupScreen::validate(const Form &f) {
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"));
    const bool company = f.kind == QLatin1String("company");
    // Trimming makes a name of spaces count as empty. The company name matters only for the
    // company kind, so text left in that field cannot block a personal account.
    if (f.name.trimmed().isEmpty() || (company && f.companyName.trimmed().isEmpty()))
        return company ? zelto::tr("Preencha o nome e a empresa.", "お名前と会社名を入力してください。", "Fill in your name and company.")
                       : zelto::tr("Preencha o nome.", "お名前を入力してください。", "Fill in your name.");
    if (!emailShape.match(f.email.trimmed()).hasMatch())
        return zelto::tr("E-mail inválido.", "メールアドレスが正しくありません。", "Invalid e-mail.");
    // The password is not trimmed, here or when sent, so spaces count as characters. size() counts
    // UTF-16 units: 7 fails, 8 passes, and an emoji outside the basic plane counts as two.
    if (f.password.size() < 8)
        return zelto::tr("A senha precisa ter 8 caracteres ou mais.", "パスワードは8文字以上にしてください。",
                         "Password must have 8+ characters.");
    if (f.confirmation != f.password)
        return zelto::tr("As senhas não conferem.", "パスワードが一致しません。", "Passwords do not match.");
    if (!f.termsAccepted) return zelto::tr("É preciso aceitar os termos.", "規約への同意が必要です。", "You must accept the terms.");
    return {};
}

SignupScreen::SignupScreen(std::function<void()> onLoggedIn, QWidget *parent)
    : QWidget(parent), onLoggedIn_(std::move(onLoggedIn)) {
    setObjectName(QStringLiteral("signup-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new QAppBar(zelto::tr("Criar conta", "アカウント作成", "Create account")));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("signup-content"));
    content->setStyleSheet(QStringLiteral("#signup-content { background: white; }"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(20, 16, 20, 24);
    list->setSpacing(10);

    // Decided once, when the screen is built. start() reads the pending code again at submission,
    // so a code that arrives in between is still sent although this note is not shown.
    if (!DeepLinks::I().pendingCode().isEmpty()) {
        auto *note = contact_ui::line(zelto::tr("Depois de criar a conta, quem te convidou já aparece nos seus contatos.",
                                                "アカウント作成後、招待した方が自動で友だちに追加されます。",
                                                "After you sign up, the person who invited you is added to your contacts."),
                                      QStringLiteral("signup-invite-note"), "#166534");
        note->setStyleSheet(QStringLiteral("color: #166534; background: #DCFCE7; border-radius: 10px; padding: 10px;"));
        list->addWidget(note);
    }

    codeStep_ = new QWidget(content);
    auto *code = new QVBoxLayout(codeStep_);
    code->setContentsMargins(0, 0, 0, 0);
    message_ = contact_ui::line({}, QStringLiteral("signup-message"), "#334155", codeStep_);
    code->addWidget(message_);
    code_ = signupField(QStringLiteral("signup-code"), zelto::tr("Código de 6 dígitos", "6桁のコード", "6-digit code"), codeStep_);
    code_->setMaxLength(6);
    code_->setAlignment(Qt::AlignCenter);
    const QFont digits = kitFont(22, QFont::Bold, 6);
    code_->setFont(digits);
    // setStyleSheet() replaces the whole sheet, so the rules from signupField() are put in front
    // to keep the background and border.
    code_->setStyleSheet(code_->styleSheet() + QStringLiteral(" QLineEdit { %1 }").arg(fontCss(digits)));
    // The hint only picks the on-screen keyboard; it does not reject letters typed or pasted. The
    // maximum length above does limit the text.
    code_->setInputMethodHints(Qt::ImhDigitsOnly);
    code_->setMinimumHeight(52);
    code_->addAction(lucideIcon(contact_ui::glyph::kKeypad, QColor(0x64748B), 16), QLineEdit::LeadingPosition);
    code->addWidget(code_);
    back_ = contact_ui::button(zelto::tr("Voltar e corrigir os dados", "戻って入力し直す", "Go back and edit"),
                               QStringLiteral("signup-back"), contact_ui::ButtonKind::Text, 0, codeStep_);
    // Emptying the reference is what leads back to the form. The form was only hidden, so its
    // fields still hold what the user typed.
    connect(back_, &QPushButton::clicked, this, [this] {
        if (busy_) return;
        reference_.clear();
        showStep();
    });
    code->addWidget(back_, 0, Qt::AlignLeft);
    list->addWidget(codeStep_);

    formStep_ = new QWidget(content);
    auto *form = new QVBoxLayout(formStep_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    auto *caption = new QLabel(zelto::tr("Tipo de conta", "アカウントの種類", "Account type"), formStep_);
    caption->setStyleSheet(QStringLiteral("color: #64748B;"));
    caption->setFont(kitFont(12, QFont::DemiBold));
    form->addWidget(caption);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    personal_ = contact_ui::button(zelto::tr("Pessoal", "個人", "Personal"), QStringLiteral("signup-kind-personal"),
                                   contact_ui::ButtonKind::Outlined, contact_ui::glyph::kUser, formStep_);
    company_ = contact_ui::button(zelto::tr("Empresa", "会社", "Company"), QStringLiteral("signup-kind-company"),
                                  contact_ui::ButtonKind::Outlined, contact_ui::glyph::kBuilding, formStep_);
    // The buttons are checkable so that the :checked rule can highlight the chosen kind. The rule
    // names the button's own id, so that it is specific enough to win over more general button
    // rules.
    for (QPushButton *b : {personal_, company_}) {
        b->setCheckable(true);
        b->setStyleSheet(b->styleSheet() + QStringLiteral(" QPushButton#%1:checked { background: #EFF6FF; border-color: #0A58CA; }")
                                               .arg(b->objectName()));
        segments->addWidget(b, 1);
    }
    // A click on a checkable button flips it by itself. setKind() then sets both buttons from
    // kind_, so a second click on the chosen kind leaves it checked.
    connect(personal_, &QPushButton::clicked, this, [this] { setKind(QStringLiteral("personal")); });
    connect(company_, &QPushButton::clicked, this, [this] { setKind(QStringLiteral("company")); });
    form->addLayout(segments);
    companyName_ = signupField(QStringLiteral("signup-company"), zelto::tr("Nome da empresa", "会社名", "Company name"), formStep_);
    form->addWidget(companyName_);
    name_ = signupField(QStringLiteral("signup-name"), zelto::tr("Seu nome", "お名前", "Your name"), formStep_);
    form->addWidget(name_);
    email_ = signupField(QStringLiteral("signup-email"), zelto::tr("E-mail", "メールアドレス", "E-mail"), formStep_);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    form->addWidget(email_);
    password_ = signupField(QStringLiteral("signup-pass"), zelto::tr("Senha (mín. 8)", "パスワード（8文字以上）", "Password (min. 8)"),
                            formStep_);
    password_->setEchoMode(QLineEdit::Password);
    form->addWidget(password_);
    confirmation_ = signupField(QStringLiteral("signup-pass2"), zelto::tr("Confirmar senha", "パスワード（確認）", "Confirm password"),
                                formStep_);
    confirmation_->setEchoMode(QLineEdit::Password);
    form->addWidget(confirmation_);

    terms_ = new QCheckBox(zelto::tr("Li e aceito os Termos de uso e a Política de privacidade.",
                                     "利用規約とプライバシーポリシーに同意します。",
                                     "I accept the Terms of use and the Privacy policy."),
                           formStep_);
    terms_->setObjectName(QStringLiteral("signup-terms"));
    form->addWidget(terms_);
    auto *links = new QHBoxLayout;
    links->setContentsMargins(24, 0, 0, 0);
    auto *termsLink = contact_ui::button(zelto::tr("Termos", "利用規約", "Terms"), QStringLiteral("signup-terms-link"),
                                         contact_ui::ButtonKind::Text, 0, formStep_);
    auto *privacyLink = contact_ui::button(zelto::tr("Privacidade", "プライバシー", "Privacy"), QStringLiteral("signup-privacy-link"),
                                           contact_ui::ButtonKind::Text, 0, formStep_);
    connect(termsLink, &QPushButton::clicked, this, [] {
        framework::detach(Nav::openExternal(QString::fromLatin1(kTermsPage)), QStringLiteral("terms page"));
    });
    connect(privacyLink, &QPushButton::clicked, this, [] {
        framework::detach(Nav::openExternal(QString::fromLatin1(kPrivacyPage)), QStringLiteral("privacy page"));
    });
    links->addWidget(termsLink);
    links->addWidget(privacyLink);
    links->addStretch(1);
    form->addLayout(links);
    list->addWidget(formStep_);

    error_ = contact_ui::line({}, QStringLiteral("signup-error"), "#DC2626", content);
    error_->hide();
    list->addWidget(error_);
    submit_ = contact_ui::button({}, QStringLiteral("signup-submit"), contact_ui::ButtonKind::Filled, 0, content);
    submit_->setMinimumHeight(52);
    // The coroutine runs at once up to its first wait, so busy_ is already set when the click
    // handler returns and a second click cannot send the request twice.
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (busy_) return;
        if (reference_.isEmpty())
            framework::detach(start(), QStringLiteral("sign-up"));
        else
            framework::detach(confirm(), QStringLiteral("sign-up confirmation"));
    });
    list->addWidget(submit_);
    list->addStretch(1);

    auto *scroll = new QScrollArea;
    // Lets the content follow the width of the view and scroll vertically when the form is taller
    // than the screen.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Must stay last: both calls use widgets created above, whose pointers are null until then.
    // They also give the submit button its first text and hide the code step.
    setKind(kind_);
    showStep();
}

// isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
// whenever the screen is not on display, and the error would be lost to the caller.
QString SignupScreen::error() const { return error_->isHidden() ? QString() : error_->text(); }

// The values follow the order of the members in Form. Most are strings, so swapping two would
// still compile. The text is taken as typed; validate() and start() do the trimming.
SignupScreen::Form SignupScreen::form() const {
    return Form{kind_, companyName_->text(), name_->text(), email_->text(), password_->text(), confirmation_->text(),
                terms_->isChecked()};
}

// Hiding the company field keeps its text, so switching to personal and back loses nothing.
// setChecked() does not emit clicked, so this does not call itself again.
void SignupScreen::setKind(const QString &kind) {
    kind_ = kind;
    personal_->setChecked(kind_ == QLatin1String("personal"));
    company_->setChecked(kind_ == QLatin1String("company"));
    companyName_->setVisible(kind_ == QLatin1String("company"));
}

void SignupScreen::setError(const QString &text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

// Ends in showStep(), so finishing a request also moves the screen to the step that reference_ now
// calls for.
void SignupScreen::setBusy(bool busy) {
    busy_ = busy;
    submit_->setEnabled(!busy);
    back_->setEnabled(!busy);
    showStep();
}

// The step is not stored anywhere else: change reference_ or busy_ and this must run again for the
// screen to match.
void SignupScreen::showStep() {
    const bool codeStep = !reference_.isEmpty();
    codeStep_->setVisible(codeStep);
    formStep_->setVisible(!codeStep);
    submit_->setText(busy_ ? QStringLiteral("…")
                     : codeStep ? zelto::tr("Confirmar e entrar", "確認してログイン", "Confirm and sign in")
                                : zelto::tr("Criar conta", "アカウントを作成", "Create account"));
}

// The screen may be destroyed while the reply is awaited, so a guarded pointer is taken first and
// checked before any member is used again.
QCoro::Task<void> SignupScreen::start() {
    QPointer<SignupScreen> self(this);
    const Form f = form();
    setError(QString());
    const QString invalid = validate(f);
    if (!invalid.isEmpty()) {
        setError(invalid);
        co_return;
    }
    // Set only after validation, so the early return above has no busy state to undo.
    setBusy(true);
    const bool company = f.kind == QLatin1String("company");
    // The company name goes out empty for a personal account, even if the hidden field holds text.
    // "terms" can be a constant because validate() has already stopped a form without the tick.
    Json body{{"platform", "android"},
              {"ui_lang", AppLang::apiLang().toStdString()},
              {"kind", f.kind.toStdString()},
              {"company_name", company ? f.companyName.trimmed().toStdString() : std::string()},
              {"name", f.name.trimmed().toStdString()},
              {"email", f.email.trimmed().toStdString()},
              {"password", f.password.toStdString()},
              {"terms", "1"},
              {"friend_code", DeepLinks::I().pendingCode().toStdString()}};
    try {
        auto call = Api::I().chatPublic(QStringLiteral("api/public/zelto_account.php?action=signup_start"), std::move(body));
        const Json reply = co_await std::move(call);
        if (!self) co_return;
        // A refusal that came as a 2xx answer says why, like any other.
        throwIfNotAccepted(reply);
        // Reached only for an accepted reply. After a refusal the reference stays empty, so the
        // form remains with the error under it.
        reference_ = asStr(at(reply, "ref"));
        message_->setText(asStr(at(reply, "message")));
        // When the reply itself carries a code, the field is filled in for the user; otherwise it
        // is left as it is.
        const QString qaCode = asStr(at(reply, "qa_code"));
        if (!qaCode.isEmpty()) code_->setText(qaCode);
    } catch (const ApiException &e) {
        if (!self) co_return;
        setError(e.toString());
    }
    // Runs after success and failure alike. After success it brings up the code step, since
    // reference_ is now set.
    setBusy(false);
}

QCoro::Task<void> SignupScreen::confirm() {
    QPointer<SignupScreen> self(this);
    setBusy(true);
    setError(QString());
    // Trimmed the same way as in start(), so the sign-in uses the very address that was
    // registered. Both values are copied because the fields may be gone after the wait.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    // A copy of its own, because leaving the screen below may destroy it together with the member
    // before the callback is called.
    const std::function<void()> onLoggedIn = onLoggedIn_;
    try {
        Json body{{"ref", reference_.toStdString()},
                  {"code", code_->text().trimmed().toStdString()},
                  {"ui_lang", AppLang::apiLang().toStdString()}};
        auto call = Api::I().chatPublic(QStringLiteral("api/public/zelto_account.php?action=signup_confirm"), std::move(body));
        const Json reply = co_await std::move(call);
        // Only a confirmed registration uses up the invitation and signs in.
        throwIfNotAccepted(reply);
        // From the reply to the next check of self only local values and shared objects are used,
        // so the invitation is cleared even if the screen has been closed meanwhile.
        DeepLinks::I().clearPendingCode();
        // Left by the back control meanwhile: the registration is abandoned
        // and its sign-in stores nothing.
        auto login = zeltoPasswordLogin(email, password, [self] { return !self.isNull(); });
        co_await std::move(login);
        if (!self) co_return;
        // The screens above the first are closed before the callback runs. Without a navigator
        // around the screen this step is skipped and the callback still runs.
        if (auto *nav = framework::Navigator::of(this)) nav->popToFirst();
        if (onLoggedIn) onLoggedIn();
        if (!self) co_return;
    } catch (const ApiException &e) {
        if (!self) co_return;
        setError(e.toString());
    }
    setBusy(false);
}

} // namespace zelto
