// The world builder: reading the layout document, the width, the placement
// routines, the order of the build and the passes over the whole grid (wall
// faces, windows, wall-decoration placement, lights, the walk grid). The
// areas are placed by office_world_ground.cpp, office_world_floors.cpp and
// office_world_factory.cpp.

#include "orvane_sales_design_tv/office/office_world.h"

#include "orvane_sales_design_tv/office/office_world_build.h"

#include <algorithm>
#include <cmath>
#include <string>

// The placement options are named by designated initializers; g++ 12 takes a
// member left out of one for a forgotten one (a false alarm later compilers drop).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvane_sales_design_tv {

namespace {

// Builds the whole office world from a layout document: reads and checks the JSON, sizes the grid,
// runs the area builders in a fixed order, then derives faces, windows, lights and the walk grid.
// OWorldBuild carries the shared state and writes into one OWorld, whose per-tile arrays are
// indexed through idx. Placement routines append records and mark tiles together, and the later
// passes read those marks, so the order of calls in buildWorld matters. Structural errors found by
// the layout reader are thrown through this helper before the tile arrays are filled.
[[noreturn]] void owLayoutError(const std::string &what) { throw OfficeFormatError("office layout: " + what); }

// The value of key as a list (empty when absent or null); anything else is an error naming it.
std::vector<Json> owList(const Json &map, const char *key, const std::string &where) {
    const Json *v = oField(map, key);
    if (!v)
        return {};
    if (!v->is_array())
        owLayoutError(where + "\"" + key + "\" is not a list");
    // The entries are copied, so a caller may move them out of the result, as owReadUpper does,
    // without touching the layout.
    return std::vector<Json>(v->begin(), v->end());
}

// Every entry must be a map.
void owMapsOnly(const std::vector<Json> &list, const std::string &what) {
    for (const Json &e : list)
        if (!e.is_object())
            owLayoutError("an entry of " + what + " is not a map");
}

// A refused floor is not an error: owReadLayout checks accepted and passes over the entry.
struct OwUpperRead {
    OUpper upper;
    bool accepted = false;
};

OwUpperRead owReadUpper(const Json &entry) {
    OwUpperRead r;
    const Json *level = oField(entry, "level");
    r.upper.level = level ? jsonAsInt(*level, "an upper floor's \"level\"") : 0;
    std::vector<Json> docs;
    // A rooms value that is not a list is an error, but entries in it that are not maps are just
    // skipped.
    for (Json &d : owList(entry, "rooms", "an upper floor's "))
        if (d.is_object())
            docs.push_back(std::move(d));
    const Json *cols = oField(entry, "cols");
    const int c = cols ? jsonAsInt(*cols, "an upper floor's \"cols\"") : 0;
    // Converted and then discarded; the room limit below does not depend on it.
    if (const Json *more = oField(entry, "more"))
        (void)jsonAsInt(*more, "an upper floor's \"more\"");
    // Absent or 0 means 2 columns; other values are clamped, so 7 becomes 4 and -1 becomes 2.
    r.upper.cols = std::clamp(c == 0 ? 2 : c, 2, 4);
    // Accepted floors have level 3 or 4 and at least one room entry that is a map.
    r.accepted = (r.upper.level == 3 || r.upper.level == 4) && !docs.empty();
    // At most one room fewer than three per column is kept: 5 for 2 columns, 11 for 4. Later
    // entries are cut off.
    if (docs.size() > static_cast<std::size_t>(3 * r.upper.cols - 1))
        docs.resize(static_cast<std::size_t>(3 * r.upper.cols - 1));
    r.upper.roomDocs = std::move(docs);
    return r;
}

} // namespace

const Json *oField(const Json &map, const char *key) {
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Wall faces are not walkable, which wallFaces relies on to avoid turning a whole stack of wall
// tiles into faces.
bool oIsWalk(int tileType) { return tileType == kOTileFloor || tileType == kOTileGround; }

bool oIsBay(int column) { return (column >= 44 && column <= 76) || (column >= 82 && column <= 123); }

// Searches the rooms by key, including those made from the document; OWorldBuild::room leaves the
// latter out.
ORoom *OWorld::roomByKey(const QString &key) const {
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Placement routines

ORoom *OWorldBuild::addRoom(const QString &key, int x, int y, int rw, int rh, const char *floor, const QString &color,
                            const ORoomFlags &flags) {
    // Pointers to this room are kept in byKey, made and the tile grid and are returned to callers,
    // so the container must not move its elements when it grows.
    ORoom &r = w.rooms.emplace_back();
    r.key = key;
    r.x = x;
    r.y = y;
    r.w = rw;
    r.h = rh;
    r.floor = oText(floor);
    r.color = color;
    if (flags.wall)
        r.wall = oText(flags.wall);
    r.corridor = flags.corridor;
    r.dark = flags.dark;
    r.factory = flags.factory;
    r.floor2 = flags.floor2;
    // With a repeated key the later room wins here. Rooms from the document stay out of made, so a
    // key in the layout cannot replace a builder room such as "corridor1" in the lookups by
    // room().
    w.byKey[key] = &r;
    if (!flags.document)
        made[key] = &r;
    // Tiles outside the grid are skipped, and where rooms overlap the later one takes the tile.
    for (int ty = y; ty < y + rh; ++ty)
        for (int tx = x; tx < x + rw; ++tx) {
            if (!w.inGrid(tx, ty))
                continue;
            const int i = w.idx(tx, ty);
            w.type[i] = kOTileFloor;
            w.room[i] = &r;
            w.fkind[i] = OFloorKind{r.floor, r.color};
        }
    return &r;
}

ORoom *OWorldBuild::yardRoom(const char *key, int x, int y, int rw, int rh, const char *floor, const char *color) {
    ORoom *r = addRoom(oText(key), x, y, rw, rh, floor, oText(color), {.wall = "#000"});
    r->outdoor = true;
    r->yard = true;
    // addRoom has just marked these tiles as floor. Only the type changes to ground; room and
    // floor kind stay, and the tiles remain walkable.
    for (int ty = y; ty < y + rh; ++ty)
        for (int tx = x; tx < x + rw; ++tx)
            if (w.inGrid(tx, ty))
                w.type[w.idx(tx, ty)] = kOTileGround;
    return r;
}

namespace {

// Opens one tile and hands it to room r. With a null r the tile is still opened but belongs to no
// room and has no floor kind.
void owDoorTile(OWorld &w, int x, int y, ORoom *r) {
    if (!w.inGrid(x, y))
        return;
    const int i = w.idx(x, y);
    w.type[i] = kOTileFloor;
    w.room[i] = r;
    w.fkind[i] = r ? std::optional<OFloorKind>(OFloorKind{r->floor, r->color}) : std::nullopt;
}

} // namespace

// Cuts an opening n tiles wide through two rows, y and y + 1, then records the door. For x = 5, y
// = 13, n = 2 that is columns 5 and 6 on rows 13 and 14, with the pixel box starting at the top of
// row 14. This must happen before wallFaces, which looks at the opened tiles.
void OWorldBuild::hDoor(int x, int y, int n, ORoom *r) {
    for (int i = 0; i < n; ++i)
        for (int row = y; row <= y + 1; ++row)
            owDoorTile(w, x + i, row, r);
    ODoor &d = w.doors.emplace_back();
    d.kind = QStringLiteral("h");
    d.tx = x;
    d.ty = y;
    d.len = n;
    d.x = kOTile * x;
    d.y = kOTile * (y + 1);
    d.w = kOTile * n;
    d.h = 32;
    d.sortY = kOTile * y + 31;
}

// Opens a single tile, unlike hDoor with its two rows. placeWallDecor ignores doors of this kind.
void OWorldBuild::vDoor(int x, int y, const char *key) {
    owDoorTile(w, x, y, room(key));
    ODoor &d = w.doors.emplace_back();
    d.kind = QStringLiteral("v");
    d.tx = x;
    d.ty = y;
    d.len = 1;
    d.x = kOTile * x;
    d.y = kOTile * y;
    d.w = 16;
    d.h = 16;
    d.sortY = kOTile * y + 14;
}

// Marks tiles as solid without changing their type; walkGrid later combines the two.
void OWorldBuild::block(int x, int y, int bw, int bh) {
    for (int ty = y; ty < y + bh; ++ty)
        for (int tx = x; tx < x + bw; ++tx)
            if (w.inGrid(tx, ty))
                w.solid[w.idx(tx, ty)] = 1;
}

// Callers keep the returned pointer, for example as a spot's chair or monitor, so objs must keep
// its elements in place as it grows.
OObj *OWorldBuild::put(OObj o) { return &w.objs.emplace_back(std::move(o)); }

OObj *OWorldBuild::put(const char *kind, ORoom *room, double px, double py, double sortY, std::optional<int> wpx) {
    OObj o;
    o.kind = oText(kind);
    o.room = room;
    o.x = px;
    o.y = py;
    o.sortY = sortY;
    o.w = wpx;
    return put(std::move(o));
}

// Places an object and blocks its footprint of ow by oh tiles. dy moves the drawing position
// alone; blocking and sortY follow the tiles, with sortY on the last pixel row of the footprint.
// When both colours are given, colorText wins over color.
OObj *OWorldBuild::obj(const char *kind, ORoom *room, int x, int y, int ow, int oh, int dy, const OObjOpts &opts) {
    OObj o;
    o.kind = oText(kind);
    o.room = room;
    o.x = kOTile * x;
    o.y = kOTile * y + dy;
    o.sortY = kOTile * (y + oh) - 1;
    o.w = opts.wpx;
    if (opts.colorText)
        o.color = opts.colorText;
    else if (opts.color)
        o.color = oText(opts.color);
    o.flip = opts.flip;
    OObj *p = put(std::move(o));
    block(x, y, ow, oh);
    return p;
}

OObj *OWorldBuild::plantAt(ORoom *room, int x, int y, const char *plantKind) {
    OObj o;
    o.kind = QStringLiteral("plant");
    o.room = room;
    o.x = kOTile * x;
    o.y = kOTile * y - 12;
    o.sortY = kOTile * y + 13;
    o.plantKind = oText(plantKind);
    // The second modulo keeps the phase within 0 to 3 for negative coordinates too: x = -1, y = 0
    // gives -7 % 4 = -3, then 1. For x = 3, y = 2 it is 27 % 4 = 3.
    o.phase = ((7 * x + 3 * y) % 4 + 4) % 4;
    OObj *p = put(std::move(o));
    block(x, y, 1, 1);
    return p;
}

OSpot *OWorldBuild::workDesk(ORoom *room, int x, int y, const char *chair, const char *deskImg) {
    put("desk", room, kOTile * x, kOTile * y - 6, kOTile * y + 14)->deskImg = oText(deskImg ? deskImg : "desk");
    // Half a pixel more in sortY than the desk puts the monitor after it in the order; the chair
    // follows with 25.
    OObj *monitor = put("monitor", room, kOTile * x + 8, kOTile * y - 10, kOTile * y + 14.5);
    block(x, y, 2, 1);
    OObj *chairObj = put("chair", room, kOTile * x + 8, kOTile * y + 8, kOTile * y + 25);
    // Steps of 3 modulo 8 give neighbouring chairs different frames: 0, 3, 6, 1 and so on, with
    // all eight used before one repeats. The sequence depends on the order in which desks are
    // placed.
    chairObj->frame = (3 * deskChairs) & 7;
    ++deskChairs;
    if (chair)
        chairObj->color = oText(chair);
    // The seat is on the row below the desk, which block() above left free.
    OSpot *s = spotAt("desk", room, x, y + 1, kOTile * x + 16, kOTile * y + 26, "up");
    s->chair = chairObj;
    s->monitor = monitor;
    // The light refers back to its monitor, tying the two records together.
    light(kOTile * x + 16, kOTile * y - 4, 22, "#8fd6ff", "monitor").ref = monitor;
    return s;
}

OSpot *OWorldBuild::benchSpot(ORoom *room, int x, int y) {
    put("workbench", room, kOTile * x, kOTile * y - 6, kOTile * y + 14);
    block(x, y, 2, 1);
    return spotAt("bench", room, x, y + 1, kOTile * x + 16, kOTile * y + 25, "up");
}

OSpot *OWorldBuild::standSpot(ORoom *room, int x, int y, const char *dir, const char *kind, OObj *o,
                              std::optional<QString> fam) {
    OSpot *s = spotAt(kind, room, x, y, kOTile * x + 8, kOTile * y + 11, dir);
    s->obj = o;
    s->fam = std::move(fam);
    return s;
}

OSpot *OWorldBuild::addSpot(OSpot s) { return &w.spots.emplace_back(std::move(s)); }

// Fills in what the spot helpers share. tx and ty are the tile that walkGrid forces open, while px
// and py are the exact pixel position, which need not be that tile's corner.
OSpot *OWorldBuild::spotAt(const char *kind, ORoom *room, int tx, int ty, double px, double py, const char *dir) {
    OSpot s;
    s.kind = oText(kind);
    s.room = room;
    s.tx = tx;
    s.ty = ty;
    s.x = px;
    s.y = py;
    s.dir = oText(dir);
    return addSpot(std::move(s));
}

// Just a wish for a position: placeWallDecor may later shift the piece sideways or drop it if a
// door is in the way.
void OWorldBuild::wall(const char *kind, double px, double py, const OWallOpts &opts) {
    OWallDecor &d = w.wallDecor.emplace_back();
    d.kind = oText(kind);
    d.x = px;
    d.y = py;
    d.ww = opts.ww;
    d.hh = opts.hh;
    d.show = opts.show;
    d.color = opts.color;
    d.seed = opts.seed;
    d.room = opts.room;
}

OLight &OWorldBuild::light(double px, double py, double radius, const char *color, const char *kind, ORoom *room) {
    OLight &l = w.lights.emplace_back();
    l.x = px;
    l.y = py;
    l.radius = radius;
    l.color = oText(color);
    l.kind = oText(kind);
    l.room = room;
    return l;
}

// Goes through put rather than obj, so no tile is blocked and the rug can be walked on. A sortY of
// 0 orders it ahead of objects with a positive one.
OObj *OWorldBuild::rug(ORoom *room, double px, double py, int rw, int rh, const char *color) {
    OObj o;
    o.kind = QStringLiteral("rug");
    o.room = room;
    o.x = px;
    o.y = py;
    o.sortY = 0;
    o.w = rw;
    o.h = rh;
    o.color = oText(color);
    o.floorDecor = true;
    return put(std::move(o));
}

void OWorldBuild::elevator(int col, double x, int level, int home, double car) {
    OElevator &e = w.elevators.emplace_back();
    e.col = col;
    e.x = x;
    e.y = 16;
    e.row = 3;
    e.level = level;
    e.home = home;
    e.car = car;
    // Starting with the target equal to the car position means that no movement is pending.
    e.target = car;
}

// Returns null for an unknown key. Doors accept that and open tiles without a room, but other
// callers have to check.
ORoom *OWorldBuild::room(const char *key) const {
    const auto it = made.find(oText(key));
    return it == made.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Doors, every area's, in one list

void OWorldBuild::doors() {
    ORoom *c1 = room("corridor1"), *c2 = room("corridor2");
    struct HDoor {
        int x, y, n;
        bool second;
    };
    static constexpr HDoor kGround[] = {
        {5, 13, 2, false},  {16, 13, 1, false}, {31, 13, 2, false}, {46, 13, 1, false}, {59, 13, 2, false},
        {72, 13, 2, false}, {10, 18, 2, false}, {36, 18, 2, false}, {48, 18, 1, false}, {63, 18, 2, false},
        {4, 32, 2, true},   {35, 32, 2, true},  {70, 32, 2, true},  {8, 37, 1, true},   {16, 37, 1, true},
        {24, 37, 1, true},  {31, 37, 1, true},  {35, 37, 2, true},  {67, 37, 2, true},
    };
    for (const HDoor &d : kGround)
        hDoor(d.x, d.y, d.n, d.second ? c2 : c1);
    // The door sits just left of the room's middle, at least one tile in. A room 6 wide gets one
    // tile at offset 2; one 10 wide gets two tiles from offset 4.
    for (ORoom *r : w.clientRooms)
        hDoor(r->x + std::max(r->w / 2 - 1, 1), 37, r->w < 8 ? 1 : 2, c2);
    // A product or upper-floor room opens onto the corridor above it, or both for the middle row.
    auto roomDoors = [this](const ORoom *r, ORoom *k1, ORoom *k2) {
        const int c = r->x + 4;
        if (r->rowIdx == 0) {
            hDoor(c, 13, 2, k1);
        } else if (r->rowIdx == 1) {
            hDoor(c, 18, 2, k1);
            hDoor(c, 32, 2, k2);
        } else {
            hDoor(c, 37, 2, k2);
        }
    };
    hDoor(85, 13, 2, "f2c1");
    for (ORoom *r : w.saasRooms)
        if (r->floor2)
            roomDoors(r, room("f2c1"), room("f2c2"));
    // upperCorridors is indexed alongside uppers, so it needs one pair per floor in the same
    // order.
    for (std::size_t i = 0; i < w.uppers.size(); ++i) {
        const OUpper &u = w.uppers[i];
        const auto [k1, k2] = upperCorridors[i];
        hDoor(u.x0 + 5, 13, 2, k1);
        for (const ORoom *r : u.rooms)
            roomDoors(r, k1, k2);
    }
    hDoor(34, 49, 3, "exit");
    hDoor(L + 135, 49, 2, "fabentry");
    // Centres a door of 4 tiles on the factory hall. With L = 48 the hall runs from 129 to 177,
    // and the door takes columns 151 to 154.
    hDoor((L + 1) / 2 + 127, 49, 4, "fab");
    vDoor(L + 130, 12, "fab");
    vDoor(L + 130, 41, "fab");
    hDoor(L + 137, 23, 2, "fabentry");
    vDoor(41, 26, "hub");
    vDoor(51, 26, "cafe");
    vDoor(9, 44, "server");
    vDoor(17, 44, "cascade");
    vDoor(25, 44, "tivra");
}

// ---------------------------------------------------------------------------
// Passes over the grid

void OWorldBuild::wallFaces() {
    // A wall tile becomes a face when the tile below is walkable. The loop ends at H - 2 because
    // it reads row r + 1.
    for (int r = 0; r <= w.H - 2; ++r)
        for (int c = 0; c < w.W; ++c)
            if (w.type[w.idx(c, r)] == kOTileWall && oIsWalk(w.type[w.idx(c, r + 1)]))
                w.type[w.idx(c, r)] = kOTileFace;
    // Faces on row 2 get a second face row above them; windows() requires both rows.
    for (int c = 0; c < w.W; ++c)
        if (w.type[w.idx(c, 2)] == kOTileFace)
            w.type[w.idx(c, 1)] = kOTileFace;
}

void OWorldBuild::windows() {
    for (int c = 1; c <= w.W - 2; ++c) {
        if (w.type[w.idx(c, 2)] != kOTileFace || w.type[w.idx(c, 1)] != kOTileFace)
            continue;
        // The room is taken from row 3, just under the two face rows; without a room there is no
        // window.
        ORoom *r = w.room[w.idx(c, 3)];
        if (!r)
            continue;
        if (r->key == QLatin1String("lobby") && c >= 70 && c <= 75)
            continue;
        if (r->key == QLatin1String("saaslobby") && c >= 82 && c <= 89)
            continue;
        if (r->upper > 0 && r->key.endsWith(QLatin1String("lobby")) && c >= r->x + 1 && c <= r->x + 8)
            continue;
        // One window every fourth column, starting one tile in and never in the room's last
        // column. A room at x = 10 that is 10 wide gets columns 11 and 15; 19 fits the step but is
        // the last column.
        if ((c - r->x) % 4 == 1 && c < r->x + r->w - 1)
            w.windows.push_back(OWindow{kOTile * c + 2.0, 9, 28, 30, r, false});
    }
    for (int c = 1; c < w.W - 2; c += 3) {
        // Keeps windows away from the exit door, which doors() cuts at columns 34 to 36 on rows 49
        // and 50.
        if (c >= 33 && c <= 37)
            continue;
        if (w.type[w.idx(c, 50)] == kOTileFace)
            w.windows.push_back(OWindow{kOTile * c + 2.0, 802, 28, 10, w.room[w.idx(c, 48)], true});
    }
}

namespace {

// Gives the width used for the door test. An explicit ww wins over the default for the kind.
double owDecorWidth(const OWallDecor &d) {
    if (d.ww)
        return *d.ww;
    if (d.kind == QLatin1String("bigclock"))
        return 28;
    if (d.kind == QLatin1String("frame"))
        return 24;
    if (d.kind == QLatin1String("whiteboard"))
        return 56;
    return 14;
}

bool owDecorHits(const OWorld &w, const OWallDecor &d, double o) {
    const double width = owDecorWidth(d);
    for (const ODoor &door : w.doors) {
        if (door.kind != QLatin1String("h"))
            continue;
        // A box overlap test with the piece shifted by o. It takes the piece as 30 high and the
        // door as a band 16 above and below its top edge, with 4 extra pixels on either side.
        if (d.y < door.y + 16 && d.y + 30 > door.y - 16 && d.x + o < door.x + door.w + 4 &&
            d.x + o + width > door.x - 4)
            return true;
    }
    return false;
}

} // namespace

void OWorldBuild::placeWallDecor() {
    // Tried in this order, so no shift is preferred, then the smallest, right before left. A piece
    // 14 wide at x = 100 beside a door from 110 to 142 hits at 0 and 16 and settles at 84 with
    // -16.
    static constexpr double kOffsets[] = {0, 16, -16, 32, -32, 48};
    // Walking backwards means that erasing a piece does not move the ones still to be visited.
    for (std::size_t i = w.wallDecor.size(); i-- > 0;) {
        OWallDecor &d = w.wallDecor[i];
        bool placed = false;
        for (double o : kOffsets)
            if (!owDecorHits(w, d, o)) {
                d.x += o;
                placed = true;
                break;
            }
        if (!placed)
            w.wallDecor.erase(w.wallDecor.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void OWorldBuild::ceilingLights(ORoom *r) {
    // About one light per 6 tiles across and 5 down, with at least one each way. They sit at the
    // centres of equal parts: a room 12 wide gets lights 3 and 9 tiles in.
    const int nx = std::max(1, static_cast<int>(std::round(r->w / 6.0)));
    const int ny = std::max(1, static_cast<int>(std::round(r->h / 5.0)));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            light(kOTile * ((i + 0.5) * r->w / nx + r->x), kOTile * ((j + 0.5) * r->h / ny + r->y), 58,
                  r->dark ? "#9ab8ff" : "#ffe2b0", "ceiling", r);
        }
}

void OWorldBuild::lights() {
    // Corridors are left out here because they get their own row of lights below; outdoor rooms
    // get no ceiling lights.
    for (ORoom &r : w.rooms)
        if (!r.corridor && !r.outdoor)
            ceilingLights(&r);
    auto corridorLight = [this](ORoom *r, int c) { light(kOTile * c, kOTile * (r->y + 1.5), 44, "#fff0d0", "ceiling", r); };
    for (const char *key : {"corridor1", "corridor2"})
        if (ORoom *r = room(key))
            for (int c = 4; c < 76; c += 8)
                corridorLight(r, c);
    for (const auto &[k1, k2] : upperCorridors)
        for (ORoom *r : {k1, k2})
            for (int c = r->x + 3; c < r->x + r->w; c += 8)
                corridorLight(r, c);
}

void OWorldBuild::walkGrid() {
    w.walk.assign(static_cast<std::size_t>(w.W) * kOWorldH, 0);
    // Walkable means a floor or ground tile with nothing solid on it.
    for (std::size_t i = 0; i < w.walk.size(); ++i)
        w.walk[i] = oIsWalk(w.type[i]) && !w.solid[i] ? 1 : 0;
    // Spots are opened even where an object blocks the tile, so that an actor can reach them.
    auto spotsWalk = [this] {
        for (const OSpot &s : w.spots)
            if (w.inGrid(s.tx, s.ty))
                w.walk[w.idx(s.tx, s.ty)] = 1;
    };
    spotsWalk();
    // Rows 53 to 56 stay open just at columns 34 to 36, in line with the exit door, and rows 57 to
    // 71 are closed across the full width. The fixed rows need a grid of at least 72 rows.
    for (int c = 0; c < w.W; ++c) {
        for (int r = 53; r <= 56; ++r)
            if (c < 34 || c > 36)
                w.walk[w.idx(c, r)] = 0;
        for (int r = 57; r <= 71; ++r)
            w.walk[w.idx(c, r)] = 0;
    }
    // Repeated because the clearing above also closed any spots lying in those rows.
    spotsWalk();
}

// ---------------------------------------------------------------------------
// The build

namespace {

void owReadLayout(OWorldBuild &b, const Json &layout) {
    if (!layout.is_object())
        owLayoutError("the layout is not a map");
    b.products = owList(layout, "saasProducts", "");
    owMapsOnly(b.products, "\"saasProducts\"");
    // The list is read just for its checks, so a malformed client entry fails here and not halfway
    // through the build.
    for (const Json &p : b.products)
        owMapsOnly(owList(p, "clients", "a product's "), "a product's \"clients\"");
    const Json *v3 = oField(layout, "v3");
    b.v3 = v3 && v3->is_boolean() && v3->get<bool>();

    if (const Json *factory = oField(layout, "factory")) {
        if (!factory->is_object())
            owLayoutError("\"factory\" is not a map");
        const Json *available = oField(*factory, "available");
        // The processes are checked even when the factory is not available, but become stations
        // only when it is, up to kOMaxStations.
        const std::vector<Json> processes = owList(*factory, "processes", "the factory's ");
        owMapsOnly(processes, "\"processes\"");
        if (available && available->is_boolean() && available->get<bool>())
            for (std::size_t i = 0; i < processes.size() && i < static_cast<std::size_t>(kOMaxStations); ++i)
                b.stationDocs.push_back(processes[i]);
    }
    // Without stations the hall is sized for 12. f is the count divided by 3, rounded up and at
    // least 4: 12 stations give f = 4, L = 48 and W0 = 192; 13 give 5, 60 and 204.
    b.stationCount = b.stationDocs.empty() ? 12 : static_cast<int>(b.stationDocs.size());
    b.f = std::max(4, (b.stationCount + 2) / 3);
    b.L = 12 * b.f;
    b.W0 = b.L + 144;

    // The first column not yet taken; each accepted upper floor moves it to the right.
    int a = b.W0;
    int maps = 0;
    for (const Json &entry : owList(layout, "upper", "")) {
        if (!entry.is_object())
            continue;
        // Refused floors count towards the limit as well, since the counter goes up before the
        // entry is read.
        if (maps++ >= kOMaxUppers)
            break;
        OwUpperRead r = owReadUpper(entry);
        if (!r.accepted)
            continue;
        for (const Json &d : r.upper.roomDocs) {
            const Json *kind = oField(d, "kind");
            const bool game = kind && kind->is_string() && kind->get_ref<const std::string &>() == "game";
            // The contains test is needed because operator[] on a const map requires the key to
            // exist.
            const QString key = jsonText(d.contains("key") ? d["key"] : Json());
            if (!game && key.size() < 5)
                owLayoutError("an upper-floor product room's \"key\" \"" + key.toStdString() + "\" is too short");
        }
        // With a = 192 and 2 columns the floor starts at 194, is 24 wide and moves a to 218. If it
        // is the last one, the world is 219 wide.
        r.upper.x0 = a + 2;
        r.upper.width = 11 * r.upper.cols + 2;
        a += 11 * r.upper.cols + 4;
        b.w.uppers.push_back(std::move(r.upper));
    }
    b.w.W = b.w.uppers.empty() ? b.W0 : a + 1;
}

} // namespace

std::unique_ptr<OWorld> buildWorld(const Json &layout) {
    auto world = std::make_unique<OWorld>();
    OWorldBuild b(*world);
    owReadLayout(b, layout);
    OWorld &w = *world;
    w.H = kOWorldH;
    const std::size_t n = static_cast<std::size_t>(w.W) * kOWorldH;
    // The grid starts as solid wall; rooms and doors are then carved out of it.
    w.type.assign(n, kOTileWall);
    w.solid.assign(n, 0);
    w.room.assign(n, nullptr);
    w.fkind.assign(n, std::nullopt);

    // Rooms come first, since doors() looks them up. Doors must be cut before wallFaces, and
    // windows() needs the finished faces.
    b.groundRooms();
    b.outsideRooms();
    b.factoryRooms();
    b.floor2Rooms();
    b.upperRooms();
    b.doors();
    b.wallFaces();
    b.windows();
    b.furnishGround();
    b.furnishClientRooms();
    b.furnishFloor2Lobby();
    b.furnishUppers();
    b.furnishProducts();
    b.furnishYard();
    b.furnishGroundLate();
    b.furnishOutside();
    b.furnishFactory();
    // Needs the doors and all wall pieces in place, so it follows the furnishing.
    b.placeWallDecor();
    b.lights();
    // Comes after all furnishing because it reads the solid tiles and spots left by it.
    b.walkGrid();
    w.fab.x0 = 129;
    w.fab.x1 = b.L + 129;
    w.fab.annexX0 = b.L + 131;
    w.fab.annexX1 = b.L + 142;
    // Tells real stations from the default of 12, which only sets the size of the hall.
    w.fab.available = !b.stationDocs.empty();
    return world;
}

// ---------------------------------------------------------------------------
// Machine families and tier colours

QString fabFamily(const QString &processKey) {
    struct Rule {
        const char *fragment, *family;
    };
    // The first matching fragment wins, so order matters: a key with both "corte" and "solda"
    // gives "saw". Shortened fragments such as "inspec" match several word endings.
    static constexpr Rule kRules[] = {
        {"kagomori", "kago"},     {"corte", "saw"},        {"serra", "saw"},      {"furo", "drill"},
        {"dobra", "brake"},       {"solda", "weld"},       {"straight", "press"}, {"acabamento", "grind"},
        {"pintura", "paint"},     {"montagem", "assy"},    {"inspec", "inspect"}, {"check", "inspect"},
        {"expedi", "ship"},       {"entrega", "ship"},     {"usinag", "generic"}, {"torno", "generic"},
    };
    // Matching is case-sensitive, so "Corte" matches no rule and falls to "generic".
    for (const Rule &r : kRules)
        if (processKey.contains(QLatin1String(r.fragment), Qt::CaseSensitive))
            return oText(r.family);
    return QStringLiteral("generic");
}

QString tierColour(const QString &tier) {
    for (const OTierColour &t : tierColours)
        if (tier == QLatin1String(t.tier))
            return oText(t.colour);
    // An unknown tier takes the colour of the third entry, so the table must keep at least three
    // and its order matters.
    return oText(tierColours[2].colour);
}

} // namespace orvane_sales_design_tv

#pragma GCC diagnostic pop
