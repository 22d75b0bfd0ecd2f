#pragma once
// One file of the back office, downloaded into the document cache and shown
// full-window: PDF files in the paged PDF view, pictures in a pan-and-zoom
// view, every other kind (CAD drawings among them) as a message with open
// and share. The download shows its progress, "Try again" resumes it where
// it stopped, and closing the screen cancels it. Programs, scripts and
// shortcuts are never handed to the system's opener: they can only be shared.
//
// Controls for widget tests: "document-viewer", the app bar's
// "document-share" and "document-open" (only once the file is there), the
// bodies "document-progress", "document-pdf", "document-image",
// "document-message" (views in document_viewer_views.h), and the message's
// "document-retry", "document-message-open", "document-message-share".

#include "zelto/api/document_cache.h"
#include "zelto/api/module_api.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zelto {

class IconBtn;
class QAppBar;

class DocumentViewerScreen : public QWidget {
    Q_OBJECT
public:
    // What is shown of the file, fixed for the life of the screen.
    struct Input {
        QString url;     // absolute address
        QString name;    // shown to the user; may be empty
        QString ext;     // without the dot; may be empty
        QString mime;    // may be empty
        qint64 size = 0; // 0 or less: unknown
        QString viewer;  // the server's kind ("pdf", "image", ...); may be empty
    };

    explicit DocumentViewerScreen(Input input, QWidget *parent = nullptr);
    ~DocumentViewerScreen() override;

    // The viewer of one file of a module record (unknown keys count as tickets).
    static DocumentViewerScreen *attachment(const AttachmentEntry &entry, const QString &moduleKey, qint64 recordId,
                                            QWidget *parent = nullptr);

    // The extension: `ext` in lower case, else what follows the name's last ".".
    static QString fileExt(const QString &ext, const QString &name);
    static bool isCadExt(const QString &ext);
    // The server's kind when given, else "pdf", "image" or "file" by extension and MIME type.
    static QString effectiveViewer(const QString &viewer, const QString &ext, const QString &mime);
    // Whether opening the file would run it (a program, a script, a shortcut).
    static bool refusesOpening(const QString &path, const QString &ext);

    const Input &input() const { return input_; }
    QString ext() const { return ext_; }
    QString viewer() const { return effectiveViewer(input_.viewer, ext_, input_.mime); }
    std::optional<QString> file() const { return file_; }
    std::optional<QString> error() const { return error_; }
    DocProgress progress() const { return progress_; }
    // Starts the download again (what "Try again" does).
    void retry();
    // The actions of the app bar and the message.
    void openExternally();
    void share(QWidget *anchor);

signals:
    // The body changed (progress, file, failure).
    void bodyChanged();

private:
    static QCoro::Task<void> runDownload(QPointer<DocumentViewerScreen> self);
    void showBody();
    QWidget *buildBody();
    QWidget *noPreview();
    void onProgress(DocProgress progress);

    Input input_;
    QString ext_;
    CancelHandle cancel_;
    std::optional<QString> file_;
    std::optional<QString> error_;
    DocProgress progress_;
    QAppBar *bar_ = nullptr;
    IconBtn *shareButton_ = nullptr;
    IconBtn *openButton_ = nullptr;
    QPointer<QWidget> body_;
};

} // namespace zelto
