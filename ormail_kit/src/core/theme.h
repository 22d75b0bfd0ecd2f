#pragma once
// The mail kit's design tokens (sixteen colours and the dark flag) and the
// theme built around them: a palette and one style sheet for the kit's
// pages. The four accent colours come from the brand; the others only
// depend on light or dark.

#include "ormail_kit/src/core/brand.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace ormail_kit {

struct QTokens {
    QColor accent;
    QColor accentWeak;
    QColor accentInk;
    QColor accent2;
    QColor ink;
    QColor muted;
    QColor line;
    QColor lineStrong;
    QColor surface;
    QColor card;
    QColor soft;
    QColor highlight;
    QColor highlightInk;
    QColor ai;
    QColor aiWeak;
    QColor aiLine;
    bool dark = false;

    // The brand's four colours with the light or the dark set.
    static QTokens forBrand(const Brand &brand, bool dark);
    // The tokens of the kit environment `context` belongs to; throws
    // std::logic_error where no theme was extended with them.
    static const QTokens &of(const QWidget *context);
    // Each colour moved linearly (alpha too) towards `other` by `t`; the
    // dark flag switches at one half.
    QTokens lerp(const QTokens &other, double t) const;

    bool operator==(const QTokens &) const = default;
};

// A theme as the kit meets it in Qt: palette, font, style sheet, and the
// kit's tokens once the theme carries them.
struct OrmailTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;
    std::optional<QTokens> tokens;
};

// The brand the tokens of an extended host theme carry: the default brand
// re-tinted with #0D6EFD, with the weak #EFF6FF and the ink #0A58CA.
Brand kitThemeBrand();

// The complete mail theme of `brand`: its tokens, a palette of them and the
// style sheet of every component the kit's pages use.
OrmailTheme ormailTheme(const Brand &brand, bool dark, const QStringList &fontFallback, const QString &fontFamily);
// The style sheet rules of the kit's elevated (primary) buttons:
// QPushButton[ormailRole="elevated"].
QString elevatedButtonStyle(const QTokens &t, const QString &fontFamily);
// "#rrggbb" of a colour.
QString cssColor(const QColor &c);
// A style sheet's font size of `px` pixels, "13px": a whole number, since a
// style sheet ignores a font size in pixels with a fraction ("12.5px").
QString cssFontPx(double px);

} // namespace ormail_kit
