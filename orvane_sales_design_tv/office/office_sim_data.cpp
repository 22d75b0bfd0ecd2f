// The live and world documents applied to the simulation: which agents and
// people exist, who enters and how, who leaves, whose home is which desk,
// the factory's workers and station counts, and the agent events that make
// a printer print. Also the character request of an agent or person and
// the colour of a department.
//
// A document is checked for the types this file relies on before anything
// changes, so one that does not read changes nothing at all.

#include "orvane_sales_design_tv/office/office_sim.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace orvane_sales_design_tv {

namespace {

// A function-local static, so osGet can return a reference to a null value that outlives the call.
const Json &osNone() {
    static const Json none;
    return none;
}

// An absent key and a value that is not a map both read as null, so lookups can be nested without
// checks between them. The reference points into `map` and holds only while that entry stays in
// place.
const Json &osGet(const Json &map, const char *key) {
    if (!map.is_object())
        return osNone();
    const auto it = map.find(key);
    return it == map.end() ? osNone() : *it;
}

// The items of a list entry; none when the entry is absent or not a list.
const Json &osList(const Json &doc, const char *key) {
    static const Json empty = Json::array();
    const Json &v = osGet(doc, key);
    return v.is_array() ? v : empty;
}

// A number as a whole id, its fraction dropped; anything else is a type error.
qint64 osAsId(const Json &v, const char *what) {
    if (!v.is_number())
        throw OfficeFormatError(std::string(what) + " is not a number");
    // Read as unsigned first: a value above INT64_MAX is capped there instead of wrapping to a
    // negative id.
    if (v.is_number_unsigned())
        return static_cast<qint64>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    // Truncation goes toward zero: 7.9 gives 7 and -7.9 gives -7. The bound keeps the cast below
    // within the range of qint64, and because the test is negated it rejects NaN too.
    const double d = std::trunc(v.get<double>());
    if (!(std::fabs(d) < 9.2e18))
        throw OfficeFormatError(std::string(what) + " is out of range");
    return static_cast<qint64>(d);
}

bool osMissing(const Json &v) { return v.is_null(); }
// Null, absent and non-boolean values are neither true nor false here, so a caller picks its
// default by choosing between osTrue and osFalse.
bool osTrue(const Json &v) { return v.is_boolean() && v.get<bool>(); }
bool osFalse(const Json &v) { return v.is_boolean() && !v.get<bool>(); }
QString osName(const Json &record) {
    const Json &n = osGet(record, "name");
    return n.is_null() ? QString() : jsonText(n);
}

// A list that is absent or not a list passes, since osList reads it as empty; only a list with a
// wrong item throws.
void osCheckMaps(const Json &doc, const char *key) {
    for (const Json &item : osList(doc, key))
        if (!item.is_object())
            throw OfficeFormatError(std::string(key) + " holds an item that is not a map");
}

// Every type the live document must have, checked before any state changes.
void osCheckLive(const Json &doc) {
    osCheckMaps(doc, "agents");
    osCheckMaps(doc, "people");
    osCheckMaps(doc, "events");
    for (const Json &a : osList(doc, "agents"))
        osAsId(osGet(a, "uid"), "agent uid");
    // Agents and people must carry a numeric id, whereas an event may lack its agent and is then
    // accepted.
    for (const Json &p : osList(doc, "people"))
        osAsId(osGet(p, "id"), "person id");
    for (const Json &e : osList(doc, "events"))
        if (!osMissing(osGet(e, "agent_uid")))
            osAsId(osGet(e, "agent_uid"), "event agent_uid");
}

void osCheckWorld(const Json &doc) {
    const Json &f = osGet(doc, "factory");
    osCheckMaps(f, "workers");
    osCheckMaps(f, "processes");
    for (const Json &w : osList(f, "workers"))
        if (!osMissing(osGet(w, "uid")))
            osAsId(osGet(w, "uid"), "worker uid");
}

// No room counts as not a factory room. "outside" does not match either, which is why callers also
// look at the intent's atFab.
bool osStartsFab(const std::optional<QString> &room) { return room.value_or(QString()).startsWith(QLatin1String("fab")); }

} // namespace

// Ids without a colour of their own share four by their two lowest bits: id 5 gives 5 & 3 = 1,
// "#ff8fb1", and id 0 gives "#c47dff". The unsigned cast keeps the index within 0 to 3 for
// negative ids too.
QString oDeptColor(qint64 id) {
    switch (id) {
    case 1: return QStringLiteral("#3f9a5a");
    case 2: return QStringLiteral("#3f6fb5");
    case 3: return QStringLiteral("#d4434f");
    case 8: return QStringLiteral("#e0a84a");
    case 10: return QStringLiteral("#8a3b3b");
    case 12: return QStringLiteral("#2f8a6e");
    case 15: return QStringLiteral("#5ad1e6");
    default: break;
    }
    static const char *const kByLowBits[] = {"#c47dff", "#ff8fb1", "#8bd450", "#f06f3e"};
    return QString::fromLatin1(kByLowBits[static_cast<quint64>(id) & 3]);
}

// ---------------------------------------------------------------------------
// The live document

void OSim::applyData(const Json &doc) {
    osCheckLive(doc);
    // Read before `started` is set at the end. The first document describes an office already in
    // progress, so its people are not sent through an entrance and its events cause no printing.
    const bool initial = !started;
    live = doc;
    lastEvent.clear();
    for (const Json &e : osList(doc, "events")) {
        const Json &u = osGet(e, "agent_uid");
        const qint64 uid = osMissing(u) ? 0 : osAsId(u, "event agent_uid");
        const auto held = lastEvent.find(uid);
        // Keeps the event with the greatest created_at for each agent. The comparison is on text,
        // so it follows time only where the timestamps share one format; on equal text the one
        // earlier in the list stays. Events without an agent are gathered under 0.
        if (held != lastEvent.end() &&
            !(jsonText(osGet(held->second, "created_at")) < jsonText(osGet(e, "created_at"))))
            continue;
        lastEvent[uid] = e;
    }
    std::set<qint64> seen;
    for (const Json &q : osList(doc, "agents")) {
        const qint64 uid = osAsId(osGet(q, "uid"), "agent uid");
        seen.insert(uid);
        const auto it = agents.find(uid);
        OActorPtr a = it != agents.end() ? it->second : _makeActor(QStringLiteral("agent"), uid, q);
        a->data = q;
        a->name = osName(q);
    }
    // Walks a copy, so that removing an actor cannot disturb the loop, and the copied pointers
    // keep the actors alive meanwhile. An agent missing from the document is removed at once,
    // while a missing person walks out in _syncActors.
    for (const OActorPtr &a : std::vector<OActorPtr>(actors))
        if (a->kind == QLatin1String("agent") && !seen.contains(a->id))
            _removeActor(a);
    // Runs once the agents' data is fresh, because it decides their intents from it, and before
    // the events below, because _printFor looks at the current intent to choose whether the agent
    // may walk to the printer.
    _syncActors(initial, false);
    for (const Json &e : osList(doc, "events")) {
        const QString key = jsonText(osGet(e, "event_key"));
        const bool known = seenEvents.contains(key);
        // Recorded even on the first document and for events without a known agent, so an old
        // event repeated in a later document does not set off a printer.
        seenEvents.insert(key);
        if (known || initial)
            continue;
        const Json &u = osGet(e, "agent_uid");
        const qint64 uid = osMissing(u) ? -1 : osAsId(u, "event agent_uid");
        const auto it = agents.find(uid);
        if (it == agents.end())
            continue;
        const OActorPtr a = it->second;
        _printFor(*a);
        _pushFeed(QStringLiteral("event"), a, std::nullopt);
    }
    started = true;
    // Sweeps only when the spots made on the fly clearly outnumber the actors: with 10 actors the
    // limit is 2 * 10 + 16 = 36, so the 37th triggers it.
    if (floorSpots_.size() > 2 * actors.size() + 16)
        _sweepFloorSpots();
}

// ---------------------------------------------------------------------------
// The world document

void OSim::applyWorld(const Json &doc) {
    osCheckWorld(doc);
    worldDoc = doc;
    fabWorkers.clear();
    const Json &f = osGet(doc, "factory");
    // Cleared before the availability test, so that a factory that is no longer available leaves
    // no old counts on its stations.
    for (OFabStation &st : world.fab.stations)
        if (st.room)
            st.room->counts.reset();
    // "available" must be literally true, but "ok" only must not be false: a document without "ok"
    // is accepted.
    if (world.fab.available && f.is_object() && osTrue(osGet(f, "available")) && !osFalse(osGet(f, "ok"))) {
        for (const Json &w : osList(f, "workers")) {
            const Json &u = osGet(w, "uid");
            if (osMissing(u) || osTrue(osGet(w, "stale")))
                continue;
            fabWorkers[osAsId(u, "worker uid")] = w;
        }
        std::map<QString, Json> procs;
        for (const Json &p : osList(f, "processes"))
            procs[jsonText(osGet(p, "key"))] = p;
        // Stations and processes are matched by the text of their key; a station without a match
        // keeps its cleared counts. The process record travels along under "proc", even when its
        // own counts are missing and an empty map stands in for them.
        for (OFabStation &st : world.fab.stations) {
            if (!st.room || !st.proc || !st.proc->is_object())
                continue;
            const auto it = procs.find(jsonText(osGet(*st.proc, "key")));
            if (it == procs.end())
                continue;
            const Json &c = osGet(it->second, "counts");
            Json counts = c.is_object() ? c : Json::object();
            counts["proc"] = it->second;
            st.room->counts = std::move(counts);
        }
    }
    // Before the first live document there is nobody to bring in step; applyData then does it with
    // this world document already in place.
    if (started) {
        // fabWasOn is set only after the sync and not cleared here, so the move into the factory
        // happens the first time it comes on, not when it returns after a pause.
        const bool fabJustOn = fabWasOn ? false : fabOn();
        _syncActors(false, fabJustOn);
    }
    if (fabOn())
        fabWasOn = true;
}

// ---------------------------------------------------------------------------
// People and agents in step with the documents

void OSim::_syncActors(bool initial, bool fabJustOn) {
    // Collects who should be here, first from the live people and then from the factory's workers.
    // `ids` keeps each person to one record and later tells who has to leave.
    std::vector<std::pair<qint64, Json>> present;
    std::set<qint64> ids;
    for (const Json &p : osList(live, "people")) {
        const qint64 id = osAsId(osGet(p, "id"), "person id");
        // The order of the test matters: a person not marked present does not enter `ids`, so the
        // factory list below can still bring that person in.
        if (osTrue(osGet(p, "present")) && ids.insert(id).second)
            present.emplace_back(id, p);
    }
    if (fabOn() && worldDoc) {
        for (const Json &w : osList(osGet(*worldDoc, "factory"), "workers")) {
            const Json &u = osGet(w, "uid");
            if (osMissing(u))
                continue;
            const qint64 uid = osAsId(u, "worker uid");
            if (osTrue(osGet(w, "stale")) || ids.contains(uid))
                continue;
            // Built in layers, later ones winning: defaults from the worker, then the person's
            // live record, then the forced presence. Worker 7, listed live with department 2 and
            // present false, ends up with department 2 and present true.
            Json rec = Json::object();
            rec["id"] = osGet(w, "uid");
            rec["name"] = osGet(w, "name");
            rec["department_id"] = 1;
            const Json *last = nullptr;
            for (const Json &p : osList(live, "people"))
                if (osAsId(osGet(p, "id"), "person id") == uid)
                    last = &p;
            if (last)
                for (const auto &[k, v] : last->items())
                    rec[k] = v;
            rec["present"] = true;
            rec["attendance"] = Json{{"state", "working"}, {"source", "process"}};
            rec["offClock"] = true;
            ids.insert(uid);
            present.emplace_back(uid, std::move(rec));
        }
    }
    for (auto &[id, rec] : present) {
        const auto it = people.find(id);
        OActorPtr a = it != people.end() ? it->second : nullptr;
        if (!a) {
            a = _makeActor(QStringLiteral("person"), id, rec);
            // Newcomers use an entrance only in a running office. On the first document, or when
            // the factory has just come on, they are put straight at their place instead.
            a->entering = initial ? false : !fabJustOn;
        }
        a->data = rec;
        a->name = osName(rec);
    }
    for (const OActorPtr &a : std::vector<OActorPtr>(actors))
        if (a->kind == QLatin1String("person") && !ids.contains(a->id) && !a->leaving) {
            a->leaving = true;
            _leaveToElevator(a);
        }
    // A new actor has no home yet, so this is also how newcomers get theirs. Tasks are left out
    // because they are not given homes.
    const bool homeless = std::any_of(actors.begin(), actors.end(), [](const OActorPtr &a) {
        return !a->leaving && a->kind != QLatin1String("task") && !a->home;
    });
    if (initial || fabJustOn || homeless)
        _assignHomes();

    for (const OActorPtr &a : std::vector<OActorPtr>(actors)) {
        if (a->leaving || a->kind == QLatin1String("task"))
            continue;
        const bool isPerson = a->kind == QLatin1String("person");
        OIntent n = a->kind == QLatin1String("agent") ? _decideAgent(*a) : _decidePerson(*a);
        if (a->visible)
            a->placed = true;
        if (!a->visible && !a->ride) {
            // An actor on its way out of an elevator stays inside it, and
            // steps out with the newest intent instead of the one it came with.
            if (a->arriveLift) {
                a->arriveIntent = std::move(n);
                continue;
            }
            if (a->entering) {
                // Cleared before the arrival is started, so the entrance is made once; the arrival
                // functions take over the intent, hence the `continue`.
                a->entering = false;
                if (isPerson && (osStartsFab(n.room) || n.atFab))
                    _arriveAtFactory(a, std::move(n));
                else
                    _arriveByElevator(a, std::move(n));
                continue;
            }
            // One another layer hid is shown where it stands and still takes
            // its new intent below: only one never placed is put down.
            if (!a->placed) {
                // Without a home, the actor is put on a floor tile of the room it is meant for.
                // Dropping the old intent keeps the key comparison below from skipping the new
                // one.
                const OSpot *at = a->home ? a->home : _floorSpot(n.room.value_or(QStringLiteral("hub")));
                a->x = at->x;
                a->y = at->y;
                a->placed = true;
                a->intent.reset();
            }
            a->visible = true;
        }
        // Homes were dealt out again when the factory came on, while a "present" intent may keep
        // its key. Without this exception such a person would stay at the old spot.
        const bool sendHome = fabJustOn && isPerson && n.kind == QLatin1String("present") && a->home &&
                              a->home != a->spot && a->state == QLatin1String("arrived");
        // The same key means the same intent, so the actor carries on undisturbed instead of
        // starting its walk again at each document.
        if (a->intent && n.key == a->intent->key && !sendHome)
            continue;
        // One idle intent replacing another does not break off a routine in progress, such as a
        // walk to the printer.
        if (a->routine && n.kind == QLatin1String("idle") && a->intent && a->intent->kind == QLatin1String("idle"))
            continue;
        if (fabJustOn && isPerson && a->visible && !a->ride && !a->arriveLift) {
            const bool wantsFab = osStartsFab(n.room) ? true : n.atFab;
            // The factory's part of the map in pixels: (2100, 300) is inside, (2100, 900) is below
            // it and (2000, 300) is left of it.
            const bool onFab = a->x >= 2048 && a->y < 816;
            if (wantsFab != onFab) {
                // When the factory comes on, a person on the wrong side is moved across at once
                // instead of walking. The spot and the claim are given up first, while `target`
                // still names what was claimed; it is cleared further down.
                _leaveSpot(*a);
                _dropClaim(*a, a->target);
                const QString room = !n.room                         ? QStringLiteral("fabrest")
                                     : *n.room == QLatin1String("outside") ? QStringLiteral("fabentry")
                                                                           : *n.room;
                const OSpot *at = _floorSpot(room);
                a->x = at->x;
                a->y = at->y;
                a->visible = true;
                a->state = QStringLiteral("arrived");
                a->path.clear();
                a->target = nullptr;
            }
        }
        _applyIntent(a, std::move(n));
    }

    // A second pass, because in the first a home could still be taken by someone handled later in
    // the loop. People already at home or walking there are left alone.
    if (fabJustOn)
        for (const OActorPtr &a : std::vector<OActorPtr>(actors))
            if (a->kind == QLatin1String("person") && !a->leaving && a->intent &&
                a->intent->kind == QLatin1String("present") && a->home && a->home != a->spot &&
                a->home != a->target && _free(*a->home, *a))
                _applyIntent(a, *a->intent);
}

// Deals out the homes from scratch: each actor takes the first free spot of the wanted kind,
// agents before people. An actor that finds none gets a null home, which makes _syncActors call
// this again at its next run.
void OSim::_assignHomes() {
    for (OSpot &s : world.spots)
        s.owner = nullptr;
    QSet<const OSpot *> taken;
    const auto homeFor = [&](OActor &a, const QString &room, std::initializer_list<const char *> kinds) -> OSpot * {
        // Kinds form the outer loop, so a room's spots of the first kind are used up before one of
        // the second is taken.
        for (const char *k : kinds)
            for (OSpot *s : spotsIn(room))
                if (s->kind == QLatin1String(k) && !taken.contains(s)) {
                    taken.insert(s);
                    s->owner = &a;
                    return s;
                }
        return nullptr;
    };
    std::vector<OActorPtr> agentList, personList;
    for (const OActorPtr &a : actors)
        if (a->kind == QLatin1String("agent"))
            agentList.push_back(a);
        else if (a->kind == QLatin1String("person"))
            personList.push_back(a);
    // Lower ids choose first, so the result does not depend on the order in which the actors were
    // made.
    const auto byId = [](const OActorPtr &x, const OActorPtr &y) { return x->id < y->id; };
    std::stable_sort(agentList.begin(), agentList.end(), byId);
    std::stable_sort(personList.begin(), personList.end(), byId);
    for (const OActorPtr &a : agentList) {
        // Falls back in steps: the agent's own department if the world has that room, then
        // "dept:15", then "cascade", and after that no home.
        const QString dept = QStringLiteral("dept:") + jsonText(osGet(a->data, "base_department_id"));
        const QString r = world.byKey.contains(dept) ? dept : QStringLiteral("dept:15");
        OSpot *h = homeFor(*a, r, {"desk"});
        if (!h)
            h = homeFor(*a, QStringLiteral("dept:15"), {"desk"});
        if (!h)
            h = homeFor(*a, QStringLiteral("cascade"), {"desk"});
        a->home = h;
    }
    const bool on = fabOn();
    for (const OActorPtr &a : personList) {
        const Json &d = osGet(a->data, "department_id");
        // Roles count only while the factory is on. Then "floor" and "lead" people get a rest seat
        // or nothing, without falling back to a desk.
        const QString role = on ? roleOf(*a) : QString();
        if (role == QLatin1String("floor") || role == QLatin1String("lead")) {
            a->home = homeFor(*a, QStringLiteral("fabrest"), {"restseat"});
            continue;
        }
        const QString dept = QStringLiteral("dept:") + jsonText(d);
        const QString r = world.byKey.contains(dept) ? dept : QStringLiteral("hub");
        // People of departments 1 and 2 prefer a bench to a desk, unless their role is "office";
        // the others prefer a desk. Both kinds are tried either way, so the preference only sets
        // the order.
        const bool workshop = d.is_number() && (d.get<double>() == 1 || d.get<double>() == 2);
        if (role == QLatin1String("office") || !workshop)
            a->home = homeFor(*a, r, {"desk", "bench"});
        else
            a->home = homeFor(*a, r, {"bench", "desk"});
    }
}

void OSim::_printFor(OActor &a) {
    // The printer is looked for where the agent has its spot, else in its home room, and in the
    // hub if that room has none.
    const QString key = a.spot && a.spot->room   ? a.spot->room->key
                        : a.home && a.home->room ? a.home->room->key
                                                 : QStringLiteral("hub");
    OSpot *printer = nullptr;
    for (const QString &k : {key, QStringLiteral("hub")})
        for (OSpot *s : spotsIn(k))
            if (!printer && s->kind == QLatin1String("printer"))
                printer = s;
    if (!printer || !printer->obj)
        return;
    // The printer starts even when the agent does not go to it. Below, an agent without an intent,
    // at work, in a talk or already in a routine stays where it is.
    printer->obj->printing = 1;
    if (!a.intent || a.intent->kind == QLatin1String("work") || a.intent->kind == QLatin1String("talk") || a.routine)
        return;
    // Set before the walk with 0 as its end, which marks it as still on the way. Arrival replaces
    // it with a timed one: reached at now = 20, it ends at 21.5. The callback uses the actor it is
    // handed rather than capturing `a`, so it holds no reference of its own to the agent.
    a.routine = ORoutine{QStringLiteral("printer"), 0, nullptr};
    _goTo(a, printer, [this](OActor &r) {
        r.pose = QStringLiteral("stand");
        r.routine = ORoutine{QStringLiteral("printer"), now + 1.5, nullptr};
        r.carrying = true;
    });
}

OCharReq OSim::charReq(const QString &kind, qint64 id, const Json &r) {
    OCharReq q;
    if (kind == QLatin1String("agent")) {
        const Json &k = osGet(r, "agent_key");
        if (!k.is_null() && !k.is_string())
            throw OfficeFormatError("agent_key is not a text");
        // Only a null or absent key falls back to the id as the seed; an empty text still counts
        // as a key.
        const std::optional<QString> key = k.is_string() ? std::optional(jsonText(k)) : std::nullopt;
        q.id = QStringLiteral("a") + QString::number(id);
        q.kind = QStringLiteral("agent");
        q.seed = key.value_or(QString::number(id));
        q.look = officeLook(officeArtDoc(), key, id);
        return q;
    }
    const Json &dj = osGet(r, "department_id");
    // Without a department the id is 0, which oDeptColor answers with one of its shared colours.
    const qint64 d = dj.is_null() ? 0 : osAsId(dj, "department_id");
    const QString c = oDeptColor(d);
    q.id = q.seed = QStringLiteral("p") + QString::number(id);
    q.kind = QStringLiteral("person");
    q.accent = c;
    // Departments 1 and 2 wear a uniform in a colour of its own, and the department colour is then
    // only the accent. For the others it serves as accent and tint alike.
    if (d == 1 || d == 2) {
        q.uniform = true;
        q.uniformColour = d == 1 ? QStringLiteral("#3f7f5a") : QStringLiteral("#3f5f8c");
    } else {
        q.tint = c;
    }
    return q;
}

} // namespace orvane_sales_design_tv
