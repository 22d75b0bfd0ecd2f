#include "zelto/core/rich_renderable.h"

namespace zelto {

bool richRenderable(const Json &payload) {
    if (!payload.is_object()) return false;
    const Json &v = json_fields::at(payload, "v");
    if (!v.is_null() && asInt(v, 2) > 1) return false;
    const Json &blocks = json_fields::at(payload, "blocks");
    if (!blocks.is_array()) return false;
    for (const Json &b : blocks)
        if (b.is_object()) return true;
    return false;
}

} // namespace zelto
