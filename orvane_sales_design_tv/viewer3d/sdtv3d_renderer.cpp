/*
 * Projects an indexed mesh through an orbit camera into screen triangles, lights and sorts them,
 * and paints them over a soft shadow. paintModel drives a frame: floor yields the shadow's
 * rectangle, build the triangle list, the rasteriser fills that list into the layer, and the
 * painter draws the layer. build and floor both take their eye and projection from _basis, so
 * shadow and model line up. The buffers sized in the constructor are scratch space that each build
 * overwrites, so a list has to be used up before the next build, and the model's vertex and
 * triangle counts must stay as they were.
 */
#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane_sales_design_tv {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfFov = kPi / 12; // 15 degrees
// build spells out the highest key as 4095, so both change together; a key must also fit the 16
// bits of _key.
constexpr int kDepthKeys = 4096;
constexpr QRgb kShadowColor = 0x33334155;

double dot3(const double *a, const std::array<double, 3> &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// Built once, on first use, by the standard sRGB curve: straight near black, a power above. Entry
// 1 becomes 3 and entry 511 becomes 187. Lookups spare build a pow call per channel.
const std::array<std::uint8_t, 1024> &Sdtv3dRenderer::_srgb() {
    static const std::array<std::uint8_t, 1024> table = [] {
        std::array<std::uint8_t, 1024> t{};
        for (int i = 0; i < 1024; ++i) {
            const double a = i / 1023.0;
            const double s = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
            t[i] = static_cast<std::uint8_t>(std::clamp(std::round(s * 255), 0.0, 255.0));
        }
        return t;
    }();
    return table;
}

// Needs a non-null model, which it reads at once. The buffers are sized for the case that no
// triangle is culled.
Sdtv3dRenderer::Sdtv3dRenderer(std::shared_ptr<const Sdtv3dModel> m) : model(std::move(m)) {
    center = model->center();
    const double dx = model->boundsMax[0] - model->boundsMin[0], dy = model->boundsMax[1] - model->boundsMin[1],
                 dz = model->boundsMax[2] - model->boundsMin[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    // Half the box diagonal, with a floor for a model of no extent; the comparison is written so
    // that NaN lands on the floor too.
    radius = r >= 1e-6 ? r : 1e-6;
    const std::size_t vertices = model->positions.size() / 3;
    const std::size_t triangles = model->indices.size() / 3;
    _sx.assign(vertices, 0);
    _sy.assign(vertices, 0);
    _sz.assign(vertices, 0);
    _rgb.assign(vertices, 0);
    _key.assign(triangles, 0);
    _order.assign(triangles, 0);
    _outPos.assign(6 * triangles, 0);
    _outCol.assign(3 * triangles, 0);
    _buckets.assign(kDepthKeys, 0);
    sorted_.reserve(triangles);
    _srgb();
}

Sdtv3dBasis Sdtv3dRenderer::_basis(QSizeF size, const Sdtv3dCamera &camera) const {
    const double w = size.width(), h = size.height();
    const double aspect = w / std::max(h, 1.0);
    const double th = camera.theta * kPi / 180;
    const double ph = std::clamp(camera.phi, 0.05, 179.95) * kPi / 180;
    // A sphere fits a cone of half angle a from radius / sin(a) away. The narrower of the vertical
    // and horizontal angles decides: radius 1 needs 3.86 in a square view, but 7.53 when the view
    // is twice as high as wide. The 1.08 leaves a border, and zoom 2 halves the distance.
    const double fit = std::max(radius / std::sin(kHalfFov), radius / std::sin(std::atan(aspect * std::tan(kHalfFov))));
    const double dist = fit * 1.08 / camera.zoom;
    const double sp = std::sin(ph), cp = std::cos(ph), st = std::sin(th), ct = std::cos(th);
    Sdtv3dBasis b;
    b.dist = dist;
    // At theta 0 and phi 90 the eye sits on +z, forward is -z, right is +x and up is +y.
    b.eye = {center[0] + dist * sp * st, center[1] + dist * cp, center[2] + dist * sp * ct};
    b.forward = {-sp * st, -cp, -sp * ct};
    b.right = {ct, 0, -st};
    b.up = {-st * cp, sp, -ct * cp};
    b.focal = (h / 2) / std::tan(kHalfFov);
    return b;
}

Sdtv3dTriangleList Sdtv3dRenderer::build(QSizeF size, const Sdtv3dCamera &camera) {
    const Sdtv3dBasis b = _basis(size, camera);
    const double w = size.width(), h = size.height();
    const double nearDist = 0.01 * b.dist;
    double L[3];
    // Points towards the light, which sits behind the viewer, raised and to the left.
    for (int c = 0; c < 3; ++c) L[c] = -0.8 * b.forward[c] + 0.45 * b.up[c] - 0.3 * b.right[c];
    const double ll = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    for (double &e : L) e /= ll;
    const auto &srgb = _srgb();

    const Sdtv3dModel &m = *model;
    const std::size_t vertices = _sx.size();
    const float *P = m.positions.data(), *N = m.normals.data(), *C = m.colors.data();
    const double hw = w / 2, hh = h / 2;
    for (std::size_t i = 0; i < vertices; ++i) {
        const double d[3] = {P[3 * i] - b.eye[0], P[3 * i + 1] - b.eye[1], P[3 * i + 2] - b.eye[2]};
        const double z = dot3(d, b.forward), x = dot3(d, b.right), y = dot3(d, b.up);
        // Projection divides by a depth held at nearDist or more, so a vertex behind the eye
        // cannot flip over or divide by zero. _sz keeps the true depth for culling. NaN passes
        // through, and the rasteriser drops its triangle.
        const double zc = (z >= nearDist || std::isnan(z)) ? z : nearDist;
        _sx[i] = static_cast<float>(x / zc * b.focal + hw);
        _sy[i] = static_cast<float>(hh - y / zc * b.focal);
        _sz[i] = static_cast<float>(z);
        const double n[3] = {N[3 * i], N[3 * i + 1], N[3 * i + 2]};
        const double nl = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
        // A normal pointing away from the viewer is lit as if reversed, so the back of a sheet is
        // not left dark.
        const double lambert = dot3(n, b.forward) > 0 ? -nl : nl;
        const double shade = 0.42 + 0.58 * (lambert > 0 ? lambert : 0);
        std::uint32_t bytes[3];
        for (int c = 0; c < 3; ++c) {
            double v = C[3 * i + c] * shade;
            v = v > 0 ? (v < 1 ? v : 1) : 0; // NaN lands on 0
            bytes[c] = srgb[static_cast<std::size_t>(v * 1023)];
        }
        _rgb[i] = static_cast<std::int32_t>(0xFF000000u | bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
    }

    const double range = std::max(2.1 * radius, 1e-9);
    // Depths within the sphere run from dist - radius to dist + radius; 5% is added at both ends.
    // The centre's depth gives 0.5 * 4095, key 2047.
    const double base = b.dist - 1.05 * radius;
    std::fill(_buckets.begin(), _buckets.end(), 0u);
    std::size_t n = 0;
    const std::uint32_t *I = m.indices.data();
    const std::size_t triangles = _key.size();
    const std::uint8_t *two = m.doubleSided.data();
    for (std::size_t k = 0; k < triangles; ++k) {
        const std::uint32_t a = I[3 * k], bb = I[3 * k + 1], c = I[3 * k + 2];
        // A triangle with at least one vertex beyond the near distance stays, drawn with the held
        // depths.
        if (_sz[a] < nearDist && _sz[bb] < nearDist && _sz[c] < nearDist) continue;
        const double cross = (double(_sx[bb]) - _sx[a]) * (double(_sy[c]) - _sy[a]) -
                             (double(_sy[bb]) - _sy[a]) * (double(_sx[c]) - _sx[a]);
        // Screen y grows downwards, so a triangle seen anticlockwise has a negative cross product.
        // The others, edge-on ones included, go unless marked double-sided.
        if (cross >= 0 && two[k] == 0) continue;
        const double depth = ((double(_sz[a]) + _sz[bb] + _sz[c]) / 3 - base) / range * 4095;
        const int key = depth > 0 ? (depth < 4095 ? static_cast<int>(depth) : 4095) : 0;
        _key[k] = static_cast<std::uint16_t>(key);
        _order[n++] = static_cast<std::uint32_t>(k);
        ++_buckets[4095 - key];
    }
    std::uint32_t sum = 0;
    // Turns counts into start offsets, farthest bucket first: counts 2, 0, 3 become 0, 2, 2.
    // Placing a triangle then advances its bucket's offset, so equal keys keep their mesh order.
    for (std::uint32_t &bucket : _buckets) {
        const std::uint32_t count = bucket;
        bucket = sum;
        sum += count;
    }
    sorted_.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t k = _order[j];
        sorted_[_buckets[4095 - _key[k]]++] = k;
    }
    for (std::size_t l = 0; l < n; ++l) {
        const std::uint32_t k = sorted_[l];
        const std::uint32_t v[3] = {I[3 * k], I[3 * k + 1], I[3 * k + 2]};
        for (int j = 0; j < 3; ++j) {
            _outPos[6 * l + 2 * j] = _sx[v[j]];
            _outPos[6 * l + 2 * j + 1] = _sy[v[j]];
            _outCol[3 * l + j] = _rgb[v[j]];
        }
    }
    return {_outPos.data(), _outCol.data(), n};
}

// Projects the four bottom corners of the bounding box and takes the rectangle around them. There
// is no shadow for phi below 12, or when a corner is not clearly in front of the eye.
std::optional<QRectF> Sdtv3dRenderer::floor(QSizeF size, const Sdtv3dCamera &camera) const {
    if (camera.phi < 12) return std::nullopt;
    const Sdtv3dBasis b = _basis(size, camera);
    const double nearDist = 0.01 * b.dist;
    const double w = size.width(), h = size.height();
    const double y = model->boundsMin[1];
    const double xs[2] = {model->boundsMin[0], model->boundsMax[0]};
    const double zs[2] = {model->boundsMin[2], model->boundsMax[2]};
    double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
    for (double zc : zs)
        for (double xc : xs) {
            const double d[3] = {xc - b.eye[0], y - b.eye[1], zc - b.eye[2]};
            const double z = dot3(d, b.forward);
            if (!(z > nearDist)) return std::nullopt;
            const double sx = dot3(d, b.right) / z * b.focal + w / 2;
            const double sy = h / 2 - dot3(d, b.up) / z * b.focal;
            left = std::min(left, sx);
            right = std::max(right, sx);
            top = std::min(top, sy);
            bottom = std::max(bottom, sy);
        }
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) ||
        !(left < right) || !(top < bottom))
        return std::nullopt;
    // Corners spanning 100..300 by 200..204 give a rectangle 180 wide and 6 high about the same
    // centre.
    const double cw = 0.9 * (right - left), ch = std::max(0.9 * (bottom - top), 6.0);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    return QRectF(cx - cw / 2, cy - ch / 2, cw, ch);
}

void paintModel(QPainter &painter, QSizeF size, Sdtv3dRenderer &renderer, const Sdtv3dCamera &camera) {
    if (const std::optional<QRectF> shadow = renderer.floor(size, camera))
        sdtv3dBlurredOval(painter, *shadow, kShadowColor, std::max(0.18 * std::min(shadow->width(), shadow->height()), 6.0));
    const Sdtv3dTriangleList list = renderer.build(size, camera);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    // QImage's size counts device pixels whatever its ratio, so this reallocates only when the
    // canvas or the screen ratio changes.
    if (renderer.layer.size() != pixels) renderer.layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    renderer.layer.fill(Qt::transparent);
    sdtv3dRasterize(renderer.layer, list, dpr);
    // The list is in logical pixels and was scaled by dpr while filling; the ratio makes drawImage
    // show the layer at logical size again.
    renderer.layer.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(0, 0), renderer.layer);
}

} // namespace orvane_sales_design_tv
