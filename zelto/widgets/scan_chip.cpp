/*
 * Draws a small pill from a scan result: a glyph and a label in colours picked by status.
 * Measuring and painting are free functions that share one font, padding and gap, so a list can
 * draw the pill without a widget. The widget keeps its own copy of the scan and hands both its
 * size hint and its painting to those functions.
 */
#include "zelto/widgets/scan_chip.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace zelto {

// Statuses are matched exactly, so an empty or unknown one falls through to the amber look with
// "?".
ScanChipLook scanChipLook(const QString &status) {
    if (status == u"safe") return {0xFFECFDF5, 0xFF047857, 0xFFA7F3D0, QStringLiteral("✓")};
    if (status == u"danger") return {0xFFFEF2F2, 0xFFB91C1C, 0xFFFECACA, QStringLiteral("⚠")};
    return {0xFFFFFBEB, 0xFF92400E, 0xFFFDE68A, QStringLiteral("?")};
}

namespace {
constexpr int kChipPadding = 8;
constexpr int kChipGap = 4;
constexpr int kChipHeight = 22;
QFont scanChipFont() {
    QFont f;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

QSizeF scanChipSize(const AttachmentScan &scan) {
    const QFontMetrics fm(scanChipFont());
    const ScanChipLook look = scanChipLook(scan.status);
    // The width adds up the same pieces, in the same order, that paintScanChip steps through;
    // change both together or the label no longer fits.
    return QSizeF(kChipPadding * 2 + fm.horizontalAdvance(look.glyph) + kChipGap + fm.horizontalAdvance(scanLabel(scan.status)),
                  kChipHeight);
}

void paintScanChip(QPainter &p, const QRectF &box, const AttachmentScan &scan) {
    const ScanChipLook look = scanChipLook(scan.status);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(scanChipFont());
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole border
    // inside the box and on the pixel grid.
    const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, QColor::fromRgba(look.background));
    p.setPen(QPen(QColor::fromRgba(look.border), 1));
    p.setBrush(Qt::NoBrush);  // the border only: a brush left by the caller would cover the chip
    p.drawPath(path);
    p.setPen(QColor::fromRgba(look.ink));
    const QFontMetrics fm(p.font());
    qreal x = box.left() + kChipPadding;
    p.drawText(QRectF(x, box.top(), fm.horizontalAdvance(look.glyph), box.height()), Qt::AlignVCenter, look.glyph);
    x += fm.horizontalAdvance(look.glyph) + kChipGap;
    // In a box of scanChipSize the space left here is exactly the label's advance, and the 2 gives
    // it slack.
    p.drawText(QRectF(x, box.top(), box.right() - x - kChipPadding + 2, box.height()), Qt::AlignVCenter, scanLabel(scan.status));
    p.restore();
}

ScanChip::ScanChip(AttachmentScan scan, QWidget *parent) : QWidget(parent), scan_(std::move(scan)), label_(scanLabel(scan_.status)) {
    setObjectName(QStringLiteral("scan-chip-") + scan_.status);
    // Reasons name the file's own parts: a tooltip that Qt would take for markup is escaped.
    const QString tip = scanTooltip(scan_);
    setToolTip(Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip) : tip);
    setFont(scanChipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ScanChip::sizeHint() const { return scanChipSize(scan_).toSize(); }

void ScanChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintScanChip(p, QRectF(rect()), scan_);
}

} // namespace zelto
