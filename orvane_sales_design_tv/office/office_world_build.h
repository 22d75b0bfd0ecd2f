#pragma once
// The world builder's working state and its placement routines, shared by
// the builder's area files (ground floor, product and upper floors, factory
// with street and yard). Every placement of every area goes through these.

#include "orvane_sales_design_tv/office/office_world.h"

#include <map>
#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

struct ORoomFlags {
    bool corridor = false;
    bool dark = false;
    bool factory = false;
    bool floor2 = false;
    const char *wall = nullptr;
    bool document = false;  // keyed by the layout document: may repeat any key
};

struct OObjOpts {
    const char *color = nullptr;
    std::optional<QString> colorText;  // a colour that is not a literal
    bool flip = false;
    std::optional<int> wpx;
};

struct OWallOpts {
    std::optional<QString> color;
    std::optional<int> hh;
    ORoom *room = nullptr;
    std::optional<QString> seed;
    std::optional<QString> show;
    std::optional<int> ww;
};

struct OWorldBuild {
    OWorld &w;
    bool v3 = false;
    std::vector<Json> products;  // "saasProducts", each copied
    std::vector<Json> stationDocs;
    int stationCount = 12;  // station documents, or 12 placeholders
    int f = 4;              // station columns
    int L = 48;             // 12 * f
    int W0 = 192;
    int deskChairs = 0;     // desk chairs made so far (their facings cycle)
    // The builder's own rooms by key. A room document may repeat any key, and
    // byKey then holds the document's room; the builder still places the fixed
    // rooms' doors, furniture and lights in the rooms it made for them.
    std::map<QString, ORoom *> made;
    // The corridors of each upper floor, by the floor's index (two floors may
    // give the same level).
    std::vector<std::pair<ORoom *, ORoom *>> upperCorridors;

    explicit OWorldBuild(OWorld &world) : w(world) {}

    // Placement routines.
    ORoom *addRoom(const QString &key, int x, int y, int rw, int rh, const char *floor, const QString &color,
                   const ORoomFlags &flags = {});
    ORoom *yardRoom(const char *key, int x, int y, int rw, int rh, const char *floor, const char *color);
    void hDoor(int x, int y, int n, ORoom *room);
    void hDoor(int x, int y, int n, const char *key) { hDoor(x, y, n, room(key)); }
    void vDoor(int x, int y, const char *key);
    void block(int x, int y, int bw, int bh);
    OObj *put(OObj o);
    OObj *put(const char *kind, ORoom *room, double px, double py, double sortY, std::optional<int> wpx = {});
    OObj *obj(const char *kind, ORoom *room, int x, int y, int ow, int oh, int dy, const OObjOpts &opts = {});
    OObj *plantAt(ORoom *room, int x, int y, const char *plantKind = "monstera");
    OSpot *workDesk(ORoom *room, int x, int y, const char *chair = nullptr, const char *deskImg = nullptr);
    OSpot *benchSpot(ORoom *room, int x, int y);
    OSpot *standSpot(ORoom *room, int x, int y, const char *dir = "down", const char *kind = "stand",
                     OObj *obj = nullptr, std::optional<QString> fam = {});
    OSpot *addSpot(OSpot s);
    OSpot *spotAt(const char *kind, ORoom *room, int tx, int ty, double px, double py, const char *dir);
    void wall(const char *kind, double px, double py, const OWallOpts &opts = {});
    OLight &light(double px, double py, double radius, const char *color, const char *kind, ORoom *room = nullptr);
    OObj *rug(ORoom *room, double px, double py, int rw, int rh, const char *color);
    void ceilingLights(ORoom *room);
    void elevator(int col, double x, int level, int home, double car);
    ORoom *room(const char *key) const;

    // Areas.
    void groundRooms();
    void outsideRooms();
    void factoryRooms();
    void floor2Rooms();
    void upperRooms();
    void doors();
    void furnishGround();
    void furnishClientRooms();
    void furnishFloor2Lobby();
    void furnishUppers();
    void furnishProducts();
    void furnishYard();
    void furnishGroundLate();
    void furnishOutside();
    void furnishFactory();

    // Passes over the grid.
    void wallFaces();
    void windows();
    void placeWallDecor();
    void lights();
    void walkGrid();
};

// Text of a literal.
inline QString oText(const char *s) { return QString::fromLatin1(s); }

bool oIsWalk(int tileType);
bool oIsBay(int column);

// The key's value of a map, or none when absent or null.
const Json *oField(const Json &map, const char *key);

} // namespace orvane_sales_design_tv
