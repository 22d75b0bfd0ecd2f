#pragma once
// Field access shared by the records: a key's value (null when missing), the
// first present alias, and the two "first non-empty text" rules.

#include "zelto/core/models/json_read.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace zelto {

// A record's server map, shared rather than copied.
using JsonPtr = std::shared_ptr<const Json>;

namespace fields {

// The shared empty map.
const JsonPtr &emptyMap();
// Holds `m` when it is a map, else the empty map.
JsonPtr share(Json m);
// A pointer to the member `key` of the map behind `owner`, kept alive by it;
// the empty map when that member is not a map.
JsonPtr member(const JsonPtr &owner, std::string_view key);

using json_fields::at;
using json_fields::firstPresent;
// Whether `m` holds `key` with a value that is not null.
bool present(const Json &m, std::string_view key);

// One candidate of the text rules: the text form, "null" and none read as empty.
QString candidate(const Json &v);
// The first candidate among `keys` that is not empty, as it stands.
QString firstText(const Json &m, std::initializer_list<std::string_view> keys);
// The first candidate that is not empty once trimmed, trimmed.
QString firstTrimmed(std::initializer_list<const Json *> values);

// `firstText`, then read as an integer; none for an empty text or one that is
// not a whole number.
std::optional<qint64> firstInteger(const Json &m, std::initializer_list<std::string_view> keys);

// An integer, or null for none.
Json optionalInt(const std::optional<qint64> &v);

} // namespace fields
} // namespace zelto
