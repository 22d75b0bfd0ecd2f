// The background of the whole world and the skyline strips, painted once per
// bake in the bake worker. The street, parking, fence and garage markings sit
// at the fixed outdoor rows the world builder makes; the two change together.

#include "orvane_sales_design_tv/office/office_art_wall.h"
#include "orvane_sales_design_tv/office/office_bake.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

namespace {

// The tile type at (x, y); outside the grid counts as wall.
int bakeType(const OWorld &w, int x, int y) { return w.inGrid(x, y) ? int(w.type[w.idx(x, y)]) : int(kOTileWall); }

// Both the top of a wall and its front face count as wall here. Code that needs to tell the two
// apart compares with kOTileWall or kOTileFace itself.
bool bakeIsWall(int t) { return t == kOTileWall || t == kOTileFace; }

// The reference points into w, so it is good only as long as the world is. A missing room stops
// the whole bake with an exception, which makes "garage", "dock" and "dept:1" required rooms.
const ORoom &bakeRoom(const OWorld &w, const char *key) {
    const ORoom *r = w.roomByKey(QString::fromLatin1(key));
    if (!r)
        throw OfficeFormatError(std::string("the world has no room ") + key);
    return *r;
}

// The "color" text of a process document, none when it has none.
std::optional<QString> bakeProcColour(const std::optional<Json> &proc) {
    if (!proc || !proc->is_object())
        return std::nullopt;
    const auto it = proc->find("color");
    if (it == proc->end() || it->is_null())
        return std::nullopt;
    return jsonText(*it);
}

void bakeFloors(Px &px, const OWorld &w) {
    // The eight tiles of each floor kind and colour met so far, as a world
    // has few; an opaque tile is copied, not blended.
    struct Tile {
        const Px *px = nullptr;
        bool opaque = false;
    };
    using Kind = std::remove_cvref_t<decltype(*w.fkind.front())>;
    // Each entry holds a pointer to a kind stored in w.fkind, so the world must not change during
    // the pass. Kinds are compared by value, so equal kinds at different tiles share one entry.
    std::vector<std::pair<const Kind *, std::array<Tile, 8>>> kinds;
    std::size_t last = 0;
    for (int ty = 0; ty < w.H; ++ty)
        for (int tx = 0; tx < w.W; ++tx) {
            const int t = w.type[w.idx(tx, ty)];
            const auto &fk = w.fkind[w.idx(tx, ty)];
            if ((t != kOTileFloor && t != kOTileGround) || !fk)
                continue;
            // Neighbouring tiles tend to share a kind, so the last entry found is tried before the
            // list is searched. The reference to a tile is taken only after push_back, which may
            // move the entries.
            if (last >= kinds.size() || *kinds[last].first != *fk) {
                last = 0;
                while (last < kinds.size() && *kinds[last].first != *fk)
                    ++last;
                if (last == kinds.size())
                    kinds.push_back({&*fk, {}});
            }
            // Mixes the position into a number whose low three bits pick one of eight variants.
            // For tx 3 and ty 2 it is (26 + 21) ^ 6 = 41, and 41 & 7 gives slot 1. The first v to
            // reach a slot paints it for later tiles with the same low bits, so floorPx must
            // depend on v through those bits only.
            const int v = (13 * ty + 7 * tx) ^ (ty * tx);
            Tile &tile = kinds[last].second[static_cast<std::size_t>(v & 7)];
            if (!tile.px) {
                tile.px = &floorPx(fk->first, v, fk->second);
                tile.opaque = tile.px->opaque();
            }
            if (tile.opaque)
                px.copy(*tile.px, 16 * tx, 16 * ty);
            else
                px.draw(*tile.px, 16 * tx, 16 * ty);
        }
}

// The kerb lines lie at y 848 and 910, with a dashed centre line between them that is 12 pixels on
// and 12 off. The crossing has six bars, the last at 902 to 906, so it ends short of the lower
// kerb.
void bakeStreet(Px &px, const OWorld &w) {
    const int width = 16 * w.W;
    px.rect(0, 848, width, 2, "#9a9a96"), px.rect(0, 910, width, 2, "#9a9a96");
    for (int x = 0; x < width; x += 24)
        px.rect(x, 879, 12, 2, "#e8e2c8");
    for (int m = 0; m <= 5; ++m)
        px.rect(546, 852 + 10 * m, 44, 5, "#e9e9e2");
}

void bakeStations(Px &px, const OWorld &w) {
    for (const OFabStation &s : w.fab.stations) {
        if (!s.room)
            continue;
        // Room bounds are in tiles and become pixels at 16 to a tile. A station without a process
        // still gets an outline, in grey, but no number plate.
        const int X = 16 * s.room->x, Y = 16 * s.room->y, WP = 16 * s.room->w, HP = 16 * s.room->h;
        const QString colour = !s.proc ? QStringLiteral("#c9ced8")
                                       : bakeProcColour(s.proc).value_or(QStringLiteral("#e8c547"));
        const PxInk ink(colour);
        _dashRect(px, X + 2, Y + 2, WP - 4, HP - 4, ink);
        if (s.proc) {
            const QString n = QString::number(s.order + 1);
            // The plate grows by 4 pixels a digit: 9 wide for one digit, 13 for two. The number
            // shown is the zero-based order plus one.
            px.rect(X + 5, Y + HP - 14, 4 * n.size() + 5, 9, ink);
            pixelText(px, n, X + 8, Y + HP - 12, "#ffffff");
        }
    }
}

void bakeFlow(Px &px, const OWorld &w) {
    static constexpr std::array<int, 3> kRowTop = {4, 19, 34};
    const PxInk L("rgba(242,193,78,.75)");
    // Gives the pixel height of the flow line for a station row: row 0 is at (4 + 11) * 16 + 24 =
    // 264, row 1 at 504, row 2 at 744. The range check guards the index into kRowTop.
    auto rowY = [](int r) {
        if (r < 0 || r > 2)
            throw OfficeFormatError("a factory station row out of range");
        return (kRowTop[static_cast<std::size_t>(r)] + 11) * 16 + 24;
    };
    const auto &st = w.fab.stations;
    // Written as i + 1 < size so that an empty list does not wrap the unsigned size round.
    for (std::size_t i = 0; i + 1 < st.size(); ++i) {
        const OFabStation &A = st[i], &B = st[i + 1];
        const double cA = (A.tx + 5.5) * 16, cB = (B.tx + 5.5) * 16;
        const int yA = rowY(A.row), yB = rowY(B.row);
        if (A.row == B.row) {
            px.rect(std::min(cA, cB), yA, std::max(cA, cB) - std::min(cA, cB), 2, L);
            const double m = (cA + cB) / 2;
            const int s = cA < cB ? 1 : -1;
            // Four one-pixel columns, 8, 6, 4 and 2 high, make an arrowhead whose tip is at the
            // middle of the line. s turns it towards B, whichever side B is on.
            for (int k = 0; k <= 3; ++k)
                px.rect(m + s * (k - 3), yA - 3 + k, 1, 8 - 2 * k, L);
        } else {
            // The link to another row goes sideways by 96 pixels, down, and then across to B. It
            // leaves to the right unless A is in column 0. The height yB - yA takes it that B's
            // row lies below A's.
            const double u = A.col != 0 ? cA + 96 : cA - 96;
            px.rect(std::min(cA, u), yA, std::abs(u - cA), 2, L);
            px.rect(u, yA, 2, yB - yA, L);
            // The 2 extra pixels carry the line across the width of the vertical leg when B lies
            // to its left, so the corner closes.
            px.rect(std::min(u, cB), yB, std::abs(u - cB) + 2, 2, L);
        }
    }
}

void bakeHallEdge(Px &px, const OWorld &w) {
    for (int x = 2064; x < (w.fab.x1 + 1) * 16; x += 8)
        px.rect(x, 720, 4, 3, "#f2c14e"), px.rect(x + 4, 720, 4, 3, "#2b2f3b");
    // 2064 is column 129, so a width of 16 * (x1 - 128) ends at (x1 + 1) * 16, the same right edge
    // the stripes above run to. The two limits must change together.
    px.rect(2064, 723, 16 * (w.fab.x1 - 128), 61, "rgba(255,255,255,.08)");
}

void bakeYard(Px &px, const OWorld &w) {
    // Parking dividers stand three columns apart. The test drops those at columns 77 and 80, which
    // leaves a gap between 74 and 83.
    for (int c = 44; c <= 122; c += 3)
        if (c < 77 || c > 81)
            px.rect(16 * c - 4, 913, 2, 14, "#e9e9e2");
    for (int x = 0; x < 16 * w.W; x += 8) {
        const int col = x / 16;
        // The fence leaves out columns 10 to 12 and 58 to 60. The gate posts below stand just
        // outside these openings, at 16 * g - 3 and 16 * g + 48, so both places must name the same
        // columns.
        if ((col >= 10 && col <= 12) || (col >= 58 && col <= 60))
            continue;
        px.rect(x, 947, 6, 2, "#6b7383"), px.rect(x, 952, 6, 2, "#6b7383");
        px.rect(x, 945, 2, 12, "#4a5361");
    }
    for (int g : {10, 58})
        px.rect(16 * g - 3, 942, 3, 16, "#f2c14e"), px.rect(16 * g + 48, 942, 3, 16, "#f2c14e");

    const ORoom &garage = bakeRoom(w, "garage");
    {
        const int X = 16 * garage.x, Y = 16 * garage.y, WP = 16 * garage.w, HP = 16 * garage.h;
        _strokeRect(px, X + 2, Y + 2, WP - 4, HP - 4, "rgba(40,44,56,.55)");
        px.rect(X, Y, WP, 3, "rgba(60,70,90,.45)");
    }

    // The left column of each two-tile bay. Columns 9 to 12 stay free, which takes in the gate
    // opening at 10 to 12. Both rows use this list, so numbers run from 1 to 14 above and from 15
    // to 28 below.
    static constexpr int kBayCols[14] = {1, 3, 5, 7, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
    const PxInk number("rgba(240,240,232,.8)");
    int n = 1;
    for (const auto &[ly, ny] : {std::pair{968, 967}, std::pair{1060, 1086}})
        for (int c : kBayCols) {
            px.rect(16 * c, ly, 1, 30, "#e9e9e2"), px.rect(16 * c + 31, ly, 1, 30, "#e9e9e2");
            // The text starts 1 pixel left of the bay's middle for one digit and 3 for two, which
            // keeps both about centred.
            pixelText(px, QString::number(n), 16 * c + 16 - (n <= 9 ? 1 : 3), ny, number);
            ++n;
        }
    px.rect(160, 1030, 352, 1, "rgba(242,193,78,.6)");

    const ORoom &dock = bakeRoom(w, "dock");
    for (int x = 16 * dock.x; x < 16 * dock.x + 16 * dock.w; x += 12)
        px.rect(x, 1066, 6, 3, "#f2c14e");
}

// Rugs are baked into the floor, before the walls, so a wall covers any part of a rug that reaches
// under it.
void bakeRugs(Px &px, const OWorld &w) {
    for (const OObj &o : w.objs)
        if (o.floorDecor)
            px.draw(rug(o.w.value_or(32), o.h.value_or(32), o.color), o.x, o.y);
}

// One wall tile: a wall top seen from above, or a row of a wall face.
void bakeWallTile(Px &px, const OWorld &w, int tx, int ty) {
    const int type = bakeType(w, tx, ty);
    const bool outer = ty >= 49;
    const PxInk top(outer ? "#3b3f4a" : "#2f2a3a"), topLight(outer ? "#5a5f6c" : "#4a4358");
    // A wall tile directly above a face is the cap of that face. It is painted as the face's top
    // row and not as a plain wall top.
    const bool cap = type == kOTileWall && bakeType(w, tx, ty + 1) == kOTileFace;
    const int X = 16 * tx, Y = 16 * ty;
    if (type == kOTileWall && !cap) {
        px.rect(X, Y, 16, 16, top);
        // Only sides that border something other than wall get an edge, light above and to the
        // left, dark to the right and below. The dark edges come later and so win at shared
        // corners.
        if (!bakeIsWall(bakeType(w, tx, ty - 1)))
            px.rect(X, Y, 16, 2, topLight);
        if (!bakeIsWall(bakeType(w, tx - 1, ty)))
            px.rect(X, Y, 2, 16, topLight);
        if (!bakeIsWall(bakeType(w, tx + 1, ty)))
            px.rect(X + 14, Y, 2, 16, "#221e2b");
        if (!bakeIsWall(bakeType(w, tx, ty + 1)))
            px.rect(X, Y + 14, 16, 2, "#221e2b");
        P1(px, X + 3, Y + 6, "#3a3446");
        return;
    }
    // b and t are the bottom and top rows of the face this tile belongs to. With a cap at row 10
    // and faces at 11 and 12, each of the three tiles finds t = 10 and b = 12, so their shading
    // joins up. Tiles outside the grid count as plain wall, which ends both searches.
    int b = cap ? ty + 1 : ty;
    while (bakeType(w, tx, b + 1) == kOTileFace)
        ++b;
    int t = ty;
    if (!cap) {
        int g = ty;
        while (bakeType(w, tx, g - 1) == kOTileFace)
            --g;
        t = bakeType(w, tx, g - 1) == kOTileWall ? g - 1 : g;
    }
    // A face that ends at row 50 is the outside front and has fixed colours. Any other face takes
    // its colour from the room just below its foot, or a default when there is none.
    const bool exterior = b == 50;
    const ORoom *R = exterior ? nullptr : w.room[w.idx(tx, std::min(b + 1, 71))];
    // The shades as numbers: the same colours as the texts shade and mix give.
    const Rgb base = _rgb(exterior ? QStringLiteral("#8d93a0") : R ? R->wall : QStringLiteral("#d9d2c3"));
    const auto shaded = [&base](double by) { return rgbArgb(shadeRgb(base, by)); };
    const Rgb hi = shadeRgb(base, 0.07), lo = shadeRgb(base, -0.14);
    for (int g = 0; g < 16; ++g) {
        // The gradient starts 4 pixels into the top row, below the cap, and runs over 16 * (b - t)
        // + 12 lines. With t = 10 and b = 12 that is 44 lines, e going from 0 to 43. As b is not
        // less than t, the divisor is at least 12.
        const int e = Y + g - (16 * t + 4);
        if (e >= 0)
            px.rect(X, Y + g, 16, 1, rgbArgb(mixRgb(hi, lo, static_cast<double>(e) / (16 * (b - t) + 12))));
    }
    if (ty == t) {
        px.rect(X, Y, 16, 4, top);
        px.rect(X, Y, 16, 1, topLight);
        px.rect(X, Y + 4, 16, 1, shaded(-0.35));
        px.rect(X, Y + 5, 16, 1, shaded(0.18));
    }
    if (ty == b) {
        if (exterior) {
            px.rect(X, Y + 13, 16, 3, "#5d636e");
        } else if (!R || !R->dark) {
            px.rect(X, Y + 12, 16, 4, shaded(-0.45));
            px.rect(X, Y + 12, 16, 1, shaded(-0.15));
        } else {
            px.rect(X, Y + 12, 16, 4, shaded(-0.5));
            px.rect(X, Y + 12, 16, 1, "#5af2d6");
        }
        // Panelling needs a face of at least two rows and is left out for dark rooms and
        // corridors. It fills the 8 pixels above the skirting. Its grooves at 3 and 11 keep an
        // 8-pixel rhythm across neighbouring tiles.
        if (R && !R->dark && !R->corridor && !exterior && b - t > 0) {
            px.rect(X, Y + 4, 16, 8, shaded(-0.08));
            px.rect(X, Y + 4, 16, 1, shaded(0.2));
            const quint32 panel = shaded(-0.16);
            px.rect(X + 3, Y + 5, 1, 7, panel), px.rect(X + 11, Y + 5, 1, 7, panel);
        }
        if (exterior)
            px.rect(X, Y + 6, 16, 1, "#7a808c");
    }
}

void bakeWalls(Px &px, const OWorld &w) {
    for (int ty = 0; ty < w.H; ++ty)
        for (int tx = 0; tx < w.W; ++tx)
            if (bakeIsWall(w.type[w.idx(tx, ty)]))
                bakeWallTile(px, w, tx, ty);
}

void bakeWindows(Px &px, const OWorld &w) {
    for (const OWindow &o : w.windows) {
        if (o.south) {
            px.rect(o.x - 1, o.y - 1, o.w + 2, o.h + 2, "#4a505c");
            px.rect(o.x, o.y, o.w, o.h, "#27324a");
            continue;
        }
        px.rect(o.x - 2, o.y - 2, o.w + 4, o.h + 4, "#f2efe8");
        px.rect(o.x - 2, o.y + o.h + 1, o.w + 4, 2, "#b9b2a6");
        // The glass is cleared out of what is already painted, so walls have to be there first and
        // nothing may fill the hole afterwards. The bars are drawn across the opening after the
        // clearing.
        px.clear(o.x, o.y, o.w, o.h);
        px.rect(o.x + o.w / 2 - 1, o.y, 2, o.h, "#f2efe8");
        px.rect(o.x, o.y + 9, o.w, 1, "#f2efe8");
    }
}

void bakeDoors(Px &px, const OWorld &w) {
    for (const ODoor &d : w.doors) {
        if (d.kind == u"h") {
            px.rect(d.x - 3, d.y - 12, 3, 28, "#4a4458"), px.rect(d.x + d.w, d.y - 12, 3, 28, "#4a4458");
            px.rect(d.x - 3, d.y - 16, d.w + 6, 4, "#2f2a3a");
            px.rect(d.x - 3, d.y - 12, d.w + 6, 2, "#5a5464");
            px.rect(d.x, d.y + 14, d.w, 2, "rgba(0,0,0,.18)");
        } else {
            px.rect(d.x, d.y - 3, 16, 3, "#2f2a3a"), px.rect(d.x, d.y + 16, 16, 3, "#2f2a3a");
            px.rect(d.x, d.y - 3, 16, 1, "#4a4358");
        }
    }
}

// A missing size or colour falls back to the default given here. A kind that matches none of the
// names draws nothing.
void bakeWallDecor(Px &px, const OWorld &w) {
    for (const OWallDecor &d : w.wallDecor) {
        if (d.kind == u"poster") {
            px.draw(poster(d.seed.value_or(QString())), d.x, d.y);
        } else if (d.kind == u"whiteboard") {
            px.draw(whiteboard(d.ww.value_or(56)), d.x, d.y);
        } else if (d.kind == u"frame") {
            px.rect(d.x, d.y, 24, 18, d.color.value_or(QStringLiteral("#c9a24a")));
            px.rect(d.x + 2, d.y + 2, 20, 14, "#2f5a4a");
            px.rect(d.x + 4, d.y + 9, 16, 5, "#5f9a4c");
            px.rect(d.x + 14, d.y + 4, 4, 4, "#f2e6a0");
        } else if (d.kind == u"screen") {
            px.draw(wallScreen(d.ww.value_or(48), d.hh.value_or(22)), d.x, d.y);
        } else if (d.kind == u"timeclock") {
            px.draw(timeClock(), d.x, d.y);
        }
    }
}

void bakeShadows(Px &px, const OWorld &w) {
    const PxInk deep("rgba(20,16,30,.22)"), soft("rgba(20,16,30,.10)"), side("rgba(20,16,30,.16)");
    // Starts at row 1 because each tile looks at the one above it. Side shadows come only from
    // wall tops, while the shadow from above falls from faces too.
    for (int ty = 1; ty < w.H; ++ty)
        for (int tx = 0; tx < w.W; ++tx) {
            const int t = w.type[w.idx(tx, ty)];
            if (t != kOTileFloor && t != kOTileGround)
                continue;
            const int X = 16 * tx, Y = 16 * ty;
            if (bakeIsWall(w.type[w.idx(tx, ty - 1)]))
                px.rect(X, Y, 16, 3, deep), px.rect(X, Y + 3, 16, 3, soft);
            if (tx > 0 && w.type[w.idx(tx - 1, ty)] == kOTileWall)
                px.rect(X, Y, 3, 16, side);
            if (tx < w.W - 1 && w.type[w.idx(tx + 1, ty)] == kOTileWall)
                px.rect(X + 14, Y, 2, 16, soft);
        }
    const PxInk contact("rgba(20,16,30,.18)");
    for (const OObj &o : w.objs) {
        // Only the contact shadow is baked for these objects, not the object. It is centred on the
        // object's width and sits at sortY - 1. Floor decor lies flat and gets none.
        if (o.floorDecor || o.kind == u"monitor" || o.kind == u"chair" || o.kind == u"tree" || o.kind == u"lamp")
            continue;
        const int ow = o.w.value_or(32);
        px.ellipse(o.x + ow / 2.0, o.sortY - 1, ow / 2.0 + 1, 3, contact);
    }
}

} // namespace

// Two-pixel lines centred on the rectangle's edge. The upright sides start and end where the
// horizontal ones stop, so no pixel is painted twice. A translucent ink, as used for the garage,
// would otherwise show darker corners.
void _strokeRect(Px &px, int x, int y, int w, int h, PxInk c) {
    px.rect(x - 1, y - 1, w + 2, 2, c);
    px.rect(x - 1, y + h - 1, w + 2, 2, c);
    px.rect(x - 1, y + 1, 2, h - 2, c);
    px.rect(x + w - 1, y + 1, 2, h - 2, c);
}

// Dashes of 6 with gaps of 4, started afresh on each side. The last dash is cut at the corner: a
// side of 44 has its fifth dash at 40, only 4 long.
void _dashRect(Px &px, int x, int y, int w, int h, PxInk c) {
    for (int t = 0; t < w; t += 10) {
        px.rect(x + t - 1, y - 1, std::min(6, w - t), 2, c);
        px.rect(x + t - 1, y + h - 1, std::min(6, w - t), 2, c);
    }
    for (int t = 0; t < h; t += 10) {
        px.rect(x - 1, y + t - 1, 2, std::min(6, h - t), c);
        px.rect(x + w - 1, y + t - 1, 2, std::min(6, h - t), c);
    }
}

Px _bakeBackground(const OWorld &w) {
    Px px;
    _bakeBackgroundInto(px, w);
    return px;
}

// Later steps paint over earlier ones, so the order matters: floors and markings, then rugs, then
// walls, then the windows cut into them, doors and decor. The shadows are translucent and need the
// finished picture below them.
void _bakeBackgroundInto(Px &px, const OWorld &w) {
    px.reset(16 * w.W, 16 * kOWorldH);
    bakeFloors(px, w);
    bakeStreet(px, w);
    {
        const ORoom &d = bakeRoom(w, "dept:1");
        const int X = 16 * d.x, Y = 16 * d.y, WP = 16 * d.w, HP = 16 * d.h;
        _strokeRect(px, X + 3, Y + 3, WP - 6, HP - 6, "#e8c547");
        // These dashes lie directly above the lower line of the yellow outline, inside the room.
        for (int x = X + 6; x < X + WP - 6; x += 10)
            px.rect(x, Y + HP - 6, 5, 2, "#2b2f3b");
    }
    bakeStations(px, w);
    bakeFlow(px, w);
    bakeHallEdge(px, w);
    bakeYard(px, w);
    bakeRugs(px, w);
    bakeWalls(px, w);
    bakeWindows(px, w);
    bakeDoors(px, w);
    bakeWallDecor(px, w);
    bakeShadows(px, w);
}

BakeSkyline _skyline(const OWorld &w) {
    BakeSkyline sky;
    sky.width = 16 * w.W;
    sky.night = Px(sky.width, kSkylineHeight);
    // The seed is fixed, so each call with the same width gives the same skyline. Every r()
    // advances the sequence: adding, dropping or reordering a call changes the towers that follow.
    Arng r = arng(7);
    static const char *const kTowers[4] = {"#4a5878", "#55628a", "#3e4a68", "#5d6b92"};
    const PxInk lit("rgba(255,230,150,1)");
    for (int x = 0; x < sky.width;) {
        // For r() from 0 up to but not including 1, towers are 14 to 39 wide and 10 to 39 high,
        // and the colour index stays within 0 to 3. Their feet stand at y 48.
        const int bw = static_cast<int>(std::floor(r() * 26)) + 14;
        const int bh = static_cast<int>(std::floor(r() * 30)) + 10;
        const char *colour = kTowers[static_cast<int>(std::floor(r() * 4))];
        sky.night.rect(x, 48 - bh, bw, bh, colour);
        // Windows sit on a 4-pixel grid inside the tower. The smallest, 14 by 10, has three
        // columns and two rows, each window lit at r() < 0.55.
        for (int wy = 48 - bh + 3; wy < 46; wy += 4)
            for (int wx = x + 2; wx < x + bw - 2; wx += 4)
                if (r() < 0.55)
                    sky.night.rect(wx, wy, 2, 2, lit);
        x += bw + 1;
    }
    sky.day = Px(sky.width, kSkylineHeight);
    for (int y = 0; y < kSkylineHeight; ++y)
        for (int x = 0; x < sky.width; ++x) {
            const quint32 p = sky.night.pixels()[static_cast<std::size_t>(y) * sky.width + x];
            if ((p >> 24) == 0)
                continue;
            // A quarter of the night colour plus three quarters of a haze of (150, 170, 200);
            // 112.5 is 0.75 * 150. The largest result, 0.25 * 255 + 150, rounds to 214, so no
            // channel spills into the next when they are shifted together.
            const auto toward = [](quint32 ch, double haze) { return static_cast<quint32>(pxRound(0.25 * ch + haze)); };
            sky.day.setPixel(x, y,
                             0xFF000000u | toward((p >> 16) & 0xFF, 112.5) << 16 | toward((p >> 8) & 0xFF, 127.5) << 8 |
                                 toward(p & 0xFF, 150));
        }
    return sky;
}

} // namespace orvane_sales_design_tv
