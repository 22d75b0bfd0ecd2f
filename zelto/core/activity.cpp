/*
 * Reads activity events defensively and edits the per-conversation lists of active users. The
 * readers look in two places, the "data" object and the event around it, and activePhaseEvent
 * fills the gaps of a restored phase from its agent fields so that it reads like a live event. The
 * map functions leave their input alone and return a changed copy, so a holder of the earlier map
 * keeps a consistent state.
 */
#include "zelto/core/activity.h"

#include "zelto/core/models/json_read.h"

namespace zelto::activity {

using json_fields::at;

bool isKnownPhase(const QString &phase) {
    static const QStringList known = {"typing",  "thinking", "searching", "analyzing", "downloading", "comparing",
                                      "writing", "drawing",  "image",     "dxf",       "model3d",     "recording"};
    return known.contains(phase);
}

QString normalPhase(const QString &phase) { return isKnownPhase(phase) ? phase : QStringLiteral("typing"); }

bool isShortPhase(const QString &phase) { return phase == u"typing" || phase == u"recording"; }

// An empty text under "data" falls through to the event, while value() passes over null alone: an
// empty string there is a result.
QString text(const Json &event, const Json &data, std::string_view key) {
    QString inData = asStr(at(data, key));
    if (!inData.isEmpty()) return inData;
    return asStr(at(event, key));
}

const Json &value(const Json &event, const Json &data, std::string_view key) {
    const Json &inData = at(data, key);
    return inData.is_null() ? at(event, key) : inData;
}

bool has(const Json &event, const Json &data, std::string_view key) {
    return json_fields::has(data, key) || json_fields::has(event, key);
}

QMap<QString, QString> langMap(const Json &v) {
    QMap<QString, QString> out;
    if (!v.is_object()) return out;
    for (const auto &[key, entry] : v.items()) {
        const QString t = asStr(entry).trimmed();
        // Keys that differ in case alone collapse into one entry, and the one visited last wins.
        if (!t.isEmpty()) out.insert(QString::fromStdString(key).toLower(), t);
    }
    return out;
}

std::optional<Json> activePhaseEvent(const Json &v) {
    if (!v.is_object() || asStr(at(v, "phase")).isEmpty()) return std::nullopt;
    Json out = v;
    // An id below 1 counts as missing, so 0 is replaced by the agent's id as well.
    if (asInt(at(v, "user_id")) < 1) out["user_id"] = at(v, "agent_uid");
    if (asStr(at(v, "user_name")).isEmpty()) out["user_name"] = at(v, "agent_name");
    if (at(v, "is_agent").is_null()) out["is_agent"] = true;
    return out;
}

const Activity *find(const Map &map, qint64 conversationId, qint64 userId) {
    const auto it = map.constFind(conversationId);
    if (it == map.constEnd()) return nullptr;
    // The pointer leads into the map's own list, so it must not be kept once that map changes or
    // goes away.
    for (const Activity &a : *it)
        if (a.userId == userId) return &a;
    return nullptr;
}

Map withEntry(const Map &map, qint64 conversationId, const Activity &entry) {
    // QMap shares its data until a write, so this copy is cheap and the insert below detaches it
    // from the caller's map.
    Map next = map;
    QList<Activity> list = next.value(conversationId);
    bool placed = false;
    for (Activity &a : list)
        if (a.userId == entry.userId) {
            a = entry;
            placed = true;
            break;
        }
    if (!placed) list.push_back(entry);
    next.insert(conversationId, std::move(list));
    return next;
}

Map withoutUser(const Map &map, qint64 conversationId, qint64 userId) {
    Map next = map;
    const auto it = next.find(conversationId);
    if (it == next.end()) return next;
    QList<Activity> kept;
    for (const Activity &a : *it)
        if (a.userId != userId) kept.push_back(a);
    // Dropping the key keeps empty lists out, so a key that remains here has somebody active.
    if (kept.isEmpty())
        next.erase(it);
    else
        *it = std::move(kept);
    return next;
}

} // namespace zelto::activity
