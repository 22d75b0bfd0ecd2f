// One frame of the demo office with 120 people and agents into a 1920 x 1080
// image, at the zoom that fits the world (the direct pass) and at a close
// zoom (the off-screen pass), each against a floor in the same run: the baked
// background alone drawn at the same zoom. Between frames the simulation
// steps once (not timed), so people walk as in the view; the image is
// filled with black first and the scene says so, as the view does with its
// sky colour.

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/ai_office_v2/office_labels.h"
#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"
#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

namespace sdtv = orvane_sales_design_tv;

// Size of the target image in pixels. `fitZoom`, `paint` and `background` all work from it, so a
// frame and its floor cover the same area.
constexpr int kW = 1920, kH = 1080;

sdtv::Json demoLayout() {
    QFile f(QStringLiteral(ZELTO_OFFICE_DEMO_LAYOUT));
    // With no readable file the world is built from an empty object, and the `v3` flag below is
    // not set.
    if (!f.open(QIODevice::ReadOnly))
        return sdtv::Json::object();
    sdtv::Json layout = sdtv::Json::parse(f.readAll().toStdString())["layout"];
    layout["v3"] = true;
    return layout;
}

// Everything a frame needs, kept alive together. The initialisers run in declaration order and
// lean on it: `world` reads `layout`, while `sim` and `depth` read `world`. Moving a member above
// one it reads would use it before it exists.
struct Office {
    sdtv::Json layout = demoLayout();
    std::unique_ptr<sdtv::OWorld> world = sdtv::buildWorld(layout);
    // The fixed seed gives the simulation the same random sequence on each run, so results can be
    // compared.
    std::unique_ptr<sdtv::OSim> sim = std::make_unique<sdtv::OSim>(*world, std::make_unique<sdtv::OSeededRandom>(3));
    sdtv::OBaked baked;
    QImage bg, atlas, skyA, skyB;
    std::vector<std::variant<const sdtv::OObj *, const sdtv::ODoor *>> depth = sdtv::officeStaticDepth(*world);
    sdtv::V3State v3;
    sdtv::AiLabelCache labels;
    sdtv::OfficeTexts texts{QStringLiteral("en")};
    sdtv::OfficePainter painter;
    QImage out{kW, kH, QImage::Format_ARGB32_Premultiplied};
    double now = 0;

    // Bakes the sprites, turns the buffers into images, then fills and warms up the simulation.
    // None of this is timed.
    Office() {
        sdtv::Json live{{"agents", sdtv::Json::array()}, {"people", sdtv::Json::array()}};
        std::vector<sdtv::OCharReq> requests;
        for (int i = 0; i < 60; ++i) {
            const sdtv::Json agent{{"uid", 100 + i}, {"name", "Agent " + std::to_string(i)}, {"base_department_id", i % 16}};
            const sdtv::Json person{{"id", 500 + i}, {"name", "Person " + std::to_string(i)}, {"department_id", i % 16},
                                    {"present", true}};
            live["agents"].push_back(agent);
            live["people"].push_back(person);
            // The bake is asked for the same kinds, ids and records that `applyData` receives
            // below, so the atlas is made for the people who will be drawn.
            requests.push_back(sdtv::OSim::charReq(QStringLiteral("agent"), 100 + i, agent));
            requests.push_back(sdtv::OSim::charReq(QStringLiteral("person"), 500 + i, person));
        }
        baked = sdtv::bakeOffice(layout, requests);
        bg = sdtv::bakedImage(baked.bg, baked.bgW, baked.bgH);
        atlas = sdtv::bakedImage(baked.atlas, baked.atlasW, baked.atlasH);
        skyA = sdtv::bakedImage(baked.skyNight, baked.skyW, sdtv::kSkylineHeight);
        skyB = sdtv::bakedImage(baked.skyDay, baked.skyW, sdtv::kSkylineHeight);
        sim->applyData(live);
        // 600 steps of 1/20 s let 30 simulated seconds pass, so the first timed frame does not
        // show the starting positions.
        for (int i = 0; i < 600; ++i) {
            now += 1.0 / 20;
            sim->update(1.0 / 20, now, 0.3);
        }
        // The hook captures `this` and hands out addresses of members, so an `Office` must stay
        // where it was built; `office()` holds it in a static.
        painter.labels = [this](QPainter &p, QSizeF size, double left, double top, double zoom) {
            sdtv::OfficeLabelScene s;
            s.world = world.get();
            s.sim = sim.get();
            s.v3State = &v3;
            s.labels = &labels;
            s.texts = &texts;
            sdtv::officeOverlayLabels(p, size, s, left, top, zoom);
        };
    }
    // Gathers pointers to the members plus the camera, so a scene is valid as long as the
    // `Office`. It copies `now`, so it has to be made after `step` to show the new moment.
    sdtv::OfficeScene scene(double zoom) {
        sdtv::OfficeScene s;
        s.world = world.get();
        s.sim = sim.get();
        s.baked = &baked;
        s.bg = &bg;
        s.atlas = &atlas;
        s.skyA = &skyA;
        s.skyB = &skyB;
        s.v3State = &v3;
        s.depth = &depth;
        s.zoom = zoom;
        // A tile is 16 pixels, so `W * 8` is the middle of the world's width, and 576 is half of
        // the 1152 used in `fitZoom`. The close view centres on tile (60, 18), which is pixel
        // (960, 288).
        s.camX = zoom < 1 ? world->W * 8.0 : 60 * 16;
        s.camY = zoom < 1 ? 576 : 18 * 16;
        s.t = now;
        s.env.dark = 0.3;
        s.env.day = 0.5;
        s.ground = QColor(Qt::black);
        return s;
    }
    // The tighter of width and height decides, with 60 pixels kept free vertically and a 2%
    // margin. A world 150 tiles wide gives min(1920 / 2400, 1020 / 1152) * 0.98 = 0.784. The
    // height term caps the result near 0.87, so `scene` always takes its fit branch for it.
    double fitZoom() const { return std::min(double(kW) / (world->W * 16), (kH - 60) / 1152.0) * 0.98; }
    void step() {
        now += 1.0 / 60;
        sim->update(1.0 / 60, now, 0.3);
    }
    void paint(double zoom) {
        QPainter p(&out);
        // The fill is part of the timed frame, and `background` does the same, so both sides of
        // the ratio carry it.
        out.fill(Qt::black);
        painter.paint(p, QSizeF(kW, kH), scene(zoom));
    }
    // The floor: the background alone, cut and drawn as the painter draws it.
    void background(double zoom) {
        const sdtv::OfficeScene s = scene(zoom);
        QPainter p(&out);
        out.fill(Qt::black);
        // The visible part in world pixels. At zoom 3 it is 640 x 360 around (960, 288), so `left`
        // is 640 and `top` is 108.
        const double viewW = kW / zoom, viewH = kH / zoom;
        const double left = s.camX - viewW / 2, top = s.camY - viewH / 2;
        // Scale first, then translate: a world point p lands at (p - left) * zoom. In the other
        // order the shift would be taken in screen pixels.
        p.scale(zoom, zoom);
        p.translate(-left, -top);
        p.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1);
        // Two extra pixels on each side cover the fractional edges, and the clamp keeps the cut
        // inside the background image.
        const double x0 = std::max(std::floor(left) - 2, 0.0), y0 = std::max(std::floor(top) - 2, 0.0);
        const double x1 = std::min<double>(bg.width(), left + viewW + 2), y1 = std::min<double>(bg.height(), top + viewH + 2);
        const QRectF r(x0, y0, x1 - x0, y1 - y0);
        // Source and target are the same rectangle because world and background pixels coincide;
        // the painter's transform does the zooming.
        p.drawImage(r, bg, r);
    }
};

// Built on first use, which lies after `main` has created the application object. The benchmarks
// share it, so the simulation goes on from one to the next.
Office &office() {
    static Office o;
    return o;
}

constexpr double kClose = 3;

void BM_FrameFit(benchmark::State &state) {
    Office &o = office();
    for (auto _ : state) {
        // Stepping moves the people between frames while the clock stands still, so the time is
        // that of painting alone.
        state.PauseTiming();
        o.step();
        state.ResumeTiming();
        o.paint(o.fitZoom());
    }
    state.counters["queued"] = double(o.painter.queue().size());
}
BENCHMARK(BM_FrameFit)->Unit(benchmark::kMillisecond);

// The queue alone, without drawing it.
void BM_QueueFit(benchmark::State &state) {
    Office &o = office();
    const double z = o.fitZoom();
    // One scene serves all iterations: without a step in between, the same moment is composed
    // again and again.
    const sdtv::OfficeScene s = o.scene(z);
    const double viewW = kW / z, viewH = kH / z, left = s.camX - viewW / 2, top = s.camY - viewH / 2;
    for (auto _ : state)
        o.painter.compose(s, left, top, left + viewW, top + viewH);
}
BENCHMARK(BM_QueueFit)->Unit(benchmark::kMillisecond);

// The floor for `BM_FrameFit`. It needs no step, since no people are drawn.
void BM_BackgroundFit(benchmark::State &state) {
    Office &o = office();
    for (auto _ : state)
        o.background(o.fitZoom());
}
BENCHMARK(BM_BackgroundFit)->Unit(benchmark::kMillisecond);

void BM_FrameClose(benchmark::State &state) {
    Office &o = office();
    for (auto _ : state) {
        state.PauseTiming();
        o.step();
        state.ResumeTiming();
        o.paint(kClose);
    }
    state.counters["queued"] = double(o.painter.queue().size());
}
BENCHMARK(BM_FrameClose)->Unit(benchmark::kMillisecond);

// The floor for `BM_FrameClose`, at the same zoom and camera.
void BM_BackgroundClose(benchmark::State &state) {
    Office &o = office();
    for (auto _ : state)
        o.background(kClose);
}
BENCHMARK(BM_BackgroundClose)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must come before the application object, which reads the variable when it is constructed. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    // A benchmark left out by a filter has no entry, so the ratio is formed when both sides have
    // run.
    if (t.count("BM_FrameFit") && t.count("BM_BackgroundFit"))
        bench_floor::ratios()["frame vs background, fit zoom"] = t["BM_FrameFit"] / t["BM_BackgroundFit"];
    if (t.count("BM_FrameClose") && t.count("BM_BackgroundClose"))
        bench_floor::ratios()["frame vs background, close zoom"] = t["BM_FrameClose"] / t["BM_BackgroundClose"];
    std::printf("%zu actors\n", office().sim->actors.size());
    bench_floor::printRatios(40);
    return 0;
}
