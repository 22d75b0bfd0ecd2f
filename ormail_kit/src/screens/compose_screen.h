#pragma once
// The mail composer as a full page: To, Cc, Bcc, the subject and the body in
// plain fields, sent through MailApi::send. Its push answers true when the
// mail was sent, false when the user closed it.
//
// Children for widget tests: "ormail-compose-to", "-cc", "-bcc",
// "-subject", "-body", "-send".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ormail_kit {

enum class ComposeMode { newMail, reply, replyAll, forward };

struct ComposeArgs {
    std::optional<QString> to;
    std::optional<QString> cc;
    std::optional<QString> bcc;
    std::optional<QString> subject;
    std::optional<QString> bodyHtml;  // loaded into the body (a plain-text draft body too)
    std::optional<QString> quotedHtml;
    std::optional<MailMessage> replied;
    std::optional<qint64> draftUid;
    ComposeMode mode = ComposeMode::newMail;
    std::vector<MailUpload> attachments;
};

class ComposeScreen : public KitPage {
    Q_OBJECT
public:
    explicit ComposeScreen(ComposeArgs args, QWidget *parent = nullptr);
    const ComposeArgs &args() const { return args_; }
    // The body field's text as the composer loaded it.
    QString bodyText() const;
    void send();

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> runSend();

    ComposeArgs args_;
    QLineEdit *to_ = nullptr;
    QLineEdit *cc_ = nullptr;
    QLineEdit *bcc_ = nullptr;
    QLineEdit *subject_ = nullptr;
    QPlainTextEdit *body_ = nullptr;
    QPushButton *send_ = nullptr;
    bool sending_ = false;
};

} // namespace ormail_kit
