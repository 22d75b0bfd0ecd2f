#pragma once
// The looks that the release dialog and the history share: each entry type's
// colour and icon, and the chip that labels an entry.
//
// The icons are Material glyphs drawn by name from the host's icon fonts
// (":/fonts/material-icons/iconfont/…"); without them the name shows as text.

#include "orvane_whats_new/whats_new_data.h"
#include "orvane_whats_new/whats_new_strings.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

namespace orvane_whats_new {

enum class GlyphStyle { Filled, Rounded, Outlined };

// A Material icon font of the style at the pixel size.
QFont whatsNewGlyphFont(GlyphStyle style, qreal pixelSize);

// Green, the palette's primary colour, or orange; darker greens and oranges on a light palette.
QColor whatsNewTypeColor(const QPalette &palette, WhatsNewType type);
// The glyph name and style of a type: auto_awesome, trending_up (rounded), build_circle (outlined).
QPair<QString, GlyphStyle> whatsNewTypeIcon(WhatsNewType type);

// A pill tinted with the type's colour holding its icon and word ("whats-new-chip").
class WhatsNewTypeChip : public QLabel {
    Q_OBJECT
public:
    WhatsNewTypeChip(WhatsNewType type, const WhatsNewStrings &strings, QWidget *parent = nullptr);
    WhatsNewType type() const { return type_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    WhatsNewType type_;
    QString word_;
};

} // namespace orvane_whats_new
