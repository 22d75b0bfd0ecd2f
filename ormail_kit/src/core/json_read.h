#pragma once
// Tolerant readers of reply values, shared by every model of the kit.

#include <QString>

#include <nlohmann/json.hpp>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

// True only for the boolean true.
bool _b(const Json &v);
// The value as text: empty for none, numbers and booleans as written.
QString _s(const Json &v);
// An integer value as it is; otherwise its text read as a decimal integer, 0 when it is none.
qint64 _i(const Json &v);

// The member `key` of a map, or none (for anything else, or when it is missing).
const Json &member(const Json &map, const char *key);

} // namespace ormail_kit
