/*
 * Lays out the signature editor and connects it to SignatureState, which holds the texts and
 * choices. Taps on chips and mode segments go to the state first; a returned text means something
 * changed, and the page then refreshes its widgets, loads the editor and repaints the preview.
 * Typing takes the other direction, from the editor into the state, with a delayed preview. The
 * dialogs and the save are coroutines, so they check that the page still exists before touching it
 * after a wait. Saving sends the state's patch, reloads the user and closes the page with the
 * editor's text.
 */
#include "ormail_kit/src/screens/signature_screen.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/flow_layout.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace ormail_kit {

namespace {

// The weight also picks the colour: 600 and above uses the ink colour, lighter text the muted one.
// Plain text format keeps markup in a translated or user-supplied string from being interpreted.
QLabel *caption(const QString &text, const QTokens &t, double px = 13, int weight = 600) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2; font-weight: %3; background: transparent;")
                             .arg(cssColor(weight >= 600 ? t.ink : t.muted))
                             .arg(cssFontPx(px))
                             .arg(weight));
    return label;
}

// A template: its name, a few lines of its text, and whether it was applied last.
class TemplateCard : public QWidget {
public:
    TemplateCard(const SigTemplate &tpl, bool selected, const QTokens &t, std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        // The scroll area that holds the cards in build() repeats the height of 92, so the two
        // have to change together.
        setFixedSize(168, 92);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        // The rule is set on the outer widget but names "card", the inner frame, so the border is
        // not repeated around the labels inside.
        setStyleSheet(QStringLiteral("QWidget#card { background: %1; border: %2px solid %3; border-radius: 12px; }")
                          .arg(cssColor(selected ? t.accentWeak : t.card))
                          .arg(selected ? 2 : 1)
                          .arg(cssColor(selected ? t.accent : t.line)));
        auto *frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("card"));
        frame->setAttribute(Qt::WA_StyledBackground);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        auto *col = new QVBoxLayout(frame);
        col->setContentsMargins(12, 10, 12, 10);
        col->setSpacing(4);
        auto *name = caption(tpl.name, t, 13, 600);
        name->setWordWrap(false);
        col->addWidget(name);
        auto *text = caption(htmlToText(tpl.html), t, 11.5, 400);
        const int line = text->fontMetrics().lineSpacing();
        // Leaves room for three lines and cuts off the rest; a line spacing of 15 gives 47 pixels.
        // The fixed height keeps a long signature from stretching its card.
        text->setFixedHeight(line * 3 + 2);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        col->addWidget(text);
        col->addStretch(1);
    }

protected:
    // Acts on release and within the card's bounds, so a press that is dragged off the card does
    // not apply the template.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The button takes no focus, so the keyboard stays with the editor when a tool is clicked. `css`
// goes in after the common font rules and can therefore override them.
QPushButton *squareButton(const QString &name, const QString &tooltip, std::function<void()> onTap, const QTokens &t,
                          const QString &css = {}) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setFixedSize(36, 36);
    b->setFocusPolicy(Qt::NoFocus);
    // Its own look: the app's button style would fill it and pad its letter away.
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 6px;"
                                    " padding: 0; font-size: 14px; %3 } QPushButton:hover { background: %4; }")
                         .arg(cssColor(t.ink), cssColor(t.lineStrong), css, cssColor(t.soft)));
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

QPushButton *iconSquare(const QString &name, const QString &tooltip, const QString &icon, std::function<void()> onTap,
                        const QTokens &t) {
    auto *b = squareButton(name, tooltip, std::move(onTap), t);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(0, 0, 0, 0);
    auto *glyph = new QIcon(icon, 18, t.ink);
    // The icon is a widget lying on top of the button; letting the mouse pass through it keeps its
    // middle clickable.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph, 0, Qt::AlignCenter);
    return b;
}

} // namespace

// The four colours are copied from the tokens because setSelected restyles the buttons long after
// the constructor's `tokens` reference is gone.
SegControl::SegControl(const QString &name, QStringList labels, int selected, std::function<void(int)> onTap,
                       const QTokens &tokens, QWidget *parent)
    : QWidget(parent), selected_(selected), accent_(tokens.accent), card_(tokens.card), ink_(tokens.ink), line_(tokens.line) {
    setObjectName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *b = new QPushButton(labels[i]);
        b->setObjectName(name + QLatin1Char('-') + QString::number(i));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(36);
        connect(b, &QPushButton::clicked, this, [this, i, onTap] {
            // Qt has already toggled the clicked button by now, so the old segment is put back
            // before the owner is asked. With 0 selected and 1 tapped, 0 is restored, onTap(1)
            // runs, and 1 lights up when the owner calls setSelected(1).
            setSelected(selected_);  // the tap decides; a refused one keeps the old segment
            if (onTap) onTap(i);
        });
        row->addWidget(b, 1);
        buttons_.push_back(b);
    }
    setSelected(selected);
}

// Changes the look without calling onTap: setChecked does not emit clicked. The page can therefore
// bring the control in line with its state without starting another change.
void SegControl::setSelected(int index) {
    selected_ = index;
    const int last = int(buttons_.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const bool on = i == index;
        // Just the outer corners are rounded. Of three segments the first gets 10 on the left, the
        // middle none and the last 10 on the right; a single segment gets both.
        const QString corners = QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                                               " border-top-right-radius: %2px; border-bottom-right-radius: %2px;")
                                    .arg(i == 0 ? 10 : 0)
                                    .arg(i == last ? 10 : 0);
        buttons_[size_t(i)]->setChecked(on);
        buttons_[size_t(i)]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; %4 font-size: 13px;"
                           " font-weight: %5; padding: 0 10px; }")
                .arg(cssColor(on ? accent_ : card_), on ? QStringLiteral("#ffffff") : cssColor(ink_),
                     cssColor(on ? accent_ : line_), corners, on ? QStringLiteral("600") : QStringLiteral("400")));
    }
}

// The user is read from AppState once, here, so the list of mailboxes stays as it was when the
// page opened. Without a given api, save() makes one when it is first needed.
SignatureScreen::SignatureScreen(Settings settings, std::optional<MailApi> api, QWidget *parent)
    : KitPage(QStringLiteral("ormail-signature"), QString(), parent), state_(std::move(settings), AppState::I().me()),
      api_(std::move(api)) {
    previewTimer_.setCallback([this] { paintPreview(); });
}

SignatureScreen::~SignatureScreen() = default;

// build() has to come first because setEditorText writes to the editor it creates. A fresh state
// has no mailbox picked, so the default signature is the text to start with.
void SignatureScreen::localise(const L &l) {
    setTitle(l.t("set_tab_assinatura"));
    build(l);
    setEditorText(state_.textFor(QString()));
    rebuild();
    paintPreview();
}

// Creates the fixed widgets and their connections. The chips and template cards are left empty
// here; rebuild() fills them and decides what is visible.
void SignatureScreen::build(const L &l) {
    const QTokens &t = QTokens::of(this);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ormail-sig-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    col->addWidget(caption(htmlToText(l.t("set_sig_hint")), t, 12.5, 400));

    pickerBox_ = new QWidget;
    auto *picker = new QVBoxLayout(pickerBox_);
    picker->setContentsMargins(0, 4, 0, 4);
    picker->setSpacing(8);
    picker->addWidget(caption(l.t("k5_sig_for"), t));
    chips_ = new QWidget;
    new framework::FlowLayout(chips_, 8);
    picker->addWidget(chips_);
    modeBox_ = new QWidget;
    auto *modeCol = new QVBoxLayout(modeBox_);
    modeCol->setContentsMargins(0, 4, 0, 0);
    modeCol->setSpacing(6);
    QPointer<SignatureScreen> self(this);
    // A segment's index is cast straight to SigMode, so the labels must keep the enum's order:
    // tapping the third gives SigMode(2), which is none. rebuild() makes the opposite cast.
    modeSeg_ = new SegControl(QStringLiteral("k5-sig-mode"),
                              {l.t("k5_sig_use_default"), l.t("k5_sig_own"), l.t("k5_sig_none")}, 0,
                              [this](int i) { pickMode(SigMode(i)); }, t);
    modeCol->addWidget(modeSeg_);
    modeHint_ = caption(QString(), t, 12, 400);
    modeHint_->setObjectName(QStringLiteral("k5-sig-mode-hint"));
    modeCol->addWidget(modeHint_);
    picker->addWidget(modeBox_);
    col->addWidget(pickerBox_);

    editBox_ = new QWidget;
    auto *edit = new QVBoxLayout(editBox_);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(8);
    edit->addWidget(caption(l.t("app_sig_templates"), t));
    auto *cardScroll = new QScrollArea;
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setWidgetResizable(true);
    cardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Card height plus the horizontal scroll bar and 4 spare pixels, so the bar does not cover the
    // cards when it appears. Vertical scrolling is off because they stand in one row.
    cardScroll->setFixedHeight(92 + cardScroll->horizontalScrollBar()->sizeHint().height() + 4);
    auto *cardRow = new QWidget;
    cards_ = new QHBoxLayout(cardRow);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(10);
    cardScroll->setWidget(cardRow);
    edit->addWidget(cardScroll);
    // Segment 0 is the visual mode and 1 the HTML source, matching the setSelected call in
    // rebuild().
    htmlSeg_ = new SegControl(QStringLiteral("ormail-sig-htmlmode"), {l.t("app_sig_mode_rich"), l.t("app_sig_mode_html")}, 0,
                              [this](int i) { setHtmlMode(i == 1); }, t);
    edit->addWidget(htmlSeg_);

    toolbar_ = new QWidget;
    toolbar_->setObjectName(QStringLiteral("ormail-sig-toolbar"));
    auto *tools = new QHBoxLayout(toolbar_);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(6);
    // Captures the locals of build() by reference, which works because it is called before build()
    // returns. What the button keeps is `onTap`.
    const auto lettered = [&](const char *name, const char *tip, const char *letter, const QString &css, auto onTap) {
        auto *b = squareButton(QString::fromLatin1(name), l.t(tip), onTap, t, css);
        b->setText(QString::fromLatin1(letter));
        tools->addWidget(b);
    };
    lettered("ormail-sig-bold", "app_sig_bold", "B", QStringLiteral("font-weight: 900;"),
             [this] { wrap(QStringLiteral("<b>"), QStringLiteral("</b>")); });
    lettered("ormail-sig-italic", "cp_italic", "I", QStringLiteral("font-style: italic;"),
             [this] { wrap(QStringLiteral("<i>"), QStringLiteral("</i>")); });
    lettered("ormail-sig-underline", "app_sig_underline", "U", QStringLiteral("text-decoration: underline;"),
             [this] { wrap(QStringLiteral("<u>"), QStringLiteral("</u>")); });
    tools->addWidget(iconSquare(QStringLiteral("ormail-sig-link"), l.t("app_sig_link"), QStringLiteral("external"), [self] {
        if (self) framework::detach(self->link(), QStringLiteral("mail signature link"));
    }, t));
    tools->addWidget(iconSquare(QStringLiteral("ormail-sig-image"), l.t("app_sig_img_url"), QStringLiteral("paperclip"), [self] {
        if (self) framework::detach(self->image(), QStringLiteral("mail signature image"));
    }, t));
    tools->addStretch(1);
    tools->addWidget(iconSquare(QStringLiteral("ormail-sig-clear"), l.t("cp_clearfmt"), QStringLiteral("x"), [this] { clearFormat(); }, t));
    edit->addWidget(toolbar_);

    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("ormail-sig-editor"));
    editor_->setPlaceholderText(l.t("set_sig_empty"));
    editor_->setTabChangesFocus(true);
    const int line = editor_->fontMetrics().lineSpacing();
    // Between six and fourteen lines plus 16 pixels: a line spacing of 16 gives 112 to 240.
    editor_->setMinimumHeight(line * 6 + 16);
    editor_->setMaximumHeight(line * 14 + 16);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // setEditorText sets this flag while it loads a text and then informs the state itself.
        // Typing and applyEdit leave the flag off, so both come through here.
        if (settingText_) return;
        state_.onEdit(editor_->toPlainText());
        schedulePreview();
    });
    edit->addWidget(editor_);
    visualHint_ = caption(l.t("app_sig_mode_hint"), t, 12, 400);
    edit->addWidget(visualHint_);
    col->addWidget(editBox_);

    col->addWidget(caption(l.t("set_sig_preview") + QStringLiteral(" \u00B7 ") + l.t("app_sig_preview_sub"), t));
    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("ormail-sig-preview"));
    // paintPreview hands over text already converted from HTML, so the label must not read it as
    // markup again.
    preview_->setTextFormat(Qt::PlainText);
    preview_->setWordWrap(true);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFixedHeight(190);
    preview_->setStyleSheet(QStringLiteral("background: #ffffff; color: #3c4043; border: 1px solid %1; border-radius: 12px;"
                                           " padding: 12px; font-size: 13px;")
                                .arg(cssColor(t.line)));
    col->addWidget(preview_);
    col->addStretch(1);
    scroll->setWidget(content);
    body()->addWidget(scroll, 1);

    // Added to the body beside the scroll area, not inside it, so Save stays in view while the
    // content scrolls.
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 12);
    save_ = new QPushButton(l.t("save"));
    save_->setObjectName(QStringLiteral("ormail-sig-save"));
    save_->setProperty("ormailRole", QStringLiteral("elevated"));
    save_->setFixedHeight(48);
    // The theme's raised style pads its minimum height past this button's own height.
    save_->setStyleSheet(QStringLiteral("QPushButton { min-height: 48px; max-height: 48px; padding: 0px 22px; }"));
    // The ring has its own layout inside the button. During a save rebuild() blanks the label and
    // shows the ring in its place.
    auto *saveRow = new QHBoxLayout(save_);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRing_ = new QBusyRing(QColor(Qt::white), 20);
    saveRing_->hide();
    saveRow->addWidget(saveRing_, 0, Qt::AlignCenter);
    connect(save_, &QPushButton::clicked, this, [self] {
        if (self) framework::detach(self->save(), QStringLiteral("mail signature save"));
    });
    barRow->addWidget(save_, 1);
    body()->addWidget(bar);
}

// Brings chips, mode switch, cards, toolbar and Save in line with the state and the two flags,
// htmlMode_ and saving_. It does not touch the editor's text, so callers load that separately.
// Before build() has made the editor it does nothing.
void SignatureScreen::rebuild() {
    if (!editor_) return;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const QString box = state_.box();
    // The mailbox picker.
    pickerBox_->setVisible(state_.boxes().size() >= 2);
    QLayout *chips = chips_->layout();
    while (QLayoutItem *item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QPointer<SignatureScreen> self(this);
    // A chip shows its mailbox's mode: an added word for none, an edit icon for its own signature,
    // neither for the default. The address is captured by value because the callback outlives this
    // call.
    const auto addChip = [&](const QString &address) {
        QString label = address.isEmpty() ? l.t("k5_sig_default") : address;
        const SigMode mode = state_.mode(address);
        if (!address.isEmpty() && mode == SigMode::none) label += QStringLiteral(" \u00B7 ") + l.t("k5_sig_none");
        const QString icon = !address.isEmpty() && mode == SigMode::own ? QStringLiteral("edit") : QString();
        auto *chip = new QChip(label, icon, [self, address] {
            if (self) self->pickBox(address);
        }, address == box);
        chip->setObjectName(QStringLiteral("k5-sig-box-") + (address.isEmpty() ? QStringLiteral("default") : address));
        chips->addWidget(chip);
    };
    addChip(QString());
    for (const QString &address : state_.boxes()) addChip(address);
    modeBox_->setVisible(!box.isEmpty());
    if (!box.isEmpty()) {
        const SigMode mode = state_.mode(box);
        modeSeg_->setSelected(int(mode));
        modeHint_->setText(mode == SigMode::useDefault ? l.t("k5_sig_use_default_hint")
                           : mode == SigMode::own      ? l.t("k5_sig_mailbox_hint", {{QStringLiteral("box"), box}})
                                                       : l.t("k5_sig_none_hint"));
    }
    // The editing part.
    const bool editing = state_.editing();
    // Hides templates, toolbar and editor together for a mailbox that uses the default or has
    // none, since there is no text of its own to edit.
    editBox_->setVisible(editing);
    while (QLayoutItem *item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Made again on each rebuild because the address in the templates follows the picked mailbox.
    // useTemplate() builds the same list, so a card's index means the same template in both.
    const auto templates = signatureTemplates(l, state_.settings(), AppState::I().me(), box, AppState::I().brand());
    for (int i = 0; i < int(templates.size()); ++i) {
        auto *card = new TemplateCard(templates[size_t(i)], i == state_.picked(), t, [self, i] {
            if (self) framework::detach(self->useTemplate(i), QStringLiteral("mail signature template"));
        });
        card->setObjectName(QStringLiteral("ormail-sig-tpl-%1").arg(i));
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
    htmlSeg_->setSelected(htmlMode_ ? 1 : 0);
    toolbar_->setVisible(!htmlMode_);
    visualHint_->setVisible(!htmlMode_);
    // A fixed-width font marks the HTML mode. The text is the same source in both modes.
    QFont font = htmlMode_ ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : this->font();
    font.setPixelSize(13);
    editor_->setFont(font);
    save_->setEnabled(!saving_);
    save_->setText(saving_ ? QString() : l.t("save"));
    saveRing_->setVisible(saving_);
}

QString SignatureScreen::previewText() const { return preview_ ? preview_->text() : QString(); }

void SignatureScreen::setEditorText(const QString &text) {
    // The flag keeps textChanged from scheduling a delayed preview; the state gets the text from
    // the direct call below, and the callers paint the preview at once. The state must already
    // point at the right mailbox and mode, because onEdit files the text there.
    settingText_ = true;
    editor_->setPlainText(text);
    settingText_ = false;
    // Through the usual path, so the text becomes the default or the mailbox's own.
    state_.onEdit(text);
}

void SignatureScreen::applyEdit(const SourceEdit &edit) {
    editor_->setPlainText(edit.text);  // textChanged: the state takes it and the preview follows
    QTextCursor cursor = editor_->textCursor();
    // setPlainText moves the cursor to the start, so the wanted position is set afterwards. After
    // making "Ana" bold in "Hi Ana" that is 9, just before "</b>". The clamp keeps the position
    // inside the new text.
    cursor.setPosition(std::clamp(edit.cursor, 0, int(edit.text.size())));
    editor_->setTextCursor(cursor);
    editor_->setFocus();
}

void SignatureScreen::schedulePreview() { previewTimer_.start(kPreviewDelay); }

// Stopping the timer drops a delayed repaint still waiting, as this one already shows the current
// text. An empty result shows the hint for an empty signature.
void SignatureScreen::paintPreview() {
    previewTimer_.stop();
    if (!preview_) return;
    const QString text = htmlToText(state_.previewHtml(editor_->toPlainText()));
    preview_->setText(text.isEmpty() ? L::of(this).t("set_sig_empty") : text);
}

void SignatureScreen::pickBox(const QString &box) {
    const std::optional<QString> text = state_.pickBox(box);
    if (!text) return;
    // The state has switched mailbox by now, so the setEditorText below files the text under the
    // new one. Loading the editor before the switch would overwrite the previous mailbox's text.
    rebuild();
    if (state_.editing()) setEditorText(*text);
    else setEditorText(QString());
    paintPreview();
}

// Choosing the default or none empties the editor, but the state ignores that text in those modes.
// A mailbox's own "Bye" is therefore back in the editor after own, none, own.
void SignatureScreen::pickMode(SigMode mode) {
    const std::optional<QString> text = state_.pickMode(mode);
    if (!text) return;
    rebuild();
    setEditorText(*text);
    paintPreview();
}

void SignatureScreen::setHtmlMode(bool html) {
    if (html == htmlMode_) return;
    htmlMode_ = html;
    rebuild();
}

// Applies a template to the signature being edited, asking first when the editor holds more than
// white space. The HTML is copied out before the question, so the answer applies to the template
// as it was when tapped.
QCoro::Task<void> SignatureScreen::useTemplate(int index) {
    QPointer<SignatureScreen> self(this);
    const L l = L::of(this);
    const auto templates = signatureTemplates(l, state_.settings(), AppState::I().me(), state_.box(), AppState::I().brand());
    if (index < 0 || index >= int(templates.size()) || !state_.editing()) co_return;
    const QString html = templates[size_t(index)].html;
    if (!editor_->toPlainText().trimmed().isEmpty()) {
        auto asking = confirm(this, l.t("app_sig_use_tpl"), l.t("app_sig_use_tpl_m"), l.t("app_sig_use_tpl"));
        const bool yes = co_await std::move(asking);
        // While the question was open the page may have closed or its target may have stopped
        // being editable, so both are checked again.
        if (!self || !yes || !state_.editing()) co_return;
    }
    // Set before rebuild(), which reads it to highlight the card.
    state_.setPicked(index);
    rebuild();
    setEditorText(html);
    paintPreview();
}

// Positions come from the same document as toPlainText(), so they can be used as indexes into that
// text. Without a selection both are the cursor's position, and the tags open around it.
void SignatureScreen::wrap(const QString &open, const QString &close) {
    const QTextCursor c = editor_->textCursor();
    applyEdit(sigWrap(editor_->toPlainText(), c.selectionStart(), c.selectionEnd(), open, close));
}

void SignatureScreen::insert(const QString &html) {
    const QTextCursor c = editor_->textCursor();
    applyEdit(sigInsert(editor_->toPlainText(), c.selectionStart(), c.selectionEnd(), html));
}

// The selection is read after the dialog closes, together with the text it refers to, so the two
// match. No url covers both a cancelled dialog and an untouched address.
QCoro::Task<void> SignatureScreen::link() {
    QPointer<SignatureScreen> self(this);
    const L l = L::of(this);
    auto asking = askUrl(l.t("app_sig_link"), l.t("app_sig_link_url"));
    const std::optional<QString> url = co_await std::move(asking);
    if (!self || !url) co_return;
    const QTextCursor c = editor_->textCursor();
    applyEdit(sigLink(editor_->toPlainText(), c.selectionStart(), c.selectionEnd(), *url));
}

// Runs the same course as link(), but the image tag replaces the selection instead of wrapping it.
QCoro::Task<void> SignatureScreen::image() {
    QPointer<SignatureScreen> self(this);
    const L l = L::of(this);
    auto asking = askUrl(l.t("app_sig_img_url"), l.t("app_sig_img_url_l"));
    const std::optional<QString> url = co_await std::move(asking);
    if (!self || !url) co_return;
    const QTextCursor c = editor_->textCursor();
    applyEdit(sigImage(editor_->toPlainText(), c.selectionStart(), c.selectionEnd(), *url));
}

// With nothing selected this clears the formatting of the whole signature.
void SignatureScreen::clearFormat() {
    const QTextCursor c = editor_->textCursor();
    applyEdit(sigClearFormat(editor_->toPlainText(), c.selectionStart(), c.selectionEnd()));
}

// Shows an address dialog and resumes when it closes. Cancelling gives none, as does an accepted
// but empty address through sigUrlAnswer, so callers have one case to handle.
QCoro::Task<std::optional<QString>> SignatureScreen::askUrl(QString title, QString label) {
    const L l = L::of(this);
    QDialog *dialog = kitDialog(this, title, QStringLiteral("ormail-sig-url"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(10);
    auto *heading = new QLabel(title);
    heading->setProperty("ormailRole", QStringLiteral("titleMedium"));
    layout->addWidget(heading);
    auto *name = new QLabel(label);
    name->setProperty("ormailRole", QStringLiteral("bodySmall"));
    layout->addWidget(name);
    auto *field = new QLineEdit(QStringLiteral("https://"));
    field->setObjectName(QStringLiteral("ormail-sig-url-field"));
    field->setProperty("ormailRole", QStringLiteral("input"));
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->setMinimumWidth(320);
    layout->addWidget(field);
    const DialogButtons buttons = addDialogButtons(dialog, layout, l.t("cancel"), l.t("cp_link_ok"), QStringLiteral("ormail-sig-url"));
    // The text is copied here before accept(), from OK and from Return alike, so the answer does
    // not depend on the field still existing after the dialog has closed.
    auto typed = std::make_shared<QString>();
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, [dialog, field, typed] {
        *typed = field->text();
        dialog->accept();
    });
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog, field, typed] {
        *typed = field->text();
        dialog->accept();
    });
    field->setFocus();
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    co_return sigUrlAnswer(*typed);
}

QCoro::Task<void> SignatureScreen::save() {
    // A second click during a running save ends here, so one patch is not sent twice.
    if (saving_) co_return;
    QPointer<SignatureScreen> self(this);
    saving_ = true;
    rebuild();
    // Patch and text are taken before the first wait, so both describe the same moment; later
    // typing is not part of this save.
    const Json patch = state_.savePatch();
    const QString text = editor_->toPlainText();
    if (!api_) api_.emplace(AppState::I());
    // The copy lives in the coroutine, so the request does not use the page's member if the page
    // is closed meanwhile.
    MailApi api = *api_;
    try {
        // With no changes the request is skipped, but the rest still runs: the user is reloaded,
        // the toast shown and the page closed.
        if (!patch.empty()) {
            auto saving = api.saveSettings(patch);
            co_await std::move(saving);
        }
        auto reloading = AppState::I().refreshMe();
        co_await std::move(reloading);
        // Runs even when the page is gone, so other screens learn of the save; just the toast and
        // the closing need the page.
        AppState::I().bump();
        if (self) {
            toast(self, L::of(self).t("set_saved"));
            self->saving_ = false;
            self->closeWith(text);
        }
    } catch (...) {
        // A failed request leaves the page open with its texts, and the lines below bring the Save
        // button back for another try.
        if (self) toast(self, errText(self, std::current_exception()), {}, true);
    }
    // closeWith or the user may have removed the page by now, so members are not touched without
    // this check.
    if (!self) co_return;
    saving_ = false;
    rebuild();
}

} // namespace ormail_kit
