#pragma once
// The feed layer on the demo world, with recording callbacks, a text lookup
// that shows each key with its parameters, a FakeClock for wall time, and
// frame steps that run the simulation until a condition holds.

#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <ostream>

// Texts in test messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace orvane_sales_design_tv::v3_test {

// "key" alone, or "key{a=1,b=2}" with its parameters in order.
inline QString recordingTr(const QString &key, const OV3Params &params) {
    if (params.empty())
        return key;
    QStringList parts;
    for (const auto &[k, v] : params)
        parts << k + QLatin1Char('=') + v;
    return key + QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The demo layout with the floor's product rooms replaced by `products` (keys).
inline Json layoutWithProducts(const std::vector<std::string> &products) {
    Json layout = sim_test::demoLayout();
    Json list = Json::array();
    for (const std::string &k : products)
        list.push_back({{"key", k}, {"name", k}, {"clients", Json::array()}});
    layout["saasProducts"] = list;
    return layout;
}

struct Flash {
    QString room;
    QString product;
    std::optional<double> amount;
};

class V3Fixture : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        build(sim_test::demoLayout());
    }
    void TearDown() override {
        layer.reset();
        sim.reset();
        world.reset();
        FakeClockTest::TearDown();
    }
    // A new world, simulation and layer (the old ones go first).
    void build(const Json &layout) {
        layer.reset();
        sim.reset();
        world = buildWorld(layout);
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(11));
        _v3ElevSetup(*sim, *world);
        layer = std::make_unique<OV3Layer>(
            *sim, recordingTr, [this](double x, double y, int n) { confetti.emplace_back(x, y, n); },
            [this](const QString &line, const QString &colour) { feed.push_back(line + QStringLiteral(" @") + colour); });
        layer->onFlash = [this](const ORoom &room, const QString &product, std::optional<double> amount) {
            flashes.push_back({room.key, product, amount});
        };
    }
    // Unix seconds of the fake wall clock.
    qint64 wallNow() const { return clock.wallMicros() / 1000000; }
    // Frames of `dt` for `seconds` of simulation time (wall time moves along).
    void run(double seconds, double dt = 0.05) {
        for (double t = 0; t < seconds - 1e-9; t += dt)
            frame(dt);
    }
    void frame(double dt = 0.05) {
        now += dt;
        clock.advance(std::chrono::milliseconds(std::lround(dt * 1000)));
        sim->update(dt, now, 0);
    }
    // Frames until `done` holds, at most `limit` seconds; whether it held.
    bool runUntil(const std::function<bool()> &done, double limit = 60, double dt = 0.05) {
        for (double t = 0; t < limit; t += dt) {
            if (done())
                return true;
            frame(dt);
        }
        return done();
    }
    OActorPtr actor(const QString &key) const {
        const OActorPtr *a = layer->actors.find(key);
        return a ? *a : OActorPtr();
    }
    OV3Actor &role(const QString &key) const { return *OV3Layer::v3of(*actor(key)); }
    bool inSim(const OActorPtr &a) const {
        return std::find(sim->actors.begin(), sim->actors.end(), a) != sim->actors.end();
    }
    // The actor stands still at `spot`.
    static bool standsAt(const OActorPtr &a, const OSpot *spot) {
        return a && a->visible && a->state == QLatin1String("arrived") && a->x == spot->x && a->y == spot->y &&
               !a->arriveLift && !a->ride;
    }

    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    std::unique_ptr<OV3Layer> layer;
    std::vector<QString> feed;
    std::vector<std::tuple<double, double, int>> confetti;
    std::vector<Flash> flashes;
    double now = 0;
};

} // namespace orvane_sales_design_tv::v3_test
