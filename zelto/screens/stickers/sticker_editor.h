#pragma once
// The sticker editor: a picture fitted into a square on a transparent
// background, saved as a 512 x 512 PNG into "My stickers". A full-screen dark
// page over the app: the close button (no result), the title, the square
// canvas, the notice line and the save button.
//
// Ways in: openStickerFromMessage (the picture of a chat message, read from
// its local file or downloaded) and openStickerEditor (picture bytes). Both
// end with the saved sticker, or none when the editor was closed, the picture
// could not be read (with a toast) or the calling screen has gone.
//
// Children: "sticker-editor" (the page), "sticker-close", "sticker-canvas",
// "sticker-notice", "sticker-save".

#include "zelto/core/models/message.h"
#include "zelto/core/models/message_parts.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

class Spinner;

inline constexpr int kStickerSourceMaxSide = 1600;
inline constexpr int kStickerExportSide = 512;

// The picture in `bytes`, its longer side at most `maxSide`; a null image when
// the bytes are no readable picture.
QImage decodeStickerSource(const QByteArray &bytes, int maxSide = kStickerSourceMaxSide);
// Where `picture` sits fitted and centred in a square of `side`.
QRectF stickerFitRect(QSize picture, double side);
// The sticker: `picture` fitted into a transparent square of `side`, as PNG bytes.
QByteArray stickerPng(const QImage &picture, int side = kStickerExportSide);

class StickerCanvas : public QWidget {
    Q_OBJECT
public:
    explicit StickerCanvas(QImage picture, QWidget *parent = nullptr);
    // The square the sticker is drawn in: as large as fits with a 12 px inset, centred.
    QRect square() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
};

class StickerEditorScreen : public QWidget {
    Q_OBJECT
public:
    // `saved` receives the sticker once it is saved. With a conversation the
    // save button reads "Save", without one "Save sticker".
    StickerEditorScreen(QImage picture, qint64 conversationId, std::shared_ptr<std::optional<MediaItem>> saved,
                        QWidget *parent = nullptr);

    const QImage &picture() const { return picture_; }
    QString noticeText() const;
    bool noticeIsError() const { return noticeError_; }
    bool saving() const { return saving_; }

    // Saves the sticker; on success toasts, keeps the sticker and closes the
    // editor; on failure the error stays in the notice line, the editor open.
    QCoro::Task<void> save();
    // Closes the editor without a result.
    void dismiss();

private:
    void say(const QString &text, bool error = false);

    QImage picture_;
    qint64 conversationId_;
    std::shared_ptr<std::optional<MediaItem>> saved_;
    bool saving_ = false;
    bool noticeError_ = false;
    QLabel *notice_ = nullptr;
    Spinner *spinner_ = nullptr;
    QPushButton *save_ = nullptr;
};

QCoro::Task<std::optional<MediaItem>> openStickerEditor(QWidget *context, QByteArray bytes, qint64 conversationId);
QCoro::Task<std::optional<MediaItem>> openStickerFromMessage(QWidget *context, Message m, qint64 conversationId);

} // namespace zelto
