#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"

namespace orvane_sales_design_tv {

V3State::V3State() : watchStart(framework::Clock::I().now()) {}

std::int64_t V3State::watchMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(framework::Clock::I().now() - watchStart).count();
}

void V3State::step(const QString &name) {
    if (!steps.contains(name))
        steps << name;
}

void V3State::dispose() {
    sprites.clear();
    lightImage.reset();
    veilImage.reset();
    layerImage.reset();
}

} // namespace orvane_sales_design_tv
