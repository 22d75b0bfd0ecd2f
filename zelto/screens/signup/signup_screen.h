#pragma once
// Creating an account from the login screen, in two steps on the chat
// server: the form ("signup_start"), after which the server mails a
// six-digit code, then the code ("signup_confirm"); the new account is then
// signed in with its e-mail and password. A pending invite code goes along,
// so the person who invited the user becomes a contact.
//
// Children for widget tests: "signup-invite-note", "signup-kind-personal",
// "signup-kind-company" (checkable QPushButtons), "signup-company",
// "signup-name", "signup-email", "signup-pass", "signup-pass2" (QLineEdits),
// "signup-terms" (QCheckBox), "signup-terms-link", "signup-privacy-link",
// "signup-message", "signup-code", "signup-back", "signup-error",
// "signup-submit".

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelto {

class SignupScreen : public QWidget {
    Q_OBJECT
public:
    struct Form {
        QString kind;  // "personal" or "company"
        QString companyName;
        QString name;
        QString email;
        QString password;
        QString confirmation;
        bool termsAccepted = false;
    };
    // The first rule the form breaks, as the text to show; empty when none.
    static QString validate(const Form &form);

    explicit SignupScreen(std::function<void()> onLoggedIn, QWidget *parent = nullptr);

    bool busy() const { return busy_; }
    // Not empty while the code step shows.
    const QString &reference() const { return reference_; }
    QString error() const;

private:
    Form form() const;
    void setKind(const QString &kind);
    QCoro::Task<void> start();
    QCoro::Task<void> confirm();
    void setBusy(bool busy);
    void setError(const QString &text);
    void showStep();

    std::function<void()> onLoggedIn_;
    QString kind_ = QStringLiteral("personal");
    bool busy_ = false;
    QString reference_;
    QWidget *formStep_ = nullptr;
    QWidget *codeStep_ = nullptr;
    QPushButton *personal_ = nullptr;
    QPushButton *company_ = nullptr;
    QLineEdit *companyName_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *confirmation_ = nullptr;
    QLineEdit *code_ = nullptr;
    QCheckBox *terms_ = nullptr;
    QLabel *message_ = nullptr;
    QLabel *error_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *submit_ = nullptr;
};

} // namespace zelto
