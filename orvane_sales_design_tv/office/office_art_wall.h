#pragma once
// Wall items, rugs and the 3 x 5 pixel font: room signs and clocks (atlas
// sprites the view writes on or draws hands over), and the time clock, wall
// screens, whiteboards, posters and rugs the background is painted with.
// None of them has an outline.

#include "orvane_sales_design_tv/office/office_art.h"

#include <QString>

namespace orvane_sales_design_tv {

// Writes the text in upper case with the 3 x 5 font, 4 pixels a character,
// from (x, y); a character the font lacks is written as "?". Returns the
// advance in pixels (4 per UTF-16 code unit).
int pixelText(Px &px, const QString &text, int x, int y, PxInk colour);
// The 15 cells of a character's glyph, row by row from the top ('1' lit);
// the glyph of "?" for a character the font lacks.
const char *pixelGlyph(QChar c);

Px sign(int w, const QString &c);            // w x 12, a card with a colour tab
Px wallClock();                              // 12 x 12, no hands
Px bigClock();                               // 28 x 28, hour marks, no hands
Px timeClock();                              // 18 x 20
Px wallScreen(int w, int h);                 // w x h, the screen area transparent
Px whiteboard(int w);                        // w x 18, scribbles seeded by the width
Px poster(const QString &seed);              // 12 x 14, colour seeded by the text
Px rug(int w, int h, const std::optional<QString> &c);  // w x h; none is "#a84a4a"

} // namespace orvane_sales_design_tv
