#pragma once
// The mail composer as a full page: To, Cc and Bcc as recipient fields (Cc
// and Bcc behind their toggles unless they hold recipients), the subject in
// a plain field and the body in the rich editor (its HTML and its plain text
// with the quoted message after them), sent through MailApi::send. Its push answers
// true when the mail was sent, false when the user closed it.
//
// Children for widget tests: "ormail-compose-to", "-cc", "-bcc" (each a
// RecipientField), "-cc-toggle", "-bcc-toggle", "-subject", "-body" (a RichBodyEditor), "-send",
// "-limits" (the attachments' limits), "-signature" (the signature preview,
// when the user has one), "-quote" (the quote preview, a tap expands or collapses it) and, opened to
// write in a read-only mailbox, "-readonly" (the page shown instead of the form).

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ormail_kit {

class CcToggle;
class RichBodyController;
class RichBodyEditor;
class RecipientController;
class RecipientField;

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

// What a reply or forward of `source` starts with where the opener gives
// nothing: To (the sender, its name quoted where it needs it), Cc (reply
// all: every other recipient) and the subject; `own` is the own address.
struct ComposeDefaults {
    QString to;
    QString cc;
    QString subject;
};
ComposeDefaults composeDefaults(ComposeMode mode, const std::optional<MailMessage> &source, const QString &own);

// The quote a forward of `source` carries: the language's header (from, date,
// subject) and the message's text (its HTML as text when it has none).
QString forwardQuote(const L &l, const MailMessage &source);

class ComposeScreen : public KitPage {
    Q_OBJECT
public:
    explicit ComposeScreen(ComposeArgs args, QWidget *parent = nullptr);
    const ComposeArgs &args() const { return args_; }
    // The body's plain text (list prefixes included).
    QString bodyText() const;
    RichBodyController *richBody() const { return rich_; }
    void send();
    RecipientController *toController() const { return toRcpt_; }
    RecipientController *ccController() const { return ccRcpt_; }
    RecipientController *bccController() const { return bccRcpt_; }
    // The quoted message sent after the body, as HTML and as text (empty for none).
    const QString &quotedHtml() const { return quotedHtml_; }
    const QString &quotedText() const { return quotedText_; }

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> runSend();
    void showCopies(bool cc, bool bcc);
    void prepareQuote(const L &l);
    void showQuote(const L &l);

    ComposeArgs args_;
    RecipientController *toRcpt_ = nullptr;
    RecipientController *ccRcpt_ = nullptr;
    RecipientController *bccRcpt_ = nullptr;
    RecipientField *to_ = nullptr;
    RecipientField *cc_ = nullptr;
    RecipientField *bcc_ = nullptr;
    CcToggle *ccToggle_ = nullptr;
    CcToggle *bccToggle_ = nullptr;
    QLineEdit *subject_ = nullptr;
    RichBodyController *rich_ = nullptr;
    RichBodyEditor *body_ = nullptr;
    QPushButton *send_ = nullptr;
    bool sending_ = false;
    bool imagesDropped_ = false;
    bool readOnly_ = false;       // opened to write in a read-only mailbox: only its page shows
    bool quotePrepared_ = false;
    bool quoteExpanded_ = false;
    QString quotedHtml_;
    QString quotedText_;
    QWidget *quote_ = nullptr;
    QLabel *quoteHead_ = nullptr;
    QLabel *quoteText_ = nullptr;
    QLabel *readOnlyText_ = nullptr;
    QLabel *limitsText_ = nullptr;
    QLabel *sigNote_ = nullptr;
};

} // namespace ormail_kit
