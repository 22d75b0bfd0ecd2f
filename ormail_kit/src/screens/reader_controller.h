#pragma once
// The reader's state and its requests, without a window: the load of the
// opened message and then of its conversation, the cards (keyed by folder
// and uid, since uids are per folder), previous/next over the list the
// reader came from, and the message actions. ReaderScreen draws it and
// forwards the user's taps; tests drive it directly.
//
// Every request is awaited and never cancelled; an answer that comes after
// the reader went, or after a newer load began, changes nothing.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/shared_run.h"

#include <QObject>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ormail_kit {

class ReaderController : public QObject {
    Q_OBJECT
public:
    // One entry of the move menu: the value sent as the destination, its icon and label key or text.
    struct MoveEntry {
        QString value;
        QString icon;
        QString label;  // a folder's name; empty for the archive entry (its label is a text key)
        bool operator==(const MoveEntry &) const = default;
    };
    static inline const QString kArchiveEntry = QStringLiteral("__archive");

    ReaderController(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows = {},
                     std::optional<int> index = {}, QObject *parent = nullptr);

    // "folder::uid".
    static QString key(const QString &folder, qint64 uid);
    // The row's own folder, else the reader's.
    QString folderOf(const MailRow &row) const;
    QString rowKey(const MailRow &row) const { return key(folderOf(row), row.uid); }

    const QString &folder() const { return folder_; }
    const std::optional<std::vector<MailRow>> &rows() const { return rows_; }
    const MailRow &row() const { return row_; }
    int idx() const { return idx_; }
    const std::vector<MailRow> &conv() const { return conv_; }
    const std::map<QString, MailMessage> &msgs() const { return msgs_; }
    const std::map<QString, std::exception_ptr> &errs() const { return errs_; }
    const std::set<QString> &details() const { return details_; }
    const std::optional<QString> &openKey() const { return openKey_; }
    const std::optional<QString> &loadingKey() const { return loadingKey_; }
    // The message the actions act on.
    const std::optional<MailMessage> &msg() const { return msg_; }
    bool loading() const { return loading_; }
    std::exception_ptr error() const { return error_; }
    const std::optional<bool> &starred() const { return starred_; }
    bool isStarred() const;
    bool hasNav() const;
    bool isSent(const MailRow &row) const;
    // Whether deleting the message removes it for good (it is in the Trash already).
    bool trashIsPermanent() const;

    // Reads the row's message, then its conversation.
    QCoro::Task<void> load();
    // A tap on a card's header.
    QCoro::Task<void> openCard(MailRow row);
    void toggleDetails(const QString &cardKey);
    // The previous (-1) or next (+1) row of the list.
    QCoro::Task<void> go(int step);

    // The actions; a failure has been reported through failed() when they end.
    QCoro::Task<void> archive();
    QCoro::Task<void> spam();
    // Only after the user confirmed.
    QCoro::Task<void> trash();
    QCoro::Task<void> unread();
    QCoro::Task<void> move(QString dest);
    QCoro::Task<void> star();
    // The tag folders, read once per reader until a read fails; none after a failure.
    QCoro::Task<std::optional<FoldersResult>> folders();
    // The move menu's entries for a folder list (or none when it could not be read).
    static std::vector<MoveEntry> moveEntries(const std::optional<FoldersResult> &folders);

signals:
    void changed();
    // The list should scroll back to the top (a new load).
    void scrolledToTop();
    // A text key to show as a toast.
    void notice(const QString &key);
    // A failed change, to show as "Failed: " and its text.
    void failed(std::exception_ptr failure);
    // The reader should leave; `changed` when something was removed.
    void exitRequested(bool changed);
    // A message just arrived (the automatic translation check runs on it).
    void messageArrived(const MailMessage &message);
    // A load of the row began (the AI panel closes).
    void loadBegan();

private:
    // Posts the action on the message of the moment; throws after reporting a failure.
    QCoro::Task<void> act(QString op, std::optional<QString> dest = {});
    QCoro::Task<void> actThenRemove(QString op, std::optional<QString> dest, QString toastKey);
    // After a removing action on the card `gone`, asked for in this load (`sameLoad`) or an earlier one.
    void removeCurrent(const QString &toastKey, const QString &gone, bool sameLoad);
    void setMsg(const QString &cardKey, const MailMessage &m);

    MailApi api_;
    MailRow row_;
    QString folder_;
    std::optional<std::vector<MailRow>> rows_;
    int idx_;
    std::vector<MailRow> conv_;
    std::map<QString, MailMessage> msgs_;
    std::map<QString, std::exception_ptr> errs_;
    std::set<QString> details_;
    std::optional<QString> openKey_;
    std::optional<QString> loadingKey_;
    std::set<QString> fetching_;
    std::optional<MailMessage> msg_;
    QString msgKey_;  // the card the acted-on message belongs to
    bool loading_ = true;
    std::exception_ptr error_;
    std::optional<SharedRun<FoldersResult>> folders_;
    std::optional<bool> starred_;
    int loadGen_ = 0;  // each load's tag: only the newest one's answers apply
};

} // namespace ormail_kit
