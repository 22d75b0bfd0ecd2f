/*
 * Builds the card that shows files before they are sent: one large page per file, a thumbnail
 * strip, a caption field and, for editable photos, rotating and cropping. Files, captions and keys
 * lie in parallel lists, and current_ indexes them together, so adding or removing a file must
 * touch each list and then rebuild pages and strip before refresh. Edits run as coroutines that
 * write a new temporary file and swap it into the list. Every ending goes through finish, which
 * reports once; showAttachPreview waits for that and then deletes the temporary files that are not
 * in the result.
 */
#include "zelto/screens/chat_room/attach_preview.h"

#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/attach_icons.h"
#include "zelto/widgets/local_attachment_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"
#include "zelto/screens/chat_room/crop_editor.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"

#include "framework/fitted_lines.h"
#include "framework/task.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

const QColor kAttachAccent(0x0A, 0x58, 0xCA);
const QColor kAttachLine(0xD1, 0xD5, 0xDB);
const QColor kAttachGround(0xF1, 0xF3, 0xF5);
// The least horizontal travel in pixels, between press and release, that eventFilter counts as a
// swipe to the neighbouring file.
constexpr int kSwipeDistance = 48;

// What follows the last dot: "a.tar.gz" gives "gz". A name without a dot gives an empty string,
// which fileCard treats as not a PDF.
QString extensionOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// An edited photo gets a .jpg name whatever it was called before: "a.b.png" becomes "a.b.jpg" and
// "photo" becomes "photo.jpg". Cutting at the last dot keeps earlier dots in the name.
QString editedName(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.left(dot)) + QStringLiteral(".jpg");
}

void removeQuietly(const QString &path) {
    if (!path.isEmpty()) QFile::remove(path);  // a failed deletion is ignored
}

} // namespace

// ---- the caption field: Enter sends, Shift+Enter breaks, Escape cancels

class AttachCaptionEdit : public QPlainTextEdit {
public:
    explicit AttachCaptionEdit(QWidget *parent) : QPlainTextEdit(parent) {
        setObjectName(QStringLiteral("attach-caption"));
        // Tab moves on to the next control instead of putting a tab character into the caption.
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The height follows the text while typing; the layout around the field gives it room
        // because the height is fixed anew each time.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitLines(); });
        fitLines();
    }
    // Both callbacks are optional and are set by the panel: Enter leads to send, Escape to cancel.
    std::function<void()> onEnter;
    std::function<void()> onEscape;
    // An input method is composing (a non-empty pre-edit text).
    bool composing() const { return composing_; }

protected:
    bool event(QEvent *e) override {
        // Qt asks with ShortcutOverride before it looks for a matching shortcut. Accepting it
        // makes Qt deliver the key as an ordinary press, which keyPressEvent then handles.
        if (e->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                e->accept();  // ours, not a window shortcut's
                return true;
            }
        }
        // The base class goes first, so that fitLines measures a field that has already taken in
        // the new font, style or width.
        const bool handled = QPlainTextEdit::event(e);
        // The window's style sheet and font reach the field only when it is
        // polished, after it was made: its padding and its line height count
        // from then on, and its width decides where the lines wrap.
        switch (e->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::Resize: fitLines(); break;
        default: break;
        }
        return handled;
    }
    void keyPressEvent(QKeyEvent *e) override {
        // Repeats from a held key go to the base class, so onEnter and onEscape are called for the
        // first press and not again while the key stays down.
        if (e->isAutoRepeat()) return QPlainTextEdit::keyPressEvent(e);
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            if (onEscape) onEscape();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            // While an input method is composing, Enter belongs to it. Calling onEnter here would
            // send a caption whose last word is still unfinished.
            if (composing_) return QPlainTextEdit::keyPressEvent(e);
            e->accept();
            if (onEnter) onEnter();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent *e) override {
        // Recorded before the base class handles the event. A commit arrives with an empty
        // pre-edit text and so ends the composing state.
        composing_ = !e->preeditString().isEmpty();
        QPlainTextEdit::inputMethodEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override {
        QPlainTextEdit::focusOutEvent(e);
    }

private:
    // One to four lines high.
    void fitLines() { setFixedHeight(framework::fittedHeight(this, 1, 4)); }
    bool composing_ = false;
};

// ---- the send button with its count badge

class AttachSendButton : public QAbstractButton {
public:
    explicit AttachSendButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("attach-send"));
        setToolTip(zelto::tr("Enviar", "送信", "Send"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(52, 52);  // the 46 px circle and room for the badge
    }
    // Takes the number of files. The badge text is derived from it while painting, so a repaint is
    // enough.
    void setCount(int count) {
        count_ = count;
        update();
    }
    int count() const { return count_; }
    // The badge's text, empty below two files.
    QString badge() const { return count_ >= 2 ? QString::number(count_) : QString(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle fills the lower left of the 52 px square, leaving 6 px above and to the right
        // for the badge to stick out.
        const QRectF circle(0, 6, 46, 46);
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? kAttachAccent : QColor(0x9C, 0xA3, 0xAF));
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(lucideFont(20));
        p.drawText(circle, Qt::AlignCenter, lucideGlyph(attach_icons::kSend));
        if (const QString text = badge(); !text.isEmpty()) {
            QFont f = font();
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            // At least as wide as it is high, so one digit sits in a round badge; longer numbers
            // widen it by their text plus 4 px on each side. It is placed from the right edge, so
            // it grows to the left over the circle.
            const int w = std::max(18, QFontMetrics(f).horizontalAdvance(text) + 8);
            const QRectF pill(width() - w, 0, w, 18);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(QColor(0xDC, 0x26, 0x26));
            p.drawRoundedRect(pill, 9, 9);
            p.setPen(Qt::white);
            p.drawText(pill, Qt::AlignCenter, text);
        }
    }

private:
    int count_ = 1;
};

// ---- the preview area: as tall as it may be (380 px) where the window has
// room, down to 160 px where it has not

class AttachPreviewArea : public QWidget {
public:
    static constexpr int kLeast = 160;
    static constexpr int kMost = 380;
    explicit AttachPreviewArea(QWidget *parent) : QWidget(parent) {
        setMinimumHeight(kLeast);
        setMaximumHeight(kMost);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // The hint asks for the full height, and the minimum allows the layout to shrink the area.
    // With both, a low window takes height from the preview down to 160 px before it squeezes the
    // header or the caption row.
    QSize sizeHint() const override { return {kLeast, kMost}; }
};

// ---- one large page

class AttachPreviewPanel::BigPage : public QWidget {
public:
    // An image gets an empty label that load() fills later; other files get the local preview at
    // once. The page has no parent here, and the stacked widget takes it over in rebuildPages.
    BigPage(AttachPreviewPanel *panel, const PendingAttachment &file) : QWidget(), panel_(panel), file_(file) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        if (file.isImage()) {
            setObjectName(QStringLiteral("big:") + file.path);
            picture_ = new QLabel(this);
            picture_->setObjectName(QStringLiteral("attach-big-picture"));
            picture_->setAlignment(Qt::AlignCenter);
            // Together with the Ignored policy this stops the pixmap from deciding the label's
            // size. Otherwise a large picture would hold the page at its own size and fit() could
            // not shrink it with the window.
            picture_->setMinimumSize(1, 1);
            picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            column->addWidget(picture_);
        } else {
            setObjectName(QStringLiteral("attach-page"));
            QPointer<AttachPreviewPanel> owner(panel);
            // The factory below may run after this constructor has returned, when the reference
            // parameter can no longer be relied on, so it keeps its own copy of the file and a
            // guarded pointer to the panel.
            const PendingAttachment f = file;
            column->addWidget(new LocalAttachmentPreview(
                file,
                [owner, f]() -> QWidget * {
                    if (!owner) return nullptr;
                    auto *scroll = new QScrollArea;
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    scroll->setAlignment(Qt::AlignCenter);
                    scroll->setWidget(owner->fileCard(f));
                    return scroll;
                },
                this));
        }
    }
    const PendingAttachment &file() const { return file_; }
    // Decodes the picture in a worker the first time the page is shown.
    void load() {
        // Does nothing for files that are not images, after a failed decode (picture_ is null
        // then) and on repeated calls, so jumpPage may call it each time a page comes up.
        if (!picture_ || loadStarted_) return;
        loadStarted_ = true;
        // The panel keeps decoded pictures by path. A page made anew for the same path shows the
        // kept picture without another decode.
        if (const auto it = panel_->bigs_.constFind(file_.path); it != panel_->bigs_.constEnd()) return showPicture(*it);
        framework::detach(decode(this, file_.path), QStringLiteral("attach preview picture"));
    }
    bool failed() const { return failed_; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        // Until the picture has arrived there is nothing to fit. After a failure image_ stays null
        // too, so this check also keeps fit() away from the deleted label.
        if (!image_.isNull()) fit();
    }

private:
    static QCoro::Task<void> decode(BigPage *page, QString path) {
        // The page may be deleted while the worker decodes, for instance when its file is removed,
        // so it is looked at again only through this pointer.
        QPointer<BigPage> self(page);
        QImage image = co_await readPictureAsync(path, kAttachBigMaxWidth, kAttachBigMaxHeight);
        if (!self) co_return;
        if (image.isNull()) co_return self->showFailure();
        // Stored in the panel before it is shown, so that startCrop and later pages for this path
        // can use it.
        self->panel_->bigs_.insert(path, image);
        self->showPicture(image);
    }
    void showPicture(const QImage &image) {
        image_ = image;
        fit();
    }
    void fit() {
        // The target is the largest size with the picture's proportions inside the label: 1000x500
        // in a 400x400 label gives 400x200, and 100x50 is enlarged to 400x200 as well. Scaling
        // starts from the decoded image each time, so repeated resizing does not blur it further.
        const QSize box = picture_->size();
        if (box.isEmpty()) return;
        picture_->setPixmap(QPixmap::fromImage(image_.scaled(box.boundedTo(image_.size().scaled(box, Qt::KeepAspectRatio)),
                                                             Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // A picture that cannot be decoded (corrupt, cut short, over the
    // allocation limit) shows the file card instead.
    void showFailure() {
        failed_ = true;
        // The label makes room for the card in the same layout. With picture_ null, load() returns
        // early from now on.
        delete picture_;
        picture_ = nullptr;
        setObjectName(QStringLiteral("attach-page"));
        layout()->addWidget(panel_->fileCard(file_));
    }

    AttachPreviewPanel *panel_;
    PendingAttachment file_;
    QLabel *picture_ = nullptr;
    QImage image_;
    bool loadStarted_ = false;
    bool failed_ = false;
};

// ---- one thumbnail with its remove button

class AttachPreviewPanel::ThumbTile : public QWidget {
public:
    // The tile remembers its position, not its file. It is therefore valid only until the list
    // changes, and remove, addMore and edit rebuild the strip after changing it.
    ThumbTile(AttachPreviewPanel *panel, int index) : QWidget(), panel_(panel), index_(index) {
        setObjectName(QStringLiteral("attach-thumb-%1").arg(index));
        setFixedSize(66, 66);
        setCursor(Qt::PointingHandCursor);
        auto *remove = new IconBtn(
            attach_icons::kX, [panel, index] { panel->remove(index); }, zelto::tr("Tirar", "外す", "Remove"), 20, 12, false,
            QColor(Qt::white), this);
        remove->setObjectName(QStringLiteral("attach-remove-%1").arg(index));
        // The button covers the tile's top right corner and sticks out by 6 px above and to the
        // right, which is why the widget measures 66 px around a 60 px tile.
        remove->setGeometry(46, 0, 20, 20);
    }
    QRect tile() const { return {0, 6, 60, 60}; }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // The strip of 6 px above and beside the visible tile does not select the file.
        if (e->button() == Qt::LeftButton && tile().contains(e->position().toPoint())) panel_->select(index_);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = tile();
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        p.fillPath(clip, QColor(0xE5, 0xE7, 0xEB));
        const PendingAttachment &file = panel_->items_.at(index_);
        // A thumbnail that is still loading, or that could not be decoded, is a null image here
        // and falls through to the icon below.
        const QImage thumb = file.isImage() ? panel_->thumbs_.value(file.path) : QImage();
        if (!thumb.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Fills the square and cuts off the excess: a 120x60 thumbnail stays 120x60, is
            // centred on the 60 px tile and loses 30 px on either side through the clip.
            const QSizeF cover = QSizeF(thumb.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(r.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), thumb);
            p.restore();
        } else {
            p.setPen(QColor(0x64, 0x74, 0x8B));
            p.setFont(lucideFont(22));
            p.drawText(r, Qt::AlignCenter,
                       lucideGlyph(file.isVideo() ? attach_icons::kVideo : attach_icons::kFile));
        }
        const bool current = index_ == panel_->current_;
        p.setBrush(Qt::NoBrush);
        p.setPen(current ? QPen(kAttachAccent, 2.5) : QPen(kAttachLine, 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The marker reads the stored captions, which the field's textChanged handler keeps
        // current while typing. A caption of blanks does not count, just as send() trims it to
        // nothing.
        if (!panel_->captions().value(index_).trimmed().isEmpty()) {
            const QRectF marker(r.left() + 4, r.bottom() - 20, 16, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 150));
            p.drawRoundedRect(marker, 4, 4);
            p.setPen(Qt::white);
            p.setFont(lucideFont(11));
            p.drawText(marker, Qt::AlignCenter, lucideGlyph(attach_icons::kCaptions));
        }
    }

private:
    AttachPreviewPanel *panel_;
    int index_;
};

// ---- the panel

AttachPreviewPanel::AttachPreviewPanel(QList<PendingAttachment> items, QString initialCaption, Done onDone,
                                       std::shared_ptr<QStringList> tempFiles, QWidget *parent)
    : QWidget(parent), items_(std::move(items)), onDone_(std::move(onDone)),
      tempFiles_(tempFiles ? std::move(tempFiles) : std::make_shared<QStringList>()) {
    setObjectName(QStringLiteral("attach-preview-panel"));
    for (qsizetype i = 0; i < items_.size(); ++i) {
        // A key stays with its file while indexes shift, so a coroutine can find its photo again
        // after others were removed. Keys are counted up and not reused.
        keys_ << nextKey_++;
        captions_ << (i == 0 ? initialCaption : QString());
    }

    card_ = new QFrame(this);
    card_->setObjectName(QStringLiteral("attach-preview"));
    card_->setStyleSheet(QStringLiteral("#attach-preview { background: white; border-radius: 16px; }"));
    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // header
    auto *header = new QWidget(card_);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 10, 10);
    headerRow->setSpacing(4);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new QLabel(header);
    title_->setObjectName(QStringLiteral("attach-title"));
    QFont tf = title_->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title_->setFont(tf);
    fileLine_ = new QLabel(header);
    fileLine_->setObjectName(QStringLiteral("attach-file-line"));
    fileLine_->setStyleSheet(QStringLiteral("color: #64748B;"));
    // The label takes whatever width is left and never asks for more, so a long file name cannot
    // widen the card; refresh() shortens the text to fit.
    fileLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(title_);
    lines->addWidget(fileLine_);
    headerRow->addLayout(lines, 1);
    rotate_ = new IconBtn(
        attach_icons::kRotateCcw, [this] { framework::detach(edit(std::nullopt, 3), QStringLiteral("rotate photo")); },
        zelto::tr("Girar", "回転", "Rotate"), 36, 18, false, {}, header);
    rotate_->setObjectName(QStringLiteral("attach-rotate"));
    cropButton_ = new IconBtn(
        attach_icons::kCrop, [this] { framework::detach(startCrop(), QStringLiteral("start crop")); },
        zelto::tr("Recortar", "切り抜き", "Crop"), 36, 18, false, {}, header);
    cropButton_->setObjectName(QStringLiteral("attach-crop"));
    auto *close = new IconBtn(
        attach_icons::kX, [this] { cancel(); }, zelto::tr("Cancelar", "キャンセル", "Cancel"), 36, 18, false, {}, header);
    close->setObjectName(QStringLiteral("attach-close"));
    headerRow->addWidget(rotate_);
    headerRow->addWidget(cropButton_);
    headerRow->addWidget(close);
    column->addWidget(header);

    // preview area
    area_ = new AttachPreviewArea(card_);
    area_->setObjectName(QStringLiteral("attach-area"));
    area_->setAutoFillBackground(true);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Window, kAttachGround);
    area_->setPalette(pal);
    // The pages, the crop editor and the spinner lie over one another in this area without a
    // layout. The filter gives them their place whenever the area is resized.
    area_->installEventFilter(this);
    pages_ = new QStackedWidget(area_);
    pages_->setObjectName(QStringLiteral("attach-pages"));
    // The same filter watches the pages for swipes.
    pages_->installEventFilter(this);
    spinner_ = new Spinner(32, kAttachAccent, area_);
    spinner_->setObjectName(QStringLiteral("attach-busy"));
    spinner_->hide();
    column->addWidget(area_, 1);

    // thumbnail strip
    strip_ = new QScrollArea(card_);
    strip_->setObjectName(QStringLiteral("attach-strip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setFixedHeight(72);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setWidgetResizable(true);
    auto *stripContent = new QWidget;
    stripRow_ = new QHBoxLayout(stripContent);
    stripRow_->setContentsMargins(12, 3, 12, 3);
    stripRow_->setSpacing(8);
    strip_->setWidget(stripContent);
    column->addWidget(strip_);

    // caption row
    captionRow_ = new QWidget(card_);
    auto *captionLayout = new QHBoxLayout(captionRow_);
    captionLayout->setContentsMargins(12, 4, 12, 12);
    captionLayout->setSpacing(8);
    caption_ = new AttachCaptionEdit(captionRow_);
    caption_->onEnter = [this] { send(); };
    caption_->onEscape = [this] { cancel(); };
    connect(caption_, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by the panel itself is not typing and is skipped. Typed text goes straight into
        // the list, and the tile is repainted because its caption marker may appear or vanish.
        if (settingCaption_ || current_ >= captions_.size()) return;
        captions_[current_] = caption_->toPlainText();
        if (auto *tile = strip_->widget()->findChild<QWidget *>(QStringLiteral("attach-thumb-%1").arg(current_)))
            tile->update();
    });
    send_ = new AttachSendButton(captionRow_);
    connect(send_, &QAbstractButton::clicked, this, [this] { send(); });
    captionLayout->addWidget(caption_, 1, Qt::AlignBottom);
    captionLayout->addWidget(send_, 0, Qt::AlignBottom);
    column->addWidget(captionRow_);

    // crop bar
    cropBar_ = new QWidget(card_);
    auto *cropRow = new QHBoxLayout(cropBar_);
    cropRow->setContentsMargins(12, 8, 12, 12);
    auto *cropCancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), cropBar_);
    cropCancel->setObjectName(QStringLiteral("attach-crop-cancel"));
    cropCancel->setFlat(true);
    cropCancel->setProperty("variant", QStringLiteral("text"));
    // Leaves crop mode without touching the photo.
    connect(cropCancel, &QPushButton::clicked, this, [this] { setCrop(std::nullopt); });
    auto *cropReset = new QPushButton(zelto::tr("Restaurar", "元に戻す", "Reset"), cropBar_);
    cropReset->setObjectName(QStringLiteral("attach-crop-reset"));
    cropReset->setFlat(true);
    cropReset->setProperty("variant", QStringLiteral("text"));
    // Puts the frame back around the whole picture and stays in crop mode, unlike Cancel.
    connect(cropReset, &QPushButton::clicked, this, [this] { setCrop(CropFractions{0, 0, 1, 1}); });
    cropDone_ = new QPushButton(zelto::tr("Pronto", "完了", "Done"), cropBar_);
    cropDone_->setObjectName(QStringLiteral("attach-crop-done"));
    cropDone_->setStyleSheet(QStringLiteral("QPushButton { background: #0A58CA; color: white; border-radius: 8px; "
                                            "padding: 6px 16px; } QPushButton:disabled { background: #9CA3AF; }"));
    connect(cropDone_, &QPushButton::clicked, this, [this] {
        // The frame is passed on as it stands now. crop_ is cleared after the edit has succeeded,
        // so after a failure the editor is still open with the same frame.
        if (crop_) framework::detach(edit(crop_, 0), QStringLiteral("crop photo"));
    });
    cropRow->addWidget(cropCancel);
    cropRow->addWidget(cropReset);
    cropRow->addStretch(1);
    cropRow->addWidget(cropDone_);
    column->addWidget(cropBar_);

    settingCaption_ = true;
    caption_->setPlainText(captions_.value(0));
    settingCaption_ = false;
    caption_->moveCursor(QTextCursor::End);
    // The strip and the pages must exist before refresh(), which reads the current file and
    // repaints the tiles.
    rebuildPages();
    rebuildStrip();
    refresh();
    // Focus given to the panel lands in the caption field, so the user can type at once.
    setFocusProxy(caption_);
}

AttachPreviewPanel::~AttachPreviewPanel() = default;

// The position is counted from 1 and shown from two files on: 3 files with index 0 give "Send 3
// items · 1/3", one file gives just "Send 1 item".
QString AttachPreviewPanel::titleFor(int count, int current) {
    QString title = count == 1 ? zelto::tr("Enviar 1 item", "1 件を送信", "Send 1 item")
                               : zelto::tr(QStringLiteral("Enviar %1 itens"), QStringLiteral("%1 件を送信"),
                                    QStringLiteral("Send %1 items"))
                                     .arg(count);
    if (count >= 2) title += QStringLiteral(" · %1/%2").arg(current + 1).arg(count);
    return title;
}

QString AttachPreviewPanel::hintFor(int count) {
    return count == 1 ? zelto::tr("Adicionar legenda…", "キャプションを追加…", "Add a caption…")
                      : zelto::tr("Legenda desta foto/arquivo…", "この項目のキャプション…", "Caption for this item…");
}

QString AttachPreviewPanel::discardTitleFor(int count) {
    return count == 1 ? zelto::tr("Descartar este item?", "この項目を破棄しますか？", "Discard this item?")
                      : zelto::tr(QStringLiteral("Descartar %1 itens?"), QStringLiteral("%1 件を破棄しますか？"),
                           QStringLiteral("Discard %1 items?"))
                            .arg(count);
}

QStringList AttachPreviewPanel::captions() const { return captions_; }

QString AttachPreviewPanel::title() const { return title_->text(); }
QString AttachPreviewPanel::hint() const { return caption_->placeholderText(); }

// Accepts an index out of range and answers false, so callers need no check of their own. The MIME
// type decides, not the file name.
bool AttachPreviewPanel::editable(int index) const {
    return index >= 0 && index < items_.size() && isEditablePhoto(items_.at(index).mime);
}

// Copies the field into the list for the current file. It has to run before current_ or the list
// changes, or the text would end up with another file.
void AttachPreviewPanel::storeCaption() {
    if (current_ >= 0 && current_ < captions_.size()) captions_[current_] = caption_->toPlainText();
}

// The flag marks this change as the panel's own, so the textChanged handler does not take it for
// typing. The cursor goes to the end, ready for more text.
void AttachPreviewPanel::showCaptionOf(int index) {
    settingCaption_ = true;
    caption_->setPlainText(captions_.value(index));
    settingCaption_ = false;
    caption_->moveCursor(QTextCursor::End);
}

void AttachPreviewPanel::finish(std::optional<AttachPreviewOutcome> result) {
    if (done_) return;
    // Set before the callback runs, since the callback closes the card and may lead back here. A
    // second ending, such as Escape after Enter, is dropped.
    done_ = true;
    if (onDone_) onDone_(std::move(result));
}

// `fromPage` says the page has been switched already, as after a swipe, so it is not switched
// again. The caption is stored while current_ still names the old file.
void AttachPreviewPanel::select(int index, bool fromPage) {
    if (index == current_ || index < 0 || index >= items_.size()) return;
    storeCaption();
    current_ = index;
    // The crop frame belongs to the photo being left, so changing the file abandons it together
    // with its editor.
    crop_.reset();
    delete editor_;
    showCaptionOf(index);
    if (!fromPage) jumpPage();
    refresh();
    revealThumb(index);
}

void AttachPreviewPanel::revealThumb(int index) {
    QScrollBar *bar = strip_->horizontalScrollBar();
    const int target = index * 68 + 12 + 30 - strip_->viewport()->width() / 2;
    // Kept within the bar's range: for thumbnails near the start the target is below 0 and the
    // strip simply stays at its beginning.
    bar->setValue(std::clamp(target, 0, bar->maximum()));
}

void AttachPreviewPanel::jumpPage() {
    if (current_ < pages_->count()) pages_->setCurrentIndex(current_);
    // Pictures are decoded when their page first comes up, so adding many photos does not decode
    // them all at full preview size.
    if (auto *page = dynamic_cast<BigPage *>(pages_->currentWidget())) page->load();
}

// Deletes copies made by an edit or handed in as temporary. A file that the user picked from disk
// is neither and stays where it is.
void AttachPreviewPanel::deleteIfTemporary(const PendingAttachment &file) {
    if (file.temporary || tempFiles_->contains(file.path)) {
        tempFiles_->removeAll(file.path);
        removeQuietly(file.path);
    }
}

void AttachPreviewPanel::remove(int index) {
    if (done_ || index < 0 || index >= items_.size()) return;
    // Must come before the lists shrink, while current_ still points at the file whose text is in
    // the field.
    storeCaption();
    const PendingAttachment removed = items_.takeAt(index);
    keys_.removeAt(index);
    captions_.removeAt(index);
    deleteIfTemporary(removed);
    // Without files there is nothing to show, and removing the last one ends the card like a
    // cancel.
    if (items_.isEmpty()) return finish(std::nullopt);
    // Keeps the same file in view where possible. With current_ 1 of four files, removing 0 gives
    // 0, the same file. With current_ 2 of three, removing 0 leaves two files and takes the last,
    // index 1, again the same. Removing the current file moves to its successor, or to the new
    // last file if it was at the end.
    int next = current_;
    if (current_ < items_.size()) {
        if (index < current_) --next;
    } else {
        next = static_cast<int>(items_.size()) - 1;
    }
    current_ = std::clamp(next, 0, static_cast<int>(items_.size()) - 1);
    crop_.reset();
    delete editor_;
    showCaptionOf(current_);
    rebuildPages();
    rebuildStrip();
    refresh();
}

void AttachPreviewPanel::addMore() {
    QPointer<AttachPreviewPanel> self(this);
    QList<platform::PickedFile> picked;
    try {
        picked = platform::FileDialog::I().pickFiles(this, platform::FileKind::Any);
    } catch (const std::exception &e) {
        if (self) toast(zelto::tr("Não foi possível abrir: ", "開けませんでした: ", "Could not open: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The panel may have gone or ended while the dialog was open. The pointer has to be tested
    // first, because done_ is a member of the panel.
    if (!self || done_) return;
    bool added = false;
    for (const platform::PickedFile &f : picked) {
        if (f.path.isEmpty()) continue;
        // A file that cannot be turned into an attachment is left out and the others are still
        // added. New files go to the end, so current_ and the caption in the field stay valid.
        if (auto file = PendingAttachment::fromPath(f.path, f.name)) {
            items_ << *file;
            keys_ << nextKey_++;
            captions_ << QString();
            added = true;
        }
    }
    if (!added) return;
    rebuildPages();
    rebuildStrip();
    refresh();
}

QCoro::Task<void> AttachPreviewPanel::edit(std::optional<CropFractions> crop, int quarterTurns) {
    // One edit at a time: busy_ is set before the first wait, and a second press on the button
    // returns here. Files that are not editable photos are refused too.
    if (busy_ || done_ || !editable(current_)) co_return;
    busy_ = true;
    refresh();
    // Copies taken before the wait. Afterwards the list may have changed or the panel may be gone,
    // and the shared list of temporary files must outlive it.
    const PendingAttachment original = items_.at(current_);
    const quint64 key = keys_.at(current_);
    const std::shared_ptr<QStringList> tempFiles = tempFiles_;
    QPointer<AttachPreviewPanel> self(this);
    std::optional<QString> made;
    std::exception_ptr error;
    try {
        auto job = editPhoto(original.path, crop, quarterTurns);
        made = co_await std::move(job);
    } catch (...) {
        // Kept and rethrown further down, so that busy_ is cleared first. Otherwise a failed edit
        // would leave the buttons disabled and the spinner running.
        error = std::current_exception();
    }
    if (!self || self->done_) {
        // The card has ended (its temporary files are handled already): the
        // new copy of the user's photo would be left behind.
        if (made) removeQuietly(*made);
        if (error) std::rethrow_exception(error);
        co_return;
    }
    self->busy_ = false;
    if (error) {
        self->refresh();
        std::rethrow_exception(error);
    }
    if (!made) {
        toast(zelto::tr("Não foi possível editar esta foto.", "この写真は編集できません。", "Could not edit this photo."));
        self->refresh();
        co_return;
    }
    // Looks for the photo by key, since its index may have moved: a photo edited at index 2 is
    // found at 1 if the file at 0 was removed meanwhile.
    const qsizetype at = self->keys_.indexOf(key);
    if (at < 0) {
        removeQuietly(*made);  // the photo was removed meanwhile
        self->refresh();
        co_return;
    }
    // Registered at once, so that the copy is deleted in the end unless it is sent.
    tempFiles->append(*made);
    PendingAttachment edited;
    edited.path = *made;
    edited.name = editedName(original.name);
    edited.size = QFileInfo(*made).size();
    edited.temporary = true;
    edited.mime = PendingAttachment::mimeFor(edited.name, edited.path);
    self->items_[at] = edited;
    // The user may have moved to another file during the edit. The crop state is cleared only if
    // the edited photo is still the current one.
    if (at == self->current_) {
        self->crop_.reset();
        delete self->editor_;
    }
    // A chain of edits keeps one copy: rotating photo a makes t1, rotating again makes t2 and
    // deletes t1. The user's own file a is not in the list and not marked temporary, so it is left
    // alone.
    if (tempFiles->removeAll(original.path) > 0 || original.temporary) removeQuietly(original.path);
    // The new file has a new path, so what was decoded for the old one would otherwise stay in
    // memory unused.
    self->thumbs_.remove(original.path);
    self->bigs_.remove(original.path);
    self->rebuildPages();
    self->rebuildStrip();
    self->refresh();
}

// Opens the crop editor over the pages. The frame is held as fractions of the picture, so the
// editor can work on the reduced preview while the crop applies to the full photo.
QCoro::Task<void> AttachPreviewPanel::startCrop() {
    if (busy_ || done_ || crop_ || !editable(current_)) co_return;
    caption_->clearFocus();
    const QString path = items_.at(current_).path;
    const quint64 key = keys_.at(current_);
    QPointer<AttachPreviewPanel> self(this);
    const QSize size = uprightImageSize(path);
    // The large page has usually decoded the picture already; a new decode is needed when cropping
    // starts before that has finished.
    QImage picture = bigs_.value(path);
    if (picture.isNull()) picture = co_await readPictureAsync(path, kAttachBigMaxWidth, kAttachBigMaxHeight);
    if (!self || self->done_ || self->busy_ || self->crop_) co_return;
    // During the wait the user may have gone to another file or removed this one. The key shows
    // it, and the editor is then not opened over the wrong picture. An unreadable size or picture
    // also ends here, without a message.
    if (self->keys_.value(self->current_) != key || !size.isValid() || picture.isNull()) co_return;
    self->cropSize_ = size;
    self->crop_ = CropFractions{0, 0, 1, 1};
    self->editor_ = new CropEditor(path, size, picture, *self->crop_,
                                   [panel = self.data()](CropFractions next) { panel->setCrop(next); }, self->area_);
    // The editor has no layout, so it needs its first geometry here; later changes come through
    // eventFilter.
    self->editor_->setGeometry(self->area_->rect());
    self->editor_->show();
    // The editor was created later and would lie above the spinner.
    self->spinner_->raise();
    self->refresh();
}

// Without a value this ends crop mode; with one it moves the frame. It can end the mode but not
// start it, which is left to startCrop.
void AttachPreviewPanel::setCrop(std::optional<CropFractions> crop) {
    if (!crop) {
        crop_.reset();
        delete editor_;
        refresh();
        return;
    }
    if (!crop_) return;  // only while cropping
    crop_ = crop;
    // Passed on to the editor as well, so that a frame set from outside, such as by Reset, is
    // shown there.
    if (editor_) editor_->setCrop(*crop);
}

void AttachPreviewPanel::send() {
    // Refused while an edit runs, since the list still holds the photo as it was before the edit.
    if (items_.isEmpty() || sent_ || busy_ || done_) return;
    sent_ = true;
    // The current field is stored first, so the result has its latest text.
    storeCaption();
    AttachPreviewOutcome result;
    result.items = items_;
    for (const QString &c : captions_) result.captions << c.trimmed();
    // The first file's caption, repeated on its own beside the list.
    result.caption = result.captions.value(0);
    finish(std::move(result));
}

// Ends the card at once, without the question that back() may ask. Escape in the caption field and
// the close button come here.
void AttachPreviewPanel::cancel() { finish(std::nullopt); }

// Steps back one level at a time: out of crop mode first, then out of the card. While the question
// is open or after sending it does nothing.
void AttachPreviewPanel::back() {
    if (done_) return;
    if (crop_) return setCrop(std::nullopt);
    if (confirming_ || sent_) return;
    storeCaption();
    const bool captioned = std::any_of(captions_.cbegin(), captions_.cend(),
                                       [](const QString &c) { return !c.trimmed().isEmpty(); });
    // Closes without asking when little would be lost: one file, no caption beyond blanks and no
    // edited copy. Two files without captions already bring up the question.
    if (items_.size() < 2 && !captioned && tempFiles_->isEmpty()) return finish(std::nullopt);
    confirming_ = true;

    // The question, over the card: a tap beside it answers "keep editing".
    auto *question = new QWidget(this);
    question_ = question;
    question->setObjectName(QStringLiteral("attach-discard-dialog"));
    question->setAttribute(Qt::WA_StyledBackground);
    question->setStyleSheet(QStringLiteral("#attach-discard-dialog { background: rgba(0,0,0,80); }"));
    question->setGeometry(rect());
    auto *box = new QFrame(question);
    box->setObjectName(QStringLiteral("attach-discard-box"));
    box->setStyleSheet(QStringLiteral("#attach-discard-box { background: white; border-radius: 14px; }"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(20, 18, 20, 14);
    auto *qTitle = new QLabel(discardTitleFor(static_cast<int>(items_.size())), box);
    qTitle->setObjectName(QStringLiteral("attach-discard-title"));
    QFont f = qTitle->font();
    f.setPixelSize(16);
    f.setBold(true);
    qTitle->setFont(f);
    auto *qText = new QLabel(zelto::tr("As legendas e edições serão perdidas.", "キャプションと編集内容は失われます。",
                                "Captions and edits will be lost."),
                             box);
    qText->setWordWrap(true);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *keep = new QPushButton(zelto::tr("Continuar editando", "編集を続ける", "Keep editing"), box);
    keep->setObjectName(QStringLiteral("attach-keep-editing"));
    keep->setFlat(true);
    auto *discard = new QPushButton(zelto::tr("Descartar", "破棄", "Discard"), box);
    discard->setObjectName(QStringLiteral("attach-discard"));
    discard->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border-radius: 8px; "
                                          "padding: 6px 16px; }"));
    connect(keep, &QPushButton::clicked, this, [this] { answerDiscard(false); });
    connect(discard, &QPushButton::clicked, this, [this] { answerDiscard(true); });
    row->addWidget(keep);
    row->addWidget(discard);
    col->addWidget(qTitle);
    col->addWidget(qText);
    col->addLayout(row);
    // Between 200 and 360 px, with 24 px left free on each side where possible: a panel 400 px
    // wide gives 352, one of 800 gives 360.
    box->setFixedWidth(std::min(360, std::max(200, width() - 48)));
    box->adjustSize();
    box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
    question->installEventFilter(this);
    question->show();
    question->raise();
    // The harmless answer holds the focus, so a stray press of the space bar keeps the files.
    keep->setFocus();
}

void AttachPreviewPanel::answerDiscard(bool discard) {
    if (!confirming_) return;
    confirming_ = false;
    // Deleted later and not here, because this is called from a click on one of its buttons or
    // from its own mouse event, which are still being handled.
    if (question_) question_->deleteLater();
    question_ = nullptr;
    if (discard) finish(std::nullopt);
    else caption_->setFocus();
}

// The card stands in for a preview: icon, name, facts and a button that opens the file. It is
// returned without a parent, and the caller must put it into a layout or a scroll area that takes
// it over.
QWidget *AttachPreviewPanel::fileCard(const PendingAttachment &file) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("attach-file-card"));
    card->setFixedWidth(300);
    card->setStyleSheet(QStringLiteral("#attach-file-card { background: white; border: 1px solid #E5E7EB; "
                                       "border-radius: 12px; }"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(6);
    const QString ext = extensionOf(file.name);
    const bool pdf = ext.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    auto *icon = new QLabel(lucideGlyph(file.isVideo() ? attach_icons::kVideo
                                        : pdf          ? attach_icons::kFileText
                                                       : attach_icons::kFile),
                            card);
    icon->setObjectName(QStringLiteral("attach-file-card-icon"));
    icon->setFont(lucideFont(44));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(pdf ? QStringLiteral("color: #DC2626;") : QStringLiteral("color: #0A58CA;"));
    auto *name = new QLabel(file.name, card);
    name->setObjectName(QStringLiteral("attach-file-card-name"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    // Long names wrap, but no further than about three lines, so the button below keeps its place.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 3 + 2);
    QStringList facts;
    if (file.name.contains(u'.')) facts << ext.toUpper();
    // A size of 0 is left out instead of being shown.
    if (file.size > 0) facts << formatBytes(file.size);
    auto *meta = new QLabel(facts.join(QStringLiteral(" · ")), card);
    meta->setObjectName(QStringLiteral("attach-file-card-meta"));
    meta->setAlignment(Qt::AlignCenter);
    meta->setStyleSheet(QStringLiteral("color: #64748B;"));
    auto *open = new QPushButton(zelto::tr("Abrir no visualizador", "ビューアーで開く", "Open in viewer"), card);
    open->setObjectName(QStringLiteral("attach-file-card-open"));
    open->setFlat(true);
    // The button may be clicked long after the reference parameter is gone, so the handler holds a
    // copy. It is tied to the card and ends with it.
    const PendingAttachment f = file;
    connect(open, &QPushButton::clicked, card, [card, f] {
        auto show = Routes::openAttachment(card, f.path, f.name, f.mime, {}, QString(), LocalFile::OwnPending);
        framework::detach(std::move(show), QStringLiteral("open local attachment"));
    });
    col->addWidget(icon);
    col->addWidget(name);
    col->addWidget(meta);
    col->addWidget(open, 0, Qt::AlignHCenter);
    return card;
}

void AttachPreviewPanel::loadThumb(const QString &path) {
    // One decode per path: finished ones are in thumbs_, running ones in thumbsLoading_. The strip
    // is rebuilt after each change and calls this for each image again, so the check matters.
    if (thumbs_.contains(path) || thumbsLoading_.contains(path)) return;
    thumbsLoading_.insert(path);
    QPointer<AttachPreviewPanel> self(this);
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine. Captures would live in `run` itself, which is gone when this method returns while
    // the decode still waits.
    auto run = [](QPointer<AttachPreviewPanel> self, QString path) -> QCoro::Task<void> {
        const QImage image = co_await readPictureAsync(path, kAttachThumbDecodeWidth);
        if (!self) co_return;
        self->thumbsLoading_.remove(path);
        // A failed decode is stored as a null image too. The path then counts as done, is not
        // tried again, and its tile keeps the icon.
        self->thumbs_.insert(path, image);
        if (self->strip_->widget()) self->strip_->widget()->update();
        for (QWidget *w : self->strip_->widget()->findChildren<QWidget *>()) w->update();
    };
    framework::detach(run(self, path), QStringLiteral("attach thumbnail"));
}

void AttachPreviewPanel::rebuildStrip() {
    // Takes out the stretch as well as the widgets. The stretch has no widget, and deleting null
    // does nothing.
    while (QLayoutItem *item = stripRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < items_.size(); ++i) {
        stripRow_->addWidget(new ThumbTile(this, i));
        if (items_.at(i).isImage()) loadThumb(items_.at(i).path);
    }
    auto *add = new IconBtn(
        attach_icons::kFilePlus, [this] { addMore(); }, zelto::tr("Adicionar arquivos", "ファイルを追加", "Add files"), 40,
        20);
    add->setObjectName(QStringLiteral("attach-add"));
    stripRow_->addWidget(add);
    // Pushes tiles and button to the left when they do not fill the strip.
    stripRow_->addStretch(1);
}

void AttachPreviewPanel::rebuildPages() {
    // Pages of files still listed are kept, so their pictures are not decoded again.
    QHash<QString, BigPage *> old;
    while (pages_->count() > 0) {
        auto *page = static_cast<BigPage *>(pages_->widget(0));
        // The stacked widget only lets go of the page and does not delete it, so from here on each
        // page must be reused or deleted by hand.
        pages_->removeWidget(page);
        // One page is kept per path. If the same file was listed twice, the second page goes and
        // is made again below.
        if (old.contains(page->file().path)) delete page;
        else old.insert(page->file().path, page);
    }
    for (const PendingAttachment &file : items_) {
        BigPage *page = old.take(file.path);
        // A page is reused only if the whole attachment is equal, not just its path. For a new
        // path or a second entry with the same path take() gives null, and deleting that is
        // harmless.
        if (!page || !(page->file() == file)) {
            delete page;
            page = new BigPage(this, file);
        }
        pages_->addWidget(page);
    }
    // What is left belongs to files no longer listed.
    qDeleteAll(old);
    jumpPage();
}

// Brings the card in line with the state: current file, count, busy_ and crop_. It reads all of
// them afresh, so callers change the state first and call this last.
void AttachPreviewPanel::refresh() {
    const int n = static_cast<int>(items_.size());
    if (n == 0) return;
    title_->setText(titleFor(n, current_));
    const PendingAttachment &file = items_.at(current_);
    const QString line = file.name + QStringLiteral(" · ") + formatBytes(file.size);
    fileLine_->setToolTip(line);
    // Shortened to the label's present width, at least 40 px so that something remains before the
    // first layout. The full text is in the tooltip.
    fileLine_->setText(fileLine_->fontMetrics().elidedText(line, Qt::ElideRight, std::max(40, fileLine_->width())));
    const bool cropping = crop_.has_value();
    // Rotating and cropping are offered for an editable photo and hidden during a crop, when the
    // crop bar takes the place of the caption row.
    const bool photo = editable(current_) && !cropping;
    rotate_->setVisible(photo);
    cropButton_->setVisible(photo);
    rotate_->setEnabled(!busy_);
    cropButton_->setEnabled(!busy_);
    pages_->setVisible(!cropping);
    strip_->setVisible(!cropping);
    captionRow_->setVisible(!cropping);
    cropBar_->setVisible(cropping);
    cropDone_->setEnabled(!busy_);
    send_->setEnabled(!busy_);
    send_->setCount(n);
    caption_->setPlaceholderText(hintFor(n));
    spinner_->setVisible(busy_);
    // The crop editor may have been created since, so the spinner is lifted above it.
    if (spinner_->isVisible()) spinner_->raise();
    if (strip_->widget())
        for (QWidget *w : strip_->widget()->findChildren<QWidget *>()) w->update();
    placeCard();  // the crop bar and the caption row differ in height
}

QSize AttachPreviewPanel::sizeHint() const { return {620, card_->sizeHint().height() + 48}; }

void AttachPreviewPanel::placeCard() {
    // The margin at the sides is 12 px below 600 px and 40 px otherwise: a panel 500 px wide gives
    // a card of 476, one of 800 reaches the limit of 620. In height the card takes what its
    // content asks for, but leaves 48 px free in total.
    const int side = width() < 600 ? 12 : 40;
    const int w = std::max(0, std::min(620, width() - 2 * side));
    const int h = std::max(0, std::min(card_->sizeHint().height(), height() - 48));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    update();  // the shadow follows
    // The question covers the whole panel and has no layout, so it has to follow each resize.
    if (question_) question_->setGeometry(rect());
}

void AttachPreviewPanel::paintEvent(QPaintEvent *) {
    // The card's shadow, painted beside it: a graphics effect on the card would
    // render the whole card and blur it again for every thumbnail that arrives.
    if (!card_->isVisible() || card_->size().isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 8));
    const QRectF card = QRectF(card_->geometry()).translated(0, 6);
    // Fourteen faint rounded rectangles, from 14 px outside the card inwards. They overlap more
    // the nearer they are to the card, so the shadow is darkest at its edge and fades outwards.
    // The card itself is painted over the middle.
    for (int grow = 14; grow >= 1; --grow)
        p.drawRoundedRect(card.adjusted(-grow, -grow, grow, grow), 16 + grow, 16 + grow);
}

void AttachPreviewPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeCard();
    // The file line is shortened to a width, so it has to be worked out again.
    refresh();
}

// Watches the area for its size, the pages for swipes and the question for taps beside its box. It
// just looks on and passes each event to the base class.
bool AttachPreviewPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == area_ && event->type() == QEvent::Resize) {
        pages_->setGeometry(area_->rect());
        if (editor_) editor_->setGeometry(area_->rect());
        spinner_->move((area_->width() - spinner_->width()) / 2, (area_->height() - spinner_->height()) / 2);
    }
    if (watched == pages_) {
        // A horizontal swipe over the pages selects the neighbouring file.
        if (event->type() == QEvent::MouseButtonPress) {
            swipeFrom_ = static_cast<QMouseEvent *>(event)->position().toPoint();
            swiping_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && swiping_) {
            swiping_ = false;
            const QPoint d = static_cast<QMouseEvent *>(event)->position().toPoint() - swipeFrom_;
            // Far enough and more sideways than up or down: a move of (-60, 20) goes to the next
            // file and (60, 20) to the previous one, while (-50, 55) is ignored.
            if (std::abs(d.x()) >= kSwipeDistance && std::abs(d.x()) > std::abs(d.y())) {
                const int target = current_ + (d.x() < 0 ? 1 : -1);
                // At the first and last file a swipe outwards does nothing.
                if (target >= 0 && target < items_.size()) {
                    pages_->setCurrentIndex(target);
                    // The page is switched and loaded here, since select() with `true` leaves the
                    // pages alone.
                    if (auto *page = dynamic_cast<BigPage *>(pages_->currentWidget())) page->load();
                    select(target, true);
                }
            }
        }
    }
    if (watched == question_ && event->type() == QEvent::MouseButtonPress) {
        const QWidget *box = question_->findChild<QWidget *>(QStringLiteral("attach-discard-box"));
        // Presses on empty parts of the box are passed up to the question as well, so the position
        // has to be compared with the box before it counts as a tap beside it.
        if (box && !box->geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            answerDiscard(false);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- showing the card

QCoro::Task<std::optional<AttachPreviewOutcome>> showAttachPreview(QWidget *context, QString caption,
                                                                  QList<PendingAttachment> files) {
    // Filled by the edits while the card is open and read below after it has closed.
    auto tempFiles = std::make_shared<QStringList>();
    // Shared with the callback, which may be held by the panel for longer than this coroutine
    // runs. It stays empty unless the user sends.
    auto outcome = std::make_shared<std::optional<AttachPreviewOutcome>>();
    QStringList given;
    for (const PendingAttachment &f : files)
        if (f.temporary) given << f.path;

    // Without files nothing is shown and the answer is none.
    if (!files.isEmpty()) {
        if (AttachmentHost *host = AttachmentHost::of(context)) {
            auto shown = host->show([files, caption, tempFiles, outcome](AttachmentHost::Close close) -> QWidget * {
                return new AttachPreviewPanel(
                    files, caption,
                    [outcome, close](std::optional<AttachPreviewOutcome> result) {
                        *outcome = std::move(result);
                        close(QVariant(true));
                    },
                    tempFiles);
            });
            const std::optional<QVariant> closed = co_await std::move(shown);
            if (!closed) outcome->reset();  // the host went, or was busy
        } else {
            // The callback has to be handed over before the panel exists, so it gets an empty
            // holder that is filled just after. The guarded pointer inside turns null if the panel
            // goes first.
            auto self = std::make_shared<QPointer<QWidget>>();
            auto *panel = new AttachPreviewPanel(
                files, caption,
                [outcome, self](std::optional<AttachPreviewOutcome> result) {
                    *outcome = std::move(result);
                    if (*self) closeDialog(*self, QVariant(true));
                },
                tempFiles);
            *self = panel;
            panel->setMinimumSize(360, 420);
            DialogOptions options;
            // A tap beside the dialog must not throw away captions and edits, so it does not close
            // it.
            options.barrierDismissible = false;
            auto dialog = showAppDialog(panel, options);
            co_await std::move(dialog);
        }
    }

    // Temporary files that are not being sent go now.
    QSet<QString> kept;
    if (*outcome)
        for (const PendingAttachment &f : (*outcome)->items) kept.insert(f.path);
    // Covers files handed in as temporary and copies made by edits, compared by path. If a copy t2
    // is sent it is kept for sending, and after a cancel it is deleted like the rest. Some may
    // have been deleted earlier by the panel, which does no harm here.
    for (const QString &path : given + *tempFiles)
        if (!kept.contains(path)) removeQuietly(path);
    co_return *outcome;
}

} // namespace zelto
