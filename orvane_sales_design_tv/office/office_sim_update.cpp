// The frame update: one call per displayed frame advances the feed layer's
// tick, balloons, doors, elevators, every actor, chairs, printers, room
// lights, factory stations, coffee machines, racks, particles, robots and
// cars, in that order.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

double osEase(double value, double target, double rate, double dt) {
    return value + (target - value) * std::min(1.0, rate * dt);
}

double osPosePeriod(const QString &pose) {
    if (pose == QLatin1String("wave") || pose == QLatin1String("cheer"))
        return 0.22;
    if (pose == QLatin1String("type"))
        return 0.14;
    if (pose == QLatin1String("bench"))
        return 0.35;
    if (pose == QLatin1String("eat") || pose == QLatin1String("drink"))
        return 1.3;
    if (pose == QLatin1String("talk"))
        return 0.45;
    return 0.8;
}

bool osStandsAt(const OElevator &e) { return std::fabs(e.car - e.home) < 0.05; }

} // namespace

bool OSim::_chance(double perSecond, double dt) { return rng->nextDouble() < perSecond * dt; }

void OSim::_buildTileIndex() {
    tileIndex_.clear();
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const OActor &a = *actors[i];
        if (!a.visible)
            continue;
        const auto [tx, ty] = _tileOf(a.x, a.y);
        tileIndex_.push_back({tx + ty * world.W, static_cast<int>(i)});
    }
    std::sort(tileIndex_.begin(), tileIndex_.end());
    tileIndexValid_ = true;
}

void OSim::forNeighbours(const OActor &a, const std::function<void(const OActor &)> &visit) {
    _eachNeighbour(a, visit);
}

void OSim::update(double dt, double nowIn, double dark) {
    now = nowIn;
    if (onTick)
        onTick(dt, now);

    for (const auto &[id, t] : tasks)
        if (t->balloon && t->balloonUntil > 0 && now > t->balloonUntil)
            t->balloon.reset();

    // Doors asked for by walkers (two tiles ahead and underfoot) and robots.
    for (ODoor &d : world.doors)
        d.wanted = 0;
    const auto want = [this](int tile) {
        const auto it = doorAt.find(tile);
        if (it != doorAt.end())
            it->second->wanted = 1;
    };
    for (const OActorPtr &a : actors) {
        if (!a->visible || a->state != QLatin1String("walking"))
            continue;
        const int end = std::min(static_cast<int>(a->path.size()), a->pathIdx + 2);
        for (int i = a->pathIdx; i < end; ++i)
            want(a->path[static_cast<std::size_t>(i)].y() * world.W + a->path[static_cast<std::size_t>(i)].x());
        const auto [tx, ty] = _tileOf(a->x, a->y);
        want(ty * world.W + tx);
    }
    for (const ORobot &r : robots) {
        const auto [tx, ty] = _tileOf(r.x, r.y + 4);
        want(ty * world.W + tx);
    }
    for (ODoor &d : world.doors)
        d.open = d.wanted ? osEase(d.open, 1, 7, dt) : osEase(d.open, 0, 3, dt);

    _stepElevators(dt);
    _stepActors(dt);

    for (OObj &o : world.objs) {
        if (o.kind != QLatin1String("chair") || o.spin == 0)
            continue;
        const double s = o.spin > 0 ? 1 : -1;
        const double m = std::min(std::fabs(o.spin), 14 * dt);
        o.frame = std::fmod(std::fmod(o.frame + s * m + 8, 8) + 8, 8);
        o.spin -= s * m;
        if (std::fabs(o.spin) < 0.01) {
            o.spin = 0;
            o.frame = static_cast<int>(std::lround(o.frame)) & 7;
        }
    }
    for (OObj *p : world.printers)
        if (p->printing > 0)
            p->printing = std::max(0.0, p->printing - dt / 2.6);

    _stepRooms(dt);
    _stepMachines(dt);

    for (std::size_t i = particles.size(); i-- > 0;) {
        OParticle &p = particles[i];
        p.life -= dt;
        if (p.life > 0) {
            p.x += p.vx * dt;
            p.y += p.vy * dt;
            p.vy += p.gravity * dt;
        } else {
            particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    _stepRobots(dt);
    _stepCars(dt, dark);
}

void OSim::_stepElevators(double dt) {
    // The elevators somebody waits for, rides, arrives or leaves by.
    std::vector<const OElevator *> used;
    for (const OActorPtr &a : actors) {
        if (a->liftWait)
            used.push_back(a->liftWait->lift);
        if (a->ride) {
            used.push_back(a->ride->fromLift);
            used.push_back(a->ride->toLift);
        }
        used.push_back(a->arriveLift);
        used.push_back(a->exitLift);
    }
    std::sort(used.begin(), used.end());
    for (OElevator &e : world.elevators) {
        if (e.dwell > 0)
            e.dwell -= dt;
        const double d = e.target - e.car;
        if (std::fabs(d) > 0.02) {
            e.car += (d > 0 ? 1 : -1) * std::min(std::fabs(d), 0.8 * dt);
            e.moving = d > 0 ? 1 : -1;
            e.door = std::max(0.0, e.door - 3 * dt);
        } else {
            e.moving = 0;
            e.car = e.target;
            const bool wanted =
                e.dwell > 0 || now < e.holdUntil || std::binary_search(used.begin(), used.end(), &e);
            e.door = osEase(e.door, wanted ? 1 : 0, 4, dt);
        }
        if (e.dwell <= 0 && std::fabs(e.target - e.car) < 0.02 && _chance(1.0 / 45, dt)) {
            const int levels = std::max(1, elevatorsReady ? floorCount : 9);
            e.target = 1 + rng->nextInt(levels);
        }
    }
}

void OSim::_stepActors(double dt) {
    _buildTileIndex();
    const std::vector<OActorPtr> frame = actors;
    for (const OActorPtr &ap : frame) {
        OActor &a = *ap;
        if (a.ride) {
            OElevator *d = a.ride->toLift;
            if (now > a.ride->at && osStandsAt(*d) && d->door > 0.7) {
                ORide ride = std::move(*a.ride);
                a.ride.reset();
                a.visible = true;
                a.placed = true;
                a.x = kOTile * d->col + 8;
                a.y = 56;
                a.dir = QStringLiteral("down");
                d->dwell = 1.5;
                OSpot *final = ride.finalSpot;
                a.tripSpot = final;
                if (elevatorsReady) {
                    const quint32 h = ahash(QStringLiteral("x") + QString::number(a.id));
                    a.x += static_cast<double>(h % 3) * 9 - 9;
                    a.state = QStringLiteral("arrived");
                    a.pose = QStringLiteral("wave");
                    a.emoteUntil = now + 1.3;
                    OActor *rp = &a;
                    a.emoteDone = [this, rp, final, f = std::move(ride.onArrive)] { _goTo(*rp, final, f); };
                } else {
                    _goTo(a, final, std::move(ride.onArrive));
                }
            } else {
                d->target = d->home;
                d->dwell = std::max(d->dwell, 0.5);
            }
            continue;
        }
        if (a.arriveLift) {
            OElevator *e = a.arriveLift;
            if (osStandsAt(*e) && e->door > 0.8) {
                a.arriveLift = nullptr;
                a.visible = true;
                a.placed = true;
                a.x = kOTile * e->col + 8;
                a.y = 54;
                a.dir = QStringLiteral("down");
                OIntent intent = a.arriveIntent.value_or(OIntent{});
                a.arriveIntent.reset();
                a.intent.reset();
                if (elevatorsReady) {
                    a.state = QStringLiteral("arrived");
                    a.pose = QStringLiteral("wave");
                    a.emoteUntil = now + 1.3;
                    std::weak_ptr<OActor> weak = ap;
                    a.emoteDone = [this, weak, intent] {
                        if (const OActorPtr p = weak.lock())
                            _applyIntent(p, intent);
                    };
                } else {
                    _applyIntent(ap, intent);
                }
                _pushFeed(QStringLiteral("arrive"), ap, std::move(intent));
            } else {
                e->target = e->home;
            }
            continue;
        }
        if (a.liftWait) {
            OElevator *e = a.liftWait->lift;
            if (now >= e->holdUntil || now - a.liftWait->since > 6) {
                const std::function<void()> go = std::move(a.liftWait->go);
                a.liftWait.reset();
                if (go)
                    go();
            } else {
                e->dwell = std::max(e->dwell, 0.5);
                a.pose = QStringLiteral("stand");
            }
            if (a.liftWait || !a.visible)
                continue;
        }
        if (a.emoteDone && a.visible) {
            if (now >= a.emoteUntil) {
                const std::function<void()> done = std::move(a.emoteDone);
                a.emoteDone = nullptr;
                a.emote.reset();
                a.pose = QStringLiteral("stand");
                done();
            } else {
                a.pose = a.emote.value_or(QStringLiteral("wave"));
            }
        }
        if ((a.exitLift || a.exitOutside) && a.goneAt > 0 && now > a.goneAt) {
            if (a.exitLift)
                a.exitLift->dwell = 1.2;
            _removeActor(ap);
            _pushFeed(QStringLiteral("leave"), ap, std::nullopt);
            continue;
        }
        if (!a.visible)
            continue;
        _stepMove(a, dt);

        a.altTimer += dt;
        if (a.altTimer > osPosePeriod(a.pose)) {
            a.altTimer = 0;
            a.alt = 1 - a.alt;
        }
        const QString kind = a.intent ? a.intent->kind : QString();
        const bool arrived = a.state == QLatin1String("arrived");
        if (kind == QLatin1String("patrol") && arrived && a.patrolUntil > 0) {
            const double s = now - a.patrolSince;
            a.pose = s > 1 && s < 4.5 && a.patrolBuddy ? QStringLiteral("talk") : QStringLiteral("stand");
            if (now > a.patrolUntil) {
                a.patrolUntil = 0;
                _patrolNext(a);
            }
        }
        if (kind == QLatin1String("talk") && a.state == QLatin1String("arrived") && a.intent && a.intent->partner) {
            const OActorPtr p = a.intent->partner;
            if (a.talkSince > 0) {
                const int k = static_cast<int>(std::floor((now - a.talkSince) / 2.6));
                const int b = a.id >= p->id ? 1 : 0;
                a.pose = k % 2 == b ? QStringLiteral("talk") : QStringLiteral("stand");
                if (now - a.talkSince > 75 && a.id < p->id) {
                    talksDone.insert(a.intent->key);
                    a.talkSince = 0;
                    p->talkSince = 0;
                    _applyIntent(ap, _decideAgent(a));
                    _applyIntent(p, _decideAgent(*p));
                }
            } else if (p->state == QLatin1String("arrived") && p->intent && p->intent->key == a.intent->key) {
                _faceEach(a, *p);
                a.talkSince = now;
                p->talkSince = now;
            }
        }
        const bool isAgent = a.kind == QLatin1String("agent");
        if (isAgent && kind == QLatin1String("idle")) {
            if (!a.routine && a.state == QLatin1String("arrived") && now > a.nextRoutineAt) {
                _startRoutine(a);
            } else if (a.routine && a.routine->until > 0 && now > a.routine->until &&
                       a.state != QLatin1String("walking")) {
                const OActorPtr partner = a.routine->partner;
                _endRoutine(a);
                if (partner && partner->routine && partner->routine->partner.get() == &a)
                    _endRoutine(*partner);
            }
            if (a.routine && a.routine->kind == QLatin1String("chat") && a.state == QLatin1String("arrived") &&
                a.routine->partner && a.routine->partner->state == QLatin1String("arrived")) {
                OActor &p = *a.routine->partner;
                if (std::hypot(p.x - a.x, p.y - a.y) < 30) {
                    _faceEach(a, p);
                    const double o = a.id < p.id ? 0 : 1.6;
                    a.pose = static_cast<long long>(std::floor((now + o) / 3.2)) % 2 != 0 ? QStringLiteral("stand")
                                                                                          : QStringLiteral("talk");
                }
            }
            if (a.routine && a.routine->kind == QLatin1String("nap") && a.spot &&
                a.spot->kind == QLatin1String("desk")) {
                a.pose = QStringLiteral("sleep");
                if (_chance(0.7, dt))
                    emitParticle(OParticle{QStringLiteral("z"), a.x + 3, a.y - 26, 2, -6, 2.2, 0, 1, 1, 0, {}, {}});
            }
        } else if (isAgent && a.routine && a.routine->kind == QLatin1String("printer") && a.routine->until > 0 &&
                   now > a.routine->until) {
            a.carrying = false;
            _endRoutine(a);
        }
        if (a.state == QLatin1String("arrived")) {
            if (a.pose == QLatin1String("drink") && a.alt == 1 && _chance(2.5, dt)) {
                emitParticle(OParticle{QStringLiteral("steam"), a.dir == QLatin1String("left") ? a.x - 4 : a.x + 2,
                                       a.y - 16, 0, -7, 1.1, 0, 0.8, 0.7, rng->nextDouble() * 6, {}, {}});
            } else if (a.pose == QLatin1String("type") && a.spot && a.spot->monitor && _chance(2.2, dt)) {
                static const char *const kBits[] = {"#5af27a", "#57b8ff", "#ffd08a", "#c47dff"};
                const OObj &m = *a.spot->monitor;
                const double u = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("bit"), m.x + 3 + u * 10, m.y + 1, 0, -9, 1.0, 0, 0.6, 1, 0,
                                       QString::fromLatin1(kBits[rng->nextInt(4)]), {}});
            } else if (a.pose == QLatin1String("bench") && !a.workFam && _chance(0.8, dt)) {
                const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("spark"), a.x + u * 8 - 4, a.y - 18, (u1 - 0.5) * 30,
                                       -20 - u2 * 20, 0.5, 90, 0.4, 1, 0, {}, {}});
            }
        }
    }
    tileIndexValid_ = false;
}

void OSim::_stepRooms(double dt) {
    std::vector<const ORoom *> occupied;
    int inFactory = 0;
    for (const OActorPtr &a : actors) {
        if (!a->visible)
            continue;
        const auto [tx, ty] = _tileOf(a->x, a->y);
        const ORoom *r = world.room.empty() ? nullptr : world.room[static_cast<std::size_t>(world.idx(tx, ty))];
        if (!r)
            continue;
        occupied.push_back(r);
        if (r->factory)
            ++inFactory;
    }
    std::sort(occupied.begin(), occupied.end());
    for (ORoom &r : world.rooms) {
        double target = 0;
        if (r.corridor)
            target = r.factory ? (inFactory >= 1 ? 0.85 : 0.15) : 0.7;
        else if (r.outdoor)
            target = 0;
        else if (std::binary_search(occupied.begin(), occupied.end(), &r))
            target = 1;
        else if (r.key == QLatin1String("lobby") || r.key == QLatin1String("hub"))
            target = 0.4;
        else if (r.dark)
            target = 0.3;
        r.light = osEase(r.light, target, 1.5, dt);
    }
}

void OSim::_stepMachines(double dt) {
    for (const OFabStation &st : world.fab.stations)
        if (st.room)
            st.room->busy = 0;
    for (const OActorPtr &a : actors) {
        if (!a->visible || a->state != QLatin1String("arrived") || !a->spot || !a->spot->room)
            continue;
        const QString &k = a->spot->kind;
        if (k != QLatin1String("fabwork") && k != QLatin1String("fabwork2"))
            continue;
        ORoom &room = *a->spot->room;
        ++room.busy;
        if (k != QLatin1String("fabwork") || a->pose != QLatin1String("bench") || !room.machine)
            continue;
        const OObj &m = *room.machine;
        const QString fam = a->workFam.value_or(QString());
        if (fam == QLatin1String("weld") && _chance(9, dt)) {
            for (int i = 0; i < 3; ++i) {
                const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("spark"), m.x + 24 + u * 6, m.y + 18, (u1 - 0.5) * 50,
                                       -25 - u2 * 30, 0.45, 120, 0.35, 1, 0, {}, {}});
            }
        } else if ((fam == QLatin1String("saw") || fam == QLatin1String("grind")) && _chance(5, dt)) {
            const bool saw = fam == QLatin1String("saw");
            const double u1 = rng->nextDouble(), u2 = rng->nextDouble();
            emitParticle(OParticle{QStringLiteral("spark"), m.x + (saw ? 24 : 26), m.y + (saw ? 13 : 14),
                                   (u1 - 0.2) * 40, -10 - u2 * 20, 0.35, 110, 0.3, 1, 0, {}, {}});
        } else if (fam == QLatin1String("paint") && _chance(6, dt)) {
            const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
            emitParticle(OParticle{QStringLiteral("steam"), m.x + 18 + u * 12, m.y + 22, (u1 - 0.5) * 8, -4, 1.2, 0, 1,
                                   0.45, u2 * 6, {}, {}});
        }
    }
    double load = 0;
    if (live.is_object()) {
        const auto metrics = live.find("metrics");
        if (metrics != live.end() && metrics->is_object()) {
            const auto lp = metrics->find("load_percent");
            if (lp != metrics->end() && lp->is_number())
                load = lp->get<double>();
        }
    }
    std::vector<double> drinkers;  // x of every coffee spot someone stands on
    for (const OActorPtr &a : actors)
        if (a->visible && a->spot && a->spot->kind == QLatin1String("coffee") && a->state == QLatin1String("arrived"))
            drinkers.push_back(a->spot->x);
    for (OObj &o : world.objs) {
        if (o.kind == QLatin1String("coffee")) {
            const bool busy = std::any_of(drinkers.begin(), drinkers.end(),
                                          [&](double x) { return std::fabs(x - (o.x + 8)) < 20; });
            if (_chance(busy ? 6 : 0.6, dt)) {
                const double u = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("steam"), o.x + 7 + u * 3, o.y + 9, 0, -8, 1.3, 0, 1, 0.8,
                                       u2 * 6, {}, {}});
            }
        } else if (o.kind == QLatin1String("rack") && load > 85 && _chance(0.25, dt)) {
            for (int i = 0; i < 4; ++i) {
                const int n = rng->nextInt(24);
                const double u1 = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("spark"), o.x + 13, o.y + 6 + n, u1 * 20 + 10, -15 - u2 * 20,
                                       0.45, 110, 0.35, 1, 0, {}, {}});
            }
        }
    }
}

} // namespace orvane_sales_design_tv
