#include "runner/badge_icon.h"

#include "platform/win32/badge_pixels.h"

#include <QFont>
#include <QPainter>


namespace runner {

QImage DrawBadgeIcon(int count) {
    using namespace platform::win32;
    const QString text = QString::fromStdString(BadgeText(count));
    QImage scratch(kBadgeSide, kBadgeSide, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        QPainter p(&scratch);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Segoe UI"));
        font.setPixelSize(BadgeFontHeight(std::size_t(text.size())));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, kBadgeSide, kBadgeSide), Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    QImage badge(kBadgeSide, kBadgeSide, QImage::Format_ARGB32_Premultiplied);
    // Both images are 32-bit rows without padding: blue, green, red, alpha in
    // memory on the little-endian machines this runs on.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    ComposeBadgePixels(scratch.constBits(), badge.bits());
    return badge;
}

} // namespace runner
