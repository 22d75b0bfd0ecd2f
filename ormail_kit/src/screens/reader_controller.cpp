/*
 * Runs a reader's requests as coroutines and keeps their results as plain state, announced through
 * changed(). A load clears the conversation's state, fetches the row's message and publishes it,
 * and only then asks for the thread, so the message does not wait for its conversation. A load
 * raises loadGen_; a coroutine notes that number before it awaits and compares it afterwards,
 * which is how a late answer is recognised. Archive, spam, trash and move share one path: act on
 * the message, then take its card out or ask the reader to leave.
 */
#include "ormail_kit/src/screens/reader_controller.h"

#include <QPointer>

#include <algorithm>

namespace ormail_kit {

namespace {
const QString kReaderSent = QStringLiteral("INBOX.Sent");
const QString kReaderTrash = QStringLiteral("INBOX.Trash");
} // namespace

// conv_ copies row_, which works because row_ is declared, and so initialised, before it. A
// missing index becomes -1, which hasNav() reads as having no place in the list.
ReaderController::ReaderController(MailRow row, QString folder, std::optional<std::vector<MailRow>> rows,
                                   std::optional<int> index, QObject *parent)
    : QObject(parent), api_(AppState::I()), row_(std::move(row)), folder_(std::move(folder)), rows_(std::move(rows)),
      idx_(index.value_or(-1)), conv_{row_} {}

// Folder "INBOX" and uid 42 give "INBOX::42".
QString ReaderController::key(const QString &folder, qint64 uid) {
    return folder + QStringLiteral("::") + QString::number(uid);
}

QString ReaderController::folderOf(const MailRow &row) const { return row.folder.isEmpty() ? folder_ : row.folder; }

// The most recent knowledge wins: a star set here, then the fetched message's flag, then the list
// row's.
bool ReaderController::isStarred() const {
    if (starred_) return *starred_;
    if (msg_) return msg_->flagged;
    return row_.flagged;
}

bool ReaderController::hasNav() const { return rows_ && !rows_->empty() && idx_ >= 0; }

bool ReaderController::isSent(const MailRow &row) const { return row.sent || folderOf(row) == kReaderSent; }

bool ReaderController::trashIsPermanent() const {
    // The message's own folder comes first, because a conversation can hold cards from folders
    // other than the reader's.
    const QString f = msg_ && !msg_->folder.isEmpty() ? msg_->folder : folder_;
    return f == kReaderTrash;
}

// Both change together: removeCurrent() uses msgKey_ to find the card in conv_ that belongs to
// msg_.
void ReaderController::setMsg(const QString &cardKey, const MailMessage &m) {
    msg_ = m;
    msgKey_ = cardKey;
}

QCoro::Task<void> ReaderController::load() {
    QPointer<ReaderController> self(this);
    const int gen = ++loadGen_;
    loading_ = true;
    error_ = nullptr;
    conv_ = {row_};
    msgs_.clear();
    errs_.clear();
    details_.clear();
    fetching_.clear();
    loadingKey_.reset();
    // Provisional: once the answer is in, the key is built again from the folder and uid that the
    // message itself reports.
    openKey_ = rowKey(row_);
    msg_.reset();
    msgKey_.clear();
    starred_.reset();
    emit loadBegan();
    emit changed();
    emit scrolledToTop();

    // A copy, since go() can replace row_ while the requests below are running.
    const MailRow row = row_;
    MailMessage m;
    try {
        m = co_await api_.message(row.uid, folderOf(row));
    } catch (...) {
        // self is tested first, because loadGen_ can be read only while the controller still
        // exists.
        if (!self || gen != loadGen_) co_return;
        error_ = std::current_exception();
        loading_ = false;
        emit changed();
        co_return;
    }
    if (!self || gen != loadGen_) co_return;
    const QString messageFolder = m.folder.isEmpty() ? folderOf(row) : m.folder;
    const qint64 messageUid = m.uid ? m.uid : row.uid;
    const QString k = key(messageFolder, messageUid);
    msgs_[k] = m;
    setMsg(k, m);
    loading_ = false;
    openKey_ = k;
    emit changed();
    emit messageArrived(m);

    // The thread is looked up by subject, so a blank one leaves the single card.
    if (row.subject.trimmed().isEmpty()) co_return;
    std::vector<MailRow> found;
    try {
        found = co_await api_.thread(folder_, row.subject);
    } catch (...) {
        co_return;  // the single card stays
    }
    if (!self || gen != loadGen_ || found.size() < 2) co_return;
    std::reverse(found.begin(), found.end());
    conv_ = std::move(found);
    // Uids are per folder: a Sent row with the same number is another message.
    const bool matched =
        std::any_of(conv_.begin(), conv_.end(), [&](const MailRow &r) { return r.uid == messageUid && folderOf(r) == messageFolder; });
    // With no matching row every card is drawn closed, but msg_ stays set, so the actions still
    // work on the message that was loaded.
    if (!matched) openKey_.reset();
    emit changed();
}

QCoro::Task<void> ReaderController::openCard(MailRow row) {
    QPointer<ReaderController> self(this);
    const QString k = rowKey(row);
    if (openKey_ == k) {
        // A second tap closes the card, except when it is the only one. msg_ is left alone, so the
        // actions keep their message.
        if (conv_.size() > 1) {
            openKey_.reset();
            emit changed();
        }
        co_return;
    }
    openKey_ = k;
    // A failed card has no entry in msgs_, so with its error removed a new tap goes on to fetch it
    // again.
    errs_.erase(k);
    if (const auto it = msgs_.find(k); it != msgs_.end()) {
        setMsg(k, it->second);
        starred_.reset();
        emit changed();
        co_return;
    }
    loadingKey_ = k;
    emit changed();
    if (fetching_.count(k)) co_return;  // its answer is on the way
    fetching_.insert(k);
    const int gen = loadGen_;
    try {
        MailMessage m = co_await api_.message(row.uid, folderOf(row));
        // An outdated answer leaves before touching fetching_: load() emptied that set, and the
        // same key may since have been added by a newer request.
        if (!self || gen != loadGen_) co_return;
        fetching_.erase(k);
        msgs_[k] = m;
        // The user may have opened another card meanwhile: the actions stay on that one.
        if (openKey_ == k) {
            setMsg(k, m);
            starred_.reset();
        }
        if (loadingKey_ == k) loadingKey_.reset();
        emit changed();
        emit messageArrived(m);
    } catch (...) {
        if (!self || gen != loadGen_) co_return;
        fetching_.erase(k);
        errs_[k] = std::current_exception();
        if (loadingKey_ == k) loadingKey_.reset();
        emit changed();
    }
}

void ReaderController::toggleDetails(const QString &cardKey) {
    if (!details_.erase(cardKey)) details_.insert(cardKey);
    emit changed();
}

QCoro::Task<void> ReaderController::go(int step) {
    if (!rows_) co_return;
    // With three rows and idx_ at 2, a step of 1 gives 3, which is outside the list, so nothing
    // changes.
    const int j = idx_ + step;
    if (j < 0 || j >= int(rows_->size())) co_return;
    idx_ = j;
    row_ = (*rows_)[size_t(j)];
    co_await load();
}

QCoro::Task<void> ReaderController::act(QString op, std::optional<QString> dest) {
    QPointer<ReaderController> self(this);
    // Thrown before the try, so failed() is not emitted for it; the callers test msg_ first.
    if (!msg_) throw std::logic_error("no message to act on");
    const MailMessage m = *msg_;
    try {
        co_await api_.action(m.uid, op, m.folder.isEmpty() ? folder_ : m.folder, std::move(dest));
    } catch (...) {
        if (self) emit failed(std::current_exception());
        // Thrown on so that callers skip their success steps; they swallow it, as it has been
        // reported by then.
        throw;
    }
}

QCoro::Task<void> ReaderController::actThenRemove(QString op, std::optional<QString> dest, QString toastKey) {
    QPointer<ReaderController> self(this);
    if (!msg_) co_return;
    // Noted before the request, because the user can open another card or row while it runs.
    const QString acted = msgKey_;
    const int gen = loadGen_;
    try {
        co_await act(std::move(op), std::move(dest));
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    removeCurrent(toastKey, acted, gen == loadGen_);
}

void ReaderController::removeCurrent(const QString &toastKey, const QString &gone, bool sameLoad) {
    // These come before the early returns below: the service has made the change whichever row is
    // shown by now.
    AppState::I().bump();
    emit notice(toastKey);
    const auto isGone = [&](const MailRow &r) { return rowKey(r) == gone; };
    // Asked for before Next or Previous: the row shown now stays, unless it is the one acted on.
    if (!sameLoad && std::none_of(conv_.begin(), conv_.end(), isGone)) return;
    if (conv_.size() > 1) {
        // The card of the acted-on message leaves, open or not.
        std::erase_if(conv_, isGone);
        msgs_.erase(gone);
        if (!sameLoad && gone != openKey_ && gone != msgKey_) {
            emit changed();  // the card the user opened since stays open
            return;
        }
        // openCard() takes a tap on the open card as a wish to close it, so openKey_ must be empty
        // before the first remaining card is opened.
        openKey_.reset();
        msg_.reset();
        msgKey_.clear();
        emit changed();
        if (!conv_.empty()) {
            framework::detach(openCard(conv_.front()), QStringLiteral("mail reader card"));
        } else {
            // Reached when every row of the conversation had the key `gone`, as with duplicates of
            // one message.
            emit exitRequested(true);
        }
        return;
    }
    emit exitRequested(true);
}

QCoro::Task<void> ReaderController::archive() {
    return actThenRemove(QStringLiteral("archive"), std::nullopt, QStringLiteral("toast_archived"));
}

QCoro::Task<void> ReaderController::spam() {
    return actThenRemove(QStringLiteral("spam"), std::nullopt, QStringLiteral("toast_to_spam"));
}

QCoro::Task<void> ReaderController::trash() {
    return actThenRemove(QStringLiteral("trash"), std::nullopt, QStringLiteral("toast_to_trash"));
}

QCoro::Task<void> ReaderController::move(QString dest) {
    return actThenRemove(QStringLiteral("move"), std::move(dest), QStringLiteral("toast_moved"));
}

QCoro::Task<void> ReaderController::unread() {
    QPointer<ReaderController> self(this);
    if (!msg_) co_return;
    try {
        co_await act(QStringLiteral("unread"));
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    AppState::I().bump();
    emit notice(QStringLiteral("toast_marked_unread"));
}

QCoro::Task<void> ReaderController::star() {
    QPointer<ReaderController> self(this);
    if (!msg_) co_return;
    // The wanted state is fixed before the request and becomes starred_ only after it succeeds, so
    // a failure leaves the star as it was.
    const bool next = !isStarred();
    const QString starredKey = msgKey_;
    const int gen = loadGen_;
    try {
        co_await act(next ? QStringLiteral("star") : QStringLiteral("unstar"));
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    AppState::I().bump();
    // Next, Previous or another card since: the star shown now is another message's.
    if (gen != loadGen_ || msgKey_ != starredKey) co_return;
    starred_ = next;
    emit changed();
}

QCoro::Task<std::optional<FoldersResult>> ReaderController::folders() {
    QPointer<ReaderController> self(this);
    // The run is stored before it is awaited, so a second opening of the menu joins the request
    // under way.
    if (!folders_) folders_ = SharedRun<FoldersResult>::start(api_.folders());
    // A handle of its own: another waiter that fails resets folders_ while this one may still be
    // waiting.
    const SharedRun<FoldersResult> run = *folders_;
    try {
        FoldersResult result = co_await run.wait();
        co_return result;
    } catch (...) {
        if (self) folders_.reset();  // the next opening asks again
        co_return std::nullopt;
    }
}

// Two tag folders give three entries with the archive last; without a folder list the archive
// entry stands alone.
std::vector<ReaderController::MoveEntry> ReaderController::moveEntries(const std::optional<FoldersResult> &folders) {
    std::vector<MoveEntry> out;
    if (folders)
        for (const MailFolder &f : folders->tags) out.push_back({f.path, QStringLiteral("tag"), f.name});
    out.push_back({kArchiveEntry, QStringLiteral("archive"), QString()});
    return out;
}

} // namespace ormail_kit
