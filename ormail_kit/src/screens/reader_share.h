#pragma once
// What the reader hands out of itself, without a window: the composer's
// arguments for a reply, a reply to all or a forward (recipients, subject,
// the quoted message), the web mail's address of a message, the printable
// HTML file, and the info line of a share link. ShareLinkBox is the share
// dialog's content with its own state.
//
// The message's HTML is outside input. What leaves the reader (the quoted
// message for the composer, the print file a browser opens) is the HTML the
// body view shows: no scripts, no event attributes, no frames or plugins,
// and no remote references unless remote content is allowed for it.
//
// Children for widget tests of the share dialog ("ormail-share-dialog"):
// "ormail-share-ttl", "ormail-share-pw", "ormail-share-link",
// "ormail-share-info", "ormail-share-close", "ormail-share-copy",
// "ormail-share-share", "ormail-share-generate".

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/compose_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ormail_kit {

// The web mail client's origin; ZELTO_MAIL_WEB_BASE replaces it for development.
inline constexpr const char *kWebMailUrl = "https://mail.orvane.jp";

class ReaderShare {
public:
    // The subject without one leading run of reply and forward prefixes, trimmed.
    static QString _baseSubject(const QString &subject);
    // The message's HTML as the body view prepares it, made inert.
    static QString safeHtml(const QString &html, bool remote);
    // The quoted message for the composer.
    static QString _quoted(const MailMessage &m, const L &l, bool remote);
    // Everything the composer gets for `mode`; `myEmail` is the signed-in address.
    static ComposeArgs composeArgs(const MailMessage &m, ComposeMode mode, const QString &myEmail, const L &l, bool remote,
                                   const std::optional<QString> &aiDraft = {});

    // "inbox", "enviados", "rascunhos", "spam", "lixeira", "tag/<encoded>".
    static QString webSection(const QString &folder);
    static QString webMailBase();
    // The web mail at the message (its folder, else the reader's).
    static QString webAddress(const MailMessage &m, const QString &readerFolder);

    // The printable document.
    static QString printDocument(const MailMessage &m, const L &l, bool remote);
    // The print file's name for a subject.
    static QString printFileName(const QString &subject);
    // Writes the document to the kit's private temporary folder; its path. Throws when it cannot.
    static QString writePrintFile(const MailMessage &m, const L &l, bool remote);

    // The info line under a share link from the service's reply.
    static QString shareInfo(const L &l, const Json &reply);
    // The expiry a new link starts with, in hours.
    static constexpr int kDefaultHours = 168;
};

// The share dialog's content: expiry, password, the link and its buttons.
class ShareLinkBox : public QWidget {
    Q_OBJECT
public:
    // `context` shows the toasts; the link is for `m` (its folder, else `readerFolder`).
    ShareLinkBox(QWidget *context, MailMessage m, QString readerFolder, QWidget *parent = nullptr);

    int hours() const { return hours_; }
    const QString &link() const { return link_; }
    const QString &info() const { return info_; }
    bool generating() const { return generating_; }

    QCoro::Task<void> generate();
    void copy();
    void share();

signals:
    void closeRequested();

private:
    void render();

    QPointer<QWidget> context_;
    MailMessage m_;
    QString folder_;
    int hours_ = ReaderShare::kDefaultHours;
    QString link_;
    QString info_;
    bool generating_ = false;
    QComboBox *ttl_ = nullptr;
    QLineEdit *pw_ = nullptr;
    QLabel *linkLabel_ = nullptr;
    QLabel *infoLabel_ = nullptr;
    QPushButton *copy_ = nullptr;
    QPushButton *share_ = nullptr;
    QPushButton *generate_ = nullptr;
};

} // namespace ormail_kit
