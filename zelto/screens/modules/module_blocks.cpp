/*
 * Builds the small blocks that module screens are put together from: a scrollable status message
 * with an optional action, an inline error, a titled header, a money summary and coloured labels.
 * The widgets are assembled once in their constructors from the values passed in and offer no way
 * here to change them afterwards. Labels take their colours through one shared style helper, and
 * object names identify the parts. Optional pieces such as blank messages, missing actions and
 * zero cost lines are left out rather than shown empty.
 */
#include "zelto/screens/modules/module_blocks.h"

#include "zelto/core/theme.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kErrorFill{0xFE, 0xF2, 0xF2};
const QColor kErrorBorder{0xFE, 0xCA, 0xCA};
const QColor kErrorIcon{0xDC, 0x26, 0x26};
const QColor kErrorText{0xB9, 0x1C, 0x1C};
const QColor kTotalBlue{0x0A, 0x58, 0xCA};

void colour(QLabel *label, const QColor &c, const QString &more = {}) {
    // setStyleSheet() replaces the label's whole sheet, so further rules must come in through
    // `more` in the same call; a second call would drop the first one's. The HexArgb form keeps a
    // colour's transparency.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;%2").arg(c.name(QColor::HexArgb), more));
}

const QString kBold = QStringLiteral(" font-weight: 700;");

QLabel *glyph(char32_t icon, int size, const QColor &c, QWidget *parent) {
    auto *l = new QLabel(lucideGlyph(icon), parent);
    // The icon is a character of the icon font, so the label needs that font to draw it.
    l->setFont(lucideFont(size));
    colour(l, c);
    return l;
}

} // namespace

// ---- StatusBlock

StatusBlock::StatusBlock(char32_t icon, const QString &title, const QString &message, std::optional<QString> actionLabel,
                         std::function<void()> onAction, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("status-block"));
    setFrameShape(QFrame::NoFrame);
    // The body grows to the size of the viewport, which gives the two stretches room to centre the
    // content. When the content is taller than the viewport it scrolls instead. With no horizontal
    // bar, long texts rely on word wrap.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(24, 32, 24, 32);
    outer->addStretch(1);
    // Texts take the column's width (so a wrapped text gets the height it
    // needs) and centre their lines; the tile and the button sit in the middle.
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    outer->addLayout(column);
    outer->addStretch(1);

    auto *tile = glyph(icon, 24, palette::kSlateLight, body);
    tile->setObjectName(QStringLiteral("status-block-icon"));
    tile->setFixedSize(48, 48);
    tile->setAlignment(Qt::AlignCenter);
    // This replaces the sheet set by glyph(), so the colour has to be stated again beside the
    // background.
    tile->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 14px;")
                            .arg(palette::kSlateLight.name(), palette::kTint.name()));
    column->addWidget(tile, 0, Qt::AlignHCenter);

    auto *heading = new QLabel(title, body);
    heading->setObjectName(QStringLiteral("status-block-title"));
    heading->setProperty("textStyle", QStringLiteral("title"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    colour(heading, palette::kInk, kBold);
    column->addWidget(heading);

    // A message of blanks alone adds no label and so no extra gap; any other message is shown as
    // given, untrimmed.
    if (!message.trimmed().isEmpty()) {
        auto *text = new QLabel(message, body);
        text->setObjectName(QStringLiteral("status-block-message"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        colour(text, palette::kSlate);
        column->addWidget(text);
    }
    // Both parts are required: a label without a function, or an empty std::function with a label,
    // produces no button, so run() in the handler is never called on an empty function.
    if (actionLabel && onAction) {
        auto *button = new QPushButton(lucideIcon(0xe145, palette::kInk, 16), *actionLabel, body);  // refresh
        button->setObjectName(QStringLiteral("status-block-action"));
        button->setProperty("variant", QStringLiteral("outlined"));
        connect(button, &QPushButton::clicked, this, [run = std::move(onAction)] { run(); });
        column->addSpacing(4);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Called last because QScrollArea expects the widget to have its layout already. It also hands
    // ownership of the body, created without a parent, to the scroll area.
    setWidget(body);
}

// ---- InlineError

InlineError::InlineError(const QString &message, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inline-error"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Aligned to the top so the icon stays by the first line when the message wraps.
    row->addWidget(glyph(0xe077, 16, kErrorIcon, this), 0, Qt::AlignTop);  // circle alert
    auto *text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("inline-error-message"));
    text->setWordWrap(true);
    colour(text, kErrorText);
    row->addWidget(text, 1);
}

void InlineError::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kErrorBorder, 1));
    p.setBrush(kErrorFill);
    // A pen one unit wide is centred on the outline, so the half-unit inset keeps the border
    // inside the widget: at a width of 100 the outline runs from 0.5 to 99.5 and the stroke covers
    // 0 to 100. Without it the outer half would be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- BlockHeader, ModuleBlock

BlockHeader::BlockHeader(const QString &title, char32_t icon, QWidget *trailing, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("block-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(glyph(icon, 16, palette::kSlate, this));
    auto *text = new ElidedLabel(title, this);
    text->setObjectName(QStringLiteral("block-header-title"));
    colour(text, palette::kInk, kBold);
    // The title takes all the spare width, which pushes the trailing widget to the right edge. The
    // layout makes that widget a child of the header; null simply leaves the place out.
    row->addWidget(text, 1);
    if (trailing) row->addWidget(trailing);
}

ModuleBlock::ModuleBlock(QWidget *child, QMargins padding, QWidget *parent)
    : QCard(child, padding, QMargins(), {}, Qt::white, parent) {
    setObjectName(QStringLiteral("module-block"));
}

// ---- MoneyCard

MoneyRow::MoneyRow(const QString &label, double amount, bool strong, QWidget *parent)
    : QWidget(parent), strong_(strong) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    label_ = new QLabel(label, this);
    amount_ = new QLabel(formatYen(amount), this);
    // A strong row stands out in both label and amount. The choice is made once, here, as the
    // styles are not touched again.
    if (strong) {
        amount_->setProperty("textStyle", QStringLiteral("title"));
        colour(label_, palette::kInk, kBold);
        colour(amount_, kTotalBlue, kBold);
    } else {
        colour(label_, palette::kSlateLight);
        colour(amount_, palette::kInk);
    }
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label stretches and the amount keeps its own width, so the amounts of rows stacked in
    // one column end at the same right edge.
    row->addWidget(label_, 1);
    row->addWidget(amount_);
}

QString MoneyRow::label() const { return label_->text(); }
// Returns the formatted text on display, not the number, which the row does not keep.
QString MoneyRow::amountText() const { return amount_->text(); }

MoneyCard::MoneyCard(const QuoteMoney &m, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("money-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Rows appear in the order of the calls. `name` only completes the object name, so "tax" gives
    // "money-row-tax"; it must be Latin-1 and is not shown to the user.
    auto line = [&](const char *name, const QString &label, double amount, bool strong = false) {
        auto *row = new MoneyRow(label, amount, strong, this);
        row->setObjectName(QStringLiteral("money-row-") + QLatin1String(name));
        column->addWidget(row);
    };
    // Cost parts appear only when above zero: with material 0 and labor 5000, just the labor row
    // stands above the divider. Subtotal, tax and total are shown even at zero.
    if (m.material > 0) line("material", s(QStringLiteral("quote_money_material")), m.material);
    if (m.marginTotal > 0) line("margin", s(QStringLiteral("quote_money_margin")), m.marginTotal);
    if (m.labor > 0) line("labor", s(QStringLiteral("quote_money_labor")), m.labor);
    if (m.additional > 0) line("additional", s(QStringLiteral("quote_money_additional")), m.additional);
    auto *divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("money-divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(palette::kBorder.name()));
    column->addSpacing(6);
    column->addWidget(divider);
    column->addSpacing(6);
    // The three amounts are taken from `m` as they are; nothing is added up or checked against the
    // rows above. The tax percentage only goes into the label text.
    line("subtotal", s(QStringLiteral("quote_money_subtotal")), m.subtotal);
    line("tax", s(QStringLiteral("quote_money_tax"), {trimNumber(m.taxPercent)}), m.tax);
    line("total", s(QStringLiteral("quote_money_total")), m.total, true);
    auto *note = new QLabel(s(QStringLiteral("quote_tax_note")), this);
    note->setObjectName(QStringLiteral("money-tax-note"));
    note->setProperty("textStyle", QStringLiteral("caption"));
    note->setWordWrap(true);
    colour(note, palette::kMuted);
    column->addSpacing(6);
    column->addWidget(note);
}

// ---- TagChip, StatusPill

TagChip::TagChip(const ModuleTag &tag, QWidget *parent)
    : Pill(tag.label, Q::tone(tag.tone.fg, palette::kSlate), Q::tone(tag.tone.bg, palette::kTint), false, std::nullopt,
           parent) {
    setObjectName(QStringLiteral("tag-chip"));
}

StatusPill::StatusPill(const QString &label, const Tone &tone, QWidget *parent)
    : Pill(label, Q::tone(tone.fg, palette::kPrimary), Q::tone(tone.bg, palette::kBlueTint), false, std::nullopt,
           parent) {
    setObjectName(QStringLiteral("status-pill"));
}

QString forbiddenBody(const std::optional<QString> &message) {
    // A missing message and one of blanks alone both lead to the standard text. Trimming serves
    // the test only, so " No access " is returned with its spaces.
    if (message && !message->trimmed().isEmpty()) return *message;
    return s(QStringLiteral("module_forbidden_body"));
}

} // namespace zelto
