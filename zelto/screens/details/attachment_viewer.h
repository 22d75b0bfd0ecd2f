#pragma once
// The full-window viewer of one attachment: a picture that pans and zooms, a
// drawing's rendered preview, the PDF reader, a video or audio player, or the
// file panel; and four actions on its local copy: download, save as, share,
// and open with the system's application. The header shows the name and the
// kind; while a fetch runs the actions are off and a ring shows its progress.
// A long press or a right click anywhere runs the message actions when the
// opener gave them.
//
// The inputs are read once, when it opens (AttachmentViewerFile); the copy,
// the PDF check and the actions live in AttachmentViewerState.
//
// Controls for widget tests: "viewer-actions", "viewer-busy" (the ring),
// "viewer-download", "viewer-save-as", "viewer-share", "viewer-open" (the
// header's buttons); the bodies "viewer-image" (with "viewer-zoom",
// "viewer-image-failed", "viewer-image-open"), "viewer-cad-preview",
// "viewer-pdf", "viewer-pdf-loading", "viewer-media", and the file panel
// (zelto/screens/details/attachment_viewer_views.h).

#include "zelto/core/attachment_files.h"
#include "zelto/screens/details/attachment_viewer_file.h"

#include "framework/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

class AttachmentViewerState;
class IconBtn;
class ProgressRing;
class QAppBar;

class AttachmentViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kLongPress{500};
    static constexpr qreal kImageMaxScale = 6;
    static constexpr qreal kDrawingMaxScale = 8;

    // `url`: an http(s) address, a path on the chat server, or with `local`
    // OwnPending a file of the user's own; `previewUrl`: a drawing's rendered picture.
    AttachmentViewerScreen(QString url, QString fileName, QString mime, std::function<void()> onMessageActions,
                           QString previewUrl, LocalFile local = LocalFile::Refused, QWidget *parent = nullptr);
    ~AttachmentViewerScreen() override;

    // The inputs as given.
    const QString &url() const { return url_; }
    const QString &fileName() const { return fileName_; }
    const QString &mime() const { return mime_; }
    const QString &previewUrl() const { return previewUrl_; }
    bool hasMessageActions() const { return static_cast<bool>(onMessageActions_); }

    // What the viewer made of them, and its state.
    const AttachmentViewerFile &file() const;
    AttachmentViewerState *state() const { return state_; }
    QAppBar *appBar() const { return bar_; }
    QWidget *body() const { return body_; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QString bodyKey() const;
    void rebuildBody();
    QWidget *imageBody();
    QWidget *cadBody();
    QWidget *pdfBody();
    QWidget *mediaBody();
    int decodeWidth() const;
    void runMessageActions();

    QString url_, fileName_, mime_;
    std::function<void()> onMessageActions_;
    QString previewUrl_;
    AttachmentViewerState *state_ = nullptr;
    QAppBar *bar_ = nullptr;
    ProgressRing *busyRing_ = nullptr;
    QList<IconBtn *> actionButtons_;
    QPointer<QWidget> body_;
    QString shownKey_;
    // A long press: where it began, and whether it fired (its release is swallowed).
    framework::Timer longPress_;
    std::optional<QPoint> pressAt_;
    bool longPressed_ = false;
};

} // namespace zelto
