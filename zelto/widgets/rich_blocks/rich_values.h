#pragma once
// The values every rich block reads and the two palettes it is coloured
// with. The tolerant readers and number formats live with the engine
// (zelto/core/rich_values.h) because the payload test uses them too.

#include "zelto/core/rich_values.h"

#include <QColor>

class QWidget;

namespace zelto::rich {

struct RichPalette {
    bool isDark = false;
    QColor background, surface, border, textPrimary, textSecondary, textMuted, grid, accent, positive, negative, warning;

    static const RichPalette &light();
    static const RichPalette &dark();
    // The dark palette when the theme around `context` (the application's
    // when none) is dark, else the light one.
    static const RichPalette &of(const QWidget *context);
};

} // namespace zelto::rich
