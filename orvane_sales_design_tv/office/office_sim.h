#pragma once
// The live office's simulation: the whole mutable state over one world (the
// actors, robots, cars, particles and the feed of notable happenings, the
// last live and world documents and the lookup maps shared by the decision,
// movement and drawing code), and the decisions that give every person and
// agent its intent.
//
// A plain object on the UI thread: no thread, timer or I/O of its own. Its
// view builds it right after the world, applies the polled documents to it,
// advances it once per frame and paints what it holds. The view owns the
// world, which outlives the simulation.
//
// Actors are shared: the simulation holds every live one, and a removed
// actor stays valid wherever another actor or a feed item still refers to it.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_path.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

struct OActor;
struct OV3Actor;  // the feed layer's role data, owned by the feed layer
using OActorPtr = std::shared_ptr<OActor>;

// Whether the text is the ASCII word, inline: the states, poses and kinds
// the per-frame loops compare many times a frame.
template <std::size_t N>
inline bool osIs(const QString &text, const char (&word)[N]) {
    if (text.size() != qsizetype(N - 1))
        return false;
    const QChar *t = text.constData();
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (t[i].unicode() != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

// static_cast<int>(std::floor(v)) without the library call, for the per-frame
// tile lookups; values far outside the grid take the library's way.
inline int osFloorInt(double v) {
    if (!(v > -1e9 && v < 1e9))
        return static_cast<int>(std::floor(v));
    const int i = static_cast<int>(v);
    return static_cast<double>(i) > v ? i - 1 : i;
}

// The status colours: the tag and feed-line colour of an actor by its status.
struct OStatusColour {
    const char *status;
    const char *colour;
};
inline constexpr OStatusColour kOStatusColours[] = {
    {"work", "#ff9f43"},   {"recent", "#57b8ff"}, {"talk", "#c47dff"},  {"idle", "#5af2d6"},
    {"person", "#f2c14e"}, {"fabidle", "#c9b48a"}, {"patrol", "#ffd166"}, {"visit", "#7cc4ff"},
};
// The colour of a status, or none for a status without one.
std::optional<QString> oStatusColour(const QString &status);

// The colour of a department id.
QString oDeptColor(qint64 departmentId);

// The simulation's source of random numbers.
class ORandom {
public:
    virtual ~ORandom() = default;
    // A number in [0, 1).
    virtual double nextDouble() = 0;
    // A whole number in [0, bound); 0 when bound is 1 or less.
    virtual int nextInt(int bound) = 0;
    // A fair coin.
    virtual bool nextBool() = 0;
};

// ORandom over a seeded generator; `system()` seeds it from the system's
// random source, tests give a fixed seed.
class OSeededRandom final : public ORandom {
public:
    explicit OSeededRandom(quint32 seed);
    static std::unique_ptr<ORandom> system();
    double nextDouble() override;
    int nextInt(int bound) override;
    bool nextBool() override;

private:
    QRandomGenerator gen_;
};

// What an actor is doing now and where. `kind` is open: the feed and
// presence layers add kinds of their own ("vps", "occupant", "leaving").
struct OIntent {
    QString kind;
    QString key;  // a different key is a new intent
    std::optional<QString> room;
    std::optional<QString> activity;  // "ocr", "report", "task", "chat", "recent"
    bool atFab = false;
    OActorPtr partner;
    std::optional<Json> conv;
    std::optional<Json> worker;
    std::optional<Json> requester;
};

struct ORoutine {
    QString kind;      // "printer", "nap", "chat", "window", ...
    double until = 0;  // 0 while still on the way
    OActorPtr partner;
};

struct OFeedItem {
    QDateTime at;  // the device's local time of the push
    QString kind;  // "event", "start", "fab_start", "arrive", "leave"
    OActorPtr actor;
    std::optional<OIntent> intent;
};

struct OParticle {
    QString kind;  // "note", "steam", "spark", "bit", "z"
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    double life = 0;
    double gravity = 0;
    double fade = 0;
    double alpha = 1;
    double phase = 0;
    std::optional<QString> color;
    std::optional<QString> text;
};

struct ORobot {
    ORobot(QString roomKey, double x, double y, bool forklift = false, ORoom *fabRoom = nullptr)
        : x(x), y(y), roomKey(std::move(roomKey)), forklift(forklift), fabRoom(fabRoom) {}
    double x = 0, y = 0;
    double wait = 0;
    int face = 1;
    QString roomKey;
    bool forklift = false;
    ORoom *fabRoom = nullptr;
    OPath path;
    int pathIdx = 0;
};

struct OCar {
    int dir = 1;  // +1 drives right, -1 left
    int model = 0;
    double x = 0;
    double v = 0;
    double y = 0;  // the lane
    double cruise = 0;
    OLight light;  // the headlight cone that travels with the car
};

// Back-office wall-clock time.
struct OClock {
    int hour = 12, minute = 0, second = 0;
};

// Waiting for an elevator.
struct OLiftWait {
    OElevator *lift = nullptr;
    std::function<void()> go;  // run when the car comes
    double since = 0;
};

// An elevator ride in progress.
struct ORide {
    std::function<void(OActor &)> onArrive;
    OSpot *finalSpot = nullptr;
    OElevator *fromLift = nullptr;
    OElevator *toLift = nullptr;
    double at = 0;  // when the car reaches the other floor
};

struct OActor {
    OActor(QString kind, qint64 id, Json data) : kind(std::move(kind)), id(id), data(std::move(data)) {}

    // First and together: what the neighbour scans read of every actor near,
    // then what the frame's passes over all actors read of each, so that a
    // pass touches few cache lines of an actor.
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    QString state = QStringLiteral("idle");  // "idle", "walking", "arrived"
    bool visible = false;
    bool placed = false;  // has stood in the office at least once
    bool seated = false;
    bool carrying = false;
    bool leaving = false;
    bool entering = false;
    bool exitOutside = false;
    int pathIdx = 0;
    OPath path;
    OSpot *target = nullptr;
    OSpot *spot = nullptr;
    OElevator *arriveLift = nullptr;
    OElevator *exitLift = nullptr;
    double speed = 44;
    double doorWait = 0;
    double sidestep = 0;
    double blockedFor = 0;
    double walkDist = 0;
    double altTimer = 0;
    double goneAt = 0;
    int frame = 0;
    int alt = 0;
    QString pose = QStringLiteral("stand");
    QString dir = QStringLiteral("down");
    QString kind;  // "agent", "person", "task"
    std::optional<ORoutine> routine;
    std::optional<OLiftWait> liftWait;
    std::function<void()> emoteDone;
    std::optional<ORide> ride;
    std::optional<OIntent> intent;

    qint64 id = 0;
    Json data;
    std::optional<QString> charId;
    std::optional<QString> balloon;
    QString balloonIcon;
    double balloonUntil = 0;
    double chatterUntil = 0;
    OV3Actor *v3Data = nullptr;
    QString name;
    double phase = 0;
    OSpot *home = nullptr;
    OSpot *talkSpot = nullptr;
    OSpot *tripSpot = nullptr;  // the spot an elevator trip is bound for, until the rider steps out
    std::function<void(OActor &)> onArrive;
    double nextRoutineAt = 0;
    double talkSince = 0;
    QString color = QStringLiteral("#5af2d6");  // the colour of "idle"
    OObj *chair = nullptr;
    std::optional<OIntent> arriveIntent;
    double emoteUntil = 0;
    std::optional<QString> emote;  // none means "wave"
    std::optional<QString> workFam;
    double patrolUntil = 0;
    double patrolSince = 0;
    OActorPtr patrolBuddy;
    std::optional<QString> patrolRoom;
};

class OSim {
public:
    static constexpr int kMaxFeed = 30;
    static constexpr int kMaxParticles = 400;  // the list holds at most one more

    // The simulation of `world`, which must outlive it. Without a random
    // source it draws from one seeded by the system.
    explicit OSim(OWorld &world, std::unique_ptr<ORandom> random = {});
    ~OSim();
    OSim(const OSim &) = delete;
    OSim &operator=(const OSim &) = delete;

    OWorld &world;
    OPathfinder pathfinder;
    std::vector<OActorPtr> actors;  // creation order, the update order
    std::vector<ORobot> robots;
    std::vector<OCar> cars;
    std::vector<OParticle> particles;  // oldest first
    std::vector<OFeedItem> feed;       // newest first
    std::map<qint64, OActorPtr> agents;
    std::map<qint64, OActorPtr> people;
    std::unordered_map<int, ODoor *> doorAt;  // by tile index
    std::map<QString, std::vector<OSpot *>> spotsByRoom;
    std::unique_ptr<ORandom> rng;
    QSet<QString> talksDone;
    QSet<QString> seenEvents;
    Json live = Json::object();
    std::optional<Json> worldDoc;
    std::map<qint64, Json> fabWorkers;
    bool started = false;
    bool fabWasOn = false;
    std::map<qint64, Json> lastEvent;
    double now = 0;
    OClock clock;
    bool night = false;
    std::function<void(const OFeedItem &)> onFeed;
    std::function<void(const OActorPtr &)> onTaskArrive;
    std::function<void(double dt, double now)> onTick;
    std::map<qint64, OActorPtr> tasks;
    bool elevatorsReady = false;
    int floorCount = 9;
    std::map<QString, Json> games;
    double carTimer = 1.0;

    // Actors.
    OActorPtr _makeActor(const QString &kind, qint64 id, Json data);
    OActorPtr makeTask(qint64 id, Json data, const QString &charId);
    void _removeActor(const OActorPtr &actor);
    void placeAt(OActor &actor, OSpot *spot);
    void _placeAt(OActor &actor, const OSpot *spot);
    void _leaveSpot(OActor &actor);
    const std::vector<OSpot *> &spotsIn(const QString &roomKey) const;
    static QString _cid(const OActor &actor);
    static bool _free(const OSpot &spot, const OActor &actor);

    // Intents and spots.
    using OArrive = std::function<void(OActor &)>;
    void _applyIntent(const OActorPtr &actor, OIntent intent);
    OSpot *_pickSpot(const QString &roomKey, const std::vector<QString> &kinds, const OActor &actor,
                     OSpot *preferred = nullptr);
    // A walkable tile of the room (of "hub" when there is none) as a spot
    // made on the fly, which the simulation keeps while an actor refers to it.
    OSpot *_floorSpot(const QString &roomKey);
    std::pair<OActorPtr, OSpot *> _besideWorker(const OActor &actor, const QString &roomKey);
    bool _stationBusy(const ORoom &room) const;
    void _patrolNext(OActor &lead);
    void _standArrive(OActor &actor);
    void _seatedArrive(OActor &actor);
    void _onTalkArrive(OActor &actor);
    static void _faceTo(OActor &actor, const OActor &other);
    static void _faceEach(OActor &a, OActor &b);
    OActorPtr ptrOf(const OActor &actor) const;

    // Walking, floors and elevators.
    void _goTo(OActor &actor, OSpot *spot, OArrive onArrive);
    void _arrive(OActor &actor);
    void _claim(OSpot &spot, const OActor &actor);
    std::pair<int, int> _tileOf(double x, double y) const;
    int _floorOfTile(int col) const;
    // The floor of a tile: the outdoor strip along the bottom is all ground floor.
    int _floorAt(int tx, int ty) const;
    std::vector<OElevator *> _elevatorsOn(int level) const;
    static OElevator *_liftByActor(const OActor &actor, const std::vector<OElevator *> &lifts);
    void _arriveByElevator(const OActorPtr &actor, OIntent intent);
    void _arriveAtFactory(const OActorPtr &actor, OIntent intent);
    void _leaveToElevator(const OActorPtr &actor);
    // Drops the actor's claim on a spot it no longer walks to.
    void _dropClaim(const OActor &actor, OSpot *spot);
    std::size_t floorSpotCount() const { return floorSpots_.size(); }

    // Live and world data.
    void applyData(const Json &doc);
    void applyWorld(const Json &doc);
    void _syncActors(bool initial, bool fabJustOn);
    void _assignHomes();
    void _printFor(OActor &agent);
    static OCharReq charReq(const QString &kind, qint64 id, const Json &record);

    // Movement and routines.
    void _stepMove(OActor &actor, double dt);
    static void _setDir(OActor &actor, double dx, double dy);
    static void _animWalk(OActor &actor, double step);
    void _startRoutine(OActor &actor);
    void _endRoutine(OActor &actor);

    // Robots, the forklift and cars.
    void _stepRobots(double dt);
    std::optional<QPoint> _forkliftTarget(const ORobot &forklift);
    void _stepCars(double dt, double dark);

    // One frame: `dt` the clamped step in seconds, `now` the running total
    // of the steps, `dark` the scene's darkness (0 to 0.66).
    void update(double dt, double now, double dark);
    // Its steps: elevators; every actor; room lights; factory stations,
    // coffee machines and racks.
    void _stepElevators(double dt);
    void _stepActors(double dt);
    void _stepRooms(double dt);
    void _stepMachines(double dt);

    // The feed, particles and robots.
    // Adds a particle, dropping the oldest beyond the cap. (Qt reserves the
    // word emit for its signals.)
    void emitParticle(OParticle particle);
    void _pushFeed(const QString &kind, const OActorPtr &actor, std::optional<OIntent> intent);
    void _newRobot(const QString &roomKey);
    bool fabOn() const;

    // The extra cost of tiles where a visible actor stands still, other than
    // `mover`: for steering a walk around them.
    OExtraCost _occupiedCost(const OActor *mover) const;
    // A walk from (sx, sy) to (gx, gy) around those tiles, with 40 more on
    // `avoidTile` (a tile index, none when negative): false for no route.
    bool _findAround(const OActor *mover, int sx, int sy, int gx, int gy, int avoidTile, OPath &out);
    // Whether _findAround answers a search it has seen from its memo; the
    // routes are the same either way.
    bool routeMemoOn = true;

    // Decisions: what a person or agent should be doing now.
    OIntent _decidePerson(const OActor &person) const;
    OIntent _decideAgent(const OActor &agent) const;
    QString roleOf(const OActor &person) const;
    std::optional<Json> visitOf(const OActor &person) const;
    std::optional<QString> _roomOfDept(const Json &departmentId) const;
    std::optional<QString> _mapRoom(const std::optional<QString> &roomName, const Json &refId) const;
    QString _roomForWork(const Json &item, const OActor &agent) const;
    // Minutes from a server timestamp to now (negative for the future); 1e9
    // for none or one that does not read as a date. A timestamp without an
    // offset is back-office time (UTC+9).
    static double _minutesAgo(const Json &timestamp);

private:
    bool hasRoom(const QString &key) const;
    QString homeRoomOr(const OActor &actor, const char *fallback) const;
    bool _chance(double perSecond, double dt);
    // The actors near `actor` in actor order: from the frame's tile index
    // while the actor step runs, else every actor.
    void forNeighbours(const OActor &actor, const std::function<void(const OActor &)> &visit);
    template <typename Visit>
    void _eachNeighbour(const OActor &actor, Visit &&visit);
    // The same actors in no particular order, each with its place in the
    // actor list: visit(index, actor).
    template <typename Visit>
    void _eachNeighbourUnordered(const OActor &actor, Visit &&visit);
    void _buildTileIndex();
    std::vector<std::pair<int, int>> tileIndex_;  // (tile, index in actors), sorted
    std::vector<const OActor *> tileActor_;       // the actor of each entry of tileIndex_
    std::vector<const OActor *> indexedActors_;   // the actor list the index was last built from whole
    std::vector<int> rowStart_;                   // where each tile row starts in tileIndex_, and the end
    std::vector<int> rowCount_;
    std::vector<std::pair<int, int>> rowScratch_;
    std::vector<int> rowOf_, colOf_;  // the tile row and column of each entry of rowScratch_
    std::vector<int> colCount_;
    std::vector<int> byCol_;  // the entries of rowScratch_ in column order
    std::vector<int> neighbourScratch_;
    // The door on each tile (by tile index), or none: doorAt as a flat table
    // for the per-frame loops. Both are made with the simulation.
    std::vector<ODoor *> doorTile_;
    ODoor *_doorOn(int tile) const {
        return tile >= 0 && static_cast<std::size_t>(tile) < doorTile_.size() ? doorTile_[std::size_t(tile)] : nullptr;
    }
    // Scratch of the frame update: the elevators in use; the rooms someone
    // stands in, by place in world.rooms; the room of each tile as that place.
    std::vector<const OElevator *> usedLifts_;
    std::vector<char> litRooms_;
    std::vector<int> roomAt_;
    // The chairs, and the coffee machines and racks, in world.objs order:
    // the objects the frame update steps, found again when objs grows.
    std::vector<OObj *> chairObjs_, steamObjs_;
    std::size_t objCount_ = 0;
    void _indexObjs();
    std::size_t roomCount_ = 0;
    void _indexRooms();
    std::vector<double> drinkers_;
    std::vector<OLight *> carLights_;  // the car step's headlights and the cars that leave
    std::vector<std::size_t> carsGone_;
    // The tiles of the actors _occupiedCost counts, sorted, each once.
    void _occupiedTiles(const OActor *mover, std::vector<int> &out) const;
    std::vector<int> takenScratch_;
    std::vector<float> tileCost_;  // per tile, 0 between searches
    // The last searches of _findAround with what they were given and the
    // tiles whose cost they read: a blocked walker asks again and again from
    // the same tile, while people come and go elsewhere.
    struct RouteMemo {
        int sx = 0, sy = 0, gx = 0, gy = 0, avoid = -1;
        std::vector<int> taken;
        std::vector<std::uint64_t> read;  // one bit a tile; empty when the search read none
        bool found = false;
        OPath path;
    };
    // Whether the costs of `memo`'s search agree with these on every tile it read.
    static bool _sameCostsWhereRead(const RouteMemo &memo, const std::vector<int> &taken, int avoidTile);
    std::vector<RouteMemo> routeMemo_;
    std::size_t routeMemoNext_ = 0;
    std::vector<std::uint8_t> routeMemoWalk_;  // the walk grid the memo was made on
    OPath pathScratch_;
    std::vector<OActor *> frameScratch_;  // the actor step's list, empty between frames
    int stepDepth_ = 0;                   // how many actor steps run (one, or none)
    std::vector<OActorPtr> frameRemoved_;  // the actors removed while one runs
    bool tileIndexValid_ = false;
    void _walkOnFloor(OActor &actor, OSpot *spot, OArrive onArrive);
    OSpot *_makeFloorSpot(ORoom *room, int tx, int ty, const QString &dir, bool direct = false);
    void _sweepFloorSpots();
    std::vector<std::unique_ptr<OSpot>> floorSpots_;
    std::vector<std::weak_ptr<OActor>> made_;  // every actor made, to break reference cycles at the end
};

// Inline: the frame update asks it for every actor, several times.
inline std::pair<int, int> OSim::_tileOf(double x, double y) const {
    const int col = std::clamp(osFloorInt(x / kOTile), 0, std::max(0, world.W - 1));
    const int row = std::clamp(osFloorInt((y - 4) / kOTile), 0, kOWorldH - 1);
    return {col, row};
}

template <typename Visit>
void OSim::_eachNeighbour(const OActor &a, Visit &&visit) {
    if (!tileIndexValid_) {
        for (const OActorPtr &o : actors)
            visit(*o);
        return;
    }
    // Everyone within 14 pixels now stood within two tiles when the index was
    // built at the start of the frame; visit them in actor order.
    const auto [tx, ty] = _tileOf(a.x, a.y);
    neighbourScratch_.clear();
    for (int y = std::max(0, ty - 2); y <= std::min(kOWorldH - 1, ty + 2); ++y) {
        const int lo = std::max(0, tx - 2) + y * world.W, hi = std::min(world.W - 1, tx + 2) + y * world.W;
        for (auto it = std::lower_bound(tileIndex_.begin(), tileIndex_.end(), std::pair{lo, -1});
             it != tileIndex_.end() && it->first <= hi; ++it)
            neighbourScratch_.push_back(it->second);
    }
    std::sort(neighbourScratch_.begin(), neighbourScratch_.end());
    for (int i : neighbourScratch_)
        visit(*actors[static_cast<std::size_t>(i)]);
}

template <typename Visit>
void OSim::_eachNeighbourUnordered(const OActor &a, Visit &&visit) {
    if (!tileIndexValid_) {
        for (std::size_t i = 0; i < actors.size(); ++i)
            visit(i, *actors[i]);
        return;
    }
    const auto [tx, ty] = _tileOf(a.x, a.y);
    const std::pair<int, int> *const index = tileIndex_.data();
    for (int y = std::max(0, ty - 2); y <= std::min(kOWorldH - 1, ty + 2); ++y) {
        const std::pair<int, int> *const rowEnd = index + rowStart_[static_cast<std::size_t>(y) + 1];
        const int lo = std::max(0, tx - 2) + y * world.W, hi = std::min(world.W - 1, tx + 2) + y * world.W;
        // The row's first entry on a tile from lo on, halving without
        // branches (which would guess wrong half the time).
        const std::pair<int, int> *it = index + rowStart_[static_cast<std::size_t>(y)];
        std::size_t n = static_cast<std::size_t>(rowEnd - it);
        while (n > 1) {
            const std::size_t half = n / 2;
            it = it[half].first < lo ? it + half : it;
            n -= half;
        }
        if (n == 1 && it->first < lo)
            ++it;
        for (; it != rowEnd && it->first <= hi; ++it)
            visit(static_cast<std::size_t>(it->second), *tileActor_[static_cast<std::size_t>(it - index)]);
    }
}

// Makes the simulation's elevators serve every floor: trips share cars and
// wait for them. With upper floors each elevator rests at its own level and
// idle cars roam the upper floors too.
void _v3ElevSetup(OSim &sim, OWorld &world);

} // namespace orvane_sales_design_tv
