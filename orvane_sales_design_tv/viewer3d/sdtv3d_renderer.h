#pragma once
// The software renderer of the 3D viewer: an orbit camera around the
// model's bounding sphere, a per-vertex light that turns with the camera,
// near and back-face culling, and a stable back-to-front counting sort over
// 4096 depth keys. The visible triangles go to the canvas as one list with a
// colour per vertex, over a soft oval contact shadow.
//
// One renderer per model, on the UI thread; its buffers are allocated once
// and reused by every frame.

#include "orvane_sales_design_tv/glb/sdtv3d_model.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_camera.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace orvane_sales_design_tv {

// The view basis of one frame.
struct Sdtv3dBasis {
    double dist;
    std::array<double, 3> eye;
    double focal;
    std::array<double, 3> forward, right, up;
};

// Triangles in draw order: six floats (x0, y0, x1, y1, x2, y2) and three
// 0xAARRGGBB colours each. A view into the renderer, valid until the next build.
struct Sdtv3dTriangleList {
    const float *positions = nullptr;
    const std::int32_t *colors = nullptr;
    std::size_t triangles = 0;
};

class Sdtv3dRenderer {
public:
    explicit Sdtv3dRenderer(std::shared_ptr<const Sdtv3dModel> model);

    // The visible triangles for a canvas of `size` logical pixels, back to front.
    Sdtv3dTriangleList build(QSizeF size, const Sdtv3dCamera &camera);
    // The contact shadow's rectangle, or none.
    std::optional<QRectF> floor(QSizeF size, const Sdtv3dCamera &camera) const;
    Sdtv3dBasis _basis(QSizeF size, const Sdtv3dCamera &camera) const;
    // Entry i: the 8-bit sRGB encoding of the linear value i / 1023.
    static const std::array<std::uint8_t, 1024> &_srgb();

    std::shared_ptr<const Sdtv3dModel> model;
    std::array<double, 3> center;
    double radius;
    std::vector<float> _sx, _sy, _sz;
    std::vector<std::int32_t> _rgb;
    std::vector<std::uint16_t> _key;
    std::vector<std::uint32_t> _order;
    std::vector<float> _outPos;
    std::vector<std::int32_t> _outCol;
    std::vector<std::uint32_t> _buckets;

    // The layer the triangles are rasterised into (reused across frames).
    QImage layer;

private:
    std::vector<std::uint32_t> sorted_;
};

// Draws the shadow, then the model, on `painter` over a canvas of `size`.
void paintModel(QPainter &painter, QSizeF size, Sdtv3dRenderer &renderer, const Sdtv3dCamera &camera);

// Fills the triangles into `target` (premultiplied ARGB) with the vertex
// colours interpolated; coordinates are logical pixels scaled by `scale`.
// Later triangles cover earlier ones.
void sdtv3dRasterize(QImage &target, const Sdtv3dTriangleList &list, double scale);

// The oval inscribed in `rect`, in `color`, under a Gaussian blur of `sigma`.
void sdtv3dBlurredOval(QPainter &painter, const QRectF &rect, QRgb color, double sigma);

} // namespace orvane_sales_design_tv
