// Movement and routines: one frame of a walk along its tile path (doors,
// passing and blocking, re-planning), the facing and walk frame, and the
// idle errands an agent with nothing to do starts on its own.

#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

// The horizontal direction wins only when it beats the vertical by a tenth, so near-diagonal walks
// settle on up or down: dx 10 with dy 9.5 gives 10 against 10.45, hence "down". When neither test
// holds, the old direction stays.
void OSim::_setDir(OActor &a, double dx, double dy) {
    if (std::fabs(dx) > 1.1 * std::fabs(dy))
        a.dir = dx > 0 ? QStringLiteral("right") : QStringLiteral("left");
    else if (std::fabs(dy) > 0.01)
        a.dir = dy > 0 ? QStringLiteral("down") : QStringLiteral("up");
}

// The walk frame follows the distance covered, not the time, so the legs keep pace with the speed:
// one frame per 5 units, four in a cycle, so walkDist 23 gives 4 & 3 = 0. It reads a.dir, so
// _setDir has to run before it.
void OSim::_animWalk(OActor &a, double step) {
    const bool vertical = osIs(a.dir, "up") || osIs(a.dir, "down");
    a.pose = a.carrying && !vertical ? QStringLiteral("carry") : QStringLiteral("walk");
    a.walkDist += step;
    a.frame = static_cast<int>(std::floor(a.walkDist / 5)) & 3;
}

void OSim::_stepMove(OActor &a, double dt) {
    if (!osIs(a.state, "walking") || !a.target)
        return;
    const OSpot &goal = *a.target;
    // Past the last tile only the straight rest to the spot is left, without doors or neighbours.
    // Arrival is tested before the division, so d is at least 1.2 there, and min() keeps a long
    // frame from overshooting.
    if (a.pathIdx >= static_cast<int>(a.path.size())) {
        const double dx = goal.x - a.x, dy = goal.y - a.y;
        const double d = std::hypot(dx, dy);
        if (d < 1.2) {
            _arrive(a);
            return;
        }
        const double m = std::min(d, a.speed * dt);
        a.x += dx / d * m;
        a.y += dy / d * m;
        _setDir(a, dx, dy);
        _animWalk(a, m);
        return;
    }
    const QPoint tile = a.path[static_cast<std::size_t>(a.pathIdx)];
    const bool last = a.pathIdx == static_cast<int>(a.path.size()) - 1;
    // The last tile is replaced by the spot's own point, so the walker does not go to the tile's
    // middle first and then turn back to a chair or counter.
    const double wx = last ? goal.x : kOTile * tile.x() + 8;
    const double wy = last ? goal.y : kOTile * tile.y() + 11;

    ODoor *const door = _doorOn(tile.y() * world.W + tile.x());
    if (door && door->open < 0.65) {
        door->wanted = 1;
        a.pose = QStringLiteral("stand");
        a.doorWait += dt;
        if (a.doorWait < 2.5)
            return;
    }
    a.doorWait = 0;

    const double dx = wx - a.x, dy = wy - a.y;
    // The tiny floor keeps the division defined when the walker stands exactly on the waypoint.
    // (nx, ny) is the heading turned a quarter: walking right, (1, 0), it is (0, 1), which is down
    // the screen.
    const double t = std::max(std::hypot(dx, dy), 0.000001);
    const double ux = dx / t, uy = dy / t;
    const double nx = -uy, ny = ux;

    int vote = 0;
    const OActor *blocker = nullptr;
    std::size_t blockerAt = 0;  // the blocker latest in the actor list counts
    const auto scan = [&](std::size_t at, const OActor &o) {
        // Out of reach or behind first: most are. The walker itself is
        // neither only when lost in NaN, so the test for it comes after,
        // where it is nearly never met and no longer a guess per actor.
        const double rx = o.x - a.x, ry = o.y - a.y;
        const double r2 = rx * rx + ry * ry;
        const double ahead = rx * ux + ry * uy;
        if (r2 > 14 * 14 || ahead <= 2)
            return;
        if (&o == &a || !o.visible)
            return;
        const double r = std::sqrt(r2);
        const double side = rx * nx + ry * ny;
        if (osIs(o.state, "walking")) {
            // vx and vy hold the other's last heading, so a negative dot product means it comes
            // towards this one. Oncoming walkers only vote for a side to pass on and never become
            // the blocker, otherwise two people meeting would both stop.
            const bool oncoming = o.vx * ux + o.vy * uy < 0;
            if (oncoming || std::fabs(side) < 5)
                vote += side >= 0 ? -1 : 1;
            // Only someone close in front and going the same way holds the walker up. Comparing
            // list places makes the choice independent of the order in which the neighbours are
            // visited.
            if (!oncoming && ahead < 7 && std::fabs(side) < 5 && (!blocker || at > blockerAt))
                blocker = &o, blockerAt = at;
        } else if (r < 11 && std::fabs(side) < 6 && (!blocker || at > blockerAt)) {
            blocker = &o, blockerAt = at;
        }
    };
    _eachNeighbourUnordered(a, scan);

    // Neighbours on both sides cancel each other's votes. The offset eases towards its goal
    // instead of jumping: with dt 0.02 it covers 12 percent of the gap, so 0 becomes 0.54 on the
    // way to 4.5.
    const double want = vote == 0 ? 0 : (vote > 0 ? 4.5 : -4.5);
    a.sidestep += (want - a.sidestep) * std::min(1.0, 6 * dt);

    if (blocker) {
        a.blockedFor += dt;
        a.pose = QStringLiteral("stand");
        const bool walking = osIs(blocker->state, "walking");
        // Someone walking gets more patience than someone standing, as they may clear the way
        // themselves. The timer restarts with each attempt, so a search runs once per wait and not
        // on every blocked frame.
        if (a.blockedFor > (walking ? 0.9 : 0.5)) {
            a.blockedFor = 0;
            const auto [sx, sy] = _tileOf(a.x, a.y);
            const auto [bx, by] = _tileOf(blocker->x, blocker->y);
            // Around those who stand, and far around the one in the way.
            if (_findAround(&a, sx, sy, goal.tx, goal.ty, bx + by * world.W, pathScratch_) && !pathScratch_.empty()) {
                // A new path needs its index reset as well, since the old one would point into the
                // middle of it.
                a.path = pathScratch_;
                a.pathIdx = 0;
            } else {
                // With no way around, the walker is pushed sideways by a fifth of 5, one unit,
                // towards the side it already leans to. The sidestep is kept at 5 so the next free
                // frame goes on that way.
                a.sidestep = a.sidestep > 0 ? 5 : -5;
                a.x += nx * a.sidestep * 0.2;
                a.y += ny * a.sidestep * 0.2;
            }
        }
        return;
    }

    a.blockedFor = 0;
    double len = a.speed * dt;
    if (door)
        len *= 0.85;
    // The walker aims at the waypoint shifted sideways by the sidestep, which is how two people
    // pass without leaving their paths.
    const double ex = wx + nx * a.sidestep - a.x, ey = wy + ny * a.sidestep - a.y;
    const double e = std::hypot(ex, ey);
    const double step = std::min(e, len);
    // vx and vy become a unit heading, not a speed, and are what other walkers read to tell
    // oncoming from following. Below 0.01 the direction would be noise, so the old heading stays.
    if (e > 0.01) {
        a.x += ex / e * step;
        a.y += ey / e * step;
        a.vx = ex / e;
        a.vy = ey / e;
        _setDir(a, ex, ey);
    }
    _animWalk(a, step);
    // A distance is never below either of its sides: most frames end on that.
    const double reach = std::fabs(a.sidestep) * 0.9 + 2.5;
    if (std::fabs(wx - a.x) < reach && std::fabs(wy - a.y) < reach && std::hypot(wx - a.x, wy - a.y) < reach)
        ++a.pathIdx;
}

// ---------------------------------------------------------------------------
// Routines of idle agents

void OSim::_startRoutine(OActor &a) {
    // At night about half of the starts become a nap of 25 to 65 seconds on the spot, without a
    // walk. The nap gets its end time here, since no arrival will set it.
    if (night && rng->nextBool()) {
        a.routine = ORoutine{QStringLiteral("nap"), now + 25 + 40 * rng->nextDouble(), nullptr};
        if (a.spot && osIs(a.spot->kind, "desk"))
            a.pose = QStringLiteral("sleep");
        return;
    }
    static const char *const kKinds[] = {"coffee", "stroll", "cooler", "sofa", "window", "terrace", "chat"};
    // The bound must match the number of kinds in the list. A kind that finds no spot below ends
    // up as a stroll.
    QString kind = QString::fromLatin1(kKinds[rng->nextInt(7)]);
    const ORoom *homeRoom = a.home ? a.home->room : nullptr;
    OSpot *spot = nullptr;
    if (osIs(kind, "coffee")) {
        spot = rng->nextBool() ? _pickSpot(QStringLiteral("cafe"), {QStringLiteral("coffee")}, a)
                               : _pickSpot(QStringLiteral("cafe"), {QStringLiteral("cafe_sit"), QStringLiteral("coffee")}, a);
    } else if (osIs(kind, "cooler")) {
        spot = _pickSpot(homeRoom ? homeRoom->key : QStringLiteral("hub"), {QStringLiteral("cooler")}, a);
        if (!spot)
            spot = _pickSpot(QStringLiteral("dept:8"), {QStringLiteral("cooler")}, a);
    } else if (osIs(kind, "sofa")) {
        spot = _pickSpot(QStringLiteral("hub"), {QStringLiteral("sofa")}, a);
    } else if (osIs(kind, "terrace")) {
        spot = _pickSpot(QStringLiteral("outside"), {QStringLiteral("terrace")}, a);
    } else if (osIs(kind, "window")) {
        if (homeRoom && homeRoom->y == 3) {
            // The draw leaves out the first and last column of the room: x 10 and w 8 give columns
            // 11 to 16. The grid test has to come before the walk lookup, and a column that fails
            // leaves the spot empty.
            const int c = homeRoom->x + static_cast<int>(std::floor(rng->nextDouble() * (homeRoom->w - 2))) + 1;
            if (world.inGrid(c, 3) && world.walk[world.idx(c, 3)] == 1) {
                spot = _makeFloorSpot(a.home->room, c, 3, QStringLiteral("up"));
                spot->kind = QStringLiteral("window");
                spot->y = 59;
            }
        }
    } else if (osIs(kind, "chat")) {
        OActorPtr partner;
        for (const OActorPtr &o : actors)
            if (o.get() != &a && osIs(o->kind, "agent") && o->visible && o->intent &&
                osIs(o->intent->kind, "idle") && !o->routine && osIs(o->state, "arrived")) {
                partner = o;
                break;
            }
        if (partner) {
            OSpot *m = _pickSpot(QStringLiteral("hub"), {QStringLiteral("stroll")}, a);
            if (!m)
                m = _floorSpot(QStringLiteral("hub"));
            // Both routines are set before either walk starts, each pointing at the other. They
            // hold one another by shared pointer until _endRoutine resets them. The 60 seconds
            // include the walk there.
            a.routine = ORoutine{QStringLiteral("chat"), now + 60, partner};
            partner->routine = ORoutine{QStringLiteral("chat"), now + 60, ptrOf(a)};
            const auto stand = [](OActor &r) { r.pose = QStringLiteral("stand"); };
            _goTo(a, m, stand);
            OSpot *beside = nullptr;
            // The partner stands 13 units to the right and faces left, well within the 30 units
            // that _stepActors asks for before the two begin to talk.
            if (world.inGrid(m->tx + 1, m->ty) && world.walk[world.idx(m->tx + 1, m->ty)] == 1) {
                beside = _makeFloorSpot(m->room, m->tx + 1, m->ty, QStringLiteral("left"));
                beside->x = m->x + 13;
                beside->y = m->y;
            } else {
                beside = _floorSpot(QStringLiteral("hub"));
            }
            _goTo(*partner, beside, stand);
            return;
        }
    }
    if (!spot || osIs(kind, "stroll")) {
        spot = _pickSpot(QStringLiteral("hub"), {QStringLiteral("stroll")}, a);
        if (!spot)
            spot = _pickSpot(QStringLiteral("corridor1"), {QStringLiteral("stroll")}, a);
        if (!spot)
            spot = _floorSpot(QStringLiteral("hub"));
        // The kind is renamed along with the spot, so the arrival below picks the pose and
        // duration of a stroll and not those of the errand that found no place.
        kind = QStringLiteral("stroll");
    }
    // An end time of 0 means the errand has not begun, and _stepActors leaves it alone. Arrival
    // sets the real one, so a long walk does not eat into the stay: 25 to 39 seconds on a sofa, 10
    // to 24 elsewhere.
    a.routine = ORoutine{kind, 0, nullptr};
    _goTo(a, spot, [this](OActor &r) {
        if (!r.routine)
            return;
        const QString &k = r.routine->kind;
        r.routine->until = now + (osIs(k, "sofa") ? 25 : 10) + 14 * rng->nextDouble();
        r.pose = osIs(k, "coffee") || osIs(k, "cooler") ? QStringLiteral("drink")
                 : osIs(k, "terrace")                             ? QStringLiteral("phone")
                                                                             : QStringLiteral("stand");
    });
}

// The next errand is due 25 to 85 seconds from now. A sleeper only wakes to reading where they
// are, while anyone else has their current intent applied again.
void OSim::_endRoutine(OActor &a) {
    a.routine.reset();
    a.nextRoutineAt = now + 25 + 60 * rng->nextDouble();
    if (osIs(a.pose, "sleep")) {
        a.pose = QStringLiteral("read");
        return;
    }
    if (a.intent)
        if (const OActorPtr p = ptrOf(a))
            _applyIntent(p, *a.intent);
}

} // namespace orvane_sales_design_tv
