#pragma once
// Whether a message's rich payload can be drawn as rich blocks.

#include "zelto/core/models/json_read.h"

namespace zelto {

// A map whose "v" rounds to at most 1 (missing or unreadable counts as 1) and whose "blocks" list
// holds at least one map.
bool richRenderable(const Json &payload);

} // namespace zelto
