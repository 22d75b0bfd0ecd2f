#pragma once
// The free account: its address, the personal profile, the outside
// mailboxes it reads through their own servers (connect, disconnect, up to
// the account's limit) and the way to delete the account. Connecting is two
// steps: the service looks up the provider's servers for the address, then
// the user gives the password and may correct the servers.
//
// Children for widget tests: "free_profile", "free_delete",
// "free_add_mailbox", "free-mailbox-<email>" with its "free-remove",
// "free-email-title", "free-load-error"; the add page's "free-email",
// "free-password", "free-result", "free-apppw", "free-adv" (the section's
// toggle), "free-in" / "free-out" (FreeServerFields), "free-error", "free-go".

#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

class FreeAccountScreen : public KitPage {
    Q_OBJECT
public:
    explicit FreeAccountScreen(QWidget *parent = nullptr);
    const std::optional<FreeAccount> &account() const { return account_; }

    QCoro::Task<void> load();
    QCoro::Task<void> add();
    QCoro::Task<void> remove(QString email);

protected:
    void localise(const L &l) override;

private:
    void rebuild();

    std::shared_ptr<FreeApi> api_;
    std::optional<FreeAccount> account_;
    std::exception_ptr error_;
    QWidget *shown_ = nullptr;
    bool localised_ = false;
};

// One server's fields: host, port and security.
class FreeServerFields : public QWidget {
    Q_OBJECT
public:
    FreeServerFields(const QString &title, const L &l, QWidget *parent = nullptr);
    QLineEdit *host() const { return host_; }
    QLineEdit *port() const { return port_; }
    QComboBox *security() const { return security_; }
    void set(const FreeServer &server);
    // The server as typed; a port that is not a whole number gives `defaultPort`.
    FreeServer value(qint64 defaultPort) const;

private:
    QLineEdit *host_ = nullptr;
    QLineEdit *port_ = nullptr;
    QComboBox *security_ = nullptr;
};

class AddFreeMailboxScreen : public KitPage {
    Q_OBJECT
public:
    explicit AddFreeMailboxScreen(std::shared_ptr<FreeApi> api, QWidget *parent = nullptr);
    const std::optional<FreeDiscovery> &discovery() const { return discovery_; }
    bool busy() const { return busy_; }
    bool advancedOpen() const { return advancedOpen_; }

    QCoro::Task<void> go();

protected:
    void localise(const L &l) override;

private:
    void sync();

    std::shared_ptr<FreeApi> api_;
    std::optional<FreeDiscovery> discovery_;
    bool busy_ = false;
    bool advancedOpen_ = false;
    QString error_;
    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QWidget *step2_ = nullptr;
    QLabel *result_ = nullptr;
    QLabel *appPassword_ = nullptr;
    QPushButton *advanced_ = nullptr;
    QWidget *servers_ = nullptr;
    FreeServerFields *in_ = nullptr;
    FreeServerFields *out_ = nullptr;
    QLabel *errorLabel_ = nullptr;
    QPushButton *go_ = nullptr;
    QWidget *spinner_ = nullptr;
};

} // namespace ormail_kit
