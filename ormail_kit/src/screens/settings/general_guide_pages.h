#pragma once
// Two read-only settings pages. The server guide shows the IMAP, POP3 and
// SMTP settings of the mailbox (each value with a copy button) and step by
// step instructions for three kinds of mail program. The calendar links page
// lists the calendar providers: Google Calendar (connected in the webmail,
// opened in the browser), three that come later, and the back office's own.
//
// Children for widget tests: the guide's "imap-card-<IMAP|POP3|SMTP>" with
// rows "imap-copy-row" (their "imap-copy-value" and "imap-copy"), guides
// "imap-guide-<n>" with "imap-guide-head" and "imap-guide-steps"; the
// calendar page's "cal-provider-<n>" with "cal-provider-desc",
// "cal-connect" and the pill "settings-pill".

#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QPointer>
#include <QString>
#include <QUrl>

namespace ormail_kit {

// The webmail's settings page, where Google and CardDAV are connected.
QUrl webmailSettingsUrl();

class ImapPage : public KitPage {
    Q_OBJECT
public:
    // "mail." and the address's domain in lower case ("mail." alone without "@").
    static QString host(const QString &address);

    explicit ImapPage(QString address, QWidget *parent = nullptr);

protected:
    void localise(const L &l) override;

private:
    QString address_;
};

class AgendaPage : public KitPage {
    Q_OBJECT
public:
    explicit AgendaPage(QPointer<SettingsScreen::Ctl> ctl, QWidget *parent = nullptr);

protected:
    void localise(const L &l) override;

private:
    QPointer<SettingsScreen::Ctl> ctl_;
};

} // namespace ormail_kit
