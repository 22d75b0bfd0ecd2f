#pragma once
// Worlds for the simulation's tests: hand-drawn walk grids and the demo
// layout of the fixtures.

#include "orvane_sales_design_tv/office/office_world.h"

#include "testing/build_paths.h"

#include <QFile>

#include <memory>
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

// The "layout" of the demo answer the fixtures hold.
inline Json demoLayout() {
    QFile f(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(f.readAll().toStdString())["layout"];
}

} // namespace orvane_sales_design_tv::sim_test
