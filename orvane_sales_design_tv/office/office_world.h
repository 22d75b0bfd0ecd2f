#pragma once
// The office's tile world: a grid of 16 x 16 pixel tiles W wide and 72 high,
// the rooms that own the tiles, and every placed object, spot, door, light,
// window, wall decoration, elevator, upper floor and the factory.
//
// `buildWorld` is the only maker of worlds. It is a pure function of the
// layout document (no random numbers, no clock, no mutable statics), so the
// view and the bake worker each build an identical world of their own. A
// world is used by one thread only.
//
// The world owns all its records. Records refer to each other by raw
// pointers into the world's own storage, which never moves an element once
// made (deques that are only appended to), so a pointer stays valid for the
// world's lifetime. The world itself is neither copied nor moved: it lives
// behind the unique_ptr `buildWorld` returns.
//
// After building only the animation fields change (door and elevator state,
// chairs, monitors, printers, room light, busy and counts, spot claims and
// owners, the "dyn" lights of cars), on the one thread that uses the world.

#include "orvane_sales_design_tv/office/office_json.h"

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace orvane_sales_design_tv {

struct OActor; // an actor of the simulation (the owner of a home spot)

struct ORoom;
struct OObj;
struct OSpot;

inline constexpr int kOTile = 16;       // pixels per tile side
inline constexpr int kOWorldH = 72;     // tiles, every world
inline constexpr int kOMaxStations = 18;
inline constexpr int kOMaxUppers = 2;
inline constexpr int kOMaxFloor2Products = 11;

// Tile type codes.
enum OTile : std::uint8_t {
    kOTileWall = 1,    // wall mass seen from above; the default
    kOTileFace = 2,    // the visible front of a wall
    kOTileFloor = 3,   // indoor floor, corridors, door openings
    kOTileGround = 4,  // outdoor ground
    kOTileGap = 5,     // open gap between two buildings
};

// (floor kind, floor colour) of a floor tile.
using OFloorKind = std::pair<QString, QString>;

struct ORoom {
    QString key;
    int x = 0, y = 0, w = 0, h = 0;
    QString floor;
    QString color;
    QString wall = QStringLiteral("#d9d2c3");
    bool corridor = false;
    bool outdoor = false;
    bool yard = false;
    bool dark = false;
    bool factory = false;
    bool floor2 = false;
    std::optional<Json> product;  // product document of a product room
    std::optional<Json> station;  // process document of a factory station room
    int upper = 0;                // level of the upper floor, 0 elsewhere
    std::optional<Json> game;     // game document of an upper-floor game room
    std::optional<QString> accent;
    int rowIdx = 0;
    int capacity = 0;
    int busy = 0;
    QString fam = QStringLiteral("generic");
    double light = 0;
    std::optional<Json> counts;
    std::vector<OSpot *> clientSpots;
    std::vector<OSpot *> workSpots;
    OObj *machine = nullptr;
};

struct OObj {
    QString kind;
    double x = 0, y = 0;
    double sortY = 0;
    ORoom *room = nullptr;
    std::optional<int> w, h;  // drawn to this size in pixels; none: the sprite's own
    std::optional<QString> deskImg;
    std::optional<QString> color;
    std::optional<QString> plantKind;
    std::optional<QString> fam;
    int phase = 0;
    double frame = 0;
    double spin = 0;
    double printing = 0;
    bool occupied = false;
    bool floorDecor = false;
    bool flip = false;
    QString screen = QStringLiteral("off");
    ORoom *stationRoom = nullptr;
};

struct OSpot {
    QString kind;
    ORoom *room = nullptr;
    int tx = 0, ty = 0;
    double x = 0, y = 0;  // the actor's foot point in pixels
    QString dir = QStringLiteral("down");
    OObj *chair = nullptr;
    OObj *monitor = nullptr;
    OObj *obj = nullptr;
    OSpot *pair = nullptr;
    std::optional<QString> claimedBy;
    std::optional<QString> fam;
    OActor *owner = nullptr;
    bool transient = false;
    bool direct = false;
};

struct ODoor {
    QString kind;  // "h" or "v"
    double x = 0, y = 0, w = 0, h = 0;
    double sortY = 0;
    int tx = 0, ty = 0;
    int len = 1;
    double open = 0;
    int wanted = 0;
};

struct OLight {
    double x = 0, y = 0;
    double radius = 0;
    QString color;
    QString kind;  // "ceiling", "monitor", "seat", "street"; "dyn" for car headlights
    ORoom *room = nullptr;
    std::variant<std::monostate, OObj *, OSpot *> ref;  // a monitor, or a client seat
    double glow = 0;
};

struct OWindow {
    double x = 0, y = 0, w = 0, h = 0;
    ORoom *room = nullptr;
    bool south = false;
};

struct OWallDecor {
    QString kind;
    double x = 0, y = 0;
    std::optional<int> ww, hh;
    std::optional<QString> show;
    std::optional<QString> color;
    std::optional<QString> seed;
    ORoom *room = nullptr;
};

struct OElevator {
    double x = 0, y = 16;
    int col = 0;
    int row = 3;
    int level = 1;
    int home = 1;
    double door = 0;
    double car = 1;
    double target = 1;
    double dwell = 0;
    double holdUntil = 0;
    int moving = 0;
};

struct OUpper {
    int level = 0;
    int cols = 2;
    int x0 = 0;
    int width = 0;
    std::vector<Json> roomDocs;
    std::vector<ORoom *> rooms;
    ORoom *lobby = nullptr;
};

struct OFabStation {
    ORoom *room = nullptr;
    std::optional<Json> proc;  // none for a placeholder station
    int tx = 0, ty = 0;
    int order = 0;
    int row = 0;
    int col = 0;
};

struct OFab {
    int x0 = 129;
    int x1 = 0;
    int annexX0 = 0, annexX1 = 0;
    bool available = false;
    std::vector<OFabStation> stations;
};

struct OWorld {
    OWorld() = default;
    OWorld(const OWorld &) = delete;
    OWorld &operator=(const OWorld &) = delete;

    int W = 0;
    int H = kOWorldH;
    std::vector<std::uint8_t> type;
    std::vector<std::uint8_t> solid;
    std::vector<std::uint8_t> walk;
    std::vector<ORoom *> room;
    std::vector<std::optional<OFloorKind>> fkind;
    std::deque<ORoom> rooms;
    std::map<QString, ORoom *> byKey;
    std::deque<OObj> objs;
    std::deque<OSpot> spots;
    std::deque<ODoor> doors;
    std::vector<OLight> lights;  // the simulation appends and removes "dyn" lights
    std::vector<OWindow> windows;
    std::vector<OWallDecor> wallDecor;
    std::vector<OObj *> printers;
    std::deque<OElevator> elevators;
    std::vector<ORoom *> clientRooms;
    std::vector<ORoom *> saasRooms;
    OFab fab;
    std::deque<OUpper> uppers;

    // y * W + x; the caller keeps 0 <= x < W, 0 <= y < H.
    int idx(int x, int y) const { return y * W + x; }
    bool inGrid(int x, int y) const { return x >= 0 && x < W && y >= 0 && y < H; }
    // The room of that key, or none.
    ORoom *roomByKey(const QString &key) const;
};

// The world of a layout document. A document the office cannot read (a key of
// the wrong type, an upper-floor product room with too short a key, a colour
// text that is not one) is an OfficeFormatError naming the key; no world is
// made then.
std::unique_ptr<OWorld> buildWorld(const Json &layout);

// The machine family of a factory process, from its key ("" for none).
QString fabFamily(const QString &processKey);

// The chair colours of client desks by the client's "tier"; the bake paints
// chairs in the same palette.
struct OTierColour {
    const char *tier;
    const char *colour;
};
inline constexpr std::array<OTierColour, 5> tierColours{{
    {"paid", "#3a7bd5"},
    {"trial", "#f2c14e"},
    {"free", "#9aa3b0"},
    {"pending", "#b06cff"},
    {"overdue", "#d64545"},
}};
// The chair colour of one tier; any other text takes the colour of "free".
QString tierColour(const QString &tier);

} // namespace orvane_sales_design_tv
