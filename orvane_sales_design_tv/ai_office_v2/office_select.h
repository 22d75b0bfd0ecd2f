#pragma once
// The press recogniser of the office canvas: a press is a tap when it is
// released within 450 ms, has moved at most 12 px from where it went down and
// no second pointer joined it. The functions keep their state in the
// overlay's record; times are microseconds of its watch.

#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"

#include <QPointF>

#include <cstdint>

namespace orvane_sales_design_tv {

inline constexpr double kV3TapSlop = 12;
inline constexpr std::int64_t kV3TapMicros = 450000;

void v3PressDown(V3State &v, QPointF pos, std::int64_t now);
void v3PressMove(V3State &v, QPointF pos);
// True when the release ends a tap.
bool v3PressUp(V3State &v, std::int64_t now);
void v3PressCancel(V3State &v);

} // namespace orvane_sales_design_tv
