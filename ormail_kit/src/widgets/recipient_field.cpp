/*
 * Turns typed, pasted or stored address text into a list of recipients shown as chips, and offers
 * matching contacts during typing. The controller owns the list and the uncommitted text; the
 * field mirrors both through its signals and writes edits, picks and removals back. Text is first
 * split at separators outside quotes, then each part is parsed. Typing starts a delayed search
 * whose answer fills a popup; the popup takes no focus, so the input receives the keys and the
 * field moves the highlight itself. The controller can be destroyed before the field, which then
 * ignores further input.
 */
#include "ormail_kit/src/widgets/recipient_field.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/task.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

// ---- Recipient and the header texts

namespace {

constexpr QRgb kRcptErrorRed = 0xFFD93025;
constexpr int kRcptSpacing = 6;
// Chips, the input and the smallest line of the flow share this height, which is what keeps them
// aligned.
constexpr int kRcptItemHeight = 30;
constexpr int kRcptChipMaxWidth = 230;
// When less than this is left on a line, the input wraps to the next one.
constexpr int kRcptInputMinWidth = 120;
// Used both by the delegate's size hint and by placeMenu(), which multiplies it by the number of
// rows.
constexpr int kRcptRowHeight = 52;

// This category holds tabs, carriage returns and line feeds. Format characters such as the
// zero-width joiner belong to another one and stay in names.
bool rcptIsControl(QChar c) { return c.category() == QChar::Other_Control; }

bool rcptHasControl(const QString &text) { return std::any_of(text.begin(), text.end(), rcptIsControl); }

// A name from a message, a contact or the keyboard: line breaks, tabs and
// other control characters would break the header line, so each run of them
// becomes one space.
QString rcptPlainName(const QString &name) {
    // A name without control characters comes back untouched, outer spaces included, which is why
    // parse() trims the result again.
    if (!rcptHasControl(name)) return name;
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // "Ann", a line break, a tab and "Lee" become "Ann Lee". A space already in front of the
        // run is not doubled.
        if (!rcptIsControl(c)) out += c;
        else if (!out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
    }
    return out.trimmed();
}

// The comma would split the header in addHeader(), and the quote and angle brackets have a meaning
// in parse().
bool rcptNameNeedsQuotes(const QString &name) {
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>');
    });
}

QString rcptQuotedName(const QString &name) {
    QString out = QStringLiteral("\"");
    for (const QChar c : name) {
        // The backslash is escaped as well as the quote; otherwise a name ending in a backslash
        // would escape the closing quote.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString rcptUnescapedName(const QString &quoted) {
    QString out;
    out.reserve(quoted.size());
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        // Reverses rcptQuotedName() by keeping the second character of each pair. A single
        // backslash at the very end has nothing to escape and is kept.
        if (quoted[i] == QLatin1Char('\\') && i + 1 < quoted.size()) ++i;
        out += quoted[i];
    }
    return out;
}

// The separators of the typed text: "," and ";" outside quotes.
const QString kRcptSeparators = QStringLiteral(",;");

} // namespace

QString Recipient::header() const {
    const QString shown = rcptPlainName(name);
    // Without a name the bare address is written, with no angle brackets.
    if (shown.isEmpty()) return email;
    return (rcptNameNeedsQuotes(shown) ? rcptQuotedName(shown) : shown) + QStringLiteral(" <") + email + QLatin1Char('>');
}

// Tries three forms in turn: a quoted name with the address in angle brackets, a plain name with
// the same, and finally any text holding an "@". The last form only drops stray angle brackets, so
// a result is not yet proof of a well-formed address; callers that need that also ask
// looksLikeEmail().
std::optional<Recipient> Recipient::parse(const QString &text) {
    // The name group takes either an ordinary character or a backslash with whatever follows it,
    // so an escaped quote does not end the name and a "<" inside the quotes is part of it.
    static const QRegularExpression quoted(QStringLiteral(R"re(^"((?:[^"\\]|\\.)*)"\s*<([^>]+)>\z)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // The name may be empty, so an address standing alone in angle brackets matches too.
    static const QRegularExpression plain(QStringLiteral(R"re(^"?([^"<]*?)"?\s*<([^>]+)>\z)re"));
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    std::optional<Recipient> r;
    if (const auto m = quoted.match(t); m.hasMatch())
        r = Recipient{m.captured(2).trimmed(), rcptPlainName(rcptUnescapedName(m.captured(1))).trimmed(), false};
    else if (const auto m = plain.match(t); m.hasMatch())
        r = Recipient{m.captured(2).trimmed(), rcptPlainName(m.captured(1)).trimmed(), false};
    else if (t.contains(QLatin1Char('@')))
        r = Recipient{QString(t).remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed(), QString(), false};
    // A control character in a name becomes a space, but in an address that would change whom it
    // reaches, so the whole recipient is refused.
    if (r && rcptHasControl(r->email)) return std::nullopt;
    return r;
}

// Hashed containers need equal recipients to give equal hashes, so key() has to stay in step with
// the equality operator.
size_t qHash(const Recipient &recipient, size_t seed) { return qHash(recipient.key(), seed); }

// Checks only the outline: one "@", no white space, and a domain with a dot that has something on
// both sides. A domain such as "localhost" fails. The Unicode option makes the white space test
// cover characters such as the no-break space.
bool looksLikeEmail(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s.]+\.[^@\s]+\z)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text.trimmed()).hasMatch();
}

namespace {

// The parts between separators outside quotes. A quote that never closes is
// an ordinary character: the part it opened is cut at every separator.
QStringList splitQuoted(const QString &text, const QString &separators) {
    QStringList parts;
    QString part;
    // Where the current part begins in the raw text, kept for the second pass below.
    qsizetype partStart = 0;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash carries the next character along unexamined, so an escaped
        // quote does not close the name. Both characters stay in the part, because parse() removes
        // the escapes later. Outside quotes a backslash is ordinary.
        if (inQuotes && c == QLatin1Char('\\') && i + 1 < text.size()) {
            part += c;
            part += text[++i];
            continue;
        }
        if (c == QLatin1Char('"')) inQuotes = !inQuotes;
        if (!inQuotes && separators.contains(c)) {
            parts << part;
            part.clear();
            partStart = i + 1;
            continue;
        }
        part += c;
    }
    // The last part is added even when empty, so empty text gives one empty part and a trailing
    // separator gives an extra one. Callers have to expect empty parts.
    if (!inQuotes) {
        parts << part;
        return parts;
    }
    // Only the part with the open quote is read again; those before it stand. For x, "Lee, Ann
    // without a closing quote the first pass keeps x, and this one cuts the rest into "Lee and
    // Ann, with their leading spaces.
    part.clear();
    for (const QChar c : QStringView(text).mid(partStart)) {
        if (separators.contains(c)) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// A separator outside quotes, while a quote still open holds what follows it (a name being typed).
bool hasSeparatorOutsideQuotes(const QString &text) {
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The loop's own increment then passes the escaped character. This has to agree with
        // splitQuoted() on what counts as quoted.
        if (inQuotes && c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('"')) inQuotes = !inQuotes;
        else if (!inQuotes && kRcptSeparators.contains(c)) return true;
    }
    return false;
}

} // namespace

QStringList splitOutsideQuotes(const QString &text, const QString &separators) { return splitQuoted(text, separators); }

// ---- RecipientController

RecipientController::RecipientController(const QString &header, QObject *parent) : QObject(parent) { addHeader(header); }

// Unchanged text sends no signal, so the field and the controller can pass the text to each other
// without going round in circles.
void RecipientController::setInput(const QString &text) {
    if (text == input_) return;
    input_ = text;
    emit inputChanged(input_);
}

// True means the recipient was appended. One equal to an entry already in the list is dropped, and
// the earlier entry keeps its place. Callers adding several pass silent and send changed() once
// themselves.
bool RecipientController::add(const Recipient &recipient, bool silent) {
    if (recipient.email.isEmpty() || rcptHasControl(recipient.email)) return false;
    if (std::find(recipients_.begin(), recipients_.end(), recipient) != recipients_.end()) return false;
    recipients_.push_back(recipient);
    if (!silent) emit changed();
    return true;
}

// Cuts at commas only, not at semicolons as for typed text. Parts that do not parse are skipped
// without notice, and looksLikeEmail() is not asked here.
void RecipientController::addHeader(const QString &header) {
    bool added = false;
    for (const QString &part : splitOutsideQuotes(header, QStringLiteral(","))) {
        const std::optional<Recipient> r = Recipient::parse(part);
        if (r && add(*r, true)) added = true;
    }
    if (added) emit changed();
}

// Moves every well-formed address from the typed text to the list, leaves the rest in the input,
// and returns that rest. If two of three parts are refused, the input afterwards holds those two
// joined by ", ".
QStringList RecipientController::commitPending() {
    const QString typed = input_.trimmed();
    if (typed.isEmpty()) return {};
    QStringList rejected;
    bool added = false;
    for (const QString &raw : splitOutsideQuotes(typed, kRcptSeparators)) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        const std::optional<Recipient> r = Recipient::parse(part);
        if (!r || !looksLikeEmail(r->email)) {
            rejected << part;
            continue;
        }
        // A duplicate is neither added nor rejected, so it simply disappears from the input.
        if (add(*r, true)) added = true;
    }
    // The input is updated before changed() goes out, so its listeners already see the remaining
    // text.
    setInput(rejected.join(QStringLiteral(", ")));
    if (added) emit changed();
    return rejected;
}

void RecipientController::removeLast() {
    if (recipients_.empty()) return;
    recipients_.pop_back();
    emit changed();
}

void RecipientController::removeAt(int index) {
    // The index comes from a chip whose removal is queued, so the list may have become shorter in
    // the meantime.
    if (index < 0 || index >= int(recipients_.size())) return;
    recipients_.erase(recipients_.begin() + index);
    emit changed();
}

// The separator is one addHeader() cuts at; the space after it is trimmed by parse().
QString RecipientController::header() const {
    QStringList parts;
    for (const Recipient &r : recipients_) parts << r.header();
    return parts.join(QStringLiteral(", "));
}

// The typed text is appended exactly as it stands apart from trimming, without parsing or
// committing it, so an unfinished address is not lost.
QString RecipientController::headerWithPending() const {
    const QString typed = input_.trimmed();
    if (typed.isEmpty()) return header();
    if (!recipients_.empty()) return header() + QStringLiteral(", ") + typed;
    return typed;
}

bool RecipientController::isEmpty() const { return recipients_.empty() && input_.trimmed().isEmpty(); }

// Uses the same split and the same tests as commitPending(), so true means that a commit would
// reject nothing. Empty text, or separators alone, gives false.
bool RecipientController::textIsEmail() const {
    bool any = false;
    for (const QString &raw : splitOutsideQuotes(input_.trimmed(), kRcptSeparators)) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) continue;
        const std::optional<Recipient> r = Recipient::parse(part);
        if (!r || !looksLikeEmail(r->email)) return false;
        any = true;
    }
    return any;
}

// ---- RecipientInput

RecipientInput::RecipientInput(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("ormail-rcpt-input"));
    setFrame(false);
    setFixedHeight(kRcptItemHeight);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

// The width follows the text, or the placeholder while there is none, plus 16 pixels of slack.
// arrange() reads it, so the input grows as the user types.
QSize RecipientInput::sizeHint() const {
    const QString shown = text().isEmpty() ? placeholderText() : text();
    return {fontMetrics().horizontalAdvance(shown) + 16, kRcptItemHeight};
}

QSize RecipientInput::minimumSizeHint() const { return {kRcptInputMinWidth, kRcptItemHeight}; }

// A key the field has handled is accepted and stops here; the others take the line edit's normal
// way.
bool RecipientInput::event(QEvent *event) {
    // Tab reaches the field before the focus moves on.
    if (event->type() == QEvent::KeyPress && onKey && onKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void RecipientInput::inputMethodEvent(QInputMethodEvent *event) {
    QLineEdit::inputMethodEvent(event);
    // True while an input method holds unfinished text. The field leaves keys alone during that
    // time, so an Enter that confirms a composition does not commit an address.
    composing_ = !event->preeditString().isEmpty();
}

void RecipientInput::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // Another window or a popup taking over is not the user leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (onFocusLost) onFocusLost();
}

// ---- the chip

namespace {

// The layout places just the avatar and the remove button. The label is painted by hand in the gap
// between them, so that it can be shortened, and the margins here and in paintEvent() have to
// agree.
class RcptChip : public QWidget {
public:
    RcptChip(const Recipient &r, bool removable, std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent), label_(r.label()) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(3, 3, removable ? 4 : 10, 3);
        row->setSpacing(6);
        row->addWidget(new QAvatar(r.label(), r.hasAvatar ? r.email : QString(), 24, {}, {}, true));
        row->addStretch(1);
        if (removable) {
            auto *remove = new QIconButton(QStringLiteral("x"), std::move(onRemove), {}, 12, 20);
            remove->setObjectName(QStringLiteral("ormail-rcpt-remove"));
            row->addWidget(remove);
        }
        removable_ = removable;
        setFixedHeight(kRcptItemHeight);
        // The label may be cut, so the tooltip carries the full name and address.
        setToolTip(r.name.isEmpty() ? r.email : r.name + QStringLiteral(" <") + r.email + QLatin1Char('>'));
        // Left margin, avatar, gap, text, gap, then the button with its margin or a plain margin.
        // A removable chip with 100 pixels of text is 163 wide; at the cap of 230 its text is left
        // with 169.
        const int full = 3 + 24 + 6 + textWidth() + 6 + (removable ? 20 + 4 : 4);
        setFixedWidth(std::min(kRcptChipMaxWidth, full));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentWeak);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(t.accentInk);
        p.setFont(labelFont());
        const int left = 3 + 24 + 6;
        const int right = removable_ ? 20 + 4 + 4 : 10;
        const QRect box(left, 0, std::max(0, width() - left - right), height());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(label_, Qt::ElideRight, box.width()));
    }

private:
    QFont labelFont() const { return kitFont(font(), 13, 500); }
    int textWidth() const { return QFontMetrics(labelFont()).horizontalAdvance(label_); }

    QString label_;
    bool removable_ = false;
};

} // namespace

// ---- the suggestion menu

class AcMenu : public QFrame {
public:
    // A flat list over a plain vector. The delegate and the click handler read contacts from rows
    // directly, by row number.
    class Model : public QAbstractListModel {
    public:
        int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
        QVariant data(const QModelIndex &index, int role) const override {
            if (!index.isValid() || index.row() >= int(rows.size())) return {};
            const Contact &c = rows[size_t(index.row())];
            if (role == Qt::DisplayRole) return c.shown();
            if (role == Qt::ToolTipRole) return c.email;
            return {};
        }
        void set(std::vector<Contact> list) {
            // The reset makes the view drop every index into the old rows before they are
            // replaced.
            beginResetModel();
            rows = std::move(list);
            endResetModel();
        }
        std::vector<Contact> rows;
    };

    // The view's own selection is switched off, so the highlighted row is taken from the field at
    // each paint. Moving the highlight therefore needs a repaint and no model change.
    class Delegate : public QStyledItemDelegate {
    public:
        explicit Delegate(AcMenu *menu) : QStyledItemDelegate(menu), menu_(menu) {}
        QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, kRcptRowHeight}; }
        void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
            const Contact &c = menu_->model.rows[size_t(index.row())];
            const QTokens &t = QTokens::of(menu_);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            const QRect r = option.rect;
            if (index.row() == menu_->field->highlight()) p->fillRect(r, t.soft);
            // A contact without a name shows its address on both lines.
            const QString name = c.name.isEmpty() ? c.email : c.name;
            const QRectF disc(r.left() + 12, r.top() + (r.height() - 30) / 2.0, 30, 30);
            const QFont base = menu_->font();
            paintAvatar(*p, disc, name, avatarLook(name, c.email), t, kitFont(base, 30 * 0.39, 600), {}, {},
                        menu_->photos.value(c.email.toLower()), menu_->devicePixelRatioF());
            const int left = int(disc.right()) + 12;
            const int width = std::max(0, r.right() - left - 12);
            const QFont nameFont = kitFont(base, 13.5, 600);
            const QFont mailFont = kitFont(base, 12, 400);
            p->setFont(nameFont);
            p->setPen(t.ink);
            const QFontMetrics nm(nameFont), mm(mailFont);
            // Centres the two lines with a gap of 2: for heights of 18 and 15 the block starts (52
            // - 35) / 2 = 8 below the row's top.
            const int top = r.top() + (r.height() - nm.height() - mm.height() - 2) / 2;
            p->drawText(QRect(left, top, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        nm.elidedText(name, Qt::ElideRight, width));
            p->setFont(mailFont);
            p->setPen(t.muted);
            p->drawText(QRect(left, top + nm.height() + 2, width, mm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        mm.elidedText(c.email, Qt::ElideRight, width));
            p->restore();
        }

    private:
        AcMenu *menu_;
    };

    // The flags and the attribute below keep the popup from activating or taking focus when shown.
    // Otherwise opening it would end the typing it is meant to help.
    explicit AcMenu(RecipientField *owner)
        : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), field(owner) {
        setObjectName(QStringLiteral("ormail-rcpt-menu"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(1, 1, 1, 1);
        list = new QListView;
        list->setObjectName(QStringLiteral("ormail-rcpt-list"));
        list->setFocusPolicy(Qt::NoFocus);
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        // Holds only as long as the delegate gives each row the same height.
        list->setUniformItemSizes(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setModel(&model);
        list->setItemDelegate(new Delegate(this));
        list->viewport()->setCursor(Qt::PointingHandCursor);
        column->addWidget(list);
        QObject::connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
            if (index.isValid() && index.row() < int(model.rows.size())) field->pick(model.rows[size_t(index.row())]);
        });
    }

    void setRows(std::vector<Contact> rows) {
        // Runs before the rows are moved into the model. fetchPhoto() enters its key before it
        // first waits, so an address that appears twice is asked for once.
        for (const Contact &c : rows)
            if (c.hasAvatar && !photos.contains(c.email.toLower())) framework::detach(fetchPhoto(this, c.email.toLower()),
                                                                                     QStringLiteral("mail avatar"));
        model.set(std::move(rows));
    }

    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.fillRect(rect(), t.card);
        p.setPen(t.lineStrong);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // Static, with a guarded pointer, because the menu can be destroyed during the wait; self has
    // to be tested after it before anything is touched.
    static QCoro::Task<void> fetchPhoto(QPointer<AcMenu> self, QString key) {
        self->photos.insert(key, QImage());  // asked once per menu
        QImage image;
        try {
            // The disc's 30 logical pixels become device pixels: 60 at a ratio of 2, 38 at 1.25.
            image = co_await AuthImage::load(QStringLiteral("avatar/by-email"), Json{{"email", key.toStdString()}},
                                             int(std::lround(30 * self->devicePixelRatioF())));
        } catch (const std::exception &) {
            co_return;  // the initials stay
        }
        // An empty answer leaves the empty entry from above in place, so this menu does not ask
        // for the address again.
        if (!self || image.isNull()) co_return;
        self->photos.insert(key, std::move(image));
        self->list->viewport()->update();
    }

    RecipientField *field;
    Model model;
    QListView *list = nullptr;
    QHash<QString, QImage> photos;
};

// ---- RecipientField

RecipientField::RecipientField(RecipientController *controller, Options options, QWidget *parent)
    : QWidget(parent), controller_(controller), options_(std::move(options)) {
    setObjectName(QStringLiteral("ormail-rcpt-field"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The default search asks the mail service for contacts; search() goes through this function
    // and not to the service directly.
    searchFn_ = [](QString q) { return MailApi(AppState::I()).contacts(std::move(q)); };
    input_ = new RecipientInput(this);
    input_->setPlaceholderText(options_.hint);
    input_->setEnabled(options_.enabled);
    input_->setText(controller_->input());
    // The input hands its keys to the field first; a true result means the line edit does not see
    // them.
    input_->onKey = [this](QKeyEvent *e) { return onKey(e); };
    input_->onFocusLost = [this] { onFocusLost(); };
    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("ormail-rcpt-error"));
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->hide();
    for (QWidget *w : options_.trailing) w->setParent(this);
    // textEdited comes from the user's edits and not from setText(), so text set by the controller
    // starts no search.
    connect(input_, &QLineEdit::textEdited, this, &RecipientField::onEdited);
    // Enter in an empty input: the line's own "editing complete" action.
    connect(input_, &QLineEdit::returnPressed, this, [this] {
        if (!input_->composing()) accept();
    });
    connect(controller_, &RecipientController::changed, this, &RecipientField::rebuildChips);
    connect(controller_, &RecipientController::inputChanged, this, [this](const QString &text) {
        // setText() would move the cursor to the end, so it is skipped while the user types and
        // both texts are already equal.
        if (input_->text() != text) input_->setText(text);
        layoutItems();
    });
    // Each slot that can run later tests this pointer, so the field may outlive its controller.
    connect(controller_, &QObject::destroyed, this, [this] { controller_ = nullptr; });
    debounce_.setCallback([this] { framework::detach(search(debounceQuery_), QStringLiteral("mail contact search")); });
    rebuildChips();
}

RecipientField::~RecipientField() {
    // The timer's callback holds this field and must not run once it is gone.
    debounce_.stop();
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

bool RecipientField::menuShown() const { return menu_ && menu_->isVisible(); }
QWidget *RecipientField::menu() const { return menu_; }

void RecipientField::applyLook() {
    // The look is applied once, at the first show.
    if (styled_) return;
    styled_ = true;
    const QTokens &t = QTokens::of(this);
    QPalette pal = input_->palette();
    pal.setColor(QPalette::Text, t.ink);
    pal.setColor(QPalette::PlaceholderText, t.muted);
    pal.setColor(QPalette::Base, Qt::transparent);
    input_->setPalette(pal);
    input_->setFont(kitFont(input_->font(), 15, 400));
    // Size and padding in its own sheet too: a host's sheet may pad and size
    // every field, which would leave the 30 px line no room for its text.
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; padding: 0;"
                                         " font-size: 15px; font-weight: 400; }")
                              .arg(cssColor(t.ink)));
    errorLine_->setFont(kitFont(errorLine_->font(), 11.5, 400));
    QPalette epal = errorLine_->palette();
    epal.setColor(QPalette::WindowText, QColor::fromRgba(kRcptErrorRed));
    errorLine_->setPalette(epal);
    errorLine_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(kRcptErrorRed))));
    // The new font changes the size hints, so the flow has to be computed again.
    layoutItems();
}

// Every chip is made anew on each change, because its object name and its remove action both carry
// its index in the list.
void RecipientField::rebuildChips() {
    if (!controller_) return;
    // Deletion waits for the event loop, so a chip that is still handling an event is not
    // destroyed under it.
    for (QWidget *chip : chips_) chip->deleteLater();
    chips_.clear();
    const auto &list = controller_->recipients();
    for (int i = 0; i < int(list.size()); ++i) {
        QPointer<RecipientField> self(this);
        // The remove button goes with its chip: the removal runs after its click has ended.
        auto remove = [self, i] {
            QMetaObject::invokeMethod(
                self,
                [self, i] {
                    if (!self || !self->controller_) return;
                    self->controller_->removeAt(i);
                    // removeAt() only makes the controller's signal rebuild the chips; telling the
                    // host is a separate step.
                    self->changedNow();
                },
                Qt::QueuedConnection);
        };
        auto *chip = new RcptChip(list[size_t(i)], options_.enabled, remove, this);
        chip->setObjectName(QStringLiteral("ormail-rcpt-chip-%1").arg(i));
        // A child created after its parent is visible stays hidden until it is shown explicitly.
        chip->show();
        chips_.push_back(chip);
    }
    layoutItems();
}

// Lays chips, input and trailing widgets out from left to right with wrapping, and returns the
// height. With apply false it only measures, so measuring and placing cannot disagree. A width of
// 0 means one endless line. At width 300, two chips of 120 fit on the first line, an input of 120
// goes to y = 36, and the result is 66.
int RecipientField::arrange(int width, bool apply) const {
    const bool bounded = width > 0;
    int x = 0, y = 0, lineHeight = 0;
    auto place = [&](QWidget *w, QSize size) {
        // An item at the start of a line is placed there even when it is too wide, since wrapping
        // would only leave an empty line.
        if (bounded && x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + kRcptSpacing;
            lineHeight = 0;
        }
        if (apply) w->setGeometry(x, y + std::max(0, (kRcptItemHeight - size.height()) / 2), size.width(), size.height());
        x += size.width() + kRcptSpacing;
        lineHeight = std::max(lineHeight, std::max(size.height(), kRcptItemHeight));
    };
    for (QWidget *chip : chips_) place(chip, chip->size());
    int inputWidth = std::max(kRcptInputMinWidth, input_->sizeHint().width());
    // Long text, or a field narrower than the minimum, would otherwise push the input past the
    // right edge, where it scrolls its text instead.
    if (bounded) inputWidth = std::min(inputWidth, width);
    place(input_, {inputWidth, kRcptItemHeight});
    for (QWidget *w : options_.trailing)
        if (!w->isHidden()) place(w, w->sizeHint());
    return y + lineHeight;
}

int RecipientField::flowHeight() const { return arrange(width(), false) + 6; }

// Adds 6 pixels under the flow, 1 for the bottom line and, with an error, a gap of 4 and the error
// text. A single line of items gives 37, which is also the minimum size hint.
int RecipientField::heightForWidth(int width) const {
    int h = arrange(width, false) + 6 + 1;
    if (!error_.isEmpty()) h += 4 + errorLine_->sizeHint().height();
    return h;
}

// Before the first layout there may be no width yet, and 400 stands in for it.
QSize RecipientField::sizeHint() const { return {400, heightForWidth(width() > 0 ? width() : 400)}; }
QSize RecipientField::minimumSizeHint() const { return {kRcptInputMinWidth, kRcptItemHeight + 7}; }

void RecipientField::layoutItems() {
    const int flow = arrange(width(), true) + 6;
    if (!error_.isEmpty()) {
        errorLine_->setGeometry(0, flow + 1 + 4, width(), errorLine_->sizeHint().height());
        errorLine_->show();
    } else {
        errorLine_->hide();
    }
    const int wanted = heightForWidth(width());
    // Changing the height causes a resize event, which calls this method again. The second pass
    // finds the wanted height already set, and the recursion ends.
    if (height() != wanted) setFixedHeight(wanted);
    updateGeometry();
    update();
    if (menuShown()) placeMenu();
}

void RecipientField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void RecipientField::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // The popup is a window of its own and does not follow the field by itself.
    if (menuShown()) placeMenu();
}

void RecipientField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyLook();
    // Only a field in its window can take the focus: asked for before, it is lost with the reparenting.
    if (options_.autofocus && !focusedOnOpen_) {
        // Set once, so showing the field again later does not pull the focus back.
        focusedOnOpen_ = true;
        input_->setFocus(Qt::OtherFocusReason);
    }
}

void RecipientField::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (menuShown()) hideMenu();
}

void RecipientField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The line lies between the items and the error text, so its position comes from the flow and
    // not from the widget's height.
    p.fillRect(QRect(0, flowHeight(), width(), 1), QTokens::of(this).line);
}

// Moving the top-level window sends the field no move event, so the window is watched directly
// while a popup has been used. The events are only observed and go on as usual.
bool RecipientField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedWindow_ && menuShown()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) placeMenu();
        else if (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate) hideMenu();
    }
    return QWidget::eventFilter(watched, event);
}

// Takes the rejected text, not a finished message; an empty string clears the error.
void RecipientField::setError(const QString &text) {
    if (error_ == text) return;
    error_ = text;
    if (!error_.isEmpty()) errorLine_->setText(L::of(this).t("app_cp_invalid_addr", {{QStringLiteral("a"), error_}}));
    layoutItems();
}

// Called after changes made through this field. Changes the host makes on the controller itself
// rebuild the chips but do not come back through onChanged.
void RecipientField::changedNow() {
    if (options_.onChanged) options_.onChanged();
    layoutItems();
}

void RecipientField::onEdited(const QString &text) {
    if (!controller_) return;
    controller_->setInput(text);
    setError({});
    // An earlier Enter was waiting for suggestions to the old text; further typing cancels it.
    acceptPending_ = false;
    // Typing or pasting a separator commits at once. If "foo," is typed, "foo" returns to the
    // input and is named in the error.
    if (hasSeparatorOutsideQuotes(text)) {
        commit();
        hideMenu();
        return;
    }
    if (options_.onChanged) options_.onChanged();
    layoutItems();
    // Each keystroke restarts the delay, so the search starts after a pause in typing.
    debounce_.stop();
    // Trimmed because search() compares its query with the trimmed input when the answer arrives.
    const QString query = text.trimmed();
    if (!query.isEmpty()) {
        debounceQuery_ = query;
        debounce_.start(kDebounce);
    } else {
        hideMenu();
    }
}

void RecipientField::commit() {
    if (!controller_) return;
    const QStringList rejected = controller_->commitPending();
    // Only the first rejected part is named. When nothing was rejected, value(0) is an empty
    // string, which clears the error.
    setError(rejected.value(0));
    changedNow();
}

QCoro::Task<void> RecipientField::search(QString query) {
    QPointer<RecipientField> self(this);
    // Each search takes a new number, so an answer that arrives late can be told from the newest
    // one.
    const int seq = ++searchSeq_;
    std::vector<Contact> found;
    try {
        found = co_await searchFn_(query);
    } catch (const std::exception &) {
        // The field may be gone after the wait, so self is tested before any member is read. The
        // failure of an older search must not close the menu of a newer one.
        if (!self || seq != searchSeq_) co_return;
        self->acceptPending_ = false;
        self->hideMenu();
        co_return;
    }
    // Only the newest search for the text still typed counts.
    if (!self || seq != self->searchSeq_ || !self->controller_ || self->controller_->input().trimmed() != query) co_return;
    if (int(found.size()) > kMaxSuggestions) found.resize(size_t(kMaxSuggestions));
    suggestions_ = std::move(found);
    // Kept with the results so that accept() can tell whether they belong to the text now in the
    // input.
    suggestionQuery_ = query;
    highlight_ = -1;
    if (suggestions_.empty()) {
        acceptPending_ = false;
        hideMenu();
    } else if (acceptPending_ && input_->hasFocus()) {
        // Enter was pressed before the answer came, so the first match is taken without showing
        // the menu, provided the user is still in the input.
        acceptPending_ = false;
        pick(suggestions_.front());
    } else {
        showMenu();
    }
}

// Decides what Enter or Tab takes: a highlighted suggestion first, then the typed text if it is a
// complete address, then the first suggestion. If the suggestions belong to other text, a search
// is started and the choice is made when it ends.
void RecipientField::accept() {
    if (!controller_) return;
    const QString typed = controller_->input().trimmed();
    if (typed.isEmpty()) {
        hideMenu();
        return;
    }
    const bool current = suggestionQuery_ == typed && !suggestions_.empty();
    if (current && highlight_ >= 0 && highlight_ < int(suggestions_.size())) {
        pick(suggestions_[size_t(highlight_)]);
    } else if (controller_->textIsEmail()) {
        commit();
        hideMenu();
    } else if (!current) {
        acceptPending_ = true;
        // The delayed search would only ask for the same text a second time.
        debounce_.stop();
        framework::detach(search(typed), QStringLiteral("mail contact search"));
    } else {
        pick(suggestions_.front());
    }
}

// Taken by value because callers pass an element of suggestions_ or of the menu's rows, and
// hideMenu() empties both before this method ends.
void RecipientField::pick(Contact contact) {
    if (!controller_) return;
    debounce_.stop();
    acceptPending_ = false;
    controller_->add(Recipient{contact.email, contact.name, contact.hasAvatar});
    // The whole input is cleared, because it was the search text and not part of the address.
    controller_->setInput(QString());
    setError({});
    hideMenu();
    input_->setFocus(Qt::OtherFocusReason);
    changedNow();
}

// Returns true when the key is used up. During a composition every key is left to the input
// method.
bool RecipientField::onKey(QKeyEvent *e) {
    if (!controller_ || input_->composing()) return false;
    const bool menuOpen = menuShown() && !suggestions_.empty();
    const int key = e->key();
    const int count = int(suggestions_.size());
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && menuOpen) {
        // An open menu has at least one row, so count is not 0. With no highlight (-1), Down goes
        // to the first row and Up to the last; both wrap at the ends.
        if (key == Qt::Key_Down) setHighlight((highlight_ + 1) % count);
        else setHighlight(highlight_ > 0 ? highlight_ - 1 : count - 1);
        return true;
    }
    // With no menu open, Escape passes on, so a surrounding dialog can still react to it.
    if (key == Qt::Key_Escape && menuOpen) {
        hideMenu();
        return true;
    }
    // A held Backspace that has emptied the text does not go on to remove recipients. The arrow
    // keys are handled above and do repeat.
    if (e->isAutoRepeat()) return false;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool tab = key == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier);
    // Tab picks a suggestion only while the menu is open; otherwise it moves the focus as usual.
    // Enter on an empty input also passes through and reaches returnPressed.
    if ((enter && !controller_->input().trimmed().isEmpty()) || (tab && menuOpen)) {
        accept();
        return true;
    }
    // The untrimmed input is tested, so a lone space is deleted before any chip is.
    if (key == Qt::Key_Backspace && controller_->input().isEmpty() && !controller_->recipients().empty()) {
        controller_->removeLast();
        changedNow();
        return true;
    }
    return false;
}

void RecipientField::onFocusLost() {
    if (!controller_) return;
    acceptPending_ = false;
    // Leaving the field commits only when every typed part is a complete address. Anything else
    // stays in the input as typed, without an error.
    if (controller_->textIsEmail()) commit();
    else setError({});
    hideMenu();
}

void RecipientField::setHighlight(int index) {
    highlight_ = index;
    if (!menu_) return;
    menu_->list->viewport()->update();
    if (index >= 0 && index < menu_->model.rowCount())
        menu_->list->scrollTo(menu_->model.index(index), QAbstractItemView::EnsureVisible);
}

void RecipientField::showMenu() {
    // The menu is made at first use and then reused, which also keeps the photos it has loaded.
    if (!menu_) menu_ = new AcMenu(this);
    menu_->setRows(suggestions_);
    // The field can be moved to another window between two uses, so the event filter follows the
    // current one.
    if (QWidget *w = window(); w != watchedWindow_.data()) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = w;
        if (w) w->installEventFilter(this);
    }
    // Placed before it is shown, so it does not appear at its former position first.
    placeMenu();
    menu_->show();
    update();
}

void RecipientField::placeMenu() {
    if (!menu_) return;
    const int rows = int(menu_->model.rows.size());
    // The extra 2 pixels are the frame's margins: three rows ask for 158. Beyond the maximum the
    // list scrolls.
    const int h = std::min(kMenuMaxHeight, rows * kRcptRowHeight + 2);
    // The popup is positioned in screen coordinates, below the bottom line and a gap of 4.
    menu_->setGeometry(QRect(mapToGlobal(QPoint(0, flowHeight() + 1 + 4)), QSize(std::max(width(), kRcptInputMinWidth), h)));
}

// Also forgets the suggestions and their query, so a later accept() cannot choose from a list that
// is no longer visible. It may be called when no menu exists yet.
void RecipientField::hideMenu() {
    suggestions_.clear();
    suggestionQuery_.clear();
    highlight_ = -1;
    if (menu_) {
        menu_->hide();
        menu_->setRows({});
    }
    update();
}

// ---- CcToggle

CcToggle::CcToggle(QString label, bool active, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), label_(std::move(label)), active_(active), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only; a click does not take the focus away from the field being
    // edited.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label_);
    setFixedSize(sizeHint());
}

void CcToggle::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

// The fixed size is derived from the label, so it has to be set again with it.
void CcToggle::setLabel(const QString &label) {
    label_ = label;
    setAccessibleName(label_);
    setFixedSize(sizeHint());
    update();
}

// Measured in the font that paintEvent() uses, with 8 pixels on each side of the text.
QSize CcToggle::sizeHint() const {
    return {QFontMetrics(kitFont(font(), 12.5, 600)).horizontalAdvance(label_) + 16, 26};
}

void CcToggle::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The soft background is the only sign of keyboard focus; the active state shows in the text
    // colour alone.
    if (hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.soft);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setFont(kitFont(font(), 12.5, 600));
    p.setPen(active_ ? t.accent : t.muted);
    p.drawText(rect(), Qt::AlignCenter, label_);
}

void CcToggle::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release and only inside the widget, so a press can be cancelled by dragging away.
    if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
}

void CcToggle::keyPressEvent(QKeyEvent *event) {
    // Space and Enter work like a click. Other keys, or any key without an action set, go on to
    // the default handling.
    if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ormail_kit
