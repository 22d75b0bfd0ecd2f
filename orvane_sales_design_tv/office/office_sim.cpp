// The simulation's state: construction, actors and their spots, the feed,
// particles, robots, the factory switch, the random source and the
// occupied-tile cost of the path finder.

#include "orvane_sales_design_tv/office/office_sim.h"

#include "framework/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace orvane_sales_design_tv {

std::optional<QString> oStatusColour(const QString &status) {
    for (const OStatusColour &c : kOStatusColours)
        if (status == QLatin1String(c.status))
            return QString::fromLatin1(c.colour);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Random source

OSeededRandom::OSeededRandom(quint32 seed) : gen_(seed) {}

std::unique_ptr<ORandom> OSeededRandom::system() {
    return std::make_unique<OSeededRandom>(QRandomGenerator::system()->generate());
}

double OSeededRandom::nextDouble() { return gen_.generateDouble(); }

int OSeededRandom::nextInt(int bound) { return bound <= 1 ? 0 : static_cast<int>(gen_.bounded(bound)); }

bool OSeededRandom::nextBool() { return gen_.bounded(2) == 1; }

// ---------------------------------------------------------------------------
// Construction

OSim::OSim(OWorld &w, std::unique_ptr<ORandom> random)
    : world(w), pathfinder(w), rng(random ? std::move(random) : OSeededRandom::system()) {
    for (ODoor &d : world.doors)
        for (int j = 0; j < d.len; ++j) {
            doorAt[(d.tx + j) + d.ty * world.W] = &d;
            if (osIs(d.kind, "h"))
                doorAt[(d.tx + j) + (d.ty + 1) * world.W] = &d;
        }
    doorTile_.assign(static_cast<std::size_t>(std::max(0, world.W)) * kOWorldH, nullptr);
    for (const auto &[tile, door] : doorAt)
        if (tile >= 0 && static_cast<std::size_t>(tile) < doorTile_.size())
            doorTile_[static_cast<std::size_t>(tile)] = door;
    for (OSpot &s : world.spots)
        if (s.room)
            spotsByRoom[s.room->key].push_back(&s);
    _newRobot(QStringLiteral("corridor1"));
    _newRobot(QStringLiteral("corridor2"));
    if (ORoom *fab = world.roomByKey(QStringLiteral("fab"))) {
        ORobot forklift(QStringLiteral("fab"), 2104, 747, true, fab);
        forklift.wait = 2;
        robots.push_back(std::move(forklift));
    }
}

OSim::~OSim() {
    // Actors may refer to each other (talk partners, patrol buddies) and to
    // themselves through their callbacks; let go of all of it so none is kept.
    for (const std::weak_ptr<OActor> &weak : made_)
        if (const OActorPtr a = weak.lock()) {
            a->intent.reset();
            a->arriveIntent.reset();
            a->routine.reset();
            a->patrolBuddy.reset();
            a->onArrive = nullptr;
            a->emoteDone = nullptr;
            a->liftWait.reset();
            a->ride.reset();
        }
    // The world may outlive its simulation: it keeps no owner that is gone.
    for (OSpot &s : world.spots)
        s.owner = nullptr;
}

void OSim::_newRobot(const QString &roomKey) {
    const ORoom *room = world.roomByKey(roomKey);
    if (!room)
        return;
    robots.emplace_back(roomKey, (room->x + 3) * kOTile + 8, (room->y + 1) * kOTile + 11);
}

// ---------------------------------------------------------------------------
// Actors

namespace {

std::map<qint64, OActorPtr> &osKindMap(OSim &sim, const QString &kind) {
    if (osIs(kind, "agent"))
        return sim.agents;
    if (osIs(kind, "task"))
        return sim.tasks;
    return sim.people;
}

} // namespace

OActorPtr OSim::_makeActor(const QString &kind, qint64 id, Json data) {
    auto a = std::make_shared<OActor>(kind, id, std::move(data));
    a->phase = rng->nextDouble() * 6;
    a->speed = osIs(kind, "agent") ? 54 : 44;
    a->nextRoutineAt = now + 8 + rng->nextDouble() * 30;
    actors.push_back(a);
    osKindMap(*this, kind)[id] = a;
    if (made_.size() >= 64 && made_.size() >= 2 * actors.size())
        std::erase_if(made_, [](const std::weak_ptr<OActor> &w) { return w.expired(); });
    made_.push_back(a);
    return a;
}

OActorPtr OSim::makeTask(qint64 id, Json data, const QString &charId) {
    OActorPtr a = _makeActor(QStringLiteral("task"), id, std::move(data));
    a->charId = charId;
    a->speed = 50;
    return a;
}

void OSim::_removeActor(const OActorPtr &actor) {
    if (!actor)
        return;
    tileIndexValid_ = false;  // the frame's index names actors by position in the list
    // A walker removed on the way lets go of where it was bound.
    _dropClaim(*actor, actor->target);
    _dropClaim(*actor, actor->tripSpot);
    if (actor->ride)
        _dropClaim(*actor, actor->ride->finalSpot);
    _leaveSpot(*actor);
    // The actor step in progress still holds it in its list.
    if (stepDepth_ > 0)
        frameRemoved_.push_back(actor);
    std::erase(actors, actor);
    // An actor made later under the same id has taken the entry over: it stays.
    auto &byId = osKindMap(*this, actor->kind);
    const auto it = byId.find(actor->id);
    if (it != byId.end() && it->second == actor)
        byId.erase(it);
}

void OSim::_placeAt(OActor &actor, const OSpot *spot) {
    actor.x = spot->x;
    actor.y = spot->y;
    actor.visible = true;
    actor.placed = true;
}

void OSim::placeAt(OActor &actor, OSpot *spot) {
    _placeAt(actor, spot);
    actor.state = QStringLiteral("arrived");
    actor.target = spot;
    actor.spot = spot;
    actor.dir = spot->dir;
    if (!spot->transient)
        spot->claimedBy = _cid(actor);
}

void OSim::_leaveSpot(OActor &actor) {
    OSpot *s = actor.spot;
    if (!s)
        return;
    if (s->claimedBy && *s->claimedBy == _cid(actor))
        s->claimedBy.reset();
    if (OObj *chair = s->chair) {
        // Pushed back, swivelling.
        chair->occupied = false;
        chair->frame = 4;
        const double spin = 6 + 6 * rng->nextDouble();
        chair->spin = rng->nextBool() ? -spin : spin;
    }
    if (OObj *monitor = s->monitor)
        monitor->screen = QStringLiteral("off");
    actor.spot = nullptr;
    actor.chair = nullptr;
    actor.seated = false;
}

const std::vector<OSpot *> &OSim::spotsIn(const QString &roomKey) const {
    static const std::vector<OSpot *> none;
    const auto it = spotsByRoom.find(roomKey);
    return it == spotsByRoom.end() ? none : it->second;
}

QString OSim::_cid(const OActor &actor) { return QString::number(actor.id) + QLatin1Char(':') + actor.kind; }

bool OSim::_free(const OSpot &spot, const OActor &actor) {
    return !spot.claimedBy || *spot.claimedBy == _cid(actor);
}

// ---------------------------------------------------------------------------
// Feed, particles, the factory

void OSim::emitParticle(OParticle particle) {
    if (particles.size() > static_cast<std::size_t>(kMaxParticles))
        particles.erase(particles.begin());
    particles.push_back(std::move(particle));
}

void OSim::_pushFeed(const QString &kind, const OActorPtr &actor, std::optional<OIntent> intent) {
    if (!actor || osIs(actor->kind, "task"))
        return;
    feed.insert(feed.begin(), OFeedItem{framework::Clock::I().wallNow(), kind, actor, std::move(intent)});
    if (feed.size() > static_cast<std::size_t>(kMaxFeed))
        feed.resize(kMaxFeed);
    if (onFeed)
        onFeed(feed.front());
}

bool OSim::fabOn() const {
    if (!world.fab.available || !worldDoc || !worldDoc->is_object())
        return false;
    const auto f = worldDoc->find("factory");
    if (f == worldDoc->end() || !f->is_object())
        return false;
    const auto available = f->find("available");
    const auto ok = f->find("ok");
    const bool isOn = available != f->end() && available->is_boolean() && available->get<bool>();
    const bool failed = ok != f->end() && ok->is_boolean() && !ok->get<bool>();
    return isOn && !failed;
}

// ---------------------------------------------------------------------------
// Path cost

void OSim::_occupiedTiles(const OActor *mover, std::vector<int> &taken) const {
    taken.clear();
    const int W = world.W;
    for (const OActorPtr &a : actors) {
        if (a.get() == mover || !a->visible || osIs(a->state, "walking"))
            continue;
        const int tx = std::clamp(osFloorInt(a->x / kOTile), 0, W - 1);
        const int ty = std::clamp(osFloorInt((a->y - 4) / kOTile), 0, kOWorldH - 1);
        taken.push_back(tx + ty * W);
    }
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
}

OExtraCost OSim::_occupiedCost(const OActor *mover) const {
    std::vector<int> taken;
    _occupiedTiles(mover, taken);
    return [taken = std::move(taken), W = world.W](int x, int y) {
        return std::binary_search(taken.begin(), taken.end(), x + y * W) ? 6.0 : 0.0;
    };
}

bool OSim::_sameCostsWhereRead(const RouteMemo &m, const std::vector<int> &taken, int avoidTile) {
    if (m.read.empty())
        return true;
    const auto read = [&m](int t) { return ((m.read[std::size_t(t) >> 6] >> (t & 63)) & 1) != 0; };
    // A tile's cost differs only where it is taken in one list and not the
    // other, or where it is avoided in one search and not the other.
    auto i = m.taken.begin();
    auto j = taken.begin();
    while (i != m.taken.end() || j != taken.end()) {
        int t;
        if (j == taken.end() || (i != m.taken.end() && *i < *j)) {
            t = *i++;
        } else if (i == m.taken.end() || *j < *i) {
            t = *j++;
        } else {
            ++i, ++j;
            continue;
        }
        if (read(t))
            return false;
    }
    if (m.avoid != avoidTile && ((m.avoid >= 0 && read(m.avoid)) || (avoidTile >= 0 && read(avoidTile))))
        return false;
    return true;
}

bool OSim::_findAround(const OActor *mover, int sx, int sy, int gx, int gy, int avoidTile, OPath &out) {
    // The same costs as _occupiedCost, read from one array the search shares
    // and left all zero again after it.
    _occupiedTiles(mover, takenScratch_);
    // A search goes the same way from the same ends over the same walk grid
    // as long as no tile it read costs otherwise: one asked before, around
    // people who moved only where it never looked, is answered from the memo.
    if (routeMemoWalk_ != world.walk) {
        routeMemo_.clear();
        routeMemoNext_ = 0;
        routeMemoWalk_ = world.walk;
    }
    if (routeMemoOn)
        for (RouteMemo &m : routeMemo_)
            if (m.sx == sx && m.sy == sy && m.gx == gx && m.gy == gy && _sameCostsWhereRead(m, takenScratch_, avoidTile)) {
                // The same answer for these costs as for the old ones: keep
                // the new ones, closer to those of the next search.
                m.taken = takenScratch_;
                m.avoid = avoidTile;
                out = m.path;
                return m.found;
            }
    const std::size_t tiles = static_cast<std::size_t>(world.W) * kOWorldH;
    tileCost_.resize(tiles, 0.f);
    for (const int t : takenScratch_)
        tileCost_[static_cast<std::size_t>(t)] = 6.f;
    if (avoidTile >= 0)
        tileCost_[static_cast<std::size_t>(avoidTile)] += 40.f;  // 6, 40 and 46 are exact in a float
    const bool found = pathfinder.findInto(sx, sy, gx, gy, out, tileCost_);
    for (const int t : takenScratch_)
        tileCost_[static_cast<std::size_t>(t)] = 0.f;
    if (avoidTile >= 0)
        tileCost_[static_cast<std::size_t>(avoidTile)] = 0.f;
    constexpr std::size_t kMemo = 96;
    if (routeMemo_.size() < kMemo)
        routeMemo_.emplace_back();
    // The slot's buffers are kept, so a full memo allocates nothing.
    RouteMemo &m = routeMemo_[routeMemoNext_];
    routeMemoNext_ = (routeMemoNext_ + 1) % kMemo;
    m.sx = sx, m.sy = sy, m.gx = gx, m.gy = gy, m.avoid = avoidTile;
    m.taken = takenScratch_;
    m.found = found;
    m.path = out;
    m.read.clear();
    if (const std::span<const int> reached = pathfinder.lastReached(); !reached.empty()) {
        m.read.assign((tiles + 63) / 64, 0);
        for (const int t : reached)
            m.read[std::size_t(t) >> 6] |= std::uint64_t(1) << (t & 63);
    }
    return found;
}

} // namespace orvane_sales_design_tv
