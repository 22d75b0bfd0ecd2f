/*
 * Lets the user type a text and pick its colour on a dimmed page laid over the one it was opened
 * from. showTextEntryDialog pushes the page and waits; done or dismissed pops it, and the popped
 * value becomes the answer. In between, color_, bg_ and the field's text are the state: a change
 * to one of them runs restyle, which recolours the field and refits its height, and a new colour
 * also replaces the swatch row. restyle uses both the switch and the field, so it must not run
 * before the constructor has made them.
 */
#include "zelto/screens/stories/story_text_dialog.h"

#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_editor_widgets.h"
#include "zelto/screens/stories/story_text_limit.h"
#include "zelto/widgets/centred_hint_edit.h"

#include "framework/navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto::detail {

// The "A" that puts the text on a box.
class TextEntryDialog::BackgroundSwitch : public QAbstractButton {
public:
    // The 22 px box that paintEvent draws sits in the middle of this 40 px button: (40 - 22) / 2 =
    // 9. Being checkable, the button flips its own state on a click.
    explicit BackgroundSwitch(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("story-text-background"));
        setToolTip(zelto::tr("Fundo no texto", "文字の背景", "Text background"));
        setCheckable(true);
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(9, 9, 22, 22);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(isChecked() ? QBrush(Qt::white) : QBrush(Qt::transparent));
        p.drawRoundedRect(box, 4, 4);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(isChecked() ? Qt::black : Qt::white);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("A"));
    }
};

TextEntryDialog::TextEntryDialog(TextResult initial, QWidget *parent)
    : QWidget(parent), color_(initial.color), bg_(initial.background) {
    setObjectName(QStringLiteral("story-text-dialog"));
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // Equal stretches above and below keep the column centred, so it grows both ways when the
    // field gets taller.
    outer->addStretch(1);
    column_ = new QWidget(this);
    column_->setMaximumWidth(640);
    outer->addWidget(column_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    column_->setMinimumWidth(280);
    auto *col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *top = new QHBoxLayout;
    switch_ = new BackgroundSwitch(column_);
    // Set before toggled is connected: field_ is still null here, and restyle would use it.
    switch_->setChecked(bg_);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        bg_ = on;
        restyle();
    });
    top->addWidget(switch_);
    top->addStretch(1);
    auto *doneButton = new QPushButton(zelto::tr("Concluir", "完了", "Done"), column_);
    doneButton->setObjectName(QStringLiteral("story-text-done"));
    doneButton->setCursor(Qt::PointingHandCursor);
    doneButton->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 18px;"
                                             " padding: 8px 18px; font-size: 14px; font-weight: 600; }"));
    connect(doneButton, &QPushButton::clicked, this, &TextEntryDialog::done);
    top->addWidget(doneButton);
    col->addLayout(top);
    col->addSpacing(16);

    auto *field = new CentredHintTextEdit(column_);
    field_ = field;
    field_->setObjectName(QStringLiteral("story-overlay-text"));
    // Pasted formatting is dropped, since only the plain text is handed back.
    field_->setAcceptRichText(false);
    field_->setFrameShape(QFrame::NoFrame);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont f = field_->font();
    f.setPixelSize(28);
    f.setWeight(QFont::Bold);
    field_->setFont(f);
    field_->document()->setDefaultFont(f);
    // The option belongs to the document, so every paragraph is centred, also those typed later.
    QTextOption option = field_->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    field_->document()->setDefaultTextOption(option);
    field->setHint(zelto::tr("Escreva…", "入力…", "Type…"));
    field_->setPlainText(initial.text);
    field_->moveCursor(QTextCursor::End);
    // Connected before restyle, so on a change that is too long the old text is already back when
    // restyle measures. It also comes after setPlainText, which makes the initial text the first
    // one to fall back to.
    limitStoryText(field_, [] { return kMaxChars; });
    connect(field_, &QTextEdit::textChanged, this, &TextEntryDialog::restyle);
    col->addWidget(field_);
    col->addSpacing(20);
    rebuildSwatches();
    restyle();
}

// Builds a whole new row for the current color_ and puts it in the old one's place in the layout;
// on the first call there is none, and the row is appended below the field.
void TextEntryDialog::rebuildSwatches() {
    auto *layout = static_cast<QVBoxLayout *>(column_->layout());
    QWidget *fresh = swatchRow(color_, 28, 8, 77, [this](QRgb c) {
        color_ = c;
        restyle();
        rebuildSwatches();
    }, column_);
    if (swatches_) {
        layout->replaceWidget(swatches_, fresh);
        swatches_->hide();
        // The old row lives on until the event loop runs again. Without its names, a search by
        // object name finds only the new swatches.
        swatches_->setObjectName(QString());
        for (QObject *child : swatches_->children()) child->setObjectName(QString());
        // Not deleted at once: this can run inside the callback of a swatch in that very row.
        swatches_->deleteLater();
    } else {
        layout->addWidget(fresh);
    }
    swatches_ = fresh;
}

// With the box on, color_ fills the box and the text colour is derived from it; with the box off,
// color_ is the text itself.
QRgb TextEntryDialog::textColor() const { return bg_ ? textOnBox(color_) : color_; }

// Hands back the picked colour, not textColor(), so whoever draws the result has to apply the
// background flag again. The text is not trimmed.
TextResult TextEntryDialog::result() const { return TextResult{field_->toPlainText(), color_, bg_}; }

// Applies colours first and measures afterwards, because the sheet's font size and padding affect
// how the text wraps.
void TextEntryDialog::restyle() {
    const QColor text = QColor::fromRgba(textColor());
    const QString box = bg_ ? QColor::fromRgba(color_).name() : QStringLiteral("transparent");
    // The size in the field's own sheet too: the app's sheet sets every field's size.
    field_->setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 8px 14px; font-size: 28px; font-weight: 700; }")
                              .arg(box, text.name()));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 138));
    pal.setColor(QPalette::Text, text);
    field_->setPalette(pal);
    // 1 to 5 lines, as the text needs.
    field_->document()->setTextWidth(field_->viewport()->width() > 0 ? field_->viewport()->width() : 520);
    // The laid-out lines themselves: a line of the layout is a little taller
    // than the font's spacing. 16 for the padding.
    QTextDocument *doc = field_->document();
    // Counts wrapped lines, not paragraphs: a paragraph that wraps over three lines adds 3, an
    // empty one adds 1.
    int count = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) count += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
    count = std::max(1, count);
    const double margin = doc->documentMargin();
    const double line = (doc->documentLayout()->documentSize().height() - 2 * margin) / count;
    // The average line height times at most five lines, plus both margins and the padding. With
    // lines of 34 px and a margin of 4, seven lines give 5 * 34 + 8 + 16 = 194 px, and the rest
    // scrolls.
    field_->setFixedHeight(int(std::ceil(std::min(count, kMaxLines) * line + 2 * margin)) + 16);
    field_->setVerticalScrollBarPolicy(count > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    switch_->update();
}

void TextEntryDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The picture is stretched to the page's present size; without one, only the dimming is
    // painted.
    if (!below_.isNull()) p.drawPixmap(rect(), below_);
    p.fillRect(rect(), QColor(0, 0, 0, 191));
}

void TextEntryDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        emit dismissed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextEntryDialog::mousePressEvent(QMouseEvent *event) {
    // Presses on the gaps between the column's children climb up to here as well, so the column's
    // area is left out.
    if (!column_->geometry().contains(event->position().toPoint())) emit dismissed();
}

void TextEntryDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    field_->setFocus();
}

// Uses the navigator around context, or the root one when there is none; with neither, it answers
// none without showing anything.
QCoro::Task<std::optional<TextResult>> showTextEntryDialog(QWidget *context, TextResult initial) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return std::nullopt;
    auto *dialog = new TextEntryDialog(initial);
    // Grabbed before the push, while the page to be covered is still the current one.
    if (QWidget *current = nav->currentPage()) dialog->setBelow(current->grab());
    QPointer<framework::Navigator> guard(nav);
    QObject::connect(dialog, &TextEntryDialog::done, dialog, [guard, dialog] {
        // A second "Done" may arrive when the dialog is no longer on top; popping then would close
        // some other page.
        if (!guard || guard->currentPage() != dialog) return;
        const TextResult r = dialog->result();
        guard->pop(QVariantMap{{QStringLiteral("text"), r.text},
                               {QStringLiteral("color"), QVariant::fromValue<quint32>(r.color)},
                               {QStringLiteral("background"), r.background}});
    });
    QObject::connect(dialog, &TextEntryDialog::dismissed, dialog, [guard, dialog] {
        // Popped without a value, which is how the code after the await tells a dismissal from an
        // empty text.
        if (guard && guard->currentPage() == dialog) guard->pop();
    });
    auto shown = nav->pushFor(context ? static_cast<QObject *>(context) : nav, dialog, QStringLiteral("story_text_entry"));
    const std::optional<QVariant> answer = co_await std::move(shown);
    if (!answer || !answer->isValid()) co_return std::nullopt;
    const QVariantMap m = answer->toMap();
    co_return TextResult{m.value(QStringLiteral("text")).toString(), m.value(QStringLiteral("color")).value<quint32>(),
                         m.value(QStringLiteral("background")).toBool()};
}

} // namespace zelto::detail
