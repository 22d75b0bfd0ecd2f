#pragma once
// The kit's outline icons by name: 46 drawings of its own, 24 by 24 with
// strokes of width 2, drawn in one colour (every drawn pixel takes it).

#include <QColor>
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

namespace ormail_kit {

// Name → SVG document, in table order.
const std::vector<std::pair<QString, QString>> &iconSvgs();
// The document of `name`, or empty for a name the table lacks.
QString iconSvg(const QString &name);
// A question mark in a circle (unknown names) and a building (departments).
QString helpIconSvg();
QString businessIconSvg();
// `svg` drawn in a size × size box (logical pixels at `dpr`), tinted `color`.
QImage tintedSvg(const QString &svg, int size, const QColor &color, qreal dpr = 1.0);
// The icon of `name`, the help icon for an unknown one.
QImage iconImage(const QString &name, int size, const QColor &color, qreal dpr = 1.0);

} // namespace ormail_kit
