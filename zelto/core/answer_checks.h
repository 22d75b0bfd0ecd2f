#pragma once
// How the engine reads the "ok" of a 2xx answer: the HTTP client returns a
// refusal that came with a 2xx status as a map, so callers look first.

#include "zelto/core/models/json_read.h"

namespace zelto {

// The answer holds "ok" and it reads false: the server refused.
inline bool answerRefused(const Json &reply) {
    return json_fields::has(reply, "ok") && !asBool(json_fields::at(reply, "ok"), true);
}

// The answer's "ok" reads true; a missing "ok" is no acceptance.
inline bool answerAccepted(const Json &reply) { return asBool(json_fields::at(reply, "ok")); }

} // namespace zelto
