#pragma once
// Live activity entries: how an activity or "agent_stream" event is read
// (keys under "data" first), the known phases and their lifetimes, the
// language maps of phase labels, the "active_phase" of an opened
// conversation, and the map updates that publish a new map each time.

#include "zelto/core/chat_types.h"

#include <QMap>
#include <QString>

#include <optional>
#include <string_view>

namespace zelto {

namespace activity {

inline constexpr qint64 kTypingLifetimeMs = 6000;       // "typing" and "recording"
inline constexpr qint64 kPhaseLifetimeMs = 200000;      // any other phase, and a streamed draft
inline constexpr qint64 kRestoredMinimumMs = 30000;     // a phase restored on opening, at least from now
inline constexpr qint64 kEtaGraceMs = 120000;           // kept past an expected end
inline constexpr qint64 kRemovalSlackMs = 100;          // the expiry check comes this long after expiresAt
inline constexpr qint64 kEndedLingerMs = 5000;          // an ended draft stays shown

// "typing", "thinking", ... "recording"; anything else reads as "typing".
bool isKnownPhase(const QString &phase);
QString normalPhase(const QString &phase);
bool isShortPhase(const QString &phase);

// A text key of an activity event: from "data" when its text there is not
// empty, else from the top level.
QString text(const Json &event, const Json &data, std::string_view key);
// Any other key: the "data" value when not null, else the top-level value.
const Json &value(const Json &event, const Json &data, std::string_view key);
bool has(const Json &event, const Json &data, std::string_view key);

// Every entry of an object whose trimmed text is not empty, under the
// lower-cased key; anything but an object gives an empty map.
QMap<QString, QString> langMap(const Json &v);

// The "active_phase" of an open answer as activity data, or none.
std::optional<Json> activePhaseEvent(const Json &v);

using Map = QMap<qint64, QList<Activity>>;
// The user's entry in a conversation, or none.
const Activity *find(const Map &map, qint64 conversationId, qint64 userId);
// A new map with `entry` in place of the user's entry, or appended.
Map withEntry(const Map &map, qint64 conversationId, const Activity &entry);
// A new map without the user's entries; a conversation left empty loses its key.
Map withoutUser(const Map &map, qint64 conversationId, qint64 userId);

} // namespace activity

// A library function of the engine, named as its callers know it.
inline std::optional<Json> activePhaseEvent(const Json &v) { return activity::activePhaseEvent(v); }

} // namespace zelto
