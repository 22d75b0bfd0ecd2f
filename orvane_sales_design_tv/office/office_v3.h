#pragma once
// The office feed layer: puts the back office's server-side work on the
// office floor. Each poll of the office endpoint's "v3" document goes to
// `apply`, which keeps one task actor of the simulation per VPS task, build,
// emulator, queued job and reception client, sends it in by elevator, to a
// desk, a rack, a queue place, a sofa or the counter, and out again when its
// item ends; it also plays the sale flashes and posts short feed lines. The
// layer hooks itself into the simulation's frame (`onTick`) and arrivals
// (`onTaskArrive`), owns the presence layer and answers the status texts the
// overlay shows under rooms and over actors.
//
// Everything runs on the UI thread, inside the view's poll and the
// simulation's update. The layer lives exactly as long as its simulation:
// destroy it first (it unhooks itself). Every text comes from the view's
// lookup `tr`; the layer has no wording of its own.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

class OPresenceLayer;

// Placeholder values of a text, "{name}" -> value (the view's OfficeParams).
using OV3Params = std::vector<std::pair<QString, QString>>;
// The view's text lookup: the text of a key with its placeholders filled, the
// key itself when the table lacks it.
using OV3Tr = std::function<QString(const QString &key, const OV3Params &params)>;

// The 32-bit FNV-1a hash of the text's UTF-8 bytes (0 to 4294967295).
quint32 ov3Fnv(const QString &text);

// The deployment's reception persona: the agent that attendant 35 stands
// for, by its look key (lower case, also the seed of its character), and the
// name shown for it when the live document has no such agent. The app sets it
// once at start; both are empty until then.
struct OV3Persona {
    QString key;
    QString name;
};
const OV3Persona &ov3Persona();
void setOV3Persona(OV3Persona persona);

// The characters the layer's actors wear, for every bake after the agents and
// people of the live document: task, build, emulator and client looks and the
// two attendants (looks from the art document the overlay loaded last).
std::vector<OCharReq> ov3CharReqs();

// A place made by a layer (kept in `store`, unknown to the world): a "floor"
// spot of `room` at the tile's centre column, 11 px below its top, never
// claimed and reached by elevator from other floors.
OSpot *ov3FloorSpot(std::deque<OSpot> &store, ORoom *room, int tx, int ty, const QString &dir);

// The eight colours of the layer's characters and the overlay's bursts.
extern const char *const kOV3Palette[8];

// A move put off until its actor has stepped out of the elevator.
struct OV3Pending {
    OSpot *spot = nullptr;
    QString pose;
};

// The layer's data on one of its actors (the actor's `v3Data`).
struct OV3Actor {
    OV3Actor(QString key, QString kind, Json data) : key(std::move(key)), kind(std::move(kind)), data(std::move(data)) {}

    QString key;   // the feed key; "att" + uid for an attendant
    QString kind;  // "task", "build", "emu", "queue", "qemu", "rclient", "ratt"
    Json data;     // the feed item it stands for
    QString slot;  // where it was sent: "arriving", "leaving", "", "run:"/"wait:"..., kind:col:row, col:row
    bool leaving = false;
    double cheerUntil = 0;  // simulation time; 0 when not cheering
    std::optional<Json> outcome;  // the failed result that ended it
    int pos = 0;                  // queue position (queued jobs, waiting clients)
    bool serving = false;         // a reception client at the counter
    std::optional<OV3Pending> pending;
};

// One build bench of the server room.
struct OV3Bench {
    std::vector<OObj *> racks;
    std::vector<OSpot *> spots;    // the three worker places, facing up
    std::optional<Json> machine;   // the "builds" machine shown here
};

// The hub's waiting places.
struct OV3HubSpots {
    std::vector<OSpot *> seats;  // its sofas
    std::vector<OSpot *> floor;  // one place per walkable tile of its second-to-last row
};

// A list of (key, value) in insertion order, for the few dozen actors the
// layer keeps: lookups are linear.
template <typename K, typename V>
class OV3Ordered {
public:
    using Entry = std::pair<K, V>;
    V *find(const K &k) {
        for (Entry &e : entries_)
            if (e.first == k)
                return &e.second;
        return nullptr;
    }
    const V *find(const K &k) const { return const_cast<OV3Ordered *>(this)->find(k); }
    bool contains(const K &k) const { return find(k) != nullptr; }
    // Sets the value; a new key goes to the end, a known one keeps its place.
    V &set(const K &k, V v) {
        if (V *old = find(k))
            return *old = std::move(v);
        entries_.emplace_back(k, std::move(v));
        return entries_.back().second;
    }
    template <typename Pred>
    void eraseIf(Pred pred) {
        std::erase_if(entries_, pred);
    }
    void erase(const K &k) {
        std::erase_if(entries_, [&](const Entry &e) { return e.first == k; });
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry> &entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The ten build totals of the server room's sign, in sign order.
using OV3Totals = std::vector<std::pair<QString, int>>;

// What `vpsCounts` gives.
struct OV3VpsCounts {
    int queued = 0;
    int total = 0;
    int used = 0;
};

class OV3Layer {
public:
    using Confetti = std::function<void(double x, double y, int count)>;
    using Feed = std::function<void(const QString &line, const QString &colour)>;
    using Flash = std::function<void(const ORoom &room, const QString &product, std::optional<double> amount)>;
    using Action = std::function<void(const OActorPtr &actor)>;

    struct Delayed {
        double at = 0;
        OActorPtr actor;
        Action action;
    };

    // Builds the benches, queue places and reception places of `sim`'s
    // world and hooks the layer into the simulation.
    OV3Layer(OSim &sim, OV3Tr tr, Confetti onConfetti, Feed onFeed);
    ~OV3Layer();
    OV3Layer(const OV3Layer &) = delete;
    OV3Layer &operator=(const OV3Layer &) = delete;

    // Applies one "v3" document: tasks, builds, reception and sale flashes,
    // then occupancy. A section of the wrong type stops it there with an
    // OfficeFormatError; what came before stays applied.
    void apply(const Json &doc);

    // The layer's data on an actor, none for any other actor.
    static OV3Actor *v3of(const OActor &actor) { return actor.v3Data; }
    // Whether the last document asked for real names.
    bool full() const { return view == QLatin1String("full"); }

    // Display names: a task's, a reception client's, a build job's (long and short).
    QString displayName(const Json &task) const;
    QString clientName(const Json &client) const;
    QString _bName(const Json &job, const QString &kind) const;
    QString _bShort(const Json &job, const QString &kind) const;

    // Status texts: the sign under a room's name, the VPS counts, the
    // reception's sign, the build totals, an actor's one-line status and a
    // server rack's load (none for an object that is not a bench rack; -1
    // without a machine, -2 for a machine that is not online, else 0 to 1).
    QString roomSuffix(const ORoom &room) const;
    OV3VpsCounts vpsCounts() const;
    QString receptionSign() const;
    OV3Totals buildTotals() const;
    QString statusLine(const OActor &actor) const;
    std::optional<double> rackState(const OObj *obj) const;

    // Task helpers.
    QString phaseColor(const Json &task) const;
    QString roomForTask(const Json &task) const;
    std::vector<Json> _waiting() const;
    const OV3HubSpots &_waitSpots();
    std::pair<QString, QString> _targetFor(const Json &task, int n) const;
    void _place(const OActorPtr &actor, const Json &task, bool instant, int n);
    void _seat(OActor &actor);
    void _finishTask(const OActorPtr &actor, const std::optional<Json> &result);
    void _finishBuild(const OActorPtr &actor, const std::optional<Json> &result);

    // Shared helpers.
    OActorPtr _make(const QString &key, const QString &kind, const Json &data, const QString &charId,
                    const QString &name, bool first, const QString &room);
    void _balloon(OActor &actor, const QString &text, const QString &icon, double seconds);
    void _later(const OActorPtr &actor, Action action, double seconds);
    void _feed(const QString &textKey, const QString &name, const Json &item, const QString &colour);

    // The per-frame step (the simulation's onTick), the arrival hook (its
    // onTaskArrive) and the way workers and clients are sent to a place.
    void _tick(double dt, double now);
    void _arrived(const OActorPtr &actor);
    void _moveTo(const OActorPtr &actor, OSpot *spot, bool instant, const QString &pose);

    // The three document steps of `apply`.
    void _applyTasks(const Json &vps);
    void _applyBuilds(const Json &builds);
    void _applyReception(const Json &reception, const Json &fronts);

    std::vector<OSpot *> attSpots;
    std::vector<OSpot *> serveSpots;
    std::vector<OSpot *> seatSpots;
    std::vector<OSpot *> standSpots;
    Json reception = Json::object();
    Json fronts = Json::object();
    OV3Ordered<qint64, OActorPtr> attendants;
    QSet<QString> flashSeen;
    bool firstReception = true;
    int lastWaiting = -1;
    Flash onFlash;
    std::unique_ptr<OPresenceLayer> presence;
    OSim &sim;
    OV3Tr tr;
    Feed onFeed;
    Confetti onConfetti;
    std::vector<std::pair<QString, QString>> _productRooms;  // (room key, product)
    std::vector<OV3Bench> benches;
    std::vector<OSpot *> queueSpots;
    QString view = QStringLiteral("none");
    Json vps = Json::object();
    Json builds = Json::object();
    bool loaded = false;
    bool failed = false;
    bool firstTasks = true;
    bool firstBuilds = true;
    OV3Ordered<QString, OActorPtr> actors;
    QSet<QString> recentSeen;
    std::optional<OV3HubSpots> hubSpots;
    std::vector<Delayed> delayed;
    QSet<QString> feedSeen;

private:
    QString t(const QString &key, const OV3Params &params = {}) const { return tr ? tr(key, params) : key; }
    OSpot *ownSpot(ORoom *room, int tx, int ty, const QString &dir);
    OV3Actor &newRole(const OActorPtr &actor, const QString &key, const QString &kind, const Json &data);
    void dropGone();
    void takeBack(OActor &actor);
    void emitAlert(const OActor &actor);
    // The ends shared by tasks and builds: marks the actor leaving and sends
    // it out at once when there is no result (false then); the cheer with
    // confetti before leaving 2.6 s later; the red alert of a failure.
    bool beginFinish(const OActorPtr &actor, const std::optional<Json> &result);
    void celebrate(const OActorPtr &actor, const QString &balloon, int confettiCount, const QString &feedKey,
                   const QString &feedName, const Json &result);
    void flagFailure(const OActorPtr &actor, const QString &balloon, double seconds, const QString &feedKey,
                     const QString &feedName, const Json &result);
    void leaveLater(const OActorPtr &actor, double seconds);
    QString hit(const QString &text) const;
    // The finishes of one apply (tasks, or builds with result keys prefixed
    // "b:"): results listed on the first apply count as seen; every actor that
    // `ends` and is not leaving is finished with its result when that is new,
    // else with none; the new results no actor played go to `announce`.
    void settleResults(bool first, const std::vector<Json> &recent, const char *prefix,
                       const std::function<bool(const OV3Actor &, const QString &)> &ends,
                       const std::function<void(const OActorPtr &, const std::optional<Json> &)> &finish,
                       const std::function<void(const Json &)> &announce);

    std::deque<OSpot> spots_;  // the places the layer made; the world does not know them
    // The roles of the layer's actors, kept while their actor is alive anywhere.
    std::vector<std::pair<std::weak_ptr<OActor>, std::unique_ptr<OV3Actor>>> roles_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane_sales_design_tv
