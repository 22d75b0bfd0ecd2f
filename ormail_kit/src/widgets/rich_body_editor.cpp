/*
 * Keeps a plain-text field and a RichBodyController in step and shows the controller's styles and
 * links as character formats. An edit runs through onContentsChange(), which patches docText_ and
 * notes where the edit lay, then onContentsChanged(), which hands text and cursor to the
 * controller and redraws the touched part with render(). A change the controller made itself
 * arrives in onControllerChanged(), which replaces differing text and redraws the whole body. The
 * flags rendering_, feeding_ and textPending_ stop one direction from setting off the other. The
 * toolbar acts on the same controller, and the link dialog yields text that linkAddressOf() turns
 * into an address.
 */
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace ormail_kit {

namespace {
constexpr QRgb kLinkFallback = 0xFF1A73E8;

// The toolbar's vertical rule, 1 wide and 20 high, in the tokens' line colour.
class Divider : public QWidget {
public:
    Divider() { setFixedSize(1, 20); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QTokens::of(this).line); }
};
} // namespace

RichBodyEditor::RichBodyEditor(RichBodyController *controller, QWidget *parent)
    : QTextEdit(parent), controller_(controller) {
    setAcceptRichText(false);
    connect(document(), &QTextDocument::contentsChange, this, &RichBodyEditor::onContentsChange);
    connect(document(), &QTextDocument::contentsChanged, this, &RichBodyEditor::onContentsChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichBodyEditor::onCursorChanged);
    connect(this, &QTextEdit::selectionChanged, this, &RichBodyEditor::onCursorChanged);
    connect(controller_, &RichBodyController::changed, this, &RichBodyEditor::onControllerChanged);
    // The signal tells of later changes; what the controller holds already has to be drawn here.
    onControllerChanged();
}

QString RichBodyEditor::documentText() const {
    // toRawText() keeps non-breaking spaces, which toPlainText() would turn into ordinary ones.
    // Both replacements swap one unit for one, so an index in the result is the same position in
    // the document.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// Sets the plain values too, because shows() compares whole formats: a property left out does not
// equal one set to its default, and plain text would be formatted again and again. A link is
// underlined even without kUnderline.
QTextCharFormat RichBodyEditor::formatOf(int flags, const QString &link) const {
    QTextCharFormat f;
    f.setFontWeight(flags & RichBodyController::kBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(flags & RichBodyController::kItalic);
    f.setFontUnderline((flags & RichBodyController::kUnderline) || !link.isEmpty());
    if (!link.isEmpty()) {
        QColor accent = QColor::fromRgba(kLinkFallback);
        try {
            const KitEnvironment &env = KitEnvironment::of(this);
            if (env.hasTokens()) accent = env.tokens().accent;
        } catch (const std::logic_error &) {
            // no kit around: the default link colour
        }
        f.setForeground(accent);
        f.setAnchor(true);
        f.setAnchorHref(link);
    } else {
        f.setForeground(palette().color(QPalette::Text));
        f.setAnchor(false);
        f.setAnchorHref(QString());
    }
    return f;
}

// Walks the fragments of the paragraphs that overlap the range and skips those outside it: for [5,
// 8) a fragment [0, 5) is passed over, [3, 7) is compared. Paragraph breaks belong to no fragment,
// so a range holding just a break counts as shown. A false answer costs one more setCharFormat()
// and does no harm.
bool RichBodyEditor::shows(int start, int end, const QTextCharFormat &format) const {
    // A paragraph of very many runs is not walked: the format is set again.
    constexpr int kMostFragments = 64;
    int walked = 0;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // The count starts at the paragraph's beginning, so fragments before `start` use it up
            // as well.
            if (++walked > kMostFragments) return false;
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end) continue;
            if (fragment.charFormat() != format) return false;
        }
    return true;
}

// Cuts the range into runs of equal flags and link id and sets the format of those that do not
// show it yet. With "ab" bold and "cd" plain, [0, 4) becomes [0, 2) and [2, 4). rendering_ is
// false on return, so a caller that needs it afterwards must raise it again.
void RichBodyEditor::render(int start, int end) {
    if (start >= end) return;
    rendering_ = true;
    QTextCursor c(document());
    bool editing = false;
    // The runs of the changed part only: typing costs the same in a long body.
    int i = start;
    while (i < end) {
        const int flags = controller_->_flagAt(i);
        const QString link = controller_->_linkAt(i);
        // Ids are compared in the loop below, so no address string is fetched per character.
        const int id = controller_->_linkIdAt(i);
        int j = i + 1;
        while (j < end && controller_->_flagAt(j) == flags && controller_->_linkIdAt(j) == id) ++j;
        const QTextCharFormat format = formatOf(flags, link);
        // A typed letter mostly comes in the format it needs: setting it
        // again would change the document, and lay it out, a second time.
        if (!shows(i, j, format)) {
            if (!editing) c.joinPreviousEditBlock();  // one undo step with the edit that caused it
            editing = true;
            c.setPosition(i);
            c.setPosition(j, QTextCursor::KeepAnchor);
            c.setCharFormat(format);
        }
        i = j;
    }
    // Closing the block makes the document emit its change signals, so rendering_ must still be
    // set here; otherwise the formats would be taken for an edit.
    if (editing) c.endEditBlock();
    rendering_ = false;
}

// May run several times before one contentsChanged, for instance when an edit block touches
// several places. Each report is applied to docText_ at once, so the positions of the next one fit
// the text it meets.
void RichBodyEditor::onContentsChange(int position, int removed, int added) {
    if (rendering_) return;
    textPending_ = true;
    // Grows to cover the reports so far: [5, 6) followed by [2, 4) gives [2, 6).
    qtChange_ = qtChange_.valid() ? RichRange{std::min(qtChange_.start, position), std::max(qtChange_.end, position + added)}
                                  : RichRange{position, position + added};
    // Only the reported part is read again, so a key costs the same in a long body.
    const int docLen = document()->characterCount() - 1;  // without the closing separator
    const int at = std::clamp(position, 0, int(docText_.size()));
    // Qt may count the closing separator, which docText_ does not hold. With "hello" stored, a
    // report of 6 removed at 0 is cut to 5; `come` is cut to the document's length in the same
    // way.
    const int gone = std::clamp(removed, 0, int(docText_.size()) - at);
    const int come = std::clamp(added, 0, std::max(0, docLen - at));
    QTextCursor c(document());
    c.setPosition(at);
    c.setPosition(at + come, QTextCursor::KeepAnchor);
    QString part = c.selectedText();
    part.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    part.replace(QChar::LineSeparator, QLatin1Char('\n'));
    applyEdit(at, gone, part);
    // Only the lengths are compared, which is cheap. If 10 units lose 1 and gain 3, docText_ has
    // 12; a document of 11 then shows that the report was off.
    if (docText_.size() != docLen) {
        docText_ = documentText();  // a report that does not add up: read it all
        forgetSpare();
        // The increment below makes this 3, so no hint is stored now or handed over later.
        reports_ = 2;
    }
    // One report is where the edit lies; after several the model compares it all.
    if (++reports_ == 1) hint_ = {at, gone, come};
}

// Keeps the rule that spare_ with sinceSpare_ replayed in order equals docText_. Say the
// controller shares T1 and has let go of T0, which spare_ holds with edit e1 noted: replaying e1
// makes the spare T1, the swap makes it docText_, and the new edit is done there in place. The old
// docText_ becomes the spare for the next key.
void RichBodyEditor::applyEdit(int at, int gone, const QString &part) {
    // Beyond this many noted edits, one copy of the text is made instead of the replay.
    constexpr size_t kMostReplayed = 16;
    if (!docText_.isDetached()) {
        // The controller holds this text: editing it would copy it whole.
        if (spareValid_ && spare_.isDetached() && sinceSpare_.size() <= kMostReplayed) {
            for (const Edit &e : sinceSpare_) spare_.replace(e.at, e.gone, e.part);
            std::swap(docText_, spare_);
        } else {
            spare_ = docText_;  // free again once the controller takes the next text
        }
        sinceSpare_.clear();
        spareValid_ = true;
    }
    // Done after the swap, and noted after it too, so that the spare lacks exactly this edit.
    docText_.replace(at, gone, part);
    sinceSpare_.push_back({at, gone, part});
}

// Needed whenever docText_ is replaced as a whole: the noted edits then no longer lead from spare_
// to it, and a later replay would produce a wrong text.
void RichBodyEditor::forgetSpare() {
    spare_.clear();
    sinceSpare_.clear();
    spareValid_ = false;
}

// Comes after the contentsChange reports of an edit, when docText_ is complete. feeding_ covers
// the calls into the controller, so its changed signal does not come back through
// onControllerChanged() and redraw the whole body.
void RichBodyEditor::onContentsChanged() {
    if (rendering_) return;
    textPending_ = false;
    const QString now = docText_;
    const QTextCursor cursor = textCursor();
    feeding_ = true;
    // Must precede setValue(), which it describes. Typing one letter at 5 gives the hint 5, 0, 1.
    if (reports_ == 1) controller_->setEditHint(hint_.position, hint_.removed, hint_.added);
    reports_ = 0;
    controller_->setValue(now, {cursor.anchor(), cursor.position()});
    feeding_ = false;
    // The model's changed part and the document's may differ where the edit
    // meets equal characters: both are drawn from the model.
    RichRange changed = controller_->lastChange();
    // If an "a" typed before "aa" is [0, 1) to the document and [2, 3) to the model, [0, 3) is
    // drawn.
    if (qtChange_.valid()) changed = changed.valid() ? RichRange{std::min(changed.start, qtChange_.start), std::max(changed.end, qtChange_.end)}
                                                    : qtChange_;
    qtChange_ = {};
    // The range can reach past the text, as the document's count may include the closing
    // separator.
    if (changed.valid()) render(changed.start, std::min(changed.end, int(now.size())));
}

void RichBodyEditor::onCursorChanged() {
    // While an edit is on its way, its contentsChanged brings the cursor too.
    if (rendering_ || feeding_ || textPending_) return;
    const QTextCursor cursor = textCursor();
    const RichSelection sel{cursor.anchor(), cursor.position()};
    // One move of the cursor can raise both connected signals; an unchanged selection is not sent
    // twice.
    if (sel == controller_->selection()) return;
    feeding_ = true;
    controller_->setSelection(sel);
    feeding_ = false;
}

// The order matters: text first, then formats over it, then the selection, because inserting text
// moves the cursor. If the text is equal, as after a style toggle, the document's text is left
// alone and just the runs that look different are set.
void RichBodyEditor::onControllerChanged() {
    if (feeding_) return;
    // A change the controller made itself (toolbar, HTML, a new body).
    rendering_ = true;
    if (docText_ != controller_->text()) {
        QTextCursor all(document());
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        all.insertText(controller_->text(), formatOf(0, QString()));
        all.endEditBlock();
    }
    // onContentsChange() was held off by rendering_, so docText_ has to be brought up to date by
    // hand.
    docText_ = controller_->text();
    forgetSpare();
    rendering_ = false;
    render(0, int(controller_->text().size()));
    const RichSelection sel = controller_->selection();
    if (sel.valid()) {
        // render() has lowered the flag; without it setTextCursor() would send this selection back
        // to the controller.
        rendering_ = true;
        QTextCursor c(document());
        const int len = int(controller_->text().size());
        // QTextCursor refuses a position past the end, hence the limit. Setting base first and
        // extent second keeps the direction: base 8 and extent 3 leave the caret at 3.
        c.setPosition(std::min(sel.base, len));
        c.setPosition(std::min(sel.extent, len), QTextCursor::KeepAnchor);
        setTextCursor(c);
        rendering_ = false;
    }
}

FmtBtn::FmtBtn(QString label, QString tooltip, std::optional<QString> icon, std::function<void()> action, Look look,
               QWidget *parent)
    : QWidget(parent), label_(std::move(label)), icon_(std::move(icon)), action_(std::move(action)), look_(look) {
    setFixedSize(34, 30);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    if (icon_) {
        auto *drawn = new QIcon(*icon_, 15, {}, this);
        // The icon covers the middle of the button and would otherwise take the clicks meant for
        // mouseReleaseEvent().
        drawn->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centred in whole pixels: (34 - 15) / 2 = 9 across and (30 - 15) / 2 = 7 down.
        drawn->move((width() - 15) / 2, (height() - 15) / 2);
    }
}

void FmtBtn::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // The icon is a child that paints itself, so it is recoloured here; a text label gets its
    // colour in paintEvent().
    if (icon_)
        if (auto *drawn = findChild<QIcon *>()) drawn->setColor(active_ ? std::optional(QTokens::of(this).accent) : std::nullopt);
    update();
}

void FmtBtn::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (active_) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentWeak);
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    if (icon_) return;
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(look_.bold ? QFont::Bold : QFont::DemiBold);
    f.setItalic(look_.italic);
    f.setUnderline(look_.underline);
    p.setFont(f);
    p.setPen(active_ ? t.accent : t.muted);
    p.drawText(rect(), Qt::AlignCenter, label_);
}

// Acts on release: Qt sends it to the widget that was pressed even when the pointer has left, so
// dragging off the button cancels the click.
void FmtBtn::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
}

RichBodyToolbar::RichBodyToolbar(RichBodyController *controller, std::function<void()> onLink, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("ormail-compose-toolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(2);
    const auto add = [&](const char *name, QString label, std::optional<QString> icon, std::function<void()> action,
                         FmtBtn::Look look = {}) {
        auto *b = new FmtBtn(std::move(label), QString(), std::move(icon), std::move(action), look);
        b->setObjectName(QStringLiteral("ormail-compose-fmt-") + QLatin1String(name));
        row->addWidget(b);
        // The order of the add() calls is the order setTooltips() relies on.
        all_.push_back(b);
        return b;
    };
    bold_ = add("bold", QStringLiteral("B"), {}, [this] { controller_->toggle(RichBodyController::kBold); }, {true, false, false});
    italic_ = add("italic", QStringLiteral("I"), {}, [this] { controller_->toggle(RichBodyController::kItalic); }, {false, true, false});
    underline_ = add("underline", QStringLiteral("U"), {}, [this] { controller_->toggle(RichBodyController::kUnderline); },
                     {false, false, true});
    auto *divider = new Divider;
    row->addSpacing(4);
    row->addWidget(divider);
    row->addSpacing(4);
    add("ul", QStringLiteral("•≡"), {}, [this] { controller_->toggleList(false); });
    add("ol", QStringLiteral("1."), {}, [this] { controller_->toggleList(true); });
    add("link", QString(), QStringLiteral("external"), [onLink = std::move(onLink)] {
        if (onLink) onLink();
    });
    add("clear", QStringLiteral("T×"), {}, [this] { controller_->clearFormat(); });
    row->addStretch(1);
    connect(controller_, &RichBodyController::changed, this, &RichBodyToolbar::refresh);
    refresh();
}

// Matches texts to buttons by index: all_[3] is "ul" and gets tips.bulleted. A button added to the
// row needs its text at the same place here, since the loop runs over all_.
void RichBodyToolbar::setTooltips(const Tooltips &tips) {
    const QString texts[] = {tips.bold, tips.italic, tips.underline, tips.bulleted, tips.numbered, tips.link, tips.clear};
    for (size_t i = 0; i < all_.size(); ++i) all_[i]->setToolTip(texts[i]);
}

void RichBodyToolbar::refresh() {
    const int style = controller_->styleAtCursor();
    bold_->setActive(style & RichBodyController::kBold);
    italic_->setActive(style & RichBodyController::kItalic);
    underline_->setActive(style & RichBodyController::kUnderline);
}

// Takes the end of the object name, such as "ul"; nullptr if no button has it.
FmtBtn *RichBodyToolbar::button(const QString &name) const {
    return findChild<FmtBtn *>(QStringLiteral("ormail-compose-fmt-") + name);
}

std::optional<QString> linkAddressOf(const std::optional<QString> &answer) {
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    const QString url = answer.value_or(QString()).trimmed();
    // A cancelled dialog's nullopt has become empty text above, and blanks are trimmed away, so
    // both end here as no address.
    if (url.isEmpty() || url == QLatin1String("https://")) return std::nullopt;
    if (!scheme.match(url).hasMatch()) return QStringLiteral("https://") + url;
    return url;
}

// Suspends until the dialog closes. `texts` is taken by value so that the coroutine owns it, and a
// null `context` gets the ink of the kit's brand.
QCoro::Task<std::optional<QString>> askLinkAddress(QWidget *context, LinkDialogTexts texts) {
    QDialog *dialog = kitDialog(context, texts.title, QStringLiteral("ormail-link-dialog"));
    const QString ink = cssColor(context ? QTokens::of(context).ink : QTokens::forBrand(kitThemeBrand(), false).ink);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    auto *head = new QLabel(texts.title);
    head->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(ink));
    column->addWidget(head);
    auto *label = new QLabel(texts.label);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ink));
    column->addWidget(label);
    auto *field = new QLineEdit(QStringLiteral("https://"));
    field->setObjectName(QStringLiteral("ormail-link-dialog-field"));
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    field->setMinimumWidth(320);
    column->addWidget(field);
    const DialogButtons buttons = addDialogButtons(dialog, column, texts.cancel, texts.ok, QStringLiteral("ormail-link-dialog"));
    // The text is taken before the dialog closes: it deletes itself once closed.
    auto answer = std::make_shared<QString>();
    const auto submit = [answer, field, dialog] {
        *answer = field->text();
        dialog->accept();
    };
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);
    field->setFocus();
    field->end(false);
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    // Returned as typed; linkAddressOf() does the trimming and the prefix.
    co_return *answer;
}

} // namespace ormail_kit
