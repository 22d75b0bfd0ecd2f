#pragma once
// The sticker editor: a full-screen dark page in which the user turns a
// picture into a personal sticker. From top to bottom: the close button,
// the title, the delete-layer and re-centre buttons; the square canvas
// (sticker_canvas.h); the notice line; the frame shapes; the tools (remove
// background, text, emoji); and the save bar ("Save sticker", or with a
// conversation "Save" and "Save and send").
//
// Ways in (each ends with the saved sticker, or none when the editor was
// closed, the picture could not be had, with a toast, or the calling screen
// has gone): openStickerCreator (a picked image file), openStickerFromMessage
// (the picture of a chat message, its scan verdict honoured) and
// openStickerEditor (picture bytes). The editor is the route "sticker_editor".
//
// Background removal asks the server once; the cut-out is kept and the tool
// then switches between it and the source at once. Saving exports the scene
// as it stands when the save starts; a refusal stays in the notice line with
// everything kept.
//
// Children: "sticker-editor" (the page), "sticker-close",
// "sticker-delete-layer", "sticker-reset", "sticker-canvas",
// "sticker-notice", "sticker-shape-free" / "-square" / "-circle",
// "sticker-remove-bg", "sticker-add-text", "sticker-add-emoji",
// "sticker-save", "sticker-save-send".

#include "zelto/core/models/message.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/screens/stickers/sticker_canvas.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zelto {

class IconBtn;
class Spinner;

// A pill-shaped tool button: an icon (or a spinner while busy) and a label;
// filled with the accent colour while active, dimmed while disabled.
class StickerToolPill : public QAbstractButton {
    Q_OBJECT
public:
    StickerToolPill(char32_t icon, const QString &label, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setActive(bool active);
    void setBusy(bool busy);
    bool active() const { return active_; }
    bool busy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t icon_;
    bool active_ = false;
    bool busy_ = false;
    Spinner *spinner_ = nullptr;
};

class StickerEditorScreen : public QWidget {
    Q_OBJECT
public:
    // `saved` receives the sticker once it is saved. The editor owns `picture`.
    StickerEditorScreen(QImage picture, qint64 conversationId, std::shared_ptr<std::optional<MediaItem>> saved,
                        QWidget *parent = nullptr);

    const QImage &picture() const { return source_; }
    const QImage &cutout() const { return cutout_; }
    StickerEditState &state() { return state_; }
    StickerCanvas *canvas() const { return canvas_; }
    QString noticeText() const { return notice_; }
    bool noticeIsError() const { return noticeError_; }
    bool saving() const { return saving_; }
    bool removingBg() const { return removingBg_; }
    bool bgRemoved() const { return bgRemoved_; }

    // The tools; each is what its button does.
    QCoro::Task<void> toggleBackground();
    QCoro::Task<void> addEmoji();
    QCoro::Task<void> addText();
    // Edits the text of `layer` in the text dialog; true when it has text
    // afterwards. An existing layer left empty is removed.
    QCoro::Task<bool> editText(StickerLayerPtr layer, bool isNew = false);
    void deleteSelected();
    void resetImage();
    void setShape(StickerShape shape);
    // Saves (and with `send` and a conversation, sends); on success toasts
    // and closes with the sticker; on failure the notice shows why.
    QCoro::Task<void> save(bool send = false);
    // The sticker's description: the text layers' texts, else every layer's.
    QString description() const;
    // Closes the editor without a result.
    void dismiss();

private:
    void changed();
    void say(const QString &text, bool error = false);
    void rebuild();
    bool removalOffered() const;

    StickerEditState state_;
    QImage source_;
    QImage cutout_;
    qint64 conversationId_;
    std::shared_ptr<std::optional<MediaItem>> saved_;
    bool bgRemoved_ = false;
    bool removingBg_ = false;
    bool saving_ = false;
    QString notice_;
    bool noticeError_ = false;

    StickerCanvas *canvas_ = nullptr;
    IconBtn *deleteLayer_ = nullptr;
    QLabel *noticeLabel_ = nullptr;
    Spinner *spinner_ = nullptr;
    QWidget *noticeRow_ = nullptr;
    QList<QPushButton *> shapeChips_;
    StickerToolPill *removeBg_ = nullptr;
    StickerToolPill *addText_ = nullptr;
    StickerToolPill *addEmoji_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *saveSend_ = nullptr;
};

// From the sticker grid's create tile: a menu with "Choose image…", the file
// picker, then the editor.
// `beforeEditor` runs just before the editor shows (a panel the context lies
// in closes there, not to stand above the editor).
QCoro::Task<std::optional<MediaItem>> openStickerCreator(QWidget *context, qint64 conversationId,
                                                         std::function<void()> beforeEditor = {});
QCoro::Task<std::optional<MediaItem>> openStickerEditor(QWidget *context, QByteArray bytes, qint64 conversationId,
                                                        std::function<void()> beforeEditor = {});
QCoro::Task<std::optional<MediaItem>> openStickerFromMessage(QWidget *context, Message m, qint64 conversationId);

} // namespace zelto
