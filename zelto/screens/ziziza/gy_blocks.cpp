/*
 * Turns keys, tone words and icon names into localised texts, colours and glyphs, and draws the
 * small blocks built from them. The texts come from constant tables, with a label from the server
 * taking precedence. The blocks build their child labels once in the constructor and have no
 * setters, so a change of value or selection means building a new widget. Chip, pill, separator
 * and tile paint their own shape, and paintText() keeps the labels transparent so that the shape
 * shows through.
 */
#include "zelto/screens/ziziza/gy_blocks.h"

#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/icon_names.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace zelto {

namespace {

const QColor kSlate{0x47, 0x55, 0x69};
const QColor kSlateGrey{0x64, 0x74, 0x8B};
const QColor kLine{0xE2, 0xE8, 0xF0};
const QColor kLightGrey{0x94, 0xA3, 0xB8};
const QColor kCellInk{0x33, 0x41, 0x55};
const QColor kCellDash{0xCB, 0xD5, 0xE1};

// `color` at `alpha` laid over white, as one opaque colour.
QColor overWhite(const QColor &color, double alpha) {
    // The colour's own alpha counts too. Example: the green (22, 163, 74) at 0.12 gives 22 * 0.12
    // + 255 * 0.88 = 227.04, so 227, and in all (227, 244, 233).
    const double a = alpha * color.alphaF();
    auto mix = [a](int c) { return static_cast<int>(std::lround(c * a + 255 * (1 - a))); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

// Style sheets read eight hex digits as #AARRGGBB, so a translucent colour keeps its alpha.
QString cssColor(const QColor &c) { return c.name(QColor::HexArgb); }

// The sheet names no font, so the one from setFont() stays in force. It replaces any style sheet
// the label had before.
void paintText(QLabel *label, const QFont &font, const QColor &color) {
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cssColor(color)));
}

struct Label {
    const char *key;
    const char *pt;
    const char *ja;
    const char *en;
};

// The language is chosen by tr() on each call, so nothing here has to be rebuilt when it changes.
// Keys are compared exactly, case included.
template <std::size_t N>
QString lookup(const std::array<Label, N> &table, const QString &key) {
    for (const Label &l : table)
        if (key == QLatin1String(l.key)) return tr(l.pt, l.ja, l.en);
    return key;
}

QString serverFirst(const QString &key, const Json &labels, const QString &builtIn) {
    // Trimming serves only the test: a label of blanks falls back to the built-in text, while a
    // real one is returned with its spaces.
    const QString server = asStr(json_fields::at(labels, key.toStdString()));
    return server.trimmed().isEmpty() ? builtIn : server;
}

// The array size has to match the rows: a larger number would leave zeroed entries with a null key
// at the end. The same key may stand in several tables, as "client" does here and in kFields,
// because each lookup searches one table.
const std::array<Label, 4> kSections{{
    {"client", "Cliente", "顧客", "Customer"},
    {"ident", "Identificação", "識別", "Identification"},
    {"people", "Pessoas", "担当", "People"},
    {"dates", "Datas", "日付", "Dates"},
}};

const std::array<Label, 19> kFields{{
    {"client", "Cliente", "顧客", "Customer"},
    {"end_user", "Usuário final", "エンドユーザー", "End user"},
    {"order_no", "Nº do caso", "案件番号", "Case no."},
    {"product_no", "Nº do produto", "製品番号", "Product no."},
    {"wo", "O.S.", "作業指示", "Work order"},
    {"po", "Pedido do cliente", "注文番号", "Customer PO"},
    {"project", "Projeto", "プロジェクト", "Project"},
    {"purchase_order", "Pedido de compra", "発注番号", "Purchase order"},
    {"production", "Produção", "製造", "Production"},
    {"quantity", "Quantidade", "数量", "Quantity"},
    {"responsible", "Responsável", "担当者", "Responsible"},
    {"created_by", "Criado por", "作成者", "Created by"},
    {"department", "Departamento", "部署", "Department"},
    {"created_at", "Criado em", "作成日", "Created"},
    {"due_date", "Prazo", "納期", "Due"},
    {"client_requested_at", "Pedido do cliente em", "顧客依頼日", "Customer request"},
    {"materials_arrival_deadline", "Prazo do material", "材料納入期限", "Material deadline"},
    {"material_arrived_at", "Material recebido", "材料納入日", "Material arrived"},
    {"delivered_at", "Entregue em", "納品日", "Delivered"},
}};

const std::array<Label, 9> kTabs{{
    {"board", "Painel do caso", "案件ボード", "Case board"},
    {"quote", "Orçamento", "見積情報", "Quote info"},
    {"basic", "Informações básicas", "基本情報", "Basic info"},
    {"spec", "Produto / Especificação", "製品・仕様", "Product / Spec"},
    {"purchase", "Compras", "購買", "Purchasing"},
    {"receiving", "Recebimento", "受入確認", "Receiving"},
    {"money", "Valor / Prazo", "金額・納期", "Amount / Due"},
    {"quotedoc", "Cotação", "見積書", "Quotation"},
    {"delivbill", "Entrega / Faturamento", "納品・請求", "Delivery / Billing"},
}};

// Lucide glyphs of the icon-class fragments.
constexpr char32_t kInbox = 0xe0f7;
constexpr char32_t kCart = 0xe15c;
constexpr char32_t kPackage = 0xe129;
constexpr char32_t kGear = 0xe154;
constexpr char32_t kTruck = 0xe194;
constexpr char32_t kReceipt = 0xe3d3;
constexpr char32_t kCircleCheck = 0xe226;
constexpr char32_t kPen = 0xe12f;
constexpr char32_t kUserCheck = 0xe1a0;
constexpr char32_t kFile = 0xe0c0;
constexpr char32_t kSend = 0xe152;
constexpr char32_t kLayers = 0xe529;

// Order matters: "ramp" before "truck", "invoice" before "file", "pen" before "user-check".
const std::pair<const char *, char32_t> kFaFragments[] = {
    {"inbox", kInbox},         {"cart", kCart},   {"ramp", kPackage},      {"box", kPackage},
    {"gear", kGear},           {"truck", kTruck}, {"invoice", kReceipt},   {"dollar", kReceipt},
    {"circle-check", kCircleCheck}, {"pen", kPen}, {"user-check", kUserCheck}, {"file", kFile},
    {"paper-plane", kSend},    {"layer", kLayers},
};

} // namespace

// ---- helpers

QColor gyColor(const Json &hint, const QColor &fallback) { return Q::tone(hint, fallback); }

// The comparison is case-sensitive: "red" gives the red, while "Red" or an empty tone ends at the
// slate below.
QColor gyKpiColor(const QString &tone) {
    if (tone == u"indigo") return QColor(0x4F, 0x46, 0xE5);
    if (tone == u"blue") return QColor(0x25, 0x63, 0xEB);
    if (tone == u"violet") return QColor(0x7C, 0x3A, 0xED);
    if (tone == u"red") return QColor(0xDC, 0x26, 0x26);
    if (tone == u"green") return QColor(0x16, 0xA3, 0x4A);
    return kSlate;
}

// The first fragment found anywhere in the lower-cased name wins, so a more specific one must
// stand earlier in kFaFragments. "fa-truck-ramp-box" contains both "ramp" and "truck" and gets the
// package glyph; "fa-inbox" also contains "box" and is caught by "inbox" before that.
char32_t gyFaIcon(const QString &name) {
    const QString lower = name.toLower();
    for (const auto &[fragment, glyph] : kFaFragments)
        if (lower.contains(QLatin1String(fragment))) return glyph;
    return iconForFa(QString());  // the generic glyph
}

QString gySectionLabel(const QString &key) { return lookup(kSections, key); }
QString gyFieldLabel(const QString &key) { return lookup(kFields, key); }
QString gyTabLabel(const QString &key) { return lookup(kTabs, key); }
// The built-in text is worked out first and handed over as the fallback, so a key that neither
// source knows still comes back as itself.
QString gySectionLabel(const QString &key, const Json &labels) { return serverFirst(key, labels, gySectionLabel(key)); }
QString gyFieldLabel(const QString &key, const Json &labels) { return serverFirst(key, labels, gyFieldLabel(key)); }
QString gyTabLabel(const QString &key, const Json &labels) { return serverFirst(key, labels, gyTabLabel(key)); }

// ---- GyChip

GyChip::GyChip(Inputs inputs, QWidget *parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("gy-chip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The gap after the chip is part of the widget, which is why the row can use a spacing of 0;
    // paintEvent() leaves the same strip unpainted.
    row->setContentsMargins(10, 5, 10 + kGap, 5);
    row->setSpacing(5);
    const QColor text = labelColor();
    // An icon takes precedence over the dot, so a chip has at most one leading mark. Without a
    // colour the icon follows the label's colour; without either there is no mark.
    if (in_.icon) {
        auto *icon = new QLabel(lucideGlyph(*in_.icon), this);
        icon->setObjectName(QStringLiteral("gy-chip-icon"));
        paintText(icon, lucideFont(13), in_.color.value_or(text));
        row->addWidget(icon);
    } else if (in_.color) {
        auto *dot = new QWidget(this);
        dot->setObjectName(QStringLiteral("gy-chip-dot"));
        dot->setFixedSize(7, 7);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(cssColor(accent())));
        row->addWidget(dot);
    }
    auto *label = new QLabel(in_.label, this);
    label->setObjectName(QStringLiteral("gy-chip-label"));
    paintText(label, kitFont(12, in_.selected ? QFont::Bold : QFont::Medium), text);
    row->addWidget(label);
    // This tests for presence, not value: a count of 0 is still shown.
    if (in_.count) {
        auto *count = new QLabel(QString::number(*in_.count), this);
        count->setObjectName(QStringLiteral("gy-chip-count"));
        // The body fonts draw their digits at one width: the counts line up.
        paintText(count, kitFont(11, QFont::Bold), in_.selected ? accent() : kLightGrey);
        row->addWidget(count);
    }
}

// The default accent matters only for chips without a colour of their own, when they are selected.
QColor GyChip::accent() const { return in_.color.value_or(kDefaultAccent); }

QColor GyChip::background() const { return in_.selected ? overWhite(accent(), 0.10) : QColor(Qt::white); }

QColor GyChip::border() const {
    if (!in_.selected) return kLine;
    // Scaling the alpha rather than setting it keeps a translucent accent in proportion: alpha 1
    // becomes 0.55, alpha 0.5 becomes 0.275.
    QColor c = accent();
    c.setAlphaF(0.55 * c.alphaF());
    return c;
}

// An unselected chip keeps its label slate even when it has a colour, which then shows only in the
// mark.
QColor GyChip::labelColor() const { return in_.selected ? accent() : kSlate; }

void GyChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the 1 px pen on whole pixels, and kGap stays free on the right. A
    // widget of 80 x 24 gets an outline of 73 x 23 with a corner radius of 11.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5 - kGap, -0.5);
    p.setPen(QPen(border(), 1));
    p.setBrush(background());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void GyChip::mouseReleaseEvent(QMouseEvent *event) {
    // Qt still delivers the release to the pressed widget after the pointer has left it, so the
    // rect test lets the user cancel by dragging away. The callback is the last step, and no
    // member is used after it; it runs from the chip's own copy in in_, so it must not delete the
    // chip directly.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && in_.onTap) in_.onTap();
}

// ---- GyChipRow, GyChipSep

GyChipRow::GyChipRow(const QList<QWidget *> &children, QMargins spacing, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("gy-chip-row"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(spacing);
    row->setSpacing(0);
    // The layout gives the children to the strip, and setWidget() gives the strip to the scroll
    // area, so the row owns all the widgets passed in.
    for (QWidget *child : children) row->addWidget(child, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so a few chips stay together on the left.
    row->addStretch(1);
    setWidget(strip);
    // Measured once, after the children are in: the height is the tallest child plus the top and
    // bottom margins. A child that grows later would not change it.
    setFixedHeight(strip->sizeHint().height());
    viewport()->setAutoFillBackground(false);
}

GyChipSep::GyChipSep(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("gy-chip-sep"));
    setFixedSize(sizeHint());
}

void GyChipSep::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The line covers x = 2 in a width of 11. After a chip, whose gap is 6, that leaves 6 + 2 = 8
    // px before it and 11 - 3 = 8 px behind it.
    p.fillRect(QRect(2, 0, 1, 18), kLine);
}

// ---- GyPill

GyPill::GyPill(const QString &label, const QColor &color, std::optional<QColor> background, std::optional<char32_t> icon,
               QWidget *parent)
    : QWidget(parent), bg_(background.value_or(overWhite(color, 0.12))) {
    setObjectName(QStringLiteral("gy-pill"));
    // Maximum lets the layout make the pill narrower than its text but not wider, so the label can
    // shorten with an ellipsis in a tight place.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    if (icon) {
        auto *glyph = new QLabel(lucideGlyph(*icon), this);
        glyph->setObjectName(QStringLiteral("gy-pill-icon"));
        paintText(glyph, lucideFont(11), color);
        row->addWidget(glyph);
    }
    auto *text = new ElidedLabel(label, this);
    text->setObjectName(QStringLiteral("gy-pill-label"));
    paintText(text, kitFont(11, QFont::Bold), color);
    text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(text);
}

void GyPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With no outline there is no pen to centre, so the full rect is used without the half-pixel
    // inset of the chip.
    p.setPen(Qt::NoPen);
    p.setBrush(bg_);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// ---- GyKpi

GyKpi::GyKpi(const QString &label, const QString &value, const QColor &color, QWidget *parent)
    : QWidget(parent), color_(color) {
    setObjectName(QStringLiteral("gy-kpi"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    // The right margin includes kGap, the strip that paintEvent() leaves free between tiles; the
    // left one clears the 3 px colour bar.
    column->setContentsMargins(13, 8, 12 + kGap, 8);
    column->setSpacing(1);
    auto *v = new QLabel(value, this);
    v->setObjectName(QStringLiteral("gy-kpi-value"));
    paintText(v, kitFont(15, QFont::ExtraBold), color);
    auto *l = new QLabel(label, this);
    l->setObjectName(QStringLiteral("gy-kpi-label"));
    paintText(l, kitFont(11), kSlateGrey);
    column->addWidget(v);
    column->addWidget(l);
}

void GyKpi::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5 - kGap, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.fillPath(shape, Qt::white);
    p.save();
    // The clip cuts the square corners of the colour bar to the rounded card.
    p.setClipPath(shape);
    p.fillRect(QRectF(card.left(), card.top(), 3, card.height()), color_);
    // The clip has to go before the outline is drawn, or it would cut off the outer half of the
    // pen. The outline comes last so that it lies over the edges of the fill and the bar.
    p.restore();
    p.setPen(QPen(kLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- GyHead, GyCell2

GyHead::GyHead(const QString &text, Qt::Alignment alignment, QWidget *parent) : ElidedLabel(text, parent) {
    setObjectName(QStringLiteral("gy-head"));
    // The vertical centring is added here, so callers pass just the horizontal part.
    setAlignment(alignment | Qt::AlignVCenter);
    paintText(this, kitFont(11, QFont::Bold, 0.2), kSlateGrey);
}

GyCell2::GyCell2(const QString &main, const QString &secondary, std::optional<GyTextStyle> style, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("gy-cell"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // Only a truly empty text becomes the dash; the pale dash colour applies when no style is
    // given, since a given style is used for the dash as well.
    const bool dash = main.isEmpty();
    auto *first = new ElidedLabel(dash ? QStringLiteral("—") : main, this);
    first->setObjectName(QStringLiteral("gy-cell-main"));
    if (style)
        paintText(first, style->font, style->color);
    else
        paintText(first, kitFont(12), dash ? kCellDash : kCellInk);
    column->addWidget(first);
    // No label is created for an empty secondary text, so such a cell is one line high and a
    // lookup by object name finds nothing.
    if (!secondary.isEmpty()) {
        auto *second = new ElidedLabel(secondary, this);
        second->setObjectName(QStringLiteral("gy-cell-secondary"));
        paintText(second, kitFont(11), kSlateGrey);
        column->addWidget(second);
    }
}

} // namespace zelto
