/*
 * Holds the light and dark colour sets as function-local statics, built on first use and returned
 * by reference, so a caller may keep a pointer to one for the life of the program.
 */
#include "zelto/widgets/rich_blocks/rich_values.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace zelto::rich {

const RichPalette &RichPalette::light() {
    static const RichPalette p{false,           QColor(0xFFFFFF), QColor(0xF7F7F5), QColor(0xE4E4E0),
                               QColor(0x1E1E1C), QColor(0x52514E), QColor(0x8A8984), QColor(0xEDEDEA),
                               QColor(0x2A78D6), QColor(0x0A7F0A), QColor(0xD03B3B), QColor(0xB7791F)};
    return p;
}

const RichPalette &RichPalette::dark() {
    static const RichPalette p{true,            QColor(0x1A1A19), QColor(0x242423), QColor(0x383835),
                               QColor(0xF0EFEC), QColor(0xC3C2B7), QColor(0x8E8D85), QColor(0x33332F),
                               QColor(0x3987E5), QColor(0x0CA30C), QColor(0xE66767), QColor(0xFAB219)};
    return p;
}

const RichPalette &RichPalette::of(const QWidget *context) {
    const QPalette palette = context ? context->palette() : QApplication::palette();
    // Tells the theme from the window colour's HSL lightness, 0 to 255: 127 picks the dark set,
    // 128 the light one.
    return palette.color(QPalette::Window).lightness() < 128 ? dark() : light();
}

} // namespace zelto::rich
