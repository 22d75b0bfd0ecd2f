/*
 * Answers whether to keep still: an override that is set wins, even when it holds false; otherwise
 * the system is asked on each call.
 */
#include "platform/reduced_motion.h"

namespace platform {
namespace {
std::optional<bool> &reducedMotionOverride() {
    static std::optional<bool> value;
    return value;
}
} // namespace

bool reducedMotion() {
    if (const auto &v = reducedMotionOverride()) return *v;
    return detail::systemReducedMotion();
}

void setReducedMotionForTesting(std::optional<bool> value) { reducedMotionOverride() = value; }

} // namespace platform
