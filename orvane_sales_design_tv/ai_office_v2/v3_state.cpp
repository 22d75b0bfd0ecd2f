/*
 * Saves redrawing by keeping finished images and handing out references to them. The veil and the
 * lightmap are judged by age, so callers must pass the same running clock as `t` on each call; a
 * change of world or darkness shows once the image is a second old or after dispose(). Sprites
 * have no age and stay until pushed out or disposed of. A returned reference holds until its image
 * is redrawn, evicted or dropped.
 */
#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"

#include "orvane_sales_design_tv/office/office_world.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

V3State::V3State() : watchStart(framework::Clock::I().now()) {}

std::int64_t V3State::watchMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(framework::Clock::I().now() - watchStart).count();
}

void V3State::step(const QString &name) {
    if (!steps.contains(name))
        steps << name;
}

const QImage &V3State::veil(const OWorld &world, double dark, double t) {
    if (veilImage && t - veilAt < 1)
        return *veilImage;
    QImage img(std::max(world.W, 1), kOWorldH, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the cache.
        QPainter p(&img);
        const auto veilColour = [](double a) { return QColor(8, 10, 32, int(std::lround(std::clamp(a, 0.0, 1.0) * 255))); };
        p.fillRect(QRect(0, 0, world.W, kOWorldH), veilColour(dark));
        // Source mode replaces the veil already painted; blending would only darken lit rooms
        // further.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const ORoom &room : world.rooms) {
            // With dark 0.8, a fully lit room gets (1 - 0.78) * 0.8 = 0.176, alpha 45, while an
            // outdoor one keeps 0.8, alpha 204.
            const double e = room.outdoor ? 0 : room.dark ? std::max(room.light, 0.45) : room.light;
            p.fillRect(QRect(room.x, room.y, room.w, room.h), veilColour((1 - 0.78 * e) * dark));
        }
    }
    veilImage = std::move(img);
    veilAt = t;
    return *veilImage;
}

const QImage &V3State::lightmap(const OWorld &world, const std::function<void(QPainter &)> &draw, double t) {
    if (lightImage && t - lightAt < 1)
        return *lightImage;
    QImage img(std::max(int(std::ceil(world.W * kOTile / 4.0)), 1), kOWorldH * kOTile / 4,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.scale(0.25, 0.25);
        draw(p);
    }
    lightImage = std::move(img);
    lightAt = t;
    return *lightImage;
}

const QImage &V3State::sprite(const QString &key, double scale, double w, double h,
                              const std::function<void(QPainter &)> &draw) {
    // Two decimals, so scales 1.001 and 1.004 share an image.
    const QString full = key + QLatin1Char('|') + QString::number(scale, 'f', 2);
    const auto it = std::find_if(sprites.begin(), sprites.end(), [&](const auto &e) { return e.first == full; });
    if (it != sprites.end()) {
        // Moves the hit to the back, which keeps the front the least recently used.
        std::rotate(it, it + 1, sprites.end());
        return sprites.back().second;
    }
    QImage img(std::max(int(std::ceil(w * scale)), 1), std::max(int(std::ceil(h * scale)), 1),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.scale(scale, scale);
        draw(p);
    }
    if (sprites.size() >= kMaxSprites)
        sprites.erase(sprites.begin());
    sprites.emplace_back(full, std::move(img));
    return sprites.back().second;
}

void V3State::dispose() {
    sprites.clear();
    lightImage.reset();
    veilImage.reset();
    layerImage.reset();
}

} // namespace orvane_sales_design_tv
