#pragma once
// Chips that wrap onto further lines.

#include "framework/flow_layout.h"

namespace zelto {

using ChipFlowLayout = framework::FlowLayout;

} // namespace zelto
