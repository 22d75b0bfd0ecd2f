// The feed layer's frame: construction and its places, `apply`, the shared
// helpers (actors, balloons, delayed actions, feed lines, names), the fixed
// cast of characters, and the per-frame tick with arrivals and moves.

#include "orvane_sales_design_tv/office/office_v3.h"

#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3_read.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

using namespace ov3read;

// Drives the office's layer actors from a feed document. Each document updates tasks, builds,
// reception and presence; between documents the tick runs due delayed actions, carries out parked
// moves and sets poses and balloons from each actor's role. Roles are owned by the layer while
// actors hold a raw pointer to them, so a role must outlive that pointer. A move asked for during
// a ride or an arrival waits in the role's pending field until the tick or the arrival hook can
// start it.
const char *const kOV3Palette[8] = {"#ff9f43", "#57b8ff", "#5af27a", "#c47dff",
                                    "#ff6b9a", "#ffd166", "#4ecdc4", "#f78c6b"};

// FNV-1a over the UTF-8 bytes, wrapping at 32 bits; empty text gives the starting value. The cast
// to quint8 keeps bytes above 0x7F from being sign-extended before the XOR. Actor ids and balloon
// timing rest on it, so a change moves both.
quint32 ov3Fnv(const QString &text) {
    quint32 h = 0x811C9DC5u;
    for (const char c : text.toUtf8()) {
        h ^= static_cast<quint8>(c);
        h *= 16777619u;
    }
    return h;
}

namespace {

OV3Persona &personaSetting() {
    static OV3Persona persona;
    return persona;
}

// Clears the top two bits so an id also fits a signed 32-bit integer: 0x811C9DC5 becomes
// 0x011C9DC5.
constexpr quint32 kIdMask = 0x3FFFFFFF;

} // namespace

const OV3Persona &ov3Persona() { return personaSetting(); }
void setOV3Persona(OV3Persona persona) { personaSetting() = std::move(persona); }

// Asks for 24 characters with fixed ids. The persona key is read during the call, so a persona set
// later does not reach a list already built.
std::vector<OCharReq> ov3CharReqs() {
    std::vector<OCharReq> out;
    // The returned reference points into the vector and may dangle after the next call grows it,
    // so fields are filled before another req.
    const auto req = [&](QString id, const char *kind, QString seed) -> OCharReq & {
        OCharReq r;
        r.id = std::move(id);
        r.kind = QString::fromLatin1(kind);
        r.seed = std::move(seed);
        out.push_back(std::move(r));
        return out.back();
    };
    for (int i = 0; i < 8; ++i)
        req(QStringLiteral("tk%1").arg(i), "agent", QStringLiteral("tarefa_%1").arg(i)).accent =
            QString::fromLatin1(kOV3Palette[i]);
    for (int i = 0; i < 4; ++i)
        req(QStringLiteral("bd%1").arg(i), "agent", QStringLiteral("build_%1").arg(i)).accent =
            QStringLiteral("#ff9f43");
    for (int i = 0; i < 2; ++i)
        req(QStringLiteral("em%1").arg(i), "agent", QStringLiteral("emu_%1").arg(i)).accent =
            QStringLiteral("#7dd3fc");
    for (int i = 0; i < 8; ++i) {
        OCharReq &r = req(QStringLiteral("rc%1").arg(i), "person", QStringLiteral("visitante_%1").arg(i));
        r.tint = QStringLiteral("#57b8ff");
        r.accent = QString::fromLatin1(kOV3Palette[i]);
        r.jacket = true;
    }
    const QString personaKey = ov3Persona().key;
    req(QStringLiteral("ra35"), "agent", personaKey).look = officeLook(officeArtDoc(), personaKey, 35);
    req(QStringLiteral("ra120"), "agent", QStringLiteral("zelto_ai")).look =
        officeLook(officeArtDoc(), QStringLiteral("zelto_ai"), 120);
    return out;
}

// ---------------------------------------------------------------------------
// Construction

OSpot *ov3FloorSpot(std::deque<OSpot> &store, ORoom *room, int tx, int ty, const QString &dir) {
    // A deque keeps existing elements in place when one is added at the end, so the returned
    // pointers hold while the store grows; a vector would break them.
    OSpot &s = store.emplace_back();
    s.kind = QStringLiteral("floor");
    s.room = room;
    s.tx = tx;
    s.ty = ty;
    s.x = kOTile * tx + 8;
    s.y = kOTile * ty + 11;
    s.dir = dir;
    // Walks skip the claim on transient spots, so claimedBy does not keep two actors apart here;
    // that is up to whoever hands out the places.
    s.transient = true;
    s.direct = false;
    return &s;
}

OSpot *OV3Layer::ownSpot(ORoom *room, int tx, int ty, const QString &dir) {
    return ov3FloorSpot(spots_, room, tx, ty, dir);
}

// Collects the places first and installs the sim hooks after, so no callback sees half-built
// lists. A missing room leaves its lists empty. The layer keeps a reference to sim and pointers
// into its world, which must outlive it.
OV3Layer::OV3Layer(OSim &s, OV3Tr trIn, Confetti confetti, Feed feed)
    : sim(s), tr(std::move(trIn)), onFeed(std::move(feed)), onConfetti(std::move(confetti)) {
    OWorld &w = sim.world;
    const auto walkable = [&w](int x, int y) { return w.inGrid(x, y) && w.walk[w.idx(x, y)] == 1; };
    for (const ORoom &r : w.rooms)
        if (r.key.startsWith(QLatin1String("saas:")))
            _productRooms.emplace_back(r.key, r.key.mid(5));

    if (ORoom *server = w.roomByKey(QStringLiteral("server"))) {
        std::vector<OObj *> racks;
        for (OObj &o : w.objs)
            if (o.kind == QLatin1String("rack") && o.room == server)
                racks.push_back(&o);
        // Pairs are row, then column. Each stands for three columns of racks, so {41, 1} covers
        // columns 1 to 3 and gets its standing places in row 42.
        static constexpr int kOrigins[][2] = {{41, 1}, {41, 5}, {44, 1}, {44, 5}};
        for (const auto &[row, col] : kOrigins) {
            OV3Bench bench;
            for (OObj *o : racks) {
                // Turns the sort line back into the rack's bottom row: a sortY of 42 * kOTile - 1
                // gives 42 - 1 = 41.
                const int bottom = static_cast<int>(std::lround((o->sortY + 1) / kOTile)) - 1;
                if (bottom == row && o->x >= col * kOTile && o->x < (col + 3) * kOTile)
                    bench.racks.push_back(o);
            }
            for (int k = 0; k < 3; ++k)
                bench.spots.push_back(ownSpot(server, col + k, row + 1, QStringLiteral("up")));
            benches.push_back(std::move(bench));
        }
        ORoom *queueRoom = w.roomByKey(QStringLiteral("corridor2"));
        if (!queueRoom)
            queueRoom = server;
        // The head of the queue is column 8 and it grows to the left. Blocked tiles are skipped,
        // so an index is not a column: with column 6 blocked, index 2 is column 5.
        for (int col = 8; col >= 1; --col)
            if (walkable(col, 36))
                queueSpots.push_back(
                    ownSpot(queueRoom, col, 36, col == 8 ? QStringLiteral("down") : QStringLiteral("right")));
    }

    if (ORoom *lobby = w.roomByKey(QStringLiteral("lobby"))) {
        for (const int col : {69, 71}) {
            OSpot *seat = ownSpot(lobby, col, 8, QStringLiteral("down"));
            seat->y = kOTile * 8 + 6;
            attSpots.push_back(seat);
        }
        for (const int col : {70, 69, 71})
            serveSpots.push_back(ownSpot(lobby, col, 10, QStringLiteral("up")));
        for (OSpot *sp : sim.spotsIn(QStringLiteral("lobby")))
            if (sp->kind == QLatin1String("recepsofa"))
                seatSpots.push_back(sp);
        std::stable_sort(seatSpots.begin(), seatSpots.end(), [](const OSpot *a, const OSpot *b) {
            return a->ty != b->ty ? a->ty < b->ty : a->tx < b->tx;
        });
        static constexpr int kStand[][2] = {{69, 11}, {70, 11}, {71, 11}, {69, 12},
                                            {70, 12}, {71, 12}, {72, 12}, {72, 11}};
        for (const auto &[x, y] : kStand)
            if (walkable(x, y))
                standSpots.push_back(ownSpot(lobby, x, y, QStringLiteral("up")));
    }

    sim.onTaskArrive = [this](const OActorPtr &a) { _arrived(a); };
    sim.onTick = [this](double dt, double now) { _tick(dt, now); };
    presence = std::make_unique<OPresenceLayer>(sim, tr);
}

// Detaches the hooks and the actors' role pointers, because the sim and its actors may live on
// after the layer. A pointer is cleared only if it still names the role being dropped, since
// newRole may have replaced it.
OV3Layer::~OV3Layer() {
    sim.onTaskArrive = nullptr;
    sim.onTick = nullptr;
    *alive_ = false;
    for (auto &[weak, role] : roles_)
        if (const OActorPtr a = weak.lock())
            if (a->v3Data == role.get())
                a->v3Data = nullptr;
}

// ---------------------------------------------------------------------------
// Applying a document

void OV3Layer::apply(const Json &doc) {
    const Json *v = get(doc, "view");
    view = v ? jsonText(*v) : QStringLiteral("none");
    _applyTasks(section(doc, "vps"));
    _applyBuilds(section(doc, "builds"));
    _applyReception(section(doc, "reception"), section(doc, "fronts"));
    presence->apply(section(doc, "occupancy"));
    // Roles of actors that are gone for good.
    std::erase_if(roles_, [](const auto &r) { return r.first.expired(); });
    loaded = true;
    failed = false;
}

// Comparing addresses works because the map's own pointer keeps a removed actor alive, so its
// address cannot be reused. Until the entry goes, the actor's role in roles_ does not expire
// either.
void OV3Layer::dropGone() {
    QSet<const OActor *> live;
    for (const OActorPtr &a : sim.actors)
        live.insert(a.get());
    actors.eraseIf([&](const auto &e) { return !live.contains(e.second.get()); });
}

// Calls off a departure. Clearing leaving also cancels a queued walk-out, since _tick runs delayed
// actions only for actors still leaving. The actor must have a role; it is used without a check.
void OV3Layer::takeBack(OActor &actor) {
    OV3Actor *role = v3of(actor);
    role->leaving = false;
    actor.balloon.reset();
    // One that already stood at its exit elevator would still be removed.
    actor.goneAt = 0;
    actor.exitLift = nullptr;
}

// ---------------------------------------------------------------------------
// Shared helpers

OV3Actor &OV3Layer::newRole(const OActorPtr &actor, const QString &key, const QString &kind, const Json &data) {
    // The role sits behind a unique_ptr, so its address, held by the actor and the returned
    // reference, stays put when roles_ grows.
    auto role = std::make_unique<OV3Actor>(key, kind, data);
    actor->v3Data = role.get();
    roles_.emplace_back(actor, std::move(role));
    return *roles_.back().second;
}

OActorPtr OV3Layer::_make(const QString &key, const QString &kind, const Json &data, const QString &charId,
                          const QString &name, bool first, const QString &room) {
    OActorPtr actor = sim.makeTask(ov3Fnv(key) & kIdMask, data, charId);
    actor->name = name;
    OV3Actor &role = newRole(actor, key, kind, data);
    actors.set(key, actor);
    if (first) {
        actor->visible = true;
        return actor;
    }
    OIntent intent;
    intent.kind = QStringLiteral("vps");
    intent.key = QStringLiteral("vps:") + key;
    intent.room = room;
    // Set before the elevator call, which applies the intent straight away when floor 1 has no
    // elevator. While the slot says "arriving", _moveTo parks moves.
    role.slot = QStringLiteral("arriving");
    sim._arriveByElevator(actor, std::move(intent));
    return actor;
}

// Zero or negative seconds store 0 in balloonUntil, which stands for no expiry.
void OV3Layer::_balloon(OActor &actor, const QString &text, const QString &icon, double seconds) {
    actor.balloon = text;
    actor.balloonIcon = icon;
    actor.balloonUntil = seconds > 0 ? sim.now + seconds : 0;
}

// The action runs on the first tick at or after its time, and is discarded if the actor is by then
// not leaving or no longer in the sim.
void OV3Layer::_later(const OActorPtr &actor, Action action, double seconds) {
    delayed.push_back(Delayed{sim.now + seconds, actor, std::move(action)});
}

void OV3Layer::leaveLater(const OActorPtr &actor, double seconds) {
    _later(actor, [this](const OActorPtr &a) { sim._leaveToElevator(a); }, seconds);
}

void OV3Layer::_feed(const QString &textKey, const QString &name, const Json &item, const QString &colour) {
    // One line per text, item and end value: the same item with a new "ended" is reported again.
    // The line is marked as seen even with no onFeed set.
    const QString lineKey = textKey + QLatin1Char(':') + text(item, "key") + QLatin1Char(':') + text(item, "ended");
    if (feedSeen.contains(lineKey))
        return;
    feedSeen.insert(lineKey);
    const QString reason = text(item, "reason");
    const QString r = reason.isEmpty() ? QString() : t(QStringLiteral("ov3_reason_") + reason);
    if (onFeed)
        onFeed(t(textKey, {{QStringLiteral("name"), name}, {QStringLiteral("r"), r}}), colour);
}

// ---------------------------------------------------------------------------
// Display names

namespace {

// Skips the first character of keys longer than five: "t12345" becomes "1234", while "ab12" is
// kept whole as "AB12".
QString ov3Code(const Json &item) {
    const QString key = text(item, "key");
    return (key.size() > 5 ? key.mid(1, 4) : key).toUpper();
}

} // namespace

QString OV3Layer::displayName(const Json &task) const {
    const QString s = text(task, "short");
    if (full() && !s.isEmpty())
        return s;
    return t(QStringLiteral("ov3_team_name"), {{QStringLiteral("k"), ov3Code(task)}});
}

QString OV3Layer::clientName(const Json &client) const {
    const QString s = text(client, "first");
    if (full() && !s.isEmpty())
        return s;
    return t(QStringLiteral("ov3_recep_team_name"), {{QStringLiteral("k"), ov3Code(client)}});
}

QString OV3Layer::_bName(const Json &job, const QString &kind) const {
    const QString n = text(job, "name");
    if (full() && !n.isEmpty())
        return n;
    const bool emu = kind == QLatin1String("emu") || kind == QLatin1String("qemu");
    return t(emu ? QStringLiteral("ov3_b_emu_actor") : QStringLiteral("ov3_b_builder")) + QLatin1Char(' ') +
           ov3Code(job);
}

QString OV3Layer::_bShort(const Json &job, const QString &kind) const {
    // Keeps the part before the first colon if it has 2 to 24 characters; the result is then cut
    // to 22. "Site: new page" gives "Site"; "a: b" stays whole because its head is too short.
    static const QRegularExpression head(QStringLiteral("^([^:]{2,24}):"));
    QString n = _bName(job, kind);
    if (const QRegularExpressionMatch m = head.match(n); m.hasMatch())
        n = m.captured(1);
    return n.size() > 22 ? n.left(22) : n;
}

// ---------------------------------------------------------------------------
// The frame

void OV3Layer::_tick(double, double now) {
    presence->restore();
    presence->tick();

    if (!delayed.empty()) {
        // Due actions are taken out before one runs, because an action may queue another through
        // _later, and growing the vector would upset the loop.
        std::vector<Delayed> due;
        std::vector<Delayed> rest;
        for (Delayed &d : delayed)
            (d.at <= now ? due : rest).push_back(std::move(d));
        delayed = std::move(rest);
        for (Delayed &d : due) {
            const OV3Actor *role = d.actor ? v3of(*d.actor) : nullptr;
            const bool inSim = d.actor && std::find(sim.actors.begin(), sim.actors.end(), d.actor) != sim.actors.end();
            if (role && role->leaving && inSim && d.action)
                d.action(d.actor);
        }
    }

    // An attendant stands in for the agent with the same uid, so that agent is hidden on each
    // tick; a uid unknown to the sim is passed over.
    for (const auto &[uid, att] : attendants) {
        const auto agent = sim.agents.find(uid);
        if (agent != sim.agents.end())
            agent->second->visible = false;
    }
    for (const auto &[uid, att] : attendants) {
        OActor &a = *att;
        a.visible = true;
        if (a.state == QLatin1String("arrived")) {
            // A cycle of 9 / 0.7, about 12.9 seconds, of which the first 1.2 / 0.7, about 1.7, are
            // spent talking. The double modulo keeps the per-actor shift within 0 to 8 even for a
            // negative id.
            const double k = std::fmod(now * 0.7 + static_cast<double>(((a.id % 9) + 9) % 9), 9.0);
            a.pose = k >= 1.2 ? QStringLiteral("sit") : QStringLiteral("talk");
            a.dir = QStringLiteral("down");
        }
        if (a.balloon && a.balloonUntil > 0 && a.balloonUntil < now)
            a.balloon.reset();
    }

    const bool odd = (static_cast<qint64>(std::floor(now * 5)) % 2) != 0;
    for (const OActorPtr &ap : sim.actors) {
        OActor &a = *ap;
        if (a.chatterUntil <= 0)
            continue;
        if (now >= a.chatterUntil)
            a.chatterUntil = 0;
        else
            a.pose = odd ? QStringLiteral("talk")
                         : (a.pose == QLatin1String("sit") ? QStringLiteral("sit") : QStringLiteral("stand"));
    }

    // Nothing below adds or drops layer actors.
    for (const auto &[key, ap] : actors) {
        OActor &a = *ap;
        OV3Actor *role = v3of(a);
        if (!a.visible || !role)
            continue;
        if (role->pending && a.state == QLatin1String("arrived") && !a.ride && !a.arriveLift &&
            role->slot != QLatin1String("arriving")) {
            // Copied and cleared first, because _moveTo may park a new move in the same field.
            const OV3Pending p = *role->pending;
            role->pending.reset();
            _moveTo(ap, p.spot, false, p.pose);
        }
        // Tested before the checks for leaving and arrival, so a cheer also overrides the pose of
        // someone still walking.
        if (role->cheerUntil > 0 && now < role->cheerUntil) {
            a.pose = odd ? QStringLiteral("talk") : QStringLiteral("stand");
            a.dir = QStringLiteral("down");
            continue;
        }
        if (role->leaving || a.state != QLatin1String("arrived"))
            continue;

        // Seconds into a 12 second cycle, shifted by the key so that balloons are spread out. With
        // a hash remainder of 5, now = 100 gives 9 and now = 103 gives 0, which opens the window
        // again.
        const double m = std::fmod(now + static_cast<double>(ov3Fnv(role->key) % 12), 12.0);
        // Sets a balloon without expiry and touches it only when the text differs, so it can be
        // called every frame.
        const auto until = [&](const QString &text) {
            if (a.balloon != text)
                _balloon(a, text, QString(), 0);
        };
        const auto timed = [&](const QString &text, double seconds, const QString &icon = QString()) {
            _balloon(a, text, icon, seconds);
        };
        const QString &kind = role->kind;
        if (kind == QLatin1String("task")) {
            const QString state = text(role->data, "state");
            if (state == QLatin1String("queue")) {
                const QString pos = text(role->data, "queue_pos");
                until(QStringLiteral("#") + (pos.isEmpty() ? QStringLiteral("?") : pos));
            } else if (state != QLatin1String("running")) {
                if (!a.balloon)
                    timed(QStringLiteral("⌛ ") + t(QStringLiteral("ov3_phase_") +
                                                    (state == QLatin1String("quota") ? QStringLiteral("quota")
                                                                                     : QStringLiteral("paused"))),
                          6, QStringLiteral("alert"));
            } else {
                if (a.spot && (a.spot->kind == QLatin1String("desk") || a.spot->kind == QLatin1String("saasdesk")))
                    a.pose = QStringLiteral("type");
                if (m < 4 && !a.balloon) {
                    const Json &work = mapOf(role->data, "work");
                    const QString doing = text(work, "now");
                    const QString phase = text(work, "phase");
                    timed(QStringLiteral("✎ ") +
                              (!doing.isEmpty() ? doing
                                              : t(QStringLiteral("ov3_phase_") +
                                                  (phase.isEmpty() ? QStringLiteral("working") : phase))),
                          4);
                }
            }
        } else if (kind == QLatin1String("queue") || kind == QLatin1String("qemu")) {
            until(QStringLiteral("#") + QString::number(role->pos));
        } else if (kind == QLatin1String("build")) {
            a.pose = QStringLiteral("type");
            a.dir = QStringLiteral("up");
            const QString step = text(role->data, "step");
            if (full() && m < 4 && !a.balloon && !step.isEmpty())
                timed(QStringLiteral("🔨 ") + step.left(34), 4);
        } else if (kind == QLatin1String("emu")) {
            a.dir = QStringLiteral("up");
            if (m < 3 && !a.balloon)
                timed(QStringLiteral("📱 ") + (isTrue(role->data, "booting") ? QStringLiteral("…")
                                                                              : QStringLiteral("emu")),
                      3);
        } else if (kind == QLatin1String("rclient")) {
            if (!role->serving) {
                if (role->pos >= 1)
                    until(QStringLiteral("#") + QString::number(role->pos));
            } else {
                a.dir = QStringLiteral("up");
                // m runs from 0 to 12, so the remainder is below 2 at 0 to 2 and again at 7 to 9:
                // two windows a cycle.
                if (std::fmod(m, 7.0) < 2 && !a.balloon)
                    timed(QStringLiteral("💬"), 2);
            }
        }
    }

    presence->cap();
}

void OV3Layer::_moveTo(const OActorPtr &actor, OSpot *spot, bool instant, const QString &pose) {
    OActor &a = *actor;
    if (instant) {
        sim.placeAt(a, spot);
        a.pose = pose;
        return;
    }
    OV3Actor *role = v3of(a);
    if (!a.ride && !a.arriveLift && (!role || role->slot != QLatin1String("arriving"))) {
        // _arrive sets its own pose and direction just before running this callback, so the wanted
        // pose has to be set here to last.
        sim._goTo(a, spot, [pose, dir = spot->dir](OActor &x) {
            x.pose = pose;
            x.dir = dir;
        });
        return;
    }
    // One move can be parked; a later request replaces it. Without a role there is no place to
    // keep it and the request is dropped.
    if (role)
        role->pending = OV3Pending{spot, pose};
}

void OV3Layer::_arrived(const OActorPtr &actor) {
    OV3Actor *role = v3of(*actor);
    if (!role)
        return;
    if (role->kind == QLatin1String("task")) {
        const std::vector<Json> waiting = _waiting();
        const QString key = text(role->data, "key");
        int n = 0;
        for (std::size_t i = 0; i < waiting.size(); ++i)
            if (text(waiting[i], "key") == key) {
                n = static_cast<int>(i);
                break;
            }
        // Cleared before _place, because a slot still reading "arriving" would make _moveTo park
        // the move.
        role->slot.clear();
        _place(actor, role->data, false, n);
        return;
    }
    role->slot.clear();
    if (!role->pending)
        return;
    const OV3Pending p = *role->pending;
    role->pending.reset();
    const QString cell = QString::number(p.spot->tx) + QLatin1Char(':') + QString::number(p.spot->ty);
    // The slot records the cell: a build at column 2, row 42 gets "build:2:42", while an rclient
    // at column 70, row 11 gets just "70:11".
    role->slot = role->kind == QLatin1String("rclient") ? cell : role->kind + QLatin1Char(':') + cell;
    sim._goTo(*actor, p.spot, [pose = p.pose, dir = p.spot->dir](OActor &x) {
        x.pose = pose;
        x.dir = dir;
    });
}

} // namespace orvane_sales_design_tv
