#pragma once
// Whether the user asked applications to keep still (no sliding, pulsing or
// shimmering). Windows reports its "animate controls" setting; elsewhere it is
// off unless the user's "reduce_motion" preference says otherwise. Tests set
// their own answer.

#include <QtGlobal>

#include <optional>

namespace platform {

bool reducedMotion();
// Tests: the answer reducedMotion gives (none: the system's again).
void setReducedMotionForTesting(std::optional<bool> value);

namespace detail {
bool systemReducedMotion();
}

} // namespace platform
