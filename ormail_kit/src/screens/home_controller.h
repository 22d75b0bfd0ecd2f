#pragma once
// The state of the mail home and how it is loaded and kept current: one
// folder (and inbox tab) as threads, page by page, narrowed by a quick
// filter; the folder counts for the drawer; the selection; the message open
// in the reader pane of the wide layout; live updates from the event stream
// and the return to the foreground. The screen draws it and forwards the
// user's taps; tests drive it without a window.
//
// Loads are tagged: only the newest first-page load applies, and a page
// append applies only to the list it was asked for, so a late answer for an
// earlier folder or tab never shows under the current one. The rows keep the
// folder they were loaded from (rowsFolder), and actions name that folder.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace ormail_kit {

class HomeController : public QObject {
    Q_OBJECT
public:
    static constexpr int kFillPages = 8;       // a filter fetches up to this many pages
    static constexpr int kFillThreads = 20;    // … until this many threads pass it
    static constexpr int kScrollAhead = 600;   // pixels before the end that fetch the next page
    static constexpr framework::Duration kReadRefresh{1500};  // reload after opening an unread thread in the pane

    static inline const QString kInbox = QStringLiteral("INBOX");
    static inline const QString kDrafts = QStringLiteral("INBOX.Drafts");
    static inline const QString kTrash = QStringLiteral("INBOX.Trash");
    static const QStringList &tabs();     // "principal", "promocoes", "social", "atualizacoes"
    static const QStringList &filters();  // "all", "unread", "attach", "star"

    explicit HomeController(QObject *parent = nullptr);
    ~HomeController() override;
    // The language of the toasts.
    void setTexts(L texts) { texts_ = std::move(texts); }

    // First load: the user record when none is known yet, page 1, then the counts.
    QCoro::Task<void> boot();
    // Page 1 of the current folder and tab (see the file's top for stale answers).
    QCoro::Task<void> load(bool fresh = false, bool silent = false);
    // The kit's mail data changed (AppState::bump) since the last first-page load began.
    bool stale() const;
    QCoro::Task<void> loadMore();
    QCoro::Task<void> loadCounts();
    // More pages while a filter leaves fewer than 20 threads (at most 8 pages).
    void fillFilter();
    // The list was scrolled to `offset` of `maxExtent` pixels.
    void onScroll(int offset, int maxExtent);

    // The drawer's choice: a folder path and its label.
    void goFolder(const QString &path, const QString &label);
    void setTab(const QString &tab);
    void setFilter(const QString &filter);
    void toggle(qint64 uid);
    void clearSelection();

    // Live updates.
    void onNew(const std::vector<MailRow> &rows, std::optional<qint64> inboxUnread);
    void onSync();
    void onResumed();

    // Optimistic action on `uids` (removed at once unless it only marks them),
    // then a silent reload. An ApiError shows as an error toast and the reload
    // brings the rows back; any other failure reloads too.
    QCoro::Task<void> act(std::vector<qint64> uids, QString op);

    // Wide layout and the reader pane.
    // Stores the width class; narrowing with a row in the pane gives that row
    // (to open as a full page) and empties the pane.
    std::optional<MailRow> setWide(bool wide);
    // Shows `row` of `folder` in the pane (a new reader each time); `unread`
    // arms the reload that shows it read.
    void openInPane(const MailRow &row, const QString &folder, bool unread);
    void closePane(bool changed);
    // The announced message by uid: page 1 of `folder` when it holds it, else
    // the message itself; none when it is gone (or anything fails).
    QCoro::Task<std::optional<MailRow>> findUid(qint64 uid, QString folder);

    // What the screen shows.
    const QString &folder() const { return folder_; }
    const QString &folderName() const { return folderName_; }
    // The folder the shown rows were loaded from.
    const QString &rowsFolder() const { return rowsFolder_; }
    QString title(const L &l) const;
    static QString folderLabel(const L &l, const QString &path);
    const QString &tab() const { return tab_; }
    const QString &filter() const { return filter_; }
    int page() const { return page_; }
    qint64 total() const { return total_; }
    const std::vector<MailRow> &rows() const { return *rows_; }
    const std::vector<MailThread> &threads() const { return threads_; }
    std::vector<const MailThread *> visible() const;
    static bool matches(const MailThread &thread, const QString &filter);
    const std::map<QString, qint64> &tabCounts() const { return tabCounts_; }
    const std::map<QString, FolderCount> &counts() const { return counts_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    bool offline() const { return offline_; }
    std::exception_ptr error() const { return error_; }
    // Selected thread heads, in the order they were selected.
    const std::vector<qint64> &selected() const { return selected_; }
    bool isSelected(qint64 uid) const;
    bool selecting() const { return !selected_.empty(); }
    bool showTabs() const;
    bool wide() const { return wide_; }
    const std::optional<MailRow> &paneRow() const { return paneRow_; }
    // The folder of the pane's row (still known once setWide moved the row out).
    const QString &paneFolder() const { return paneFolder_; }
    int paneGen() const { return paneGen_; }

signals:
    void changed();
    // A notice for the user (the screen's toast).
    void toastRequested(const QString &text, bool error);

private:
    void regroup();
    void loadAndCount();  // a silent load, then the counts (started, not awaited)

    QString folder_ = kInbox;
    QString folderName_;
    QString rowsFolder_ = kInbox;
    QString tab_ = QStringLiteral("principal");
    QString filter_ = QStringLiteral("all");
    int page_ = 1;
    qint64 total_ = 0;
    SharedRows rows_ = std::make_shared<const std::vector<MailRow>>();  // replaced, never changed
    std::vector<MailThread> threads_;
    std::map<QString, qint64> tabCounts_;
    std::map<QString, FolderCount> counts_;
    bool loading_ = true;
    bool loadingMore_ = false;
    bool offline_ = false;
    std::exception_ptr error_;
    std::vector<qint64> selected_;
    bool wide_ = false;
    std::optional<MailRow> paneRow_;
    QString paneFolder_;
    int paneGen_ = 0;

    quint64 loadGen_ = 0;    // raised by every first-page load
    int loadedVersion_ = 0;  // the kit's data version when the last first-page load began (the first is due)
    quint64 moreRun_ = 0;    // raised by every page append
    quint64 countsGen_ = 0;
    framework::Timer readRefresh_;
    bool fillQueued_ = false;
    L texts_;
};

} // namespace ormail_kit
