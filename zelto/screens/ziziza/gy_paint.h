#pragma once
// The work pages' row pieces painted straight onto a list row: the pill,
// the outlined tag, the two-line cell and elided texts, so that a list of
// thousands of rows draws them without a widget per row. They look as the
// blocks of gy_blocks.h do.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace zelto {

// One line of text elided into `box`; returns the width drawn.
int paintGyText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// The width a pill needs for its label (and icon).
int gyPillWidth(const QString &label, bool withIcon);
// A status pill from `at` (left, vertical centre), at most `maxWidth` wide; returns its width (0 for an empty label).
int paintGyPill(QPainter &p, QPoint at, int maxWidth, const QString &label, const QColor &color,
                std::optional<QColor> background = std::nullopt, std::optional<char32_t> icon = std::nullopt);
// A bold 10 px tag framed by a 4 px-rounded outline at 60 % of its colour; returns its width.
int paintGyTag(QPainter &p, QPoint at, const QString &label, const QColor &color);
// The main text ("—" in light grey when empty) over the secondary one (only when not empty).
void paintGyCell2(QPainter &p, const QRect &box, const QString &main, const QString &secondary,
                  std::optional<QFont> font = std::nullopt, std::optional<QColor> color = std::nullopt);

} // namespace zelto
