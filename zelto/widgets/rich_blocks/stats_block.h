#pragma once
// The stats block: key figures as tiles (label, big value, change in percent,
// hint) flowing into one, two or three columns by the width of the bubble.

#include "zelto/widgets/rich_blocks/rich_look.h"

namespace zelto::rich {

struct RichStatsBlock {
    static constexpr int kMaxItems = 8;
    static constexpr qreal kGap = 8;
    // 1 for one tile; 3 from 460 px with more than two tiles; else 2.
    static int columns(int tiles, qreal width);
    // The whole part of the width a tile gets.
    static qreal tileWidth(int tiles, qreal width);
    // "+12.5%", "-3.46%", "0%"; empty when the delta is no number.
    static QString deltaText(const Json &delta);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

} // namespace zelto::rich
