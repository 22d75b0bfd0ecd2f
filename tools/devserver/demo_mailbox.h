#pragma once
// The demo mailboxes behind the demo mail service: two linked accounts, the
// first with about 120 inbox messages in threads over the four inbox tabs,
// Sent, Drafts, spam, Trash, Archive and two tag folders, attachments of
// several kinds, contacts with drawn avatars, scheduled sends, a calendar
// (its changes kept), and a contacts book that can be edited, imported into and exported. The tag folders can be created, renamed, moved, coloured, reordered
// and deleted (their mails go with them), and the scheduled sends sent now
// (into Sent), rescheduled or cancelled. Actions change the state (an archived mail is in Archive
// afterwards, a read one stays read) for as long as the devserver runs.
// Some mails carry HTML bodies: a long newsletter and a sale with pictures
// from the web (so the client's image block shows), a colleague's notes
// with a picture, and a plain-text summary without HTML.
// The account settings keep what a POST of "settings" changes (the
// remote-image policy and its trusted senders among them) for the run.
// The event stream announces a new inbox mail 40 s after each connection
// (then it ends, and the client comes back), and every third connection
// asks for a reload ("sync") on the way.

#include "testing/fake_mail_calendar.h"
#include "testing/fake_mail_contacts.h"
#include "testing/fake_mail_folders.h"
#include "testing/fake_mail_outgoing.h"
#include "testing/fake_server.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace devserver {

// `--mail-flaky-sends N`: every Nth mail send is refused (0: none), so the
// client's failure bar can be seen.
void setFlakyMailSends(int n);

class DemoMailbox {
public:
    using Json = nlohmann::ordered_json;

    // Dates are laid out back from `now`.
    explicit DemoMailbox(const QDateTime &now);

    // The answer to a signed-in request on a mailbox path (relative to the
    // service's prefix); none for a path that is not the mailbox's.
    std::optional<testing_support::FakeResponse> answer(const QString &path, const testing_support::RecordedRequest &request);

    // The pictures that the demo's HTML mails show from the web (under
    // "/demo-images/", without sign-in, as any web server would); none for other paths.
    static std::optional<testing_support::FakeResponse> picture(const testing_support::RecordedRequest &request);

    // The profile that "me" answers for the active mailbox.
    Json me() const;
    const QString &active() const { return active_; }

private:
    struct Message {
        qint64 uid = 0;
        QString folder;
        QString threadKey;
        QString subject;
        QString fromName, fromAddr, toName, toAddr;  // the first recipient
        QString toLine;                              // the whole "to" line as sent; empty: the first alone
        QStringList toAll;                           // every recipient's address
        int toCount = 1;
        QDateTime date;
        bool unread = false;
        bool flagged = false;
        QString tab;  // the inbox tab ("principal", ...)
        QString text;
        QString html;       // "{img}" stands for the pictures' web address; empty: paragraphs of the text
        bool plain = false; // a plain-text mail: no HTML part at all
        Json attachments = Json::array();
        QDateTime arrives;  // not listed before (a mail the stream announces)
    };
    struct Box {
        QString email, name, initials, imapHost;
        bool readOnly = false;  // linked as a shared archive
        std::vector<Message> messages;
        qint64 nextUid = 1;
        qint64 used = 0, limit = 0;
        testing_support::FakeMailFolders tags{QStringLiteral("INBOX")};
        testing_support::FakeScheduledSends scheduled;
        Json settingsChanges = Json::object();  // what POST "settings" changed, over the defaults
    };

    Box &box() { return boxes_[active_]; }
    const Box &box() const { return boxes_.at(active_); }
    Message *find(qint64 uid, const QString &folder);
    // Fills the recipients of `m` from a composer's "to" line ("Ana Lima <ana@x>, bo@y").
    static void setRecipients(Message &m, const QString &line);
    Json row(const Message &m) const;
    Json full(const Message &m, const QString &pictures) const;
    Json page(const testing_support::RecordedRequest &request);
    Json counts() const;
    Json folders() const;
    testing_support::FakeResponse stream();
    bool arrived(const Message &m) const;
    bool act(qint64 uid, const QString &op, const QString &folder, const QString &dest);
    void fill(Box &box, const QDateTime &now, bool main);
    // The tag folders and the scheduled sends of a box (demo_mail_folders.cpp).
    void seedFolders(Box &box, const QDateTime &now);
    std::optional<testing_support::FakeResponse> folderAnswer(const QString &path, const testing_support::RecordedRequest &request);
    // Drafts kept in Drafts, sends put in Sent, schedules added to the
    // scheduled list (demo_mail_outgoing.cpp).
    std::optional<testing_support::FakeResponse> outgoingAnswer(const QString &path, const testing_support::RecordedRequest &request);
    // The contacts book: the people of the mails and more (demo_mail_contacts.cpp).
    void seedContacts();
    // The calendar around `today` (demo_mail_calendar.cpp).
    void seedCalendar(const QDate &today);

    std::map<QString, Box> boxes_;
    QString active_;
    // The outside mailboxes of the free account (ZELTO_DEMO_MAIL_FREE=1 makes the demo account one).
    Json freeMailboxes_;
    std::optional<testing_support::FakeResponse> accountsAnswer(const QString &path,
                                                               const testing_support::RecordedRequest &request);
    std::vector<std::pair<QString, QString>> people_;  // name, address
    testing_support::FakeMailContacts contacts_;
    testing_support::FakeMailCalendar calendar_;
    testing_support::FakeMailOutgoing outgoing_;
    int sends_ = 0;
    QDateTime now_;
    int streams_ = 0;
};

} // namespace devserver
