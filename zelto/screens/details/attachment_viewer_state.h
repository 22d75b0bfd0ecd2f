#pragma once
// The state of one attachment viewer: the local copy of the attachment,
// fetched through the attachment cache at most once while it exists and
// shared by the PDF reader, the player and every action; whether a fetch for
// an action or the PDF runs (busy: the actions are off) and its progress; the
// verified PDF or why it cannot be shown; the player's file.
//
// Results that arrive after the viewer closed (this object gone) change
// nothing and show nothing. A copy that fails the PDF check or that the
// reader rejects is forgotten and, when it came from the cache, deleted, so
// that "Try again" fetches it anew; a file of the user's own is never deleted.

#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_files.h"
#include "zelto/screens/details/attachment_viewer_file.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRect>

#include <functional>
#include <optional>

namespace zelto {

class AttachmentViewerState : public QObject {
    Q_OBJECT
public:
    enum class Media { NotStarted, Waiting, Ready, Failed };

    // `local`: whether a local address may be read (the user's own file).
    AttachmentViewerState(AttachmentViewerFile file, LocalFile local, QObject *parent = nullptr);

    const AttachmentViewerFile &file() const { return file_; }
    // The address names a file of this machine.
    bool addressIsLocal() const;
    LocalFile localAccess() const { return local_; }
    // The reference the download layer acts on.
    AttachmentRef ref() const;

    bool busy() const { return busy_; }
    std::optional<double> progress() const { return progress_; }
    std::optional<QString> localFile() const { return localFile_; }
    std::optional<QString> pdfPath() const { return pdfPath_; }
    std::optional<QString> pdfError() const { return pdfError_; }
    Media media() const { return media_; }
    QString mediaPath() const { return mediaPath_; }

    // ---- the actions (ignored while busy)
    void download();
    void saveAs();
    // The share sheet anchored at `anchor` (global; none when the button has no size).
    void share(std::optional<QRect> anchor);
    void open();

    // Fetches and checks the PDF (at start for a PDF, and on "Try again").
    void loadPdf();
    // The reader refused the document with `failure`.
    void pdfFailed(const QString &failure);
    // Starts the player's fetch once; later calls do nothing.
    void startMedia();

signals:
    // Any field above changed.
    void changed();

private:
    QCoro::Task<QString> localCopy();
    QCoro::Task<void> withFile(std::function<QCoro::Task<void>(QString)> action);
    QCoro::Task<void> runPdf();
    QCoro::Task<void> runMedia();

    AttachmentViewerFile file_;
    LocalFile local_;
    bool busy_ = false;
    std::optional<double> progress_;
    std::optional<QString> localFile_;
    std::optional<QString> pdfPath_;
    std::optional<QString> pdfError_;
    Media media_ = Media::NotStarted;
    QString mediaPath_;
};

} // namespace zelto
