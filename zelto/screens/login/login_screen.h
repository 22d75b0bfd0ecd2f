#pragma once
// The front door: sign-in with the company e-mail and password. Shown
// instead of the home shell whenever no session is stored.
//
// Children for widget tests: "login-email", "login-password" (QLineEdit),
// "login-email-error", "login-password-error", "login-error",
// "login-expired-notice" (QLabel), "login-submit" (QPushButton),
// "login-busy" (the progress shown in the button while busy),
// "login-password-eye" (QAction in the password field), "login-signup"
// (QPushButton), the kit's "orvane-forgot-password" and "orvane-social-row",
// the browser sign-in's waiting row "login-browser-wait" with
// "login-browser-cancel".

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace orvane_login_kit {
class OrvaneSocialRow;
}

namespace zelto {

class BrowserSignIn;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // `onLoggedIn` runs once after a successful sign-in, after the session was stored.
    LoginScreen(bool sessionExpired, std::function<void()> onLoggedIn, QWidget *parent = nullptr);

    bool sessionExpired() const { return sessionExpired_; }
    bool busy() const { return busy_; }
    BrowserSignIn *browserSignIn() const { return browser_; }

private:
    void submit();
    void setBusy(bool busy);
    static void showError(QLabel *label, const QString &text);

    bool sessionExpired_;
    std::function<void()> onLoggedIn_;
    bool busy_ = false;
    bool hidden_ = true;
    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLabel *emailError_ = nullptr;
    QLabel *passwordError_ = nullptr;
    QLabel *generalError_ = nullptr;
    QPushButton *submit_ = nullptr;
    QAction *eye_ = nullptr;
    QProgressBar *progress_ = nullptr;
    orvane_login_kit::OrvaneSocialRow *socialRow_ = nullptr;
    QPushButton *signup_ = nullptr;
    QWidget *browserWait_ = nullptr;
    BrowserSignIn *browser_ = nullptr;
};

} // namespace zelto
