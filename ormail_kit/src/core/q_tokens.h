#pragma once
// The mail kit's design tokens of the current theme, in their fixed order.
// Only the first three (the brand's accent, its light tint and its strong
// ink) are carried so far: the badges that show a mail calendar's name read
// the tint as their fill and the ink as their text.

#include <QColor>

class QWidget;

namespace ormail_kit {

struct QTokens {
    QColor accent;      // the brand's accent
    QColor accentWeak;  // its light tint
    QColor accentInk;   // its strong colour
    bool dark = false;

    // The tokens for a view: the brand of the embedded mail kit (accent
    // #0D6EFD) with its derived tints.
    static QTokens of(const QWidget *context);
};

} // namespace ormail_kit
