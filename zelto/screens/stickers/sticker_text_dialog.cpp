/*
 * Builds a modal page for editing one text with its colours and hands the choices back through a
 * coroutine. showStickerTextDialog wraps a StickerTextDialog in a TextDialogPage, pushes it on a
 * navigator and waits; Done or Ctrl+Enter stores the result and pops the page, while a dismissal
 * pops it with the result still empty. The dialog holds the colours and the outline switch, and
 * each change to them goes through restyle, which copies them into the chip, the dots and the
 * field. The text itself lives in the field, which limits its length, sets its own height and
 * paints outline and cursor around the base class's letters.
 */
#include "zelto/screens/stickers/sticker_text_dialog.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/centred_hint_edit.h"
#include "zelto/widgets/common.h"

#include "framework/navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zelto {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A colour's place in it becomes the number in the swatch's object name (white is
// "sticker-text-color-0"), so reordering the list renames the children.
const QList<QColor> &stickerSwatchColors() {
    static const QList<QColor> colors = {QColor(Qt::white),       QColor(Qt::black),       QColor(0xEF, 0x44, 0x44),
                                         QColor(0xF9, 0x73, 0x16), QColor(0xFA, 0xCC, 0x15), QColor(0x22, 0xC5, 0x5E),
                                         QColor(0x0E, 0xA5, 0xE9), QColor(0x63, 0x66, 0xF1), QColor(0xEC, 0x48, 0x99)};
    return colors;
}

namespace {

constexpr int kTextDialogFontPx = 30;
// The factor serves twice: as the block format's proportional line height (115 %) and in
// lineHeightPx, the height assumed while the layout gives none.
constexpr double kTextDialogLineHeight = 1.15;
// The pen is centred on the glyph's contour and the letters are painted over the inner half, so
// about 2.4 pixels of outline show around a letter.
constexpr double kTextDialogOutlineWidth = 4.8;
const QColor kTextDialogCursor(0x60, 0xA5, 0xFA);
// An alpha of 222 out of 255 gives the 87 % black of the barrier.
const QColor kTextDialogBarrier(0, 0, 0, 222);
constexpr int kTextDialogMaxWidth = 560;

// The first `limit` user-perceived characters of `text`.
QString leadingGraphemes(const QString &text, int limit, int *count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    qsizetype cut = text.size();
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        if (++n == limit) cut = at;
    }
    if (count) *count = n;
    return n > limit ? text.left(cut) : text;
}

// The page over the editor: the dark barrier, the column in the middle.
class TextDialogPage : public QWidget {
public:
    explicit TextDialogPage(QWidget *content) {
        setObjectName(QStringLiteral("sticker-text-dialog"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        outer->addStretch(1);
        content->setMaximumWidth(kTextDialogMaxWidth);
        // Adding the content to the layout makes it a child of this page, so it is destroyed with
        // the page. The stretches above and below keep it in the middle.
        outer->addWidget(content, 0, Qt::AlignHCenter);
        outer->addStretch(1);
        content_ = content;
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), kTextDialogBarrier); }
    // A press on an empty spot of the column is ignored by the widgets there and travels up to
    // this page, so the position has to be checked against the content's rectangle; without that,
    // a click between two controls would close the dialog.
    void mousePressEvent(QMouseEvent *e) override {
        if (content_ && !content_->geometry().contains(e->position().toPoint())) dismiss();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape) {
            dismiss();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    // Pops only while this page is the navigator's current one. A second click or Escape after the
    // page has gone would otherwise close the page beneath it.
    void dismiss() {
        framework::Navigator *nav = framework::Navigator::of(this);
        if (nav && nav->currentPage() == this) nav->pop();
    }
    QPointer<QWidget> content_;
};

} // namespace

// The text field: the letters in the sticker's weight, centred, the outline
// drawn behind them from the field's own layout, a steady blue cursor.
class StickerTextInput : public CentredHintTextEdit {
public:
    explicit StickerTextInput(QWidget *parent) : CentredHintTextEdit(parent) {
        setObjectName(QStringLiteral("sticker-text-input"));
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hides the built-in blinking cursor; paintEvent draws a steady one in its place.
        setCursorWidth(0);
        setHint(zelto::tr("Escreva…", "入力…", "Type…"));
        QFont f = kitFont(kTextDialogFontPx, QFont::ExtraBold);
        setFont(f);
        document()->setDefaultFont(f);
        document()->setDocumentMargin(2);
        viewport()->setAutoFillBackground(false);
        setLetterColor(Qt::white);
        connect(this, &QTextEdit::textChanged, this, [this] { onTextChanged(); });
        // No signal has fired yet, so this call gives the empty document its centred format and
        // the field its first height.
        onTextChanged();
    }

    std::function<void()> submit;
    QColor outlineColor = Qt::black;
    bool outline = true;

    // Sets the colour in both the palette and the field's own style sheet, and schedules a
    // repaint. That repaint also shows changes to `outline` and `outlineColor`, which are plain
    // fields that trigger nothing themselves.
    void setLetterColor(const QColor &c) {
        QPalette pal = palette();
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 120));
        setPalette(pal);
        // The window's style sheet would otherwise give the field its own colour and size.
        const QFont f = font();
        // The first arg call fills %1 and %2 in one pass, so a percent sign in the family name is
        // not taken for a placeholder; the second fills %3. The colour is written with its alpha
        // first: opaque white becomes #ffffffff.
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; color: %1; font-family: \"%2\";"
                                     " font-size: %3px; font-weight: 800; }")
                          .arg(c.name(QColor::HexArgb), f.family())
                          .arg(kTextDialogFontPx));
        viewport()->update();
    }

    // Rounded up to whole pixels: 30 * 1.15 = 34.5 gives 35.
    int lineHeightPx() const { return int(std::ceil(kTextDialogFontPx * kTextDialogLineHeight)); }

protected:
    // Ctrl with Return or the keypad's Enter submits and returns before the base class sees the
    // key, so no line break gets into the text. Plain Enter goes on to QTextEdit and starts a new
    // line.
    void keyPressEvent(QKeyEvent *e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ControlModifier)) {
            if (submit) submit();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
    // Paints in three layers: the outline, the base class's letters over it, then the cursor. All
    // glyphs are gathered into one path and stroked before any letter is filled, so one letter's
    // outline cannot cover its neighbour. The outline's painter must end with its block, because a
    // widget allows only one active painter at a time and the base class opens its own.
    void paintEvent(QPaintEvent *e) override {
        if (outline) {
            QPainter p(viewport());
            p.setRenderHint(QPainter::Antialiasing);
            // The glyph positions are in document coordinates while the painter works in the
            // viewport's, so the scroll offset is subtracted. Without it the outline would stay
            // behind when more than four lines scroll.
            p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
            QPainterPath shapes;
            for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
                const QTextLayout *layout = b.layout();
                if (!layout) continue;
                // A glyph's position counts from its own block's layout; adding the block's corner
                // places it in the document. Otherwise the outlines of all paragraphs would pile
                // up at the top.
                const QPointF origin = document()->documentLayout()->blockBoundingRect(b).topLeft();
                for (const QGlyphRun &run : layout->glyphRuns()) {
                    const QRawFont raw = run.rawFont();
                    const QList<quint32> glyphs = run.glyphIndexes();
                    const QList<QPointF> at = run.positions();
                    for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
                        QPainterPath g = raw.pathForGlyph(glyphs[i]);
                        g.translate(origin + at[i]);
                        shapes.addPath(g);
                    }
                }
            }
            p.strokePath(shapes, QPen(outlineColor, kTextDialogOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        CentredHintTextEdit::paintEvent(e);
        if (hasFocus()) {
            QPainter p(viewport());
            // cursorRect is already in viewport coordinates, so this painter needs no scroll
            // offset.
            QRect c = cursorRect();
            p.fillRect(QRect(c.left(), c.top(), 2, c.height()), kTextDialogCursor);
        }
    }

    // A new width can wrap the text differently, which changes the line count and so the height.
    // updateHeight may resize the field again from here; the loop ends because it leaves a height
    // that already fits alone.
    void resizeEvent(QResizeEvent *e) override {
        QTextEdit::resizeEvent(e);
        updateHeight();
    }

private:
    // One to four lines tall; more scroll inside.
    void updateHeight() {
        int lines = 0;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        lines = std::max(1, lines);
        const double margin = document()->documentMargin();
        const double perLine = (document()->size().height() - 2 * margin) / lines;
        const double line = perLine > 1 ? perLine : lineHeightPx();
        const int wanted = int(std::ceil(std::min(lines, kStickerTextMaxLines) * line + 2 * margin + 4));
        if (height() != wanted) setFixedHeight(wanted);
    }
    // Runs after each change of the text: cuts it to the limit, formats the blocks again, then
    // adjusts height and scroll position. Both edits made here would emit textChanged and call
    // this method again, so they run with the field's signals blocked.
    void onTextChanged() {
        int count = 0;
        const QString text = toPlainText();
        const QString cut = leadingGraphemes(text, kStickerTextMaxChars, &count);
        if (cut.size() != text.size()) {
            const QSignalBlocker block(this);
            // setPlainText puts the cursor back at the start, so its place is saved first, held
            // within the shortened text, and restored afterwards.
            const int at = std::min<int>(textCursor().position(), int(cut.size()));
            setPlainText(cut);
            QTextCursor cursor = textCursor();
            cursor.setPosition(at);
            setTextCursor(cursor);
        }
        // Centred lines 1.15 times the font size apart.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignHCenter);
        format.setLineHeight(kTextDialogLineHeight * 100, QTextBlockFormat::ProportionalHeight);
        {
            const QSignalBlocker block(this);
            all.mergeBlockFormat(format);
        }
        updateHeight();
        ensureCursorVisible();
        viewport()->update();
    }
};

StickerTextDialog::StickerTextDialog(StickerTextResult initial, std::function<void(StickerTextResult)> done, QWidget *parent)
    : QWidget(parent), color_(initial.color), outlineColor_(initial.outlineColor), outline_(initial.outline),
      done_(std::move(done)) {
    setObjectName(QStringLiteral("sticker-text-content"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *top = new QHBoxLayout;
    outlineChip_ = new QPushButton(zelto::tr("Contorno", "縁取り", "Outline"), this);
    outlineChip_->setObjectName(QStringLiteral("sticker-text-outline"));
    outlineChip_->setCheckable(true);
    // Set before `toggled` is connected: a signal at this point would run restyle while the input
    // and the outline row are still null.
    outlineChip_->setChecked(outline_);
    outlineChip_->setCursor(Qt::PointingHandCursor);
    connect(outlineChip_, &QPushButton::toggled, this, [this](bool on) {
        outline_ = on;
        restyle();
    });
    top->addWidget(outlineChip_);
    top->addStretch(1);
    auto *doneButton = new QPushButton(zelto::tr("Concluir", "完了", "Done"), this);
    doneButton->setObjectName(QStringLiteral("sticker-text-done"));
    doneButton->setCursor(Qt::PointingHandCursor);
    doneButton->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 18px;"
                                       " padding: 8px 18px; font-weight: 600; }"));
    connect(doneButton, &QPushButton::clicked, this, [this] { finish(); });
    top->addWidget(doneButton);
    col->addLayout(top);
    col->addSpacing(16);

    input_ = new StickerTextInput(this);
    // The text goes through the field's own limit, so an initial text of more than 60 characters
    // is cut here too.
    input_->setPlainText(initial.text);
    input_->submit = [this] { finish(); };
    col->addWidget(input_);
    col->addSpacing(18);

    auto *colorLabel = new QLabel(zelto::tr("Cor do texto", "文字の色", "Text color"), this);
    colorLabel->setAlignment(Qt::AlignHCenter);
    colorLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    colorLabel->setFont(kitFont(13));
    col->addWidget(colorLabel);
    col->addSpacing(6);
    // Adds the letter colours; the second call, with true, adds the outline colours inside
    // outlineRow_, so that hiding that row hides its label and dots together.
    col->addWidget(swatches(false));

    outlineRow_ = new QWidget(this);
    auto *outlineCol = new QVBoxLayout(outlineRow_);
    outlineCol->setContentsMargins(0, 8, 0, 0);
    outlineCol->setSpacing(6);
    outlineLabel_ = new QLabel(zelto::tr("Cor do contorno", "縁取りの色", "Outline color"), outlineRow_);
    outlineLabel_->setObjectName(QStringLiteral("sticker-outline-color-label"));
    outlineLabel_->setAlignment(Qt::AlignHCenter);
    outlineLabel_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    outlineLabel_->setFont(kitFont(13));
    outlineCol->addWidget(outlineLabel_);
    outlineCol->addWidget(swatches(true));
    col->addWidget(outlineRow_);

    // Comes after all the children exist, since restyle uses the chip, the row, the input and both
    // lists of dots without checking them.
    restyle();
    input_->setFocus();
    QTextCursor end = input_->textCursor();
    end.movePosition(QTextCursor::End);
    input_->setTextCursor(end);
}

// Builds one centred row of dots and records them in the list for letters or for outline, which
// restyle uses to mark the chosen one. Each list is filled by a single call; another call with the
// same argument would append a second set.
QWidget *StickerTextDialog::swatches(bool outline) {
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addStretch(1);
    const QString prefix = outline ? QStringLiteral("sticker-outline-color-") : QStringLiteral("sticker-text-color-");
    QList<QPushButton *> &dots = outline ? outlineDots_ : colorDots_;
    const QList<QColor> &colors = stickerSwatchColors();
    for (int i = 0; i < colors.size(); ++i) {
        auto *dot = new QPushButton(row);
        dot->setObjectName(prefix + QString::number(i));
        dot->setFixedSize(36, 36);  // a 28-pixel circle with a margin of 4
        dot->setCursor(Qt::PointingHandCursor);
        // restyle reads this property back to colour the dot and to compare it with the current
        // choice.
        dot->setProperty("swatch", colors[i]);
        const QColor c = colors[i];
        // The colour and the flag are captured by value because the click comes long after this
        // function has returned.
        connect(dot, &QPushButton::clicked, this, [this, c, outline] {
            (outline ? outlineColor_ : color_) = c;
            restyle();
        });
        dots << dot;
        line->addWidget(dot);
    }
    line->addStretch(1);
    return row;
}

// Pushes the dialog's state into the widgets. Both the chip and the swatches change the members
// first and then call this, so the members are the source and the widgets follow.
void StickerTextDialog::restyle() {
    // Without the blocker, a setChecked that changes the state would emit `toggled` and enter
    // restyle again.
    const QSignalBlocker block(outlineChip_);
    outlineChip_->setChecked(outline_);
    outlineChip_->setStyleSheet(
        outline_ ? QStringLiteral("QPushButton { background: #DBEAFE; color: #1E40AF; border: 1px solid #60A5FA; border-radius: 16px;"
                                  " padding: 6px 14px; }")
                 : QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid rgba(255,255,255,0.4);"
                                  " border-radius: 16px; padding: 6px 14px; }"));
    // Only the row is hidden; outlineColor_ keeps its value, so switching the outline on again
    // brings back the same colour.
    outlineRow_->setVisible(outline_);
    input_->outline = outline_;
    input_->outlineColor = outlineColor_;
    input_->setLetterColor(color_);
    const auto paintDots = [](const QList<QPushButton *> &dots, const QColor &current) {
        for (QPushButton *dot : dots) {
            const QColor c = dot->property("swatch").value<QColor>();
            // The match must be exact. A current colour outside the offered list leaves all dots
            // unmarked, yet it is kept and returned until a swatch is clicked.
            const bool chosen = c == current;
            // The margin of 4 on each side leaves 28 of the 36 pixels, and a radius of 14 is half
            // of that, which makes the circle.
            dot->setStyleSheet(QStringLiteral("QPushButton { background: %1; margin: 4px; border-radius: 14px; border: %2; }")
                                   .arg(c.name(), chosen ? QStringLiteral("3px solid #60A5FA")
                                                         : QStringLiteral("1px solid rgba(255,255,255,0.3)")));
            dot->setProperty("chosen", chosen);
        }
    };
    paintDots(colorDots_, color_);
    paintDots(outlineDots_, outlineColor_);
}

void StickerTextDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The dialog is constructed before it is in a shown window, so the focus is requested again
    // here and typing can start without a click.
    input_->setFocus();
}

// The text is read from the field at the moment of the call; the other three values come from the
// members.
StickerTextResult StickerTextDialog::current() const { return {input_->toPlainText(), color_, outlineColor_, outline_}; }

// Reports the current choices but does not close anything; closing is up to the callback.
void StickerTextDialog::finish() {
    if (done_) done_(current());
}

// Uses the navigator around `context`, or the root one when there is none, and answers nothing if
// neither exists. The callback and this coroutine share `result`, which stays empty unless Done
// fills it, so every other way of closing the page ends in nullopt.
QCoro::Task<std::optional<StickerTextResult>> showStickerTextDialog(QWidget *context, StickerTextResult initial) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return std::nullopt;
    auto result = std::make_shared<std::optional<StickerTextResult>>();
    // The callback has to be made before the page that wraps its dialog, so it captures this
    // shared holder, which is filled once the page exists. The QPointer inside turns null if the
    // page is destroyed.
    auto page = std::make_shared<QPointer<QWidget>>();
    QPointer<framework::Navigator> navGuard(nav);
    auto *content = new StickerTextDialog(std::move(initial), [result, page, navGuard](StickerTextResult r) {
        // A second Done after the page has closed, or while another page is on top, is ignored; it
        // would otherwise pop the wrong page. The result is stored before the pop, as the pop is
        // what lets the waiting coroutine go on.
        if (!navGuard || !*page || navGuard->currentPage() != *page) return;
        *result = std::move(r);
        navGuard->pop();
    });
    auto *shown = new TextDialogPage(content);
    *page = shown;
    auto pushing = nav->push(shown, QStringLiteral("sticker_text"));
    co_await std::move(pushing);
    co_return *result;
}

} // namespace zelto
