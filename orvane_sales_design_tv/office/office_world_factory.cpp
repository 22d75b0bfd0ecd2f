// The factory east of the product floor (the hall with its stations, the
// annex with the rest room and the entry) and the strip outdoors along the
// bottom of the world: terrace, road, parking row, pavement and the yard with
// the garage, the roll-call place and the loading dock.

#include "orvane_sales_design_tv/office/office_world_build.h"

#include "orvane_sales_design_tv/office/office_art.h"

// The placement options are named by designated initializers; g++ 12 takes a
// member left out of one for a forgotten one (a false alarm later compilers drop).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvane_sales_design_tv {

namespace {

constexpr int kOfaRowY[] = {4, 19, 34};

void ofaFloorKind(OWorld &w, int x, int y, const char *kind, const char *colour) {
    w.fkind[w.idx(x, y)] = OFloorKind{oText(kind), oText(colour)};
}

} // namespace

void OWorldBuild::outsideRooms() {
    ORoom &out = w.rooms.emplace_back();
    out.key = QStringLiteral("outside");
    out.x = 0;
    out.y = 51;
    out.w = w.W;
    out.h = 8;
    out.floor = QStringLiteral("deck");
    out.color = QStringLiteral("#9a7650");
    out.wall = QStringLiteral("#000");
    out.outdoor = true;
    w.byKey[out.key] = &out;
    made[out.key] = &out;
    for (int y = 51; y <= 58; ++y)
        for (int x = 0; x < w.W; ++x) {
            w.type[w.idx(x, y)] = kOTileGround;
            w.room[w.idx(x, y)] = &out;
            if (y <= 52)
                ofaFloorKind(w, x, y, "deck", "#9a7650");
            else if (y <= 56)
                ofaFloorKind(w, x, y, "asphalt", "#4b4d55");
            else if (y == 57 && oIsBay(x))
                ofaFloorKind(w, x, y, "asphalt", "#56585f");
            else
                ofaFloorKind(w, x, y, "pavement", "#c9c3b8");
        }
    yardRoom("yard", 0, 59, w.W, 13, "grass", "#5f9a4c");
    yardRoom("garage", 1, 60, 33, 11, "concrete", "#9a9890");
    yardRoom("rollcall", 35, 60, 7, 6, "concrete", "#b0ada6");
    yardRoom("dock", 44, 60, 33, 11, "concrete", "#a5a29b");
    for (int y = 57; y <= 59; ++y)
        for (int x : {10, 11, 12, 58, 59, 60})
            ofaFloorKind(w, x, y, "asphalt", "#4b4d55");
    for (int y = 0; y <= 50; ++y)
        for (int x : {78, 79, 126, 127})
            w.type[w.idx(x, y)] = kOTileGap;
}

void OWorldBuild::factoryRooms() {
    addRoom(QStringLiteral("fab"), 129, 3, L + 1, 46, "epoxy", QStringLiteral("#9aa49c"),
            {.corridor = true, .factory = true, .wall = "#cfd6d3"});
    for (int i = 0; i < stationCount; ++i) {
        const int row = i / f;
        int col = i % f;
        if (row % 2 == 1)
            col = f - 1 - col;
        const int x = 130 + 12 * col, y = kOfaRowY[row];
        const Json *doc = stationDocs.empty() ? nullptr : &stationDocs[static_cast<std::size_t>(i)];
        QString key, colour, processKey;
        if (doc) {
            const auto k = doc->find("key");
            processKey = jsonText(k == doc->end() ? Json() : *k);
            key = QStringLiteral("fabp:") + processKey;
            const Json *c = oField(*doc, "color");
            colour = mix(c ? jsonText(*c) : QStringLiteral("#9aa49c"), QStringLiteral("#9aa49c"), 0.8);
        } else {
            key = QStringLiteral("fabp:#%1").arg(i);
            colour = QStringLiteral("#9aa49c");
        }
        ORoom *r = addRoom(key, x, y, 11, 11, "epoxy", colour, {.factory = true, .wall = "#cfd6d3", .document = true});
        if (doc)
            r->station = *doc;
        r->fam = fabFamily(processKey);
        OFabStation st;
        st.room = r;
        if (doc)
            st.proc = *doc;
        st.tx = x;
        st.ty = y;
        st.order = i;
        st.row = row;
        st.col = col;
        w.fab.stations.push_back(std::move(st));
    }
    addRoom(QStringLiteral("fabrest"), L + 131, 3, 12, 20, "tile", QStringLiteral("#e6e9e2"),
            {.factory = true, .wall = "#e8eee6"});
    addRoom(QStringLiteral("fabentry"), L + 131, 25, 12, 24, "concrete", QStringLiteral("#b8b5ae"),
            {.factory = true, .wall = "#dfe3e6"});
}

void OWorldBuild::furnishYard() {
    ORoom *rollcall = room("rollcall");
    put("booth", rollcall, 576, 954, 1000);
    block(36, 60, 3, 2);
    for (int x : {36, 37, 38, 39, 40})
        standSpot(rollcall, x, 63, "up", "booth");
    ORoom *dock = room("dock");
    put("dockBuilding", dock, 704, 1072, 1136, 528);
    block(44, 67, 33, 4);
    for (int x : {46, 52, 60, 68, 72})
        put("pallet", dock, kOTile * x, 1052, 1070);
}

void OWorldBuild::furnishOutside() {
    ORoom *out = room("outside");
    for (int x : {31, 39}) {
        put("bench", out, kOTile * x, 820, 830, 48);
        block(x, 51, 3, 1);
    }
    put("ashtray", out, 708, 812, 827);
    block(44, 51, 1, 1);
    standSpot(out, 43, 51, "right", "terrace");
    standSpot(out, 45, 51, "left", "terrace");
    standSpot(out, 44, 52, "up", "terrace");
    for (int x : {32, 33, 40, 41})
        standSpot(out, x, 52, "up", "terrace");
    for (int x = 2; x < w.W; x += 9) {
        if (x >= 9 && x <= 13)
            continue;
        put("tree", out, kOTile * x - 6, 904, 946)->phase = x % 4;
    }
    for (int x = 6; x < w.W; x += 9) {
        if ((x >= 9 && x <= 13) || (x >= 57 && x <= 61))
            continue;
        put("lamp", out, kOTile * x + 2, 902, 945);
        light(kOTile * x + 8, 906, 60, "#ffd98a", "street");
    }
    put("flag", out, 612, 782, 826);
    block(38, 51, 1, 1);
    ORoom *yard = room("yard");
    for (int x = 84; x < w.W - 2; x += 7)
        put("tree", yard, kOTile * x - 6, 1056, 1096)->phase = x % 4;
    for (int x : {3, 20, 30})
        put("tree", yard, kOTile * x - 6, 1098, 1136)->phase = x % 4;
    for (int x = 4; x < w.W - 4; x += 11) {
        if (x >= 30 && x <= 46)
            continue;
        put("planter", out, kOTile * x, 816, 828);
    }
}

void OWorldBuild::furnishFactory() {
    for (const OFabStation &st : w.fab.stations) {
        ORoom *s = st.room;
        const int x = st.tx, y = st.ty;
        OObj *machine = put("fabmachine", s, kOTile * (x + 1), kOTile * y + 4, kOTile * y + 47);
        machine->fam = s->fam;
        machine->stationRoom = s;
        s->machine = machine;
        block(x + 1, y + 1, 3, 2);
        put("andon", s, kOTile * x + 147, kOTile * y + 4, kOTile * y + 31)->stationRoom = s;
        block(x + 9, y + 1, 1, 1);
        put("toolcart", s, kOTile * (x + 5), kOTile * y + 12, kOTile * y + 31);
        block(x + 5, y + 1, 1, 1);
        put("wip", s, kOTile * (x + 7), kOTile * y + 110, kOTile * y + 127, 32)->stationRoom = s;
        block(x + 7, y + 7, 2, 1);
        for (int k = 0; k < 3; ++k)
            s->workSpots.push_back(standSpot(s, x + 1 + k, y + 3, "up", "fabwork", nullptr, s->fam));
        put("workbench", s, kOTile * (x + 1), kOTile * y + 106, kOTile * y + 126);
        block(x + 1, y + 7, 2, 1);
        for (int k = 0; k < 2; ++k)
            standSpot(s, x + 1 + k, y + 8, "up", "fabwork2", nullptr, s->fam);
        obj("shelfRack", s, x + 4, y + 7, 2, 1, -20);
        if (st.order % 3 == 1)
            plantAt(s, x + 10, y + 10, "bush");
    }
    ORoom *hall = room("fab");
    for (int c = 133; c < L + 129; c += 10)
        for (int r : {16, 31, 46}) {
            light(kOTile * c, kOTile * r, 60, "#e8f2ff", "ceiling", hall);
        }
    for (int c = 132; c < L + 127; c += 16)
        if (c != 148)
            wall("poster", kOTile * c + 9, 20, {.seed = QStringLiteral("fab%1").arg(c)});
    wall("bigclock", 2370, 12);

    ORoom *rest = room("fabrest");
    const int c = L + 133;
    for (int y : {8, 15}) {
        put("longTable", rest, kOTile * c, kOTile * y - 6, kOTile * y + 15, 128);
        block(c, y, 8, 1);
        put("bench", rest, kOTile * c, kOTile * y - 12, kOTile * y - 10, 128);
        put("bench", rest, kOTile * c, kOTile * y + 20, kOTile * y + 30, 128);
        for (int k : {0, 2, 4, 6}) {
            spotAt("restseat", rest, c + k, y + 1, kOTile * (c + k) + 12, kOTile * y + 22, "up");
            spotAt("restseat", rest, c + k + 1, y - 1, kOTile * (c + k + 1) + 4, kOTile * y - 6, "down");
        }
    }
    obj("vending", rest, L + 141, 3, 1, 1, -16);
    obj("vending", rest, L + 142, 3, 1, 1, -16);
    obj("cooler", rest, L + 131, 3, 1, 1, -10);
    standSpot(rest, L + 141, 4, "up", "fabvend");
    standSpot(rest, L + 142, 4, "up", "fabvend");
    standSpot(rest, L + 132, 4, "left", "fabvend");
    plantAt(rest, L + 131, 21, "tall");
    plantAt(rest, L + 142, 21, "monstera");
    wall("clock", kOTile * (L + 134) + 9, 20);
    wall("poster", kOTile * (L + 138) + 9, 18, {.seed = QStringLiteral("rest")});

    ORoom *entry = room("fabentry");
    for (int x : {L + 131, L + 133, L + 139, L + 141})
        obj("locker", entry, x, 25, 2, 1, -20);
    wall("timeclock", kOTile * (L + 135) + 7, 376);
    obj("bench", entry, L + 132, 33, 3, 1, -4, {.wpx = 48});
    obj("bench", entry, L + 139, 33, 3, 1, -4, {.wpx = 48});
    plantAt(entry, L + 131, 47, "tall");
    plantAt(entry, L + 142, 47, "monstera");
    standSpot(entry, L + 136, 29, "up", "stroll");

    ORoom *out = room("outside");
    put("ashtray", out, kOTile * (L + 140) + 4, 812, 827);
    block(L + 140, 51, 1, 1);
    standSpot(out, L + 139, 51, "right", "fabsmoke");
    standSpot(out, L + 141, 51, "left", "fabsmoke");
    standSpot(out, L + 140, 52, "up", "fabsmoke");
}

} // namespace orvane_sales_design_tv

#pragma GCC diagnostic pop
