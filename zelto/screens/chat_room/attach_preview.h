#pragma once
// The attach preview: the card laid over the chat room (inside its
// AttachmentHost) that reviews files before they are sent. One large preview
// per file in pages that follow the thumbnail strip and horizontal swipes, a
// caption per file, rotate and crop for JPEG, PNG and WebP, remove, add more,
// and send with the number of files on the button. Sending answers the files
// in their final order with one trimmed caption each; every way out without
// sending answers nothing. Temporary files (pasted images, edited copies)
// that are not sent are deleted when the card ends; the user's own files are
// never deleted.
//
// Children for widget tests: "attach-preview" (the card), "attach-title",
// "attach-file-line", "attach-rotate", "attach-crop", "attach-close",
// "attach-area", "attach-pages" (one page per file, "big:" + path for a
// picture, "attach-file-card" otherwise), "crop-editor" (crop mode),
// "attach-busy", "attach-strip" with "attach-thumb-<i>",
// "attach-remove-<i>" and "attach-add", "attach-caption", "attach-send",
// the crop bar "attach-crop-cancel", "attach-crop-reset",
// "attach-crop-done", and the discard question "attach-discard-dialog" with
// "attach-discard-title", "attach-keep-editing" and "attach-discard".

#include "zelto/core/composer_state.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/core/photo_edit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QHBoxLayout;

namespace zelto {

class CropEditor;
class IconBtn;
class AttachCaptionEdit;
class AttachSendButton;

using AttachPreviewOutcome = AttachPreviewResult;

// Pictures are decoded at most this big for the large preview.
inline constexpr int kAttachBigMaxWidth = 1200;
inline constexpr int kAttachBigMaxHeight = 760;
inline constexpr int kAttachThumbDecodeWidth = 120;

class AttachPreviewPanel : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<AttachPreviewOutcome>)>;

    // `tempFiles` collects every temporary file an edit makes; the caller
    // owns it and deletes what is not sent.
    AttachPreviewPanel(QList<PendingAttachment> items, QString initialCaption, Done onDone,
                       std::shared_ptr<QStringList> tempFiles, QWidget *parent = nullptr);
    ~AttachPreviewPanel() override;

    // "Send 3 items · 2/3" and the caption field's hint, in the current language.
    static QString titleFor(int count, int current);
    static QString hintFor(int count);
    static QString discardTitleFor(int count);

    const QList<PendingAttachment> &items() const { return items_; }
    // The captions with the field's live text for the current file.
    QStringList captions() const;
    int current() const { return current_; }
    bool busy() const { return busy_; }
    bool sent() const { return sent_; }
    bool confirming() const { return confirming_; }
    bool cropping() const { return crop_.has_value(); }
    std::optional<CropFractions> cropFractions() const { return crop_; }
    QString title() const;
    QString hint() const;

    // The card's operations, as its controls run them.
    void select(int index, bool fromPage = false);
    void remove(int index);
    void addMore();
    QCoro::Task<void> edit(std::optional<CropFractions> crop, int quarterTurns);
    QCoro::Task<void> startCrop();
    void setCrop(std::optional<CropFractions> crop);
    void send();
    // A back request: leaves crop mode, else asks before anything would be
    // lost (two or more files, a caption, an edit), else cancels.
    void back();
    // The close button and Escape: cancels at once.
    void cancel();
    // Answers the open discard question.
    void answerDiscard(bool discard);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class BigPage;
    class ThumbTile;
    void finish(std::optional<AttachPreviewOutcome> result);
    void storeCaption();
    void showCaptionOf(int index);
    void rebuildStrip();
    void rebuildPages();
    void refresh();
    void placeCard();
    void revealThumb(int index);
    void jumpPage();
    bool editable(int index) const;
    void loadThumb(const QString &path);
    void deleteIfTemporary(const PendingAttachment &file);
    QWidget *fileCard(const PendingAttachment &file);

    QList<PendingAttachment> items_;
    QList<quint64> keys_;  // each file's identity, across removals, additions and edits
    quint64 nextKey_ = 1;
    QStringList captions_;
    Done onDone_;
    std::shared_ptr<QStringList> tempFiles_;
    int current_ = 0;
    bool busy_ = false;
    bool sent_ = false;
    bool done_ = false;
    bool confirming_ = false;
    bool settingCaption_ = false;
    std::optional<CropFractions> crop_;
    QSize cropSize_;
    QHash<QString, QImage> thumbs_;
    QSet<QString> thumbsLoading_;
    QHash<QString, QImage> bigs_;

    QWidget *card_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *fileLine_ = nullptr;
    IconBtn *rotate_ = nullptr;
    IconBtn *cropButton_ = nullptr;
    QWidget *area_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QPointer<CropEditor> editor_;
    QWidget *spinner_ = nullptr;
    QScrollArea *strip_ = nullptr;
    QHBoxLayout *stripRow_ = nullptr;
    QWidget *captionRow_ = nullptr;
    AttachCaptionEdit *caption_ = nullptr;
    AttachSendButton *send_ = nullptr;
    QWidget *cropBar_ = nullptr;
    QPushButton *cropDone_ = nullptr;
    QPointer<QWidget> question_;
    QPoint swipeFrom_;
    bool swiping_ = false;
};

// Shows the card for `files` (at least one) with `caption` as the first
// file's caption: inside the nearest AttachmentHost above `context`, else as
// a modal dialog of the root navigator. Answers the result on send, none on
// any cancel (a busy host answers none at once); then deletes the temporary
// files given or made that are not being sent.
QCoro::Task<std::optional<AttachPreviewOutcome>> showAttachPreview(QWidget *context, QString caption,
                                                                  QList<PendingAttachment> files);

} // namespace zelto
