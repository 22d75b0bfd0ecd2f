#include "orvane_sales_design_tv/viewer3d/sdtv3d_renderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane_sales_design_tv;

namespace {

// Triangles in the plane z = `z` facing +z (counter-clockwise seen from +z), one colour each,
// inside the box (-1, -1, -1)..(1, 1, 1).
struct RenderFixture {
    static std::shared_ptr<const Sdtv3dModel> quads(std::vector<std::tuple<float, std::array<float, 3>, bool, float>> tris) {
        auto m = std::make_shared<Sdtv3dModel>();
        for (const auto &[z, rgb, twoSided, size] : tris) {
            const auto base = static_cast<std::uint32_t>(m->positions.size() / 3);
            m->positions.insert(m->positions.end(), {-size, -size, z, size, -size, z, 0, size, z});
            for (int v = 0; v < 3; ++v) {
                m->normals.insert(m->normals.end(), {0, 0, 1});
                m->colors.insert(m->colors.end(), rgb.begin(), rgb.end());
            }
            m->indices.insert(m->indices.end(), {base, base + 1, base + 2});
            m->doubleSided.push_back(twoSided ? 1 : 0);
        }
        m->boundsMin = {-1, -1, -1};
        m->boundsMax = {1, 1, 1};
        return m;
    }
};

QImage renderedAt(const std::shared_ptr<const Sdtv3dModel> &model, Sdtv3dCamera camera, QSize size = {200, 200}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Sdtv3dRenderer renderer(model);
    QPainter p(&image);
    paintModel(p, QSizeF(size), renderer, camera);
    p.end();
    return image;
}

} // namespace

TEST(Sdtv3dCamera, CopyWithClampsPhiAndZoomOnly) {
    const Sdtv3dCamera c = Sdtv3dCamera::standard();
    struct Case {
        std::optional<double> phi, theta, zoom;
        double wantTheta, wantPhi, wantZoom;
    } cases[] = {
        {std::nullopt, std::nullopt, 20, -35, 62, 12},
        {std::nullopt, std::nullopt, 0.1, -35, 62, 0.35},
        {-10, std::nullopt, std::nullopt, -35, 0, 1},
        {190, std::nullopt, std::nullopt, -35, 180, 1},
        {std::nullopt, 725, std::nullopt, 725, 62, 1},
        {std::nullopt, std::nullopt, std::nullopt, -35, 62, 1},
    };
    for (const Case &k : cases) {
        const Sdtv3dCamera r = c.copyWith(k.phi, k.theta, k.zoom);
        EXPECT_EQ(r.theta, k.wantTheta);
        EXPECT_EQ(r.phi, k.wantPhi);
        EXPECT_EQ(r.zoom, k.wantZoom);
    }
    const Sdtv3dCamera raw(1000, -5, 99);  // the constructor keeps what it is given
    EXPECT_EQ(raw.phi, -5);
    EXPECT_EQ(raw.zoom, 99);
}

TEST(Sdtv3dRenderer, BasisFollowsTheCamera) {
    Sdtv3dRenderer r(RenderFixture::quads({{0, {1, 1, 1}, false, 1}}));
    EXPECT_NEAR(r.radius, std::sqrt(3.0), 1e-12);
    const double fit = r.radius / std::sin(M_PI / 12);  // square canvas: both half-angles are 15 degrees
    struct Case {
        double theta, phi, zoom;
        std::array<double, 3> eyeDir;
        double dist;
    } cases[] = {
        {0, 90, 1, {0, 0, 1}, fit * 1.08},
        {90, 90, 1, {1, 0, 0}, fit * 1.08},
        {0, 0, 1, {0, 1, 0}, fit * 1.08},  // drawn as phi 0.05
        {0, 90, 12, {0, 0, 1}, fit * 0.09},
        {0, 90, 0.35, {0, 0, 1}, fit * 1.08 / 0.35},
    };
    for (const Case &c : cases) {
        const Sdtv3dBasis b = r._basis(QSizeF(300, 300), Sdtv3dCamera(c.theta, c.phi, c.zoom));
        EXPECT_NEAR(b.dist, c.dist, 1e-9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b.eye[i] / b.dist, c.eyeDir[i], 1e-3) << c.theta << " " << c.phi;
            EXPECT_NEAR(b.forward[i], -c.eyeDir[i], 1e-3);
        }
        // right x forward = -up, all unit
        const auto &f = b.forward, &rt = b.right, &u = b.up;
        EXPECT_NEAR(rt[1] * f[2] - rt[2] * f[1], u[0], 1e-9);
        EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1, 1e-9);
        EXPECT_NEAR(b.focal, 150 / std::tan(M_PI / 12), 1e-9);
    }
    // A degenerate box still gives a usable radius.
    auto point = std::make_shared<Sdtv3dModel>(*RenderFixture::quads({{0, {1, 1, 1}, false, 1}}));
    point->boundsMin = point->boundsMax = {2, 2, 2};
    EXPECT_EQ(Sdtv3dRenderer(point).radius, 1e-6);
}

TEST(Sdtv3dRenderer, ColourTableAndShades) {
    const auto &t = Sdtv3dRenderer::_srgb();
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[511], 187);
    EXPECT_EQ(t[1023], 255);
    for (int i = 1; i < 1024; ++i) EXPECT_GE(t[i], t[i - 1]);

    // Zero normals give the ambient shade 0.42; white at that shade is srgb[trunc(0.42 * 1023)].
    auto m = std::make_shared<Sdtv3dModel>(*RenderFixture::quads({{0, {1, 1, 1}, false, 1}}));
    std::fill(m->normals.begin(), m->normals.end(), 0.0f);
    Sdtv3dRenderer r(m);
    r.build(QSizeF(200, 200), Sdtv3dCamera(0, 90, 1));
    EXPECT_EQ(r._rgb[0] & 0xFF, t[static_cast<int>(0.42 * 1023)]);
    EXPECT_EQ(static_cast<std::uint32_t>(r._rgb[0]) >> 24, 0xFFu);
    // A normal turned away from the camera is lit as if reversed.
    auto flipped = std::make_shared<Sdtv3dModel>(*RenderFixture::quads({{0, {1, 1, 1}, false, 1}}));
    for (std::size_t i = 2; i < flipped->normals.size(); i += 3) flipped->normals[i] = -1;
    Sdtv3dRenderer front(RenderFixture::quads({{0, {1, 1, 1}, false, 1}})), back(flipped);
    front.build(QSizeF(200, 200), Sdtv3dCamera(0, 90, 1));
    back.build(QSizeF(200, 200), Sdtv3dCamera(0, 90, 1));
    EXPECT_EQ(front._rgb[0], back._rgb[0]);
    EXPECT_GT(front._rgb[0] & 0xFF, t[static_cast<int>(0.42 * 1023)]);
}

TEST(Sdtv3dRenderer, CullingAndSidedness) {
    struct Case {
        const char *name;
        double theta;      // 0 looks at the front (+z) side, 180 at the back
        bool doubleSided;
        std::size_t drawn;
    } cases[] = {
        {"front, single", 0, false, 1},
        {"back, single", 180, false, 0},
        {"back, double", 180, true, 1},
        {"front, double", 0, true, 1},
    };
    for (const Case &c : cases) {
        Sdtv3dRenderer r(RenderFixture::quads({{0, {1, 0, 0}, c.doubleSided, 1}}));
        EXPECT_EQ(r.build(QSizeF(200, 200), Sdtv3dCamera(c.theta, 90, 1)).triangles, c.drawn) << c.name;
    }
    // Seen edge-on the triangle covers no area: single-sided is dropped, double-sided drawn.
    Sdtv3dRenderer single(RenderFixture::quads({{0, {1, 0, 0}, false, 1}}));
    EXPECT_EQ(single.build(QSizeF(200, 200), Sdtv3dCamera(90, 90, 1)).triangles, 0u);
    Sdtv3dRenderer twoSided(RenderFixture::quads({{0, {1, 0, 0}, true, 1}}));
    EXPECT_EQ(twoSided.build(QSizeF(200, 200), Sdtv3dCamera(90, 90, 1)).triangles, 1u);
    // Near culling: at zoom 12 the eye is inside the box; a triangle behind the eye is dropped,
    // one straddling it is kept.
    Sdtv3dRenderer near(RenderFixture::quads({{0.99f, {1, 0, 0}, false, 1}, {-0.5f, {0, 1, 0}, false, 1}}));
    const Sdtv3dBasis b = near._basis(QSizeF(200, 200), Sdtv3dCamera(0, 90, 12));
    ASSERT_LT(b.eye[2], 0.99);
    const Sdtv3dTriangleList list = near.build(QSizeF(200, 200), Sdtv3dCamera(0, 90, 12));
    EXPECT_EQ(list.triangles, 1u);
    EXPECT_EQ(near._order[0], 1u);
}

TEST(Sdtv3dRenderer, StableBackToFrontOrder) {
    // Three planes: far (z = -0.5), near (z = 0.5), and two more at the far depth, later in model order.
    Sdtv3dRenderer r(RenderFixture::quads({{-0.5f, {1, 0, 0}, false, 1},
                                           {0.5f, {0, 1, 0}, false, 1},
                                           {-0.5f, {0, 0, 1}, false, 0.5f},
                                           {-0.5f, {1, 1, 0}, false, 0.25f}}));
    const Sdtv3dTriangleList list = r.build(QSizeF(200, 200), Sdtv3dCamera(0, 90, 1));
    ASSERT_EQ(list.triangles, 4u);
    // Draw order: the three far ones in model order, then the near one.
    const auto colourOf = [&](std::size_t l) { return static_cast<std::uint32_t>(list.colors[3 * l]) & 0xFFFFFF; };
    EXPECT_EQ(colourOf(0) & 0xFF0000, 0xFF0000u & colourOf(0));
    EXPECT_GT(colourOf(0) >> 16, 0u);
    EXPECT_EQ(colourOf(1) & 0xFFFF00, 0u);     // blue
    EXPECT_GT(colourOf(2) >> 8 & 0xFF, 0u);    // yellow
    EXPECT_GT(colourOf(2) >> 16, 0u);
    EXPECT_EQ(colourOf(3) & 0xFF00FF, 0u);     // green, nearest, last
    EXPECT_GT(r._key[0], r._key[1]);
    EXPECT_EQ(r._key[0], r._key[2]);
}

TEST(Sdtv3dRenderer, ShadowRectangle) {
    Sdtv3dRenderer r(RenderFixture::quads({{0, {1, 1, 1}, false, 1}}));
    const QSizeF size(400, 300);
    EXPECT_FALSE(r.floor(size, Sdtv3dCamera(0, 0, 1)));
    EXPECT_FALSE(r.floor(size, Sdtv3dCamera(0, 11.9, 1)));
    EXPECT_TRUE(r.floor(size, Sdtv3dCamera(0, 12, 1)));
    const std::optional<QRectF> s = r.floor(size, Sdtv3dCamera(0, 62, 1));
    ASSERT_TRUE(s);
    EXPECT_GT(s->center().y(), 150);  // below the middle: the bottom face
    EXPECT_NEAR(s->center().x(), 200, 1e-6);
    EXPECT_GE(s->height(), 6);
    // At zoom 12 the eye is inside the box: a corner is behind the near plane.
    EXPECT_FALSE(r.floor(size, Sdtv3dCamera(0, 90, 12)));
}

TEST(Sdtv3dRenderer, ImageProbes) {
    const QPoint middle(100, 105);
    // A front face shows its colour.
    const QImage front = renderedAt(RenderFixture::quads({{0, {1, 0, 0}, false, 1}}), Sdtv3dCamera(0, 90, 1));
    EXPECT_GT(qRed(front.pixel(middle)), 150);
    EXPECT_LT(qGreen(front.pixel(middle)), 30);
    // A single-sided back face leaves the background (the shadow lies below, not in the middle).
    const QImage back = renderedAt(RenderFixture::quads({{0, {1, 0, 0}, false, 1}}), Sdtv3dCamera(180, 90, 1));
    EXPECT_EQ(back.pixel(middle), QColor(Qt::white).rgb());
    // The nearer of two overlapping triangles wins, whatever the model order.
    for (bool nearFirst : {true, false}) {
        auto model = nearFirst ? RenderFixture::quads({{0.5f, {0, 1, 0}, false, 1}, {-0.5f, {1, 0, 0}, false, 1}})
                               : RenderFixture::quads({{-0.5f, {1, 0, 0}, false, 1}, {0.5f, {0, 1, 0}, false, 1}});
        const QImage both = renderedAt(model, Sdtv3dCamera(0, 90, 1));
        EXPECT_GT(qGreen(both.pixel(middle)), 150) << nearFirst;
        EXPECT_LT(qRed(both.pixel(middle)), 30) << nearFirst;
    }
    // The shadow darkens the floor below the model seen from above at an angle.
    const QImage shaded = renderedAt(RenderFixture::quads({{0, {1, 0, 0}, false, 0.1f}}), Sdtv3dCamera(0, 40, 1));
    EXPECT_LT(qBlue(shaded.pixel(100, 100 + 60)), 255);
}

TEST(Sdtv3dRaster, GouraudAndWildCoordinates) {
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const float pos[12] = {0, 0, 20, 0, 0, 20, -1e30f, 0, NAN, 5, 1e9f, 1e9f};
    const std::int32_t col[6] = {std::int32_t(0xFFFF0000), std::int32_t(0xFF00FF00), std::int32_t(0xFF0000FF),
                                 std::int32_t(0xFFFFFFFF), std::int32_t(0xFFFFFFFF), std::int32_t(0xFFFFFFFF)};
    sdtv3dRasterize(img, {pos, col, 2}, 1.0);
    EXPECT_GT(qRed(img.pixel(0, 0)), 230);
    EXPECT_GT(qGreen(img.pixel(18, 0)), 200);
    EXPECT_GT(qBlue(img.pixel(0, 18)), 200);
    EXPECT_EQ(qAlpha(img.pixel(19, 19)), 0);  // outside the triangle; the wild one is skipped
}
