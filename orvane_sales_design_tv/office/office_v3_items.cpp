// The feed layer's items: VPS tasks (waiting in the hub, working in the
// product rooms, ending with confetti or an alert), build and emulator
// workers at the server room's benches and in the corridor queue, and the
// reception with its attendants, clients and the sale flashes.

#include "orvane_sales_design_tv/office/office_v3.h"

#include "orvane_sales_design_tv/office/office_v3_read.h"

#include <QRegularExpression>

#include <algorithm>

namespace orvane_sales_design_tv {

using namespace ov3read;

namespace {

// A null spot counts as no desk, which lets `_seat` pass an actor's `spot` without checking it
// first.
bool isDeskKind(const OSpot *s) {
    return s && (s->kind == QLatin1String("desk") || s->kind == QLatin1String("saasdesk"));
}

// Tile (12, 7) gives "12:7". The reception compares this tag with an actor's `slot` to see whether
// its place has changed; builds put their kind in front.
QString cellOf(const OSpot &s) { return QString::number(s.tx) + QLatin1Char(':') + QString::number(s.ty); }

// The result key of a finished task or build ("" prefix for tasks, "b:" for builds).
QString resultKey(const char *prefix, const Json &r) {
    // The end time is part of the key, so an item that runs and finishes again under the same key
    // counts as a new result. The prefix keeps tasks and builds apart in the one `recentSeen` set
    // they share.
    return QString::fromLatin1(prefix) + text(r, "key") + QLatin1Char(':') + text(r, "ended");
}

// Finished items by key, a later entry replacing an earlier one.
std::map<QString, Json> byKey(const std::vector<Json> &recent) {
    std::map<QString, Json> out;
    for (const Json &r : recent)
        out[text(r, "key")] = r;
    return out;
}

} // namespace

// A single "!" above the actor's head, slightly to its left. With no gravity and no sideways speed
// it drifts straight up until its life runs out.
void OV3Layer::emitAlert(const OActor &actor) {
    OParticle p;
    p.kind = QStringLiteral("note");
    p.text = QStringLiteral("!");
    p.color = QStringLiteral("#ff6b5a");
    p.x = actor.x - 1;
    p.y = actor.y - 36;
    p.vx = 0;
    p.vy = -8;
    p.life = 1.6;
    p.gravity = 0;
    p.fade = 0.6;
    p.alpha = 1;
    p.phase = 0;
    sim.emitParticle(std::move(p));
}

void OV3Layer::settleResults(bool first, const std::vector<Json> &recent, const char *prefix,
                             const std::function<bool(const OV3Actor &, const QString &)> &ends,
                             const std::function<void(const OActorPtr &, const std::optional<Json> &)> &finish,
                             const std::function<void(const Json &)> &announce) {
    const std::map<QString, Json> results = byKey(recent);
    // Marking the listed results before the loops makes each of them stale on the first apply: no
    // actor cheers for one, and the loop at the end announces nothing.
    if (first)
        for (const Json &r : recent)
            recentSeen.insert(resultKey(prefix, r));
    // Walks a copy of the list, so a `finish` that adds or drops actors cannot break the
    // iteration, and the copied pointers keep each actor alive meanwhile.
    for (const auto &[key, actor] : std::vector(actors.entries())) {
        const OV3Actor &role = *v3of(*actor);
        if (role.leaving || !ends(role, key))
            continue;
        const auto r = results.find(key);
        // The item vanished from the document without a result, so its actor goes quietly.
        if (r == results.end()) {
            finish(actor, std::nullopt);
            continue;
        }
        const QString rk = resultKey(prefix, r->second);
        const bool fresh = !recentSeen.contains(rk);
        recentSeen.insert(rk);
        // A result seen before is passed on as none: the actor still leaves, but without a second
        // cheer or alert.
        finish(actor, fresh ? std::optional<Json>(r->second) : std::nullopt);
    }
    // Finishes that no actor played.
    for (const Json &r : recent) {
        // Results played above are in `recentSeen` by now and are skipped. What remains belongs to
        // items without a finishing actor, including an older run of a repeated key: if "k" is
        // listed with ends 1 and 2, `byKey` keeps 2 for the actor and the run that ended at 1 is
        // announced here, unless seen earlier.
        const QString rk = resultKey(prefix, r);
        if (recentSeen.contains(rk))
            continue;
        recentSeen.insert(rk);
        announce(r);
    }
}

// ---------------------------------------------------------------------------
// Tasks

QString OV3Layer::phaseColor(const Json &task) const {
    // A running task is orange while editing and yellow in any other phase; a queued one is blue.
    // Every other state, a missing one included, falls through to red.
    const QString state = text(task, "state");
    if (state == QLatin1String("running"))
        return text(mapOf(task, "work"), "phase") == QLatin1String("editing") ? QStringLiteral("#ff9f43")
                                                                              : QStringLiteral("#ffd166");
    if (state == QLatin1String("queue"))
        return QStringLiteral("#8fd6ff");
    return QStringLiteral("#ff6b5a");
}

// Finds the room of a product named anywhere in the text. The text is lowered first, so the
// products in `_productRooms` must be lower case to match. The first hit in list order wins, and
// no hit gives an empty string.
QString OV3Layer::hit(const QString &source) const {
    QString s = source.toLower();
    s.replace(QChar(0x014D), QLatin1Char('o'));  // ō
    for (const auto &[roomKey, product] : _productRooms) {
        // These two are left out of the plain search because "revave" is contained in
        // "revave_home" and would match for both. The pattern after the loop settles the longer
        // name; "revave" alone gives no room.
        if (product == QLatin1String("revave") || product == QLatin1String("revave_home"))
            continue;
        // A product "a_b" is found as "a_b", "a-b" or "a b".
        QString dashed = product, spaced = product;
        dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
        spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
        if (s.contains(product) || s.contains(dashed) || s.contains(spaced))
            return roomKey;
    }
    static const QRegularExpression home(QStringLiteral("revave[ _-]?home"));
    if (home.match(s).hasMatch() && sim.world.roomByKey(QStringLiteral("saas:revave_home")))
        return QStringLiteral("saas:revave_home");
    return {};
}

// The task's name is tried first, then its project. The title is read only when the project is
// empty: a project that names no known product leads straight to the fallback room, even if the
// title would have matched.
QString OV3Layer::roomForTask(const Json &task) const {
    const QString fallback =
        sim.world.roomByKey(QStringLiteral("dept:15")) ? QStringLiteral("dept:15") : QStringLiteral("hub");
    const Json &work = mapOf(task, "work");
    const QString byName = hit(text(task, "name"));
    if (!byName.isEmpty())
        return byName;
    const QString project = text(work, "project");
    const QString bySource = hit(!project.isEmpty() ? project : text(task, "title"));
    return bySource.isEmpty() ? fallback : bySource;
}

// Reads the stored `vps`, so `_applyTasks` must set that before it calls this. The index in the
// result is the waiting number `n` that `_targetFor` and `_place` work with.
std::vector<Json> OV3Layer::_waiting() const {
    std::vector<Json> out;
    for (Json &task : maps(vps, "tasks"))
        if (text(task, "state") != QLatin1String("running"))
            out.push_back(std::move(task));
    // Queued tasks come first by queue position, then all other states that are not running. A
    // missing position counts as 99, and the stable sort keeps document order among equals. Queued
    // 2, queued 1 and a blocked task come out as queued 1, queued 2, blocked.
    std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) {
        const bool qa = text(a, "state") == QLatin1String("queue"), qb = text(b, "state") == QLatin1String("queue");
        if (qa != qb)
            return qa;
        return whole(a, "queue_pos", 99) < whole(b, "queue_pos", 99);
    });
    return out;
}

// Built on first use and then kept, since each floor place is made by `ownSpot` and a rebuild
// would make them all again. Without a hub both lists stay empty, and callers must allow for that.
const OV3HubSpots &OV3Layer::_waitSpots() {
    if (hubSpots)
        return *hubSpots;
    OV3HubSpots spots;
    if (ORoom *hub = sim.world.roomByKey(QStringLiteral("hub"))) {
        for (OSpot *s : sim.spotsIn(QStringLiteral("hub")))
            if (s->kind == QLatin1String("sofa"))
                spots.seats.push_back(s);
        // Row by row from the top, left to right, so that waiting number 0 gets the first sofa of
        // the top row.
        std::stable_sort(spots.seats.begin(), spots.seats.end(), [](const OSpot *a, const OSpot *b) {
            return a->ty != b->ty ? a->ty < b->ty : a->tx < b->tx;
        });
        // Leaves two columns free at either side. A hub at x 10, y 4 that is 8 wide and 6 high
        // uses row 8 and columns 12 to 15.
        const int row = hub->y + hub->h - 2;
        OWorld &w = sim.world;
        for (int col = hub->x + 2; col <= hub->x + hub->w - 3; ++col)
            if (w.inGrid(col, row) && w.walk[w.idx(col, row)] == 1)
                spots.floor.push_back(ownSpot(hub, col, row, QStringLiteral("up")));
    }
    hubSpots = std::move(spots);
    return *hubSpots;
}

// The slot decides whether an actor has to move. A running task's slot holds just its room, so a
// new phase in the same room moves nobody. A waiting task's slot holds its number, so going from
// "wait:3" to "wait:2" sends the actor one place on.
std::pair<QString, QString> OV3Layer::_targetFor(const Json &task, int n) const {
    if (text(task, "state") == QLatin1String("running")) {
        const QString room = roomForTask(task);
        return {QStringLiteral("run:") + room, room};
    }
    return {QStringLiteral("wait:") + QString::number(n), QStringLiteral("hub")};
}

// Records the new slot and intent before choosing the spot, so the next document with the same
// target leaves the actor alone. `n` matters for waiting tasks only.
void OV3Layer::_place(const OActorPtr &actor, const Json &task, bool instant, int n) {
    OActor &a = *actor;
    const auto [slot, room] = _targetFor(task, n);
    v3of(a)->slot = slot;
    OIntent intent;
    intent.kind = QStringLiteral("vps");
    intent.key = QStringLiteral("vps:") + slot;
    intent.room = room;
    a.intent = std::move(intent);

    OSpot *spot = nullptr;
    if (text(task, "state") == QLatin1String("running")) {
        spot = sim._pickSpot(room, {QStringLiteral("desk"), QStringLiteral("saasdesk"), QStringLiteral("bench"),
                                    QStringLiteral("meeting")},
                             a);
        // When department 15 has no place left, the task may borrow a desk in "cascade" before it
        // has to stand on its own room's floor.
        if (!spot && room == QLatin1String("dept:15"))
            spot = sim._pickSpot(QStringLiteral("cascade"), {QStringLiteral("desk")}, a);
        if (!spot)
            spot = sim._floorSpot(room);
    } else {
        const OV3HubSpots &hs = _waitSpots();
        const int seats = static_cast<int>(hs.seats.size());
        // Number `n` owns sofa `n`. Without a free sofa it stands on the floor row, counted from
        // the first number past the sofas and wrapping round at the end. With 4 sofas and 6 floor
        // places, number 5 gets floor place 1 and number 11 shares it (7 % 6 = 1); number 2 with
        // its sofa taken gets floor place 0.
        if (n < seats && OSim::_free(*hs.seats[static_cast<std::size_t>(n)], a))
            spot = hs.seats[static_cast<std::size_t>(n)];
        else if (!hs.floor.empty())
            spot = hs.floor[static_cast<std::size_t>(std::max(0, n - seats)) % hs.floor.size()];
        else
            spot = sim._floorSpot(QStringLiteral("hub"));
    }

    // Without a walk there is no arrival callback, so the chair is taken and the pose set right
    // here.
    if (instant) {
        sim.placeAt(a, spot);
        if (spot->kind == QLatin1String("desk") && spot->chair) {
            spot->chair->occupied = true;
            a.chair = spot->chair;
            a.seated = true;
        }
        _seat(a);
        return;
    }
    // The walk can outlast the layer. The callback holds `this`, so it checks the weak token first
    // and does nothing once the layer has gone.
    const std::weak_ptr<bool> alive = alive_;
    sim._goTo(a, spot, [this, alive](OActor &x) {
        if (!alive.expired())
            _seat(x);
    });
}

// Runs when a task's actor reaches its spot. It reads the state from the role's data at that
// moment, so a task that changed state during the walk gets the pose of its latest state. Actors
// of other kinds are left as they are.
void OV3Layer::_seat(OActor &actor) {
    const OV3Actor *role = v3of(actor);
    if (!role || role->kind != QLatin1String("task"))
        return;
    const OSpot *s = actor.spot;
    if (text(role->data, "state") == QLatin1String("running")) {
        if (isDeskKind(s)) {
            actor.pose = QStringLiteral("type");
            // Lights the desk's monitor for the task; a desk without a monitor is fine.
            if (s->monitor)
                s->monitor->screen = QStringLiteral("task");
        } else {
            actor.pose = QStringLiteral("stand");
        }
        return;
    }
    actor.pose = s && s->kind == QLatin1String("sofa") ? QStringLiteral("sit") : QStringLiteral("stand");
}

bool OV3Layer::beginFinish(const OActorPtr &actor, const std::optional<Json> &result) {
    OV3Actor *role = v3of(*actor);
    // From here on `settleResults` passes over the actor, so further polls do not finish it again
    // while it cheers or stands with its alert.
    role->leaving = true;
    role->slot = QStringLiteral("leaving");
    if (result)
        return true;
    sim._leaveToElevator(actor);  // gone without a reported finish
    return false;
}

void OV3Layer::celebrate(const OActorPtr &actor, const QString &balloon, int confettiCount, const QString &feedKey,
                         const QString &feedName, const Json &result) {
    OActor &a = *actor;
    a.dir = QStringLiteral("down");
    a.pose = QStringLiteral("stand");
    _balloon(a, balloon, QStringLiteral("ok"), 6);
    // The same 2.6 s as the delay below, so the actor sets off just as the cheer ends. The balloon
    // is given 6 s and can still be seen on the way out.
    v3of(a)->cheerUntil = sim.now + 2.6;
    if (onConfetti)
        onConfetti(a.x, a.y - 20, confettiCount);
    _feed(feedKey, feedName, result, QStringLiteral("#5af27a"));
    leaveLater(actor, 2.6);
}

// Marks and reports the failure but does not send the actor away. Each caller has to arrange the
// exit: `_finishTask` after a walk to the hub, `_finishBuild` after a fixed wait.
void OV3Layer::flagFailure(const OActorPtr &actor, const QString &balloon, double seconds, const QString &feedKey,
                           const QString &feedName, const Json &result) {
    OActor &a = *actor;
    v3of(a)->outcome = result;
    a.color = QStringLiteral("#ff6b5a");
    _balloon(a, balloon, QStringLiteral("alert"), seconds);
    emitAlert(a);
    _feed(feedKey, feedName, result, QStringLiteral("#ff6b5a"));
}

void OV3Layer::_finishTask(const OActorPtr &actor, const std::optional<Json> &result) {
    if (!beginFinish(actor, result))
        return;
    OActor &a = *actor;
    // Only "done" is a success; any other outcome, a missing one included, is played as a failure.
    if (text(*result, "outcome") == QLatin1String("done")) {
        // Comes before `celebrate`, whose direction and standing pose must be the last ones set.
        sim._leaveSpot(a);
        celebrate(actor, t(QStringLiteral("ov3_done")), 70, QStringLiteral("ov3_feed_done"), a.name, *result);
        return;
    }
    // The reason picks the text key: "timeout" looks up "ov3_reason_timeout", and an empty reason
    // becomes "ov3_reason_error".
    const QString reason = text(*result, "reason");
    flagFailure(actor,
                t(QStringLiteral("ov3_fail"),
                  {{QStringLiteral("r"),
                    t(QStringLiteral("ov3_reason_") + (reason.isEmpty() ? QStringLiteral("error") : reason))}}),
                30, QStringLiteral("ov3_feed_fail"), a.name, *result);
    const OV3HubSpots &hs = _waitSpots();
    // The last place of the floor row, while waiting tasks fill the row from its first place, so
    // the two meet only when the row is nearly full.
    OSpot *spot = hs.floor.empty() ? sim._floorSpot(QStringLiteral("hub")) : hs.floor.back();
    const std::weak_ptr<bool> alive = alive_;
    // The callback holds the actor weakly so that it does not keep it alive by itself. The 25 s
    // start on arrival in the hub, not at the failure.
    const std::weak_ptr<OActor> weak = actor;
    sim._goTo(a, spot, [this, alive, weak](OActor &x) {
        x.pose = QStringLiteral("stand");
        if (const OActorPtr p = weak.lock(); p && !alive.expired())
            leaveLater(p, 25);
    });
}

// Stores the section, settles the tasks that ended, then creates, updates or moves one actor per
// listed task. The section must be stored first because `_waiting` reads it.
void OV3Layer::_applyTasks(const Json &vpsIn) {
    vps = vpsIn;
    const bool first = firstTasks;
    firstTasks = false;
    dropGone();
    // An unavailable section ends nothing: the task actors stay where they are until a later
    // document lists the tasks again.
    if (!isTrue(vps, "available"))
        return;
    const std::vector<Json> tasks = maps(vps, "tasks");
    QSet<QString> keys;
    for (const Json &task : tasks)
        keys.insert(text(task, "key"));
    // Waiting number by task key. A running task has no entry and gets 0 below, which `_targetFor`
    // ignores for it. Of a repeated key the first, better number stays.
    std::map<QString, int> order;
    {
        const std::vector<Json> waiting = _waiting();
        for (std::size_t i = 0; i < waiting.size(); ++i)
            order.emplace(text(waiting[i], "key"), static_cast<int>(i));
    }
    // Ends come before starts, so a done task has left its desk by the time the loop below picks
    // places. A task has ended when its key is no longer listed, whatever its last state was.
    settleResults(
        first, maps(vps, "recent"), "",
        [&](const OV3Actor &role, const QString &key) {
            return role.kind == QLatin1String("task") && !keys.contains(key);
        },
        [this](const OActorPtr &a, const std::optional<Json> &r) { _finishTask(a, r); },
        [this](const Json &r) {
            const bool done = text(r, "outcome") == QLatin1String("done");
            _feed(done ? QStringLiteral("ov3_feed_done") : QStringLiteral("ov3_feed_fail"), displayName(r), r,
                  done ? QStringLiteral("#5af27a") : QStringLiteral("#ff6b5a"));
        });

    for (const Json &task : tasks) {
        const QString key = text(task, "key");
        const auto o = order.find(key);
        const int n = o == order.end() ? 0 : o->second;
        OActorPtr actor = actors.find(key) ? *actors.find(key) : OActorPtr();
        // The task is listed again while its actor is on the way out: that actor is called back
        // instead of making a second one under the same key.
        if (actor && v3of(*actor)->leaving)
            takeBack(*actor);
        if (!actor) {
            const auto [slot, room] = _targetFor(task, n);
            // The look depends on the key alone, one of tk0 to tk7, so a task has the same look
            // each time it appears.
            actor = _make(key, QStringLiteral("task"), task, QStringLiteral("tk%1").arg(ov3Fnv(key) % 8),
                          displayName(task), first, room);
            if (!first)
                _feed(QStringLiteral("ov3_feed_start"), displayName(task), task, QStringLiteral("#ffd166"));
            // On the first document the tasks were already there, so the actors stand at their
            // places at once, with no elevator ride and no start line.
            if (first) {
                _place(actor, task, true, n);
                actor->color = phaseColor(task);
                continue;
            }
        }
        OV3Actor *role = v3of(*actor);
        // Copied before the data is replaced, because the check below needs the old state to
        // notice the change to running.
        const Json prev = role->data;
        role->data = task;
        actor->data = task;
        actor->name = displayName(task);
        actor->color = phaseColor(task);
        if (role->slot == _targetFor(task, n).first)
            continue;
        // An actor still on its way in or in the elevator is not redirected. Its slot stays
        // different from the target, so the next document that finds it free makes the move; its
        // data, name and colour are up to date already.
        if (role->slot != QLatin1String("arriving") && !actor->ride && !actor->arriveLift) {
            const QString state = text(task, "state");
            if (state != text(prev, "state") && state == QLatin1String("running"))
                _balloon(*actor, QStringLiteral("▶ ") + t(QStringLiteral("ov3_phase_reading")), QString(), 3);
            _place(actor, task, false, n);
        }
    }
}

// ---------------------------------------------------------------------------
// Build servers

namespace {

// One worker the current document asks for: the job's data, the actor kind, the pose to take and
// the place. `pos` is the queue position, 0 for a job at a bench.
struct OV3Want {
    Json j;
    QString kind;
    QString mode;
    int pos = 0;
    OSpot *spot = nullptr;
};

} // namespace

// Emulator and queue workers end here as well; the name in the feed line is formed as for a build
// in each case.
void OV3Layer::_finishBuild(const OActorPtr &actor, const std::optional<Json> &result) {
    if (!beginFinish(actor, result))
        return;
    const QString name = _bName(*result, QStringLiteral("build"));
    if (isTrue(*result, "ok")) {
        celebrate(actor, t(QStringLiteral("ov3_b_done")), 60, QStringLiteral("ov3_feed_build_done"), name, *result);
        return;
    }
    // A failed worker stays at its place meanwhile.
    flagFailure(actor, t(QStringLiteral("ov3_b_failed")), 20, QStringLiteral("ov3_feed_build_fail"), name, *result);
    // Shorter than the 20 s of the alert balloon, so the worker still shows it when it sets off.
    leaveLater(actor, 15);
}

// Works in two stages: it first collects in `wants` who should stand where, then settles the ended
// jobs and brings the actors in line. A malformed list throws in the first stage, before any actor
// has been changed.
void OV3Layer::_applyBuilds(const Json &buildsIn) {
    builds = buildsIn;
    const bool first = firstBuilds;
    firstBuilds = false;
    if (!isTrue(builds, "available"))
        return;
    const std::vector<Json> machines = maps(builds, "machines");
    // Machine `i` belongs to bench `i`. Benches beyond the list show no machine, and machines
    // beyond the benches get no workers.
    for (std::size_t i = 0; i < benches.size(); ++i)
        benches[i].machine = i < machines.size() ? std::optional<Json>(machines[i]) : std::nullopt;

    OV3Ordered<QString, OV3Want> wants;
    for (std::size_t i = 0; i < machines.size() && i < benches.size(); ++i) {
        const Json &machine = machines[i];
        const std::vector<OSpot *> &spots = benches[i].spots;
        // Counts the places of this bench across both lists, builds first. Two builds and two
        // emulators fill places 0, 1 and 2, and the second emulator gets no worker. Each bench
        // must therefore have three places.
        std::size_t s = 0;
        const auto take = [&](const char *list, const char *kind, const char *mode) {
            const Json *jobs = get(machine, list);
            if (!jobs)
                return;
            if (!jobs->is_array())
                throw OfficeFormatError(std::string(list) + " is not a list");
            for (const Json &job : *jobs) {
                if (s > 2)
                    break;
                if (!job.is_object())
                    throw OfficeFormatError(std::string(list) + " holds an entry that is not a map");
                // The machine's key and label go in first and the job's own fields after them, so
                // a job that carries either field itself overrides the machine's value.
                Json j = Json::object();
                if (const Json *k = get(machine, "key"))
                    j["machine"] = *k;
                if (const Json *l = get(machine, "label"))
                    j["mlabel"] = *l;
                for (auto it = job.begin(); it != job.end(); ++it)
                    j[it.key()] = it.value();
                wants.set(text(job, "key"), OV3Want{std::move(j), QString::fromLatin1(kind), QString::fromLatin1(mode),
                                                    0, spots[s]});
                ++s;
            }
        };
        take("running", "build", "type");
        take("emulators", "emu", "stand");
    }

    const Json queues = section(builds, "queues");
    const std::vector<Json> qb = maps(queues, "build");
    std::vector<Json> queue = qb;
    for (Json &e : maps(queues, "emu"))
        queue.push_back(std::move(e));
    // Builds stand ahead of emulators in one line, and the index tells them apart: with two builds
    // queued, index 2 is the first emulator, and its position is 3 if the document gives none.
    // Jobs beyond the last queue place get no worker.
    for (std::size_t i = 0; i < queue.size() && i < queueSpots.size(); ++i) {
        const QString key = text(queue[i], "key");
        // A job already at a bench keeps that place; its place in the queue stays empty.
        if (wants.contains(key))
            continue;
        wants.set(key, OV3Want{queue[i], i < qb.size() ? QStringLiteral("queue") : QStringLiteral("qemu"),
                               QStringLiteral("stand"), whole(queue[i], "pos", static_cast<int>(i) + 1),
                               queueSpots[i]});
    }

    static const QSet<QString> kWorkerKinds{QStringLiteral("build"), QStringLiteral("emu"), QStringLiteral("queue"),
                                            QStringLiteral("qemu")};
    settleResults(
        first, maps(builds, "recent"), "b:",
        [&](const OV3Actor &role, const QString &key) {
            // `actors` also holds tasks and reception clients, which must not end just because
            // they are missing from the build lists. A job that moves from the queue to a bench
            // keeps its key and so does not end either.
            return kWorkerKinds.contains(role.kind) && !wants.contains(key);
        },
        [this](const OActorPtr &a, const std::optional<Json> &r) { _finishBuild(a, r); },
        [this](const Json &r) {
            const bool ok = isTrue(r, "ok");
            _feed(ok ? QStringLiteral("ov3_feed_build_done") : QStringLiteral("ov3_feed_build_fail"),
                  _bName(r, QStringLiteral("build")), r, ok ? QStringLiteral("#5af27a") : QStringLiteral("#ff6b5a"));
        });

    for (const auto &[key, want] : wants) {
        OActorPtr actor = actors.find(key) ? *actors.find(key) : OActorPtr();
        if (actor && v3of(*actor)->leaving)
            takeBack(*actor);
        const bool emu = want.kind == QLatin1String("emu") || want.kind == QLatin1String("qemu");
        if (!actor) {
            const QString charId =
                emu ? QStringLiteral("em%1").arg(ov3Fnv(key) % 2) : QStringLiteral("bd%1").arg(ov3Fnv(key) % 4);
            actor = _make(key, want.kind, want.j, charId, _bShort(want.j, want.kind), first, QStringLiteral("server"));
            if (!first && want.kind == QLatin1String("build"))
                _feed(QStringLiteral("ov3_feed_build_start"), _bName(want.j, QStringLiteral("build")), want.j,
                      QStringLiteral("#ff9f43"));
        }
        OV3Actor *role = v3of(*actor);
        // Must run before the kind is overwritten. When a worker changes kind, as from "queue" to
        // "build", a balloon starting with "#" is removed; any other balloon stays.
        if (role->kind != want.kind && actor->balloon && actor->balloon->startsWith(QLatin1Char('#')))
            actor->balloon.reset();
        role->data = want.j;
        role->kind = want.kind;
        role->pos = want.pos;
        actor->name = _bShort(want.j, want.kind);
        actor->color = emu                                    ? QStringLiteral("#7dd3fc")
                       : want.kind == QLatin1String("queue") ? QStringLiteral("#8fd6ff")
                                                              : QStringLiteral("#ff9f43");
        // The kind is part of the tag, as in "build:12:7", so a worker that changes kind is sent
        // again, with the new pose, even if its tile is the same.
        const QString tag = want.kind + QLatin1Char(':') + cellOf(*want.spot);
        if (role->slot != tag) {
            role->slot = tag;
            _moveTo(actor, want.spot, first, want.mode);
        }
    }
}

// ---------------------------------------------------------------------------
// Reception

namespace {

// Where one client belongs in this document: a counter place with `serving` set, or a sofa or
// standing place with its waiting position.
struct OV3Placement {
    Json client;
    OSpot *spot = nullptr;
    QString pose;
    int pos = 0;
    bool serving = false;
};

} // namespace

// The sale flashes depend on `fronts` alone and are handled before the reception is checked, so
// they still play when the reception is not available.
void OV3Layer::_applyReception(const Json &receptionIn, const Json &frontsIn) {
    reception = receptionIn;
    fronts = frontsIn;
    const bool first = firstReception;
    firstReception = false;

    if (isTrue(fronts, "available")) {
        for (const Json &flash : maps(fronts, "flash")) {
            const QString key = text(flash, "key");
            const bool seen = flashSeen.contains(key);
            // Remembered on the first document too, so sales made before the start do not flash; a
            // key flashes at most once after that.
            flashSeen.insert(key);
            std::optional<double> amount;
            if (const Json *a = get(flash, "amount")) {
                if (!a->is_number())
                    throw OfficeFormatError("amount is not a number");
                amount = a->get<double>();
            }
            if (seen || first)
                continue;
            const OWorld &w = sim.world;
            // An unknown room falls back to department 15 and then to the hub. With none of them
            // in the world the flash is dropped.
            ORoom *room = w.roomByKey(text(flash, "room"));
            if (!room)
                room = w.roomByKey(QStringLiteral("dept:15"));
            if (!room)
                room = w.roomByKey(QStringLiteral("hub"));
            if (room && onFlash)
                onFlash(*room, text(flash, "product"), amount);
        }
    }

    dropGone();
    if (!isTrue(reception, "available"))
        return;

    std::vector<qint64> uids;
    if (const Json *list = get(reception, "attendants")) {
        if (!list->is_array())
            throw OfficeFormatError("attendants is not a list");
        for (const Json &u : *list)
            uids.push_back(jsonAsInt(u, "attendant"));
    } else {
        // These two stand in only when the list is absent. A list that is present but empty adds
        // no attendant.
        uids = {35, 120};
    }
    for (std::size_t i = 0; i < 2 && i < uids.size(); ++i) {
        const qint64 uid = uids[i];
        // An attendant already made keeps its place, whatever its position in later lists.
        if (attendants.contains(uid) || i >= attSpots.size())
            continue;
        const QString key = QStringLiteral("att") + QString::number(uid);
        const Json data = {{"uid", uid}};
        // The mask keeps the lower 30 bits of the hash, so the number is at most 1073741823.
        OActorPtr actor = sim._makeActor(QStringLiteral("task"), ov3Fnv(key) & 0x3FFFFFFF, data);
        actor->charId = uid == 35 ? QStringLiteral("ra35") : QStringLiteral("ra120");
        actor->speed = 50;
        const auto agent = sim.agents.find(uid);
        actor->name = agent != sim.agents.end() ? agent->second->name
                      : uid == 35               ? ov3Persona().name
                                                : QStringLiteral("ZELTO AI");
        newRole(actor, key, QStringLiteral("ratt"), data);
        actor->color = QStringLiteral("#c47dff");
        sim.placeAt(*actor, attSpots[i]);
        actor->pose = QStringLiteral("sit");
        actor->visible = true;
        // Kept apart from `actors`, so the loops over clients, tasks and builds never send an
        // attendant away.
        attendants.set(uid, actor);
    }

    OV3Ordered<QString, OV3Placement> placements;
    {
        const Json *serving = get(reception, "serving");
        if (serving && !serving->is_array())
            throw OfficeFormatError("serving is not a list");
        // Clients at the counter are placed first, by list index; those beyond the last counter
        // place get none.
        for (std::size_t i = 0; serving && i < serving->size() && i < serveSpots.size(); ++i) {
            const Json &c = (*serving)[i];
            if (!c.is_object())
                throw OfficeFormatError("serving holds an entry that is not a map");
            placements.set(text(c, "key"), OV3Placement{c, serveSpots[i], QStringLiteral("stand"), 0, true});
        }
    }
    const std::vector<Json> waiting = maps(reception, "waiting");
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const Json &c = waiting[i];
        const QString key = text(c, "key");
        // A client in both lists stays at the counter. Its index is still used up, so the seat it
        // would have had remains empty.
        if (placements.contains(key))
            continue;
        OSpot *place = nullptr;
        bool sofa = false;
        // Sofas first, then standing places. With 3 sofas and 2 standing places, index 4 takes
        // standing place 1 and index 5 has no place.
        if (i < seatSpots.size()) {
            place = seatSpots[i];
            sofa = true;
        } else if (i - seatSpots.size() < standSpots.size()) {
            place = standSpots[i - seatSpots.size()];
        }
        if (!place)
            continue;
        placements.set(key, OV3Placement{c, place, sofa ? QStringLiteral("sit") : QStringLiteral("stand"),
                                         whole(c, "pos", static_cast<int>(i) + 1), false});
    }

    for (const auto &[key, actor] : std::vector(actors.entries())) {
        OV3Actor *role = v3of(*actor);
        // A client still waiting but without a place is missing from `placements` too, so it
        // leaves like one that has gone.
        if (role->kind != QLatin1String("rclient") || placements.contains(key) || role->leaving)
            continue;
        role->leaving = true;
        role->slot = QStringLiteral("leaving");
        _balloon(*actor, QStringLiteral("👋"), QStringLiteral("ok"), 3);
        leaveLater(actor, 1.2);
    }

    bool bell = false;
    for (const auto &[key, p] : placements) {
        OActorPtr actor = actors.find(key) ? *actors.find(key) : OActorPtr();
        if (actor && v3of(*actor)->leaving)
            takeBack(*actor);
        if (!actor) {
            actor = _make(key, QStringLiteral("rclient"), p.client, QStringLiteral("rc%1").arg(ov3Fnv(key) % 8),
                          clientName(p.client), first, QStringLiteral("lobby"));
            // Setting the slot along with the place makes the tag check below match, so the client
            // is not sent walking to where it already stands.
            if (first) {
                sim.placeAt(*actor, p.spot);
                actor->pose = p.pose;
                v3of(*actor)->slot = cellOf(*p.spot);
            }
        }
        OV3Actor *role = v3of(*actor);
        // Rings when a client newly reaches the counter, a brand-new actor included, as its role
        // starts with `serving` false. Several such clients in one document still ring once.
        if (p.serving && !role->serving && !first)
            bell = true;
        role->data = p.client;
        role->pos = p.pos;
        role->serving = p.serving;
        actor->name = clientName(p.client);
        actor->color = p.serving ? QStringLiteral("#5af27a") : QStringLiteral("#8fd6ff");
        const QString tag = cellOf(*p.spot);
        if (role->slot == tag)
            continue;
        // Still in the elevator: the place is only noted, and each later document overwrites it,
        // so the client goes to the latest one when it steps out.
        if (role->slot == QLatin1String("arriving")) {
            role->pending = OV3Pending{p.spot, p.pose};
            continue;
        }
        role->slot = tag;
        _moveTo(actor, p.spot, false, p.pose);
    }

    if (bell && !attendants.empty()) {
        // Attendant 35 makes the call if present, else the first one added.
        const OActorPtr *att = attendants.find(35);
        _balloon(att ? **att : *attendants.begin()->second, t(QStringLiteral("ov3_recep_call")), QString(), 4);
    }

    const int total = whole(mapOf(reception, "totals"), "waiting", 0);
    // One line when the total has grown since the last available reception: from 2 to 4 posts a
    // single line with 4, and a fall posts nothing.
    if (!first && lastWaiting >= 0 && lastWaiting < total && onFeed)
        onFeed(t(QStringLiteral("ov3_feed_recep"), {{QStringLiteral("n"), QString::number(total)}}),
               QStringLiteral("#8fd6ff"));
    lastWaiting = total;
}

} // namespace orvane_sales_design_tv
