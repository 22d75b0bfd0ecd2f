/*
 * Runs the story editor's page: it lays out the bars, the canvas area and the caption field,
 * starts the decoding of the items and plays the preview of a video. Input goes to the shared
 * editor state, whose changed signal leads to sync, which brings the widgets in line with it;
 * currentChanged leads to onCurrent, which also replaces the player and the caption. Dialogs,
 * downloads and decoding run as detached coroutines, so after a wait they check that the screen is
 * still there and not closed before they touch it. The player is torn down in a fixed order,
 * subscription and preview pointer first, and a generation number tells older coroutines that
 * their player is gone. Sending hands the drafts to the store and then closes the page.
 */
#include "zelto/screens/stories/story_editor_screen.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_editor_canvas.h"
#include "zelto/screens/stories/story_editor_widgets.h"
#include "zelto/screens/stories/story_emoji_picker.h"
#include "zelto/screens/stories/story_text_dialog.h"
#include "zelto/screens/stories/story_text_limit.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace zelto {

using detail::EditorButton;
using detail::ItemPtr;
using detail::OverlayPtr;
using detail::Tool;

namespace {

constexpr char32_t kGlyphClose = 0xe1b2;
constexpr char32_t kGlyphUndo = 0xe2a1;
constexpr char32_t kGlyphCrop = 0xe0ab;
constexpr char32_t kGlyphFilter = 0xe357;
constexpr char32_t kGlyphPen = 0xe130;
constexpr char32_t kGlyphSquare = 0xe167;
constexpr char32_t kGlyphMosaic = 0xe0e9;
constexpr char32_t kGlyphSmile = 0xe164;
constexpr char32_t kGlyphSticker = 0xe302;
constexpr char32_t kGlyphImage = 0xe0f6;

// Hides the widget at once but deletes it from the event loop, since a handler further up the call
// stack may still belong to it. Clearing the names keeps a lookup by name from finding the old
// widget beside its replacement.
void retire(QWidget *w) {
    if (!w) return;
    w->hide();
    w->setObjectName(QString());
    for (QWidget *child : w->findChildren<QWidget *>()) child->setObjectName(QString());
    w->deleteLater();
}

QString hdTooltip(bool on) {
    return on ? zelto::tr("HD ligado (foto maior)", "HD オン（高画質）", "HD on (larger photo)")
              : zelto::tr("Qualidade HD", "HD画質", "HD quality");
}

} // namespace

// Builds the column from top to bottom and connects the state last, so that sync and onCurrent
// find their widgets in place. The width read here is only a first guess; resizeEvent rebuilds the
// bars if the real width falls on the other side of kWideFrom.
StoryEditorScreen::StoryEditorScreen(QList<StoryPick> picks, QWidget *parent)
    : QWidget(parent), state_(std::make_unique<detail::StoryEditorState>(std::move(picks))) {
    setObjectName(QStringLiteral("story-editor"));
    setFocusPolicy(Qt::StrongFocus);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 8);
    column_->setSpacing(0);
    topWide_ = width() >= kWideFrom;
    buildTopBar();

    canvasArea_ = new QWidget(this);
    canvasArea_->setObjectName(QStringLiteral("story-canvas-area"));
    auto *stack = new QGridLayout(canvasArea_);
    stack->setContentsMargins(8, 6, 8, 6);
    canvas_ = new detail::EditorCanvas(*state_, canvasArea_);
    canvas_->onEditText = [this](OverlayPtr o) { editText(std::move(o)); };
    // The canvas, the video preview, the failure notice and the spinner share one grid cell;
    // syncCanvasArea decides which of them is visible.
    stack->addWidget(canvas_, 0, 0);
    video_ = new detail::VideoPreview(*state_, canvasArea_);
    // The choice is kept in the state, so it also holds for a player made later: onCurrent reads
    // it before playback starts.
    video_->onToggleSound = [this] {
        state_->setMuted(!state_->muted());
        if (player_) player_->setVolume(state_->muted() ? 0 : 1);
        video_->sync();
    };
    stack->addWidget(video_, 0, 0);
    notice_ = new QWidget(canvasArea_);
    notice_->setObjectName(QStringLiteral("story-failed-notice"));
    {
        auto *col = new QVBoxLayout(notice_);
        col->addStretch(1);
        auto *icon = new QLabel(lucideGlyph(kGlyphImage), notice_);
        icon->setFont(lucideFont(40));
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179);"));
        col->addWidget(icon);
        auto *name = new QLabel(notice_);
        name->setObjectName(QStringLiteral("story-failed-name"));
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
        col->addWidget(name);
        auto *text = new QLabel(zelto::tr("Este formato não abre aqui para editar, mas pode ser enviado assim.",
                                          "この形式はここでは編集できませんが、そのまま送信できます。",
                                          "This format cannot be edited here, but it can be sent as is."),
                                notice_);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 12px;"));
        col->addWidget(text);
        col->addStretch(1);
    }
    stack->addWidget(notice_, 0, 0);
    spinner_ = new Spinner(20, QColor(Qt::white), canvasArea_);
    stack->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    column_->addWidget(canvasArea_, 1);

    options_ = new QWidget(this);
    column_->addWidget(options_);

    captionRow_ = new QWidget(this);
    {
        auto *outer = new QHBoxLayout(captionRow_);
        outer->setContentsMargins(12, 6, 12, 6);
        auto *field = new QFrame(captionRow_);
        field->setObjectName(QStringLiteral("story-caption-box"));
        field->setMaximumWidth(720);
        // The rule is tied to the object name so that the background and the radius do not spread
        // to the button and the text field inside.
        field->setStyleSheet(QStringLiteral("#story-caption-box { background: rgba(255,255,255,26); border-radius: 24px; }"));
        auto *h = new QHBoxLayout(field);
        h->setContentsMargins(6, 4, 14, 4);
        h->setSpacing(4);
        auto *emoji = new EditorButton(kGlyphSmile, zelto::tr("Emoji", "絵文字", "Emoji"), 36, field);
        emoji->setObjectName(QStringLiteral("story-caption-emoji"));
        connect(emoji, &QAbstractButton::clicked, this, [this] { framework::detach(captionEmojiTask(), QStringLiteral("story caption emoji")); });
        h->addWidget(emoji, 0, Qt::AlignVCenter);
        caption_ = new QTextEdit(field);
        caption_->setObjectName(QStringLiteral("story-caption"));
        caption_->setAcceptRichText(false);
        caption_->setFrameShape(QFrame::NoFrame);
        caption_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        caption_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        caption_->setPlaceholderText(zelto::tr("Adicionar legenda…", "キャプションを追加…", "Add a caption…"));
        caption_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; font-size: 15px; border: none; }"));
        QPalette pal = caption_->palette();
        pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 138));
        caption_->setPalette(pal);
        const int line = caption_->fontMetrics().lineSpacing();
        // The field is between one and three lines high, plus 12 px. With a line spacing of 18 px
        // that is 30 to 66 px.
        caption_->setMinimumHeight(line + 12);
        caption_->setMaximumHeight(3 * line + 12);
        // Lets eventFilter see Enter and Escape before the text field uses them.
        caption_->installEventFilter(this);
        // The limit is passed as a function that reads the store, not as a number fixed at this
        // point.
        limitStoryText(caption_, [] { return StoriesStore::I().maxTextLength; });
        connect(caption_, &QTextEdit::textChanged, this, [this] {
            // Set while syncCaption fills the field; that text comes from the item and must not be
            // handled as typing.
            if (syncingCaption_) return;
            // Written straight into the item, without a signal from the state, so typing does not
            // run a full sync for each key.
            if (ItemPtr it = state_->current()) it->caption = caption_->toPlainText();
            const int l = caption_->fontMetrics().lineSpacing();
            // Counts lines from the height of the laid-out text, so wrapped lines count too. A
            // document 44 px high with 18 px lines gives int(2.44) = 2, hence a field of 2 * 18 +
            // 12 = 48 px. Beyond three lines the field scrolls.
            const int lines = std::clamp(int(caption_->document()->size().height() / std::max(1, l)), 1, 3);
            caption_->setFixedHeight(lines * l + 12);
        });
        h->addWidget(caption_, 1);
        outer->addWidget(field, 1, Qt::AlignHCenter);
        field->setMinimumWidth(240);
        field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    column_->addWidget(captionRow_);

    bottomWide_ = width() >= kWideFrom;
    buildBottomRow();

    connect(state_.get(), &detail::StoryEditorState::changed, this, &StoryEditorScreen::sync);
    connect(state_.get(), &detail::StoryEditorState::currentChanged, this, &StoryEditorScreen::onCurrent);
    for (const ItemPtr &it : state_->items()) decode(it);
    // The signals have not fired yet for the first item, so caption and widgets are brought up to
    // date by hand.
    syncCaption();
    sync();
    QPointer<StoryEditorScreen> self(this);
    // The player for a first item that is a video is started on a later turn of the event loop,
    // after construction has finished, and not if the screen was closed in between.
    QMetaObject::invokeMethod(this, [self] {
        if (self && !self->closed_) self->onCurrent();
    }, Qt::QueuedConnection);
}

StoryEditorScreen::~StoryEditorScreen() {
    // The subscription goes first, because its callback uses a raw pointer to the player.
    playerChanged_ = {};
    player_.reset();
    // After sending, each photo keeps its pictures until its export has run.
    if (!state_->sending()) state_->releaseAll();
}

// Starts one decoding and returns at once. The screen and the item are passed as arguments, which
// are copied into the coroutine's frame; captures would live in the lambda object, which is gone
// after this statement.
void StoryEditorScreen::decode(const ItemPtr &item) {
    QPointer<StoryEditorScreen> self(this);
    framework::detach(
        [](QPointer<StoryEditorScreen> self, ItemPtr item) -> QCoro::Task<void> {
            // Gives the decoder a way to ask whether its result is still wanted.
            auto decoding = detail::decodeItem(item, [self] { return self && !self->closed_; });
            co_await std::move(decoding);
            if (self && !self->closed_) self->sync();
        }(self, item),
        QStringLiteral("story decode"));
}

// Makes the whole bar anew, in one line when wide and in two when narrow. Fresh buttons know
// nothing of the enabled and active states, so a call after construction has to be followed by
// sync.
void StoryEditorScreen::buildTopBar() {
    QWidget *old = topBar_;
    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("story-top-bar"));
    // The old entries point at buttons that go away with the old bar.
    tools_.clear();
    auto *close = new EditorButton(kGlyphClose, zelto::tr("Fechar", "閉じる", "Close"), 40, topBar_);
    close->setObjectName(QStringLiteral("story-close"));
    connect(close, &QAbstractButton::clicked, this, &StoryEditorScreen::closeScreen);
    undo_ = new EditorButton(kGlyphUndo, zelto::tr("Desfazer", "元に戻す", "Undo"), 40, topBar_);
    undo_->setObjectName(QStringLiteral("story-undo"));
    connect(undo_, &QAbstractButton::clicked, this, [this] { state_->undo(); });

    auto *toolRow = new QWidget(topBar_);
    auto *toolsLayout = new QHBoxLayout(toolRow);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->setSpacing(0);
    // Takes over a button made without a parent and files it in tools_ under its key, by which
    // sync finds it again.
    const auto add = [this, toolRow, toolsLayout](const QString &key, EditorButton *b, std::function<void()> action) {
        b->setParent(toolRow);
        b->setObjectName(QStringLiteral("story-tool-") + key);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        tools_.insert(key, b);
        toolsLayout->addWidget(b);
    };
    const auto tool = [this](Tool t) {
        return [this, t] {
            // When setTool answers true, the text dialog opens; the null overlay means a new text,
            // not a change to an existing one.
            if (state_->setTool(t)) editText(nullptr);
        };
    };
    add(QStringLiteral("crop"), new EditorButton(kGlyphCrop, zelto::tr("Girar e recortar", "回転・切り抜き", "Rotate & crop")), tool(Tool::crop));
    add(QStringLiteral("filter"), new EditorButton(kGlyphFilter, zelto::tr("Filtros e auto-melhorar", "フィルター・自動補正", "Filters & auto-enhance")),
        tool(Tool::filter));
    add(QStringLiteral("draw"), new EditorButton(kGlyphPen, zelto::tr("Desenhar", "描く", "Draw")), tool(Tool::draw));
    add(QStringLiteral("text"), new EditorButton(QStringLiteral("Aa"), 16, 600, false, zelto::tr("Texto", "テキスト", "Text")), tool(Tool::text));
    add(QStringLiteral("shape"), new EditorButton(kGlyphSquare, zelto::tr("Formas", "図形", "Shapes")), tool(Tool::shape));
    add(QStringLiteral("mosaic"), new EditorButton(kGlyphMosaic, zelto::tr("Borrar (mosaico)", "ぼかし（モザイク）", "Blur (mosaic)")),
        tool(Tool::mosaic));
    add(QStringLiteral("emoji"), new EditorButton(kGlyphSmile, zelto::tr("Emoji", "絵文字", "Emoji")), [this] { addEmoji(QStringLiteral("emoji")); });
    add(QStringLiteral("sticker"), new EditorButton(kGlyphSticker, zelto::tr("Figurinha", "スタンプ", "Sticker")),
        [this] { addEmoji(QStringLiteral("sticker")); });
    add(QStringLiteral("hd"), new EditorButton(QStringLiteral("HD"), 11, 800, true, hdTooltip(false)), [this] { state_->toggleHd(); });

    if (topWide_) {
        auto *h = new QHBoxLayout(topBar_);
        h->setContentsMargins(8, 6, 8, 6);
        h->addWidget(close);
        h->addStretch(1);
        h->addWidget(toolRow);
        h->addStretch(1);
        h->addWidget(undo_);
    } else {
        auto *v = new QVBoxLayout(topBar_);
        v->setContentsMargins(8, 6, 8, 6);
        v->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->addWidget(close);
        first->addStretch(1);
        first->addWidget(undo_);
        v->addLayout(first);
        v->addWidget(toolRow, 0, Qt::AlignHCenter);
    }
    // Both ways keep the bar at the top of the column: a rebuild takes the old bar's place, the
    // first build goes to index 0.
    if (old) {
        column_->replaceWidget(old, topBar_);
        retire(old);
    } else {
        column_->insertWidget(0, topBar_);
    }
}

// Shows what fits the current item. A video gets the preview alone; a photo gets the notice, the
// spinner or the canvas according to its failed, decoding and decoded states. Without an item the
// whole area is hidden.
void StoryEditorScreen::syncCanvasArea() {
    const ItemPtr it = state_->current();
    canvasArea_->setVisible(bool(it));
    if (!it) return;
    const bool video = it->isVideo();
    video_->setVisible(video);
    notice_->setVisible(!video && it->failed);
    spinner_->setVisible(!video && it->decoding());
    canvas_->setVisible(!video && it->decoded());
    if (!video && it->failed)
        if (auto *name = notice_->findChild<QLabel *>(QStringLiteral("story-failed-name"))) name->setText(it->pick.name);
    canvas_->sync();
    video_->sync();
}

// Copies the item's caption into the field. Equal text returns early, because setPlainText would
// also reset the cursor and the field's undo history.
void StoryEditorScreen::syncCaption() {
    const ItemPtr it = state_->current();
    captionRow_->setVisible(bool(it));
    if (!it || caption_->toPlainText() == it->caption) return;
    syncingCaption_ = true;
    caption_->setPlainText(it->caption);
    caption_->moveCursor(QTextCursor::End);
    syncingCaption_ = false;
}

// Brings the widgets in line with the state and changes nothing in it apart from what the rebuilt
// rows read. It may be called at any time and as often as needed: the option and bottom rows
// compare their keys and are rebuilt only when something they show has changed.
void StoryEditorScreen::sync() {
    if (closed_) return;
    const bool editable = bool(state_->editable());
    const ItemPtr it = state_->current();
    const Tool t = state_->tool();
    // The tools whose buttons light up while active. Text is left out, since its button opens a
    // dialog, and emoji and sticker open a picker.
    const struct {
        const char *key;
        Tool tool;
    } modes[] = {{"crop", Tool::crop}, {"filter", Tool::filter}, {"draw", Tool::draw},
                 {"shape", Tool::shape}, {"mosaic", Tool::mosaic}};
    for (const QString &key : {QStringLiteral("crop"), QStringLiteral("filter"), QStringLiteral("draw"), QStringLiteral("text"),
                               QStringLiteral("shape"), QStringLiteral("mosaic"), QStringLiteral("emoji"), QStringLiteral("sticker")})
        if (EditorButton *b = tools_.value(key)) b->setEnabled(editable);
    for (const auto &m : modes)
        if (EditorButton *b = tools_.value(QLatin1String(m.key))) b->setActive(t == m.tool);
    if (EditorButton *hd = tools_.value(QStringLiteral("hd"))) {
        // Unlike the editing tools, HD needs only a photo as the current item, not an editable
        // one.
        hd->setEnabled(it && !it->isVideo());
        hd->setActive(state_->hd());
        hd->setToolTip(hdTooltip(state_->hd()));
    }
    undo_->setEnabled(state_->canUndo());
    syncCanvasArea();
    rebuildOptions();
    buildBottomRow();
    update();
}

// Switches the preview to the newly current item. The old player goes in order: the new generation
// number makes its coroutines stop, the subscription ends, the preview widget forgets the pointer,
// and only then is the player destroyed.
void StoryEditorScreen::onCurrent() {
    if (closed_) return;
    ++playerGeneration_;
    playerChanged_ = {};
    video_->setPlayer(nullptr);
    player_.reset();
    syncCaption();
    const ItemPtr it = state_->current();
    if (it && it->isVideo()) {
        player_ = platform::newVideoPlayer();
        platform::VideoPlayer *player = player_.get();
        video_->setPlayer(player);
        // Stays false until the file is open, so changes reported during loading cannot trigger a
        // restart. It is shared because the callback and the opening coroutine both hold it.
        auto looping = std::make_shared<bool>(false);
        playerChanged_ = player->onChanged([this, player, looping] {
            video_->update();
            // The preview loops: at its end it starts again.
            if (!*looping || player->playing() || player->duration().count() <= 0) return;
            // Tells the end from a pause: in a clip of 10 000 ms, stopping at 9 800 gives 9 950,
            // which is still short, so nothing happens; stopping at 9 850 reaches 10 000 and the
            // clip restarts.
            if (player->position() + std::chrono::milliseconds(150) < player->duration()) return;
            player->seek(framework::Duration(0));
            framework::detach(
                [](platform::VideoPlayer *p, QPointer<StoryEditorScreen> self, int generation) -> QCoro::Task<void> {
                    // The raw player pointer is valid only while the generation is unchanged, so
                    // this test has to come before the pointer is used.
                    if (!self || self->playerGeneration_ != generation) co_return;
                    try {
                        co_await p->play();
                    } catch (const std::exception &) {
                    }
                }(player, QPointer<StoryEditorScreen>(this), playerGeneration_),
                QStringLiteral("story preview loop"));
        });
        const int generation = playerGeneration_;
        framework::detach(
            [](QPointer<StoryEditorScreen> self, platform::VideoPlayer *player, QString file, int generation,
               std::shared_ptr<bool> looping) -> QCoro::Task<void> {
                bool ok = true;
                try {
                    co_await player->open(file, platform::VideoPlayer::Source::File, kVideoInitLimit);
                } catch (const std::exception &) {
                    ok = false;
                }
                // Opening takes time, and the user may have moved on or closed the page meanwhile.
                // The player is not touched before this check passes; the same test is repeated
                // after play for the same reason.
                if (!self || self->closed_ || self->playerGeneration_ != generation) co_return;
                if (ok) {
                    player->setVolume(self->state_->muted() ? 0 : 1);
                    *looping = true;
                    try {
                        co_await player->play();
                    } catch (const std::exception &) {
                    }
                    if (!self || self->closed_ || self->playerGeneration_ != generation) co_return;
                }
                // Also reached when opening failed, so the preview is refreshed in either case.
                self->video_->sync();
            }(QPointer<StoryEditorScreen>(this), player, it->pick.file, generation, looping),
            QStringLiteral("story preview"));
    }
    sync();
}

// Sends only when the state reports that it is ready. With nothing to send it returns silently,
// and while photos are still decoding it shows a message and leaves the editor open.
void StoryEditorScreen::send() {
    switch (state_->sendCheck()) {
    case detail::StoryEditorState::SendCheck::nothing: return;
    case detail::StoryEditorState::SendCheck::stillDecoding:
        toast(zelto::tr("Ainda abrindo as fotos… tente em um instante.", "写真を読み込み中です…少し待ってからお試しください。",
                        "Still opening the photos… try again in a moment."));
        return;
    case detail::StoryEditorState::SendCheck::ready: break;
    }
    // The length is known only from the running player, so it is passed on just when the current
    // item is a video whose player is initialized and reports more than 0 ms.
    std::optional<qint64> videoMs;
    const ItemPtr it = state_->current();
    if (it && it->isVideo() && player_ && player_->initialized()) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(player_->duration()).count();
        if (ms > 0) videoMs = ms;
    }
    // The drafts are taken before closeScreen, which releases the pictures unless the state says
    // that it is sending.
    QList<StoryDraft> drafts = state_->takeDrafts(videoMs);
    StoriesStore::I().enqueue(std::move(drafts));
    closeScreen();
}

// Works once; later calls return at the flag, which is set first so that waiting coroutines and
// sync stop as well. The player is torn down in the same order as in onCurrent.
void StoryEditorScreen::closeScreen() {
    if (closed_) return;
    closed_ = true;
    ++playerGeneration_;
    playerChanged_ = {};
    video_->setPlayer(nullptr);
    player_.reset();
    if (!state_->sending()) state_->releaseAll();
    auto *nav = framework::Navigator::of(this);
    // Pops only when this page is the one on top, so closing cannot take another page away. The
    // closed signal is sent whether or not there was a page to pop.
    if (nav && nav->currentPage() == this && nav->canPop()) nav->pop();
    emit closed();
}

void StoryEditorScreen::editText(OverlayPtr overlay) {
    framework::detach(editTextTask(std::move(overlay)), QStringLiteral("story text"));
}

void StoryEditorScreen::addEmoji(const QString &kind) { framework::detach(emojiTask(kind), QStringLiteral("story emoji")); }

void StoryEditorScreen::addMore() { framework::detach(addMoreTask(), QStringLiteral("story add more")); }

// Asks for a text and applies it. With an overlay the dialog starts from its text, colour and
// background; with null it starts from the defaults.
QCoro::Task<void> StoryEditorScreen::editTextTask(OverlayPtr overlay) {
    if (!state_->current()) co_return;
    detail::TextResult initial;
    if (overlay) initial = detail::TextResult{overlay->text, overlay->color, overlay->background};
    auto asking = framework::guarded(this, detail::showTextEntryDialog(this, initial));
    const std::optional<std::optional<detail::TextResult>> answer = co_await std::move(asking);
    // The outer optional comes from guarded and the inner one from the dialog. Both are tested
    // before closed_, which is a member of this screen.
    if (!answer || !*answer || closed_) co_return;
    state_->applyText(overlay, **answer);
    // Returns the keyboard to the screen, so that Escape, Delete and undo reach keyPressEvent
    // again.
    setFocus();
}

QCoro::Task<void> StoryEditorScreen::emojiTask(QString kind) {
    if (!state_->editable()) co_return;
    // Asks for the active tool once more, as pressing its button again would, before the picker
    // opens.
    if (state_->tool() != Tool::none) state_->setTool(state_->tool());
    auto picking = framework::guarded(this, showStoryEmojiPicker(this, kind));
    const std::optional<std::optional<StoryEmojiPick>> pick = co_await std::move(picking);
    // The current item can change while the picker is open, so whether it is editable is asked
    // again.
    if (!pick || !*pick || closed_ || !state_->editable()) co_return;
    // Without an address the pick is a plain emoji character; if that is empty too, nothing is
    // added.
    if ((*pick)->url.isEmpty()) {
        if (!(*pick)->emoji.isEmpty()) state_->addOverlay(QStringLiteral("emoji"), (*pick)->emoji);
        co_return;
    }
    // The overlay is added first, still without a picture, and filled or dropped after the
    // download. The pointer kept here finds it again whatever is selected by then.
    const OverlayPtr sticker = state_->addOverlay(QStringLiteral("sticker"), QString());
    auto loading = framework::guarded(this, loadStorySticker((*pick)->url));
    const std::optional<QImage> picture = co_await std::move(loading);
    if (!picture || closed_) co_return;
    if (picture->isNull()) {
        state_->dropOverlay(sticker);
        toast(zelto::tr("Não deu para usar esta figurinha.", "このスタンプは使えませんでした。", "Could not use this sticker."));
        co_return;
    }
    // The image is set directly on the overlay, so the repaint has to be asked for here.
    sticker->image = *picture;
    sync();
}

QCoro::Task<void> StoryEditorScreen::addMoreTask() {
    auto picking = framework::guarded(this, pickStoryMedia(this));
    const std::optional<QList<StoryPick>> picks = co_await std::move(picking);
    if (!picks || picks->isEmpty() || closed_) co_return;
    bool tooMany = false;
    const QList<ItemPtr> added = state_->add(*picks, &tooMany);
    // The message does not end the task: the items that were accepted still have to be decoded.
    if (tooMany) toast(zelto::tr("Até 10 por vez.", "一度に10件まで。", "Up to 10 at a time."));
    for (const ItemPtr &it : added) decode(it);
}

QCoro::Task<void> StoryEditorScreen::captionEmojiTask() {
    auto picking = framework::guarded(this, showStoryEmojiPicker(this, QStringLiteral("emoji")));
    const std::optional<std::optional<StoryEmojiPick>> pick = co_await std::move(picking);
    if (!pick || !*pick || (*pick)->emoji.isEmpty() || closed_) co_return;
    QTextCursor c = caption_->textCursor();
    // Inserts at the cursor, replacing a selection if there is one. The field's textChanged
    // handler then stores the caption, so nothing else needs to be written.
    c.insertText((*pick)->emoji);
    caption_->setTextCursor(c);
    caption_->setFocus();
}

void StoryEditorScreen::keyPressEvent(QKeyEvent *event) {
    // Only the presence of Ctrl or Meta is tested, so further modifiers do not matter and
    // Ctrl+Shift+Z undoes as well.
    const bool undoKeys = event->key() == Qt::Key_Z &&
                          (event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::MetaModifier));
    if (event->key() == Qt::Key_Escape) {
        // Escape is offered to the state first; the page closes only when the state had no use for
        // it.
        if (!state_->escape()) closeScreen();
    } else if (undoKeys) {
        state_->undo();
    } else if (event->key() == Qt::Key_Delete && state_->selected()) {
        state_->removeSelected();
    } else {
        // Other keys go to the base class and are not accepted here, so they can travel on to the
        // parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool StoryEditorScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == caption_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter sends the story, also from the keypad. With Shift held the key falls through to
        // the text field and makes a new line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->modifiers().testFlag(Qt::ShiftModifier)) {
            send();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            // Handled by the screen's own handler, so Escape does the same with or without the
            // cursor in the caption.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the bars only when the width crosses kWideFrom, not on each step of a resize. The new
// top bar needs sync for its button states; for the bottom row the flag has to be set before the
// rebuild, which reads it.
void StoryEditorScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    if (wide != topWide_) {
        topWide_ = wide;
        buildTopBar();
        sync();
    }
    if (wide != bottomWide_) {
        bottomWide_ = wide;
        bottomKey_.clear();
        buildBottomRow();
    }
}

void StoryEditorScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Without the focus the screen would not receive its keys until the first click.
    setFocus();
}

void StoryEditorScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
}

} // namespace zelto
