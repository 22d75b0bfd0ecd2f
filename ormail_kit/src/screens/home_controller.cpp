/*
 * Runs the mail home without any widgets: it fetches rows through the mail API, groups them into
 * threads and emits changed after each step so that a view can redraw. rows_ is the source and
 * threads_ is derived from it, so each replacement of rows_ is followed by regroup. Coroutines
 * note a generation number before they wait and compare it afterwards, which lets overlapping
 * requests finish in any order. They also hold a QPointer to the controller, because it can be
 * destroyed while a request is under way. User actions and live events end in a reload of page 1,
 * of the counts, or of both.
 */
#include "ormail_kit/src/screens/home_controller.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/notifications.h"

#include "framework/task.h"

#include <QPointer>

#include <algorithm>
#include <set>

namespace ormail_kit {

namespace {
MailApi api() { return MailApi(AppState::I()); }
} // namespace

const QStringList &HomeController::tabs() {
    static const QStringList list{QStringLiteral("principal"), QStringLiteral("promocoes"), QStringLiteral("social"),
                                  QStringLiteral("atualizacoes")};
    return list;
}

const QStringList &HomeController::filters() {
    static const QStringList list{QStringLiteral("all"), QStringLiteral("unread"), QStringLiteral("attach"),
                                  QStringLiteral("star")};
    return list;
}

// Starting from the current data version keeps stale() false until mail data really changes, so
// the first load is left to boot.
HomeController::HomeController(QObject *parent) : QObject(parent), loadedVersion_(AppState::I().dataVersion()) {
    QPointer<HomeController> self(this);
    readRefresh_.setCallback([self] {
        // A reload replaces the list with page 1. When further pages have been appended it is
        // skipped, since it would drop them under the reader.
        if (self && self->page_ == 1) self->loadAndCount();
    });
}

HomeController::~HomeController() = default;

// Paths are compared exactly and with case. Any other path, such as that of a user's own folder,
// is returned unchanged as its own label.
QString HomeController::folderLabel(const L &l, const QString &path) {
    if (path == QLatin1String("INBOX")) return l.t("folder_inbox");
    if (path == QLatin1String("INBOX.Sent")) return l.t("folder_sent");
    if (path == QLatin1String("INBOX.Drafts")) return l.t("folder_drafts");
    if (path == QLatin1String("INBOX.spam")) return l.t("folder_spam");
    if (path == QLatin1String("INBOX.Trash")) return l.t("folder_trash");
    return path;
}

QString HomeController::title(const L &l) const { return folderName_.isEmpty() ? folderLabel(l, folder_) : folderName_; }

// Until the user record is known the inbox counts as tabbed. load and loadMore send a tab only
// when this is true, so the request and the tab row agree.
bool HomeController::showTabs() const {
    const auto &me = AppState::I().me();
    return folder_ == kInbox && !(me && me->singleInbox);
}

// One passing row is enough for the whole thread: three read messages and one unread pass
// "unread". An unknown filter name lets everything through, as "all" does.
bool HomeController::matches(const MailThread &thread, const QString &filter) {
    const auto any = [&thread](auto pred) { return std::any_of(thread.rows.begin(), thread.rows.end(), pred); };
    if (filter == QLatin1String("unread")) return any([](const MailRow &r) { return r.unread; });
    if (filter == QLatin1String("attach")) return any([](const MailRow &r) { return r.hasAttachments; });
    if (filter == QLatin1String("star")) return any([](const MailRow &r) { return r.flagged; });
    return true;
}

// The pointers lead into threads_ and hold only until the next regroup, so callers use them at
// once and do not keep them across a co_await or a changed signal.
std::vector<const MailThread *> HomeController::visible() const {
    std::vector<const MailThread *> out;
    out.reserve(threads_.size());
    for (const MailThread &t : threads_)
        if (filter_ == QLatin1String("all") || matches(t, filter_)) out.push_back(&t);
    return out;
}

bool HomeController::isSelected(qint64 uid) const {
    return std::find(selected_.begin(), selected_.end(), uid) != selected_.end();
}

void HomeController::regroup() { threads_ = MailThread::groupShared(rows_); }

QCoro::Task<void> HomeController::boot() {
    QPointer<HomeController> self(this);
    if (!AppState::I().me()) {
        try {
            // A failure here is swallowed because the user record only refines the view, for
            // instance whether the inbox has tabs.
            co_await AppState::I().refreshMe();
        } catch (...) {
            // The list loads all the same.
        }
        if (!self) co_return;
    }
    co_await load();
    if (!self) co_return;
    co_await loadCounts();
}

bool HomeController::stale() const { return loadedVersion_ != AppState::I().dataVersion(); }

QCoro::Task<void> HomeController::load(bool fresh, bool silent) {
    QPointer<HomeController> self(this);
    const quint64 gen = ++loadGen_;
    // Noted before the request rather than after it: a change that arrives while the answer is on
    // its way then still leaves stale() true.
    loadedVersion_ = AppState::I().dataVersion();
    // Folder and tab are copied before the wait, because goFolder and setTab can change the
    // members while the request runs.
    const QString folder = folder_;
    const std::optional<QString> tab = showTabs() ? std::optional<QString>(tab_) : std::nullopt;
    // A reload that takes over from a load the user is waiting for answers as
    // that load would have: its failure is shown, not an empty list.
    if (loading_) silent = false;
    if (!silent) {
        loading_ = true;
        error_ = nullptr;
        emit changed();
    }
    try {
        MessagesPage page = co_await api().messages(folder, 1, tab, fresh);
        if (!self || gen != loadGen_) co_return;  // a newer load owns the list
        // A new vector is published instead of changing the old one, since the threads are grouped
        // over the shared rows.
        rows_ = std::make_shared<const std::vector<MailRow>>(std::move(page.messages));
        rowsFolder_ = folder;
        total_ = page.total;
        tabCounts_ = std::move(page.counts);
        offline_ = page.fromCache;
        page_ = 1;
        loading_ = false;
        error_ = nullptr;
        // The selection holds uids of the list just replaced, so it goes with that list.
        selected_.clear();
        regroup();
        emit changed();
        // Loads that finish before the event loop runs again share one queued fill. Queuing also
        // lets this load and the listeners of changed finish before another page is requested.
        if (!fillQueued_) {
            fillQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    fillQueued_ = false;
                    fillFilter();
                },
                Qt::QueuedConnection);
        }
    } catch (...) {
        if (!self || gen != loadGen_) co_return;
        loading_ = false;
        // A silent load that fails leaves the list and the earlier error state as they were.
        if (!silent) error_ = std::current_exception();
        emit changed();
    }
}

QCoro::Task<void> HomeController::loadMore() {
    QPointer<HomeController> self(this);
    // Read but not raised: an append belongs to the current first-page load, and any later load
    // makes this number outdated.
    const quint64 gen = loadGen_;
    const quint64 run = ++moreRun_;
    const QString folder = folder_;
    const std::optional<QString> tab = showTabs() ? std::optional<QString>(tab_) : std::nullopt;
    const int next = page_ + 1;
    loadingMore_ = true;
    emit changed();
    // Stays false on failure, so a failing server is not asked for the same page again and again
    // by the fill. page_ is unchanged then, and the next scroll near the end asks for that page
    // once more.
    bool answered = false;
    try {
        MessagesPage page = co_await api().messages(folder, next, tab, false);
        if (!self) co_return;
        answered = true;
        // Only onto the list it was asked for: no first-page load since, same folder.
        if (gen == loadGen_ && folder == rowsFolder_ && next == page_ + 1) {
            // The check on next also covers two appends for the same page: if both asked for page
            // 3, the first sets page_ to 3, and the second no longer matches page_ + 1, so its
            // rows are dropped instead of listed twice.
            page_ = next;
            std::vector<MailRow> rows;
            rows.reserve(rows_->size() + page.messages.size());
            // The present rows are copied, as the shared vector is const. Only the new page's rows
            // can be moved.
            rows.insert(rows.end(), rows_->begin(), rows_->end());
            rows.insert(rows.end(), std::make_move_iterator(page.messages.begin()),
                        std::make_move_iterator(page.messages.end()));
            rows_ = std::make_shared<const std::vector<MailRow>>(std::move(rows));
            total_ = page.total;
            regroup();
        }
    } catch (...) {
        if (!self) co_return;
    }
    // An older append that ends late must not clear the flag while a newer one is still running.
    if (run == moreRun_) loadingMore_ = false;
    emit changed();
    // Also after an answer dropped for a newer list: that list's own fill
    // found this fetch running and left the filling to it.
    if (answered)
        QMetaObject::invokeMethod(this, [this] { fillFilter(); }, Qt::QueuedConnection);
}

QCoro::Task<void> HomeController::loadCounts() {
    QPointer<HomeController> self(this);
    const quint64 gen = ++countsGen_;
    try {
        auto counts = co_await api().counts();
        // Only the newest request may write, so a slow older answer cannot put outdated counts
        // back.
        if (!self || gen != countsGen_) co_return;
        counts_ = std::move(counts);
        emit changed();
    } catch (...) {
        // The drawer keeps the counts it has.
    }
}

void HomeController::loadAndCount() {
    QPointer<HomeController> self(this);
    // The pointer is a parameter and not a capture. A coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object, which is gone once this statement ends.
    framework::detach(
        [](QPointer<HomeController> self) -> QCoro::Task<void> {
            if (!self) co_return;
            co_await self->load(false, true);
            if (!self) co_return;
            co_await self->loadCounts();
        }(self),
        QStringLiteral("mail home reload"));
}

// Each answered append queues this again, so it advances one page per round until a limit holds.
// With 50 of 120 rows loaded on page 1 and 12 threads passing the filter, 50 < 120, 1 < 8 and 12 <
// 20, so page 2 is fetched.
void HomeController::fillFilter() {
    if (filter_ == QLatin1String("all") || loading_ || loadingMore_) return;
    if (qint64(rows_->size()) >= total_ || page_ >= kFillPages) return;
    if (visible().size() >= size_t(kFillThreads)) return;
    framework::detach(loadMore(), QStringLiteral("mail home page"));
}

void HomeController::onScroll(int offset, int maxExtent) {
    if (loadingMore_ || loading_ || qint64(rows_->size()) >= total_) return;
    // With a maximum of 2000 the next page is requested once the offset passes 1400.
    if (offset > maxExtent - kScrollAhead) framework::detach(loadMore(), QStringLiteral("mail home page"));
}

// The old rows and rowsFolder_ stay until the new page arrives, so folder_ and rowsFolder_ can
// differ for a while. The pane is emptied at once and the tab goes back to the first, while the
// quick filter is kept.
void HomeController::goFolder(const QString &path, const QString &label) {
    folder_ = path;
    folderName_ = label;
    tab_ = QStringLiteral("principal");
    paneRow_.reset();
    emit changed();
    framework::detach(load(), QStringLiteral("mail home load"));
}

void HomeController::setTab(const QString &tab) {
    tab_ = tab;
    emit changed();
    framework::detach(load(), QStringLiteral("mail home load"));
}

// Filtering works on the threads already loaded, so the change shows at once. Only the fill may go
// to the server.
void HomeController::setFilter(const QString &filter) {
    filter_ = filter;
    emit changed();
    fillFilter();
}

void HomeController::toggle(qint64 uid) {
    const auto it = std::find(selected_.begin(), selected_.end(), uid);
    if (it != selected_.end()) {
        selected_.erase(it);
    } else {
        selected_.push_back(uid);
    }
    emit changed();
}

void HomeController::clearSelection() {
    selected_.clear();
    emit changed();
}

void HomeController::onNew(const std::vector<MailRow> &rows, std::optional<qint64>) {
    // New rows are put on top only while page 1 of the inbox is both chosen and shown. In other
    // cases just the counts are refreshed.
    if (folder_ == kInbox && rowsFolder_ == kInbox && page_ == 1) {
        // A reload may have listed a row before its event came: it is listed once.
        const auto keyOf = [this](const MailRow &r) { return std::make_pair(r.folder.isEmpty() ? rowsFolder_ : r.folder, r.uid); };
        std::set<std::pair<QString, qint64>> listed;
        for (const MailRow &r : *rows_) listed.insert(keyOf(r));
        std::vector<MailRow> next;
        next.reserve(rows.size() + rows_->size());
        // insert reports whether the key was new, which drops rows already listed as well as
        // repeats within the same event.
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(next), [&](const MailRow &r) { return listed.insert(keyOf(r)).second; });
        if (!next.empty()) {
            next.insert(next.end(), rows_->begin(), rows_->end());
            rows_ = std::make_shared<const std::vector<MailRow>>(std::move(next));
            regroup();
            emit changed();
        }
    }
    framework::detach(loadCounts(), QStringLiteral("mail counts"));
}

void HomeController::onSync() { loadAndCount(); }

void HomeController::onResumed() {
    framework::detach(Notifications::instance().startStream(), QStringLiteral("mail stream"));
    loadAndCount();
}

QCoro::Task<void> HomeController::act(std::vector<qint64> uids, QString op) {
    QPointer<HomeController> self(this);
    const QString folder = rowsFolder_;  // the folder these uids belong to
    static const QStringList marks{QStringLiteral("read"), QStringLiteral("unread"), QStringLiteral("star"),
                                   QStringLiteral("unstar")};
    // Marks such as "read" or "star" leave the rows in place until the reload. Any other operation
    // takes them out before the server has answered.
    if (!marks.contains(op)) {
        std::vector<MailRow> kept;
        kept.reserve(rows_->size());
        std::copy_if(rows_->begin(), rows_->end(), std::back_inserter(kept),
                     [&uids](const MailRow &r) { return std::find(uids.begin(), uids.end(), r.uid) == uids.end(); });
        rows_ = std::make_shared<const std::vector<MailRow>>(std::move(kept));
    }
    selected_.clear();
    regroup();
    emit changed();
    try {
        // uids is a by-value parameter, so it lives in the coroutine frame and stays valid through
        // the wait even though the selection was cleared above.
        if (uids.size() == 1) co_await api().action(uids.front(), op, folder);
        else co_await api().bulkAction(uids, op, folder);
        if (!self) co_return;
        QString done;
        if (op == QLatin1String("trash")) done = QStringLiteral("toast_moved");
        else if (op == QLatin1String("archive")) done = QStringLiteral("toast_archived");
        else if (op == QLatin1String("spam")) done = QStringLiteral("toast_to_spam");
        else if (op == QLatin1String("unread")) done = QStringLiteral("toast_marked_unread");
        // "read", "star" and "unstar" have no text here and succeed without a notice.
        if (!done.isEmpty()) emit toastRequested(texts_.t(done), false);
    } catch (const ApiError &) {
        if (!self) co_return;
        emit toastRequested(errText(texts_, std::current_exception()), true);
    } catch (...) {
        // Reloaded below like any failure: no row stays gone.
        if (!self) co_return;
    }
    co_await load(false, true);
    if (!self) co_return;
    co_await loadCounts();
}

std::optional<MailRow> HomeController::setWide(bool wide) {
    if (wide == wide_) return std::nullopt;
    wide_ = wide;
    std::optional<MailRow> moved;
    if (!wide && paneRow_) {
        moved = std::move(paneRow_);
        // Moving from an optional leaves it holding a moved-from row, so it must be reset for the
        // pane to count as empty.
        paneRow_.reset();
    }
    emit changed();
    return moved;
}

void HomeController::openInPane(const MailRow &row, const QString &folder, bool unread) {
    paneRow_ = row;
    paneFolder_ = folder;
    // Raised on each opening, so that opening the same message twice can be told apart from a mere
    // redraw.
    ++paneGen_;
    emit changed();
    if (unread) readRefresh_.start(kReadRefresh);
}

void HomeController::closePane(bool changedFlag) {
    paneRow_.reset();
    emit changed();
    // A reader that changed nothing closes without a request.
    if (changedFlag) loadAndCount();
}

QCoro::Task<std::optional<MailRow>> HomeController::findUid(qint64 uid, QString folder) {
    try {
        MessagesPage page = co_await api().messages(folder, 1);
        for (MailRow &row : page.messages)
            if (row.uid == uid) co_return std::move(row);
        // Not on the first page: the announced message itself, never another one.
        const MailMessage m = co_await api().message(uid, folder);
        MailRow row;
        // The requested uid stands in when the answer carries none, so the row can still be opened
        // and acted on.
        row.uid = m.uid ? m.uid : uid;
        row.subject = m.subject;
        row.fromName = m.fromName;
        row.fromAddr = m.fromAddr;
        row.date = m.date;
        row.folder = folder;
        row.hasAttachments = !m.attachments.empty();
        row.flagged = m.flagged;
        co_return row;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace ormail_kit
