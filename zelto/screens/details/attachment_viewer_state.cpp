/*
 * Fetches the attachment's local copy and runs the work that needs it, telling listeners through
 * changed(). The four actions go through withFile(), which lets one fetch for an action run at a
 * time, while runPdf() and runMedia() call localCopy() themselves and record a path or a failure.
 * The coroutines hold a QPointer to this object and test it after each wait before they touch a
 * field, because the viewer may close meanwhile. Code added after a co_await has to keep to that.
 */
#include "zelto/screens/details/attachment_viewer_state.h"

#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "platform/share.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zelto {

Q_LOGGING_CATEGORY(lcViewer, "zelto-attachment")

namespace {

QString viewerNotAPdfText() {
    return zelto::tr("O arquivo recebido não é um PDF válido.", "受信したファイルは有効な PDF ではありません。",
                     "The file received is not a valid PDF.");
}

// The arguments are taken by value, so they live in the coroutine and do not depend on the lambda
// that passed them. A share that could not start shows a toast and is not an error for withFile().
QCoro::Task<void> viewerShare(QString file, QString mime, QString name, std::optional<QRect> anchor) {
    if (!platform::Share::I().shareFile(file, mime, AttachmentDownload::fileSystemName(name), QString(), anchor.value_or(QRect())))
        toast(s(QStringLiteral("attachment_no_app")));
    co_return;
}

// Drops the result, because withFile() takes only actions that return nothing; an exception from
// the task still comes through.
QCoro::Task<void> viewerVoidOf(QCoro::Task<QString> task) { co_await std::move(task); }

} // namespace

AttachmentViewerState::AttachmentViewerState(AttachmentViewerFile file, LocalFile local, QObject *parent)
    : QObject(parent), file_(std::move(file)), local_(local) {}

bool AttachmentViewerState::addressIsLocal() const { return AttachmentFiles::isLocal(file_.url); }

AttachmentRef AttachmentViewerState::ref() const {
    AttachmentRef r;
    r.address = file_.url;
    r.name = file_.name;
    r.mime = file_.mime;
    // Both conditions are needed: a remote address is never marked as the user's own, whatever
    // access the opener gave.
    r.ownFile = addressIsLocal() && local_ == LocalFile::OwnPending;
    return r;
}

QCoro::Task<QString> AttachmentViewerState::localCopy() {
    // The remembered path is used again only while the file is still there; if it has been deleted
    // since, the fetch below runs again.
    if (localFile_ && QFileInfo(*localFile_).isFile()) {
        // A copy: QCoro's co_return moves out of any non-const value it is given.
        const QString kept = *localFile_;
        co_return kept;
    }
    QPointer<AttachmentViewerState> self(this);
    // The fetch may report after the viewer has closed, so the callback holds the guarded pointer
    // instead of this.
    FetchProgress progress = [self](std::optional<double> fraction) {
        if (!self) return;
        self->progress_ = fraction;
        emit self->changed();
    };
    auto fetching = AttachmentFiles::fetch(file_.url, file_.name, std::move(progress), local_);
    const QString path = co_await std::move(fetching);
    // The path is returned even when this object is gone, so callers must test their own pointer
    // too.
    if (self) self->localFile_ = path;
    co_return path;
}

QCoro::Task<void> AttachmentViewerState::withFile(std::function<QCoro::Task<void>(QString)> action) {
    if (busy_) co_return;
    // Set before the first wait, so a second click finds busy_ true and returns at once.
    busy_ = true;
    progress_.reset();
    emit changed();
    QPointer<AttachmentViewerState> self(this);
    try {
        auto fetching = localCopy();
        const QString file = co_await std::move(fetching);
        if (!self) co_return;
        // Cleared before the action starts: busy covers the fetch alone, and a save or share that
        // takes long does not keep the buttons off.
        busy_ = false;
        emit changed();
        auto acting = action(file);
        co_await std::move(acting);
    } catch (...) {
        if (!self) co_return;
        if (busy_) {
            busy_ = false;
            emit changed();
        }
        // Reached both by a failed fetch and by an action that threw; the two share this toast.
        toast(s(QStringLiteral("attachment_download_failed"), {AttachmentViewerFile::errorText(std::current_exception())}));
    }
}

void AttachmentViewerState::download() {
    const AttachmentRef r = ref();
    auto run = withFile([r](QString file) { return viewerVoidOf(AttachmentDownload::saveFetched(std::move(file), r)); });
    framework::detach(std::move(run), QStringLiteral("viewer download"));
}

void AttachmentViewerState::saveAs() {
    const AttachmentRef r = ref();
    // The path is not used, as saveAs() works from the reference. Going through withFile() still
    // means that a failed fetch ends in the toast before any saving begins.
    auto run = withFile([r](QString) { return AttachmentDownload::saveAs(r); });
    framework::detach(std::move(run), QStringLiteral("viewer save as"));
}

void AttachmentViewerState::share(std::optional<QRect> anchor) {
    const QString mime = file_.mime, name = file_.name;
    auto run = withFile([mime, name, anchor](QString file) { return viewerShare(std::move(file), mime, name, anchor); });
    framework::detach(std::move(run), QStringLiteral("viewer share"));
}

void AttachmentViewerState::open() {
    auto run = withFile([](QString file) { return AttachmentDownload::openFile(std::move(file)); });
    framework::detach(std::move(run), QStringLiteral("viewer open"));
}

void AttachmentViewerState::loadPdf() { framework::detach(runPdf(), QStringLiteral("viewer pdf")); }

QCoro::Task<void> AttachmentViewerState::runPdf() {
    // There is no busy_ test here as in withFile(); the flag is set outright and keeps the actions
    // off until the check ends. The old error and path go first, so that a retry does not show the
    // last result.
    busy_ = true;
    pdfError_.reset();
    pdfPath_.reset();
    emit changed();
    QPointer<AttachmentViewerState> self(this);
    // Read now because this object may be gone after the wait, and the removal below must still
    // know whose file it is.
    const bool local = addressIsLocal();
    try {
        auto fetching = localCopy();
        const QString path = co_await std::move(fetching);
        qCDebug(lcViewer).noquote() << "viewer file" << path;
        // This runs even when the viewer has closed, so a bad copy does not stay in the cache for
        // the next opening. The throw lands in the catch below, where a failed check and a failed
        // fetch set pdfError_ the same way.
        if (!AttachmentFiles::looksLikePdf(path)) {
            // Only the cache's copy goes: a file of the user's own stays where it is.
            if (!local) QFile::remove(path);
            if (self) self->localFile_.reset();
            throw AttachmentException(viewerNotAPdfText());
        }
        if (!self) co_return;
        pdfPath_ = path;
        busy_ = false;
        emit changed();
    } catch (...) {
        if (!self) co_return;
        busy_ = false;
        pdfError_ = AttachmentViewerFile::errorText(std::current_exception());
        emit changed();
    }
}

void AttachmentViewerState::pdfFailed(const QString &failure) {
    qCDebug(lcViewer).noquote() << "pdf failed:" << failure;
    // Takes the path and forgets it in one step, so the next localCopy() cannot hand out the
    // rejected file. The deletion runs on a worker with its own copy of the path.
    const std::optional<QString> copy = std::exchange(localFile_, std::nullopt);
    if (copy && !addressIsLocal()) {
        auto removing = QtConcurrent::run(framework::workers(), [path = *copy] { QFile::remove(path); });
        Q_UNUSED(removing);
    }
    // A timeout gets a fixed sentence. Any other failure is put in brackets:
    // "PdfRendererException: bad xref, code 3" reads "Could not open this PDF here (bad xref)."
    pdfError_ = AttachmentViewerFile::isTimeout(failure)
                    ? zelto::tr("O documento demorou demais para abrir.", "ドキュメントを開くのに時間がかかりすぎました。",
                                "The document took too long to open.")
                    : zelto::tr("Não foi possível abrir este PDF aqui (", "この PDF をここで開けませんでした（",
                                "Could not open this PDF here (") +
                          AttachmentViewerFile::shortReason(failure) + zelto::tr(").", "）。", ").");
    pdfPath_.reset();
    emit changed();
}

void AttachmentViewerState::startMedia() {
    // Waiting, Ready and Failed all stop here, so a failed fetch is not tried again by this
    // object.
    if (media_ != Media::NotStarted) return;
    media_ = Media::Waiting;
    framework::detach(runMedia(), QStringLiteral("viewer media"));
}

// Leaves busy_ alone, so the actions stay available while the player waits. The failure goes to
// the log, and listeners learn only that media() is Failed.
QCoro::Task<void> AttachmentViewerState::runMedia() {
    QPointer<AttachmentViewerState> self(this);
    try {
        auto fetching = localCopy();
        const QString path = co_await std::move(fetching);
        if (!self) co_return;
        mediaPath_ = path;
        media_ = Media::Ready;
    } catch (...) {
        if (!self) co_return;
        qCDebug(lcViewer).noquote() << "media fetch:" << framework::describeError(std::current_exception());
        media_ = Media::Failed;
    }
    emit changed();
}

} // namespace zelto
