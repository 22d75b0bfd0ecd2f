#pragma once
// A 4000x3000 camera-like photo (a gradient under many coloured discs) saved
// as JPEG, for the benchmarks that decode or encode photos.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QString>

namespace bench_photo {

inline QImage cameraPhoto() {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(0x1D4ED8));
    g.setColorAt(1, QColor(0xF59E0B));
    p.fillRect(photo.rect(), g);
    QRandomGenerator rng(7);
    for (int i = 0; i < 4000; ++i) {
        p.setBrush(QColor::fromRgb(rng.generate()));
        p.drawEllipse(QPoint(rng.bounded(4000), rng.bounded(3000)), rng.bounded(10, 120), rng.bounded(10, 120));
    }
    p.end();
    return photo;
}

inline void writeCameraPhoto(const QString &path, int quality) { cameraPhoto().save(path, "JPG", quality); }

} // namespace bench_photo
