#pragma once
// Worlds for the simulation's tests: hand-drawn walk grids and the demo
// layout of the fixtures.

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include "testing/build_paths.h"

#include <QFile>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane_sales_design_tv::sim_test {

// A world whose walk grid is drawn by `rows` from the top ('.' walkable,
// anything else a wall), all rows as wide as the first; the rows below them
// down to 72 are walls.
inline std::unique_ptr<OWorld> gridWorld(const std::vector<std::string> &rows) {
    auto w = std::make_unique<OWorld>();
    w->W = rows.empty() ? 1 : static_cast<int>(rows.front().size());
    w->walk.assign(static_cast<std::size_t>(w->W) * kOWorldH, 0);
    for (std::size_t y = 0; y < rows.size() && y < std::size_t(kOWorldH); ++y)
        for (std::size_t x = 0; x < rows[y].size() && x < std::size_t(w->W); ++x)
            w->walk[w->idx(static_cast<int>(x), static_cast<int>(y))] = rows[y][x] == '.' ? 1 : 0;
    return w;
}

// Hands out the numbers it was given, in order; when they run out, 0, or the
// draws of a generator seeded with `thenSeed`.
class ScriptedRandom final : public ORandom {
public:
    explicit ScriptedRandom(std::deque<double> values, std::optional<quint32> thenSeed = std::nullopt)
        : values_(std::move(values)) {
        if (thenSeed)
            rest_.emplace(*thenSeed);
    }
    double nextDouble() override { return values_.empty() && rest_ ? rest_->nextDouble() : take(); }
    int nextInt(int bound) override {
        return values_.empty() && rest_ ? rest_->nextInt(bound) : static_cast<int>(take() * bound);
    }
    bool nextBool() override { return values_.empty() && rest_ ? rest_->nextBool() : take() >= 0.5; }

private:
    double take() {
        if (values_.empty())
            return 0;
        const double v = values_.front();
        values_.pop_front();
        return v;
    }
    std::deque<double> values_;
    std::optional<OSeededRandom> rest_;
};

// The "layout" of the demo answer the fixtures hold.
inline Json demoLayout() {
    QFile f(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(f.readAll().toStdString())["layout"];
}

} // namespace orvane_sales_design_tv::sim_test
