#pragma once
// The light of the moment in the office: Japan time and the weather of the
// last world document turned into darkness, daylight and dusk levels.

#include "orvane_sales_design_tv/office/office_json.h"

#include <QDateTime>

#include <optional>

namespace orvane_sales_design_tv {

struct OfficeEnv {
    double dark = 0;  // 0 .. 0.66
    double dusk = 0;  // 0 .. 0.9
    int hour = 0, minute = 0, second = 0;  // Japan time
    double day = 0;   // 0 .. 1
};

// Smoothstep of x between a and b.
double officeSmooth(double a, double b, double x);
// The light at `now` (any time zone) under the weather of `worldDoc`.
OfficeEnv officeEnv(const QDateTime &now, const std::optional<Json> &worldDoc);

} // namespace orvane_sales_design_tv
