#pragma once
// Staff presence on the office floor. The occupancy section of the feed
// document says which people belong to which rooms (with weights) and how
// many are online per room; the layer seats one walking actor per person in
// one of its rooms, moving it on by a weighted rotation every 12 seconds,
// hides the live person actor it stands for, caps the visible actors per
// room (8) and per floor (40) every frame, and gives each room its presence
// text.
//
// Per frame, from the feed layer's tick: `restore`, `tick`, ..., `cap`.
// Wall time (staleness, the 12-second slots) comes from framework::Clock.

#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include <QSet>
#include <QString>

#include <deque>
#include <map>
#include <vector>

namespace orvane_sales_design_tv {

// The same 32-bit FNV-1a hash over UTF-8 bytes as ov3Fnv.
inline quint32 presenceHash(const QString &text) { return ov3Fnv(text); }

// One seat of a plan.
struct OPresencePlanEntry {
    Json membership;
    Json person;
    QString room;
    int slot = 0;  // persons seated in that room before this one (0 to 7)
};

// Where each person sits in the 12-second slot of `now` (Unix seconds):
// `people` are person entries, `rooms` room entries that carry "floor".
// Lower person keys win the per-room (8) and per-floor (40) caps.
std::vector<OPresencePlanEntry> presencePlan(const std::vector<Json> &people, const std::vector<Json> &rooms,
                                             std::int64_t now);

class OPresenceLayer {
public:
    static constexpr int kRoomCap = 8;
    static constexpr int kFloorCap = 40;
    static constexpr int kSlotSeconds = 12;
    static constexpr int kStaleSeconds = 180;

    OPresenceLayer(OSim &sim, OV3Tr tr);
    ~OPresenceLayer();
    OPresenceLayer(const OPresenceLayer &) = delete;
    OPresenceLayer &operator=(const OPresenceLayer &) = delete;

    // Takes a new occupancy document and re-plans at once.
    void apply(const Json &occupancy);
    // Staleness, the link to live people and, every 12 s, the re-plan.
    void tick();
    // Hides the actors beyond the room and floor caps, for this frame.
    void cap();
    // Shows again what the last cap hid.
    void restore();
    // The room's presence text; "" when there is none.
    QString suffix(const ORoom &room) const;
    // The seats of a room, worked out once per room key.
    const std::vector<OSpot *> &_seats(const QString &roomKey);

    OSim &sim;
    OV3Tr tr;
    std::map<QString, Json> roomEntries;
    std::map<QString, OActorPtr> byPerson;
    std::map<QString, std::vector<OSpot *>> seatCache;
    std::map<qint64, OActorPtr> linked;  // by the live actor's id
    std::vector<Json> personDocs;
    std::map<QString, int> shownByRoom;
    qint64 lastSlot = -1;
    qint64 docAt = 0;
    std::vector<OActorPtr> capped;
    std::map<QString, int> cappedByRoom;

private:
    static qint64 wallSeconds();
    int floorOf(const ORoom &room) const;
    ORoom *roomAt(const OActor &actor) const;
    bool inSim(const OActorPtr &actor) const;
    void replan(qint64 now);
    void link();

    std::deque<OSpot> spots_;  // the seats this layer made
    bool stale_ = false;
};

} // namespace orvane_sales_design_tv
