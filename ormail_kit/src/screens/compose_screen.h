#pragma once
// The mail composer as a full page: a 52 px bar (title, Minimise, Close),
// a 2 px progress line while sending, then the form, at most 920 px wide
// and centred: To, Cc and Bcc as recipient fields (Cc and Bcc behind their
// toggles unless they hold recipients), the subject, the formatting toolbar,
// the rich body, the quote preview, the attachments' limits, the signature
// preview and the attachment area; under it the footer (Send, the actions
// added after it, the draft status at the right end). Its push answers true
// when the message was handed over for sending or scheduling, false when it
// was closed or minimised. Opened to write (not forward) in a read-only
// mailbox it shows only the read-only page.
//
// The draft saver, the attachments and the send and schedule flows live
// beside the screen and plug in through its seams: the change signals, the
// footer row and the attachment area, the status text, setSending and
// setProgress, the recipient check, message() and the two bodies, and the
// saver that Close and Minimise wait for.
//
// Children for widget tests: "ormail-compose-bar", "-title", "-minimize",
// "-close", "-progress", "-form", "-to", "-cc", "-bcc" (each a
// RecipientField), "-cc-toggle", "-bcc-toggle", "-subject", "-toolbar" (its
// buttons "-fmt-bold", "-fmt-italic", "-fmt-underline", "-fmt-ul", "-fmt-ol",
// "-fmt-link", "-fmt-clear"), "-body" (a RichBodyEditor), "-quote" (a tap
// expands or collapses it), "-limits", "-signature" (when the user has one),
// "-attachments", "-footer", "-send", "-status" and, in a read-only
// mailbox, "-readonly" (the page shown instead of the form).

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit {

class CcToggle;
class QIconButton;
struct Me;
class RichBodyController;
class RichBodyEditor;
class RichBodyToolbar;
class RecipientController;
class RecipientField;

enum class ComposeMode { newMail, reply, replyAll, forward };

struct ComposeArgs {
    std::optional<QString> to;
    std::optional<QString> cc;
    std::optional<QString> bcc;
    std::optional<QString> subject;
    std::optional<QString> bodyHtml;  // HTML loaded into the body (plain text is escaped by the opener)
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

// What the last save before leaving did: nothing to save (empty, read-only,
// no saver), saved, or failed (the page stays, the saver has said why).
enum class DraftSaveOutcome { nothing, saved, failed };

class ComposeScreen : public KitPage {
    Q_OBJECT
public:
    explicit ComposeScreen(ComposeArgs args, QWidget *parent = nullptr);
    ~ComposeScreen() override;

    // The parameters, with the defaults filled in where the opener gave none.
    const ComposeArgs &args() const { return args_; }
    ComposeMode mode() const { return args_.mode; }
    // Opened to write in a read-only mailbox: only the read-only page shows.
    bool blockedByReadOnly() const { return readOnly_; }

    RecipientController *toController() const { return toRcpt_; }
    RecipientController *ccController() const { return ccRcpt_; }
    RecipientController *bccController() const { return bccRcpt_; }
    RichBodyController *richBody() const { return rich_; }
    QString subject() const;
    // The body's plain text (list prefixes included).
    QString bodyText() const;
    // The quoted message sent after the body, as HTML and as text (empty for none).
    const QString &quotedHtml() const;
    const QString &quotedText() const;
    // The bodies that drafts, sending and scheduling carry: the body with the quote after it.
    QString _bodyHtml() const;
    QString _bodyText() const;
    // The message as it stands; the typed text after the chips when `withPending` (drafts).
    MailDraft message(bool withPending) const;
    std::optional<qint64> draftUid() const { return draftUid_; }
    void setDraftUid(std::optional<qint64> uid) { draftUid_ = uid; }

    // No chip or typed text in To, Cc and Bcc, a blank subject and body, no
    // attachment (a quote alone is still empty).
    bool _essentiallyEmpty() const;
    // The number of attachments, kept by whoever manages them (the opener's at start).
    int attachmentCount() const { return attachmentCount_; }
    void setAttachmentCount(int count) { attachmentCount_ = count; }

    // The recipient check of Send and Schedule. _commitAll turns typed
    // addresses into chips; _noLeftover stops at the first field left with
    // other text (showing its row, with its toast); recipientsReady runs both
    // and also needs a To chip and, but for a forward, a writable mailbox.
    void _commitAll();
    bool _noLeftover();
    bool recipientsReady();

    // Send: the recipient check, then the send handler (by default the
    // message goes to MailApi::send and the page closes with true).
    void send();
    void setSendHandler(std::function<void()> handler) { sendHandler_ = std::move(handler); }

    // While sending every control of the form and the bar is disabled and the
    // progress line shows: indeterminate until a fraction (0 to 1) is given.
    void setSending(bool sending);
    bool sending() const { return sending_; }
    void setProgress(std::optional<double> fraction);

    // The footer's row after Send (attach, schedule), the area at the end of
    // the form (attachment chips), and the draft status at the footer's end.
    QHBoxLayout *footerActions() const { return footerActions_; }
    QPushButton *sendButton() const { return send_; }
    QVBoxLayout *attachmentArea() const { return attachmentArea_; }
    void setStatusText(const QString &text);
    QString statusText() const { return status_; }

    // What Close and Minimise await before leaving (the final draft save).
    void setDraftSaver(std::function<QCoro::Task<DraftSaveOutcome>()> saver) { saver_ = std::move(saver); }

    // The "x" and back: asks first unless the message is empty, saves, pops with false.
    QCoro::Task<void> _close();
    // Saves, pops with false and says the draft was kept (when it was saved).
    QCoro::Task<void> _minimize();
    // Asks for an address and links the selection (or inserts it at the cursor).
    QCoro::Task<void> _insertLink();
    // Back (key or gesture) runs Close; the read-only page leaves at once.
    void goBack() override;

signals:
    // The body's plain text changed (not a cursor move or a style alone).
    void bodyChanged();
    // The body notified (text, cursor, style): the toolbar follows.
    void bodyNotified();
    // A recipient field changed (chips or typed text).
    void recipientsChanged();
    void subjectChanged();

protected:
    void localise(const L &l) override;

private:
    QCoro::Task<void> runSend();
    QCoro::Task<DraftSaveOutcome> saveBeforeLeaving();
    void buildBar();
    void buildForm(const Me *me);
    void buildFooter();
    void buildReadOnlyPage();
    void showCopies(bool cc, bool bcc);
    void prepareQuote(const L &l);
    void showQuote(const L &l);
    void onBodyNotified();
    void showStatus();

    ComposeArgs args_;
    std::optional<qint64> draftUid_;
    int attachmentCount_ = 0;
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
    RichBodyToolbar *toolbar_ = nullptr;
    QLabel *title_ = nullptr;
    QIconButton *minimize_ = nullptr;
    QIconButton *close_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QWidget *formColumn_ = nullptr;
    QWidget *footer_ = nullptr;
    QHBoxLayout *footerActions_ = nullptr;
    QVBoxLayout *attachmentArea_ = nullptr;
    QPushButton *send_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QString status_;
    std::function<void()> sendHandler_;
    std::function<QCoro::Task<DraftSaveOutcome>()> saver_;
    bool sending_ = false;
    bool leaving_ = false;        // Close or Minimise is running
    std::optional<double> progressValue_;
    bool imagesDropped_ = false;
    bool readOnly_ = false;
    bool quotePrepared_ = false;
    bool quoteExpanded_ = false;
    QString lastBodyText_;
    QString quotedHtml_;
    QString quotedText_;
    QWidget *quote_ = nullptr;
    QWidget *quoteDots_ = nullptr;  // collapsed
    QWidget *quoteUp_ = nullptr;    // expanded
    QLabel *quoteHead_ = nullptr;
    QLabel *quoteText_ = nullptr;
    QLabel *readOnlyText_ = nullptr;
    QLabel *limitsText_ = nullptr;
    QLabel *sigNote_ = nullptr;
};

} // namespace ormail_kit
