#pragma once
// Deleting the mail account: a company mailbox files the closure request
// and disconnects every device; a free account is erased at once. Both
// need the confirmation word of the interface language typed, then the
// kit's session is cleared on this device (the service already ended it)
// and the kit's navigator goes back to its first page. The same request can
// be filed on the back office's public page.
//
// Children for widget tests: "del-warning", "del-sub", "del-reason",
// "del-confirm", "del-submit", "del-public", "del-public-url".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ormail_kit {

class DeleteAccountScreen : public KitPage {
    Q_OBJECT
public:
    static constexpr int kReasonLimit = 500;

    explicit DeleteAccountScreen(QWidget *parent = nullptr);

    // The public page: the back office's "modules/email/excluir-conta.php".
    static QUrl publicPage();
    // The typed word matches the confirmation word of `l` (trimmed, upper-cased).
    static bool typedOk(const L &l, const QString &typed);
    bool busy() const { return busy_; }

    QCoro::Task<void> submit();
    QCoro::Task<void> openPublicPage();

protected:
    void localise(const L &l) override;

private:
    void sync();

    MailApi api_;
    QPlainTextEdit *reason_ = nullptr;
    QLineEdit *confirm_ = nullptr;
    QPushButton *submit_ = nullptr;
    QWidget *spinner_ = nullptr;
    bool busy_ = false;
};

} // namespace ormail_kit
