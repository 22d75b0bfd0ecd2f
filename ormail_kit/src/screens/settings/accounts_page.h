#pragma once
// The mail accounts page: the mailboxes linked to the sign-in, the active
// one marked, switching to another, unlinking an extra one (the mailbox
// stays on the server) and linking a new one on the add page, at most five.
// One switch or unlink runs at a time: while one runs the other cards offer
// no action, so two identity changes never overlap.
//
// Children for widget tests: "acc-card-<email>" (AccountCard) with its
// "acc-use", "acc-remove" and "acc-busy"; "acc-add"; "ormail-retry"; the
// add page's "acc-email", "acc-password", "acc-advanced", "acc-imap",
// "acc-smtp" and "acc-submit".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace ormail_kit {

class AccountCard : public QWidget {
    Q_OBJECT
public:
    AccountCard(const MailAccount &account, bool busy, std::function<void()> onSwitch, std::function<void()> onRemove,
                QWidget *parent = nullptr);
    // The line under the address: the last sign-in (with its IP) or the server; empty for none.
    static QString detailLine(const L &l, const MailAccount &account);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool active_;
};

class AccountsPage : public KitPage {
    Q_OBJECT
public:
    explicit AccountsPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);
    static constexpr int kMaxAccounts = 5;

    const std::optional<std::vector<MailAccount>> &accounts() const { return accounts_; }
    const std::optional<QString> &busyEmail() const { return busyEmail_; }

    QCoro::Task<void> load();
    QCoro::Task<void> switchTo(MailAccount account);
    QCoro::Task<void> remove(MailAccount account);
    QCoro::Task<void> openAdd();

protected:
    void localise(const L &l) override;

private:
    void rebuild();

    QPointer<SettingsScreen::Ctl> ctl_;
    MailApi api_;
    std::optional<std::vector<MailAccount>> accounts_;
    std::exception_ptr error_;
    std::optional<QString> busyEmail_;
    QVBoxLayout *list_ = nullptr;
    QPushButton *add_ = nullptr;
    bool localised_ = false;
};

class AddAccountPage : public KitPage {
    Q_OBJECT
public:
    explicit AddAccountPage(QWidget *parent = nullptr);
    bool busy() const { return busy_; }
    QCoro::Task<void> add();

protected:
    void localise(const L &l) override;

private:
    void sync();

    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *imap_ = nullptr;
    QLineEdit *smtp_ = nullptr;
    QWidget *hosts_ = nullptr;
    QPushButton *advanced_ = nullptr;
    QPushButton *submit_ = nullptr;
    bool busy_ = false;
    bool advancedOn_ = false;
};

} // namespace ormail_kit
