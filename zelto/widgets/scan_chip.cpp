#include "zelto/widgets/scan_chip.h"

#include <QPainter>
#include <QPainterPath>

namespace zelto {

ScanChipLook scanChipLook(const QString &status) {
    if (status == u"safe") return {0xFFECFDF5, 0xFF047857, 0xFFA7F3D0, QStringLiteral("✓")};
    if (status == u"danger") return {0xFFFEF2F2, 0xFFB91C1C, 0xFFFECACA, QStringLiteral("⚠")};
    return {0xFFFFFBEB, 0xFF92400E, 0xFFFDE68A, QStringLiteral("?")};
}

namespace {
constexpr int kChipPadding = 8;
constexpr int kChipGap = 4;
constexpr int kChipHeight = 22;
} // namespace

ScanChip::ScanChip(AttachmentScan scan, QWidget *parent) : QWidget(parent), scan_(std::move(scan)), label_(scanLabel(scan_.status)) {
    setObjectName(QStringLiteral("scan-chip-") + scan_.status);
    setToolTip(scanTooltip(scan_));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ScanChip::sizeHint() const {
    const QFontMetrics fm(font());
    const ScanChipLook look = scanChipLook(scan_.status);
    return {kChipPadding * 2 + fm.horizontalAdvance(look.glyph) + kChipGap + fm.horizontalAdvance(label_), kChipHeight};
}

void ScanChip::paintEvent(QPaintEvent *) {
    const ScanChipLook look = scanChipLook(scan_.status);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, QColor::fromRgba(look.background));
    p.setPen(QPen(QColor::fromRgba(look.border), 1));
    p.drawPath(path);
    p.setPen(QColor::fromRgba(look.ink));
    const QFontMetrics fm(font());
    int x = kChipPadding;
    p.drawText(QRect(x, 0, fm.horizontalAdvance(look.glyph), height()), Qt::AlignVCenter, look.glyph);
    x += fm.horizontalAdvance(look.glyph) + kChipGap;
    p.drawText(QRect(x, 0, width() - x - kChipPadding + 2, height()), Qt::AlignVCenter, label_);
}

} // namespace zelto
