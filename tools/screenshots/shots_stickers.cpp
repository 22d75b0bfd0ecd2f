// The sticker editor with a landscape photo fitted into its square.

#include "tools/screenshots/shots.h"

#include "zelto/screens/stickers/sticker_editor.h"

namespace shots {

void shootStickerEditor(Shooter &shots) {
    zelto::loadIconFonts();
    // A made-up photo: sky, a hill and a sun, wider than high.
    QImage photo(900, 560, QImage::Format_ARGB32);
    {
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 0, 560);
        sky.setColorAt(0, QColor(0x7D, 0xD3, 0xFC));
        sky.setColorAt(1, QColor(0xFD, 0xE6, 0x8A));
        p.fillRect(photo.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0x9E, 0x0B));
        p.drawEllipse(QPointF(650, 170), 80, 80);
        p.setBrush(QColor(0x16, 0xA3, 0x4A));
        p.drawEllipse(QPointF(300, 620), 520, 240);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        framework::detach(zelto::openStickerEditor(page, png, 9401));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("sticker-editor"));
        nav->popToFirst();
        pumpEvents();
    }
}

} // namespace shots
