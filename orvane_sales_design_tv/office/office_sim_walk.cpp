// Walking: a request to go to a spot becomes a claimed destination and a
// tile path on the actor's floor, or an elevator trip to another floor; the
// end of a walk, tiles and floors, and the ways in and out of the office.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// Moves actors to spots. _goTo turns a request into a plain walk, a redirected ride, or a walk to
// an elevator door whose arrival callback starts the ride. _walkOnFloor stores the path and
// callback; _arrive puts the actor on the spot and runs that callback, which chains the next step.
// Claims, tripSpot, target and ride must agree, so a change of destination releases the old claim
// before taking the new one. Entering and leaving use the same steps and elevators.
OIntent osLeavingIntent() {
    OIntent i;
    i.kind = QStringLiteral("leaving");
    i.key = QStringLiteral("leaving");
    return i;
}

bool osSeatKind(const QString &k) {
    return osIs(k, "dining") || osIs(k, "meeting") || osIs(k, "sofa") ||
           osIs(k, "restseat");
}

} // namespace

// Scans from the back and takes the first upper floor whose x0 is at most two columns right of
// col, so world.uppers must be in ascending x0 order. Below them, columns 78 to 127 are floor 2
// and the rest floor 1: with no uppers, column 100 gives 2 and column 130 gives 1.
int OSim::_floorOfTile(int col) const {
    for (auto it = world.uppers.rbegin(); it != world.uppers.rend(); ++it)
        if (it->x0 - 2 <= col)
            return it->level;
    return col >= 78 && col <= 127 ? 2 : 1;
}

int OSim::_floorAt(int tx, int ty) const {
    const ORoom *r = world.inGrid(tx, ty) ? world.room[world.idx(tx, ty)] : nullptr;
    return r && r->outdoor ? 1 : _floorOfTile(tx);
}

std::vector<OElevator *> OSim::_elevatorsOn(int level) const {
    std::vector<OElevator *> out;
    for (OElevator &e : world.elevators)
        if (e.level == level)
            out.push_back(&e);
    return out;
}

OElevator *OSim::_liftByActor(const OActor &actor, const std::vector<OElevator *> &lifts) {
    if (lifts.empty())
        return nullptr;
    const quint32 h = ahash(QStringLiteral("e") + QString::number(actor.id));
    return lifts[h % static_cast<quint32>(lifts.size())];
}

void OSim::_claim(OSpot &spot, const OActor &actor) { spot.claimedBy = _cid(actor); }

// Frees a spot only if this actor still holds it, and leaves alone the spot it currently occupies.
// A claim since taken by someone else stays.
void OSim::_dropClaim(const OActor &actor, OSpot *spot) {
    if (spot && spot != actor.spot && spot->claimedBy && *spot->claimedBy == _cid(actor))
        spot->claimedBy.reset();
}

void OSim::_goTo(OActor &a, OSpot *s, OArrive f) {
    if (!s)
        return;
    if (a.ride) {
        // A redirected rider gives up the seat it was riding to.
        if (a.ride->finalSpot != s)
            _dropClaim(a, a.ride->finalSpot);
        // The rider is already under way, so only the callback and the final spot change; the
        // elevators picked at boarding stay as they are.
        a.ride->onArrive = std::move(f);
        a.ride->finalSpot = s;
        a.tripSpot = s;
        if (!s->transient)
            _claim(*s, a);
        return;
    }
    // The boarding closure kept here holds the old destination, so it has to go before a new trip
    // begins.
    a.liftWait.reset();
    if (a.emoteDone) {
        a.emoteDone = nullptr;
        a.emoteUntil = 0;
    }
    // A trip bound elsewhere gives up the seat it had reserved.
    if (a.tripSpot != s)
        _dropClaim(a, a.tripSpot);
    a.tripSpot = nullptr;

    const auto [ax, ay] = _tileOf(a.x, a.y);
    const int from = _floorAt(ax, ay);
    const int to = _floorAt(s->tx, s->ty);
    const std::vector<OElevator *> fromLifts = _elevatorsOn(from);
    const std::vector<OElevator *> toLifts = from != to ? _elevatorsOn(to) : std::vector<OElevator *>{};
    // A ride needs different floors, a spot not marked direct, and an elevator at both ends.
    // Failing one of these, the actor walks the whole way.
    if (from != to && !s->direct && !fromLifts.empty() && !toLifts.empty()) {
        OElevator *e = _liftByActor(a, fromLifts);
        if (elevatorsReady) {
            // Joins the first elevator that is being held or that another actor is walking to, so
            // people travel together; otherwise the hashed choice stands. A direct target in the
            // elevator's column at row 3 marks a walk to its door.
            for (OElevator *c : fromLifts) {
                const bool walkedTo = std::any_of(actors.begin(), actors.end(), [&](const OActorPtr &o) {
                    return o.get() != &a && o->target && o->target->direct && o->target->tx == c->col &&
                           o->target->ty == 3;
                });
                if (c->holdUntil > now || walkedTo) {
                    e = c;
                    break;
                }
            }
        }
        OElevator *d = _liftByActor(a, toLifts);
        if (elevatorsReady) {
            // Pairs elevators by index, so those who board the same one come out together. With
            // three here and two there, index 2 leads to 2 % 2 = 0, the first.
            const auto at = std::find(fromLifts.begin(), fromLifts.end(), e) - fromLifts.begin();
            d = toLifts[static_cast<std::size_t>(at) % toLifts.size()];
        }
        if (!s->transient)
            _claim(*s, a);
        // Held before the door spot is made: making it may sweep the floor
        // spots nobody refers to, and `s` may be one just made for this trip.
        a.tripSpot = s;
        ORoom *doorRoom = world.inGrid(e->col, 3) ? world.room[world.idx(e->col, 3)] : nullptr;
        if (!doorRoom)
            doorRoom = world.roomByKey(QStringLiteral("lobby"));
        OSpot *door = _makeFloorSpot(doorRoom, e->col, 3, QStringLiteral("up"), true);
        door->x = kOTile * e->col + 8;
        door->y = 56;
        _walkOnFloor(a, door, [this, e, d, s, f = std::move(f)](OActor &rider) {
            // `now` is read when this runs, so the 2.4 seconds count from boarding and not from
            // reaching the door.
            const auto board = [this, e, d, s, f](OActor &r) {
                r.liftWait.reset();
                r.visible = false;
                r.ride = ORide{f, s, e, d, now + 2.4};
                d->target = d->home;
                d->dwell = 3;
            };
            e->dwell = 2;
            e->target = e->home;
            if (!elevatorsReady) {
                board(rider);
                return;
            }
            e->holdUntil = std::max(e->holdUntil, now + 1.4);
            OActor *rp = &rider;
            rider.liftWait = OLiftWait{e, [board, rp] { board(*rp); }, now};
            rider.pose = QStringLiteral("stand");
            rider.dir = QStringLiteral("up");
        });
        return;
    }
    _walkOnFloor(a, s, std::move(f));
}

// An empty path counts as arrival: the actor is put on the spot and the callback runs before this
// returns. Callers must finish setting up the spot first, as _goTo does with the door's
// coordinates.
void OSim::_walkOnFloor(OActor &a, OSpot *s, OArrive f) {
    // Whatever the actor was walking to and is not going to now is no longer its.
    if (a.target != s && a.target != a.tripSpot)
        _dropClaim(a, a.target);
    _leaveSpot(a);
    a.target = s;
    a.onArrive = std::move(f);
    if (!s->transient)
        _claim(*s, a);
    const auto [tx, ty] = _tileOf(a.x, a.y);
    // Around those who stand, else the plain route, else none.
    OPath path;
    if (!_findAround(&a, tx, ty, s->tx, s->ty, -1, path))
        pathfinder.findInto(tx, ty, s->tx, s->ty, path);
    a.path = std::move(path);
    a.pathIdx = 0;
    a.state = QStringLiteral("walking");
    a.pose = QStringLiteral("walk");
    a.blockedFor = 0;
    if (a.path.empty())
        _arrive(a);
}

void OSim::_arrive(OActor &a) {
    OSpot *s = a.target;
    a.state = QStringLiteral("arrived");
    a.path.clear();
    a.pathIdx = 0;
    if (!s)
        return;
    a.x = s->x;
    a.y = s->y;
    a.dir = s->dir;
    a.pose = QStringLiteral("stand");
    a.spot = s;
    if (osIs(s->kind, "desk")) {
        if (s->chair) {
            s->chair->occupied = true;
            a.chair = s->chair;
        }
        a.seated = true;
        a.pose = QStringLiteral("sit");
    } else if (osSeatKind(s->kind)) {
        a.pose = QStringLiteral("sit");
    }
    if (!s->transient)
        _claim(*s, a);
    // Moved out and cleared before the call because the callback may start another walk, which
    // stores its own onArrive; clearing afterwards would wipe it.
    OArrive f = std::move(a.onArrive);
    a.onArrive = nullptr;
    if (f)
        f(a);
}

// ---------------------------------------------------------------------------
// Entrances and exits

void OSim::_arriveByElevator(const OActorPtr &a, OIntent intent) {
    OElevator *e = _liftByActor(*a, _elevatorsOn(1));
    if (!e) {
        // No elevator to come out of: the newcomer starts at the spot of its intent.
        a->visible = true;
        _pushFeed(QStringLiteral("arrive"), a, intent);
        _applyIntent(a, std::move(intent));
        return;
    }
    // The intent is parked on the actor, which stays hidden; unlike the branch above, nothing is
    // applied or announced yet.
    e->target = e->home;
    e->dwell = 4;
    a->visible = false;
    a->arriveLift = e;
    a->arriveIntent = std::move(intent);
}

void OSim::_arriveAtFactory(const OActorPtr &a, OIntent intent) {
    a->visible = true;
    a->placed = true;
    // The position is set before the intent is applied, since a walk started by it takes its path
    // from x and y.
    a->x = kOTile * (world.fab.annexX0 + 5) + 8;
    a->y = 843;
    a->dir = QStringLiteral("up");
    a->intent.reset();
    _applyIntent(a, intent);
    _pushFeed(QStringLiteral("arrive"), a, std::move(intent));
}

void OSim::_leaveToElevator(const OActorPtr &ap) {
    OActor &a = *ap;
    if (a.x >= 2048 && a.y < 816) {
        _leaveSpot(a);
        a.intent = osLeavingIntent();
        const int gx = world.fab.annexX0 + 5;
        OSpot *gate = _makeFloorSpot(world.roomByKey(QStringLiteral("outside")), gx, 52, QStringLiteral("down"));
        gate->x = kOTile * gx + 8;
        gate->y = 843;
        _goTo(a, gate, [this](OActor &l) {
            l.goneAt = now + 0.6;
            l.exitOutside = true;
        });
        return;
    }
    const auto [tx, ty] = _tileOf(a.x, a.y);
    OElevator *e = _liftByActor(a, _elevatorsOn(_floorAt(tx, ty)));
    _leaveSpot(a);
    a.intent = osLeavingIntent();
    if (!e) {
        // No elevator on this floor: the leaver goes from where it stands.
        a.goneAt = now + 1.2;
        a.exitOutside = true;
        return;
    }
    OSpot *door = _makeFloorSpot(world.roomByKey(QStringLiteral("lobby")), e->col, 3, QStringLiteral("up"));
    door->x = kOTile * e->col + 8;
    door->y = 56;
    _goTo(a, door, [this, e](OActor &l) {
        e->dwell = 3;
        e->target = e->home;
        l.goneAt = now + 1.2;
        l.exitLift = e;
        if (elevatorsReady) {
            e->holdUntil = std::max(e->holdUntil, now + 1.4);
            // Leavers sharing the elevator go at the same moment. One arriving at 10.0 gets goneAt
            // 11.2, raised to the hold at 11.4; a second at 10.5 moves the hold to 11.9, and both
            // wait for it.
            for (const OActorPtr &o : actors)
                if (o->exitLift == e)
                    o->goneAt = std::max(o->goneAt, e->holdUntil);
            l.dir = QStringLiteral("up");
        }
    });
}

// Call this once the elevators exist. It switches trips from boarding at once to waiting in
// liftWait, even with no upper floors. floorCount adds the two lower floors: three uppers give 5.
void _v3ElevSetup(OSim &sim, OWorld &world) {
    sim.elevatorsReady = true;
    if (world.uppers.empty())
        return;
    for (OElevator &e : world.elevators) {
        e.home = e.level;
        e.car = e.level;
        e.target = e.level;
    }
    sim.floorCount = static_cast<int>(world.uppers.size()) + 2;
}

} // namespace orvane_sales_design_tv
