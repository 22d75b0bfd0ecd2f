#pragma once
// The kit's catalogue of mail-service operations: lists, reads and actions,
// folders, drafts, sending and scheduled mail, contacts and the assistant,
// accounts, devices and settings, calendar events and attachments. Each
// builds a path and a query or JSON body for the kit's REST client and reads
// the reply into the records of models.h.
//
// A MailApi holds nothing but its state and may be made and dropped freely;
// a screen makes its own over AppState::I(). An operation keeps running when
// its MailApi goes (it never touches the object after it began); callers
// drop answers that arrive after they are gone.

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/models.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ormail_kit {

// One page of a folder list.
struct MessagesPage {
    std::vector<MailRow> messages;
    qint64 total = 0;
    std::map<QString, qint64> counts;  // per inbox tab
    bool fromCache = false;            // served from the offline copy

    // "total", "page", "size" and "folderTotal" must be integers or absent.
    static MessagesPage fromJson(const Json &j, bool fromCache = false);
};

struct FoldersResult {
    std::vector<MailFolder> tags;
    QStringList palette;

    static FoldersResult fromJson(const Json &j);
};

struct ContactsAll {
    std::vector<Contact> contacts;
    std::map<QString, qint64> counts;

    static ContactsAll fromJson(const Json &j);
};

struct AiResult {
    bool ok = true;  // false only for the boolean false
    QString text;
    QString engine;
    QString error;

    static AiResult fromJson(const Json &j);
};

// The texts of a draft, a send or a scheduled send.
struct MailDraft {
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QString body;
    QString bodyHtml;
    std::optional<qint64> draftUid;
};

// One file of a send: its bytes in memory, or a file on disk.
struct MailUpload {
    QString fileName;
    QString contentType = QStringLiteral("application/octet-stream");
    QByteArray bytes;
    QString filePath;  // read from disk when not empty
};

class MailApi {
public:
    static constexpr int kPageSize = 50;
    static constexpr Duration kJobPause{1200};
    static constexpr Duration kJobLimit{150000};
    static constexpr Duration kSendTimeout{180000};
    static constexpr Duration kBackupTimeout{180000};

    explicit MailApi(AppState &state) : state_(state) {}

    // Messages, threads and actions.
    QCoro::Task<MessagesPage> messages(QString folder, int page, std::optional<QString> tab = {}, bool fresh = false);
    QCoro::Task<MailMessage> message(qint64 uid, QString folder = QStringLiteral("INBOX"));
    QCoro::Task<std::vector<MailRow>> thread(QString folder, QString subject);
    QCoro::Task<std::vector<MailRow>> search(QString q, QString folder);
    // Unread counts by folder path; entries that are not maps are left out.
    QCoro::Task<std::map<QString, FolderCount>> counts();
    QCoro::Task<Json> action(qint64 uid, QString op, QString folder, std::optional<QString> dest = {});
    QCoro::Task<Json> bulkAction(std::vector<qint64> uids, QString op, QString folder);
    QCoro::Task<Json> share(qint64 uid, QString folder, int ttlHours, QString password = {});
    // An AI action; a job the service queues is polled until it ends (at most
    // 150 s), or until `keepPolling` answers false (its asker has gone).
    QCoro::Task<AiResult> ai(QString action, QString thread, std::optional<QString> instruction = {},
                             std::optional<QString> target = {}, Json refs = Json::array(),
                             std::function<bool()> keepPolling = {});

    // Folders.
    QCoro::Task<FoldersResult> folders();
    QCoro::Task<Json> createFolder(QString name, std::optional<QString> parent = {});
    QCoro::Task<Json> renameFolder(QString path, QString name);
    // No parent: to the top level ("parent" goes as null).
    QCoro::Task<Json> moveFolder(QString path, std::optional<QString> parent);
    QCoro::Task<Json> deleteFolder(QString path);
    QCoro::Task<Json> folderColor(QString path, QString color);
    QCoro::Task<Json> folderOrder(QStringList order);

    // Drafts, sending and scheduled mail.
    // The draft's uid on the service, none when the reply gives none.
    QCoro::Task<std::optional<qint64>> saveDraft(MailDraft draft);
    // A multipart send; refused with 409 "mail_identity_changed" when the
    // mailbox changed since `identity` (taken now when none), checked before
    // building the request and again right before it leaves.
    QCoro::Task<Json> send(MailDraft draft, std::vector<MailUpload> files, std::optional<MailIdentity> identity = {},
                           platform::ProgressFn onProgress = {});
    // `when` is the instant to send; fireAt carries its milliseconds since the epoch.
    QCoro::Task<Json> schedule(MailDraft draft, QDateTime when);
    QCoro::Task<std::vector<ScheduledSend>> scheduled();
    QCoro::Task<Json> sendScheduledNow(QString id);
    QCoro::Task<Json> rescheduleScheduled(QString id, QDateTime when);
    QCoro::Task<Json> cancelScheduled(QString id);

    // Contacts and the assistant.
    QCoro::Task<std::vector<Contact>> contacts(QString q);
    QCoro::Task<ContactsAll> allContacts();
    QCoro::Task<Contact> saveContact(Json contact);
    QCoro::Task<Json> deleteContact(QString email);
    // The assistant; `messages` holds {"role", "content"} maps, oldest first.
    // A queued answer is polled like an AI job, until `keepPolling` answers
    // false (its asker has gone; the call then fails with "ai_abandoned").
    QCoro::Task<Json> chat(Json messages, std::function<bool()> keepPolling = {});

    // Accounts, devices, settings and storage.
    QCoro::Task<std::vector<MailAccount>> accounts();
    QCoro::Task<Json> addAccount(QString email, QString password, std::optional<QString> imapHost = {},
                                 std::optional<QString> smtpHost = {});
    // Makes `email` the active mailbox, inside an identity change.
    QCoro::Task<void> switchAccount(QString email);
    // Unlinks `email` (the request FreeApi::removeMailbox sends).
    QCoro::Task<Json> removeAccount(QString email);
    QCoro::Task<std::vector<DeviceSession>> devices();
    QCoro::Task<Json> revokeDevice(QString id);
    QCoro::Task<Json> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<Json> deleteAccount(QString reason);
    // The settings, from the stored copy when the service cannot be reached.
    QCoro::Task<Settings> settings();
    // The settings as the service gives them now; none when only the stored copy could be read.
    QCoro::Task<std::optional<Settings>> settingsFromService();
    // Saves `patch` and gives the whole settings the service then holds, which become the stored copy.
    QCoro::Task<Settings> saveSettings(Json patch);
    QCoro::Task<Json> quota();
    QCoro::Task<Json> backupPreview();

    // Calendar.
    QCoro::Task<CalEvent> saveEvent(Json event);
    QCoro::Task<Json> deleteEvent(QString id);

    // Attachments.
    static Json attachmentQuery(const MailAttachment &attachment, const QString &folder, bool inline_ = false,
                                bool ack = false);
    QCoro::Task<void> downloadAttachment(qint64 uid, MailAttachment attachment, QString folder, QString targetPath,
                                         bool ack = false, platform::ProgressFn onProgress = {});

    // fireAt of an instant: whole milliseconds since the epoch, rounded down.
    static qint64 fireAtOf(const QDateTime &when);

private:
    AppState &state_;
};

} // namespace ormail_kit
