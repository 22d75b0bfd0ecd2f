#pragma once
// Icons drawn from the "lucide" icon font by code point.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QCalendarWidget;
class QLabel;
class QWidget;

namespace framework {

QFont glyphFont(int px);
QString glyphText(char32_t glyph);
// The glyph centred in a px-sized icon, drawn at twice the resolution.
QIcon glyphIcon(char32_t glyph, const QColor &color, int px);
// A label showing the glyph centred in a (px + 4)-pixel square; the caller colours it.
QLabel *glyphLabel(char32_t glyph, int px, QWidget *parent = nullptr);
// Gives a calendar's month arrows the icon font's chevrons in its bar's text
// colour, in place of the style's own (green, round) arrow pictures.
void useGlyphArrows(QCalendarWidget *calendar);

} // namespace framework
