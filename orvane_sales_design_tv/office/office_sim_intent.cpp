// Intents turned into action: the status colour and start marks of an
// intent, the spot an actor is to use (seats, benches, talk places, the
// factory's work places, floor spots made on the fly), the arrival handlers
// that set the pose, the factory lead's patrol and the two facing rules.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// A status without a colour gives an empty text, so callers need no test of their own.
QString osColour(const char *status) { return oStatusColour(QString::fromLatin1(status)).value_or(QString()); }

bool osIs(const std::optional<OIntent> &i, const char *kind) { return i && i->kind == QLatin1String(kind); }

// None unless the worker entry is a map with a text under "color". The callers pick their own
// fallback: the work colour for the status, a fixed orange for the start mark.
std::optional<QString> osWorkerColour(const OIntent &intent) {
    if (!intent.worker || !intent.worker->is_object())
        return std::nullopt;
    const auto c = intent.worker->find("color");
    if (c == intent.worker->end() || !c->is_string())
        return std::nullopt;
    return QString::fromStdString(c->get<std::string>());
}

} // namespace

// Finds the shared pointer that belongs to a plain reference by comparing addresses. The result is
// empty for an actor that is not in the list.
OActorPtr OSim::ptrOf(const OActor &actor) const {
    for (const OActorPtr &a : actors)
        if (a.get() == &actor)
            return a;
    return {};
}

// The spot belongs to floorSpots_, and callers get a bare pointer. It stays valid as long as an
// actor refers to it in one of the fields that _sweepFloorSpots checks.
OSpot *OSim::_makeFloorSpot(ORoom *room, int tx, int ty, const QString &dir, bool direct) {
    // The sweep must run before the new spot is stored, since no actor refers to that one yet and
    // it would be deleted at once. Both limits must be reached: 10 actors sweep from 64 spots, 30
    // actors from 120.
    if (floorSpots_.size() >= 64 && floorSpots_.size() >= 4 * actors.size())
        _sweepFloorSpots();
    auto s = std::make_unique<OSpot>();
    s->kind = QStringLiteral("floor");
    s->room = room;
    s->tx = tx;
    s->ty = ty;
    // The standing point lies 8 to the right of and 11 below the tile's corner, not on the corner
    // itself.
    s->x = kOTile * tx + 8;
    s->y = kOTile * ty + 11;
    s->dir = dir;
    s->transient = true;
    s->direct = direct;
    floorSpots_.push_back(std::move(s));
    return floorSpots_.back().get();
}

void OSim::_sweepFloorSpots() {
    // Gathers each spot that a living actor still refers to, and what is not in this set is
    // destroyed below. A new actor field that can hold a floor spot has to be added here, or its
    // pointer would be left dangling.
    QSet<const OSpot *> used;
    for (const std::weak_ptr<OActor> &weak : made_)
        if (const OActorPtr a = weak.lock()) {
            used.insert(a->target);
            used.insert(a->spot);
            used.insert(a->talkSpot);
            used.insert(a->tripSpot);
            if (a->ride)
                used.insert(a->ride->finalSpot);
        }
    std::erase_if(floorSpots_, [&](const std::unique_ptr<OSpot> &s) { return !used.contains(s.get()); });
}

// ---------------------------------------------------------------------------
// Applying an intent

void OSim::_applyIntent(const OActorPtr &actorPtr, OIntent intent) {
    OActor &actor = *actorPtr;
    // Actors of kind "task" only store the intent and run the callback. They get no colour, start
    // mark or walk from here.
    if (actor.kind == QLatin1String("task")) {
        actor.intent = std::move(intent);
        if (onTaskArrive)
            onTaskArrive(actorPtr);
        return;
    }
    // Has to be read before the intent is overwritten on the next line, because the start marks
    // below depend on whether the kind changed.
    const std::optional<QString> prevKind = actor.intent ? std::optional<QString>(actor.intent->kind) : std::nullopt;
    // Copied and not moved, as the rest of the method still reads from the parameter.
    actor.intent = intent;
    // Clears what the previous intent left behind, so that a routine, a carried item or a patrol
    // does not run on under the new one.
    actor.routine.reset();
    actor.carrying = false;
    actor.patrolUntil = 0;
    actor.patrolBuddy.reset();

    const QString &kind = intent.kind;
    const bool isPerson = actor.kind == QLatin1String("person");
    // These five kinds double as status names. The lookup is dereferenced without a test, so each
    // of them must have an entry in oStatusColour.
    if (kind == QLatin1String("work") || kind == QLatin1String("recent") || kind == QLatin1String("talk") ||
        kind == QLatin1String("fabidle") || kind == QLatin1String("patrol"))
        actor.color = *oStatusColour(kind);
    else if (kind == QLatin1String("fabvisit"))
        actor.color = osColour("visit");
    else if (kind == QLatin1String("fab"))
        actor.color = osWorkerColour(intent).value_or(osColour("work"));
    else
        actor.color = osColour(isPerson ? "person" : "idle");

    // Puts a "!" above the actor's head. Since y grows downwards, the negative vy makes it rise.
    const auto startMark = [&](const QString &colour) {
        OParticle p;
        p.kind = QStringLiteral("note");
        p.x = actor.x - 1;
        p.y = actor.y - 36;
        p.vy = -8;
        p.life = 1.4;
        p.fade = 0.5;
        p.color = colour;
        p.text = QStringLiteral("!");
        emitParticle(std::move(p));
    };
    // Only a change of kind counts: going from one ticket to the next keeps the kind "fab" and
    // gives neither a mark nor a feed entry. The same holds for moving between work items below.
    if (kind == QLatin1String("fab") && prevKind != kind && started && fabWasOn) {
        startMark(osWorkerColour(intent).value_or(QStringLiteral("#ff9f43")));
        _pushFeed(QStringLiteral("fab_start"), actorPtr, intent);
    } else if (kind == QLatin1String("work") && prevKind != kind && started) {
        startMark(QStringLiteral("#ff9f43"));
        _pushFeed(QStringLiteral("start"), actorPtr, intent);
    }

    const auto seated = [this](OActor &a) { _seatedArrive(a); };
    const auto talkArrive = [this](OActor &a) { _onTalkArrive(a); };

    if (kind == QLatin1String("talk")) {
        // Without a partner the actor still goes to the hub and stands on a floor spot.
        // _onTalkArrive then stops after setting the pose.
        const OActorPtr partner = intent.partner;
        if (!partner) {
            _goTo(actor, _floorSpot(QStringLiteral("hub")), talkArrive);
            return;
        }
        // The partner was handled first and already holds one half of a talk place for this
        // conversation, so this actor takes the other half.
        if (osIs(partner->intent, "talk") && partner->intent->key == intent.key && partner->talkSpot &&
            partner->talkSpot->pair) {
            _goTo(actor, partner->talkSpot->pair, talkArrive);
            return;
        }
        std::vector<OSpot *> places;
        // Both halves have to be free, this one for the actor and its pair for the partner, or the
        // two could not stand together.
        for (OSpot *s : spotsIn(QStringLiteral("hub")))
            if (s->kind == QLatin1String("talk") && s->pair && _free(*s, actor) && _free(*s->pair, *partner))
                places.push_back(s);
        // The conversation's key picks the place, without a random draw: a hash of 7 with 3 free
        // places gives 7 % 3 = 1, the second one. The same key and the same free places lead to
        // the same choice.
        OSpot *place = places.empty() ? _floorSpot(QStringLiteral("hub"))
                                      : places[ahash(intent.key) % static_cast<quint32>(places.size())];
        // Recorded so that the partner, when its own turn comes, can find the matching half
        // through talkSpot->pair.
        actor.talkSpot = place;
        _goTo(actor, place, talkArrive);
        // A partner already carrying this conversation keeps its intent. Otherwise it is pulled in
        // at once below, without waiting for its own decision.
        if (partner->intent && partner->intent->key == intent.key)
            return;
        // The mirror image of this actor's intent: same key and conversation, with the partner
        // pointing back. _onTalkArrive compares the keys to see that both are still in the same
        // talk.
        OIntent theirs;
        theirs.kind = QStringLiteral("talk");
        theirs.key = intent.key;
        theirs.partner = actorPtr;
        theirs.conv = intent.conv;
        partner->intent = std::move(theirs);
        partner->routine.reset();
        partner->color = osColour("talk");
        // Only the actor that chose the place keeps a talkSpot. Clearing the partner's drops a
        // place left from an earlier talk.
        partner->talkSpot = nullptr;
        if (place->pair)
            _goTo(*partner, place->pair, talkArrive);
        return;
    }

    const QString room = intent.room.value_or(QStringLiteral("hub"));
    if (!isPerson) {
        // An agent's home spot is preferred only if it lies in the room the intent names.
        // Otherwise _pickSpot searches in the order of the kinds listed.
        OSpot *preferred = actor.home && actor.home->room && actor.home->room->key == room ? actor.home : nullptr;
        OSpot *s = _pickSpot(room,
                             {QStringLiteral("desk"), QStringLiteral("bench"), QStringLiteral("meeting"),
                              QStringLiteral("saasdesk")},
                             actor, preferred);
        _goTo(actor, s ? s : _floorSpot(room), seated);
        return;
    }

    // The floor room is passed separately because it can differ from the room searched: a break
    // "outside" without a free terrace spot ends on the floor of "exit".
    const auto pickOr = [&](const QString &r, std::vector<QString> kinds, const QString &floorRoom) {
        OSpot *s = _pickSpot(r, kinds, actor);
        return s ? s : _floorSpot(floorRoom);
    };
    const QString fabrest = QStringLiteral("fabrest");
    if (kind == QLatin1String("fab")) {
        OSpot *s = nullptr;
        // A worker who already has a usable spot at this station keeps it, so a new ticket there
        // does not cause a change of place.
        if (actor.spot && actor.spot->room && actor.spot->room->key == room && _free(*actor.spot, actor))
            s = actor.spot;
        // All "fabwork" spots are tried before any "fabwork2". The !s test keeps the first one
        // found, and distance plays no part.
        for (const char *k : {"fabwork", "fabwork2"})
            for (OSpot *c : spotsIn(room))
                if (!s && c->kind == QLatin1String(k) && _free(*c, actor))
                    s = c;
        _goTo(actor, s ? s : _floorSpot(room), seated);
    } else if (kind == QLatin1String("patrol")) {
        _patrolNext(actor);
    } else if (kind == QLatin1String("fabvisit")) {
        OActorPtr worker;
        OSpot *s = nullptr;
        if (room != QLatin1String("fab"))
            std::tie(worker, s) = _besideWorker(actor, room);
        // The handler runs only after the walk, so it holds the worker weakly and does not keep it
        // alive. If the worker is gone by then, the visitor just stands.
        std::weak_ptr<OActor> weakWorker = worker;
        _goTo(actor, s ? s : _floorSpot(room), [weakWorker](OActor &a) {
            a.pose = QStringLiteral("stand");
            if (const OActorPtr w = weakWorker.lock())
                _faceTo(a, *w);
        });
    } else if (kind == QLatin1String("fabidle")) {
        // The home spot is used only if it is in the rest area. Otherwise a seat is preferred to
        // the vending machine.
        OSpot *s = actor.home && actor.home->room && actor.home->room->key == fabrest && _free(*actor.home, actor)
                       ? actor.home
                       : nullptr;
        _goTo(actor, s ? s : pickOr(fabrest, {QStringLiteral("restseat"), QStringLiteral("fabvend")}, fabrest),
              seated);
    } else if (!intent.atFab) {
        if (kind == QLatin1String("lunch")) {
            _goTo(actor, pickOr(QStringLiteral("dining"), {QStringLiteral("dining")}, QStringLiteral("dining")),
                  seated);
        } else if (kind == QLatin1String("break")) {
            // Breaks end in _standArrive and not in the seated handler, because the pose depends
            // on whether the spot is a cafe or a terrace one.
            OSpot *s = room == QLatin1String("outside")
                           ? pickOr(room, {QStringLiteral("terrace")}, QStringLiteral("exit"))
                           : pickOr(room, {QStringLiteral("cafe_sit"), QStringLiteral("coffee")}, QStringLiteral("cafe"));
            _goTo(actor, s, [this](OActor &a) { _standArrive(a); });
        } else {
            // Somebody simply present goes to their own spot whatever its kind. Only when that is
            // missing or taken is a desk or bench looked for in the room.
            OSpot *s = actor.home && _free(*actor.home, actor) ? actor.home : nullptr;
            _goTo(actor, s ? s : pickOr(room, {QStringLiteral("desk"), QStringLiteral("bench")}, room), seated);
        }
    } else if (kind == QLatin1String("lunch")) {
        _goTo(actor, pickOr(fabrest, {QStringLiteral("restseat")}, fabrest), seated);
    } else {
        // A factory break outside looks for a "fabsmoke" spot first. If there is none, or the
        // break is indoors, the vending machine comes before the seats, the reverse of the idle
        // order.
        OSpot *s = nullptr;
        if (room == QLatin1String("outside"))
            s = _pickSpot(room, {QStringLiteral("fabsmoke")}, actor);
        _goTo(actor, s ? s : pickOr(fabrest, {QStringLiteral("fabvend"), QStringLiteral("restseat")}, fabrest),
              seated);
    }
}

// ---------------------------------------------------------------------------
// Spots

OSpot *OSim::_pickSpot(const QString &roomKey, const std::vector<QString> &kinds, const OActor &actor,
                       OSpot *preferred) {
    const std::vector<OSpot *> &all = spotsIn(roomKey);
    // The preferred spot must be in this room and free, but its kind and owner are not looked at.
    if (preferred && std::find(all.begin(), all.end(), preferred) != all.end() && _free(*preferred, actor))
        return preferred;
    OSpot *best = nullptr;
    std::tuple<std::size_t, int, double> bestKey;
    for (OSpot *s : all) {
        const auto k = std::find(kinds.begin(), kinds.end(), s->kind);
        // A spot owned by somebody else is never given away, even while it is free.
        if (k == kinds.end() || !_free(*s, actor) || (s->owner && s->owner != &actor))
            continue;
        // Compared from left to right: place of the kind in the list, then unowned before the
        // actor's own, then distance. A desk 200 away (0, 0, 200) beats a bench 10 away (1, 0, 10)
        // when desks are listed first.
        const std::tuple<std::size_t, int, double> key{static_cast<std::size_t>(k - kinds.begin()), s->owner ? 1 : 0,
                                                      std::hypot(s->x - actor.x, s->y - actor.y)};
        if (!best || key < bestKey) {
            best = s;
            bestKey = key;
        }
    }
    return best;
}

OSpot *OSim::_floorSpot(const QString &roomKey) {
    ORoom *room = world.roomByKey(roomKey);
    if (!room)
        room = world.roomByKey(QStringLiteral("hub"));
    if (!room)  // a world without a hub: the first walkable tile's neighbourhood
        return _makeFloorSpot(nullptr, 1, 1, QStringLiteral("down"));
    // Up to 40 random tiles inside the room's border are tried: a width of 10 gives offsets 1 to
    // 8. Tiles that cannot be walked on and door tiles are refused, so nobody stops in a doorway.
    // After 40 misses the first inner tile is used without this test.
    for (int i = 0; i < 40; ++i) {
        const int tx = room->x + 1 + static_cast<int>(std::floor(rng->nextDouble() * (room->w - 2)));
        const int ty = room->y + 1 + static_cast<int>(std::floor(rng->nextDouble() * (room->h - 2)));
        if (tx >= 0 && tx < world.W && world.inGrid(tx, ty) && world.walk[world.idx(tx, ty)] == 1 &&
            !doorAt.contains(world.idx(tx, ty)))
            return _makeFloorSpot(room, tx, ty, QStringLiteral("down"));
    }
    return _makeFloorSpot(room, room->x + 1, room->y + 1, QStringLiteral("down"));
}

// Three outcomes: nothing at all without the room or a visible worker there, a worker without a
// spot when no tile nearby is free, or both. In the second case callers use a floor spot and still
// face the worker.
std::pair<OActorPtr, OSpot *> OSim::_besideWorker(const OActor &actor, const QString &roomKey) {
    ORoom *room = world.roomByKey(roomKey);
    if (!room)
        return {};
    std::vector<OActorPtr> workers;
    for (const OActorPtr &a : actors)
        if (a.get() != &actor && a->kind == QLatin1String("person") && a->visible && osIs(a->intent, "fab") &&
            a->intent->room == roomKey)
            workers.push_back(a);
    if (workers.empty())
        return {};
    OActorPtr worker = workers[static_cast<std::size_t>(rng->nextInt(static_cast<int>(workers.size())))];
    const auto [wx, wy] = _tileOf(worker->x, worker->y);
    // Tried in this order: beside the worker first, then below, then further off. No offset lies
    // above the worker, which fits the "up" direction given to the spot.
    static constexpr int kOffsets[][2] = {{1, 0}, {-1, 0}, {0, 1}, {1, 1}, {-1, 1}, {2, 0}, {-2, 0}, {0, 2}};
    for (const auto &o : kOffsets) {
        const int tx = wx + o[0], ty = wy + o[1];
        if (tx < room->x || tx >= room->x + room->w || ty < room->y || ty >= room->y + room->h ||
            !world.inGrid(tx, ty) || world.walk[world.idx(tx, ty)] != 1 || doorAt.contains(world.idx(tx, ty)))
            continue;
        // Only visible actors that are not walking block a tile. Somebody just passing over it
        // does not.
        const bool standing = std::any_of(actors.begin(), actors.end(), [&](const OActorPtr &a) {
            return a.get() != &actor && a->visible && a->state != QLatin1String("walking") &&
                   _tileOf(a->x, a->y) == std::pair{tx, ty};
        });
        if (!standing)
            return {worker, _makeFloorSpot(room, tx, ty, QStringLiteral("up"))};
    }
    return {worker, nullptr};
}

// Goes by the intent and not by the position, so a worker still on the way already makes the
// station busy.
bool OSim::_stationBusy(const ORoom &room) const {
    return std::any_of(actors.begin(), actors.end(), [&](const OActorPtr &a) {
        return a->kind == QLatin1String("person") && a->visible && osIs(a->intent, "fab") && a->intent->room == room.key;
    });
}

void OSim::_patrolNext(OActor &lead) {
    std::vector<ORoom *> busy, all;
    // The station visited last is left out, so the lead moves on each time. With a single station
    // that was just visited, both lists stay empty and the lead goes to the "fab" floor instead.
    for (const OFabStation &st : world.fab.stations)
        if (st.room && (!lead.patrolRoom || st.room->key != *lead.patrolRoom)) {
            all.push_back(st.room);
            if (_stationBusy(*st.room))
                busy.push_back(st.room);
        }
    // Stations with a worker are preferred, and the others serve only when none is busy.
    const std::vector<ORoom *> &candidates = busy.empty() ? all : busy;
    if (candidates.empty()) {
        _goTo(lead, _floorSpot(QStringLiteral("fab")), [this](OActor &a) {
            a.pose = QStringLiteral("stand");
            a.patrolSince = now;
            // The stay is 5 plus a random share of 10 on the simulation clock: a draw of 0.3 ends
            // it at now + 8. It is counted from the arrival, so a long walk does not shorten it.
            a.patrolUntil = now + 5 + 10 * rng->nextDouble();
        });
        return;
    }
    ORoom *room = candidates[static_cast<std::size_t>(rng->nextInt(static_cast<int>(candidates.size())))];
    lead.patrolRoom = room->key;
    OActorPtr worker;
    OSpot *spot = nullptr;
    // Without a busy station there is no worker to stand beside, so the search is skipped and a
    // floor spot is used.
    if (!busy.empty())
        std::tie(worker, spot) = _besideWorker(lead, room->key);
    std::weak_ptr<OActor> weakWorker = worker;
    _goTo(lead, spot ? spot : _floorSpot(room->key), [this, weakWorker](OActor &a) {
        a.pose = QStringLiteral("stand");
        // The worker is looked up again on arrival, as it may have vanished or been hidden during
        // the walk. Only a visible one becomes the patrol buddy, and otherwise an old buddy is
        // cleared.
        const OActorPtr w = weakWorker.lock();
        if (w && w->visible) {
            _faceTo(a, *w);
            a.patrolBuddy = w;
        } else {
            a.patrolBuddy.reset();
        }
        a.patrolSince = now;
        a.patrolUntil = now + 5 + 10 * rng->nextDouble();
    });
}

// ---------------------------------------------------------------------------
// Arrivals and facing

void OSim::_standArrive(OActor &actor) {
    // An actor without a spot gets an empty kind here and ends in the plain "stand" pose.
    const QString kind = actor.spot ? actor.spot->kind : QString();
    if (kind == QLatin1String("cafe_sit") || kind == QLatin1String("coffee"))
        actor.pose = QStringLiteral("drink");
    else if (kind == QLatin1String("terrace"))
        actor.pose = QStringLiteral("phone");
    else
        actor.pose = QStringLiteral("stand");
}

void OSim::_seatedArrive(OActor &actor) {
    OSpot *s = actor.spot;
    if (!s)
        return;
    const bool isPerson = actor.kind == QLatin1String("person");
    const std::optional<OIntent> &intent = actor.intent;
    // The screen follows the intent: the activity for work and recent events, with "task" if none
    // is set. For other intents a person's monitor shows "recent" and an agent's "idle".
    if (s->monitor) {
        if (osIs(intent, "work") || osIs(intent, "recent"))
            s->monitor->screen = intent->activity.value_or(QStringLiteral("task"));
        else
            s->monitor->screen = isPerson ? QStringLiteral("recent") : QStringLiteral("idle");
    }
    const QString &k = s->kind;
    // Only "fabwork" spots carry a work family. It is cleared for other kinds so that the one from
    // an earlier station does not stick.
    if (k != QLatin1String("fabwork"))
        actor.workFam.reset();
    // Spot kinds not named in this chain, such as "floor" or "meeting", leave the pose as it was.
    if (k == QLatin1String("bench") || k == QLatin1String("fabwork2")) {
        actor.pose = QStringLiteral("bench");
    } else if (k == QLatin1String("fabwork")) {
        actor.pose = QStringLiteral("bench");
        actor.workFam = s->fam.value_or(QStringLiteral("generic"));
    } else if (k == QLatin1String("restseat")) {
        // Eating needs both a lunch intent and a seat facing down. At any other rest seat the
        // person just sits. Dining seats below ask only for the direction.
        actor.pose = osIs(intent, "lunch") && s->dir == QLatin1String("down") ? QStringLiteral("eat") : QStringLiteral("sit");
    } else if (k == QLatin1String("fabvend")) {
        actor.pose = QStringLiteral("drink");
    } else if (k == QLatin1String("fabsmoke")) {
        actor.pose = QStringLiteral("phone");
    } else if (k == QLatin1String("dining")) {
        actor.pose = s->dir == QLatin1String("down") ? QStringLiteral("eat") : QStringLiteral("sit");
    } else if (k == QLatin1String("desk")) {
        actor.pose = osIs(intent, "work") ? QStringLiteral("type") : QStringLiteral("read");
    }
    // Has to come after the chain above, because it overrides the pose and screen set there. It
    // concerns people of department 1 whose role is "office", which takes a roles map in the world
    // document: without one, roleOf makes department 1 "floor".
    if (isPerson && osIs(intent, "present") && fabOn() && roleOf(actor) == QLatin1String("office")) {
        const Json *d = actor.data.is_object() && actor.data.contains("department_id") ? &actor.data["department_id"]
                                                                                       : nullptr;
        if (d && d->is_number() && d->get<double>() == 1) {
            if (k == QLatin1String("desk")) {
                actor.pose = QStringLiteral("type");
                if (s->monitor)
                    s->monitor->screen = QStringLiteral("cad");
            } else if (k == QLatin1String("bench")) {
                actor.pose = QStringLiteral("stand");
            }
        }
    }
}

void OSim::_onTalkArrive(OActor &actor) {
    actor.pose = QStringLiteral("stand");
    if (!actor.intent || !actor.intent->partner)
        return;
    OActor &p = *actor.intent->partner;
    // The first to arrive finds the partner still on the way and only stands. The second turns
    // both and gives them the same start time. Comparing keys rules out a partner who has since
    // taken up another intent.
    if (p.state == QLatin1String("arrived") && p.intent && p.intent->key == actor.intent->key) {
        _faceEach(actor, p);
        actor.talkSince = now;
        p.talkSince = now;
    }
}

// Turns only the first actor, along the axis with the larger distance, and a tie goes to the
// horizontal one. With dx = 3 and dy = -3 the actor looks right, and with both zero left.
void OSim::_faceTo(OActor &actor, const OActor &other) {
    const double dx = other.x - actor.x, dy = other.y - actor.y;
    if (std::fabs(dx) >= std::fabs(dy))
        actor.dir = dx > 0 ? QStringLiteral("right") : QStringLiteral("left");
    else
        actor.dir = dy > 0 ? QStringLiteral("down") : QStringLiteral("up");
}

void OSim::_faceEach(OActor &a, OActor &b) {
    // Less than 4 apart in x counts as standing one above the other. With a at x 100 and b at x
    // 102 and lower down, a looks down and b looks up.
    if (std::fabs(b.x - a.x) < 4) {
        a.dir = b.y > a.y ? QStringLiteral("down") : QStringLiteral("up");
        b.dir = b.y < a.y ? QStringLiteral("down") : QStringLiteral("up");
        return;
    }
    // From a difference of 4 on, x alone decides, however large the vertical gap, unlike in
    // _faceTo. The two x values surely differ here, so the directions are opposite.
    a.dir = b.x > a.x ? QStringLiteral("right") : QStringLiteral("left");
    b.dir = b.x < a.x ? QStringLiteral("right") : QStringLiteral("left");
}

} // namespace orvane_sales_design_tv
