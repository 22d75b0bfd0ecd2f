// The frame update: one call per displayed frame advances the feed layer's
// tick, balloons, doors, elevators, every actor, chairs, printers, room
// lights, factory stations, coffee machines, racks, particles, robots and
// cars, in that order.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace orvane_sales_design_tv {

namespace {

// Moves a value part of the way to its target, more slowly the closer it gets: from 0 to 1 at rate
// 7 and dt 0.02 it gains 0.14. The cap makes a very long frame land on the target instead of
// swinging past it.
double osEase(double value, double target, double rate, double dt) {
    return value + (target - value) * std::min(1.0, rate * dt);
}

// Seconds between two flips of an actor's alt frame. _stepActors looks it up by the current pose,
// so a change of pose changes the rhythm at once.
double osPosePeriod(const QString &pose) {
    if (osIs(pose, "wave") || osIs(pose, "cheer"))
        return 0.22;
    if (osIs(pose, "type"))
        return 0.14;
    if (osIs(pose, "bench"))
        return 0.35;
    if (osIs(pose, "eat") || osIs(pose, "drink"))
        return 1.3;
    if (osIs(pose, "talk"))
        return 0.45;
    return 0.8;
}

bool osStandsAt(const OElevator &e) { return std::fabs(e.car - e.home) < 0.05; }

} // namespace

// Turns a rate per second into a chance for this frame, so effects come equally often at any frame
// rate: 2.5 per second at dt 0.02 is 0.05. One call yields at most one event, however long the
// frame.
bool OSim::_chance(double perSecond, double dt) { return rng->nextDouble() < perSecond * dt; }

// Builds the list of visible actors ordered by tile and then by list place, with rowStart_ marking
// where each row begins, so neighbours can be found without going through everybody. The tiles are
// those at the start of the frame.
void OSim::_buildTileIndex() {
    // The same actors visible as at the last build: their entries take their
    // tiles now, and the last frame's order, which few have left since, is
    // mended by insertion. (tile, index) pairs are all different, so this
    // gives the very order the full build below gives.
    const std::size_t entries = tileIndex_.size();
    // The stored pointers are compared with the live list before tileActor_ is followed at all,
    // since an actor removed since the last build would leave a dangling pointer there.
    bool same = indexedActors_.size() == actors.size();
    std::size_t visibleNow = 0;
    for (std::size_t i = 0; same && i < actors.size(); ++i) {
        same = indexedActors_[i] == actors[i].get();
        visibleNow += actors[i]->visible;
    }
    for (std::size_t k = 0; same && k < entries; ++k)
        same = tileActor_[k]->visible;
    // All old entries still visible and the same number visible now means the very same set, so
    // nobody appeared or vanished.
    if (same && visibleNow == entries) {
        const int rows = kOWorldH;
        // Counts go one slot further on than their row, so the running sum at the end turns them
        // into starts: rows holding 2, 0 and 3 actors give 0, 2, 2, 5. Row y then spans
        // rowStart_[y] to rowStart_[y + 1].
        rowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
        std::pair<int, int> *const index = tileIndex_.data();
        for (std::size_t k = 0; k < entries; ++k) {
            const OActor &a = *tileActor_[k];
            const auto [tx, ty] = _tileOf(a.x, a.y);
            // Only the tile is renewed. The second half, the place in the actor list, still holds
            // because the list was found unchanged.
            index[k].first = tx + ty * world.W;
            ++rowStart_[static_cast<std::size_t>(ty) + 1];
        }
        for (std::size_t k = 1; k < entries; ++k) {
            if (!(index[k] < index[k - 1]))
                continue;
            // The entry and its actor pointer have to move together, as both arrays are read by
            // the same index.
            const std::pair<int, int> moved = index[k];
            const OActor *const movedActor = tileActor_[k];
            std::size_t j = k;
            for (; j > 0 && moved < index[j - 1]; --j) {
                index[j] = index[j - 1];
                tileActor_[j] = tileActor_[j - 1];
            }
            index[j] = moved;
            tileActor_[j] = movedActor;
        }
        for (int y = 0; y < rows; ++y)
            rowStart_[static_cast<std::size_t>(y) + 1] += rowStart_[static_cast<std::size_t>(y)];
        tileIndexValid_ = true;
        return;
    }
    // Sorted by (tile, index) without a comparison sort: the visible actors,
    // taken in list order, are put in column order by one counting pass and
    // then in row order by another. Each pass keeps the order it finds, so
    // the actors of one tile stay in list order.
    const int rows = kOWorldH;
    const int cols = std::max(1, world.W);
    // These counts are also shifted by one slot, so that summing them gives the first place of
    // each column and row.
    rowCount_.assign(static_cast<std::size_t>(rows) + 1, 0);
    colCount_.assign(static_cast<std::size_t>(cols) + 1, 0);
    rowScratch_.clear();
    rowOf_.clear();
    colOf_.clear();
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const OActor &a = *actors[i];
        if (!a.visible)
            continue;
        const auto [tx, ty] = _tileOf(a.x, a.y);
        rowScratch_.push_back({tx + ty * world.W, static_cast<int>(i)});
        rowOf_.push_back(ty);
        colOf_.push_back(tx);
        ++rowCount_[static_cast<std::size_t>(ty) + 1];
        ++colCount_[static_cast<std::size_t>(tx) + 1];
    }
    const std::size_t n = rowScratch_.size();
    for (int c = 0; c < cols; ++c)
        colCount_[static_cast<std::size_t>(c) + 1] += colCount_[static_cast<std::size_t>(c)];
    // byCol_ holds places in rowScratch_, not actors. Each column's start serves as a write
    // position and moves on with every entry, which keeps list order within a column.
    byCol_.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        byCol_[static_cast<std::size_t>(colCount_[static_cast<std::size_t>(colOf_[k])]++)] = static_cast<int>(k);
    rowStart_.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (int y = 0; y < rows; ++y)
        rowStart_[static_cast<std::size_t>(y) + 1] = rowStart_[static_cast<std::size_t>(y)] + rowCount_[static_cast<std::size_t>(y) + 1];
    tileIndex_.resize(n);
    // The row starts are copied back into rowCount_ to serve as write positions, because rowStart_
    // itself has to stay intact for the lookups.
    for (int y = 0; y < rows; ++y)
        rowCount_[static_cast<std::size_t>(y)] = rowStart_[static_cast<std::size_t>(y)];
    for (const int k : byCol_)
        tileIndex_[static_cast<std::size_t>(rowCount_[static_cast<std::size_t>(rowOf_[static_cast<std::size_t>(k)])]++)] =
            rowScratch_[static_cast<std::size_t>(k)];
    tileActor_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        tileActor_[i] = actors[static_cast<std::size_t>(tileIndex_[i].second)].get();
    // The whole list is remembered, hidden actors included, as the next build compares it place by
    // place to decide whether the quick way applies.
    indexedActors_.resize(actors.size());
    for (std::size_t i = 0; i < actors.size(); ++i)
        indexedActors_[i] = actors[i].get();
    tileIndexValid_ = true;
}

void OSim::forNeighbours(const OActor &a, const std::function<void(const OActor &)> &visit) {
    _eachNeighbour(a, visit);
}

// The time is stored first because the steps below compare their deadlines with now. Door wishes
// are gathered and the doors moved before the actors walk, so walkers meet the doors as they stand
// in this frame.
void OSim::update(double dt, double nowIn, double dark) {
    now = nowIn;
    if (onTick)
        onTick(dt, now);

    // A balloon whose end time is 0 has no deadline and is left in place.
    for (const auto &[id, t] : tasks)
        if (t->balloon && t->balloonUntil > 0 && now > t->balloonUntil)
            t->balloon.reset();

    // Doors asked for by walkers (two tiles ahead and underfoot) and robots.
    for (ODoor &d : world.doors)
        d.wanted = 0;
    const auto want = [this](int tile) {
        if (ODoor *d = _doorOn(tile))
            d->wanted = 1;
    };
    for (const OActorPtr &a : actors) {
        if (!a->visible || !osIs(a->state, "walking"))
            continue;
        // The end is capped at the path's length: at index 9 of 10 tiles only one tile is asked
        // for, and a finished path asks for none.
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
    // Doors open faster than they close. From shut, rate 7 passes the 0.65 that walkers wait for
    // after about 0.15 seconds.
    for (ODoor &d : world.doors)
        d.open = d.wanted ? osEase(d.open, 1, 7, dt) : osEase(d.open, 0, 3, dt);

    _stepElevators(dt);
    _stepActors(dt);

    // The index holds pointers into the object list, which adding or removing objects can
    // invalidate. The test looks at the count alone.
    if (objCount_ != world.objs.size())
        _indexObjs();
    for (OObj *chair : chairObjs_) {
        OObj &o = *chair;
        if (o.spin == 0)
            continue;
        // The spin is the signed number of frames still to turn, used up at 14 per second. The
        // double fmod keeps the frame within 0 to 8 in both directions: from 0.1, a turn of -0.3
        // gives 7.8.
        const double s = o.spin > 0 ? 1 : -1;
        const double m = std::min(std::fabs(o.spin), 14 * dt);
        o.frame = std::fmod(std::fmod(o.frame + s * m + 8, 8) + 8, 8);
        o.spin -= s * m;
        // A chair that has run out settles on a whole frame. Rounding may give 8, which the mask
        // turns into 0.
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

    // Going backwards lets a particle be erased without skipping the one after it or disturbing
    // the indices still to come.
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
    std::vector<const OElevator *> &used = usedLifts_;
    // The list is rebuilt each frame from what the actors currently refer to, so no lift has to be
    // released by hand. An elevator may be in it several times, which the search below does not
    // mind.
    used.clear();
    const auto use = [&used](const OElevator *e) {
        if (e)
            used.push_back(e);
    };
    for (const OActorPtr &a : actors) {
        if (a->liftWait)
            use(a->liftWait->lift);
        if (a->ride) {
            use(a->ride->fromLift);
            use(a->ride->toLift);
        }
        use(a->arriveLift);
        use(a->exitLift);
    }
    // The binary search further down needs the pointers in order.
    std::sort(used.begin(), used.end());
    for (OElevator &e : world.elevators) {
        if (e.dwell > 0)
            e.dwell -= dt;
        const double d = e.target - e.car;
        // The car travels 0.8 levels per second, so three levels take 3.75 seconds, and the door
        // closes while it moves. Once within 0.02 the car is set exactly on its target, so no
        // small remainder adds up.
        if (std::fabs(d) > 0.02) {
            e.car += (d > 0 ? 1 : -1) * std::min(std::fabs(d), 0.8 * dt);
            e.moving = d > 0 ? 1 : -1;
            e.door = std::max(0.0, e.door - 3 * dt);
        } else {
            e.moving = 0;
            e.car = e.target;
            // The door stays open for a running dwell, a hold, or anybody who still refers to this
            // elevator, and closes otherwise.
            const bool wanted =
                e.dwell > 0 || now < e.holdUntil || std::binary_search(used.begin(), used.end(), &e);
            e.door = osEase(e.door, wanted ? 1 : 0, 4, dt);
        }
        // A resting car sets off for a random level about once in 45 seconds. If an actor is
        // riding to it or arriving by it, _stepActors sends it back to its home level in the same
        // frame.
        if (e.dwell <= 0 && std::fabs(e.target - e.car) < 0.02 && _chance(1.0 / 45, dt)) {
            // At least one level is needed for the draw to have a range. Until elevatorsReady is
            // set, nine are assumed.
            const int levels = std::max(1, elevatorsReady ? floorCount : 9);
            e.target = 1 + rng->nextInt(levels);
        }
    }
}

// Takes each actor through its stages in a fixed order: riding, arriving by lift, waiting for a
// lift, emoting, leaving, then walking and the poses and errands of its intent. The first two
// always end the actor's frame, so nobody walks while still in a lift.
void OSim::_stepActors(double dt) {
    _buildTileIndex();
    // The actors of this frame; the list is kept for the next. The list
    // holds them, as they all are in `actors` and one removed while the
    // frame runs stays in frameRemoved_ until it ends: a list of shared
    // pointers would count every actor up and down again each frame.
    std::vector<OActor *> frame = std::move(frameScratch_);
    frame.clear();
    for (const OActorPtr &p : actors)
        frame.push_back(p.get());
    ++stepDepth_;
    // The shared pointer of an actor of this frame, for the few steps that
    // hand it on.
    const auto shared = [this](const OActor &a) {
        for (const OActorPtr &p : actors)
            if (p.get() == &a)
                return p;
        for (const OActorPtr &p : frameRemoved_)
            if (p.get() == &a)
                return p;
        return OActorPtr{};
    };
    for (OActor *const actor : frame) {
        OActor &a = *actor;
        if (a.ride) {
            OElevator *d = a.ride->toLift;
            // Three things must come together: the travel time is over, the car stands at its home
            // level and its door is mostly open. Until then the other branch keeps calling the car
            // home.
            if (now > a.ride->at && osStandsAt(*d) && d->door > 0.7) {
                // The ride is moved out before it is reset, because its spot and arrival callback
                // are still needed below.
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
                    // The remainder is 0, 1 or 2, which gives an offset of -9, 0 or 9, so people
                    // leaving the same lift do not all stand on one point. The hash of the id
                    // makes it the same for an actor each time.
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
                // The intent is taken out before both stored ones are cleared, so the actor starts
                // without a current intent until the planned one is applied.
                OIntent intent = a.arriveIntent.value_or(OIntent{});
                a.arriveIntent.reset();
                a.intent.reset();
                if (elevatorsReady) {
                    a.state = QStringLiteral("arrived");
                    a.pose = QStringLiteral("wave");
                    a.emoteUntil = now + 1.3;
                    // The callback is stored in the actor itself, so a shared pointer in it would
                    // keep the actor alive through its own member. The weak one also lets the
                    // callback do nothing if the actor is gone by then.
                    std::weak_ptr<OActor> weak = shared(a);
                    a.emoteDone = [this, weak, intent] {
                        if (const OActorPtr p = weak.lock())
                            _applyIntent(p, intent);
                    };
                } else {
                    _applyIntent(shared(a), intent);
                }
                _pushFeed(QStringLiteral("arrive"), shared(a), std::move(intent));
            } else {
                e->target = e->home;
            }
            continue;
        }
        if (a.liftWait) {
            OElevator *e = a.liftWait->lift;
            // The wait ends when the elevator's hold is over, or after 6 seconds in any case, so a
            // hold that keeps being extended cannot trap anyone.
            if (now >= e->holdUntil || now - a.liftWait->since > 6) {
                // The callback is moved out and the wait cleared before it runs, so it may set up
                // a new wait. The test afterwards reads the actor afresh to see whether it did, or
                // whether the actor is now hidden.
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
                // The callback may start another emote, so it runs from a local copy with the
                // member already cleared. Clearing afterwards would wipe out the new one.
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
            // The shared pointer is fetched before the removal because the feed entry still needs
            // the actor afterwards.
            const OActorPtr ap = shared(a);
            _removeActor(ap);
            _pushFeed(QStringLiteral("leave"), ap, std::nullopt);
            continue;
        }
        if (!a.visible)
            continue;
        _stepMove(a, dt);

        a.altTimer += dt;
        // The timer restarts from 0, so a long frame flips the picture once and does not catch up
        // on missed flips.
        if (a.altTimer > osPosePeriod(a.pose)) {
            a.altTimer = 0;
            a.alt = 1 - a.alt;
        }
        // What the actor set out to do this frame, before anything below changes it.
        const QString *const kind = a.intent ? &a.intent->kind : nullptr;
        const bool patrols = kind && osIs(*kind, "patrol");
        const bool talks = kind && osIs(*kind, "talk");
        const bool idles = kind && osIs(*kind, "idle");
        const bool arrived = osIs(a.state, "arrived");
        if (patrols && arrived && a.patrolUntil > 0) {
            // With a buddy, the stop shows talking from 1 to 4.5 seconds after it began, and
            // standing before and after that.
            const double s = now - a.patrolSince;
            a.pose = s > 1 && s < 4.5 && a.patrolBuddy ? QStringLiteral("talk") : QStringLiteral("stand");
            if (now > a.patrolUntil) {
                // The end time is cleared before the next leg is chosen, so that a new one set by
                // _patrolNext is not lost.
                a.patrolUntil = 0;
                _patrolNext(a);
            }
        }
        if (talks && osIs(a.state, "arrived") && a.intent && a.intent->partner) {
            // A copy of the pointer, since applying a new intent below replaces the one that holds
            // the partner.
            const OActorPtr p = a.intent->partner;
            if (a.talkSince > 0) {
                // Turns last 2.6 seconds and the lower id speaks first: 4 seconds in, k is 1 and
                // the higher id talks. Both sides work from the same start time, so exactly one
                // talks at a time.
                const int k = static_cast<int>(std::floor((now - a.talkSince) / 2.6));
                const int b = a.id >= p->id ? 1 : 0;
                a.pose = k % 2 == b ? QStringLiteral("talk") : QStringLiteral("stand");
                // Only the lower id ends the talk, so it happens once per pair. The key is
                // recorded before either partner is decided anew, and before the intent that holds
                // it is replaced.
                if (now - a.talkSince > 75 && a.id < p->id) {
                    talksDone.insert(a.intent->key);
                    a.talkSince = 0;
                    p->talkSince = 0;
                    _applyIntent(shared(a), _decideAgent(a));
                    _applyIntent(p, _decideAgent(*p));
                }
            } else if (osIs(p->state, "arrived") && p->intent && p->intent->key == a.intent->key) {
                // The talk begins only once both have arrived for the same key, and both get the
                // same start time, on which the turns rely.
                _faceEach(a, *p);
                a.talkSince = now;
                p->talkSince = now;
            }
        }
        const bool isAgent = osIs(a.kind, "agent");
        if (isAgent && idles) {
            if (!a.routine && osIs(a.state, "arrived") && now > a.nextRoutineAt) {
                _startRoutine(a);
            } else if (a.routine && a.routine->until > 0 && now > a.routine->until &&
                       !osIs(a.state, "walking")) {
                // The partner is copied first because _endRoutine resets the routine that names
                // them. Their own routine ends only if it still points back here, as they may have
                // moved on to something else.
                const OActorPtr partner = a.routine->partner;
                _endRoutine(a);
                if (partner && partner->routine && partner->routine->partner.get() == &a)
                    _endRoutine(*partner);
            }
            if (a.routine && osIs(a.routine->kind, "chat") && osIs(a.state, "arrived") &&
                a.routine->partner && osIs(a.routine->partner->state, "arrived")) {
                OActor &p = *a.routine->partner;
                if (std::hypot(p.x - a.x, p.y - a.y) < 30) {
                    _faceEach(a, p);
                    // The higher id runs 1.6 seconds ahead, half of a 3.2 second turn, so their
                    // talking overlaps in part: at now 2 the lower id talks while the other
                    // stands.
                    const double o = a.id < p.id ? 0 : 1.6;
                    a.pose = static_cast<long long>(std::floor((now + o) / 3.2)) % 2 != 0 ? QStringLiteral("stand")
                                                                                          : QStringLiteral("talk");
                }
            }
            if (a.routine && osIs(a.routine->kind, "nap") && a.spot &&
                osIs(a.spot->kind, "desk")) {
                a.pose = QStringLiteral("sleep");
                if (_chance(0.7, dt))
                    emitParticle(OParticle{QStringLiteral("z"), a.x + 3, a.y - 26, 2, -6, 2.2, 0, 1, 1, 0, {}, {}});
            }
        } else if (isAgent && a.routine && osIs(a.routine->kind, "printer") && a.routine->until > 0 &&
                   now > a.routine->until) {
            // The load is put down before the errand ends, as _endRoutine applies the intent again
            // and a walk started by it would still show the carrying pose.
            a.carrying = false;
            _endRoutine(a);
        }
        if (osIs(a.state, "arrived")) {
            if (osIs(a.pose, "drink") && a.alt == 1 && _chance(2.5, dt)) {
                emitParticle(OParticle{QStringLiteral("steam"), osIs(a.dir, "left") ? a.x - 4 : a.x + 2,
                                       a.y - 16, 0, -7, 1.1, 0, 0.8, 0.7, rng->nextDouble() * 6, {}, {}});
            } else if (osIs(a.pose, "type") && a.spot && a.spot->monitor && _chance(2.2, dt)) {
                static const char *const kBits[] = {"#5af27a", "#57b8ff", "#ffd08a", "#c47dff"};
                const OObj &m = *a.spot->monitor;
                const double u = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("bit"), m.x + 3 + u * 10, m.y + 1, 0, -9, 1.0, 0, 0.6, 1, 0,
                                       QString::fromLatin1(kBits[rng->nextInt(4)]), {}});
            } else if (osIs(a.pose, "bench") && !a.workFam && _chance(0.8, dt)) {
                const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("spark"), a.x + u * 8 - 4, a.y - 18, (u1 - 0.5) * 30,
                                       -20 - u2 * 20, 0.5, 90, 0.4, 1, 0, {}, {}});
            }
        }
    }
    // The actors have moved, so the tiles in the index are out of date until the next build.
    tileIndexValid_ = false;
    // Only the outermost call lets go of the removed actors, because an outer loop may still hold
    // plain pointers to them.
    if (--stepDepth_ == 0)
        frameRemoved_.clear();
    frame.clear();
    frameScratch_ = std::move(frame);
}

void OSim::_stepRooms(double dt) {
    // The rooms someone stands in, by place in the room list.
    if (roomAt_.size() != world.room.size() || roomCount_ != world.rooms.size())
        _indexRooms();
    // Marks the occupied rooms first and then eases each light towards its target, so a room gets
    // the same target whether one person or ten are in it.
    litRooms_.assign(world.rooms.size(), 0);
    int inFactory = 0;
    for (const OActorPtr &a : actors) {
        if (!a->visible)
            continue;
        const auto [tx, ty] = _tileOf(a->x, a->y);
        if (world.room.empty())
            continue;
        const std::size_t tile = static_cast<std::size_t>(world.idx(tx, ty));
        const ORoom *r = world.room[tile];
        if (!r)
            continue;
        // Tiles whose room is not in the room list carry -1 and are passed over.
        if (roomAt_[tile] >= 0)
            litRooms_[static_cast<std::size_t>(roomAt_[tile])] = 1;
        if (r->factory)
            ++inFactory;
    }
    // The numbers in roomAt_ were given out in the order of this same list, so a simple counter
    // finds the matching flag.
    std::size_t roomNo = 0;
    for (ORoom &r : world.rooms) {
        const bool lit = litRooms_[roomNo++] != 0;
        double target = 0;
        // The order of the tests sets the rank: a corridor ignores who stands in it, and the
        // factory's corridors brighten for anyone in any factory room. Ordinary empty rooms keep
        // the target of 0.
        if (r.corridor)
            target = r.factory ? (inFactory >= 1 ? 0.85 : 0.15) : 0.7;
        else if (r.outdoor)
            target = 0;
        else if (lit)
            target = 1;
        else if (osIs(r.key, "lobby") || osIs(r.key, "hub"))
            target = 0.4;
        else if (r.dark)
            target = 0.3;
        r.light = osEase(r.light, target, 1.5, dt);
    }
}

void OSim::_indexRooms() {
    std::unordered_map<const ORoom *, int> place;
    int i = 0;
    for (const ORoom &r : world.rooms)
        place.emplace(&r, i++);
    // Gives every tile the number of its room, so _stepRooms can go from a tile to a flag without
    // searching the map each frame. It has to be redone when either list changes its size.
    roomAt_.assign(world.room.size(), -1);
    for (std::size_t t = 0; t < world.room.size(); ++t)
        if (const auto it = place.find(world.room[t]); it != place.end())
            roomAt_[t] = it->second;
    roomCount_ = world.rooms.size();
}

void OSim::_indexObjs() {
    chairObjs_.clear();
    steamObjs_.clear();
    for (OObj &o : world.objs) {
        if (osIs(o.kind, "chair"))
            chairObjs_.push_back(&o);
        else if (osIs(o.kind, "coffee") || osIs(o.kind, "rack"))
            steamObjs_.push_back(&o);
    }
    // The count is stored so that update() and _stepMachines notice a changed list and gather the
    // pointers again.
    objCount_ = world.objs.size();
}

void OSim::_stepMachines(double dt) {
    // The busy numbers are counted anew each frame, so they must be back at 0 before the actors
    // are gone through.
    for (const OFabStation &st : world.fab.stations)
        if (st.room)
            st.room->busy = 0;
    for (const OActorPtr &a : actors) {
        if (!a->visible || !osIs(a->state, "arrived") || !a->spot || !a->spot->room)
            continue;
        const QString &k = a->spot->kind;
        if (!osIs(k, "fabwork") && !osIs(k, "fabwork2"))
            continue;
        ORoom &room = *a->spot->room;
        // Both kinds of factory spot count as busy, but only the main one, with a worker at the
        // bench and a machine in the room, goes on to give off particles.
        ++room.busy;
        if (!osIs(k, "fabwork") || !osIs(a->pose, "bench") || !room.machine)
            continue;
        const OObj &m = *room.machine;
        const QString fam = a->workFam.value_or(QString());
        if (osIs(fam, "weld") && _chance(9, dt)) {
            // Nine bursts a second of three sparks each make about 27 per second. The sideways
            // speed is spread evenly from -25 to 25.
            for (int i = 0; i < 3; ++i) {
                const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("spark"), m.x + 24 + u * 6, m.y + 18, (u1 - 0.5) * 50,
                                       -25 - u2 * 30, 0.45, 120, 0.35, 1, 0, {}, {}});
            }
        } else if ((osIs(fam, "saw") || osIs(fam, "grind")) && _chance(5, dt)) {
            const bool saw = osIs(fam, "saw");
            const double u1 = rng->nextDouble(), u2 = rng->nextDouble();
            // Subtracting 0.2 instead of 0.5 throws the sparks mostly to the right, from -8 to 32.
            emitParticle(OParticle{QStringLiteral("spark"), m.x + (saw ? 24 : 26), m.y + (saw ? 13 : 14),
                                   (u1 - 0.2) * 40, -10 - u2 * 20, 0.35, 110, 0.3, 1, 0, {}, {}});
        } else if (osIs(fam, "paint") && _chance(6, dt)) {
            const double u = rng->nextDouble(), u1 = rng->nextDouble(), u2 = rng->nextDouble();
            emitParticle(OParticle{QStringLiteral("steam"), m.x + 18 + u * 12, m.y + 22, (u1 - 0.5) * 8, -4, 1.2, 0, 1,
                                   0.45, u2 * 6, {}, {}});
        }
    }
    // Each level of the live data is checked before it is read. If something is missing or not a
    // number, the load stays 0 and the racks give off no sparks.
    double load = 0;
    if (live.is_object()) {
        const auto metrics = live.find("metrics");
        if (metrics != live.end() && metrics->is_object()) {
            const auto lp = metrics->find("load_percent");
            if (lp != metrics->end() && lp->is_number())
                load = lp->get<double>();
        }
    }
    std::vector<double> &drinkers = drinkers_;  // x of every coffee spot someone stands on
    drinkers.clear();
    for (const OActorPtr &a : actors)
        if (a->visible && a->spot && osIs(a->spot->kind, "coffee") && osIs(a->state, "arrived"))
            drinkers.push_back(a->spot->x);
    if (objCount_ != world.objs.size())
        _indexObjs();
    for (OObj *obj : steamObjs_) {
        OObj &o = *obj;
        if (osIs(o.kind, "coffee")) {
            // Only the horizontal distance to the machine's middle is compared. A drinker within
            // 20 units makes it steam ten times as often.
            const bool busy = std::any_of(drinkers.begin(), drinkers.end(),
                                          [&](double x) { return std::fabs(x - (o.x + 8)) < 20; });
            if (_chance(busy ? 6 : 0.6, dt)) {
                const double u = rng->nextDouble(), u2 = rng->nextDouble();
                emitParticle(OParticle{QStringLiteral("steam"), o.x + 7 + u * 3, o.y + 9, 0, -8, 1.3, 0, 1, 0.8,
                                       u2 * 6, {}, {}});
            }
        } else if (osIs(o.kind, "rack") && load > 85 && _chance(0.25, dt)) {
            // A rack under load above 85 percent throws four sparks at once, on average every 4
            // seconds, each from its own random height.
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
