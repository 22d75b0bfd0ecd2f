/*
 * Builds and paints the kit's small views. Most constructors arrange child widgets in a layout and
 * leave the background to paintEvent, which reads the stored state afresh, so a setter only has to
 * store its value and ask for an update. The clickable card and row remember a press and decide on
 * release whether it was a tap, while the spinner is driven by a timer tied to its visibility.
 * Fonts and colours go to child labels and chips partly as style sheet text, and retireWidget
 * takes a replaced part out of the tree before its deletion.
 */
#include "zelto/widgets/common.h"

#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <png.h>

#include <algorithm>
#include <cmath>

namespace zelto {

// The size is set in pixels, not points, so pixelSize() gives a real value when fontCss reads it
// back; a font sized in points would report -1 there.
QFont kitFont(int pixelSize, QFont::Weight weight, qreal letterSpacing) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Only size and weight are carried over: kitFont(12, QFont::Medium) gives "font-size: 12px;
// font-weight: 500;". Letter spacing and family are not part of the result.
QString fontCss(const QFont &font) {
    return QStringLiteral("font-size: %1px; font-weight: %2;").arg(font.pixelSize()).arg(int(font.weight()));
}

namespace {

// The logo, read by libpng itself: Qt's image reader asks every image plugin
// first whether it reads PNG, which loads their descriptions ahead of the
// first frame. Decoded once; the screens scale it to their height.
QImage decodeBrandLogo() {
    // Each failure on the way returns a null image, which brandLogo takes as having no picture to
    // show.
    QFile file(QStringLiteral(":/assets/brand/logo.png"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // This first step reads the header and fills in width and height, which the image below needs.
    // The format is set after it, because the step also stores the file's own format; the second
    // step then converts to the one asked for.
    if (!png_image_begin_read_from_memory(&png, data.constData(), size_t(data.size()))) return {};
    // QImage::Format_ARGB32 holds one 32-bit value per pixel: B, G, R, A in
    // memory on a little-endian machine.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    // The row stride is passed because QImage decides how long its rows are. A null image, from an
    // empty size or a failed allocation, skips the second step, so the reader's state has to be
    // released by hand.
    if (image.isNull() || !png_image_finish_read(&png, nullptr, image.bits(), image.bytesPerLine(), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

} // namespace

const QImage &brandLogoImage() {
    // The static is initialised once even when several threads call at the same time. A failed
    // decode is kept too, as a null image, and is not tried again.
    static const QImage source = decodeBrandLogo();
    return source;
}

QLabel *brandLogo(int height, QWidget *parent) {
    auto *logo = new QLabel(parent);
    logo->setAccessibleName(QStringLiteral("ZELTO"));
    logo->setAlignment(Qt::AlignCenter);
    const QImage &source = brandLogoImage();
    const qreal dpr = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    if (!source.isNull() && height > 0) {
        // Scaled to device pixels and then marked with the ratio, so it stays sharp at its logical
        // size: height 24 at ratio 1.5 makes a picture 36 pixels high that is laid out as 24.
        QPixmap pixmap = QPixmap::fromImage(
            source.scaledToHeight(int(std::lround(height * dpr)), Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(dpr);
        logo->setPixmap(pixmap);
    }
    // The height is held even without a picture, so the layout around the logo does not move; a
    // negative height counts as 0.
    logo->setFixedHeight(std::max(height, 0));
    return logo;
}

namespace {
// The alpha is dropped: a translucent colour becomes opaque once it passes through a style sheet
// here.
QString colorCss(const QColor &c) { return c.name(QColor::HexRgb); }
} // namespace

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The base class asks for room for the whole text. A minimum width of 0 lets a layout squeeze the
// label until the text is elided.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// Worked out from the current width at each call, so resizing needs no stored copy and text() is
// left alone.
QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), shownText());
}

// ---- QCard

QCard::QCard(QWidget *child, QMargins inset, QMargins margin, std::function<void()> onTap, QColor color, QWidget *parent)
    : QWidget(parent), child_(child), margin_(margin), onTap_(std::move(onTap)), color_(color) {
    setObjectName(QStringLiteral("card"));
    auto *layout = new QVBoxLayout(this);
    // Both distances become contents margins, since the widget also covers the outer margin;
    // surface() takes that margin off again for painting and hit testing.
    layout->setContentsMargins(margin + inset);
    if (child) layout->addWidget(child);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

// The half pixel puts the centre of the 1-pixel border in the middle of a pixel row: on a card 100
// wide without margin the outline runs from 0.5 to 99.5 and the line fills whole pixels.
QRectF QCard::surface() const { return QRectF(rect().marginsRemoved(margin_)).adjusted(0.5, 0.5, -0.5, -0.5); }

void QCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(surface(), 12, 12);
    p.fillPath(path, pressed_ ? color_.darker(104) : color_);
    p.setPen(QPen(palette::kBorder, 1));
    p.drawPath(path);
}

void QCard::mousePressEvent(QMouseEvent *event) {
    // Without a tap handler the press goes to the base class, which ignores it, so a clickable
    // parent can still receive it.
    if (!onTap_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void QCard::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    // pressed_ is set only when there is a handler, so onTap_ can be called unchecked. Letting go
    // outside the painted surface, even in the margin, cancels the tap.
    if (surface().contains(event->position())) onTap_();
}

// ---- IconBtn

IconBtn::IconBtn(char32_t icon, std::function<void()> onTap, const QString &tooltip, int size, int iconSize, bool active,
                 std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), size_(size), iconSize_(iconSize), active_(active), color_(color) {
    setObjectName(QStringLiteral("icon-btn"));
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty()) setToolTip(tooltip);
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

void IconBtn::setActive(bool active) {
    active_ = active;
    update();
}

QColor IconBtn::iconColor() const {
    // A colour given to the constructor wins over both states, so setActive then changes only the
    // circle behind the glyph.
    if (color_) return *color_;
    return active_ ? palette::kPrimary : palette::kSlateLight;
}

void IconBtn::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = active_ ? palette::kBlueTint : QColor(Qt::transparent);
    if (isDown()) fill = active_ ? palette::kBlueTint.darker(106) : palette::kTint;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    QColor ink = iconColor();
    // A button that cannot be pressed says so, as the platform's icon buttons do.
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.38);
    p.setPen(ink);
    p.setFont(lucideFont(iconSize_));
    p.drawText(rect(), Qt::AlignCenter, lucideGlyph(icon_));
}

// ---- Pill

Pill::Pill(const QString &label, QColor fg, QColor bg, bool caps, std::optional<char32_t> icon, QWidget *parent)
    : QWidget(parent), bg_(bg) {
    setObjectName(QStringLiteral("pill"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(3);
    if (icon) {
        auto *glyph = new QLabel(lucideGlyph(*icon), this);
        glyph->setObjectName(QStringLiteral("pill-icon"));
        glyph->setFont(lucideFont(10));
        glyph->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(fg)));
        row->addWidget(glyph);
    }
    // The capitals are stored in the label itself, so text() returns them and not the string that
    // was passed in.
    label_ = new ElidedLabel(caps ? label.toUpper() : label, this);
    label_->setObjectName(QStringLiteral("pill-label"));
    label_->setFont(kitFont(10, QFont::DemiBold, caps ? 0.5 : 0));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(fg)));
    // Maximum stops the label from growing past its text, while its zero minimum width still lets
    // a narrow pill elide it.
    label_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(label_);
}

QString Pill::text() const { return label_->text(); }

void Pill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(bg_);
    // Half the height as radius makes the ends semicircles whatever the height: 18 high gives 9.
    const qreal r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
}

// ---- SlimRow

SlimRow::SlimRow(Fields f, QWidget *parent)
    : QWidget(parent), onTap_(std::move(f.onTap)), onLongPress_(std::move(f.onLongPress)),
      onSecondaryTap_(std::move(f.onSecondaryTap)), selected_(f.selected) {
    setObjectName(QStringLiteral("slim-row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    if (f.leading) {
        row->addWidget(f.leading);
        row->addSpacing(12);
    }
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("slim-row-column"));
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    auto *name = new ElidedLabel(f.name, column);
    name->setObjectName(QStringLiteral("slim-row-name"));
    name->setFont(kitFont(14, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(palette::kInk)));
    // The width of the text is ignored in layout, so a long name cannot widen the row; it takes
    // what is left and is elided there.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    line->addWidget(name, 1);
    if (f.pill) {
        line->addSpacing(6);
        line->addWidget(f.pill);
        // The name shrinks first; the pill keeps its width.
        line->setStretch(0, 1);
        line->addStretch(0);
    }
    col->addLayout(line);
    if (f.subtitle) {
        col->addSpacing(2);
        col->addWidget(f.subtitle);
    }
    row->addWidget(column, 1);
    if (f.trailing) {
        row->addSpacing(8);
        row->addWidget(f.trailing);
    }
    longPress_.setCallback([this] {
        // The flag is set before the callback, so that the release which follows a long press does
        // not count as a tap as well.
        if (!pressed_) return;
        longPressed_ = true;
        if (onLongPress_) onLongPress_();
    });
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

void SlimRow::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void SlimRow::paintEvent(QPaintEvent *) {
    // An idle row paints nothing and shows its parent's background. A selected row looks the same
    // while pressed, since the lighter tint is for unselected rows.
    if (!selected_ && !pressed_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed_ && !selected_ ? palette::kTint.lighter(102) : palette::kTint);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void SlimRow::mousePressEvent(QMouseEvent *event) {
    // A right click acts on the press and ends here even without a handler; it neither starts the
    // timer nor sets pressed_.
    if (event->button() == Qt::RightButton) {
        if (onSecondaryTap_) onSecondaryTap_();
        return;
    }
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    // Cleared for each new press, or one long press would suppress every later tap.
    longPressed_ = false;
    // The timer runs only when there is something to call. Without a long-press handler, a press
    // held for any length is still a tap on release.
    if (onLongPress_) longPress_.start(kLongPress);
    update();
}

void SlimRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // Stopped before the tap is reported, so a quick tap cannot be followed by a long press.
    longPress_.stop();
    update();
    if (!longPressed_ && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

// ---- SectionLabel

SectionLabel::SectionLabel(const QString &text, QWidget *trailing, QMargins inset, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("section-label"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(inset);
    label_ = new QLabel(text.toUpper(), this);
    label_->setObjectName(QStringLiteral("section-label-text"));
    label_->setFont(kitFont(10, QFont::DemiBold, 1.0));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(palette::kSlateLight)));
    row->addWidget(label_, 1);
    if (trailing) row->addWidget(trailing);
}

QString SectionLabel::text() const { return label_->text(); }

// ---- UnreadBadge

UnreadBadge::UnreadBadge(int count, bool compact, bool bordered, QWidget *parent)
    : QWidget(parent), count_(count), compact_(compact), bordered_(bordered) {
    setObjectName(QStringLiteral("unread-badge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UnreadBadge::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    // The width depends on the digits, so the layout has to ask for the size again, for instance
    // when 9 becomes 10 or the count falls to 0.
    updateGeometry();
    update();
}

QString UnreadBadge::text() const {
    // Zero and negative counts give no text. From there 99 shows as "99" and 100 as "99+", so the
    // text is never longer than three characters.
    if (count_ < 1) return {};
    return count_ >= 100 ? QStringLiteral("99+") : QString::number(count_);
}

// Hides QWidget::font(), so that sizeHint and paintEvent measure and draw with the same font
// whatever is set on the widget.
QFont UnreadBadge::font() const { return kitFont(compact_ ? 8 : 10, QFont::Bold); }

QSize UnreadBadge::sizeHint() const {
    if (count_ < 1) return {0, 0};
    const int side = compact_ ? 16 : 18;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text()) + 8;
    // A short text gets a square, which the rounding turns into a circle: in the normal size a
    // text 6 wide needs 14 and still gets 18. One 20 wide gets 28 and becomes a capsule.
    return {std::max(side, textWidth), side};
}

void UnreadBadge::paintEvent(QPaintEvent *) {
    if (count_ < 1) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = box.height() / 2;
    p.setBrush(compact_ ? palette::kPrimary : palette::kPrimaryBright);
    p.setPen(bordered_ ? QPen(Qt::white, 2) : QPen(Qt::NoPen));
    // A 2-pixel pen reaches 1 pixel to either side of its outline. The second half pixel of inset
    // makes 1 in all, which keeps the white ring inside the widget.
    p.drawRoundedRect(bordered_ ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box, r, r);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- EmptyState

EmptyState::EmptyState(const QString &text, std::optional<char32_t> icon, QWidget *action, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("empty-state"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 40, 24, 40);
    col->setSpacing(0);
    // Centred by equal room above and below rather than by the layout's
    // alignment, which would lay the text out at its preferred width: narrower
    // than the width the state's height is asked for, so a parent giving it
    // that height would cut the text. The spacers only grow, so the state
    // still asks for no more height than its column needs.
    const auto room = [col] {
        col->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred));
        // The index is that of the spacer just added. Both spacers get the same stretch, so spare
        // height is shared equally above and below the column.
        col->setStretch(col->count() - 1, 1);
    };
    room();
    if (icon) {
        auto *glyph = new QLabel(lucideGlyph(*icon), this);
        glyph->setObjectName(QStringLiteral("empty-state-icon"));
        glyph->setFont(lucideFont(28));
        glyph->setAlignment(Qt::AlignCenter);
        glyph->setStyleSheet(QStringLiteral("color: #CBD5E1;"));
        col->addWidget(glyph, 0, Qt::AlignHCenter);
        col->addSpacing(10);
    }
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("empty-state-text"));
    text_->setFont(kitFont(14));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(palette::kMuted)));
    col->addWidget(text_);
    if (action) {
        col->addSpacing(12);
        col->addWidget(action, 0, Qt::AlignHCenter);
    }
    room();
}

QString EmptyState::text() const { return text_->text(); }

// ---- FilledDot

void FilledDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
}

// ---- Spinner

Spinner::Spinner(int size, std::optional<QColor> color, QWidget *parent) : QWidget(parent), size_(size), color_(color) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    tick_.setCallback([this] {
        // Twelve steps of 30 degrees make a full turn, and the remainder keeps the angle from
        // growing without end.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

// Looked up at each paint, so without a colour of its own the ring follows a later change of the
// palette.
QColor Spinner::color() const { return color_ ? *color_ : palette().color(QPalette::Highlight); }

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden ring causes no repaints. The angle is
    // kept, and the ring goes on from where it stopped.
    tick_.start(framework::Duration(80), true);
}

void Spinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    tick_.stop();
}

void Spinner::setStroke(double width) {
    stroke_ = width;
    update();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color(), stroke_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The pen is centred on the arc, so half its width is kept free at each edge: stroke 2 leaves
    // 1 pixel.
    const double inset = stroke_ / 2;
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
    // makes the ring turn clockwise, and a span of 270 degrees leaves a gap of a quarter: angle 30
    // starts at -480 and spans 4320.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

// ---- FilterChips

namespace {
QFont filterChipFont() { return kitFont(12, QFont::Medium); }
} // namespace

FilterChips::FilterChips(QList<Option> options, QString selected, std::function<void(const QString &)> onSelect,
                         QWidget *parent)
    : QScrollArea(parent), options_(std::move(options)), selected_(std::move(selected)) {
    setObjectName(QStringLiteral("filter-chips"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    for (const Option &o : options_) {
        auto *chip = new QPushButton(o.second, strip);
        chip->setObjectName(QStringLiteral("chip-") + o.first);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(filterChipFont());
        // The owner decides the selection: a tap only reports the value.
        connect(chip, &QPushButton::clicked, this, [this, value = o.first, onSelect] {
            // The click has already toggled this checkable button. Restyling puts the checks back
            // in line with selected_ before the owner hears of it, so tapping the selected chip
            // does not switch it off.
            restyle();
            if (onSelect) onSelect(value);
        });
        row->addWidget(chip);
        chips_ << chip;
    }
    row->addStretch(1);
    setWidget(strip);
    setFixedHeight(strip->sizeHint().height());
    restyle();
}

void FilterChips::setSelected(const QString &value) {
    selected_ = value;
    restyle();
}

void FilterChips::restyle() {
    // chips_ and options_ run in parallel, one chip per option in the same order. A selected value
    // that matches no option leaves all chips unchecked.
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const bool on = options_[i].first == selected_;
        chips_[i]->setChecked(on);
        // The font is repeated inside the sheet because the app's sheet would otherwise override
        // the one set on the chip.
        chips_[i]->setStyleSheet(
            QStringLiteral("QPushButton { padding: 6px 12px; border-radius: 14px; border: 1px solid %1;"
                           " background: %2; color: %3; %4 }")
                .arg(on ? QStringLiteral("#BFDBFE") : colorCss(palette::kBorder),
                     on ? colorCss(palette::kBlueTint) : QStringLiteral("#FFFFFF"),
                     on ? colorCss(palette::kPrimary) : colorCss(palette::kSlate), fontCss(filterChipFont())));
    }
}

// Expects a widget, not null. The focus must move before the hide, and a part without a parent has
// nowhere to send it.
void retireWidget(QWidget *w) {
    // Hiding the part that holds the focus would hand it down the chain, and a
    // scroll area around the part would jump to whichever widget takes it: the
    // part's parent keeps the focus instead.
    if (QWidget *focused = QApplication::focusWidget(); focused && (focused == w || w->isAncestorOf(focused)))
        if (QWidget *holder = w->parentWidget()) holder->setFocus(Qt::OtherFocusReason);
    w->hide();
    for (QObject *o : w->findChildren<QObject *>()) o->setObjectName(QString());
    w->setObjectName(QString());
    // Leaving the parent also takes the part out of the parent's layout, so its successor can be
    // added at once. From here no parent owns it, and deleteLater is what frees it; pointers to it
    // stay valid until the event loop gets to that.
    w->setParent(nullptr);
    w->deleteLater();
}

} // namespace zelto
