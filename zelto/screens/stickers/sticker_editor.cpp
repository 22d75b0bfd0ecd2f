/*
 * Builds the screen that turns a picture into a sticker and runs its tools: shapes, text and emoji
 * layers, background removal and saving. The tools and the canvas share one state_; edits go
 * through changed(), which raises state_.rev so that the canvas redraws, then lets rebuild() bring
 * the widgets in line with the flags. Tools that have to wait are coroutines started detached, and
 * they check that the screen still exists before they touch it again. save() exports the scene,
 * stores it through MyStickersStore, hands the result over in saved_ and pops the page.
 */
#include "zelto/screens/stickers/sticker_editor.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/sticker_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stickers/sticker_text_dialog.h"
#include "zelto/screens/stories/story_emoji_picker.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/workers.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace zelto {
namespace {

const QColor kEditorBack(0x0F, 0x17, 0x2A);
const QColor kEditorAccent(0x0D, 0x6E, 0xFD);
const QColor kEditorMuted(0xCB, 0xD5, 0xE1);
const QColor kEditorError(0xF8, 0x71, 0x71);
constexpr int kEditorButtonHeight = 44;

namespace glyph {
constexpr char32_t kClose = 0xe1b2, kTrash = 0xe18e, kCenter = 0xe1db, kRemoveBg = 0xe357, kText = 0xe198,
                   kEmoji = 0xe164, kSend = 0xe152;
}

QString removingText() { return zelto::tr("Removendo o fundo…", "背景を削除しています…", "Removing background…"); }

QString shapeLabel(StickerShape s) {
    switch (s) {
    case StickerShape::Free: return zelto::tr("Livre", "フリー", "Free");
    case StickerShape::Square: return zelto::tr("Quadrado", "四角", "Square");
    case StickerShape::Circle: return zelto::tr("Círculo", "丸", "Circle");
    }
    // Reached only by a value outside the enum; a new shape needs its own case here and in
    // shapeName().
    return {};
}

// Becomes part of the chip's object name, so unlike the label it must not change with the
// language.
QString shapeName(StickerShape s) {
    switch (s) {
    case StickerShape::Free: return QStringLiteral("free");
    case StickerShape::Square: return QStringLiteral("square");
    case StickerShape::Circle: return QStringLiteral("circle");
    }
    return {};
}

QString editorChipStyle() {
    return QStringLiteral("QPushButton { background: rgba(255,255,255,0.08); color: #E2E8F0; border: 1px solid rgba(255,255,255,0.18);"
                          " border-radius: 15px; padding: 5px 14px; }"
                          "QPushButton:checked { background: #DBEAFE; color: #1E3A8A; border-color: #60A5FA; }");
}

} // namespace

// ---- the tool pill

StickerToolPill::StickerToolPill(char32_t icon, const QString &label, QWidget *parent) : QAbstractButton(parent), icon_(icon) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(kitFont(13, QFont::DemiBold));
    // A child of the pill that paintEvent() puts where the icon would be; it stays hidden until
    // setBusy(true).
    spinner_ = new Spinner(16, QColor(Qt::white), this);
    spinner_->hide();
}

// rebuild() calls this on each change, so an equal label returns early. A new one may have another
// width, and updateGeometry() makes the layout ask sizeHint() again.
void StickerToolPill::setLabel(const QString &label) {
    if (label == text()) return;
    setText(label);
    updateGeometry();
}

void StickerToolPill::setActive(bool active) {
    active_ = active;
    update();
}

void StickerToolPill::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    update();
}

QSize StickerToolPill::sizeHint() const {
    const QFontMetrics fm(font());
    // Left margin 14, icon 18, gap 8, the text, right margin 16: a text 90 px wide gives 146.
    // paintEvent() places things by the same numbers, so change both together.
    return {14 + 18 + 8 + fm.horizontalAdvance(text()) + 16, 38};
}

void StickerToolPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(active_ ? Qt::NoPen : QPen(QColor(255, 255, 255, 46), 1));
    p.setBrush(active_ ? kEditorAccent : QColor(255, 255, 255, 20));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QRect iconBox(14, (height() - 18) / 2, 18, 18);
    // The icon box depends on the height, so the 16 px spinner is centred on it at paint time,
    // half its size up and left of the middle.
    spinner_->move(iconBox.center() - QPoint(8, 8));
    if (!busy_) {
        p.setFont(lucideFont(17));
        p.setPen(Qt::white);
        p.drawText(iconBox, Qt::AlignCenter, lucideGlyph(icon_));
    }
    p.setFont(font());
    p.setPen(Qt::white);
    // QRect::right() is the last pixel inside, here 14 + 18 - 1 = 31, so + 9 starts the text at
    // 40, the 14 + 18 + 8 of sizeHint(). At the hinted width the text gets 2 px more than it
    // measures.
    p.drawText(QRect(iconBox.right() + 9, 0, width() - iconBox.right() - 9 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- the screen

StickerEditorScreen::StickerEditorScreen(QImage picture, qint64 conversationId, std::shared_ptr<std::optional<MediaItem>> saved,
                                         QWidget *parent)
    : QWidget(parent), source_(std::move(picture)), conversationId_(conversationId), saved_(std::move(saved)) {
    // source_ itself is never edited: the background tool swaps scene.image and needs the original
    // to go back to.
    state_.scene = StickerScene(source_);
    // The layers letter in the app's body font, on screen and in the export.
    state_.scene.textStyle = kitFont(14);
    setObjectName(QStringLiteral("sticker-editor"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kEditorBack);
    setPalette(pal);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(8);

    // The app bar.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 12, 0);
    bar->setSpacing(6);
    auto *closeBtn = new IconBtn(glyph::kClose, [this] { dismiss(); }, zelto::tr("Fechar", "閉じる", "Close"), 40, 20, false,
                                 QColor(Qt::white), this);
    closeBtn->setObjectName(QStringLiteral("sticker-close"));
    bar->addWidget(closeBtn);
    auto *title = new QLabel(zelto::tr("Criar figurinha", "スタンプを作成", "Create sticker"), this);
    title->setFont(kitFont(17, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    bar->addWidget(title, 1);
    deleteLayer_ = new IconBtn(glyph::kTrash, [this] { deleteSelected(); }, zelto::tr("Apagar", "削除", "Delete"), 40, 20, false,
                               QColor(Qt::white), this);
    deleteLayer_->setObjectName(QStringLiteral("sticker-delete-layer"));
    bar->addWidget(deleteLayer_);
    auto *reset = new IconBtn(glyph::kCenter, [this] { resetImage(); },
                              zelto::tr("Centralizar imagem", "画像を中央に戻す", "Center image"), 40, 20, false, QColor(Qt::white), this);
    reset->setObjectName(QStringLiteral("sticker-reset"));
    bar->addWidget(reset);
    col->addLayout(bar);

    // The canvas, square, in all the height the rows leave.
    auto *canvasBox = new QHBoxLayout;
    canvasBox->setContentsMargins(12, 12, 12, 12);
    // The canvas calls both functions straight from its input handlers. Asking for text has to
    // wait for a dialog, so it runs as a detached task, which holds the layer by shared pointer
    // even if it leaves the scene meanwhile.
    canvas_ = new StickerCanvas(
        state_, [this] { changed(); },
        [this](StickerLayerPtr layer) { framework::detach(editText(std::move(layer)), QStringLiteral("sticker text")); }, this);
    canvasBox->addWidget(canvas_);
    // The only row with a stretch factor, so spare height goes to the canvas, which centres its
    // square in whatever it gets.
    col->addLayout(canvasBox, 1);

    // The notice line.
    noticeRow_ = new QWidget(this);
    auto *noticeLine = new QHBoxLayout(noticeRow_);
    noticeLine->setContentsMargins(16, 0, 16, 0);
    noticeLine->setSpacing(8);
    noticeLine->addStretch(1);
    spinner_ = new Spinner(16, QColor(0x94, 0xA3, 0xB8), noticeRow_);
    noticeLine->addWidget(spinner_);
    noticeLabel_ = new QLabel(noticeRow_);
    noticeLabel_->setObjectName(QStringLiteral("sticker-notice"));
    noticeLabel_->setAlignment(Qt::AlignCenter);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setFont(kitFont(13));
    noticeLine->addWidget(noticeLabel_);
    noticeLine->addStretch(1);
    col->addWidget(noticeRow_);

    // The shapes.
    auto *shapes = new QHBoxLayout;
    shapes->setContentsMargins(16, 0, 16, 0);
    shapes->setSpacing(8);
    shapes->addStretch(1);
    // rebuild() pairs chips with shapes by index, so this order must match its array.
    for (StickerShape s : {StickerShape::Free, StickerShape::Square, StickerShape::Circle}) {
        auto *chip = new QPushButton(shapeLabel(s), this);
        chip->setObjectName(QStringLiteral("sticker-shape-") + shapeName(s));
        // A click flips the chip by itself, even the one already active. setShape() then runs
        // rebuild(), which sets the checks from the scene again, so exactly one stays checked.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        const QFont chipFont = kitFont(13);
        chip->setFont(chipFont);
        chip->setStyleSheet(editorChipStyle() + QStringLiteral("QPushButton { %1 }").arg(fontCss(chipFont)));
        connect(chip, &QPushButton::clicked, this, [this, s] { setShape(s); });
        shapeChips_ << chip;
        shapes->addWidget(chip);
    }
    shapes->addStretch(1);
    col->addLayout(shapes);

    // The tools, in a row that scrolls sideways when narrow.
    auto *toolScroll = new QScrollArea(this);
    toolScroll->setFrameShape(QFrame::NoFrame);
    toolScroll->setWidgetResizable(true);
    toolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    toolScroll->setFixedHeight(46);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto *tools = new QWidget;
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(16, 2, 16, 2);
    toolRow->setSpacing(8);
    // With the stretch after the pills this centres them while there is room; when there is not,
    // the row scrolls.
    toolRow->addStretch(1);
    removeBg_ = new StickerToolPill(glyph::kRemoveBg, zelto::tr("Remover fundo", "背景を削除", "Remove background"), tools);
    removeBg_->setObjectName(QStringLiteral("sticker-remove-bg"));
    connect(removeBg_, &QAbstractButton::clicked, this,
            [this] { framework::detach(toggleBackground(), QStringLiteral("sticker background")); });
    addText_ = new StickerToolPill(glyph::kText, zelto::tr("Texto", "テキスト", "Text"), tools);
    addText_->setObjectName(QStringLiteral("sticker-add-text"));
    connect(addText_, &QAbstractButton::clicked, this, [this] { framework::detach(addText(), QStringLiteral("sticker text")); });
    addEmoji_ = new StickerToolPill(glyph::kEmoji, QStringLiteral("Emoji"), tools);
    addEmoji_->setObjectName(QStringLiteral("sticker-add-emoji"));
    connect(addEmoji_, &QAbstractButton::clicked, this, [this] { framework::detach(addEmoji(), QStringLiteral("sticker emoji")); });
    for (StickerToolPill *t : {removeBg_, addText_, addEmoji_}) toolRow->addWidget(t);
    toolRow->addStretch(1);
    toolScroll->setWidget(tools);
    col->addWidget(toolScroll);

    // The save bar.
    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 0, 16, 0);
    saveRow->setSpacing(10);
    const QString filled = QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px; }"
                                          "QPushButton:disabled { background: #334155; color: #94A3B8; }");
    const QString outlined = QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid rgba(255,255,255,0.5);"
                                            " border-radius: 10px; }"
                                            "QPushButton:disabled { color: #64748B; border-color: #334155; }");
    // Without a conversation there is nothing to send to: saveSend_ stays null, which is why it is
    // checked before each later use, and the plain save button takes the filled style of the main
    // action.
    if (conversationId_ > 0) {
        save_ = new QPushButton(zelto::tr("Salvar", "保存", "Save"), this);
        save_->setStyleSheet(outlined);
        saveSend_ = new QPushButton(lucideIcon(glyph::kSend, Qt::white, 16), zelto::tr("Salvar e enviar", "保存して送信", "Save and send"), this);
        saveSend_->setObjectName(QStringLiteral("sticker-save-send"));
        saveSend_->setStyleSheet(filled);
        saveSend_->setFixedHeight(kEditorButtonHeight);
        saveSend_->setFont(kitFont(14, QFont::DemiBold));
        saveSend_->setCursor(Qt::PointingHandCursor);
        connect(saveSend_, &QPushButton::clicked, this, [this] { framework::detach(save(true), QStringLiteral("save sticker")); });
    } else {
        save_ = new QPushButton(zelto::tr("Salvar figurinha", "スタンプを保存", "Save sticker"), this);
        save_->setStyleSheet(filled);
    }
    save_->setObjectName(QStringLiteral("sticker-save"));
    save_->setFixedHeight(kEditorButtonHeight);
    save_->setFont(kitFont(14, QFont::DemiBold));
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, [this] { framework::detach(save(false), QStringLiteral("save sticker")); });
    saveRow->addWidget(save_, 1);
    if (saveSend_) saveRow->addWidget(saveSend_, 1);
    col->addLayout(saveRow);

    // Registered after the widgets exist, because rebuild() uses all of them but saveSend_ without
    // a null check.
    MyStickersStore::I().removeBgAvailable.listen(this, [this](const bool &) { rebuild(); });
    // A list that ends without the removal still changes what the tool offers.
    MyStickersStore::I().loading.listen(this, [this](const bool &) { rebuild(); });
    // Sets the first state: no notice, no delete button, and the chip of the scene's shape
    // checked.
    rebuild();
}

// Changes to the scene must end here. rebuild() alone repaints the canvas, but with the same rev
// the canvas would show its cached picture again.
void StickerEditorScreen::changed() {
    ++state_.rev;
    rebuild();
}

// Leaves state_.rev alone, since a notice changes nothing in the scene; the canvas can then
// repaint from its cache.
void StickerEditorScreen::say(const QString &text, bool error) {
    notice_ = text;
    noticeError_ = error;
    rebuild();
}

// Until the store has loaded, availability is unknown and the tool counts as offered. A cut-out
// already made needs no service, so it counts too. The answer only decides the tooltip;
// toggleBackground() does its own check.
bool StickerEditorScreen::removalOffered() const {
    const MyStickersStore &store = MyStickersStore::I();
    return store.removeBgAvailable.value() || !cutout_.isNull() || !store.loaded;
}

// Derives what the widgets show from the flags and the scene and changes neither, so it can run at
// any time and as often as needed.
void StickerEditorScreen::rebuild() {
    deleteLayer_->setVisible(state_.selected != nullptr);
    noticeRow_->setVisible(!notice_.isEmpty());
    // The spinner sits inside the notice row, so it is seen only together with a notice; removal
    // and saving both set one when they start.
    spinner_->setVisible(removingBg_ || saving_);
    noticeLabel_->setText(notice_);
    noticeLabel_->setStyleSheet(QStringLiteral("color: %1;").arg((noticeError_ ? kEditorError : kEditorMuted).name()));
    const StickerShape shapes[] = {StickerShape::Free, StickerShape::Square, StickerShape::Circle};
    for (int i = 0; i < shapeChips_.size(); ++i) shapeChips_[i]->setChecked(state_.scene.shape == shapes[i]);
    removeBg_->setLabel(bgRemoved_ ? zelto::tr("Fundo original", "元の背景", "Original background")
                                   : zelto::tr("Remover fundo", "背景を削除", "Remove background"));
    removeBg_->setActive(bgRemoved_);
    removeBg_->setBusy(removingBg_);
    // Stays enabled when removal is not offered: a tap then puts the reason in the notice line,
    // where touch users can read it without a tooltip.
    removeBg_->setEnabled(!saving_ && !removingBg_);
    removeBg_->setToolTip(removalOffered() ? QString() : MyStickerError(QStringLiteral("remove_bg_unavailable")).message());
    addText_->setEnabled(!saving_);
    addEmoji_->setEnabled(!saving_);
    save_->setEnabled(!saving_);
    if (saveSend_) saveSend_->setEnabled(!saving_);
    canvas_->update();
}

void StickerEditorScreen::dismiss() {
    framework::Navigator *nav = framework::Navigator::of(this);
    // Pops only while this page is on top; otherwise the call would close whatever lies above it.
    if (nav && nav->currentPage() == this) nav->pop();
}

void StickerEditorScreen::deleteSelected() {
    if (!state_.selected) return;
    // Layers are compared by pointer, so another layer with the same text stays. The selection is
    // cleared afterwards because it names the layer to remove.
    state_.scene.layers.removeAll(state_.selected);
    state_.selected.reset();
    changed();
}

void StickerEditorScreen::resetImage() {
    // Undoes only the picture's zoom and position; layers, shape and crop are kept.
    state_.scene.zoom = 1;
    state_.scene.offset = QPointF(0, 0);
    changed();
}

void StickerEditorScreen::setShape(StickerShape shape) {
    // The crop is left as it is, so going to the circle and back brings the free frame back where
    // it was.
    state_.scene.shape = shape;
    changed();
}

// Three ways through: back to the original, on again with the cut-out kept from before, or a first
// request to the store. Only the last one waits, so after one success the tool switches at once
// and no second request is made.
QCoro::Task<void> StickerEditorScreen::toggleBackground() {
    // The task runs detached, so a further tap can arrive while it waits; a second request or a
    // change of picture during a save is turned away here.
    if (removingBg_ || saving_) co_return;
    if (bgRemoved_) {
        state_.scene.image = source_;
        bgRemoved_ = false;
        notice_.clear();
        noticeError_ = false;
        changed();
        co_return;
    }
    if (!cutout_.isNull()) {
        state_.scene.image = cutout_;
        bgRemoved_ = true;
        changed();
        co_return;
    }
    // Tells after each wait whether the screen still exists; this must not be used once it is
    // gone.
    QPointer<StickerEditorScreen> self(this);
    // Set before say(), whose rebuild() then shows the spinner and disables the tool.
    removingBg_ = true;
    say(removingText());
    MyStickersStore &store = MyStickersStore::I();
    QImage cut;
    std::optional<QString> failure;
    try {
        // Availability only counts once the store has loaded, so a quick tap waits for the list
        // instead of failing.
        if (!store.loaded) {
            auto loading = store.load();
            co_await std::move(loading);
        }
        if (!store.removeBgAvailable.value()) throw MyStickerError(QStringLiteral("remove_bg_unavailable"));
        if (!self) co_return;
        // The worker gets its own QImage handle, cheap through implicit sharing, so it can finish
        // encoding even if the screen closes.
        const QImage source = self->source_;
        auto encoding = QtConcurrent::run(framework::workers(), [source]() -> QByteArray {
            try {
                return imageToPng(source);
            } catch (...) {
                // An encoding error leaves the worker as an empty array and is thrown again below,
                // on the coroutine's side.
                return {};
            }
        });
        const QByteArray png = co_await std::move(encoding);
        if (png.isEmpty()) throw std::logic_error("png");
        auto removing = store.removeBackground(png);
        const QByteArray answer = co_await std::move(removing);
        auto decoding = QtConcurrent::run(framework::workers(), decodeStickerSource, answer, kStickerCutoutMaxSide);
        cut = co_await std::move(decoding);
        // A null image, such as an answer that can't be decoded, ends as a failure and never
        // replaces the picture.
        if (cut.isNull()) throw MyStickerError(QStringLiteral("remove_bg_nothing"));
    } catch (...) {
        // Whatever was thrown above, by the store, the encoder or the checks, becomes one message
        // here. It is kept in a local because the screen may be gone by now.
        failure = MyStickerError::fromApi(std::current_exception()).message();
    }
    // The editor closed meanwhile: the cut-out goes with this frame.
    if (!self) co_return;
    if (failure) {
        self->notice_ = *failure;
        self->noticeError_ = true;
    } else {
        self->cutout_ = std::move(cut);
        // Both hold the same image: cutout_ keeps it for later switches, while the scene's handle
        // is swapped back and forth.
        self->state_.scene.image = self->cutout_;
        self->bgRemoved_ = true;
        self->notice_ = zelto::tr("Fundo removido. Toque de novo para voltar ao original.", "背景を削除しました。もう一度押すと元に戻ります。",
                                  "Background removed. Tap again for the original.");
        self->noticeError_ = false;
    }
    // Cleared after success and failure alike, and before changed(), so that its rebuild() enables
    // the tool again.
    self->removingBg_ = false;
    self->changed();
}

QCoro::Task<void> StickerEditorScreen::addEmoji() {
    auto picking = framework::guarded(this, showStoryEmojiPicker(this, QStringLiteral("emoji")));
    const std::optional<std::optional<StoryEmojiPick>> pick = co_await std::move(picking);
    // guarded() adds the outer optional and the picker returns the inner one. If either is empty,
    // or the emoji is, nothing is added.
    if (!pick || !*pick || (*pick)->emoji.isEmpty()) co_return;
    auto layer = std::make_shared<StickerLayer>();
    layer->text = (*pick)->emoji;
    layer->emoji = true;
    // Fractions of the side, measured to the layer's centre: on a 400 px canvas it lands at (288,
    // 112), in the upper right.
    layer->pos = QPointF(0.72, 0.28);
    layer->size = 0.16;
    layer->color = Qt::black;
    layer->outline = false;
    layer->outlineColor = Qt::white;
    state_.scene.layers << layer;
    // The new layer becomes the selection, so the next wheel turn or pinch scales it and not the
    // picture.
    state_.selected = layer;
    changed();
}

QCoro::Task<void> StickerEditorScreen::addText() {
    // The layer exists before the dialog opens, so that editText() can fill it, but it joins the
    // scene only once a text is kept. A cancelled dialog therefore leaves no empty layer behind.
    auto layer = std::make_shared<StickerLayer>();
    layer->color = Qt::white;
    layer->outline = true;
    layer->outlineColor = Qt::black;
    layer->pos = QPointF(0.5, 0.82);
    layer->size = 0.11;
    auto editing = framework::guarded(this, editText(layer, true));
    const std::optional<bool> kept = co_await std::move(editing);
    if (!kept || !*kept) co_return;
    state_.scene.layers << layer;
    state_.selected = layer;
    // editText() has already called changed(), but before the layer was in the scene; this call is
    // the one that makes it appear.
    changed();
}

// Returns true only when the layer ends up with a text. A cancelled dialog leaves the layer as it
// was. An empty answer removes an existing layer; a new one is not in the scene yet, so there is
// nothing to remove.
QCoro::Task<bool> StickerEditorScreen::editText(StickerLayerPtr layer, bool isNew) {
    if (!layer) co_return false;
    StickerTextResult initial{layer->text, layer->color, layer->outlineColor, layer->outline};
    auto asking = framework::guarded(this, showStickerTextDialog(this, std::move(initial)));
    const std::optional<std::optional<StickerTextResult>> answer = co_await std::move(asking);
    if (!answer || !*answer) co_return false;
    const StickerTextResult &r = **answer;
    // Trimmed first, so an answer of nothing but spaces counts as empty.
    const QString text = r.text.trimmed();
    if (!text.isEmpty()) {
        layer->text = text;
        layer->color = r.color;
        layer->outline = r.outline;
        layer->outlineColor = r.outlineColor;
        changed();
        co_return true;
    }
    if (!isNew) {
        state_.scene.layers.removeAll(layer);
        // Another layer may have been selected while the dialog was open, and that selection is
        // kept.
        if (state_.selected == layer) state_.selected.reset();
        changed();
    }
    co_return false;
}

// Text layers win over emoji: the text "Hello" with one emoji gives "Hello", while two emoji alone
// give both, joined by a space. Without layers the result is empty.
QString StickerEditorScreen::description() const {
    QStringList texts, all;
    for (const StickerLayerPtr &l : state_.scene.layers) {
        if (!l->emoji) texts << l->text;
        all << l->text;
    }
    const QString text = texts.join(QLatin1Char(' ')).trimmed();
    return text.isEmpty() ? all.join(QLatin1Char(' ')) : text;
}

QCoro::Task<void> StickerEditorScreen::save(bool send) {
    // Turns away a second tap while a save is waiting, which would store the sticker twice.
    if (saving_) co_return;
    // Checked before saving_ is set, so this early return leaves the editor usable and no flag to
    // undo.
    if (!state_.scene.hasVisibleContent()) {
        say(zelto::tr("A figurinha está vazia. Traga a foto para dentro do recorte.", "スタンプが空です。写真を枠の中に戻してください。",
                      "The sticker is empty. Move the photo into the frame."),
            true);
        co_return;
    }
    QPointer<StickerEditorScreen> self(this);
    saving_ = true;
    // Drops the selection, so its box leaves the canvas while saving. rev is raised by hand
    // because say() does not do it.
    state_.selected.reset();
    ++state_.rev;
    say(zelto::tr("Salvando…", "保存しています…", "Saving…"));
    // Copied while the screen is certain to exist; the send below must work even after it has
    // closed.
    const qint64 conversation = conversationId_;
    std::optional<MediaItem> item;
    QString failure;
    try {
        // What the editor shows now is what is saved.
        const QByteArray png = state_.scene.exportPng();
        // The picture and the description are both taken before the first wait, so later edits
        // can't mix into this sticker.
        auto creating = MyStickersStore::I().create(png, description());
        item = co_await std::move(creating);
        // Uses only locals, so closing the editor during the upload does not cancel the send.
        if (send && conversation > 0) ChatController::I().sendMedia(conversation, *item);
        // The sticker is in the collection whether or not the editor is still open.
        toast(send ? zelto::tr("Figurinha salva e enviada", "スタンプを保存して送信しました", "Sticker saved and sent")
                   : zelto::tr("Figurinha salva em Minhas figurinhas", "マイスタンプに保存しました", "Sticker saved to My stickers"));
    } catch (...) {
        item.reset();
        failure = MyStickerError::fromApi(std::current_exception()).message();
    }
    // From here on the screen itself is needed; if it has closed, saved_ stays as it was.
    if (!self) co_return;
    self->saving_ = false;
    // saved_ is shared with whoever opened the screen and is filled before the pop, so the result
    // is there when the page goes away.
    if (item) {
        *self->saved_ = item;
        framework::Navigator *nav = framework::Navigator::of(self);
        if (nav && nav->currentPage() == self) nav->pop();
        co_return;
    }
    // The editor stays open with its layers and picture, and the rebuild() inside say() enables
    // the buttons for another try.
    self->say(failure, true);
}

} // namespace zelto
