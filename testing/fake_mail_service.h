#pragma once
// The mail service as the mail kit meets it, over FakeServer: the ticket
// exchange "auth/sso/exchange" (each accepted ticket works once and gives a
// new bearer token), "me" and "meta", and "auth/logout" (which revokes the
// token it is called with). Paths are relative to "/api/mobile/v1/".
//
// A small mailbox answers the list paths for a valid token: "messages"
// (pages of the rows given per folder, an inbox row's "tab" filters by
// tab), "counts", "action" and "action/bulk" (trash, archive, spam and move
// move the rows; read, unread, star and unstar mark them), "folders", "quota",
// "accounts/switch" (changes the active account of "me"), "message/<uid>",
// "thread" (the rows set for it), the contacts book of "contacts/…" (see
// fake_mail_contacts.h), "settings" (read, and patched by a POST;
// an "ai" "autoTranslate" patch shows in "me" too), "ai" and "ai/job/<id>"
// (a job that stays pending for the polls set, then gives its answer),
// "chat" and "chat/job/<id>" (the assistant's turns, see fake_mail_chat.h),
// "share" (a link for the message, with or without a password),
// "thread" (the rows set for it), "settings" (read, and patched by a POST),
// "contacts" (the contacts set for the test whose name or address holds "q")
// "attachment/<uid>" (the file of the "part" asked for), "attachment/<uid>/scan"
// and "attachment/<uid>/preview" of the attachments set for the test,
// "search" (the folder's rows that hold the words), the folder changes and
// "scheduled" with its operations (see fake_mail_folders.h), the calendar
// (see fake_mail_calendar.h), the linked accounts, the free account, the
// deletion and the storage plan (see fake_mail_accounts.h), the profile photo, CardDAV and
// backup paths (see fake_mail_settings_pages.h), "draft", "send" and "schedule" (see
// fake_mail_outgoing.h; refused in a mailbox that "me" lists in "readOnlyAccounts";
// the draft row that a send or schedule continued leaves "INBOX.Drafts"),
// and "stream": an event stream that stays open and sends what the test
// pushes through server().sendToSseStreams() until endSseStreams().
// Without a valid token every mailbox path is refused with 401 before it is
// read, so a refused request changes nothing (no draft kept, no mail sent).
// Scripted answers (status, body, headers, delay, drop, silence) go before
// the default behaviour, one each in order. Default answers can be delayed
// on the clock in force, so a test decides when each answer arrives.
// Without a server (listen false) the same answers serve the devserver.

#include "testing/fake_mail_accounts.h"
#include "testing/fake_mail_calendar.h"
#include "testing/fake_mail_chat.h"
#include "testing/fake_mail_contacts.h"
#include "testing/fake_mail_folders.h"
#include "testing/fake_mail_hostless.h"
#include "testing/fake_mail_outgoing.h"
#include "testing/fake_mail_settings_pages.h"
#include "testing/fake_server.h"

#include "framework/clock.h"

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace testing_support {

// One attachment as the service keeps it: the file, the reply of its scan
// and of its converted preview, and the clock time its answers take.
struct FakeMailAttachment {
    QByteArray bytes;
    int status = 200;                 // of the download; 400 and above answer a JSON refusal
    Json scanReply = Json::object();  // the whole reply of "/scan" ("ok" is added)
    int scanStatus = 200;
    QByteArray preview;               // the converted PDF
    int previewStatus = 200;          // 400 and above answer `previewError` as the JSON body
    Json previewError = Json::object();
    std::chrono::milliseconds delay{0};  // before each answer (the service's own delay when 0)
};

class FakeMailService {
public:
    static inline const QString kPrefix = QStringLiteral("/api/mobile/v1/");

    explicit FakeMailService(bool listen = true);
    ~FakeMailService();

    FakeServer &server() { return *server_; }
    // "http://127.0.0.1:PORT" (what ZELTO_MAIL_BASE is set to).
    QString baseUrl() const;

    // Which tickets the exchange accepts (default: any non-empty one).
    void setTicketRule(std::function<bool(const QString &)> accepts) { accepts_ = std::move(accepts); }
    // The profile answered to "me" and the map answered to "meta".
    void setMe(Json me) { me_ = std::move(me); }
    void setMeta(Json meta) { meta_ = std::move(meta); }
    // Clock time before every default answer (0: at once).
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    // The next answer to METHOD + PATH (relative), before the default behaviour.
    void script(const QString &method, const QString &path, FakeResponse response);
    // Forgets the scripted answers not used yet (Qt may not use every scripted drop).
    void clearScripts() { scripted_.clear(); }
    // A token the service takes as its own (a session of an earlier run).
    void addValidToken(const QString &token) { valid_.insert(token); }
    // Every accepted token stops working (as after a server-side expiry).
    void revokeAll() { valid_.clear(); }

    // Whether the mailbox paths are answered (default: with a server only, so
    // the devserver's own mailbox answers them there).
    void setMailbox(bool on) { mailboxOn_ = on; }
    // The mailbox: the rows of `folder`, newest first, as the list answers them.
    void setRows(const QString &folder, std::vector<Json> rows) { rows_[folder] = std::move(rows); }
    const std::vector<Json> &rows(const QString &folder) { return rows_[folder]; }
    // The per-tab counts of the inbox's pages.
    void setTabCounts(Json counts) { tabCounts_ = std::move(counts); }
    // The "tags" of "folders" and the reply of "quota".
    void setTags(Json tags) { folders_.set(std::move(tags)); }
    const Json &tags() const { return folders_.tags(); }
    void setQuotaReply(Json reply) { quota_ = std::move(reply); }
    // The full message answered by "message/<uid>" in `folder` (else one made from its row).
    void setMessage(const QString &folder, qint64 uid, Json message) { messages_[{folder, uid}] = std::move(message); }
    // The attachment `part` of message `uid` (any folder).
    void setAttachment(qint64 uid, const QString &part, FakeMailAttachment attachment) {
        attachments_[{uid, part}] = std::move(attachment);
    }
    // The mails waiting to be sent, answered by "scheduled" (send-now, reschedule and cancel change them).
    void setScheduled(std::vector<Json> sends) { scheduled_.set(std::move(sends)); }
    const std::vector<Json> &scheduled() const { return scheduled_.sends(); }
    // The rows answered to "thread" (any folder and subject), newest first.
    void setThreadRows(std::vector<Json> rows) { threadRows_ = std::move(rows); }
    // The account settings answered to GET "settings"; a POST merges its patch
    // into them ("mailboxSignatures" entry by entry, null removing one) and
    // a new "signature" shows in "me" too.
    void setSettings(Json settings) { settings_ = std::move(settings); }
    const Json &settings() const { return settings_; }
    // What "ai" gives: `answer` at once, or after a job that is still pending
    // for `pendingPolls` polls of "ai/job/<id>".
    void setAiAnswer(Json answer, std::optional<int> pendingPolls = {}) {
        aiAnswer_ = std::move(answer);
        aiPending_ = pendingPolls;
    }
    // The assistant behind "chat" and "chat/job/<id>".
    FakeMailChat &chat() { return chat_; }
    // The drafts, sends and schedules (drafts(), sent(), setSavedToSent()).
    FakeMailOutgoing &outgoing() { return outgoing_; }
    // The contacts book behind "contacts/…".
    FakeMailContacts &contacts() { return contacts_; }
    // The calendar behind "calendar/events…" (see fake_mail_calendar.h).
    FakeMailCalendar &calendar() { return calendar_; }
    // The accounts, free account, deletion and plan paths (see fake_mail_accounts.h).
    FakeMailAccounts &accounts() { return accounts_; }
    // "password/change" and the devices paths (see fake_mail_hostless.h).
    FakeMailHostless &hostless() { return hostless_; }
    // The profile photo, CardDAV and backup paths (see fake_mail_settings_pages.h).
    FakeMailSettingsPages &settingsPages() { return settingsPages_; }
    const Json &me() const { return me_; }
    // The "expiresAt" of the links "share" makes.
    void setShareExpiresAt(QString at) { shareExpiresAt_ = std::move(at); }
    // The contacts "contacts?q=" searches (name or address containing q, any case).
    void setContacts(std::vector<Json> contacts) { contacts_.set(std::move(contacts)); }
    // Clock time before the next default answers on PATH, one per answer in order
    // (so answers to quick requests can arrive out of order).
    void delayNext(const QString &path, std::vector<std::chrono::milliseconds> delays) {
        for (auto d : delays) nextDelays_[path].push_back(d);
    }
    // A row as the list sends it: uid, subject, sender, thread key.
    static Json row(qint64 uid, const QString &subject, const QString &threadKey = {}, const QString &fromName = {},
                    const QString &fromAddr = {});

    // Tokens given by the exchange, in order.
    const std::vector<QString> &issuedTokens() const { return issued_; }
    bool isValid(const QString &token) const { return valid_.count(token) > 0; }
    // Every request received, in order.
    const std::vector<RecordedRequest> &received() const { return received_; }
    // Requests received on PATH (relative), in order.
    std::vector<RecordedRequest> requestsTo(const QString &path) const;
    int count(const QString &path) const { return int(requestsTo(path).size()); }

    // Clock time until the next delayed answer is due (none when none waits).
    std::optional<std::chrono::milliseconds> untilNextAnswer();

    // The answer to a request on a mail path; none for a path the service does not know.
    std::optional<FakeResponse> answer(const RecordedRequest &request);

private:
    std::optional<FakeResponse> byDefault(const QString &path, const RecordedRequest &request);
    std::optional<FakeResponse> mailbox(const QString &path, const RecordedRequest &request);
    bool act(qint64 uid, const QString &op, const QString &folder, const QString &dest = {});
    QString bearer(const RecordedRequest &request) const;
    bool readOnly() const;

    std::unique_ptr<FakeServer> server_;
    std::function<bool(const QString &)> accepts_;
    Json me_;
    Json meta_;
    std::chrono::milliseconds delay_{0};
    std::map<QString, std::deque<FakeResponse>> scripted_;  // "METHOD path"
    std::vector<QString> issued_;
    std::set<QString> valid_;
    std::set<QString> usedTickets_;
    std::vector<RecordedRequest> received_;
    std::vector<framework::TimePoint> due_;  // when delayed answers fall due
    std::map<QString, std::vector<Json>> rows_;
    std::map<std::pair<QString, qint64>, Json> messages_;
    std::vector<Json> threadRows_;
    std::map<std::pair<qint64, QString>, FakeMailAttachment> attachments_;
    std::optional<FakeResponse> attachment(const QString &path, const RecordedRequest &request);
    Json settings_ = Json{{"remoteImages", "ask"}, {"imageSenders", Json::array()}};
    Json tabCounts_ = Json::object();
    FakeMailFolders folders_;
    FakeScheduledSends scheduled_;
    FakeMailContacts contacts_;
    FakeMailCalendar calendar_;
    FakeMailAccounts accounts_;
    FakeMailHostless hostless_;
    FakeMailSettingsPages settingsPages_;
    FakeMailChat chat_;
    FakeMailOutgoing outgoing_;
    Json quota_;
    bool mailboxOn_ = true;
    Json aiAnswer_ = Json{{"ok", true}, {"text", "A summary."}, {"engine", "fake"}};
    std::optional<int> aiPending_;
    std::map<QString, int> aiJobs_;  // job id -> pending polls left
    QString shareExpiresAt_ = QStringLiteral("2026-01-09T10:00:00Z");
    int shares_ = 0;
    std::map<QString, std::deque<std::chrono::milliseconds>> nextDelays_;
};

} // namespace testing_support
