// The machines that move on their own: the two patrol robots, the factory
// forklift and the cars on the street with their headlights.

#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

// Draws up to 40 random tiles and takes the first walkable one inside the forklift's own room that
// is not a door. Without such a tile it returns nothing, and _stepRobots tries again after its
// pause.
std::optional<QPoint> OSim::_forkliftTarget(const ORobot &forklift) {
    const ORoom *room = forklift.fabRoom;
    if (!room)
        return std::nullopt;
    for (int i = 0; i < 40; ++i) {
        const int c = room->x + static_cast<int>(std::floor(rng->nextDouble() * room->w));
        // Three draws in five use rows 45 to 48, the rest the whole height of the room. The room
        // test below throws out a row that does not belong to it.
        const int r = rng->nextDouble() < 0.6 ? 45 + rng->nextInt(4)
                                              : room->y + static_cast<int>(std::floor(rng->nextDouble() * room->h));
        if (!world.inGrid(c, r))
            continue;
        const int t = world.idx(c, r);
        if (!world.room.empty() && world.room[static_cast<std::size_t>(t)] == room && world.walk[t] == 1 &&
            !doorAt.contains(t))
            return QPoint(c, r);
    }
    return std::nullopt;
}

void OSim::_stepRobots(double dt) {
    for (ORobot &r : robots) {
        // Each robot does one thing per frame: sit out its pause, plan a path, or follow one.
        // Planning always ends in a pause, so a failed search is not repeated on every frame.
        if (r.wait > 0) {
            r.wait -= dt;
            continue;
        }
        const auto [tx0, ty0] = _tileOf(r.x, r.y);
        if (r.forklift && r.pathIdx >= static_cast<int>(r.path.size())) {
            const std::optional<QPoint> goal = _forkliftTarget(r);
            std::optional<OPath> p;
            if (goal) {
                const ORoom *hall = r.fabRoom;
                // The extra cost is 0 inside the hall and 30 outside it, which steers the forklift
                // away from leaving its hall without forbidding it.
                p = pathfinder.find(tx0, ty0, goal->x(), goal->y(), [this, hall](int x, int y) {
                    return world.room[static_cast<std::size_t>(world.idx(x, y))] == hall ? 0.0 : 30.0;
                });
            }
            // A failed search leaves an empty path, which counts as finished, so a new goal is
            // drawn once the pause of 2 to 6 seconds is over.
            r.path = p ? std::move(*p) : OPath{};
            r.pathIdx = 0;
            r.wait = 2 + 4 * rng->nextDouble();
            continue;
        }
        if (r.pathIdx < static_cast<int>(r.path.size())) {
            const QPoint t = r.path[static_cast<std::size_t>(r.pathIdx)];
            const double ex = kOTile * t.x() + 8 - r.x, ey = kOTile * t.y() + 11 - r.y;
            // Only visible actors in front count: the dot product with the heading must be
            // positive. Heading right with ex 20, someone 5 units behind gives -100 and does not
            // stop the robot.
            const bool inTheWay = std::any_of(actors.begin(), actors.end(), [&](const OActorPtr &a) {
                const double ox = a->x - r.x, oy = a->y - r.y;
                // Never nearer than either side: most are ruled out before the distance.
                return a->visible && std::fabs(ox) < 13 && std::fabs(oy) < 13 && std::hypot(ox, oy) < 13 &&
                       ox * ex + oy * ey > 0;
            });
            if (inTheWay) {
                r.wait = 0.6;
                continue;
            }
            ODoor *const door = _doorOn(t.y() * world.W + t.x());
            if (door && door->open < 0.6) {
                door->wanted = 1;
                continue;
            }
            const double d = std::hypot(ex, ey);
            // Capping the step at the remaining distance keeps a long frame from carrying the
            // robot past the tile.
            const double step = std::min(d, (r.forklift ? 26 : 18) * dt);
            if (d > 0.01) {
                r.x += ex / d * step;
                r.y += ey / d * step;
                // The face changes only on a clear sideways move, so tiny offsets on a vertical
                // stretch do not flip it back and forth.
                if (std::fabs(ex) > 0.3)
                    r.face = ex > 0 ? 1 : -1;
            }
            // The distance is the one from before this step, so the index moves on one frame after
            // the robot has come close.
            if (d < 1)
                ++r.pathIdx;
            continue;
        }
        static const char *const kRooms[] = {"corridor1", "corridor2", "hub", "cafe", "dining", "exit", "lobby"};
        // A little over half of the trips lead back to the robot's own room, the others to one of
        // the seven shared rooms, whose number must match the bound of the draw.
        const QString room = rng->nextDouble() < 0.55 ? r.roomKey : QString::fromLatin1(kRooms[rng->nextInt(7)]);
        const OSpot *goal = _floorSpot(room);
        std::optional<OPath> p = pathfinder.find(tx0, ty0, goal->tx, goal->ty);
        r.path = p ? std::move(*p) : OPath{};
        r.pathIdx = 0;
        r.wait = 1 + 3 * rng->nextDouble();
    }
}

// The world's "dyn" lights are the cars' headlights, in the order of the cars.
void OSim::_stepCars(double dt, double dark) {
    const double right = kOTile * world.W;
    carTimer -= dt;
    // The timer keeps falling while four cars are out, so a new one can follow as soon as a place
    // is free. Otherwise 2.5 to 7.5 seconds pass between cars.
    if (carTimer < 0 && cars.size() < 4) {
        carTimer = 2.5 + 5 * rng->nextDouble();
        OCar car;
        car.dir = rng->nextBool() ? 1 : -1;
        car.light.radius = 34;
        car.light.color = QStringLiteral("#fff3c0");
        car.light.kind = QStringLiteral("dyn");
        // Light and car are both appended, which keeps the two lists in step. This must happen
        // before the light pointers are gathered below, as growing the list may move its elements.
        world.lights.push_back(car.light);
        // Cars start 40 units outside the picture and are removed at 60, so a new car is not taken
        // away at once.
        car.x = car.dir > 0 ? -40 : right + 40;
        car.y = car.dir > 0 ? 876 : 904;
        car.cruise = 45 + 35 * rng->nextDouble();
        car.model = rng->nextInt(7);
        cars.push_back(std::move(car));
    }
    // Kept between frames, so a frame allocates nothing here.
    std::vector<OLight *> &lights = carLights_;
    lights.clear();
    for (OLight &l : world.lights)
        if (osIs(l.kind, "dyn"))
            lights.push_back(&l);
    std::vector<std::size_t> &gone = carsGone_;
    gone.clear();
    for (std::size_t i = cars.size(); i-- > 0;) {
        OCar &c = cars[i];
        const OCar *ahead = nullptr;
        for (const OCar &o : cars) {
            // Multiplying by the direction makes the gap positive for a car in front whichever way
            // they drive: heading left from 300, a car at 260 gives 40, close enough to slow down
            // for.
            const double gap = (o.x - c.x) * c.dir;
            if (&o != &c && o.dir == c.dir && gap > 0 && gap < 48)
                ahead = &o;
        }
        const double wanted = ahead ? std::min(c.cruise, ahead->cruise) : c.cruise;
        // A new car starts at its wanted speed instead of pulling away from a standstill at the
        // edge.
        if (c.v == 0)
            c.v = wanted;
        c.v += (wanted - c.v) * std::min(1.0, 2 * dt);
        c.x += c.dir * c.v * dt;
        c.light.x = c.x + 26 * c.dir;
        c.light.y = c.y - 6;
        c.light.glow = dark > 0.2 ? 0.9 : 0;
        if (i < lights.size())
            *lights[i] = c.light;
        if (c.x < -60 || c.x > right + 60)
            gone.push_back(i);
    }
    // Removed from the back, so the indices still to go stay valid.
    for (std::size_t i : gone) {
        if (i < lights.size()) {
            // The position in the world's list comes from the pointer's distance to its start. The
            // pointers behind it step back by one, because they would otherwise name the light
            // after their own.
            OLight *l = lights[i];
            world.lights.erase(world.lights.begin() + (l - world.lights.data()));
            lights.erase(lights.begin() + static_cast<std::ptrdiff_t>(i));
            for (std::size_t j = i; j < lights.size(); ++j)
                --lights[j];  // the vector closed the gap behind the erased light
        }
        cars.erase(cars.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

} // namespace orvane_sales_design_tv
