#pragma once
// The two icon fonts of the interface: Lucide, whose glyphs are addressed by
// code point, and Material Icons (filled and rounded), whose glyphs are
// addressed by name through the font's ligatures.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace zelto {

// Registers the fonts from the application's resources; later calls only
// report the first call's outcome. False when a font could not be read.
// Each font is also registered on its first use through the functions below.
bool loadIconFonts();
// Registers the Lucide font alone (views that draw with it by family name,
// as the sign-in kit does, need it registered first). False when it could not be read.
bool loadLucideFont();

QFont lucideFont(qreal pixelSize);
QFont materialFont(qreal pixelSize, bool rounded = false);

// The text that draws one Lucide glyph in `lucideFont`.
inline QString lucideGlyph(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

// One Lucide glyph as an icon of `pixelSize` square (device pixel ratio of the screen).
QIcon lucideIcon(char32_t codePoint, const QColor &color, int pixelSize);
// The same, drawn in `disabledColor` while its button is disabled (Qt's own
// greying of a white glyph would vanish on a disabled button's pale face).
QIcon lucideIcon(char32_t codePoint, const QColor &color, const QColor &disabledColor, int pixelSize);

// Lucide glyphs the shared views use.
namespace lucide {
inline constexpr char32_t kMail = 0xe10f;
inline constexpr char32_t kLock = 0xe10b;
inline constexpr char32_t kEye = 0xe0ba;
inline constexpr char32_t kEyeOff = 0xe0bb;
inline constexpr char32_t kUserPlus = 0xe1a2;
inline constexpr char32_t kArrowLeft = 0xe048;
inline constexpr char32_t kX = 0xe1b2;
inline constexpr char32_t kImageOff = 0xe1c0;
inline constexpr char32_t kMessageCircle = 0xe116;
inline constexpr char32_t kPanelRight = 0xe431;
inline constexpr char32_t kExternalLink = 0xe0b9;
inline constexpr char32_t kPin = 0xe259;
inline constexpr char32_t kPinOff = 0xe2b6;
inline constexpr char32_t kBell = 0xe059;
inline constexpr char32_t kBellOff = 0xe05a;
inline constexpr char32_t kUserCheck = 0xe1a0;
inline constexpr char32_t kCheck = 0xe06c;
inline constexpr char32_t kCircleCheck = 0xe226;
inline constexpr char32_t kArchive = 0xe041;
inline constexpr char32_t kLogOut = 0xe10e;
inline constexpr char32_t kTrash = 0xe18e;
inline constexpr char32_t kArrowRightLeft = 0xe417;
inline constexpr char32_t kRotateCcw = 0xe148;
inline constexpr char32_t kEllipsis = 0xe0b6;
// Every glyph above, for the check that the loaded font draws them.
inline constexpr char32_t kAll[] = {kMail, kLock, kEye, kEyeOff, kUserPlus, kArrowLeft, kX, kImageOff,
                                     kMessageCircle, kPanelRight, kExternalLink, kPin, kPinOff, kBell, kBellOff,
                                     kUserCheck, kCheck, kCircleCheck, kArchive, kLogOut, kTrash,
                                     kArrowRightLeft, kRotateCcw, kEllipsis};
} // namespace lucide

} // namespace zelto
