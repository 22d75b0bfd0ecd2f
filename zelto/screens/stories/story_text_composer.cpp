/*
 * Lets the user write a short text over a coloured page, change its font and background, and queue
 * it as a story. restyle() is the centre of it: it runs on each text change, font change, show and
 * resize, and derives the font size, the field's size, the counter and the font button from the
 * text, font_ and the page's size. The background is separate: cycleBackground() starts a fade,
 * whose steps set blend_, and paintEvent() mixes the old and new gradients by it. send() gives the
 * store a draft and closes the page without waiting for a result.
 */
#include "zelto/screens/stories/story_text_composer.h"

#include "zelto/api/stories_store.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_editor_widgets.h"
#include "zelto/screens/stories/story_emoji_picker.h"
#include "zelto/screens/stories/story_privacy.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/screens/stories/story_text_limit.h"
#include "zelto/widgets/centred_hint_edit.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kComposerSend = 0xe152;
constexpr char32_t kComposerClose = 0xe1b2;
constexpr char32_t kComposerSmile = 0xe164;
constexpr char32_t kComposerPalette = 0xe1dd;

// Goes linearly from `a` at t = 0 to `b` at t = 1 in each channel. The result is opaque, whatever
// the alpha of the inputs.
QColor mixColors(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

// The Font button: a "T" in the current font.
class FontButton : public QAbstractButton {
public:
    explicit FontButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("story-text-font"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    // Setting this doesn't repaint the button; restyle() calls update() after it.
    QString font;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        p.setFont(storyTextStyle(font, 22).font);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("T"));
    }
};

} // namespace

// ---- the send button

StorySendButton::StorySendButton(std::function<void()> action, int count, QWidget *parent) : QAbstractButton(parent), count_(count) {
    setObjectName(QStringLiteral("story-post"));
    setToolTip(zelto::tr("Enviar", "送信", "Send"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // The lambda holds its own copy of the action, and an empty one makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action) action();
    });
}

void StorySendButton::setCount(int count) {
    if (count_ == count) return;
    count_ = count;
    update();
}

void StorySendButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(2, 4, 56, 56);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(circle.translated(0, 1.5));
    p.setBrush(QColor(0x0D, 0x6E, 0xFD));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(lucideFont(24));
    p.drawText(circle, Qt::AlignCenter, lucideGlyph(kComposerSend));
    // The badge appears from two on; the text composer passes 0 and so shows the plain button.
    if (count_ <= 1) return;
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    const QString n = QString::number(count_);
    // At least as wide as it is high, so a single digit sits in a circle. The right edge is fixed,
    // so longer numbers grow to the left.
    const double w = std::max(20.0, QFontMetricsF(f).horizontalAdvance(n) + 10);
    const QRectF pill(width() - w, 0, w, 20);
    p.setPen(QPen(QColor(0x0D, 0x6E, 0xFD), 1.5));
    p.setBrush(Qt::white);
    // Inset by half the 1.5 pixel pen, which keeps the whole outline inside the pill's rectangle.
    p.drawRoundedRect(pill.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    p.setPen(QColor(0x0D, 0x6E, 0xFD));
    p.drawText(pill, Qt::AlignCenter, n);
}

// ---- the composer

StoryTextComposerScreen::StoryTextComposerScreen(QWidget *parent)
    : QWidget(parent), fade_([this](double v) {
          // Each step of the fade only stores the mix and asks for a repaint of the page.
          blend_ = v;
          update();
      }) {
    setObjectName(QStringLiteral("story-text-composer"));
    // Lets the page itself hold the focus, so keyPressEvent() gets Escape when the field doesn't
    // have it.
    setFocusPolicy(Qt::StrongFocus);
    // Starts at the end of a fade, where the current background shows unmixed.
    fade_.jumpTo(1);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *close = new detail::EditorButton(kComposerClose, zelto::tr("Fechar", "閉じる", "Close"), 40, this);
    close->setObjectName(QStringLiteral("story-text-close"));
    connect(close, &QAbstractButton::clicked, this, &StoryTextComposerScreen::closeScreen);
    top->addWidget(close);
    top->addStretch(1);
    auto *emoji = new detail::EditorButton(kComposerSmile, zelto::tr("Emoji", "絵文字", "Emoji"), 40, this);
    emoji->setObjectName(QStringLiteral("story-text-emoji"));
    connect(emoji, &QAbstractButton::clicked, this, [this] { framework::detach(emojiTask(), QStringLiteral("story text emoji")); });
    top->addWidget(emoji);
    auto *fontButton = new FontButton(this);
    connect(fontButton, &QAbstractButton::clicked, this, &StoryTextComposerScreen::cycleFont);
    fontButton_ = fontButton;
    top->addWidget(fontButton);
    auto *bg = new detail::EditorButton(kComposerPalette, zelto::tr("Cor de fundo", "背景色", "Background color"), 40, this);
    bg->setObjectName(QStringLiteral("story-text-bg"));
    connect(bg, &QAbstractButton::clicked, this, &StoryTextComposerScreen::cycleBackground);
    top->addWidget(bg);
    col->addLayout(top);

    col->addStretch(1);
    auto *field = new CentredHintTextEdit(this);
    field_ = field;
    field_->setObjectName(QStringLiteral("story-text"));
    // Pasted text loses its formatting, since a story has a single font and colour.
    field_->setAcceptRichText(false);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setMaximumWidth(kMaxFieldWidth);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; border: none; padding: 0; }"));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 179));
    field_->setPalette(pal);
    field->setHint(zelto::tr("Digite um status", "ストーリーを入力", "Type a status"));
    // The filter sees the field's keys before the field does, which lets it claim Ctrl+Enter and
    // Escape.
    field_->installEventFilter(this);
    // The limit is passed as a function that reads the store, not as a number fixed when the page
    // is built.
    limitStoryText(field_, [] { return StoriesStore::I().maxTextLength; });
    connect(field_, &QTextEdit::textChanged, this, &StoryTextComposerScreen::restyle);
    col->addWidget(field_, 0, Qt::AlignHCenter);
    col->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new StoryPrivacyButton(this), 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("story-text-counter"));
    counter_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 12px;"));
    bottom->addWidget(counter_, 0, Qt::AlignVCenter);
    bottom->addSpacing(8);
    bottom->addWidget(new StorySendButton([this] { send(); }, 0, this));
    col->addLayout(bottom);
    // Comes last because restyle() uses counter_ and the font button, which have to exist by then.
    restyle();
}

const QStringList &StoryTextComposerScreen::fonts() {
    static const QStringList names{QStringLiteral("sans"), QStringLiteral("serif"), QStringLiteral("mono"), QStringLiteral("script"),
                                   QStringLiteral("bold")};
    return names;
}

// The list wraps round: "mint" is at index 9, and (9 + 1) % 10 = 0 leads to "sunset". An unknown
// key has index -1 and so also leads to the first entry.
QString StoryTextComposerScreen::nextBackground(const QString &bg) {
    const QStringList &all = storyBackgrounds();
    return all[(all.indexOf(bg) + 1) % all.size()];
}

// Wraps like nextBackground(): after "bold" comes "sans", and an unknown font leads to "sans" too.
QString StoryTextComposerScreen::nextFont(const QString &font) { return fonts()[(fonts().indexOf(font) + 1) % fonts().size()]; }

// Measures the text as typed, with outer blanks, while send() trims them; the counter can
// therefore show more than is posted.
int StoryTextComposerScreen::length() const { return storyGraphemeCount(field_->toPlainText()); }

// Longer text gets smaller type: 90 still gives 36, 91 gives 28 and 221 gives 22. restyle()
// handles the empty field itself, with 34.
double StoryTextComposerScreen::textSizeFor(int n) { return n <= 90 ? 36 : n <= 220 ? 28 : 22; }

// The counter stays hidden until more than four fifths of the limit is used: with a limit of 500
// it appears at 401.
bool StoryTextComposerScreen::counterShown() const { return length() > 0.8 * StoriesStore::I().maxTextLength; }

void StoryTextComposerScreen::cycleBackground() {
    // Kept before bg_ moves on, as paintEvent() fades from this one to the new one.
    previousBg_ = bg_;
    bg_ = nextBackground(bg_);
    // The fade rests at 1 after its last run, so without going back to 0 there would be nothing to
    // animate.
    fade_.jumpTo(0);
    fade_.animateTo(1, kBackgroundAnimation);
    update();
}

void StoryTextComposerScreen::cycleFont() {
    font_ = nextFont(font_);
    restyle();
}

// Works in a fixed order: the font first, then the width, then the height the text takes with
// both, and last the counter and the font button. It can be called at any time once the
// constructor has made the children.
void StoryTextComposerScreen::restyle() {
    const int n = length();
    const StoryTextStyle style = storyTextStyle(font_, n == 0 ? 34 : textSizeFor(n));
    // Set only when it differs, so that typing within one size step doesn't lay the whole document
    // out again.
    if (field_->font() != style.font) {
        field_->setFont(style.font);
        field_->document()->setDefaultFont(style.font);
    }
    QTextOption option = field_->document()->defaultTextOption();
    if (option.alignment() != Qt::AlignHCenter) {
        option.setAlignment(Qt::AlignHCenter);
        field_->document()->setDefaultTextOption(option);
    }
    // As many lines as the text needs, scrolling beyond the page.
    const int width = std::min(kMaxFieldWidth, std::max(200, this->width() - 24));
    // The 24 taken off the page's width are the layout's two side margins of 12. A page narrower
    // than 224 still gets a field of 200.
    field_->setFixedWidth(width);
    // Has to come before the height is read, because the width decides where lines wrap.
    field_->document()->setTextWidth(width);
    const double docHeight = field_->document()->documentLayout()->documentSize().height();
    // On a page 700 high the room is 540: a document of 300 gives a field of 308 without a scroll
    // bar, one of 600 is held at 540 and scrolls. A very low page still leaves 80.
    const int room = std::max(80, height() - 160);
    field_->setFixedHeight(std::min(room, int(docHeight) + 8));
    field_->setVerticalScrollBarPolicy(docHeight + 8 > room ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int max = StoriesStore::I().maxTextLength;
    counter_->setVisible(counterShown());
    counter_->setText(QStringLiteral("%1/%2").arg(n).arg(max));
    // The constructor stores a FontButton here, which makes the static cast valid; the class has
    // no Q_OBJECT, so qobject_cast can't be used for it.
    if (auto *fb = static_cast<FontButton *>(fontButton_)) {
        fb->font = font_;
        fb->setToolTip(zelto::tr("Fonte", "フォント", "Font") + QStringLiteral(": ") + storyFontLabel(font_));
        fb->update();
    }
}

void StoryTextComposerScreen::send() {
    // Text of blanks alone counts as empty: it is refused with a toast, and the page stays open.
    const QString text = field_->toPlainText().trimmed();
    if (text.isEmpty()) {
        toast(zelto::tr("Escreva alguma coisa.", "何か入力してください。", "Type something."));
        return;
    }
    StoryDraft draft;
    draft.kind = QStringLiteral("text");
    draft.text = text;
    draft.bg = bg_;
    draft.font = font_;
    draft.useLocalPreview = true;
    // The draft carries everything the story needs, so the page can close right after this.
    StoriesStore::I().enqueue({draft});
    closeScreen();
}

void StoryTextComposerScreen::closeScreen() {
    // Pops only while this page is the current one, so a call at another moment doesn't take a
    // different page off the navigator.
    if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
}

void StoryTextComposerScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const StoryGradient from = storyGradient(previousBg_);
    const StoryGradient to = storyGradient(bg_);
    // Both ends of the gradient are mixed by the same amount: at blend_ 0 the previous background
    // shows, at 1 the chosen one.
    const StoryGradient shown{mixColors(from.first, to.first, blend_), mixColors(from.second, to.second, blend_)};
    p.fillRect(rect(), shown.over(QRectF(rect())));
}

// Serves Escape while the page has the focus; for the text field eventFilter() does the same.
void StoryTextComposerScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true swallows the key, so Ctrl+Enter sends without adding a line to the text first. A
// plain Enter passes through and starts a new line.
bool StoryTextComposerScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the one on the keypad; both count.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers().testFlag(Qt::ControlModifier)) {
            send();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeScreen();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StoryTextComposerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The field was last fitted to an earlier page size, so it is fitted again on each show.
    restyle();
    // Only the first show moves the focus to the field; a later one leaves it where it is.
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // The call is queued to run after the show event is done. The page as its context drops it if
    // the page is gone by then, and the QPointer covers the field.
    QPointer<QTextEdit> field(field_);
    QMetaObject::invokeMethod(this, [field] {
        if (field) field->setFocus();
    }, Qt::QueuedConnection);
}

void StoryTextComposerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    restyle();
}

QCoro::Task<void> StoryTextComposerScreen::emojiTask() {
    auto picking = framework::guarded(this, showStoryEmojiPicker(this));
    // Two levels of "none": the outer one comes from the guard, the inner one from the picker
    // ending without a choice. Both, and an empty emoji, leave the text and the focus alone.
    const std::optional<std::optional<StoryEmojiPick>> pick = co_await std::move(picking);
    if (!pick || !*pick || (*pick)->emoji.isEmpty()) co_return;
    // textCursor() returns a copy. insertText() replaces any selection through it, and setting it
    // back puts the visible cursor after the emoji.
    QTextCursor c = field_->textCursor();
    c.insertText((*pick)->emoji);
    field_->setTextCursor(c);
    field_->setFocus();
}

QCoro::Task<void> openStoryTextComposer(QWidget *context) {
    auto pushing = Nav::push(context, new StoryTextComposerScreen, QStringLiteral("story_text"));
    co_await std::move(pushing);
}

} // namespace zelto
