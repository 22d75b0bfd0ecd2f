#pragma once
// What the mail kit's benchmarks share: the kit's environment (English, the
// light tokens of the kit's brand) as the fallback of widgets without one,
// and the report of a figure against its floor.

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench_mail_kit {

struct Env {
    ormail_kit::KitEnvironment env{QStringLiteral("en"), ormail_kit::QTokens::forBrand(ormail_kit::kitThemeBrand(), false)};
    Env() { ormail_kit::KitEnvironment::setFallback(&env); }
    ~Env() { ormail_kit::KitEnvironment::setFallback(nullptr); }
};

// Keeps the ratio of `subject` to `floor` (both in nanoseconds) for the table at
// the end and shows both as counters, "floor_<unit>" and "<what>_<unit>", in
// microseconds ("us") or milliseconds ("ms").
inline void report(benchmark::State &state, const std::string &name, double subject, double floor,
                   const std::string &what, const std::string &unit) {
    const double ratio = subject / floor;
    bench_floor::ratios()[name] = ratio;
    const double scale = unit == "ms" ? 1e6 : 1e3;
    state.counters["x_floor"] = ratio;
    state.counters["floor_" + unit] = floor / scale;
    state.counters[what + "_" + unit] = subject / scale;
}

} // namespace bench_mail_kit
