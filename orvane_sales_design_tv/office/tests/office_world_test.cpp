// The office world builder: width, rooms and tiles, doors, wall faces,
// windows, decorations, lights, the walk grid, spots, products and upper
// floors, elevators, the factory and the outdoor rows; bad documents; the
// invariants every built world keeps; equal builds on any thread.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_world.h"
#include "orvane_sales_design_tv/office/office_world_build.h"

#include "testing/build_paths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace orvane_sales_design_tv {
namespace {

// Takes the document as JSON text so that cases can be written as literals. Errors of the builder
// pass through to the caller, which the test of bad documents relies on.
std::unique_ptr<OWorld> owtBuild(const char *json) { return buildWorld(Json::parse(json)); }

// Gives a null Json when the fixture cannot be opened. The upper-floor and demo tests therefore
// assert that they hold an object before they look at details.
Json owtDemoAnswer() {
    QFile f(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(f.readAll().toStdString());
}

// The fixture is a whole answer with "layout" next to "copy"; buildWorld wants the inner layout.
Json owtDemoLayout() { return owtDemoAnswer()["layout"]; }

// n processes of the given key prefix, for an available factory.
Json owtFactory(int n, const char *prefix = "p") {
    // Starting from an explicit array makes n = 0 an empty list and not a null. Keys run from
    // prefix0 to prefix(n - 1), and the prefix decides the machine family.
    Json procs = Json::array();
    for (int i = 0; i < n; ++i)
        procs.push_back(Json{{"key", std::string(prefix) + std::to_string(i)}});
    return Json{{"available", true}, {"processes", procs}};
}

// The key doubles as the name, and all clients share one tier. The builder puts "saas:" before the
// key to name the room, so product "p10" is found as "saas:p10".
Json owtProduct(const std::string &key, int clients, const char *tier = "paid") {
    Json list = Json::array();
    for (int i = 0; i < clients; ++i)
        list.push_back(Json{{"name", "c" + std::to_string(i)}, {"tier", tier}});
    return Json{{"key", key}, {"name", key}, {"clients", list}};
}

// Gives null for an unknown key. When several rooms share a key it finds the last one made, so
// tests of repeated keys look rooms up by tile instead.
ORoom *owtRoom(const OWorld &w, const char *key) { return w.roomByKey(QString::fromLatin1(key)); }

// Without a room it collects spots of the kind from the whole world. The result keeps the order of
// w.spots, which the tests that index into it depend on, and its pointers last only as long as the
// world does.
std::vector<const OSpot *> owtSpots(const OWorld &w, const char *kind, const ORoom *room = nullptr) {
    std::vector<const OSpot *> out;
    for (const OSpot &s : w.spots)
        if (s.kind == QLatin1String(kind) && (!room || s.room == room))
            out.push_back(&s);
    return out;
}

// Works as owtSpots does, for objects. Rooms are compared by address and not by key, since two
// rooms may carry the same key.
std::vector<const OObj *> owtObjs(const OWorld &w, const char *kind, const ORoom *room = nullptr) {
    std::vector<const OObj *> out;
    for (const OObj &o : w.objs)
        if (o.kind == QLatin1String(kind) && (!room || o.room == room))
            out.push_back(&o);
    return out;
}

// Reads a tile's code as an int, to match the int fields of the case tables. The tile must lie
// inside the grid.
int owtType(const OWorld &w, int x, int y) { return w.type[w.idx(x, y)]; }

// ---------------------------------------------------------------------------
// The whole world as plain data, references as indices, for comparing builds.

template <typename T>
std::map<const T *, int> owtIndex(const std::deque<T> &list) {
    // Maps the address of an element to its position, so the third room becomes 2. The map is
    // valid only while the list is left unchanged.
    std::map<const T *, int> m;
    int i = 0;
    for (const T &e : list)
        m[&e] = i++;
    return m;
}

Json owtOpt(const std::optional<QString> &s) { return s ? Json(s->toStdString()) : Json(); }
Json owtOpt(const std::optional<int> &v) { return v ? Json(*v) : Json(); }
// A Json value that is present may itself be null, so an absent one is written as a marker text to
// keep the two apart. The overloads above can use null for absent, because a string or an int is
// never null.
Json owtOpt(const std::optional<Json> &v) { return v ? *v : Json("<none>"); }

// Two builds never share addresses, so the worlds cannot be compared pointer by pointer. Here each
// reference becomes a position in the rooms, objects or spots list, which also makes the order of
// those lists part of the comparison.
Json owtDump(const OWorld &w) {
    const auto rooms = owtIndex(w.rooms);
    const auto objs = owtIndex(w.objs);
    const auto spots = owtIndex(w.spots);
    // A null reference becomes -1. A pointer to something outside the world's own lists makes at()
    // throw, so a stray reference ends the dump instead of passing unseen.
    auto ri = [&](const ORoom *r) { return r ? rooms.at(r) : -1; };
    auto oi = [&](const OObj *o) { return o ? objs.at(o) : -1; };
    auto si = [&](const OSpot *s) { return s ? spots.at(s) : -1; };
    Json d;
    d["W"] = w.W;
    d["H"] = w.H;
    d["type"] = w.type;
    d["solid"] = w.solid;
    d["walk"] = w.walk;
    // All tiles go into one string instead of thousands of Json values. A carpet tile of room 0
    // reads "0carpet#6e2f3a;" and a wall tile "-1;", with the semicolon keeping neighbours apart.
    std::string tiles;
    for (std::size_t i = 0; i < w.room.size(); ++i) {
        tiles += std::to_string(ri(w.room[i]));
        if (w.fkind[i])
            tiles += (w.fkind[i]->first + w.fkind[i]->second).toStdString();
        tiles += ';';
    }
    d["tiles"] = tiles;
    for (const ORoom &r : w.rooms) {
        Json cs = Json::array(), ws = Json::array();
        for (const OSpot *s : r.clientSpots)
            cs.push_back(si(s));
        for (const OSpot *s : r.workSpots)
            ws.push_back(si(s));
        d["rooms"].push_back(Json{r.key.toStdString(), r.x, r.y, r.w, r.h, r.floor.toStdString(),
                                  r.color.toStdString(), r.wall.toStdString(), r.corridor, r.outdoor, r.yard,
                                  r.dark, r.factory, r.floor2, owtOpt(r.product), owtOpt(r.station), r.upper,
                                  owtOpt(r.game), owtOpt(r.accent), r.rowIdx, r.capacity, r.busy,
                                  r.fam.toStdString(), r.light, owtOpt(r.counts), cs, ws, oi(r.machine)});
    }
    for (const auto &[k, r] : w.byKey)
        d["byKey"][k.toStdString()] = ri(r);
    for (const OObj &o : w.objs)
        d["objs"].push_back(Json{o.kind.toStdString(), o.x, o.y, o.sortY, ri(o.room), owtOpt(o.w), owtOpt(o.h),
                                 owtOpt(o.deskImg), owtOpt(o.color), owtOpt(o.plantKind), owtOpt(o.fam), o.phase,
                                 o.frame, o.spin, o.printing, o.occupied, o.floorDecor, o.flip,
                                 o.screen.toStdString(), ri(o.stationRoom)});
    // The owner is reduced to whether one is set, as it has no position in the lists indexed
    // above. The other references of a spot are written as positions.
    for (const OSpot &s : w.spots)
        d["spots"].push_back(Json{s.kind.toStdString(), ri(s.room), s.tx, s.ty, s.x, s.y, s.dir.toStdString(),
                                  oi(s.chair), oi(s.monitor), oi(s.obj), si(s.pair), owtOpt(s.claimedBy),
                                  owtOpt(s.fam), s.owner != nullptr, s.transient, s.direct});
    for (const ODoor &o : w.doors)
        d["doors"].push_back(
            Json{o.kind.toStdString(), o.x, o.y, o.w, o.h, o.sortY, o.tx, o.ty, o.len, o.open, o.wanted});
    for (const OLight &l : w.lights) {
        // A light may refer to an object, a spot or nothing. Spot positions are raised by 100000
        // so that object 5 and spot 5 give different numbers, 5 and 100005; a light that refers to
        // neither keeps -1.
        int ref = -1;
        if (auto *o = std::get_if<OObj *>(&l.ref))
            ref = oi(*o);
        if (auto *s = std::get_if<OSpot *>(&l.ref))
            ref = 100000 + si(*s);
        d["lights"].push_back(
            Json{l.x, l.y, l.radius, l.color.toStdString(), l.kind.toStdString(), ri(l.room), ref, l.glow});
    }
    for (const OWindow &o : w.windows)
        d["windows"].push_back(Json{o.x, o.y, o.w, o.h, ri(o.room), o.south});
    for (const OWallDecor &o : w.wallDecor)
        d["wallDecor"].push_back(Json{o.kind.toStdString(), o.x, o.y, owtOpt(o.ww), owtOpt(o.hh), owtOpt(o.show),
                                      owtOpt(o.color), owtOpt(o.seed), ri(o.room)});
    for (const OObj *p : w.printers)
        d["printers"].push_back(oi(p));
    for (const OElevator &e : w.elevators)
        d["elevators"].push_back(Json{e.x, e.y, e.col, e.row, e.level, e.home, e.door, e.car, e.target, e.dwell,
                                      e.holdUntil, e.moving});
    for (const ORoom *r : w.clientRooms)
        d["clientRooms"].push_back(ri(r));
    for (const ORoom *r : w.saasRooms)
        d["saasRooms"].push_back(ri(r));
    // The hall's extents and its flag come first, and one entry per station is appended to the
    // same array in station order.
    Json fab{w.fab.x0, w.fab.x1, w.fab.annexX0, w.fab.annexX1, w.fab.available};
    for (const OFabStation &s : w.fab.stations)
        fab.push_back(Json{ri(s.room), owtOpt(s.proc), s.tx, s.ty, s.order, s.row, s.col});
    d["fab"] = fab;
    for (const OUpper &u : w.uppers) {
        Json ur = Json::array();
        for (const ORoom *r : u.rooms)
            ur.push_back(ri(r));
        d["uppers"].push_back(Json{u.level, u.cols, u.x0, u.width, u.roomDocs, ur, ri(u.lobby)});
    }
    return d;
}

// ---------------------------------------------------------------------------
// Invariants of every built world

bool owtInside(const OWorld &w, const ORoom *r) {
    // Asks whether the pointer is the address of one of this world's rooms, not whether some room
    // has the same key. A deque is not one block of memory, so the addresses are compared one at a
    // time.
    return std::any_of(w.rooms.begin(), w.rooms.end(), [r](const ORoom &e) { return &e == r; });
}

// Checks what must hold for a freshly built world of any document. A failing ASSERT returns from
// this function only, and the calling test goes on; the trace adds the document's name to the
// messages.
void owtCheckInvariants(const OWorld &w, const std::string &name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(w.H, 72);
    // All five grids hold one entry per tile, 192 * 72 = 13824 for the narrowest world. The sizes
    // are asserted first because the loops below index the grids without checking.
    const std::size_t n = static_cast<std::size_t>(w.W) * 72;
    ASSERT_EQ(w.type.size(), n);
    ASSERT_EQ(w.solid.size(), n);
    ASSERT_EQ(w.walk.size(), n);
    ASSERT_EQ(w.room.size(), n);
    ASSERT_EQ(w.fkind.size(), n);
    // Stops after five mismatched tiles, since one wrong room would otherwise report hundreds.
    int bad = 0;
    for (std::size_t i = 0; i < n && bad < 5; ++i) {
        // A tile has a room and a floor kind exactly when it is floor or ground. Walls, faces and
        // gaps must have neither, so code that finds a room on a tile may count on a floor kind
        // there as well.
        const bool floor = w.type[i] == kOTileFloor || w.type[i] == kOTileGround;
        if (floor != (w.room[i] != nullptr) || floor != w.fkind[i].has_value()) {
            // Tiles are stored row by row: with W 192, entry 1000 is column 40 of row 5.
            ADD_FAILURE() << "tile " << i % w.W << "," << i / w.W << " type " << int(w.type[i]);
            ++bad;
        }
        // The codes run from 1 to 5, so an entry left at 0 fails as well.
        if (w.type[i] < 1 || w.type[i] > 5)
            ADD_FAILURE() << "type code " << int(w.type[i]);
    }
    for (const OSpot &s : w.spots) {
        ASSERT_TRUE(w.inGrid(s.tx, s.ty)) << s.kind.toStdString();
        // A spot is a place to stand, so its tile must be open in the walk grid even when
        // furniture closes the tiles around it. The next check makes sure that the tile belongs to
        // the room the spot names.
        EXPECT_TRUE(w.walk[w.idx(s.tx, s.ty)]) << s.kind.toStdString() << " " << s.tx << "," << s.ty;
        EXPECT_EQ(w.room[w.idx(s.tx, s.ty)], s.room) << s.kind.toStdString() << " " << s.tx << "," << s.ty;
        // Transient and claimed spots belong to a running office; a new world has none.
        EXPECT_FALSE(s.transient);
        EXPECT_FALSE(s.claimedBy.has_value());
        // Pairs must point at each other. A one-sided link would let one partner find the other
        // but not the reverse.
        if (s.pair) {
            EXPECT_EQ(s.pair->pair, &s);
        }
    }
    for (const ODoor &d : w.doors) {
        // The tiles on both sides of the opening can be walked on.
        if (d.kind == QLatin1String("h")) {
            // A horizontal door cuts through two rows, wall and face, so its neighbours are one
            // row above ty and two below. A door at ty 13 opens rows 13 and 14, and rows 12 and 15
            // are tested across its whole length.
            for (int i = 0; i < d.len; ++i) {
                ASSERT_TRUE(w.inGrid(d.tx + i, d.ty - 1) && w.inGrid(d.tx + i, d.ty + 2));
                EXPECT_TRUE(w.walk[w.idx(d.tx + i, d.ty - 1)]) << d.tx << "," << d.ty;
                EXPECT_TRUE(w.walk[w.idx(d.tx + i, d.ty + 2)]) << d.tx << "," << d.ty;
                // Both rows of the opening must belong to the same room, so crossing the door
                // changes the room just once.
                EXPECT_EQ(w.room[w.idx(d.tx + i, d.ty)], w.room[w.idx(d.tx + i, d.ty + 1)]);
                // The walk grid says whether a tile is open, the type whether it is floor at all.
                // Checking both rules out a grid that is open on top of a wall.
                EXPECT_TRUE(oIsWalk(w.type[w.idx(d.tx + i, d.ty - 1)])) << d.tx << "," << d.ty;
                EXPECT_TRUE(oIsWalk(w.type[w.idx(d.tx + i, d.ty + 2)])) << d.tx << "," << d.ty;
            }
        } else {
            // A vertical door is one column wide, so the tiles to test are directly left and right
            // of it.
            ASSERT_TRUE(w.inGrid(d.tx - 1, d.ty) && w.inGrid(d.tx + 1, d.ty));
            EXPECT_TRUE(w.walk[w.idx(d.tx - 1, d.ty)]) << d.tx << "," << d.ty;
            EXPECT_TRUE(w.walk[w.idx(d.tx + 1, d.ty)]) << d.tx << "," << d.ty;
        }
    }
    for (const OObj &o : w.objs) {
        // An object may belong to no room, but a room it names has to be one of this world's.
        EXPECT_TRUE(!o.room || owtInside(w, o.room));
        // Positions are in pixels, 16 to a tile. Drawings may begin up to one tile above or left
        // of the map, and must begin before its right and bottom edges, x 3072 for W 192.
        EXPECT_GE(o.x, -16);
        EXPECT_LT(o.x, 16.0 * w.W);
        EXPECT_GE(o.y, -16);
        EXPECT_LT(o.y, 16.0 * 72);
    }
    for (const OElevator &e : w.elevators)
        EXPECT_TRUE(w.walk[w.idx(e.col, e.row)]) << "elevator " << e.col;
    for (const auto &[key, r] : w.byKey) {
        // Each key must lead to a room of this world that carries that very key and lies inside
        // the map.
        EXPECT_TRUE(owtInside(w, r));
        EXPECT_EQ(r->key, key);
        EXPECT_GE(r->x, 0);
        EXPECT_LE(r->x + r->w, w.W);
        EXPECT_LE(r->y + r->h, 72);
    }
    // The builder caps these counts whatever the document asks for: two upper floors, 18 stations
    // and 11 product rooms on the second floor.
    EXPECT_LE(w.uppers.size(), 2u);
    EXPECT_LE(w.fab.stations.size(), 18u);
    int floor2 = 0;
    // saasRooms also lists the product rooms of upper floors, so only those marked floor2 count
    // towards the limit of 11.
    for (const ORoom *r : w.saasRooms)
        floor2 += r->floor2 ? 1 : 0;
    EXPECT_LE(floor2, 11);
}

// ---------------------------------------------------------------------------

TEST(OfficeWorldBuild, WidthFollowsStationsAndUpperFloors) {
    // The width is 192 for up to 12 stations, 204 for up to 15 and 216 beyond that. An upper floor
    // of K columns is 11 * K + 2 wide and adds 2 for the gap before it, and one closing column
    // follows the last floor. Three columns give 192 + 37 + 1 = 230; the widest world is 216 + 48
    // + 48 + 1 = 313.
    struct Case {
        const char *name;
        Json layout;
        int W, stations;
        bool available;
        std::vector<std::pair<int, int>> uppers;  // (x0, width)
    };
    const Json room = Json{{"kind", "game"}, {"key", "g1"}};
    // Edge cases covered here: "available" must be the boolean true, an unusable factory gets 12
    // placeholder stations, and 40 processes are cut to 18. A level of 3.9 counts as 3, 9 columns
    // become 4, and entries that are not maps are skipped before the limit of two floors is
    // applied.
    const Case cases[] = {
        {"empty", Json::object(), 192, 12, false, {}},
        {"not available", Json{{"factory", {{"available", "yes"}, {"processes", owtFactory(5)["processes"]}}}},
         192, 12, false, {}},
        {"available, no processes", Json{{"factory", {{"available", true}}}}, 192, 12, false, {}},
        {"7 processes", Json{{"factory", owtFactory(7)}}, 192, 7, true, {}},
        {"13 processes", Json{{"factory", owtFactory(13)}}, 204, 13, true, {}},
        {"40 processes", Json{{"factory", owtFactory(40)}}, 216, 18, true, {}},
        {"upper cols 3", Json{{"upper", {{{"level", 3}, {"cols", 3}, {"rooms", {room}}}}}}, 230, 12, false,
         {{194, 35}}},
        {"upper level made whole, cols default",
         Json{{"upper", {{{"level", 3.9}, {"rooms", {room}}}}}}, 192 + 26 + 1, 12, false, {{194, 24}}},
        {"cols clamped", Json{{"upper", {{{"level", 4}, {"cols", 9}, {"rooms", {room}}}}}}, 192 + 48 + 1, 12, false,
         {{194, 46}}},
        {"level 2, 5, no rooms",
         Json{{"upper", {{{"level", 2}, {"rooms", {room}}}, {{"level", 5}, {"rooms", {room}}}}}}, 192, 12, false, {}},
        {"no room documents", Json{{"upper", {{{"level", 3}, {"rooms", {1, "x"}}}}}}, 192, 12, false, {}},
        {"non-maps skipped, third ignored",
         Json{{"upper",
               {7, {{"level", 3}, {"rooms", {room}}}, "x", {{"level", 4}, {"rooms", {room}}},
                {{"level", 3}, {"rooms", {room}}}}}},
         192 + 26 + 26 + 1, 12, false, {{194, 24}, {220, 24}}},
        {"widest", Json{{"factory", owtFactory(18)}, {"upper", {{{"level", 3}, {"cols", 4}, {"rooms", {room}}},
                                                                 {{"level", 4}, {"cols", 4}, {"rooms", {room}}}}}},
         313, 18, true, {{218, 46}, {266, 46}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = buildWorld(c.layout);
        EXPECT_EQ(w->W, c.W);
        EXPECT_EQ(w->H, 72);
        EXPECT_EQ(static_cast<int>(w->fab.stations.size()), c.stations);
        EXPECT_EQ(w->fab.available, c.available);
        // L grows with the stations in steps of 12, which is also the distance between stations:
        // 48 up to 12 of them, 60 from 13 and 72 from 16. With L 48 the hall ends at 177 and the
        // annex runs from 179 to 190.
        const int L = w->W >= 216 && c.stations > 15 ? 72 : c.stations > 12 ? 60 : 48;
        EXPECT_EQ(w->fab.x1, L + 129);
        EXPECT_EQ(w->fab.annexX0, L + 131);
        EXPECT_EQ(w->fab.annexX1, L + 142);
        ASSERT_EQ(w->uppers.size(), c.uppers.size());
        for (std::size_t i = 0; i < c.uppers.size(); ++i) {
            EXPECT_EQ(w->uppers[i].x0, c.uppers[i].first);
            EXPECT_EQ(w->uppers[i].width, c.uppers[i].second);
            // Two columns of gap separate an upper floor from what lies to its left, down to row
            // 50. The outdoor ground starts at row 51 and is not part of the check.
            for (int y = 0; y <= 50; ++y) {
                EXPECT_EQ(owtType(*w, w->uppers[i].x0 - 2, y), kOTileGap);
                EXPECT_EQ(owtType(*w, w->uppers[i].x0 - 1, y), kOTileGap);
            }
        }
        owtCheckInvariants(*w, c.name);
    }
}

TEST(OfficeWorldBuild, GroundFloorTilesRoomsAndFaces) {
    const auto w = owtBuild("{}");
    struct Case {
        int x, y, type;
        const char *room;
    };
    // A horizontal wall is one wall row with face rows under it, as at (0, 0) and (5, 1). An
    // opening turns wall and face into floor: (5, 13) and (5, 14) belong to corridor1, while (8,
    // 13) and (8, 14) beside them stay closed. Columns 78 and 126 are gaps between parts of the
    // building.
    const Case cases[] = {
        {0, 0, kOTileWall, nullptr},   {5, 1, kOTileFace, nullptr},    {5, 2, kOTileFace, nullptr},
        {1, 3, kOTileFloor, "dept:10"}, {12, 5, kOTileWall, nullptr},  {13, 5, kOTileFloor, "dept:12"},
        {5, 13, kOTileFloor, "corridor1"}, {5, 14, kOTileFloor, "corridor1"}, {8, 13, kOTileWall, nullptr},
        {8, 14, kOTileFace, nullptr},  {76, 17, kOTileFloor, "corridor1"}, {78, 10, kOTileGap, nullptr},
        {79, 50, kOTileGap, nullptr},  {126, 0, kOTileGap, nullptr},   {127, 50, kOTileGap, nullptr},
        {60, 45, kOTileFloor, "dept:1"}, {47, 44, kOTileFloor, "clients"}, {2, 50, kOTileFace, nullptr},
        {2, 51, kOTileGround, "outside"}, {100, 58, kOTileGround, "outside"}, {0, 59, kOTileGround, "yard"},
        {1, 60, kOTileGround, "garage"}, {35, 60, kOTileGround, "rollcall"}, {44, 60, kOTileGround, "dock"},
        {9, 44, kOTileFloor, "server"}, {41, 26, kOTileFloor, "hub"}, {85, 13, kOTileFloor, "f2c1"},
        {129, 3, kOTileFloor, "fab"},  {178, 12, kOTileFloor, "fab"}, {178, 11, kOTileFace, nullptr}, {178, 10, kOTileWall, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(owtType(*w, c.x, c.y), c.type);
        const ORoom *r = w->room[w->idx(c.x, c.y)];
        // A table entry without a room name demands that the tile has no room at all.
        if (c.room) {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->key, QLatin1String(c.room));
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
    // The room table, in creation order: 19 ground rooms first.
    const char *order[] = {"dept:10", "dept:12", "dept:8", "dept:3", "dept:2", "lobby", "corridor1",
                           "dept:15", "hub", "cafe", "dining", "corridor2", "server", "cascade",
                           "tivra", "cron", "exit", "clients", "dept:1", "outside", "yard", "garage",
                           "rollcall", "dock", "fab", "fabp:#0"};
    // Compares the first 26 rooms: the ground rooms, five outdoor areas, the hall and the first
    // placeholder station. Creation order matters because the dump writes references as positions
    // in this list.
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(w->rooms[i].key, QLatin1String(order[i])) << i;
    const ORoom *d10 = owtRoom(*w, "dept:10");
    EXPECT_EQ(d10->wall, QLatin1String("#e7dccb"));
    EXPECT_EQ(owtRoom(*w, "corridor1")->wall, QLatin1String("#d9d2c3"));
    EXPECT_TRUE(owtRoom(*w, "corridor2")->corridor);
    EXPECT_TRUE(owtRoom(*w, "cron")->dark);
    EXPECT_FALSE(owtRoom(*w, "exit")->dark);
    ASSERT_EQ(w->clientRooms.size(), 1u);
    EXPECT_EQ(w->clientRooms[0]->key, QLatin1String("clients"));
    // A floor kind is a pair of pattern name and colour, and both must match.
    EXPECT_EQ(w->fkind[w->idx(5, 5)], (OFloorKind{"carpet", "#6e2f3a"}));
    // Outdoor floors by row, the bays and the driveways.
    EXPECT_EQ(w->fkind[w->idx(3, 52)], (OFloorKind{"deck", "#9a7650"}));
    EXPECT_EQ(w->fkind[w->idx(3, 55)], (OFloorKind{"asphalt", "#4b4d55"}));
    EXPECT_EQ(w->fkind[w->idx(43, 57)], (OFloorKind{"pavement", "#c9c3b8"}));
    // Columns 43 and 44 lie on the two sides of a driveway's edge: in row 57 the pavement gives
    // way to asphalt, and it is pavement again at column 124.
    EXPECT_EQ(w->fkind[w->idx(44, 57)], (OFloorKind{"asphalt", "#56585f"}));
    EXPECT_EQ(w->fkind[w->idx(124, 57)], (OFloorKind{"pavement", "#c9c3b8"}));
    EXPECT_EQ(w->fkind[w->idx(11, 59)], (OFloorKind{"asphalt", "#4b4d55"}));
    // Row 59 at this column is still open yard. Two rows further down the same column stands on
    // the concrete of a bay.
    EXPECT_EQ(w->room[w->idx(11, 59)]->key, QLatin1String("yard"));
    EXPECT_EQ(w->fkind[w->idx(11, 61)], (OFloorKind{"concrete", "#9a9890"}));
    EXPECT_TRUE(owtRoom(*w, "garage")->yard);
    EXPECT_FALSE(owtRoom(*w, "outside")->yard);
    EXPECT_EQ(owtRoom(*w, "outside")->wall, QLatin1String("#000"));
}

TEST(OfficeWorldBuild, DoorsInListOrder) {
    // Eight products fill the three places of the top row, the four of the middle row and the
    // first of the bottom row, so all three kinds of product door occur.
    const auto w = owtBuild(R"({"saasProducts":[{"key":"a"},{"key":"b"},{"key":"c"},{"key":"d"},{"key":"e"},
                               {"key":"f"},{"key":"g"},{"key":"h"}]})");
    // 19 ground doors, the client room's, the product lobby's, 3 top + 4 * 2 middle + 1 bottom
    // product doors, then the exit, factory and side doors.
    ASSERT_EQ(w->doors.size(), 19u + 1 + 1 + 3 + 8 + 1 + 11);
    // The door stands at tile (5, 13). Its drawing starts one row lower, at 16 * 14 = 224, and is
    // two tiles wide; it sorts by the last line of that row, 224 + 15 = 239.
    const ODoor &first = w->doors[0];
    EXPECT_EQ(first.kind, QLatin1String("h"));
    EXPECT_EQ(first.x, 80);
    EXPECT_EQ(first.y, 224);
    EXPECT_EQ(first.w, 32);
    EXPECT_EQ(first.h, 32);
    EXPECT_EQ(first.sortY, 239);
    EXPECT_EQ(first.len, 2);
    const ODoor &client = w->doors[19];
    EXPECT_EQ(client.tx, 47);
    EXPECT_EQ(client.ty, 37);
    EXPECT_EQ(client.len, 2);
    EXPECT_EQ(w->doors[20].tx, 85);
    // Product "a" (92, 3, top), "d" (81, 20, middle: two doors), "h" (81, 39, bottom).
    EXPECT_EQ(w->doors[21].tx, 96);
    EXPECT_EQ(w->doors[21].ty, 13);
    // Product doors sit four tiles in from the room's left edge, 81 + 4 = 85. A middle room covers
    // rows 20 to 31, so it has one door at row 18 to the corridor above and one at row 32 to the
    // corridor below, listed one after the other.
    EXPECT_EQ(w->doors[24].tx, 85);
    EXPECT_EQ(w->doors[24].ty, 18);
    EXPECT_EQ(w->doors[25].ty, 32);
    EXPECT_EQ(w->doors[32].tx, 85);
    EXPECT_EQ(w->doors[32].ty, 37);
    // Index 33 follows from the list order: 19 + 1 + 1 + 3 + 8 + 1 doors come before the exit. A
    // new door earlier in the list shifts this and the indices below.
    const ODoor &exit = w->doors[33];
    EXPECT_EQ(exit.tx, 34);
    EXPECT_EQ(exit.ty, 49);
    EXPECT_EQ(exit.len, 3);
    EXPECT_EQ(w->doors[35].tx, 151);  // the hall's door, centred: floor(49 / 2) + 127
    EXPECT_EQ(w->doors[35].len, 4);
    const ODoor &v = w->doors[36];
    EXPECT_EQ(v.kind, QLatin1String("v"));
    EXPECT_EQ(v.tx, 178);
    EXPECT_EQ(v.ty, 12);
    // A vertical door is drawn from its own tile, 16 * 12 = 192 down, and sorts by 192 + 14 = 206.
    EXPECT_EQ(v.x, 16 * 178);
    EXPECT_EQ(v.y, 192);
    EXPECT_EQ(v.w, 16);
    EXPECT_EQ(v.sortY, 206);
    EXPECT_EQ(w->doors.back().tx, 25);
    // The tiles of a vertical door are given to one of the rooms it joins, so they have a room
    // like any other floor.
    EXPECT_EQ(w->room[w->idx(178, 41)]->key, QLatin1String("fab"));
    EXPECT_EQ(w->room[w->idx(185, 23)]->key, QLatin1String("fabentry"));
    for (const ODoor &d : w->doors) {
        // Doors start shut, with nothing asking them to open.
        EXPECT_EQ(d.open, 0);
        EXPECT_EQ(d.wanted, 0);
    }
}

TEST(OfficeWorldBuild, WindowsOfBothFacades) {
    const auto w = owtBuild("{}");
    std::vector<int> top, south;
    // Windows are drawn two pixels into their column, so (x - 2) / 16 gives the column back: x 34
    // is column 2.
    for (const OWindow &o : w->windows) {
        EXPECT_EQ(o.w, 28);
        (o.south ? south : top).push_back(static_cast<int>((o.x - 2) / 16));
        if (!o.south) {
            EXPECT_EQ(o.y, 9);
            EXPECT_EQ(o.h, 30);
            // A top window belongs to the room whose floor begins in row 3 below it, and this
            // looks the room up from the window's own column.
            EXPECT_EQ(o.room, w->room[w->idx(static_cast<int>((o.x - 2) / 16), 3)]);
        } else {
            // 802 is 16 * 50 + 2, just inside the face row at the south edge of the building.
            EXPECT_EQ(o.y, 802);
            EXPECT_EQ(o.h, 10);
        }
    }
    // dept:10 (x 1, w 11): columns 2, 6, 10 but not 10 + ... past the room's end.
    EXPECT_EQ(std::count(top.begin(), top.end(), 2), 1);
    EXPECT_EQ(std::count(top.begin(), top.end(), 6), 1);
    EXPECT_EQ(std::count(top.begin(), top.end(), 10), 1);
    EXPECT_EQ(std::count(top.begin(), top.end(), 3), 0);
    EXPECT_EQ(std::count(top.begin(), top.end(), 70), 0);  // the lobby's elevator wall
    EXPECT_EQ(std::count(top.begin(), top.end(), 82), 0);  // the product lobby's
    EXPECT_EQ(std::count(top.begin(), top.end(), 130), 1); // the hall
    for (int c : south) {
        // South windows stand in every third column from 1 on. Columns 33 to 37 stay free, which
        // covers the exit door at 34 to 36 and one column on each side.
        EXPECT_EQ(c % 3, 1);
        EXPECT_FALSE(c >= 33 && c <= 37);
        EXPECT_EQ(owtType(*w, c, 50), kOTileFace);
    }
    EXPECT_EQ(std::count(south.begin(), south.end(), 1), 1);
    // Columns 79 and 34 both leave remainder 1 when divided by 3, so the regular step would put
    // windows there. These lines show that the gap and the exit are really skipped.
    EXPECT_EQ(std::count(south.begin(), south.end(), 79), 0);  // the gap
    EXPECT_EQ(std::count(south.begin(), south.end(), 34), 0);
}

// A horizontal door in the wall of rows 13 and 14, as hDoor makes it.
void owtHDoor(OWorld &w, double x, double width) {
    // Fills only the fields shown and leaves the tile fields at their defaults, so such a door
    // serves to test the placing of decorations and nothing else.
    ODoor &d = w.doors.emplace_back();
    d.kind = QStringLiteral("h");
    d.x = x;
    d.y = 224;
    d.w = width;
}

// Drives the builder's steps directly on an empty world. The doors have to be in the world before
// placeWallDecor runs, as it compares the decorations with them.
TEST(OfficeWorldBuild, WallDecorationsStepAsideFromHorizontalDoors) {
    // Worked cases: 190 + 16 clears the door at 160 (156..196 with the margin); 150 goes -16 to 134.
    {
        OWorld w;
        w.W = 40;
        OWorldBuild b(w);
        owtHDoor(w, 160, 32);
        b.wall("clock", 190, 218);
        // Moving 150 to the right would give 166, which is over the door itself, so the clock goes
        // to the left. For 190 the move to the right ends at 206, beyond the margin at 196.
        b.wall("clock", 150, 218);
        b.wall("clock", 150, 100);  // well above the door
        b.placeWallDecor();
        ASSERT_EQ(w.wallDecor.size(), 3u);
        EXPECT_EQ(w.wallDecor[0].x, 206);
        EXPECT_EQ(w.wallDecor[1].x, 134);
        EXPECT_EQ(w.wallDecor[2].x, 150);
    }
    {
        // Doors on every side: the decoration is removed.
        OWorld w;
        w.W = 40;
        OWorldBuild b(w);
        // The door covers 64 to 224. From 120, moves of 16 or 32 to either side end between 88 and
        // 152 and are still over it, so the poster is dropped and not pushed further along the
        // wall.
        owtHDoor(w, 64, 160);
        b.wall("poster", 120, 218);
        b.placeWallDecor();
        EXPECT_TRUE(w.wallDecor.empty());
    }
    // In the built world: the corridor poster over the dept:8 door moves to the right by 32.
    const auto w = owtBuild("{}");
    // Finds the poster by its seed, because its position is the value under test.
    const auto it = std::find_if(w->wallDecor.begin(), w->wallDecor.end(),
                                 [](const OWallDecor &d) { return d.seed == QStringLiteral("c132"); });
    ASSERT_NE(it, w->wallDecor.end());
    // The poster's column is 32, so it starts at 16 * 32 + 2 = 514 and ends up at 546.
    EXPECT_EQ(it->x, 16 * 32 + 2 + 32);
}

TEST(OfficeWorldBuild, CeilingAndCorridorLights) {
    const auto w = owtBuild("{}");
    const ORoom *d12 = owtRoom(*w, "dept:12");  // 9 x 10: round(1.5) = 2 by 2
    std::vector<const OLight *> mine;
    for (const OLight &l : w->lights)
        if (l.room == d12 && l.kind == QLatin1String("ceiling"))
            mine.push_back(&l);
    ASSERT_EQ(mine.size(), 4u);
    // Each light hangs in the middle of an equal share of the room. Half of the first 4.5 tiles
    // plus the room's x 13 is 15.25 tiles, or 244 pixels; the rows come out at 88 and 168.
    EXPECT_EQ(mine[0]->x, 16 * (0.5 * 9 / 2 + 13));
    EXPECT_EQ(mine[0]->y, 16 * (0.5 * 10 / 2 + 3));
    EXPECT_EQ(mine[1]->x, mine[0]->x);  // j is the inner loop
    EXPECT_EQ(mine[1]->y, 16 * (1.5 * 10 / 2 + 3));
    EXPECT_EQ(mine[0]->radius, 58);
    EXPECT_EQ(mine[0]->color, QLatin1String("#ffe2b0"));
    for (const OLight &l : w->lights) {
        if (l.room == owtRoom(*w, "server") && l.kind == QLatin1String("ceiling")) {
            EXPECT_EQ(l.color, QLatin1String("#9ab8ff"));
        }
        // Street lights have no room, so the null test lets them pass. A light of any kind in an
        // outdoor area or in the product floor's corridor is an error.
        if (l.room && (l.room->outdoor || l.room->key == QLatin1String("f2c1")))
            ADD_FAILURE() << "no ceiling light in " << l.room->key.toStdString();
    }
    int corridor1 = 0, hall = 0;
    for (const OLight &l : w->lights) {
        if (l.room == owtRoom(*w, "corridor1")) {
            ++corridor1;
            EXPECT_EQ(l.y, 16 * 16.5);
            EXPECT_EQ(l.radius, 44);
            EXPECT_EQ(l.color, QLatin1String("#fff0d0"));
        }
        // The hall has three rows of five lights, ten columns apart.
        if (l.room == owtRoom(*w, "fab")) {
            ++hall;
            EXPECT_EQ(l.color, QLatin1String("#e8f2ff"));
        }
    }
    EXPECT_EQ(corridor1, 9);  // c = 4, 12 ... 68
    EXPECT_EQ(hall, 5 * 3);   // c = 133 ... 173 below 177
    // The first lights are the monitor light of the first desk, which refers to its monitor.
    const OLight &first = w->lights.front();
    EXPECT_EQ(first.kind, QLatin1String("monitor"));
    // The kind of reference is asserted before std::get, which would throw if the light held
    // something else.
    ASSERT_TRUE(std::holds_alternative<OObj *>(first.ref));
    EXPECT_EQ(std::get<OObj *>(first.ref)->kind, QLatin1String("monitor"));
    // The light sits at x 96, the same x as the spot of the chair at this desk.
    EXPECT_EQ(first.x, 16 * 5 + 16);
    EXPECT_EQ(first.y, 16 * 6 - 4);
}

TEST(OfficeWorldBuild, WalkGridRoadAndIslands) {
    const auto w = owtBuild("{}");
    auto walk = [&](int x, int y) { return w->walk[w->idx(x, y)] != 0; };
    // Rows 53 to 56 are the road. It can be crossed in columns 34 to 36, straight below the exit
    // door, and is closed everywhere else that is sampled.
    for (int y = 53; y <= 56; ++y) {
        EXPECT_FALSE(walk(33, y));
        EXPECT_TRUE(walk(34, y));
        EXPECT_TRUE(walk(36, y));
        EXPECT_FALSE(walk(37, y));
        EXPECT_FALSE(walk(150, y));
    }
    // Column 35 must be closed in every row below the road except 63, where either state is
    // accepted because of the booth nearby.
    for (int y = 57; y <= 71; ++y)
        EXPECT_FALSE(walk(35, y) && y != 63) << y;
    EXPECT_TRUE(walk(36, 63));  // a booth spot: an island in the yard
    EXPECT_FALSE(walk(36, 64));
    EXPECT_TRUE(walk(3, 51));
    EXPECT_FALSE(walk(44, 51));  // the ashtray
    EXPECT_TRUE(walk(44, 52));   // terrace spot
    EXPECT_FALSE(walk(5, 6));    // a desk
    // Furniture closes its tile, but the chair's tile stays open because a spot lies on it.
    // Without that nobody could reach the desk.
    EXPECT_TRUE(walk(5, 7));     // its chair's spot
    EXPECT_FALSE(walk(0, 0));
    EXPECT_FALSE(walk(78, 20));
}

// The "v3" flag swaps the furniture of the lobby: the two standing spots give way to two sofas
// with eight seats. Both variants are built so that each can be checked for not having the other's
// items.
TEST(OfficeWorldBuild, GroundFloorSpotsAndFurniture) {
    const auto plain = owtBuild("{}");
    const auto v3 = owtBuild(R"({"v3": true})");
    const ORoom *lobby = owtRoom(*plain, "lobby");
    EXPECT_EQ(owtSpots(*plain, "lobby", lobby).size(), 2u);
    EXPECT_EQ(owtObjs(*plain, "sofa", lobby).size(), 0u);
    EXPECT_EQ(owtSpots(*plain, "recepsofa").size(), 0u);
    const ORoom *vlobby = owtRoom(*v3, "lobby");
    EXPECT_EQ(owtSpots(*v3, "lobby", vlobby).size(), 0u);
    const auto sofas = owtSpots(*v3, "recepsofa");
    ASSERT_EQ(sofas.size(), 8u);
    EXPECT_EQ(sofas[0]->x, 16 * 73 + 8);
    EXPECT_EQ(sofas[0]->y, 16 * 7 + 3);
    EXPECT_EQ(owtObjs(*v3, "sofa", vlobby).size(), 2u);
    // Only the boolean true switches the flag on. The text "true" builds the same number of spots
    // as a document without it.
    EXPECT_EQ(owtBuild(R"({"v3": "true"})")->spots.size(), plain->spots.size());

    const OWorld &w = *plain;
    const auto chairs = owtObjs(w, "chair");
    ASSERT_GE(chairs.size(), 9u);
    // Chairs turn by three of eight steps from one to the next, (3 * i) & 7: the fourth gives 9 &
    // 7 = 1. The sequence returns to 0 at the ninth chair, which is why nine are checked.
    const double frames[] = {0, 3, 6, 1, 4, 7, 2, 5, 0};
    for (std::size_t i = 0; i < std::size(frames); ++i)
        EXPECT_EQ(chairs[i]->frame, frames[i]) << i;
    // The first desk is the dark one and its chair has a colour of its own. A chair without a
    // colour leaves the optional empty.
    EXPECT_EQ(chairs[0]->color, QStringLiteral("#2b2028"));
    EXPECT_FALSE(chairs[1]->color.has_value());
    const auto desks = owtObjs(w, "desk");
    EXPECT_EQ(desks[0]->deskImg, QStringLiteral("deskDark"));
    EXPECT_EQ(desks[1]->deskImg, QStringLiteral("desk"));
    const auto deskSpots = owtSpots(w, "desk");
    // The spot links the chair and the monitor made with the same desk, so whoever sits there can
    // find both.
    EXPECT_EQ(deskSpots[0]->chair, chairs[0]);
    EXPECT_EQ(deskSpots[0]->monitor->kind, QLatin1String("monitor"));
    EXPECT_EQ(deskSpots[0]->tx, 5);
    EXPECT_EQ(deskSpots[0]->ty, 7);
    EXPECT_EQ(deskSpots[0]->x, 96);
    EXPECT_EQ(deskSpots[0]->y, 122);
    EXPECT_EQ(deskSpots[0]->dir, QLatin1String("up"));
    EXPECT_EQ(owtSpots(w, "desk", owtRoom(w, "dept:8")).size(), 10u);
    EXPECT_EQ(owtSpots(w, "desk", owtRoom(w, "dept:15")).size(), 12u);
    EXPECT_EQ(owtSpots(w, "bench", owtRoom(w, "dept:1")).size(), 12u);
    EXPECT_EQ(owtSpots(w, "bench", owtRoom(w, "dept:2")).size(), 5u);
    EXPECT_EQ(owtSpots(w, "dining").size(), 32u);
    EXPECT_EQ(owtSpots(w, "meeting").size(), 10u);
    EXPECT_EQ(owtSpots(w, "cafe_sit").size(), 8u);
    EXPECT_EQ(owtSpots(w, "coffee").size(), 4u);
    EXPECT_EQ(owtSpots(w, "sofa").size(), 6u);

    const auto talk = owtSpots(w, "talk");
    ASSERT_EQ(talk.size(), 10u);
    // Talk spots are made in twos, one after the other, facing each other; the loop therefore
    // steps by two.
    for (std::size_t i = 0; i < talk.size(); i += 2) {
        EXPECT_EQ(talk[i]->pair, talk[i + 1]);
        EXPECT_EQ(talk[i + 1]->pair, talk[i]);
        EXPECT_EQ(talk[i]->dir, QLatin1String("right"));
        EXPECT_EQ(talk[i + 1]->dir, QLatin1String("left"));
        EXPECT_EQ(talk[i]->room, owtRoom(w, "hub"));
    }
    ASSERT_EQ(w.printers.size(), 3u);
    const char *printerRooms[] = {"dept:8", "dept:15", "hub"};
    for (int i = 0; i < 3; ++i) {
        // The printers list keeps the order in which the rooms were furnished. Each printer has
        // one spot, which points back at that same object.
        EXPECT_EQ(w.printers[i]->room, owtRoom(w, printerRooms[i]));
        const auto ps = owtSpots(w, "printer", owtRoom(w, printerRooms[i]));
        ASSERT_EQ(ps.size(), 1u);
        EXPECT_EQ(ps[0]->obj, w.printers[i]);
    }
    // Stroll spots belong to the corridor whose rows hold them.
    EXPECT_EQ(owtSpots(w, "stroll", owtRoom(w, "corridor1")).size(), 3u);
    EXPECT_EQ(owtSpots(w, "stroll", owtRoom(w, "corridor2")).size(), 3u);
    // The client room: a table of five over two rows and two desks.
    const auto table = owtObjs(w, "meetingTable");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0]->x, 16 * 46);
    // Five tiles of 16 pixels make 80.
    EXPECT_EQ(table[0]->w, 80);
    EXPECT_EQ(owtSpots(w, "desk", owtRoom(w, "clients")).size(), 2u);
    EXPECT_EQ(owtSpots(w, "desk", owtRoom(w, "clients"))[1]->tx, 55);
    // Plants: phase (7x + 3y) mod 4.
    const auto plants = owtObjs(w, "plant", owtRoom(w, "dept:10"));
    ASSERT_EQ(plants.size(), 2u);
    // The plant stands at tile (10, 6): 7 * 10 + 3 * 6 = 88, and 88 mod 4 = 0. Its drawing starts
    // 12 pixels above the tile, while it sorts by a line near the tile's bottom, so people walking
    // behind it are covered.
    EXPECT_EQ(plants[0]->phase, (70 + 18) % 4);
    EXPECT_EQ(plants[0]->plantKind, QStringLiteral("tall"));
    EXPECT_EQ(plants[0]->y, 16 * 6 - 12);
    EXPECT_EQ(plants[0]->sortY, 16 * 6 + 13);
    // Elevators of the ground floor.
    ASSERT_GE(w.elevators.size(), 4u);
    EXPECT_EQ(w.elevators[0].col, 70);
    EXPECT_EQ(w.elevators[0].x, 1118);
    EXPECT_EQ(w.elevators[0].car, 3);
    // This car stands at 7 although its home is 3. Car and target agree, so no trip is under way
    // in a new world.
    EXPECT_EQ(w.elevators[1].car, 7);
    EXPECT_EQ(w.elevators[1].target, 7);
    EXPECT_EQ(w.elevators[1].home, 3);
    EXPECT_EQ(w.elevators[2].col, 82);
    EXPECT_EQ(w.elevators[2].level, 2);
    // 1382 is 16 * 80 + 102, the same offset from the start of the floor that the second elevator
    // of an upper floor has.
    EXPECT_EQ(w.elevators[3].x, 1382);
    EXPECT_EQ(w.elevators[3].car, 6);
    for (const OElevator &e : w.elevators) {
        EXPECT_EQ(e.y, 16);
        EXPECT_EQ(e.row, 3);
        EXPECT_EQ(e.door, 0);
        EXPECT_EQ(e.moving, 0);
    }
}

TEST(OfficeWorldBuild, ProductRoomsAndClients) {
    Json products = Json::array();
    // The counts are picked to reach the limits: seven clients are one more than a top room seats,
    // and none leaves a room without desks.
    for (int i = 0; i < 12; ++i)
        products.push_back(owtProduct("p" + std::to_string(i), i == 0 ? 7 : i == 1 ? 0 : 2));
    products[4] = owtProduct("p4", 12);  // a middle-row room, 12 high: 9 places
    Json tiers = Json::array();
    // Six tiers, one of them unknown, fill the six seats. The entry without a tier comes seventh
    // and so gets no seat.
    for (const char *t : {"paid", "trial", "free", "pending", "overdue", "gold"})
        tiers.push_back(Json{{"tier", t}});
    tiers.push_back(Json{{"name", "no tier"}});
    products[2]["clients"] = tiers;
    const auto w = buildWorld(Json{{"saasProducts", products}});
    // The top row holds three rooms, the middle and bottom rows four each. The twelfth product is
    // dropped without an error.
    ASSERT_EQ(w->saasRooms.size(), 11u);
    EXPECT_EQ(w->roomByKey(QStringLiteral("saas:p11")), nullptr);
    const ORoom *last = w->saasRooms[10];
    EXPECT_EQ(last->key, QLatin1String("saas:p10"));
    EXPECT_EQ(last->x, 114);
    EXPECT_EQ(last->y, 39);
    EXPECT_EQ(last->rowIdx, 2);
    EXPECT_EQ(w->saasRooms[0]->x, 92);
    EXPECT_EQ(w->saasRooms[0]->color, QLatin1String("#2f5a6e"));
    // The ninth room has the colour of the first, so the list of colours starts again after at
    // most eight.
    EXPECT_EQ(w->saasRooms[8]->color, QLatin1String("#2f5a6e"));
    EXPECT_EQ(w->saasRooms[3]->x, 81);
    EXPECT_EQ(w->saasRooms[3]->h, 12);
    EXPECT_TRUE(w->saasRooms[3]->floor2);
    EXPECT_EQ(w->saasRooms[3]->wall, QLatin1String("#e0eef2"));
    EXPECT_EQ((*w->saasRooms[0]->product)["key"], "p0");

    const ORoom *seven = w->saasRooms[0];
    EXPECT_EQ(seven->capacity, 6);
    // A room seats no more clients than its capacity, so the seventh has no spot, no desk and no
    // light.
    ASSERT_EQ(seven->clientSpots.size(), 6u);
    EXPECT_EQ(owtObjs(*w, "clientDesk", seven).size(), 6u);
    const OSpot *c4 = seven->clientSpots[4];  // second row, second column
    EXPECT_EQ(c4->tx, 92 + 3);
    EXPECT_EQ(c4->ty, 3 + 5 + 1);
    // Client chairs take the same three-of-eight turn as office chairs, counted within the room:
    // 12 & 7 = 4.
    EXPECT_EQ(c4->chair->frame, (3 * 4) & 7);
    EXPECT_EQ(c4->chair->color, QStringLiteral("#3a7bd5"));
    int seats = 0;
    for (const OLight &l : w->lights)
        if (l.kind == QLatin1String("seat") && std::get<OSpot *>(l.ref)->room == seven) {
            ++seats;
            EXPECT_EQ(l.color, QLatin1String("#7dffb0"));
        }
    EXPECT_EQ(seats, 6);
    const auto sevenPlants = owtObjs(*w, "plant", seven);
    EXPECT_EQ(sevenPlants.size(), 1u);

    const ORoom *none = w->saasRooms[1];
    EXPECT_TRUE(none->clientSpots.empty());
    const auto nonePlants = owtObjs(*w, "plant", none);
    // An empty product room gets a second, tall plant where the desks would have been.
    ASSERT_EQ(nonePlants.size(), 2u);
    EXPECT_EQ(nonePlants[1]->plantKind, QStringLiteral("tall"));
    EXPECT_EQ(nonePlants[1]->x, 16 * (none->x + 3));

    const ORoom *tiered = w->saasRooms[2];
    ASSERT_EQ(tiered->clientSpots.size(), 6u);
    // The colour of the chair shows the client's tier. The unknown "gold" falls back to the grey
    // that "free" has.
    const char *colours[] = {"#3a7bd5", "#f2c14e", "#9aa3b0", "#b06cff", "#d64545", "#9aa3b0"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tiered->clientSpots[i]->chair->color, QString::fromLatin1(colours[i])) << i;

    // Middle rooms are 12 high and fit a third row of three, so 9 of the 12 clients are seated.
    EXPECT_EQ(w->saasRooms[4]->capacity, 9);
    EXPECT_EQ(w->saasRooms[4]->clientSpots.size(), 9u);
    // Signs above the rooms: top row narrow and shifted, others with a screen beside.
    int signs = 0, screens = 0;
    for (const OWallDecor &d : w->wallDecor) {
        if (d.kind == QLatin1String("sign") && d.room == seven) {
            ++signs;
            EXPECT_EQ(d.y, 20);
            EXPECT_EQ(d.ww, 30);
            EXPECT_EQ(d.color, seven->color);
        }
        if (d.kind == QLatin1String("screen") && d.show == QStringLiteral("saasp")) {
            ++screens;
            // Made over the door to the corridor above, each moves 16 px to the right.
            EXPECT_EQ(d.x, 16 * (d.room->x + 6) + 16);
            EXPECT_EQ(d.y, d.room->rowIdx == 1 ? 292 : 596);
        }
    }
    EXPECT_EQ(signs, 1);
    // The four middle and four bottom rooms have a screen; the three top rooms have only their
    // narrow sign.
    EXPECT_EQ(screens, 8);
    owtCheckInvariants(*w, "products");
}

TEST(OfficeWorldBuild, UpperFloorsMergeProductsAndHoldGames) {
    const Json layout = owtDemoLayout();
    ASSERT_TRUE(layout.is_object());
    const auto w = buildWorld(layout);
    ASSERT_EQ(w->uppers.size(), 2u);
    const OUpper &u3 = w->uppers[0];
    EXPECT_EQ(u3.level, 3);
    EXPECT_EQ(u3.cols, 3);
    // The floor starts two columns after a ground part 204 wide. Together with the second floor of
    // two columns this gives 204 + 37 + 26 + 1 = 268.
    EXPECT_EQ(u3.x0, 206);
    EXPECT_EQ(u3.width, 35);
    EXPECT_EQ(w->W, 268);
    EXPECT_EQ(u3.lobby->key, QLatin1String("f3lobby"));
    EXPECT_EQ(u3.lobby->x, 207);
    EXPECT_EQ(u3.lobby->upper, 3);
    EXPECT_EQ(owtRoom(*w, "f3c1")->w, 32);
    EXPECT_EQ(owtRoom(*w, "f3c2")->y, 34);
    ASSERT_EQ(u3.rooms.size(), 3u);
    const ORoom *racer = u3.rooms[0];
    EXPECT_EQ(racer->key, QLatin1String("game:racer"));
    // The lobby takes the first place of the top row at 207 and rooms follow 11 columns apart, at
    // 218 and 229. With three columns that row is then full, so the third room opens the middle
    // row at 207 again.
    EXPECT_EQ(racer->x, 218);
    EXPECT_EQ(racer->y, 3);
    EXPECT_TRUE(racer->game.has_value());
    EXPECT_FALSE(racer->product.has_value());
    EXPECT_EQ(racer->accent, QStringLiteral("#ff5a8a"));
    // The room's own colour is the accent mixed with a dark tone, which keeps the floor calmer
    // than the arcade machines.
    EXPECT_EQ(racer->color, mix(QStringLiteral("#ff5a8a"), QStringLiteral("#2f3442"), 0.55));
    EXPECT_EQ(racer->wall, QLatin1String("#e9e4f2"));
    const auto arcades = owtObjs(*w, "arcade", racer);
    ASSERT_EQ(arcades.size(), 3u);
    EXPECT_EQ(arcades[0]->color, QStringLiteral("#ff5a8a"));
    EXPECT_EQ(owtSpots(*w, "arcade", racer).size(), 3u);
    const ORoom *puzzle = u3.rooms[1];
    // Here accent and room colour start from different values, unlike the racer room, where both
    // come from the same one.
    EXPECT_EQ(puzzle->accent, QStringLiteral("#57b8ff"));
    EXPECT_EQ(puzzle->color, mix(QStringLiteral("#4a5a6e"), QStringLiteral("#2f3442"), 0.55));
    EXPECT_EQ(puzzle->x, 229);
    const ORoom *merged = u3.rooms[2];
    EXPECT_EQ(merged->rowIdx, 1);
    EXPECT_EQ(merged->x, 207);
    EXPECT_EQ(merged->y, 20);
    // The matching product's key, name, icon and clients win.
    EXPECT_EQ((*merged->product)["name"], "Tickets");
    EXPECT_EQ((*merged->product)["clients"].size(), 3u);
    EXPECT_EQ(merged->clientSpots.size(), 3u);
    // byKey holds the last room of a key; rooms keeps both.
    EXPECT_EQ(w->roomByKey(QStringLiteral("saas:tickets")), merged);
    // The product has a room on the second floor and another upstairs, and both stay in rooms
    // although the key leads to just one.
    EXPECT_EQ(std::count_if(w->rooms.begin(), w->rooms.end(),
                            [](const ORoom &r) { return r.key == QLatin1String("saas:tickets"); }),
              2);
    const OUpper &u4 = w->uppers[1];
    EXPECT_EQ(u4.x0, 243);
    const ORoom *atlas = u4.rooms[0];
    EXPECT_EQ((*atlas->product)["key"], "atlas");
    EXPECT_EQ((*atlas->product)["name"], "Atlas");
    EXPECT_TRUE((*atlas->product)["clients"].empty());
    // saasRooms: the five floor-2 rooms, then the upper product rooms.
    ASSERT_EQ(w->saasRooms.size(), 7u);
    EXPECT_EQ(w->saasRooms[5], merged);
    EXPECT_EQ(w->saasRooms[6], atlas);
    // Elevators: two per floor, the upper floors' at their own level.
    ASSERT_EQ(w->elevators.size(), 8u);
    EXPECT_EQ(w->elevators[4].col, 208);
    EXPECT_EQ(w->elevators[4].x, 16 * 206 + 30);
    EXPECT_EQ(w->elevators[5].col, 213);
    EXPECT_EQ(w->elevators[5].x, 16 * 206 + 102);
    for (int i = 4; i < 6; ++i) {
        // The elevators of an upper floor serve it from the start: level, home and car are all 3.
        EXPECT_EQ(w->elevators[i].level, 3);
        EXPECT_EQ(w->elevators[i].home, 3);
        EXPECT_EQ(w->elevators[i].car, 3);
    }
    EXPECT_EQ(w->elevators[7].level, 4);
    // The upper lobby's sofa takes the floor's colour.
    EXPECT_EQ(owtObjs(*w, "sofa", u3.lobby)[0]->color, QStringLiteral("#8a5cd6"));
    EXPECT_EQ(owtObjs(*w, "sofa", u4.lobby)[0]->color, QStringLiteral("#3f8f4a"));
    // Corridor lights of the upper floors.
    int c1 = 0;
    for (const OLight &l : w->lights)
        c1 += l.room == owtRoom(*w, "f3c1") ? 1 : 0;
    EXPECT_EQ(c1, 4);  // c = 210, 218, 226, 234 below 239
    // Top-facade windows skip the upper lobby's elevator wall, which leaves it none.
    EXPECT_EQ(std::count_if(w->windows.begin(), w->windows.end(),
                            [&](const OWindow &o) { return !o.south && o.room == u3.lobby; }),
              0);
    EXPECT_GT(std::count_if(w->windows.begin(), w->windows.end(),
                            [&](const OWindow &o) { return !o.south && o.room == racer; }),
              0);

    // K = 2 keeps five room documents.
    Json six = Json::array();
    // K columns in three rows, less the place of the lobby, leave 3 * K - 1 rooms. For K = 2 that
    // is five, so the sixth document is dropped and its key is unknown afterwards.
    for (int i = 0; i < 6; ++i)
        six.push_back(Json{{"kind", "game"}, {"key", "g" + std::to_string(i)}});
    const auto w2 = buildWorld(Json{{"upper", {{{"level", 4}, {"rooms", six}}}}});
    EXPECT_EQ(w2->uppers[0].roomDocs.size(), 5u);
    EXPECT_EQ(w2->uppers[0].rooms.size(), 5u);
    EXPECT_EQ(w2->roomByKey(QStringLiteral("g5")), nullptr);
    owtCheckInvariants(*w2, "five games");
}

TEST(OfficeWorldBuild, UpperRoomKeysThatRepeatFixedRoomsLeaveThoseRoomsAlone) {
    // Room documents may carry any key, and two floors may give the same level. The
    // last room of a key is the one byKey holds, but doors, furniture and lights of the
    // fixed rooms stay with the rooms they were made for.
    const auto w = owtBuild(R"({"upper": [
        {"level": 3, "rooms": [{"kind": "game", "key": "hub"}, {"kind": "game", "key": "corridor1"},
                               {"kind": "game", "key": "outside"}, {"kind": "game", "key": "fab"}]},
        {"level": 3, "rooms": [{"kind": "game", "key": "f3c1"}, {"key": "saas:x", "name": "X"}]}]})");
    ASSERT_EQ(w->uppers.size(), 2u);
    // The room is taken from a tile in the middle of the hub, because its key now leads to the
    // game room.
    const ORoom *hub = w->room[w->idx(30, 25)];
    EXPECT_EQ(hub->key, QLatin1String("hub"));
    EXPECT_EQ(hub->upper, 0);
    EXPECT_NE(w->roomByKey(QStringLiteral("hub")), hub);
    EXPECT_EQ(owtSpots(*w, "talk", hub).size(), 10u);
    EXPECT_EQ(owtSpots(*w, "stroll", w->room[w->idx(20, 16)]).size(), 3u);
    EXPECT_EQ(w->room[w->idx(5, 13)], w->room[w->idx(5, 16)]) << "the door belongs to its corridor";
    // Each upper floor's doors open onto its own corridor.
    for (const OUpper &u : w->uppers) {
        // Both floors give level 3 and so both name their corridor "f3c1", as does one of the
        // games. Taking the corridor from a tile of each floor is the way to tell them apart.
        const ORoom *c1 = w->room[w->idx(u.x0 + 2, 16)];
        EXPECT_EQ(w->room[w->idx(u.x0 + 5, 13)], c1);
        int lights = 0;
        for (const OLight &l : w->lights)
            lights += l.room == c1 ? 1 : 0;
        EXPECT_EQ(lights, 3) << u.x0;  // c = x0 + 4, + 12, + 20 below x0 + 22
    }
    const ORoom *hall = w->room[w->idx(140, 16)];
    int hallLights = 0;
    for (const OLight &l : w->lights)
        hallLights += l.room == hall ? 1 : 0;
    // The same five columns of three lights as in a world without repeated keys.
    EXPECT_EQ(hallLights, 15);
    owtCheckInvariants(*w, "repeated keys");
}

// Stations run left to right in the first row, right to left in the second and left to right again
// in the third. Stations 3 and 4 thus share x 166, and the next step is always next door.
TEST(OfficeWorldBuild, FactoryStationsInSnakeOrder) {
    const auto placeholders = owtBuild("{}");
    const OFab &pf = placeholders->fab;
    ASSERT_EQ(pf.stations.size(), 12u);
    EXPECT_FALSE(pf.available);
    EXPECT_EQ(pf.x0, 129);
    const int expectX[] = {130, 142, 154, 166, 166, 154, 142, 130, 130, 142, 154, 166};
    for (int i = 0; i < 12; ++i) {
        const OFabStation &s = pf.stations[i];
        // Placeholders are keyed by position with a "#", which keeps them apart from stations
        // keyed by a process.
        EXPECT_EQ(s.room->key, QStringLiteral("fabp:#%1").arg(i));
        EXPECT_EQ(s.room->color, QLatin1String("#9aa49c"));
        EXPECT_EQ(s.room->fam, QLatin1String("generic"));
        EXPECT_FALSE(s.proc.has_value());
        EXPECT_EQ(s.tx, expectX[i]) << i;
        const int rowY[] = {4, 19, 34};
        EXPECT_EQ(s.ty, rowY[i / 4]);
        EXPECT_EQ(s.order, i);
        EXPECT_EQ(s.row, i / 4);
        EXPECT_TRUE(s.room->factory);
        ASSERT_NE(s.room->machine, nullptr);
        // Station and machine refer to each other, so either one can be reached from the other.
        EXPECT_EQ(s.room->machine->stationRoom, s.room);
        EXPECT_EQ(s.room->workSpots.size(), 3u);
        EXPECT_EQ(owtSpots(*placeholders, "fabwork2", s.room).size(), 2u);
        const auto bush = owtObjs(*placeholders, "plant", s.room);
        // Stations 1, 4, 7 and 10 have a plant.
        EXPECT_EQ(bush.size(), i % 3 == 1 ? 1u : 0u) << i;
    }

    Json seven = owtFactory(7);
    seven["processes"][0] = Json{{"key", "corte_a"}, {"color", "#ff0000"}};
    // A process without a key is accepted, and its room is called "fabp:null".
    seven["processes"][2] = Json{{"color", "#00ff00"}};
    const auto w = buildWorld(Json{{"factory", seven}});
    const OFab &fab = w->fab;
    ASSERT_EQ(fab.stations.size(), 7u);
    EXPECT_TRUE(fab.available);
    EXPECT_EQ(fab.stations[4].tx, 166);
    EXPECT_EQ(fab.stations[5].tx, 154);
    EXPECT_EQ(fab.stations[6].tx, 142);
    EXPECT_EQ(fab.stations[6].ty, 19);
    // The column counts from the left and not along the snake: (142 - 130) / 12 = 1, although this
    // is the third station of its row.
    EXPECT_EQ(fab.stations[6].col, 1);
    const ORoom *cut = fab.stations[0].room;
    EXPECT_EQ(cut->key, QLatin1String("fabp:corte_a"));
    EXPECT_EQ(cut->fam, QLatin1String("saw"));
    EXPECT_EQ(cut->machine->fam, QStringLiteral("saw"));
    EXPECT_EQ(cut->workSpots[0]->fam, QStringLiteral("saw"));
    EXPECT_EQ(cut->color, mix(QStringLiteral("#ff0000"), QStringLiteral("#9aa49c"), 0.8));
    EXPECT_EQ((*cut->station)["key"], "corte_a");
    EXPECT_EQ(fab.stations[2].room->key, QLatin1String("fabp:null"));
    EXPECT_EQ(fab.stations[1].room->color, QLatin1String("#9aa49c"));
    // The rest room starts at the first column of the annex, L + 131 with L 48.
    EXPECT_EQ(w->roomByKey(QStringLiteral("fabrest"))->x, 48 + 131);
    EXPECT_EQ(w->roomByKey(QStringLiteral("fabentry"))->h, 24);
    EXPECT_EQ(owtSpots(*w, "restseat").size(), 16u);
    EXPECT_EQ(owtSpots(*w, "fabvend").size(), 3u);
    EXPECT_EQ(owtSpots(*w, "fabsmoke").size(), 3u);
    EXPECT_EQ(owtObjs(*w, "locker").size(), 4u);
    // The hall's posters leave out column 148, where the big clock hangs.
    std::vector<QString> seeds;
    bool clock = false;
    for (const OWallDecor &d : w->wallDecor) {
        if (d.seed && d.seed->startsWith(QLatin1String("fab")))
            seeds.push_back(*d.seed);
        // The clock's x of 2370 is 16 * 148 + 2, the place where the poster between 132 and 164
        // would hang.
        clock = clock || (d.kind == QLatin1String("bigclock") && d.x == 2370);
    }
    EXPECT_EQ(seeds, (std::vector<QString>{"fab132", "fab164"}));
    EXPECT_TRUE(clock);
    owtCheckInvariants(*w, "seven");
}

TEST(OfficeWorldBuild, OutdoorRows) {
    const auto w = owtBuild("{}");
    std::vector<int> trees, lamps, yardTrees, planters;
    for (const OObj &o : w->objs) {
        // Street trees share one y, and any other y means a tree of the yard. Trees are drawn six
        // pixels left of their column, so x + 6 gives the column back.
        if (o.kind == QLatin1String("tree") && o.y == 904)
            trees.push_back(static_cast<int>(o.x + 6) / 16);
        if (o.kind == QLatin1String("tree") && o.y != 904) {
            yardTrees.push_back(static_cast<int>(o.x + 6) / 16);
            EXPECT_EQ(o.room->key, QLatin1String("yard"));
        }
        if (o.kind == QLatin1String("lamp"))
            lamps.push_back(static_cast<int>(o.x - 2) / 16);
        if (o.kind == QLatin1String("planter"))
            planters.push_back(static_cast<int>(o.x) / 16);
        if (o.kind == QLatin1String("tree")) {
            EXPECT_EQ(o.phase, static_cast<int>(o.x + 6) / 16 % 4);
        }
    }
    // The trees are nine columns apart, from 2 to 20, so column 11 would be next in turn but is
    // left out. The lamps skip 60 between 51 and 69 in the same way.
    EXPECT_EQ(std::count(trees.begin(), trees.end(), 11), 0);
    EXPECT_EQ(trees.front(), 2);
    EXPECT_EQ(trees[1], 20);
    EXPECT_EQ(std::count(lamps.begin(), lamps.end(), 60), 0);
    EXPECT_EQ(std::count(lamps.begin(), lamps.end(), 51), 1);
    EXPECT_EQ(std::count(lamps.begin(), lamps.end(), 69), 1);
    EXPECT_EQ(lamps.back(), 186);
    EXPECT_EQ(yardTrees.front(), 84);
    EXPECT_EQ(yardTrees[yardTrees.size() - 4], 189);
    // The last three trees of the yard are placed one by one after the regular row has ended at
    // 189.
    EXPECT_EQ((std::vector<int>(yardTrees.end() - 3, yardTrees.end())), (std::vector<int>{3, 20, 30}));
    for (int x : planters)
        EXPECT_FALSE(x >= 30 && x <= 46);
    EXPECT_EQ(planters.back(), 180);
    int street = 0;
    for (const OLight &l : w->lights)
        if (l.kind == QLatin1String("street")) {
            ++street;
            EXPECT_EQ(l.room, nullptr);
            EXPECT_EQ(l.y, 906);
        }
    // Each lamp has exactly one light. It belongs to no room, so it cannot be found through one.
    EXPECT_EQ(street, static_cast<int>(lamps.size()));
    EXPECT_EQ(owtSpots(*w, "terrace").size(), 7u);
    EXPECT_EQ(owtSpots(*w, "booth").size(), 5u);
    EXPECT_EQ(owtObjs(*w, "dockBuilding")[0]->w, 528);
}

TEST(OfficeWorldBuild, MachineFamilies) {
    struct Case {
        const char *key, *family;
    };
    // Words are matched anywhere in the key and by exact case: "Corte" with a capital is generic.
    // A key with two known words gets one family, so "corte_e_solda" is a saw, and
    // "check_straight" must not be taken for an inspection as "checklist" is.
    const Case cases[] = {
        {"kagomori", "kago"},  {"corte_laser", "saw"},   {"Corte", "generic"},      {"serra_fita", "saw"},
        {"furo", "drill"},     {"dobra", "brake"},       {"solda_mig", "weld"},     {"check_straight", "press"},
        {"acabamento", "grind"}, {"pintura_po", "paint"}, {"montagem", "assy"},     {"inspecao", "inspect"},
        {"checklist", "inspect"}, {"expedicao", "ship"}, {"entrega", "ship"},       {"usinagem", "generic"},
        {"torno_cnc", "generic"}, {"", "generic"},       {"corte_e_solda", "saw"},  {"x_pintura_montagem", "paint"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fabFamily(QString::fromLatin1(c.key)), QLatin1String(c.family)) << c.key;
}

TEST(OfficeWorldBuild, BadDocumentsGiveAnErrorAndNoWorld) {
    struct Case {
        // The second field is a text that the error message must contain, so the reader of a
        // rejected document learns which key is at fault.
        const char *json, *key;
    };
    // Wrong types are errors even where the data would not be used: processes are checked although
    // the factory is not available. A level of 3.9 is accepted elsewhere, but the text "3" is not
    // turned into a number.
    const Case cases[] = {
        {R"([])", "layout"},
        {R"({"saasProducts": {}})", "saasProducts"},
        {R"({"saasProducts": [1]})", "saasProducts"},
        {R"({"saasProducts": [{"key": "a", "clients": {}}]})", "clients"},
        {R"({"saasProducts": [{"key": "a", "clients": [1]}]})", "clients"},
        {R"({"factory": []})", "factory"},
        {R"({"factory": {"available": true, "processes": [{"key": "a"}, "b"]}})", "processes"},
        {R"({"factory": {"available": false, "processes": [2]}})", "processes"},
        {R"({"factory": {"available": true, "processes": {}}})", "processes"},
        {R"({"upper": {}})", "upper"},
        {R"({"upper": [{"level": "3", "rooms": [{"kind": "game"}]}]})", "level"},
        {R"({"upper": [{"level": 3, "cols": "2", "rooms": [{"kind": "game"}]}]})", "cols"},
        {R"({"upper": [{"level": 3, "more": true, "rooms": [{"kind": "game"}]}]})", "more"},
        {R"({"upper": [{"level": 3, "rooms": {}}]})", "rooms"},
        {R"({"upper": [{"level": 3, "rooms": [{"kind": "product", "key": "saas"}]}]})", "key"},
        {R"({"upper": [{"level": 4, "rooms": [{"name": "no key"}]}]})", "null"},
        {R"({"factory": {"available": true, "processes": [{"key": "a", "color": "#zz"}]}})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Declared outside the try block so that it can be checked afterwards. When the builder
        // throws, the assignment never happens and the pointer stays null.
        std::unique_ptr<OWorld> w;
        try {
            w = owtBuild(c.json);
            ADD_FAILURE() << "no error";
        } catch (const OfficeFormatError &e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
        EXPECT_EQ(w, nullptr);
    }
    // Missing keys and nulls are defaults, game rooms need no long key, a short key is
    // fine on a floor that is not built.
    for (const char *ok : {R"({"saasProducts": null, "factory": null, "upper": null})",
                           R"({"saasProducts": [{"key": "a"}], "factory": {}})",
                           R"({"upper": [{"level": 3, "rooms": [{"kind": "game", "key": "g"}]}]})",
                           R"({"upper": [{"level": 5, "rooms": [{"key": "s"}]}]})",
                           R"({"upper": [{"level": 3, "rooms": [{"key": "saas:"}]}]})"}) {
        // The product key "saas:" has five characters and builds, while "saas" with four is in the
        // list of errors above.
        SCOPED_TRACE(ok);
        EXPECT_NO_THROW(owtCheckInvariants(*owtBuild(ok), ok));
    }
}

TEST(OfficeWorldBuild, InvariantsOverManyDocuments) {
    std::vector<std::pair<std::string, Json>> docs;
    docs.emplace_back("empty", Json::object());
    docs.emplace_back("demo", owtDemoLayout());
    // Generated documents of many sizes, from a fixed seed.
    quint32 s = 12345;
    // A small generator with a fixed seed, so a failure comes back on the next run. It returns 0
    // to n - 1 for n above 0, relies on unsigned wrap-around, and uses the upper 16 bits because
    // the lower bits of such a generator repeat quickly.
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<quint32>(n));
    };
    for (int d = 0; d < 12; ++d) {
        Json layout;
        layout["v3"] = next(2) == 1;
        Json products = Json::array();
        // Up to 15 products, so that some documents can go past the 11 rooms available.
        const int np = next(16);
        for (int i = 0; i < np; ++i)
            products.push_back(owtProduct("prod" + std::to_string(i), next(12), next(2) ? "paid" : "trial"));
        layout["saasProducts"] = products;
        if (next(3))
            layout["factory"] = owtFactory(next(30), next(2) ? "solda" : "montagem");
        Json upper = Json::array();
        // The ranges overshoot on purpose: up to three floors, levels 2 to 5 of which only 3 and 4
        // are built, columns from 0 to 6, and up to 13 rooms where the widest floor holds 11.
        const int nu = next(4);
        for (int u = 0; u < nu; ++u) {
            Json rooms = Json::array();
            const int nr = next(14);
            for (int r = 0; r < nr; ++r)
                rooms.push_back(next(2) ? Json{{"kind", "game"}, {"key", "g" + std::to_string(r)}}
                                        : Json{{"key", "saas:prod" + std::to_string(next(16))}, {"name", "n"}});
            upper.push_back(Json{{"level", 2 + next(4)}, {"cols", next(7)}, {"rooms", rooms}});
        }
        layout["upper"] = upper;
        docs.emplace_back("generated " + std::to_string(d), layout);
    }
    for (const auto &[name, layout] : docs) {
        const auto w = buildWorld(layout);
        owtCheckInvariants(*w, name);
        // 313 is the widest possible map, 18 stations and two upper floors of four columns.
        EXPECT_LE(w->W, 313) << name;
    }
}

TEST(OfficeWorldBuild, BuildsAreEqualOnAnyThread) {
    const Json layout = owtDemoLayout();
    const Json a = owtDump(*buildWorld(layout));
    const Json b = owtDump(*buildWorld(layout));
    // Equal dumps mean equal content and equal list order; addresses play no part.
    EXPECT_EQ(a, b);
    Json c;
    std::thread worker([&] { c = owtDump(*buildWorld(layout)); });
    // The join must come before c is read, as the worker writes it. The layout is shared by
    // reference, and both threads only read it.
    worker.join();
    EXPECT_EQ(a, c);
    // A different document gives a different world.
    EXPECT_NE(a, owtDump(*buildWorld(Json::object())));
}

TEST(OfficeWorldBuild, DemoLayoutCoversEveryArea) {
    const Json answer = owtDemoAnswer();
    ASSERT_TRUE(answer.is_object());
    EXPECT_TRUE(answer["copy"].is_object());
    const auto w = buildWorld(answer["layout"]);
    EXPECT_TRUE(w->fab.available);
    EXPECT_EQ(w->uppers.size(), 2u);
    EXPECT_EQ(owtSpots(*w, "recepsofa").size(), 8u);
    // Sets keep one of each value, so their sizes count how many different families and chair
    // colours the demo shows.
    std::set<QString> families, tiers;
    for (const OFabStation &s : w->fab.stations)
        families.insert(s.room->fam);
    EXPECT_GE(families.size(), 10u);
    for (const ORoom *r : w->saasRooms)
        for (const OSpot *s : r->clientSpots)
            tiers.insert(*s->chair->color);
    // The five known tiers have five different chair colours. An unknown tier would share the grey
    // of "free" and add nothing to the count.
    EXPECT_EQ(tiers.size(), 5u);
    bool game = false;
    for (const OUpper &u : w->uppers)
        for (const ORoom *r : u.rooms)
            game = game || r->game.has_value();
    EXPECT_TRUE(game);
}

} // namespace
} // namespace orvane_sales_design_tv
