#pragma once
// The application's one light theme: its named colours, one QPalette and one
// generated style sheet (with the font sizes of the text scale), and `Q`, the
// colour helpers of the screens: AI tool-activity phases, hex colours sent by
// the servers and the placeholder colour of an avatar without a picture.
//
// Widgets choose a look through dynamic properties the style sheet knows:
// QPushButton "variant" = "outlined", "text", "chip" (checkable, :checked is
// selected) or "fab" (no variant: the filled button); "role" = "appBar" and
// "appBarTitle", "sheet", "divider", "dialog" (on a QDialog); "textStyle" =
// "headline", "title" or "caption" for text of another size than the body.
// Text sizes come only from the body font and these styles, never from a
// size given to setFont: that is how they follow the user's text size.

#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QApplication;

namespace zelto {

// The theme's named colours (0xAARRGGBB).
struct ThemeColors {
    static constexpr QRgb primary = 0xFF0D6EFD;       // seed, filled buttons, focus, progress
    static constexpr QRgb link = 0xFF0A58CA;          // text buttons
    static constexpr QRgb surface = 0xFFFFFFFF;       // pages, bars, sheets, dialogs, menus
    static constexpr QRgb ink = 0xFF1E293B;           // body text, titles, snack bars
    static constexpr QRgb inkSoft = 0xFF334155;       // outlined buttons, chip labels
    static constexpr QRgb hint = 0xFF94A3B8;          // placeholders
    static constexpr QRgb line = 0xFFE2E8F0;          // dividers and outlines
    static constexpr QRgb fieldFill = 0xFFF8FAFC;     // text fields
    static constexpr QRgb selectedFill = 0xFFEFF6FF;  // selected chips and menu items
    static constexpr QRgb success = 0xFF16A34A;       // confirmations (a copied text)
    static constexpr QRgb disabledInk = 0x611E293B;   // disabled text: 38 % of the ink
    static constexpr QRgb onPrimary = 0xFFFFFFFF;     // text and icons on a filled button
    static constexpr QRgb scrollThumb = 0xFFCBD5E1;   // scroll bar thumbs
    static constexpr QRgb scrollThumbActive = 0xFF94A3B8;  // under the pointer or dragged
};

struct Theme {
    static constexpr int kBodyPx = 14;

    QStringList fontFamilies;  // the font fallback list; empty: the system's font
    QFont font;                // body text: 14 px in the fallback list
    QPalette palette;
    QString styleSheet;        // at text scale 1.0

    // The style sheet's font rules alone, every size multiplied by `scale`.
    static QString fontRules(double scale);
    // What a subtree shown at another text size lays over the style sheet:
    // the body size and the font rules, multiplied by `scale`.
    static QString textScaleSheet(double scale);
};

// The theme for a font fallback list (none: the system's font).
Theme buildTheme(const std::optional<QStringList> &fontFallback = std::nullopt);
// `font` `factor` times as large, whether its size is set in pixels (as the
// theme's body text is) or in points.
QFont scaledFont(QFont font, double factor);

// Gives the application the theme's palette, font and style sheet.
void applyTheme(const Theme &theme, QApplication &app);

class Q {
public:
    Q() = delete;

    static constexpr QRgb kDefaultPhase = ThemeColors::primary;
    // The ten avatar colours, in order.
    static const QRgb kAvatarPalette[10];

    // The colour of an AI tool-activity phase (exact, case-sensitive names).
    static QColor phaseColor(const QString &phase);
    // The colour a "RRGGBB" / "AARRGGBB" text spells (trimmed, first "#"
    // removed), else `fallback`. A JSON value counts by its text form; null as
    // the empty text.
    static QColor tone(const QString &value, const QColor &fallback);
    static QColor tone(const Json &value, const QColor &fallback);
    // One colour of the avatar palette, the same for the same text on every machine.
    static QColor colorFor(const QString &value);
    static QColor colorFor(const Json &value);
    static QColor colorFor(qint64 value);
};

} // namespace zelto
