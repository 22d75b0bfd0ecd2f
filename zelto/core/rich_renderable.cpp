/*
 * Checks a payload's shape, its "v" and its block list in turn, and gives up at the first that
 * fails.
 */
#include "zelto/core/rich_renderable.h"

#include "zelto/core/rich_values.h"

namespace zelto {

bool richRenderable(const Json &payload) {
    if (!payload.is_object()) return false;
    const auto v = rich::rnum(json_fields::at(payload, "v"));
    // So 1.4 passes and 1.5 fails.
    if ((v ? rich::roundHalfAway(*v) : 1.0) > 1) return false;
    const Json &blocks = json_fields::at(payload, "blocks");
    if (!blocks.is_array()) return false;
    for (const Json &b : blocks)
        if (b.is_object()) return true;
    return false;
}

} // namespace zelto
