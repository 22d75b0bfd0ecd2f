/*
 * Paints the round buttons and colour circles by hand and builds the swatch row from such circles.
 * paintEvent works only from the stored fields and the enabled state, so a changed field shows
 * when the widget is next drawn. Clicks leave through QAbstractButton's own clicked signal, which
 * the row turns into a call with the colour.
 */
#include "zelto/screens/stories/story_editor_widgets.h"

#include "zelto/screens/stories/story_edit_model.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QPainter>

namespace zelto::detail {

EditorButton::EditorButton(char32_t glyph, const QString &tooltip, int size, QWidget *parent)
    : QAbstractButton(parent), glyph_(glyph), size_(size) {
    setToolTip(tooltip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

// The label must not be empty: paintEvent takes an empty one as the sign of a glyph button, and
// glyph_ is 0 here.
EditorButton::EditorButton(const QString &label, int labelPx, int weight, bool boxed, const QString &tooltip, int size,
                           QWidget *parent)
    : QAbstractButton(parent), label_(label), labelPx_(labelPx), weight_(weight), boxed_(boxed), size_(size) {
    setToolTip(tooltip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void EditorButton::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    update();
}

void EditorButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the antialiased edge inside the widget: a 40 px button gets a
    // circle from 0.5 to 39.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Disabling hides the disc but keeps active_, so it is back once the button is enabled again.
    if (active_ && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 46));
        p.drawEllipse(r);
    }
    const QColor ink = isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 77);
    p.setPen(ink);
    if (label_.isEmpty()) {
        p.setFont(lucideFont(glyphPx_));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(glyph_));
        return;
    }
    QFont f = font();
    f.setPixelSize(labelPx_);
    f.setWeight(QFont::Weight(weight_));
    p.setFont(f);
    if (boxed_) {
        const QFontMetricsF fm(f);
        // The box follows the measured text: a label 20 px wide and 18 px high gives 28 by 20,
        // which in a 40 px button starts at 6, 10.
        const QSizeF box(fm.horizontalAdvance(label_) + 8, fm.height() + 2);
        const QRectF b(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b, 4, 4);
        p.drawText(b, Qt::AlignCenter, label_);
        return;
    }
    p.drawText(rect(), Qt::AlignCenter, label_);
}

SwatchDot::SwatchDot(QRgb color, int diameter, bool chosen, int idleAlpha, QWidget *parent)
    : QAbstractButton(parent), color_(color), diameter_(diameter), chosen_(chosen), idleAlpha_(idleAlpha) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
}

void SwatchDot::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring is what a smaller colour circle leaves visible of the white one below: at 28 px
    // across, the colour is 22 px wide when chosen and 26 px otherwise.
    const double ring = chosen_ ? 3 : 1;
    p.setPen(Qt::NoPen);
    p.setBrush(chosen_ ? QColor(Qt::white) : QColor(255, 255, 255, idleAlpha_));
    p.drawEllipse(QRectF(rect()));
    p.setBrush(QColor::fromRgba(color_));
    p.drawEllipse(QRectF(rect()).adjusted(ring, ring, -ring, -ring));
}

// The choice is fixed when the row is built; a click only reports the colour, so showing another
// choice takes a new row.
QWidget *swatchRow(QRgb chosen, int diameter, int gap, int idleAlpha, std::function<void(QRgb)> onPick, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(gap);
    box->addStretch(1);
    const QList<QRgb> &colors = storySwatches();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        auto *dot = new SwatchDot(colors[i], diameter, colors[i] == chosen, idleAlpha, row);
        dot->setObjectName(QStringLiteral("story-swatch-%1").arg(i));
        const QRgb c = colors[i];
        QObject::connect(dot, &QAbstractButton::clicked, row, [onPick, c] { onPick(c); });
        box->addWidget(dot);
    }
    box->addStretch(1);
    return row;
}

} // namespace zelto::detail
