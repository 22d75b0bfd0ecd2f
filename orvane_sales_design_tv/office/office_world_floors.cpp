// The product floor (level 2), whose rooms are the company's products with
// their client desks, and the upper floors (levels 3 and 4) with product and
// game rooms; the elevators of these floors.

#include "orvane_sales_design_tv/office/office_world_build.h"

#include "orvane_sales_design_tv/office/office_art.h"

// The placement options are named by designated initializers; g++ 12 takes a
// member left out of one for a forgotten one (a false alarm later compilers drop).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvane_sales_design_tv {

namespace {

struct OfSlot {
    int x, y, h, row;
};

constexpr int kOfRowY[] = {3, 20, 39};
constexpr int kOfRowH[] = {10, 12, 10};

// Slot k of a floor whose columns start at x0 + 1 and are 11 tiles apart; the
// top-left slot is the lobby's.
OfSlot ofSlot(int firstX, int cols, int k) {
    const int n = k + 1;
    const int row = n / cols, col = n % cols;
    return {firstX + 11 * col, kOfRowY[row], kOfRowH[row], row};
}

constexpr const char *kOfProductColours[] = {"#2f5a6e", "#3a4a6a", "#4a3a5a", "#2f5a4a",
                                              "#5a4a2f", "#4a2f3a", "#2f4a5a", "#3f5a3a"};

QString ofText(const Json &map, const char *key) {
    const auto it = map.find(key);
    return jsonText(it == map.end() ? Json() : *it);
}

} // namespace

void OWorldBuild::floor2Rooms() {
    addRoom(QStringLiteral("saaslobby"), 81, 3, 10, 10, "marble", QStringLiteral("#e7e3dc"),
            {.floor2 = true, .wall = "#ece8e1"});
    addRoom(QStringLiteral("f2c1"), 81, 15, 43, 3, "concrete", QStringLiteral("#c4c1ba"),
            {.corridor = true, .floor2 = true, .wall = "#d9d2c3"});
    addRoom(QStringLiteral("f2c2"), 81, 34, 43, 3, "concrete", QStringLiteral("#c4c1ba"),
            {.corridor = true, .floor2 = true, .wall = "#d9d2c3"});
    for (int p = 0; p < kOMaxFloor2Products && p < static_cast<int>(products.size()); ++p) {
        const OfSlot s = ofSlot(81, 4, p);
        ORoom *r = addRoom(QStringLiteral("saas:") + ofText(products[p], "key"), s.x, s.y, 10, s.h, "carpet",
                           oText(kOfProductColours[p % 8]), {.floor2 = true, .wall = "#e0eef2", .document = true});
        r->product = products[p];
        r->rowIdx = s.row;
        w.saasRooms.push_back(r);
    }
}

void OWorldBuild::upperRooms() {
    std::vector<ORoom *> upperProducts;
    for (OUpper &u : w.uppers) {
        const int L = u.level, K = u.cols;
        for (int y = 0; y <= 50; ++y)
            for (int x : {u.x0 - 2, u.x0 - 1})
                w.type[w.idx(x, y)] = kOTileGap;
        const QString f = QStringLiteral("f%1").arg(L);
        u.lobby = addRoom(f + QStringLiteral("lobby"), u.x0 + 1, 3, 10, 10, "marble", QStringLiteral("#e7e3dc"),
                          {.wall = "#ece8e1"});
        u.lobby->upper = L;
        auto corridor = [&](const char *suffix, int y) {
            ORoom *r = addRoom(f + oText(suffix), u.x0 + 1, y, 11 * K - 1, 3, "concrete", QStringLiteral("#c4c1ba"),
                               {.corridor = true, .wall = "#d9d2c3"});
            r->upper = L;
            return r;
        };
        ORoom *c1 = corridor("c1", 15);
        upperCorridors.emplace_back(c1, corridor("c2", 34));
        for (std::size_t k = 0; k < u.roomDocs.size(); ++k) {
            const Json &d = u.roomDocs[k];
            const OfSlot s = ofSlot(u.x0 + 1, K, static_cast<int>(k));
            const Json *kind = oField(d, "kind");
            const bool game = kind && kind->is_string() && kind->get_ref<const std::string &>() == "game";
            const QString key = ofText(d, "key");
            const Json *color = oField(d, "color");
            const QString docColour = color ? jsonText(*color) : QString();
            const QString floorColour =
                mix(color ? docColour : QStringLiteral("#4a5a6e"), QStringLiteral("#2f3442"), 0.55);
            ORoom *r = addRoom(key, s.x, s.y, 10, s.h, "carpet", floorColour,
                               {.wall = game ? "#e9e4f2" : "#e0eef2", .document = true});
            r->upper = L;
            r->rowIdx = s.row;
            r->accent = color ? docColour : QStringLiteral("#57b8ff");
            if (game) {
                r->game = d;
            } else {
                Json product = Json::object();
                product["key"] = key.mid(5).toStdString();
                product["name"] = d.contains("name") ? d["name"] : Json();
                product["icon"] = d.contains("icon") ? d["icon"] : Json();
                product["clients"] = Json::array();
                for (const Json &p : products)
                    if (QStringLiteral("saas:") + ofText(p, "key") == key) {
                        for (auto it = p.begin(); it != p.end(); ++it)
                            product[it.key()] = it.value();
                        break;
                    }
                r->product = std::move(product);
                upperProducts.push_back(r);
            }
            u.rooms.push_back(r);
        }
    }
    w.saasRooms.insert(w.saasRooms.end(), upperProducts.begin(), upperProducts.end());
}

namespace {

int ofSignY(int row) { return row == 0 ? 20 : row == 1 ? 294 : 598; }

} // namespace

void OWorldBuild::furnishFloor2Lobby() {
    ORoom *r = room("saaslobby");
    elevator(82, 1310, 2, 4, 4);
    elevator(87, 1382, 2, 4, 6);
    obj("counter", r, 82, 9, 3, 1, -8, {.wpx = 48});
    plantAt(r, 90, 8, "tall");
    plantAt(r, 81, 6, "monstera");
    standSpot(r, 86, 6, "down", "lobby");
    standSpot(r, 88, 10, "left", "lobby");
    standSpot(r, 83, 11, "up", "saasdesk");
    standSpot(r, 84, 11, "up", "saasdesk");
    obj("sofa", r, 87, 11, 3, 1, -6, {.color = "#3a7bd5", .wpx = 48});
}

void OWorldBuild::furnishUppers() {
    for (const OUpper &u : w.uppers) {
        const int x0 = u.x0;
        elevator(x0 + 2, 16.0 * x0 + 30, u.level, u.level, u.level);
        elevator(x0 + 7, 16.0 * x0 + 102, u.level, u.level, u.level);
        ORoom *lobby = u.lobby;
        obj("counter", lobby, x0 + 2, 9, 3, 1, -8, {.wpx = 48});
        plantAt(lobby, x0 + 10, 8, "tall");
        plantAt(lobby, x0 + 1, 6, "monstera");
        standSpot(lobby, x0 + 6, 6, "down", "lobby");
        standSpot(lobby, x0 + 8, 10, "left", "lobby");
        obj("sofa", lobby, x0 + 7, 11, 3, 1, -6, {.color = u.level == 3 ? "#8a5cd6" : "#3f8f4a", .wpx = 48});
        for (ORoom *g : u.rooms) {
            if (!g->game)
                continue;
            const int x = g->x, y = g->y, h = g->h;
            for (int a : {x + 1, x + 4, x + 7}) {
                obj("arcade", g, a, y + 1, 2, 1, -14, {.colorText = g->accent});
                standSpot(g, a, y + 3, "up", "arcade");
            }
            workDesk(g, x + 2, y + h - 3);
            workDesk(g, x + 6, y + h - 3);
            plantAt(g, x + 9, y + h - 1, "monstera");
            const int r = g->rowIdx;
            wall("sign", kOTile * x + 17 + (r == 0 ? 32 : 0), ofSignY(r),
                 {.color = g->accent, .room = g, .ww = r == 0 ? 30 : 62});
        }
    }
}

void OWorldBuild::furnishProducts() {
    for (ORoom *room : w.saasRooms) {
        const int x = room->x, y = room->y, h = room->h, r = room->rowIdx;
        std::vector<int> rows = {y + 2, y + 5};
        if (h >= 12)
            rows.push_back(y + 8);
        room->capacity = static_cast<int>(rows.size()) * 3;
        std::vector<Json> clients;
        if (room->product)
            if (const Json *list = oField(*room->product, "clients")) {
                if (!list->is_array())
                    throw OfficeFormatError("office layout: a product's \"clients\" is not a list");
                for (const Json &c : *list) {
                    if (!c.is_object())
                        throw OfficeFormatError("office layout: an entry of a product's \"clients\" is not a map");
                    clients.push_back(c);
                }
            }
        const int n = std::min(room->capacity, static_cast<int>(clients.size()));
        for (int k = 0; k < n; ++k) {
            const int c = x + 1 + 2 * (k % 3), row = rows[static_cast<std::size_t>(k / 3)];
            put("clientDesk", room, kOTile * c, kOTile * row - 6, kOTile * row + 14);
            block(c, row, 2, 1);
            OObj *chairObj = put("chair", room, kOTile * c + 8, kOTile * row + 8, kOTile * row + 25);
            chairObj->frame = (3 * k) & 7;
            const Json *tier = oField(clients[static_cast<std::size_t>(k)], "tier");
            chairObj->color = tierColour(tier ? jsonText(*tier) : QString());
            OSpot *s = spotAt("client", room, c, row + 1, kOTile * c + 16, kOTile * row + 26, "up");
            s->chair = chairObj;
            light(kOTile * c + 16, kOTile * row + 18, 22, "#7dffb0", "seat").ref = s;
            room->clientSpots.push_back(s);
        }
        workDesk(room, x + 7, y + 2);
        plantAt(room, x + 9, y + h - 1, "monstera");
        if (clients.empty())
            plantAt(room, x + 3, y + 4, "tall");
        wall("sign", kOTile * x + 17 + (r == 0 ? 32 : 0), ofSignY(r),
             {.color = room->color, .room = room, .ww = r == 0 ? 30 : 62});
        if (r != 0)
            wall("screen", kOTile * (x + 6), ofSignY(r) - 2,
                 {.hh = 22, .room = room, .show = QStringLiteral("saasp"), .ww = 48});
    }
}

} // namespace orvane_sales_design_tv

#pragma GCC diagnostic pop
