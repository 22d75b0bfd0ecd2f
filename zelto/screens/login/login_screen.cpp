/*
 * Builds the login form and runs the password sign-in, while BrowserSignIn handles the provider
 * buttons and reports back through the callbacks given to it. A submit goes from the field checks
 * in submit() to the detached runSubmit(), which calls back to show an error and end the busy
 * state, then tells the app that a session was stored. Both ways of signing in share setBusy(),
 * the general error label and onLoggedIn_. Storing a session can remove the screen, so work that
 * waits holds a QPointer and checks it before touching widgets.
 */
#include "zelto/core/theme.h"
#include "zelto/screens/login/login_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/session.h"
#include "zelto/core/social_login_error.h"
#include "platform/secure_store.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/login/browser_sign_in.h"
#include "zelto/screens/login/password_login.h"
#include "zelto/screens/signup/signup_screen.h"
#include "zelto/widgets/common.h"
#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "orvane_login_kit/providers.h"
#include "orvane_login_kit/social_row.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/app_host.h"
#include "framework/task.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

// Upper-cases the text itself, so callers pass the normal wording; the small bold font with wide
// letter spacing marks it as a caption above its field.
QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text.toUpper(), parent);
    QFont f = l->font();
    f.setBold(true);
    f = scaledFont(f, 0.8);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    return l;
}

// Starts hidden so that an unused error takes no room in the form; showError() fills and reveals
// it. The name is the object name by which the label can be found.
QLabel *errorLabel(const char *name, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: #DC2626;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// Only a refusal of the credentials (or a reply without a token) asks the
// user to check them; a server failure shows what the server said.
QString signInFailureText(const ApiException &e) {
    // Status 0 stands for a request that got no HTTP answer, so there is no server message to
    // show.
    if (e.status == 0) return zelto::tr("Sem conexão com o servidor.", "サーバーに接続できません。", "No connection to the server.");
    if (e.status == 401 || e.status == 403 || e.status == 422) return s(QStringLiteral("login_error_auth"));
    // For example, a 500 whose message is "Maintenance" shows that word, while a 502 whose message
    // starts with "<html>" shows "HTTP 502".
    const QString message = e.message.trimmed();
    // An error page instead of a JSON reply carries no message worth showing.
    if (message.isEmpty() || message.startsWith(QLatin1Char('<'))) return QStringLiteral("HTTP %1").arg(e.status);
    return message;
}

// Storing the session replaces the screen: `onLoggedIn` runs after a stored
// session even when the screen is gone, `done` only while the screen exists.
// An answer that comes after the screen went (the user got in another way,
// by the browser) is dropped: it must not replace that session.
QCoro::Task<void> runSubmit(QPointer<LoginScreen> screen, QString email, QString password,
                            std::function<void()> onLoggedIn, std::function<void(bool ok, QString error)> done) {
    QString error;
    // Stays false when the login throws, because the assignment from co_await is then never
    // reached; `done` therefore receives false together with the error text.
    bool ok = false;
    try {
        // The predicate lets the login ask, while it is under way, whether the screen still exists
        // and its answer is still wanted.
        auto login = zeltoPasswordLogin(email, password, [screen] { return !screen.isNull(); });
        ok = co_await std::move(login);
        // A false result without an exception ends the attempt silently: neither callback runs, so
        // the busy state is not cleared. That relies on false being returned only when the
        // predicate reported the screen gone.
        if (!ok) co_return;
    } catch (const ApiException &e) {
        error = signInFailureText(e);
    } catch (const platform::SecureStoreError &) {
        // The server said yes; only this computer could not keep the access.
        error = socialLoginError(QStringLiteral("device_storage"));
    } catch (...) {
        error = s(QStringLiteral("login_error_auth"));
    }
    // `done` comes first because onLoggedIn may take the screen away. The callback dereferences
    // the screen without a check of its own, so this test must stay directly in front of the call.
    if (screen) done(ok, error);
    if (ok && onLoggedIn) onLoggedIn();
}

} // namespace

// The parameter is moved into onLoggedIn_, so the constructor body must use the member; the
// `onLoggedIn` parameter is left in a moved-from state.
LoginScreen::LoginScreen(bool sessionExpired, std::function<void()> onLoggedIn, QWidget *parent)
    : QWidget(parent), sessionExpired_(sessionExpired), onLoggedIn_(std::move(onLoggedIn)) {
    setObjectName(QStringLiteral("login-screen"));

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("login-card"));
    card->setMaximumWidth(440);
    card->setStyleSheet(QStringLiteral("#login-card { background: white; border-radius: 18px; }"));
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(28, 28, 28, 28);
    form->setSpacing(8);

    auto *logo = brandLogo(56, card);
    logo->setObjectName(QStringLiteral("login-logo"));
    form->addWidget(logo);

    auto *title = new QLabel(s(QStringLiteral("login_title")), card);
    title->setObjectName(QStringLiteral("login-title"));
    QFont tf = title->font();
    tf = scaledFont(tf, 1.6);
    tf.setWeight(QFont::Black);
    title->setFont(tf);
    form->addWidget(title);
    auto *subtitle = new QLabel(zelto::tr("Entre com a conta da sua empresa para acessar conversas, grupos e chamadas.",
                                   "会社のアカウントでログインして、トーク・グループ・通話を利用できます。",
                                   "Sign in with your company account to reach your chats, groups and calls."),
                                card);
    subtitle->setWordWrap(true);
    form->addWidget(subtitle);

    if (sessionExpired_) {
        auto *notice = new QLabel(s(QStringLiteral("login_session_expired")), card);
        notice->setObjectName(QStringLiteral("login-expired-notice"));
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral(
            "background: #FEF3C7; color: #92400E; border: 1px solid #F59E0B; border-radius: 10px; padding: 10px;"));
        form->addWidget(notice);
    }
    // The stored sign-in could not be read in time (a locked or silent
    // keychain): it stays where it is, and the user can sign in meanwhile. A
    // read that fails after the screen is shown adds the notice then.
    const int noticeAt = form->count();
    // noticeAt is the row just above the email label: 3 after logo, title and subtitle, or 4 when
    // the expired notice is present. It stays valid because everything added later goes below it.
    // The findChild test keeps a repeated signal from adding a second notice.
    Session::I().secureStoreUnavailable().listen(this, [this, form, card, noticeAt](bool unavailable) {
        if (!unavailable || findChild<QLabel *>(QStringLiteral("login-keychain-notice"))) return;
        auto *notice = new QLabel(zelto::tr("Não foi possível ler o acesso guardado neste computador (o chaveiro do sistema não respondeu). Entre novamente para continuar.",
                                            "このコンピューターに保存されたログイン情報を読み取れませんでした（システムのキーチェーンが応答しません）。もう一度ログインしてください。",
                                            "The sign-in saved on this computer could not be read (the system keychain did not answer). Sign in again to continue."),
                                  card);
        notice->setObjectName(QStringLiteral("login-keychain-notice"));
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral(
            "background: #FEF3C7; color: #92400E; border: 1px solid #F59E0B; border-radius: 10px; padding: 10px;"));
        form->insertWidget(noticeAt, notice);
    }, true);

    form->addWidget(fieldLabel(s(QStringLiteral("login_email_label")), card));
    email_ = new QLineEdit(card);
    email_->setObjectName(QStringLiteral("login-email"));
    email_->setPlaceholderText(s(QStringLiteral("login_email_placeholder")));
    // These hints only steer an on-screen keyboard or input method; they reject nothing, so
    // submit() checks the address itself.
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    email_->addAction(lucideIcon(lucide::kMail, QColor(0x64748B), 18), QLineEdit::LeadingPosition);
    form->addWidget(email_);
    emailError_ = errorLabel("login-email-error", card);
    form->addWidget(emailError_);

    form->addWidget(fieldLabel(s(QStringLiteral("login_password_label")), card));
    password_ = new QLineEdit(card);
    password_->setObjectName(QStringLiteral("login-password"));
    password_->setPlaceholderText(s(QStringLiteral("login_password_placeholder")));
    password_->setEchoMode(QLineEdit::Password);
    password_->addAction(lucideIcon(lucide::kLock, QColor(0x64748B), 18), QLineEdit::LeadingPosition);
    // The eye inside the field shows or hides the password.
    eye_ = password_->addAction(lucideIcon(lucide::kEye, QColor(0x475569), 18), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("login-password-eye"));
    form->addWidget(password_);
    passwordError_ = errorLabel("login-password-error", card);
    form->addWidget(passwordError_);

    generalError_ = errorLabel("login-error", card);
    form->addWidget(generalError_);

    submit_ = new QPushButton(s(QStringLiteral("login_submit")), card);
    submit_->setObjectName(QStringLiteral("login-submit"));
    submit_->setMinimumHeight(54);
    submit_->setStyleSheet(QStringLiteral(
        "#login-submit { color: white; border: none; border-radius: 14px; font-weight: bold;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2563EB, stop:1 #1D4ED8); }"));
    // A layout inside the button centres the progress bar over it. setBusy() blanks the button
    // text while the bar shows, so the two do not overlap.
    auto *busyLayout = new QHBoxLayout(submit_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(submit_);
    progress_->setObjectName(QStringLiteral("login-busy"));
    // An equal minimum and maximum of 0 puts QProgressBar in its indeterminate mode, which suits a
    // request with no measurable progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 6);
    progress_->hide();
    busyLayout->addWidget(progress_, 0, Qt::AlignCenter);
    form->addWidget(submit_);

    auto *forgot = new orvane_login_kit::OrvaneForgotPasswordLink(card);
    forgot->setColor(QColor(0x09, 0x3A, 0x9F));
    forgot->setAlignment(Qt::AlignHCenter);
    forgot->setOnTap([] {
        framework::detach(Nav::openExternal(AppConfig::revave(QStringLiteral("password_recover.php"))),
                          QStringLiteral("forgot password"));
    });
    form->addWidget(forgot);

    socialRow_ = new orvane_login_kit::OrvaneSocialRow(card);
    // The built-in availability until the back office's answer replaces it.
    socialRow_->setProviders(orvane_login_kit::OrvaneLoginProviders::defaults());
    form->addWidget(socialRow_);
    // The callbacks run only after a sign-in has been started, which matters because browserWait_
    // is created further down. The host gets its own copy of onLoggedIn_, so a password and a
    // browser sign-in end in the same callback.
    browser_ = new BrowserSignIn(this, BrowserSignIn::Host{
                                           [this](const QString &text) { showError(generalError_, text); },
                                           [this](bool busy) { setBusy(busy); },
                                           [this](bool waiting) { browserWait_->setVisible(waiting); },
                                           onLoggedIn_,
                                       });
    socialRow_->setOnRevave([this] { browser_->start(QStringLiteral("revave")); });
    socialRow_->setOnGoogle([this] { browser_->start(QStringLiteral("google")); });
    socialRow_->setOnApple([this] { browser_->start(QStringLiteral("apple")); });
    socialRow_->setOnFacebook([this] { browser_->start(QStringLiteral("facebook")); });

    browserWait_ = new QWidget(card);
    browserWait_->setObjectName(QStringLiteral("login-browser-wait"));
    auto *waitRow = new QHBoxLayout(browserWait_);
    waitRow->setContentsMargins(0, 4, 0, 0);
    waitRow->addWidget(new Spinner(16, palette::kPrimaryBright));
    auto *waitText = new QLabel(zelto::tr("Continue no navegador que abriu…", "開いたブラウザで続けてください…",
                                          "Continue in the browser that opened…"),
                                browserWait_);
    waitText->setStyleSheet(QStringLiteral("color: #475569;"));
    waitRow->addWidget(waitText, 1);
    auto *waitCancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), browserWait_);
    waitCancel->setObjectName(QStringLiteral("login-browser-cancel"));
    waitCancel->setFlat(true);
    // Only ends the attempt. The row disappears when the waiting coroutine resumes and reports
    // setWaiting(false).
    connect(waitCancel, &QPushButton::clicked, this, [this] { browser_->cancel(); });
    waitRow->addWidget(waitCancel);
    // Hidden until BrowserSignIn reports that it is waiting for the browser's return.
    browserWait_->hide();
    form->addWidget(browserWait_);

    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("login-footer"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setSpacing(6);
    auto *footerLock = new QLabel(footer);
    footerLock->setPixmap(lucideIcon(lucide::kLock, QColor(0x64748B), 13).pixmap(13, 13));
    auto *footerText = new QLabel(zelto::tr("Conexão corporativa segura", "企業向けのセキュア接続", "Secure business connection"), footer);
    footerText->setObjectName(QStringLiteral("login-footer-text"));
    footerText->setStyleSheet(QStringLiteral("color: #64748B;"));
    footerRow->addStretch(1);
    footerRow->addWidget(footerLock);
    footerRow->addWidget(footerText);
    footerRow->addStretch(1);

    signup_ = new QPushButton(lucideIcon(lucide::kUserPlus, QColor(0x093A9F), 16),
                              zelto::tr("Não tem conta? Criar conta", "アカウントをお持ちでない方は新規作成", "No account? Create one"));
    signup_->setObjectName(QStringLiteral("login-signup"));
    signup_->setFlat(true);
    signup_->setStyleSheet(QStringLiteral("#login-signup { background: transparent; border: none; color: #093A9F; }"));
    connect(signup_, &QPushButton::clicked, this, [this] {
        // setBusy() also disables the button; the test here keeps a click from opening sign-up
        // over a running sign-in even so.
        if (busy_) return;
        // The sign-up screen receives the same callback, so an account created there enters the
        // app in the same way as a login.
        framework::detach(Nav::push(this, new SignupScreen(onLoggedIn_), QStringLiteral("signup")),
                          QStringLiteral("sign-up"));
    });

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->addStretch(1);
    // A row of its own rather than an alignment flag: an aligned card is sized
    // for its preferred width, and its wrapped texts then ask for too little height.
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    // The factor 1000 against 1 on each side gives the card nearly all the width until its maximum
    // of 440 stops it; the stretches then share the rest. With 1000 px to divide, margins aside,
    // the card gets 440 and each side 280.
    cardRow->addWidget(card, 1000);
    cardRow->addStretch(1);
    columnLayout->addLayout(cardRow);
    columnLayout->addWidget(signup_, 0, Qt::AlignHCenter);
    columnLayout->addWidget(footer);
    columnLayout->addStretch(1);
    // Its style sheet before the scroll area polishes the page, not after.
    column->setObjectName(QStringLiteral("login-page"));
    column->setStyleSheet(QStringLiteral(
        "#login-page { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #EFF6FF, stop:1 #F8FAFC); }"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(column);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The back office's answer replaces the built-in row when it comes; its
    // request (and the network thread it starts) waits for the first frame.
    QPointer<LoginScreen> self(this);
    // The callback can run after the screen was closed, so it holds a QPointer instead of `this`
    // and starts no request for a screen that is gone.
    framework::AppHost::I().afterFirstFrame([self] {
        if (!self) return;
        // The pointer is passed as a parameter, not captured: a coroutine keeps its parameters in
        // its own frame, while captures would die with this temporary lambda at the first
        // suspension.
        framework::detach([](QPointer<LoginScreen> screen) -> QCoro::Task<void> {
            auto load = orvane_login_kit::OrvaneLoginProviders::load();
            const auto providers = co_await std::move(load);
            // Checked again because the screen may have closed while the provider list was
            // loading.
            if (screen) screen->socialRow_->setProviders(providers);
        }(self), QStringLiteral("login providers"));
    });

    connect(email_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
    // The password field stays enabled during a sign-in, so Enter needs the busy test to avoid
    // starting a second attempt.
    connect(password_, &QLineEdit::returnPressed, this, [this] {
        if (!busy_) submit();
    });
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (!busy_) submit();
    });
    // The icon shows what a click will do: the open eye while the password is masked, the crossed
    // eye while it is readable. hidden_, the echo mode and the icon must change together.
    connect(eye_, &QAction::triggered, this, [this] {
        hidden_ = !hidden_;
        password_->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
        eye_->setIcon(lucideIcon(hidden_ ? lucide::kEye : lucide::kEyeOff, QColor(0x475569), 18));
    });
}

// An empty text both clears and hides the label, so callers use the same call to report an error
// and to remove an old one.
void LoginScreen::showError(QLabel *label, const QString &text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Reached from the password path and, through the host callbacks, from the browser path. The input
// fields are left enabled, which is why their handlers test busy_ themselves.
void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    socialRow_->setBusy(busy);
    signup_->setEnabled(!busy);
    submit_->setEnabled(!busy);
    submit_->setText(busy ? QString() : s(QStringLiteral("login_submit")));
    progress_->setVisible(busy);
}

void LoginScreen::submit() {
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"));
    const QString email = email_->text().trimmed();
    // Not trimmed, unlike the email: leading or trailing spaces can be part of a password.
    const QString password = password_->text();
    showError(emailError_, emailShape.match(email).hasMatch() ? QString() : s(QStringLiteral("login_error_email")));
    showError(passwordError_, password.isEmpty() ? s(QStringLiteral("login_error_password")) : QString());
    // Clears what the previous attempt left, including a browser sign-in error, which uses the
    // same label.
    showError(generalError_, QString());
    // The label texts double as the check result. Both fields are checked before returning, so the
    // user sees both problems at once. Visibility would be a poor test, since a widget also counts
    // as invisible while its parent is not shown.
    if (!emailError_->text().isEmpty() || !passwordError_->text().isEmpty()) return;

    // Set before the coroutine starts, so that a second click or Enter cannot slip in and a login
    // that finishes at once still clears the state afterwards.
    setBusy(true);
    QPointer<LoginScreen> self(this);
    // `self` is used unchecked because runSubmit() calls this only while the screen exists. On
    // success no text is set, and the busy state ends before onLoggedIn_ runs.
    framework::detach(runSubmit(self, email, password, onLoggedIn_, [self](bool ok, QString error) {
        if (!ok) showError(self->generalError_, error);
        self->setBusy(false);
    }));
}

} // namespace zelto
