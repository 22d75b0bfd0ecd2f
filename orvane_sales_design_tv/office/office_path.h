#pragma once
// Walking routes on the office's tile grid: A* over the walkable tiles with
// eight neighbours, never cutting a corner, with an optional extra cost per
// tile. One finder serves every search of a simulation: its per-tile arrays
// are made once and told apart between searches by a generation stamp, so a
// search neither clears nor allocates the grid.

#include "orvane_sales_design_tv/office/office_world.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace orvane_sales_design_tv {

// Tiles in walking order, without the start tile, ending on the goal.
using OPath = std::vector<QPoint>;
// An extra cost of stepping onto tile (x, y); an empty function adds nothing.
using OExtraCost = std::function<double(int, int)>;

class OPathfinder {
public:
    // At most this many heap removals per search, reachable goal or not.
    static constexpr int kMaxPops = 40000;

    explicit OPathfinder(const OWorld &world);
    OPathfinder(const OPathfinder &) = delete;
    OPathfinder &operator=(const OPathfinder &) = delete;

    // The route from (sx, sy) to (gx, gy): empty when both are the same tile,
    // none when the goal is outside the grid, not walkable or not reached.
    std::optional<OPath> find(int sx, int sy, int gx, int gy, const OExtraCost &extra = {});
    // The same search into a path the caller keeps: false for no route. A
    // search that fits the path's capacity allocates nothing at all.
    bool findInto(int sx, int sy, int gx, int gy, OPath &out, const OExtraCost &extra = {});
    // The same search with the extra cost of each tile read from `tileCost`,
    // one value a tile of the grid in world.idx order.
    bool findInto(int sx, int sy, int gx, int gy, OPath &out, const std::vector<float> &tileCost);
    // The tiles the last search reached, the start first: every tile whose
    // extra cost it read is among them, so the same search over costs that
    // differ only elsewhere goes exactly the same way.
    std::span<const int> lastReached() const { return {reached.data(), reachedCount}; }

    void _push(int tile);
    int _pop();

    const OWorld &world;
    // What a search keeps per tile, together, as each expansion reads all of
    // it for up to eight neighbours.
    struct Node {
        float g = 0;
        std::int32_t parent = -1;
        // 2 * gen once this search has reached the tile and 2 * gen + 1 once
        // it has expanded it; anything lower is from an earlier search.
        std::uint32_t stamp = 0;
    };
    std::vector<Node> node;
    // The f of each tile, apart: the heap compares only these, and packed
    // they stay in the cache through a search.
    std::vector<float> fOf;
    static constexpr std::uint32_t kMaxGen = 0x7FFFFFFEu;
    std::uint32_t gen = 1;
    std::vector<int> heap;
    std::vector<int> reached;  // one entry a tile at most; the first reachedCount are the last search's
    std::size_t reachedCount = 0;

private:
    // extra(tile, x, y): the extra cost of stepping onto that tile.
    template <typename Extra>
    bool search(int sx, int sy, int gx, int gy, OPath &out, Extra extra);
    bool walkable(int x, int y) const { return world.inGrid(x, y) && world.walk[world.idx(x, y)] == 1; }
};

} // namespace orvane_sales_design_tv
