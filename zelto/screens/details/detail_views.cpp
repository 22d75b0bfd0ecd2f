/*
 * Draws the small building blocks of the detail screens: presence badge, info line, action tile
 * and error box. Labels and layouts carry most of the text, while the paint methods add
 * backgrounds, dots and borders, so margins and painted positions have to agree. Taps on an info
 * line or a tile end in the callback given at construction; without one, neither reacts. The
 * action tile paints its icon and label itself and fades between colours when its state changes.
 */
#include "zelto/screens/details/detail_views.h"

#include "zelto/screens/details/detail_helpers.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelto {

namespace {

const QColor kViewsLinkBlue{0x0A, 0x58, 0xCA};
const QColor kViewsChipText{0x1E, 0x3A, 0x8A};
const QColor kViewsChipFill{0xDB, 0xEA, 0xFE};
const QColor kViewsDangerText{0xDC, 0x26, 0x26};
const QColor kViewsDangerFill{0xFE, 0xF2, 0xF2};
const QColor kViewsErrorText{0x99, 0x1B, 0x1B};
const QColor kViewsErrorFill{0xFE, 0xE2, 0xE2};
const QColor kViewsErrorBorder{0xFE, 0xCA, 0xCA};

} // namespace

// Tests the same exact values as presenceLabel(), so dot and label agree; an unknown value gives
// the grey that goes with "Offline".
QColor presenceColor(const QString &presence) {
    if (presence == u"online") return QColor(0x10, 0xB9, 0x81);
    if (presence == u"away") return QColor(0xF5, 0x9E, 0x0B);
    if (presence == u"busy") return QColor(0xEF, 0x44, 0x44);
    return QColor(0x94, 0xA3, 0xB8);
}

// ---- PresenceBadge

PresenceBadge::PresenceBadge(const QString &presence, QWidget *parent) : QWidget(parent), dot_(presenceColor(presence)) {
    setObjectName(QStringLiteral("presence-badge"));
    auto *row = new QHBoxLayout(this);
    // The left margin leaves room for the dot that paintEvent() draws: it starts at 8, is 6 wide
    // and has a gap of 5, so the label begins at 19.
    row->setContentsMargins(8 + 6 + 5, 3, 9, 3);
    label_ = new QLabel(presenceLabel(presence), this);
    label_->setObjectName(QStringLiteral("presence-badge-label"));
    label_->setFont(kitFont(10, QFont::DemiBold));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
    row->addWidget(label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PresenceBadge::text() const { return label_->text(); }

QSize PresenceBadge::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, 18)); }

void PresenceBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kTint);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius gives round ends. In a badge 18 high the shape is 17 high with a
    // radius of 8.5, and the dot's top lies at (18 - 6) / 2 = 6.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(dot_);
    p.drawEllipse(QRectF(8, (height() - 6) / 2.0, 6, 6));
}

// ---- InfoLine

InfoLine::InfoLine(const QString &label, QWidget *value, std::optional<char32_t> icon, std::function<void()> onTap,
                   QWidget *parent)
    : QWidget(parent), label_(label), value_(value), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("info-line"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(10);
    if (icon) {
        auto *glyph = new QLabel(lucideGlyph(*icon), this);
        glyph->setObjectName(QStringLiteral("info-line-icon"));
        glyph->setFont(lucideFont(14));
        glyph->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kMuted.name()));
        row->addWidget(glyph, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *caption = new QLabel(label.toUpper(), this);
    caption->setObjectName(QStringLiteral("info-line-label"));
    caption->setFont(kitFont(10, QFont::DemiBold, 0.6));
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
    column->addWidget(caption);
    // The line becomes the parent of the value widget and so its owner. With a null value only the
    // caption is shown.
    if (value) {
        value->setParent(this);
        column->addWidget(value);
    }
    row->addLayout(column, 1);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void InfoLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
}

void InfoLine::mousePressEvent(QMouseEvent *event) {
    // Remembers that the press began here with the left button and that there is something to
    // call; the release alone does not make a tap.
    pressed_ = onTap_ && event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void InfoLine::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go outside the line cancels the tap, so the user can still drag away after pressing.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap && onTap_) onTap_();
    QWidget::mouseReleaseEvent(event);
}

QWidget *infoText(const QString &text, bool link, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("info-line-value"));
    label->setTextFormat(Qt::PlainText);  // profile and visitor texts are never markup
    label->setWordWrap(true);
    label->setFont(kitFont(14));
    // A label with selectable text keeps mouse presses for itself. Link texts turn that off, so
    // the press passes on to the InfoLine around them, whose callback opens the address.
    label->setTextInteractionFlags(link ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("color: %1;").arg((link ? kViewsLinkBlue : palette::kInk).name()));
    return label;
}

QWidget *infoChips(const QStringList &chips, QWidget *parent) {
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("info-line-chips"));
    auto *flow = new ChipFlowLayout(holder, 6);
    for (const QString &chip : chips) flow->addWidget(new Pill(chip, kViewsChipText, kViewsChipFill, false, {}, holder));
    return holder;
}

// ---- QuickActionTile

QuickActionTile::QuickActionTile(char32_t icon, const QString &label, std::function<void()> onTap, bool active,
                                 bool danger, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), onTap_(std::move(onTap)), active_(active), danger_(danger) {
    setObjectName(QStringLiteral("quick-action-tile"));
    setText(label);
    // The painted label may be cut short, so the tooltip and the accessible name carry it in full.
    setToolTip(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A tile without a callback is disabled and gives no clicks.
    setEnabled(static_cast<bool>(onTap_));
    if (onTap_) setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    // The shown colours start at their targets, so the first paint has the right state without a
    // fade.
    shownFg_ = foreground();
    shownBg_ = background();
}

QColor QuickActionTile::foreground() const {
    // Danger wins over active, here and in background(): a tile with both flags looks the same as
    // one with danger alone.
    if (danger_) return kViewsDangerText;
    return active_ ? QColor(Qt::white) : palette::kPrimary;
}

QColor QuickActionTile::background() const {
    if (danger_) return kViewsDangerFill;
    return active_ ? palette::kPrimaryBright : palette::kBlueTint;
}

void QuickActionTile::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    animateColours();
}

void QuickActionTile::setDanger(bool danger) {
    if (danger_ == danger) return;
    danger_ = danger;
    animateColours();
}

void QuickActionTile::animateColours() {
    // Two running animations would both write the shown colours, so the old one stops first. The
    // new one starts from the colours on screen, not from those of the former state, so a change
    // in the middle of a fade causes no jump.
    if (animation_) animation_->stop();
    const QColor fromFg = shownFg_, fromBg = shownBg_, toFg = foreground(), toBg = background();
    auto *a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(static_cast<int>(kColourAnimation.count()));
    // Mixes each channel in a straight line: red going from 255 to 220 is about 237 halfway. Alpha
    // is not mixed, and the result is opaque.
    const auto mix = [](const QColor &x, const QColor &y, double t) {
        return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t), float(x.greenF() + (y.greenF() - x.greenF()) * t),
                                float(x.blueF() + (y.blueF() - x.blueF()) * t));
    };
    connect(a, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &v) {
        shownFg_ = mix(fromFg, toFg, v.toDouble());
        shownBg_ = mix(fromBg, toBg, v.toDouble());
        update();
    });
    animation_ = a;
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

// The fixed height of 64 fits the painting below: the icon takes 12 to 34 and the label 38 to 54,
// which leaves 10 under it.
QSize QuickActionTile::sizeHint() const { return {72, 64}; }
QSize QuickActionTile::minimumSizeHint() const { return {48, 64}; }

void QuickActionTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shownBg_);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setPen(shownFg_);
    p.setFont(lucideFont(18));
    p.drawText(QRect(0, 12, width(), 22), Qt::AlignCenter, lucideGlyph(icon_));
    const QFont font = kitFont(11, QFont::DemiBold);
    p.setFont(font);
    // The label keeps 6 pixels free on each side, so a tile 72 wide has 60 for the text. The lower
    // bound of 0 prevents a negative width in a tile narrower than 12.
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, std::max(0, width() - 12));
    p.drawText(QRect(6, 38, width() - 12, 16), Qt::AlignCenter, shown);
}

// ---- ErrorBox

ErrorBox::ErrorBox(const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("error-box"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("error-box-text"));
    // Long messages wrap, and the box grows in height with them instead of widening the screen.
    text_->setWordWrap(true);
    text_->setFont(kitFont(12));
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(kViewsErrorText.name()));
    box->addWidget(text_);
}

QString ErrorBox::text() const { return text_->text(); }

void ErrorBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kViewsErrorBorder, 1));
    p.setBrush(kViewsErrorFill);
    // The inset of half a pixel puts the border, 1 pixel wide, exactly on the outermost pixels;
    // without it, half of the stroke would fall outside the widget and be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace zelto
