// The ground floor: seven department rooms, the lobby with two elevators, the
// hub, the cafe, the dining room, four dark tech rooms, the exit, the client
// meeting room and two corridors, with everything placed in them.

#include "orvane_sales_design_tv/office/office_world_build.h"

#include <algorithm>
#include <array>

// The placement options are named by designated initializers; g++ 12 takes a
// member left out of one for a forgotten one (a false alarm later compilers drop).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvane_sales_design_tv {

namespace {

struct OgRoomRow {
    const char *key;
    int x, y, w, h;
    const char *floor, *color, *wall;
    bool corridor, dark;
};

constexpr OgRoomRow kOgRooms[] = {
    {"dept:10", 1, 3, 11, 10, "carpet", "#6e2f3a", "#e7dccb", false, false},
    {"dept:12", 13, 3, 9, 10, "carpet", "#2f5a4a", "#e2e6dc", false, false},
    {"dept:8", 23, 3, 18, 10, "wood", "#b98454", "#e9e4da", false, false},
    {"dept:3", 42, 3, 9, 10, "carpet", "#4c5f7a", "#e6e1ef", false, false},
    {"dept:2", 52, 3, 16, 10, "concrete", "#a8a59e", "#d5dbe2", false, false},
    {"lobby", 69, 3, 8, 10, "marble", "#e7e3dc", "#ece8e1", false, false},
    {"corridor1", 1, 15, 76, 3, "concrete", "#c4c1ba", nullptr, true, false},
    {"dept:15", 1, 20, 21, 12, "wood", "#8f6a4a", "#dfe5ee", false, false},
    {"hub", 23, 20, 18, 12, "wood", "#c9a27a", "#efe7d8", false, false},
    {"cafe", 42, 20, 9, 12, "tile", "#efe6d2", "#f1dfc8", false, false},
    {"dining", 52, 20, 25, 12, "tile", "#e4ecf0", "#e8efe9", false, false},
    {"corridor2", 1, 34, 76, 3, "concrete", "#c4c1ba", nullptr, true, false},
    {"server", 1, 39, 8, 10, "tech", "#323a4c", "#3d4558", false, true},
    {"cascade", 10, 39, 7, 10, "tech", "#3a3555", "#433d60", false, true},
    {"tivra", 18, 39, 7, 10, "tech", "#2f4a4a", "#36524f", false, true},
    {"cron", 26, 39, 6, 10, "tech", "#4a3f35", "#54483b", false, true},
    {"exit", 33, 39, 5, 10, "marble", "#ddd8cf", "#e9e4dc", false, false},
    {"clients", 39, 39, 19, 10, "carpet", "#5a4a6a", "#ebe3f0", false, false},
    {"dept:1", 59, 39, 18, 10, "epoxy", "#8fa392", "#d6dcd2", false, false},
};

QString ogSeed(const char *prefix, int n) { return oText(prefix) + QString::number(n); }

} // namespace

void OWorldBuild::groundRooms() {
    for (const OgRoomRow &r : kOgRooms) {
        ORoom *room = addRoom(oText(r.key), r.x, r.y, r.w, r.h, r.floor, oText(r.color),
                              {.corridor = r.corridor, .dark = r.dark, .wall = r.wall});
        if (room->key == QLatin1String("clients"))
            w.clientRooms.push_back(room);
    }
}

void OWorldBuild::furnishGround() {
    {
        ORoom *r = room("dept:10");
        rug(r, 48, 96, 112, 80, "#8a3b3b");
        workDesk(r, 5, 6, "#2b2028", "deskDark");
        workDesk(r, 2, 10);
        workDesk(r, 8, 10);
        obj("bookshelf", r, 1, 3, 2, 1, -18, {.wpx = 32});
        obj("bookshelf", r, 9, 3, 2, 1, -18, {.wpx = 32});
        plantAt(r, 10, 6, "tall");
        plantAt(r, 1, 7, "monstera");
        wall("frame", 68, 16, {.color = QStringLiteral("#c9a24a")});
        wall("clock", 138, 18);
    }
    {
        ORoom *r = room("dept:12");
        workDesk(r, 14, 6, nullptr, "deskDark");
        workDesk(r, 18, 6);
        workDesk(r, 16, 10);
        obj("cabinet", r, 13, 3, 1, 1, -8);
        obj("cabinet", r, 21, 3, 1, 1, -8);
        plantAt(r, 13, 11, "tall");
        wall("whiteboard", 258, 18, {.ww = 28});
    }
    {
        ORoom *r = room("dept:8");
        for (int y : {5, 9})
            for (int x : {24, 27, 30, 33, 36})
                workDesk(r, x, y);
        OObj *printer = obj("printer", r, 39, 5, 1, 1, -8);
        w.printers.push_back(printer);
        obj("cabinet", r, 39, 8, 1, 1, -8);
        obj("cabinet", r, 40, 8, 1, 1, -8);
        plantAt(r, 23, 3, "tall");
        plantAt(r, 40, 3, "monstera");
        obj("cooler", r, 39, 11, 1, 1, -10);
        standSpot(r, 38, 11, "right", "cooler");
        standSpot(r, 38, 5, "right", "printer", printer);
        wall("whiteboard", 418, 18, {.ww = 28});
        wall("clock", 490, 20);
        wall("poster", 554, 18, {.seed = QStringLiteral("adm")});
        wall("poster", 618, 18, {.seed = QStringLiteral("adm2")});
    }
    {
        ORoom *r = room("dept:3");
        workDesk(r, 43, 6);
        workDesk(r, 47, 6);
        workDesk(r, 43, 10);
        workDesk(r, 47, 10);
        plantAt(r, 50, 3, "monstera");
        plantAt(r, 42, 3, "tall");
        wall("poster", 722, 18, {.seed = QStringLiteral("sales1")});
        wall("poster", 738, 18, {.seed = QStringLiteral("sales2")});
        wall("clock", 794, 20);
    }
    {
        ORoom *r = room("dept:2");
        for (int x : {52, 54, 56})
            obj("shelfRack", r, x, 3, 2, 1, -20);
        obj("pallet", r, 58, 4, 1, 1, -2);
        obj("pallet", r, 60, 4, 1, 1, -2);
        for (auto [x, y] : {std::pair{53, 8}, {57, 8}, {61, 8}, {53, 11}, {57, 11}})
            benchSpot(r, x, y);
        workDesk(r, 64, 6);
        workDesk(r, 64, 10);
        obj("shelfRack", r, 64, 3, 2, 1, -20);
        plantAt(r, 67, 12, "tall");
    }
    {
        ORoom *r = room("lobby");
        elevator(70, 1118, 1, 3, 3);
        elevator(74, 1174, 1, 3, 7);
        obj("counter", r, 69, 9, 3, 1, -8, {.wpx = 48});
        plantAt(r, 76, 8, "tall");
        plantAt(r, 69, 6, "monstera");
        if (v3) {
            obj("sofa", r, 73, 6, 4, 1, -6, {.color = "#4f7a5a", .wpx = 64});
            obj("sofa", r, 73, 10, 4, 1, -6, {.color = "#4f7a5a", .wpx = 64});
            for (int y : {7, 11})
                for (int x : {73, 74, 75, 76})
                    spotAt("recepsofa", r, x, y, kOTile * x + 8, kOTile * y + 3, "down");
        } else {
            standSpot(r, 74, 6, "down", "lobby");
            standSpot(r, 75, 10, "left", "lobby");
        }
    }
    {
        ORoom *r = room("dept:15");
        for (int y : {22, 26})
            for (int x : {2, 5, 8, 11, 14, 17})
                workDesk(r, x, y);
        OObj *printer = obj("printer", r, 20, 29, 1, 1, -8);
        w.printers.push_back(printer);
        standSpot(r, 19, 29, "right", "printer", printer);
        obj("cooler", r, 1, 30, 1, 1, -10);
        standSpot(r, 2, 30, "left", "cooler");
        plantAt(r, 21, 20, "tall");
        plantAt(r, 1, 20, "monstera");
        obj("bookshelf", r, 13, 30, 2, 1, -18, {.wpx = 32});
        obj("cabinet", r, 16, 30, 1, 1, -8);
        wall("screen", 48, 293, {.hh = 22, .show = QStringLiteral("dx"), .ww = 64});
        wall("whiteboard", 192, 296, {.ww = 56});
        wall("clock", 304, 300);
    }
    {
        ORoom *r = room("hub");
        rug(r, 416, 368, 192, 96, "#4a6a8a");
        obj("sofa", r, 27, 26, 3, 1, -6, {.color = "#c0504d", .wpx = 48});
        obj("sofa", r, 33, 26, 3, 1, -6, {.color = "#c0504d", .wpx = 48});
        for (int x : {27, 28, 29, 33, 34, 35})
            spotAt("sofa", r, x, 27, kOTile * x + 8, 435, "down");
        put("roundTable", r, 486, 384, 402);
        block(31, 24, 1, 1);
        plantAt(r, 23, 20, "tall");
        plantAt(r, 40, 20, "tall");
        plantAt(r, 23, 31, "monstera");
        plantAt(r, 40, 31, "monstera");
        for (auto [a, b, c, d] : {std::array{25, 23, 26, 23}, {37, 23, 38, 23}, {25, 29, 26, 29}, {37, 29, 38, 29},
                                  {31, 29, 32, 29}}) {
            OSpot *s = standSpot(r, a, b, "right", "talk");
            OSpot *t = standSpot(r, c, d, "left", "talk");
            s->pair = t;
            t->pair = s;
        }
        OObj *printer = obj("printer", r, 39, 29, 1, 1, -8);
        w.printers.push_back(printer);
        standSpot(r, 38, 30, "up", "printer", printer);
        for (auto [x, y] : {std::pair{24, 25}, {39, 25}, {28, 30}, {34, 30}, {31, 22}})
            standSpot(r, x, y, "down", "stroll");
        wall("screen", 472, 291, {.hh = 28, .show = QStringLiteral("hub"), .ww = 80});
        wall("clock", 400, 300);
        wall("poster", 624, 298, {.seed = QStringLiteral("hub")});
    }
    {
        ORoom *r = room("cafe");
        obj("counter", r, 42, 20, 5, 1, -8, {.wpx = 80});
        put("coffee", r, 688, 306, 336);
        put("coffee", r, 724, 306, 336);
        obj("fridge", r, 49, 20, 1, 1, -16);
        obj("vending", r, 50, 20, 1, 1, -16);
        for (int x : {43, 44, 45, 46})
            standSpot(r, x, 21, "up", "coffee");
        for (auto [x, y] : {std::pair{43, 25}, {48, 25}, {43, 29}, {48, 29}}) {
            put("roundTable", r, kOTile * x - 2, kOTile * y, kOTile * y + 15);
            block(x, y, 1, 1);
            standSpot(r, x - 1, y, "right", "cafe_sit");
            standSpot(r, x + 1, y, "left", "cafe_sit");
        }
        plantAt(r, 50, 31, "monstera");
        wall("poster", 692, 298, {.seed = QStringLiteral("cafe")});
    }
    {
        ORoom *r = room("dining");
        for (auto [x, y] : {std::pair{54, 23}, {54, 28}, {65, 23}, {65, 28}}) {
            put("longTable", r, kOTile * x, kOTile * y - 6, kOTile * y + 15, 144);
            block(x, y, 9, 1);
            put("bench", r, kOTile * x, kOTile * (y - 1) + 4, kOTile * (y - 1) + 6, 144);
            put("bench", r, kOTile * x, kOTile * (y + 1) + 4, kOTile * (y + 1) + 14, 144);
            for (int k : {0, 2, 4, 6}) {
                spotAt("dining", r, x + k, y + 1, kOTile * (x + k) + 12, kOTile * (y + 1) + 6, "up");
                spotAt("dining", r, x + k + 1, y - 1, kOTile * (x + k) + 20, kOTile * (y - 1) + 10, "down");
            }
        }
        obj("counter", r, 70, 20, 6, 1, -8, {.wpx = 96});
        plantAt(r, 52, 31, "tall");
        plantAt(r, 76, 31, "monstera");
        wall("clock", 960, 300);
        wall("poster", 896, 298, {.seed = QStringLiteral("menu")});
    }
    {
        ORoom *r = room("server");
        for (int y : {41, 44})
            for (int x : {1, 2, 3, 5, 6, 7})
                obj("rack", r, x, y, 1, 1, -20);
        workDesk(r, 3, 47, "#2b2f3b");
        wall("screen", 32, 599, {.hh = 22, .show = QStringLiteral("server"), .ww = 48});
    }
    {
        ORoom *r = room("cascade");
        workDesk(r, 10, 43);
        workDesk(r, 13, 43);
        workDesk(r, 11, 46);
        wall("screen", 162, 597, {.hh = 26, .show = QStringLiteral("cascade"), .ww = 88});
        plantAt(r, 16, 47, "tall");
    }
    {
        ORoom *r = room("tivra");
        obj("gpu", r, 18, 41, 1, 1, -16);
        obj("gpu", r, 23, 41, 1, 1, -16);
        workDesk(r, 19, 44);
        workDesk(r, 21, 47);
        wall("screen", 312, 599, {.hh = 22, .show = QStringLiteral("tivra"), .ww = 40});
    }
    {
        ORoom *r = room("cron");
        put("conveyor", r, 416, 672, 683, 64);
        block(26, 42, 4, 1);
        workDesk(r, 28, 45);
        wall("bigclock", 450, 596);
        plantAt(r, 26, 47, "tall");
    }
    {
        ORoom *r = room("exit");
        plantAt(r, 33, 40, "tall");
        plantAt(r, 37, 40, "tall");
        standSpot(r, 35, 44, "down", "stroll");
    }
}

void OWorldBuild::furnishClientRooms() {
    for (ORoom *r : w.clientRooms) {
        const int x = r->x, rw = r->w;
        const int n = std::min(std::max(rw - 4, 2), 5);
        const int t = x + (rw - n) / 2;
        OObj table;
        table.kind = QStringLiteral("meetingTable");
        table.room = r;
        table.x = kOTile * t;
        table.y = 660;
        table.sortY = 692;
        table.w = kOTile * n;
        table.h = 26;
        put(std::move(table));
        block(t, 42, n, 2);
        for (int k = 0; k < n; ++k) {
            spotAt("meeting", r, t + k, 41, kOTile * (t + k) + 8, 668, "down");
            spotAt("meeting", r, t + k, 44, kOTile * (t + k) + 8, 714, "up");
        }
        workDesk(r, x + 1, 46);
        if (rw > 7)
            workDesk(r, x + rw - 3, 46);
        plantAt(r, x, 39, "monstera");
        wall("screen", kOTile * x + 24, 598,
             {.hh = 22, .room = r, .show = QStringLiteral("clients"), .ww = std::min(kOTile * (rw - 3), 64)});
        wall("tickets", kOTile * (x + rw - 2), 597, {.room = r, .ww = 26});
    }
}

void OWorldBuild::furnishGroundLate() {
    {
        ORoom *r = room("dept:1");
        obj("machine", r, 59, 39, 2, 1, -18);
        obj("machine", r, 74, 39, 2, 1, -18);
        obj("machine", r, 62, 39, 2, 1, -18, {.flip = true});
        put("conveyor", r, 1040, 640, 651, 128);
        block(65, 40, 8, 1);
        for (int y : {42, 45})
            for (int x : {59, 62, 65, 68, 71, 74})
                benchSpot(r, x, y);
        for (int x : {60, 63, 66, 69, 72})
            workDesk(r, x, 47);
    }
    ORoom *c1 = room("corridor1");
    ORoom *c2 = room("corridor2");
    plantAt(c1, 1, 15, "tall");
    plantAt(c1, 76, 15, "tall");
    plantAt(c2, 1, 34, "tall");
    plantAt(c2, 76, 34, "tall");
    obj("vending", c2, 40, 34, 1, 1, -16);
    for (int x : {20, 40, 56})
        standSpot(c1, x, 16, "down", "stroll");
    for (int x : {15, 48, 62})
        standSpot(c2, x, 35, "down", "stroll");
    for (int c : {8, 20, 32, 44, 56, 68}) {
        wall("poster", kOTile * c + 2, 218, {.seed = ogSeed("c1", c)});
        wall("poster", kOTile * c + 82, 522, {.seed = ogSeed("c2", c)});
    }
}

} // namespace orvane_sales_design_tv

#pragma GCC diagnostic pop
