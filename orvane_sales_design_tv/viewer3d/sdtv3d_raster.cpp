// The canvas operations Qt's painter lacks: triangles with one colour per
// vertex (edge functions over each triangle's pixel box, colours
// interpolated linearly), and an oval under a Gaussian blur (drawn small,
// blurred with a separable kernel, then scaled into place).

#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane_sales_design_tv {

namespace {

// Pixel boxes beyond this many device pixels are clipped by the image anyway;
// the cap keeps the conversions to int defined for wild coordinates.
constexpr double kRasterLimit = 1 << 24;

// Rejects NaN, infinity and magnitudes from 2^24 up, since converting such a float to int is
// undefined.
inline bool finiteCoord(float v) { return std::isfinite(v) && std::fabs(v) < kRasterLimit; }

// A 1-D Gaussian blur of one channel along rows (step 1) or columns (step = width).
void blurLine(std::vector<float> &data, int width, int height, const std::vector<float> &kernel, bool rows) {
    // The kernel has odd length 2r + 1 with its centre at index r, so k = -r..r covers it exactly.
    const int r = static_cast<int>(kernel.size() / 2);
    const int lines = rows ? height : width, len = rows ? width : height;
    std::vector<float> line(static_cast<std::size_t>(len));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float & {
            return rows ? data[static_cast<std::size_t>(l) * width + i] : data[static_cast<std::size_t>(i) * width + l];
        };
        // The line is copied first: results go back into data, and without the copy later samples
        // would read values already blurred.
        for (int i = 0; i < len; ++i) line[static_cast<std::size_t>(i)] = at(i);
        for (int i = 0; i < len; ++i) {
            float s = 0;
            for (int k = -r; k <= r; ++k) {
                const int j = i + k;
                // Samples past either end count as zero and the rest are not reweighted, so values
                // fade towards the border.
                if (j >= 0 && j < len) s += line[static_cast<std::size_t>(j)] * kernel[static_cast<std::size_t>(k + r)];
            }
            at(i) = s;
        }
    }
}

} // namespace

// Writes 32-bit pixels straight into the image memory, so the target has to use four bytes per
// pixel. Each triangle is tested over its clipped box with three weights, which are stepped by
// addition instead of being worked out anew at each pixel.
void sdtv3dRasterize(QImage &target, const Sdtv3dTriangleList &list, double scale) {
    const int W = target.width(), H = target.height();
    if (W <= 0 || H <= 0) return;
    auto *bits = reinterpret_cast<std::uint32_t *>(target.bits());
    const qsizetype stride = target.bytesPerLine() / 4;
    const float s = static_cast<float>(scale);
    for (std::size_t t = 0; t < list.triangles; ++t) {
        const float *p = list.positions + 6 * t;
        const float x0 = p[0] * s, y0 = p[1] * s, x1 = p[2] * s, y1 = p[3] * s, x2 = p[4] * s, y2 = p[5] * s;
        if (!finiteCoord(x0) || !finiteCoord(y0) || !finiteCoord(x1) || !finiteCoord(y1) || !finiteCoord(x2) ||
            !finiteCoord(y2))
            continue;
        // Pixel x has its centre at x + 0.5, hence the half subtracted. Rounding outwards may add
        // a row or column that the weight test then rejects: corners from 2.7 to 5.2 give pixels 2
        // to 5, though only centres 3.5 and 4.5 can be inside.
        const int minX = std::max(0, static_cast<int>(std::floor(std::min({x0, x1, x2}) - 0.5f)));
        const int maxX = std::min(W - 1, static_cast<int>(std::ceil(std::max({x0, x1, x2}) - 0.5f)));
        const int minY = std::max(0, static_cast<int>(std::floor(std::min({y0, y1, y2}) - 0.5f)));
        const int maxY = std::min(H - 1, static_cast<int>(std::ceil(std::max({y0, y1, y2}) - 0.5f)));
        if (minX > maxX || minY > maxY) continue;
        // Twice the signed area. Dividing by it cancels the sign, so both windings fill alike and
        // the weights sum to 1; a zero area would divide by zero.
        const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
        if (area == 0) continue;
        const float inv = 1.0f / area;
        // Edge functions at the first pixel centre, scaled so that inside means >= 0.
        const float px = minX + 0.5f, py = minY + 0.5f;
        const float e0x = -(y2 - y1) * inv, e0y = (x2 - x1) * inv; // opposite vertex 0
        const float e1x = -(y0 - y2) * inv, e1y = (x0 - x2) * inv; // opposite vertex 1
        const float e2x = -(y1 - y0) * inv, e2y = (x1 - x0) * inv; // opposite vertex 2
        // For corners (0,0), (4,0), (0,4) the area term is 16, and the centre (0.5, 0.5) gets the
        // weights 0.75, 0.125 and 0.125.
        float w0row = ((x2 - x1) * (py - y1) - (y2 - y1) * (px - x1)) * inv;
        float w1row = ((x0 - x2) * (py - y2) - (y0 - y2) * (px - x2)) * inv;
        float w2row = ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)) * inv;
        const std::int32_t *col = list.colors + 3 * t;
        float c[3][3];
        for (int v = 0; v < 3; ++v) {
            const auto u = static_cast<std::uint32_t>(col[v]);
            c[v][0] = float((u >> 16) & 0xFF);
            c[v][1] = float((u >> 8) & 0xFF);
            c[v][2] = float(u & 0xFF);
        }
        const bool flat = col[0] == col[1] && col[1] == col[2];
        // At alpha 255 premultiplied and plain colours are the same, so the channels need no
        // scaling.
        const std::uint32_t flatColor = static_cast<std::uint32_t>(col[0]) | 0xFF000000u;
        for (int y = minY; y <= maxY; ++y) {
            float w0 = w0row, w1 = w1row, w2 = w2row;
            std::uint32_t *row = bits + y * stride;
            for (int x = minX; x <= maxX; ++x) {
                // Zero counts as inside, so a centre exactly on an edge shared by two triangles is
                // filled rather than left as a gap.
                if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
                    if (flat) {
                        row[x] = flatColor;
                    } else {
                        auto ch = [&](int k) {
                            // The added half rounds to nearest: 200, 100 and 0 at weights 0.5,
                            // 0.25 and 0.25 give 125.5, cut to 125.
                            const float v = w0 * c[0][k] + w1 * c[1][k] + w2 * c[2][k] + 0.5f;
                            return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f));
                        };
                        row[x] = 0xFF000000u | ch(0) << 16 | ch(1) << 8 | ch(2);
                    }
                }
                w0 += e0x;
                w1 += e1x;
                w2 += e2x;
            }
            w0row += e0y;
            w1row += e1y;
            w2row += e2y;
        }
    }
}

void sdtv3dBlurredOval(QPainter &painter, const QRectF &rect, QRgb color, double sigma) {
    // Negated comparisons, so that NaN leaves here as well.
    if (!(rect.width() > 0) || !(rect.height() > 0) || !(sigma > 0)) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Work at a scale where sigma is about four pixels: the blur's cost stays small for any oval.
    const double deviceSigma = sigma * dpr;
    // Mask pixels per logical unit, never above the device's own density. Sigma 10 at ratio 2 is
    // 20 device pixels: k = 0.2 * 2 = 0.4, and the blur runs at 4 mask pixels.
    const double k = std::min(1.0, 4.0 / deviceSigma) * dpr;
    // Room for the blur to run out: at three sigmas the Gaussian is down to about 1% of its peak.
    const double margin = 3 * sigma;
    const QRectF outer = rect.adjusted(-margin, -margin, margin, margin);
    const int w = std::clamp(static_cast<int>(std::ceil(outer.width() * k)), 1, 4096);
    const int h = std::clamp(static_cast<int>(std::ceil(outer.height() * k)), 1, 4096);
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        // The block ends this painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double sx = w / outer.width(), sy = h / outer.height();
        p.drawEllipse(QRectF(margin * sx, margin * sy, rect.width() * sx, rect.height() * sy));
    }
    std::vector<float> a(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(y) * w + x] = line[x] / 255.0f;
    }
    const double s = sigma * k;
    const int r = std::max(1, static_cast<int>(std::ceil(3 * s)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += kernel[static_cast<std::size_t>(i + r)] = static_cast<float>(std::exp(-(i * i) / (2 * s * s)));
    // Weights that sum to 1 keep the inside of a large oval at full strength.
    for (float &e : kernel) e /= sum;
    // Rows and then columns equal one two-dimensional blur; with r = 12 that is 50 products per
    // pixel instead of 625.
    blurLine(a, w, h, kernel, true);
    blurLine(a, w, h, kernel, false);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const double alpha = qAlpha(color) / 255.0;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double m = std::clamp(double(a[static_cast<std::size_t>(y) * w + x]), 0.0, 1.0) * alpha;
            // The colour channels carry m as well as the alpha. Colour 0x33334155 has alpha 51, so
            // full coverage gives m = 0.2 and red 51 becomes 10.
            line[x] = qRgba(int(qRed(color) * m + 0.5), int(qGreen(color) * m + 0.5), int(qBlue(color) * m + 0.5),
                            int(255 * m + 0.5));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(outer, out);
    painter.restore();
}

} // namespace orvane_sales_design_tv
