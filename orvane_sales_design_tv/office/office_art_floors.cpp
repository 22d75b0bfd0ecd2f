// Floor tiles: one 16 x 16 tile per floor kind, pattern and colour, painted
// once per thread and then shared.

#include "orvane_sales_design_tv/office/office_art.h"

#include <cmath>
#include <memory>
#include <unordered_map>

namespace orvane_sales_design_tv {

namespace {

// Builds 16 x 16 floor tiles and keeps them for reuse. floorPx reduces a variant number to one of
// eight patterns, forms a key from kind, pattern and colour, and calls floorTile only when the
// thread's cache has no such tile. floorTile takes the base colour from the caller or the table of
// defaults, seeds a random sequence from the same three values and paints the pattern of that
// kind. The same request therefore gives the same tile, and the order of random draws inside a
// kind is part of its look.
struct FloorDefault {
    const char *kind;
    const char *colour;
};
// The table also decides which kinds exist: floorTile gives a plain grey tile for a name not
// listed here. A kind added here without a branch in floorTile comes out as a flat fill of its
// colour.
constexpr FloorDefault kFloorDefaults[] = {
    {"wood", "#b98454"},     {"carpet", "#4c5f7a"},   {"tile", "#efe6d2"},     {"tech", "#3a4256"},
    {"concrete", "#b7b4ae"}, {"epoxy", "#8fa392"},    {"marble", "#e7e3dc"},   {"deck", "#9a7650"},
    {"pavement", "#c9c3b8"}, {"asphalt", "#4b4d55"},  {"grass", "#5f9a4c"},
};

const char *floorDefault(const QString &kind) {
    for (const FloorDefault &d : kFloorDefaults)
        if (kind == QLatin1String(d.kind))
            return d.colour;
    return nullptr;
}

// For r from 0 up to but not including 1 the result is 0 to n - 1; 0.99 with n = 16 gives 15.
// There is no clamp, so r = 1 would give n.
int floorIndex(double r, int n) { return static_cast<int>(std::floor(r * n)); }

// Scatters `count` pixels of slightly lighter or darker tones of c.
void floorNoise(Px &px, Arng &r, const QString &c, double amount, int count) {
    for (int k = 0; k < count; ++k) {
        // The draws go into named variables because C++ does not fix the order in which call
        // arguments are evaluated, and another order would scatter the pixels differently.
        const int x = floorIndex(r(), 16);
        const int y = floorIndex(r(), 16);
        const double t = r();
        // The tone shift runs from minus half to plus half of amount, so 0.18 means -0.09 to 0.09.
        // Pixels may land on the same spot, so fewer than count can be visible.
        P1(px, x, y, shade(c, (t - 0.5) * amount));
    }
}

using FloorCache = std::unordered_map<std::u16string, std::unique_ptr<const Px>>;

FloorCache &floorCache() {
    // One cache per thread needs no locking. Nothing here removes entries, so it grows with each
    // new kind, pattern and colour until the thread ends.
    thread_local FloorCache _floorCache;
    return _floorCache;
}

} // namespace

Px floorTile(const QString &kind, int pattern, const std::optional<QString> &colour) {
    Px px(16, 16);
    const char *fallback = floorDefault(kind);
    if (!fallback) {
        px.rect(0, 0, 16, 16, "#999");
        return px;
    }
    const QString c = colour.value_or(QString::fromLatin1(fallback));
    // The seed uses the colour as passed, not the resolved one. Leaving it out seeds from "wood3",
    // while passing the default explicitly seeds from "wood3#b98454": same base colour, different
    // grain.
    Arng r = arng(ahash(kind + QString::number(pattern) + colour.value_or(QString())));
    auto sh = [](const QString &a, double t) { return shade(a, t); };
    // Wood and deck cover the whole tile with their own boards, so the base fill would be wasted
    // on them.
    const bool planks = kind == QLatin1String("wood") || kind == QLatin1String("deck");
    if (!planks)
        px.rect(0, 0, 16, 16, c);

    if (kind == QLatin1String("wood")) {
        for (int i = 0; i < 4; ++i) {
            const QString P = sh(c, (r() - 0.5) * 0.16);
            px.rect(0, 4 * i, 16, 4, P);
            px.rect(0, 4 * i + 3, 16, 1, sh(P, -0.2));
            px.rect(0, 4 * i, 16, 1, sh(P, 0.08));
            // Seams alternate between columns 7 and 15 from board to board. Pattern 0 puts board 0
            // at 7 and board 1 at 15, and odd patterns swap them.
            const int seam = (pattern & 1) != (i & 1) ? 15 : 7;
            const QString s = sh(P, -0.28);
            for (int k = 0; k < 3; ++k)
                P1(px, seam, 4 * i + k, s);
            const QString grain = sh(P, -0.1);
            for (int k = 0; k < 3; ++k) {
                const int x = floorIndex(r(), 16);
                // Grain lands on the board's two middle rows only, leaving the highlight above and
                // the dark gap below intact.
                const int y = 4 * i + 1 + floorIndex(r(), 2);
                P1(px, x, y, grain);
            }
        }
    } else if (kind == QLatin1String("carpet")) {
        const QString light = sh(c, 0.05);
        // Light dots sit on even rows and shift by one column on every second of them: row 0
        // starts at x = 0, row 2 at x = 1.
        for (int y = 0; y <= 14; y += 2)
            for (int x = (y / 2) & 1; x < 16; x += 2)
                P1(px, x, y, light);
        floorNoise(px, r, c, 0.18, 18);
    } else if (kind == QLatin1String("tile")) {
        const QString T = sh(c, -0.08);
        px.rect(8, 0, 8, 8, T), px.rect(0, 8, 8, 8, T);
        // Joints run along the top and left edges but not the bottom and right, so adjoining tiles
        // do not double them.
        px.rect(0, 0, 16, 1, sh(c, -0.18)), px.rect(0, 0, 1, 16, sh(c, -0.18));
        px.rect(0, 8, 16, 1, sh(c, -0.12)), px.rect(8, 0, 1, 16, sh(c, -0.12));
        P1(px, 3, 3, sh(c, 0.3)), P1(px, 11, 11, sh(T, 0.3));
    } else if (kind == QLatin1String("tech")) {
        px.rect(0, 0, 16, 1, sh(c, 0.18)), px.rect(0, 0, 1, 16, sh(c, 0.12));
        px.rect(0, 15, 16, 1, sh(c, -0.35)), px.rect(15, 0, 1, 16, sh(c, -0.3));
        // Patterns 0, 3 and 6 get vent slots and the others four rivets.
        if (pattern % 3 != 0) {
            const QString rivet = sh(c, 0.3);
            P1(px, 2, 2, rivet), P1(px, 13, 2, rivet), P1(px, 2, 13, rivet), P1(px, 13, 13, rivet);
        } else {
            for (int y = 3; y <= 11; y += 2)
                px.rect(3, y, 10, 1, sh(c, -0.25));
        }
    } else if (kind == QLatin1String("concrete")) {
        floorNoise(px, r, c, 0.12, 26);
        if (pattern % 4 == 0)
            px.rect(0, 15, 16, 1, sh(c, -0.1));
        if (pattern % 5 == 0)
            P1(px, 6, 4, sh(c, 0.25)), P1(px, 7, 4, sh(c, 0.25));
    } else if (kind == QLatin1String("epoxy")) {
        floorNoise(px, r, c, 0.1, 16);
        for (int k = 0; k < 2; ++k) {
            const int x = floorIndex(r(), 16);
            const int y = floorIndex(r(), 16);
            P1(px, x, y, sh(c, 0.25));
        }
    } else if (kind == QLatin1String("marble")) {
        const QString vein = sh(c, -0.12);
        int e = floorIndex(r(), 16);
        for (int y = 0; y < 16; ++y) {
            // The vein drifts by -1, 0 or 1 column per row.
            e += floorIndex(r(), 3) - 1;
            // The remainder of a negative number is negative in C++, so 16 is added before the
            // second one: e = -1 gives column 15, and e = 17 gives 1.
            P1(px, ((e % 16) + 16) % 16, y, vein);
        }
        px.rect(0, 0, 16, 1, sh(c, -0.06)), px.rect(0, 0, 1, 16, sh(c, -0.06));
    } else if (kind == QLatin1String("deck")) {
        for (int i = 0; i < 4; ++i) {
            const QString B = sh(c, (r() - 0.5) * 0.14);
            px.rect(4 * i, 0, 4, 16, B);
            px.rect(4 * i + 3, 0, 1, 16, sh(B, -0.3));
            // The nail's row depends on board and pattern, not on a draw: board 2 of pattern 3
            // gives 29, which wraps to row 13.
            P1(px, 4 * i + 1, (((7 * i + 5 * pattern) % 16) + 16) % 16, sh(B, -0.2));
        }
    } else if (kind == QLatin1String("pavement")) {
        px.rect(0, 0, 16, 1, sh(c, -0.15)), px.rect(0, 0, 1, 16, sh(c, -0.15));
        px.rect(0, 8, 16, 1, sh(c, -0.1)), px.rect(8, 0, 1, 8, sh(c, -0.1)), px.rect(4, 8, 1, 8, sh(c, -0.1));
        floorNoise(px, r, c, 0.1, 10);
    } else if (kind == QLatin1String("asphalt")) {
        floorNoise(px, r, c, 0.22, 34);
    } else if (kind == QLatin1String("grass")) {
        const QString light = sh(c, 0.2), dark = sh(c, -0.15);
        for (int k = 0; k < 22; ++k) {
            const int x = floorIndex(r(), 16);
            // Blades start no lower than row 14, so that the dark pixel beneath still falls inside
            // the tile.
            const int y = floorIndex(r(), 15);
            P1(px, x, y, light), P1(px, x, y + 1, dark);
        }
    }
    return px;
}

const Px &floorPx(const QString &kind, int v, const std::optional<QString> &colour) {
    // The mask keeps 0 to 7 for negative numbers too: 13 becomes 5 and -1 becomes 7.
    const int pattern = v & 7;
    const QString key = kind + u'|' + QString::number(pattern) + u'|' + colour.value_or(QString());
    FloorCache &cache = floorCache();
    auto it = cache.find(key.toStdU16String());
    if (it == cache.end())
        it = cache.emplace(key.toStdU16String(), std::make_unique<const Px>(floorTile(kind, pattern, colour))).first;
    // The reference points into this thread's cache, so it must not be used after the thread has
    // ended.
    return *it->second;
}

} // namespace orvane_sales_design_tv
