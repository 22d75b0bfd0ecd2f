// Staff presence: the occupancy document, the weighted 12-second plan, the
// seats of a room, the link to live people, the per-frame caps and the
// rooms' presence texts.

#include "orvane_sales_design_tv/office/office_presence.h"

#include "orvane_sales_design_tv/office/office_v3_read.h"

#include "framework/clock.h"

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

using namespace ov3read;

namespace {

// A division rounded toward minus infinity, and a remainder that is never negative.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
// Needs b above 0, which the caller's sum check ensures: floorMod(-3, 5) is (-3 + 5) % 5 = 2.
qint64 floorMod(qint64 a, qint64 b) { return ((a % b) + b) % b; }

} // namespace

// Keeps no state between calls: the same documents in the same slot give the same plan. Each
// person's key hash plus the slot number picks a point on the row of their room weights, so people
// move on at different times and stay longer in heavier rooms.
std::vector<OPresencePlanEntry> presencePlan(const std::vector<Json> &people, const std::vector<Json> &rooms,
                                             std::int64_t now) {
    std::map<QString, Json> roomsByKey;
    for (const Json &r : rooms)
        roomsByKey[text(r, "key")] = r;
    // A repeated key keeps its last entry. The map's order also decides who gets a place once a
    // room or floor is full.
    std::map<QString, Json> peopleByKey;  // ordered by key's UTF-16 code units
    for (const Json &p : people)
        if (get(p, "key"))
            peopleByKey[text(p, "key")] = p;

    std::map<QString, int> perRoom;
    std::map<int, int> perFloor;
    std::vector<OPresencePlanEntry> out;
    const qint64 slot = floorDiv(now, OPresenceLayer::kSlotSeconds);
    for (const auto &[key, person] : peopleByKey) {
        struct Candidate {
            const Json *membership;
            QString room;
            qint64 w;
        };
        std::vector<Candidate> candidates;
        qint64 sum = 0;
        // The candidates point into this vector, so it has to live until the chosen membership is
        // copied into the plan.
        const std::vector<Json> memberships = mapsSkipping(person, "rooms");
        for (const Json &m : memberships) {
            const QString roomKey = text(m, "key");
            const auto room = roomsByKey.find(roomKey);
            if (room == roomsByKey.end())
                continue;
            // Only an explicit false rules a room out; a missing or non-boolean value leaves it
            // open.
            const Json *available = get(room->second, "available");
            if (available && available->is_boolean() && !available->get<bool>())
                continue;
            const Json *weight = get(m, "weight");
            const double w = weight && weight->is_number() ? weight->get<double>() : 0;
            // Written as a negation so that NaN is turned away too.
            if (!(w > 0))
                continue;
            // The first limit keeps a huge double within range of the integer conversion, the
            // second keeps one room from outweighing the rest. Fractions are dropped: 2.9 counts
            // as 2, and 0.5 as 0, a candidate that can never be chosen.
            const qint64 whole = std::min<qint64>(60, static_cast<qint64>(std::min(w, 1e6)));
            candidates.push_back({&m, roomKey, whole});
            sum += whole;
        }
        // Only fractional weights: nothing to rotate over.
        if (candidates.empty() || sum <= 0)
            continue;
        // With weights 3 and 1 the sum is 4. If hash plus slot is 10, r is 2, and 2 - 3 falls
        // below zero at the first room; at 11, r is 3, the first room leaves 0 and the second is
        // chosen. So three slots in four go to the first room.
        qint64 r = floorMod(static_cast<qint64>(presenceHash(key)) + slot, sum);
        const Candidate *chosen = nullptr;
        for (const Candidate &c : candidates) {
            r -= c.w;
            if (r < 0) {
                chosen = &c;
                break;
            }
        }
        if (!chosen)
            continue;
        const int floor = whole(roomsByKey[chosen->room], "floor", 2);
        int &inRoom = perRoom[chosen->room];
        int &onFloor = perFloor[floor];
        // Whoever finds the chosen room or its floor full is left out for this slot; their other
        // rooms are not tried.
        if (inRoom >= OPresenceLayer::kRoomCap || onFloor >= OPresenceLayer::kFloorCap)
            continue;
        out.push_back(OPresencePlanEntry{*chosen->membership, person, chosen->room, inRoom});
        ++inRoom;
        ++onFloor;
    }
    return out;
}

OPresenceLayer::OPresenceLayer(OSim &s, OV3Tr trIn) : sim(s), tr(std::move(trIn)) {}

OPresenceLayer::~OPresenceLayer() = default;

qint64 OPresenceLayer::wallSeconds() { return floorDiv(framework::Clock::I().wallMicros() / 1000, 1000); }

// The number serves as the key of the per-floor count, so rooms that give the same number share
// one floor cap.
int OPresenceLayer::floorOf(const ORoom &room) const {
    if (room.upper >= 1)
        return room.upper;
    return room.floor2 ? 2 : 1;
}

// Floors rather than truncates, so a position just outside the top or left edge gives -1 and no
// room, not tile 0. The 4 taken off y matches OSim::_occupiedTiles.
ORoom *OPresenceLayer::roomAt(const OActor &actor) const {
    const OWorld &w = sim.world;
    const int col = static_cast<int>(std::floor(actor.x / kOTile));
    const int row = static_cast<int>(std::floor((actor.y - 4) / kOTile));
    return w.inGrid(col, row) ? w.room[static_cast<std::size_t>(w.idx(col, row))] : nullptr;
}

// The layer's shared pointers keep an actor alive after the simulation has dropped it, so being
// non-null does not prove it is still in play.
bool OPresenceLayer::inSim(const OActorPtr &actor) const {
    return std::find(sim.actors.begin(), sim.actors.end(), actor) != sim.actors.end();
}

void OPresenceLayer::apply(const Json &occupancy) {
    roomEntries.clear();
    for (const Json &r : mapsSkipping(occupancy, "rooms"))
        roomEntries[text(r, "key")] = r;
    personDocs = mapsSkipping(occupancy, "people");
    const Json *at = get(occupancy, "at");
    // Without a numeric time the document counts as made now. A time of 0 or less never goes
    // stale, as tick tests only positive ones.
    docAt = at && at->is_number() ? static_cast<qint64>(std::trunc(at->get<double>())) : wallSeconds();
    // No current slot equals -1, so tick re-plans even in the middle of a slot. If the document is
    // already stale, tick returns before that and no plan is made.
    lastSlot = -1;
    tick();
}

const std::vector<OSpot *> &OPresenceLayer::_seats(const QString &roomKey) {
    if (const auto it = seatCache.find(roomKey); it != seatCache.end())
        return it->second;
    // The entry is made before the room is looked up, so an unknown key is remembered as a room
    // without seats. References into the map stay valid as other rooms are added.
    std::vector<OSpot *> &seats = seatCache[roomKey];
    ORoom *room = sim.world.roomByKey(roomKey);
    if (!room)
        return seats;
    const OWorld &w = sim.world;
    int count = 0;
    // Keeps clear of the walls and takes every third walkable tile, row by row. A room at x 10, y
    // 5, 8 wide and 7 high covers rows 8 to 10 and columns 11 to 16; if all are walkable, the
    // seats are at columns 11 and 14 of each row.
    for (int row = room->y + 3; row <= room->y + room->h - 2; ++row)
        for (int col = room->x + 1; col <= room->x + room->w - 2; ++col) {
            if (!w.inGrid(col, row) || w.walk[static_cast<std::size_t>(w.idx(col, row))] != 1)
                continue;
            if (count++ % 3 != 0)
                continue;
            seats.push_back(ov3FloorSpot(spots_, room, col, row, QStringLiteral("down")));
        }
    return seats;
}

void OPresenceLayer::tick() {
    const qint64 now = wallSeconds();
    if (docAt > 0 && now - docAt > kStaleSeconds) {
        for (const auto &[key, a] : byPerson)
            a->visible = false;
        stale_ = true;
        return;
    }
    if (stale_) {
        // Back from a stale spell: whoever has a seat is shown again.
        stale_ = false;
        for (const auto &[key, a] : byPerson)
            if (a->placed && !a->ride && !a->arriveLift && get(a->data, "room"))
                a->visible = true;
    }
    for (const auto &[id, live] : linked)
        if (inSim(live))
            live->visible = true;
    linked.clear();

    const qint64 slot = floorDiv(now, kSlotSeconds);
    if (slot != lastSlot) {
        lastSlot = slot;
        replan(now);
    }
    link();
}

void OPresenceLayer::replan(qint64 now) {
    std::vector<Json> rooms;
    for (const auto &[key, entry] : roomEntries) {
        const ORoom *room = sim.world.roomByKey(key);
        if (!room)
            continue;
        // Works on a copy, so the floor number is not written into the stored document entry.
        Json r = entry;
        r["floor"] = floorOf(*room);
        rooms.push_back(std::move(r));
    }
    const std::vector<OPresencePlanEntry> plan = presencePlan(personDocs, rooms, now);

    QSet<QString> planned;
    for (const OPresencePlanEntry &e : plan)
        planned.insert(text(e.person, "key"));
    // People no longer planned leave the simulation here; those still planned keep their actor,
    // and with it their position and seat.
    for (auto it = byPerson.begin(); it != byPerson.end();) {
        if (planned.contains(it->first)) {
            ++it;
            continue;
        }
        sim._removeActor(it->second);
        it = byPerson.erase(it);
    }

    shownByRoom.clear();
    for (const OPresencePlanEntry &e : plan) {
        const QString key = text(e.person, "key");
        const quint32 h = presenceHash(key);
        const QString name =
            isTrue(e.person, "anonymous") ? (tr ? tr(QStringLiteral("ov3_p_user"), {}) : QStringLiteral("ov3_p_user"))
                                          : text(e.person, "name");
        OActorPtr actor;
        bool fresh = false;
        if (const auto it = byPerson.find(key); it != byPerson.end()) {
            actor = it->second;
        } else {
            // The id is -1 - h, so 5 becomes -6: always negative, it cannot meet a task id of 0 or
            // more in the simulation's map. As a "task" the actor also stays out of the feed.
            actor = sim._makeActor(QStringLiteral("task"), ~static_cast<qint64>(h), Json::object());
            actor->name = name;
            actor->charId = QStringLiteral("rc%1").arg(h & 7);
            actor->speed = 50;
            fresh = true;
        }
        byPerson[key] = actor;
        actor->name = name;
        Json data = {{"presence", e.person}, {"membership", e.membership}};
        // The room has to survive the new data, as the test below compares against it; without it
        // every re-plan would look like a move.
        if (const Json *room = get(actor->data, "room"))
            data["room"] = *room;
        actor->data = std::move(data);
        actor->color = QStringLiteral("#5af27a");
        actor->speed = 40;

        // An actor in a lift is not redirected. Its data keeps the old room, so the next re-plan
        // finds the difference again and tries then.
        if (text(actor->data, "room") != e.room && !actor->ride && !actor->arriveLift) {
            const std::vector<OSpot *> &seats = _seats(e.room);
            if (!seats.empty()) {
                // Wraps when there are more people than seats: slot 5 of 3 seats takes seat 2.
                // Someone staying in the room keeps their seat even if their slot changes.
                OSpot *seat = seats[static_cast<std::size_t>(e.slot) % seats.size()];
                sim._leaveSpot(*actor);
                OIntent intent;
                intent.kind = QStringLiteral("occupant");
                intent.key = QStringLiteral("presence:") + e.room;
                intent.room = e.room;
                actor->intent = std::move(intent);
                actor->data["room"] = e.room.toStdString();
                if (fresh) {
                    sim.placeAt(*actor, seat);
                    actor->visible = true;
                    actor->pose = QStringLiteral("stand");
                } else {
                    // The callback is handed its actor instead of capturing it, so the actor does
                    // not end up owning itself.
                    sim._goTo(*actor, seat, [](OActor &a) {
                        a.pose = QStringLiteral("stand");
                        a.dir = QStringLiteral("down");
                    });
                }
            }
        }
        shownByRoom[e.room] += 1;
    }
}

void OPresenceLayer::link() {
    for (const auto &[key, actor] : byPerson) {
        const Json &person = mapOf(actor->data, "presence");
        const qint64 uid = whole(person, "actor_uid", 0);
        OActorPtr live;
        if (const auto it = sim.people.find(uid); it != sim.people.end())
            live = it->second;
        if (!live && get(person, "actor_key")) {
            // Matches people without a known uid by hash: the key is the hash of "u:" and the id,
            // in lower-case hex without leading zeros.
            const QString want = text(person, "actor_key");
            for (const auto &[id, p] : sim.people)
                if (QString::number(presenceHash(QStringLiteral("u:") + QString::number(id)), 16) == want) {
                    live = p;
                    break;
                }
        }
        if (!live)
            continue;
        linked[live->id] = live;
        live->visible = false;
    }
}

// Counts all visible actors, not just this layer's, and those earlier in the simulation's list
// keep their place. Needs restore() before it in each frame: clearing the list here forgets
// whoever is still hidden.
void OPresenceLayer::cap() {
    capped.clear();
    cappedByRoom.clear();
    std::map<const ORoom *, int> perRoom;
    std::map<int, int> perFloor;
    for (const OActorPtr &a : sim.actors) {
        if (!a->visible)
            continue;
        const ORoom *room = roomAt(*a);
        if (!room)
            continue;
        int &inRoom = perRoom[room];
        int &onFloor = perFloor[floorOf(*room)];
        if (inRoom >= kRoomCap || onFloor >= kFloorCap) {
            a->visible = false;
            capped.push_back(a);
            cappedByRoom[room->key] += 1;
        } else {
            ++inRoom;
            ++onFloor;
        }
    }
    // Replaces the planned counts of replan with the actors really seen, by the room they stand in
    // now, so someone walking counts where they pass.
    shownByRoom.clear();
    for (const auto &[key, a] : byPerson)
        if (a->visible)
            if (const ORoom *room = roomAt(*a))
                shownByRoom[room->key] += 1;
}

// Has to run before tick: afterwards it would show again a live person that link() has just
// hidden.
void OPresenceLayer::restore() {
    for (const OActorPtr &a : capped)
        if (inSim(a))
            a->visible = true;
    capped.clear();
    cappedByRoom.clear();
}

QString OPresenceLayer::suffix(const ORoom &room) const {
    const auto t = [this](const QString &key, const OV3Params &params = {}) { return tr ? tr(key, params) : key; };
    const auto entry = roomEntries.find(room.key);
    if (entry == roomEntries.end()) {
        const auto c = cappedByRoom.find(room.key);
        const int n = c == cappedByRoom.end() ? 0 : c->second;
        return n >= 1 ? QStringLiteral("+") + QString::number(n) : QString();
    }
    const Json &e = entry->second;
    if (!isTrue(e, "available"))
        return t(QStringLiteral("ov3_p_unavailable"));
    const Json *online = get(e, "online");
    const Json *today = get(e, "today");
    QString out = t(QStringLiteral("ov3_p_counts"), {{QStringLiteral("n"), online ? jsonText(*online) : QStringLiteral("—")},
                                                     {QStringLiteral("d"), today ? jsonText(*today) : QStringLiteral("—")}});
    const auto shown = shownByRoom.find(room.key);
    // With 12 online and 8 shown the text ends in " +4"; when as many or more are shown, nothing
    // is added.
    const int extra = whole(e, "online", 0) - (shown == shownByRoom.end() ? 0 : shown->second);
    if (extra >= 1)
        out += QStringLiteral(" +") + QString::number(extra);
    return out;
}

} // namespace orvane_sales_design_tv
