#pragma once
// Two pages of the privacy tab: filing a change of the mailbox's password
// (production mailboxes finish it after an administrator approves, so the
// page ends on "request registered") and editing the recovery channels (up
// to three addresses, a phone and a WhatsApp number, saved as one patch).
//
// Children for widget tests: the password page's "pw-current", "pw-new",
// "pw-confirm", "pw-note", "pw-host", "pw-go" and, once done, "pw-done"; the
// recovery page's "rec-email-<i>", "rec-remove-<i>", "rec-add", "rec-phone",
// "rec-whatsapp" and the sub-page's "settings-save".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

class PasswordPage : public KitPage {
    Q_OBJECT
public:
    static constexpr int kMinLength = 8;

    explicit PasswordPage(QWidget *parent = nullptr);
    bool busy() const { return busy_; }
    const std::optional<QString> &done() const { return done_; }

    // Checks the typed passwords and files the change.
    QCoro::Task<void> _go();

protected:
    void localise(const L &l) override;

private:
    void rebuild();

    MailApi api_;
    QLineEdit *current_ = nullptr;
    QLineEdit *next_ = nullptr;
    QLineEdit *again_ = nullptr;
    QPushButton *go_ = nullptr;
    QWidget *form_ = nullptr;
    bool busy_ = false;
    std::optional<QString> done_;
};

class RecoveryPage : public settings_rows::SubPage {
    Q_OBJECT
public:
    static constexpr int kMaxEmails = 3;

    // The settings of `ctl` must be loaded.
    explicit RecoveryPage(QPointer<SettingsCtl> ctl, QWidget *parent = nullptr);
    // Whether `address` (trimmed, lower-cased) reads as an e-mail address.
    static bool validAddress(const QString &address);

    int emailRows() const { return int(emails_.size()); }
    void addEmail();
    void removeEmail(int index);
    QCoro::Task<void> _save();

protected:
    void localise(const L &l) override;

private:
    void rebuildEmails();

    QPointer<SettingsCtl> ctl_;
    std::vector<QString> emails_;  // the rows' texts, kept across rebuilds
    QVBoxLayout *emailBox_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *whatsapp_ = nullptr;
};

} // namespace ormail_kit
