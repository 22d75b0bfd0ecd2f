/*
 * Turns a brand and a light or dark choice into what Qt needs to draw the mail kit. forBrand()
 * settles the colour tokens, and ormailTheme() uses them three ways: kept as they are, spread over
 * palette roles, and written as text into one style sheet. Most of its rules pick widgets by the
 * dynamic properties ormailPage and ormailRole, so such a look appears only where a widget carries
 * exactly the string used here. Apart from QTokens::of(), which reads the widget's environment,
 * the results depend on the arguments alone.
 */
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/kit_environment.h"
#include <algorithm>
#include <cmath>

namespace ormail_kit {

namespace {

// Takes a plain 0xRRGGBB literal. Its top byte is zero, which fromRgba() would read as fully
// transparent, so the alpha is forced to FF here.
QColor rgb(QRgb v) { return QColor::fromRgba(0xFF000000u | v); }

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

} // namespace

QTokens QTokens::forBrand(const Brand &brand, bool dark) {
    QTokens t;
    t.accent = brand.accent;
    t.accentWeak = brand.accentWeak;
    t.accentInk = brand.accentInk;
    t.accent2 = brand.accent2;
    t.dark = dark;
    // Both branches set the same twelve tokens. One left out of a branch would stay a default
    // QColor, which is invalid and comes out of cssColor() as black, with no error to show for it.
    if (!dark) {
        t.ink = rgb(0x202124);
        t.muted = rgb(0x5F6368);
        t.line = rgb(0xEDEEF0);
        t.lineStrong = rgb(0xE3E5E8);
        t.surface = rgb(0xFFFFFF);
        t.card = rgb(0xFFFFFF);
        t.soft = rgb(0xF6F8FC);
        t.highlight = rgb(0xC7D2FE);
        t.highlightInk = rgb(0x1E3A8A);
        t.ai = rgb(0x7C3AED);
        t.aiWeak = rgb(0xFAF5FF);
        t.aiLine = rgb(0xE9D5FF);
    } else {
        t.ink = rgb(0xE8EAED);
        t.muted = rgb(0x9AA0A6);
        t.line = rgb(0x2A2B2E);
        t.lineStrong = rgb(0x3C4043);
        // In the dark set the card is a little lighter than the surface, which lifts it off the
        // page; in the light set both are white.
        t.surface = rgb(0x1B1C1E);
        t.card = rgb(0x242528);
        t.soft = rgb(0x2A2B2E);
        t.highlight = rgb(0x3B4A6B);
        t.highlightInk = rgb(0xC7D2FE);
        t.ai = rgb(0xC084FC);
        t.aiWeak = rgb(0x2A2438);
        t.aiLine = rgb(0x4B3B6B);
    }
    return t;
}

const QTokens &QTokens::of(const QWidget *context) { return KitEnvironment::of(context).tokens(); }

QTokens QTokens::lerp(const QTokens &o, double t) const {
    QTokens r;
    // Pointers to members let one loop blend all sixteen colours. A colour added to QTokens has to
    // be added to this list too, or it stays invalid in every blended result.
    QColor QTokens::*const colours[] = {&QTokens::accent, &QTokens::accentWeak, &QTokens::accentInk, &QTokens::accent2,
                                        &QTokens::ink,    &QTokens::muted,      &QTokens::line,      &QTokens::lineStrong,
                                        &QTokens::surface, &QTokens::card,      &QTokens::soft,      &QTokens::highlight,
                                        &QTokens::highlightInk, &QTokens::ai,   &QTokens::aiWeak,    &QTokens::aiLine};
    for (auto c : colours) r.*c = lerpColor(this->*c, o.*c, t);
    // At exactly 0.5 the flag is already the target's.
    r.dark = t < 0.5 ? dark : o.dark;
    return r;
}

Brand kitThemeBrand() {
    Brand b = Brand().withAccent(QColor::fromRgba(0xFF0D6EFD));
    // These three are set outright after withAccent(), so whatever it chose for them is replaced;
    // accent2 is the brand colour that stays as withAccent() left it.
    b.accent = QColor::fromRgba(0xFF0D6EFD);
    b.accentWeak = QColor::fromRgba(0xFFEFF6FF);
    b.accentInk = QColor::fromRgba(0xFF0A58CA);
    return b;
}

// HexRgb leaves the alpha out, so a translucent colour is written as an opaque one.
QString cssColor(const QColor &c) { return c.name(QColor::HexRgb); }

// Halves round away from zero, so 12.5 gives "13px". Anything that would round to zero or below is
// raised to "1px".
QString cssFontPx(double px) { return QString::number(std::max(1L, std::lround(px))) + QStringLiteral("px"); }

// Kept apart from ormailTheme() so that these rules can also be had alone. The 24 px radius is
// half of the button's 48 px height, which makes its ends full half circles; change the padding or
// the minimum height and the radius has to follow. All four values go into one arg() call, so a
// percent sign in the font family is not taken for a placeholder.
QString elevatedButtonStyle(const QTokens &t, const QString &fontFamily) {
    // The minimum height is the content's: 22 px and 13 px above and below make a 48 px button.
    return QStringLiteral("QPushButton[ormailRole=\"elevated\"] { background: %1; color: #ffffff; border: none;"
                          " min-height: 22px; padding: 13px 22px; border-radius: 24px; font-size: 15px;"
                          " font-weight: 600; font-family: \"%2\"; }\n"
                          "QPushButton[ormailRole=\"elevated\"]:disabled { background: %3; color: %4; }\n")
        .arg(cssColor(t.accent), fontFamily, cssColor(t.lineStrong), cssColor(t.muted));
}

OrmailTheme ormailTheme(const Brand &brand, bool dark, const QStringList &fontFallback, const QString &fontFamily) {
    const QTokens t = QTokens::forBrand(brand, dark);
    OrmailTheme theme;
    theme.tokens = t;
    // setColor() without a colour group sets the active, inactive and disabled groups alike, so
    // the palette does not grey out disabled widgets; a rule such as the elevated button's
    // :disabled has to do that.
    QPalette &p = theme.palette;
    p.setColor(QPalette::Window, t.surface);
    p.setColor(QPalette::Base, t.card);
    p.setColor(QPalette::AlternateBase, t.soft);
    p.setColor(QPalette::WindowText, t.ink);
    p.setColor(QPalette::Text, t.ink);
    p.setColor(QPalette::ButtonText, t.ink);
    p.setColor(QPalette::Button, t.card);
    p.setColor(QPalette::PlaceholderText, t.muted);
    p.setColor(QPalette::Highlight, t.accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, t.accent);
    p.setColor(QPalette::Mid, t.line);
    p.setColor(QPalette::ToolTipBase, t.card);
    p.setColor(QPalette::ToolTipText, t.ink);
    theme.font = QFont(fontFamily);
    // The order is the order of lookup: Qt turns to a fallback family only for what the families
    // before it cannot supply.
    theme.font.setFamilies(QStringList{fontFamily} + fontFallback);
    theme.font.setPixelSize(14);

    const QString ink = cssColor(t.ink), muted = cssColor(t.muted), line = cssColor(t.line),
                  strong = cssColor(t.lineStrong), surface = cssColor(t.surface), card = cssColor(t.card),
                  accent = cssColor(t.accent);
    QString css;
    css += QStringLiteral("QWidget[ormailPage=\"true\"] { background: %1; color: %2; }\n").arg(surface, ink);
    css += QStringLiteral("QLabel[ormailRole=\"appBarTitle\"] { color: %1; font-size: 19px; font-weight: 600; }\n").arg(ink);
    css += QStringLiteral("QLabel[ormailRole=\"titleMedium\"] { color: %1; font-size: 15px; font-weight: 600; }\n").arg(ink);
    css += QStringLiteral("QLabel[ormailRole=\"bodySmall\"] { color: %1; font-size: 13px; }\n").arg(muted);
    css += QStringLiteral("QFrame[ormailRole=\"divider\"] { background: %1; max-height: 1px; min-height: 1px; border: none; }\n").arg(line);
    css += elevatedButtonStyle(t, fontFamily);
    css += QStringLiteral("QPushButton[ormailRole=\"text\"] { background: transparent; color: %1; border: none;"
                          " min-height: 44px; padding: 0 12px; font-size: 14px; font-weight: 500; }\n").arg(accent);
    css += QStringLiteral("QPushButton[ormailRole=\"outlined\"] { background: transparent; color: %1; border: 1px solid %2;"
                          " min-height: 40px; padding: 0 18px; border-radius: 20px; font-size: 14px; font-weight: 500; }\n")
               .arg(muted, strong);
    // On focus the border grows from 1 to 2 px and the padding shrinks from 13 to 12 px. Both add
    // up to 14 px, so the text does not jump when the field gains focus; change the two together.
    css += QStringLiteral("QLineEdit[ormailRole=\"input\"], QTextEdit[ormailRole=\"input\"] { background: %1; color: %2;"
                          " padding: 13px; border: 1px solid %3; border-radius: 10px; font-size: 15px; }\n"
                          "QLineEdit[ormailRole=\"input\"]:focus, QTextEdit[ormailRole=\"input\"]:focus"
                          " { border: 2px solid %4; padding: 12px; }\n")
               .arg(card, ink, strong, accent);
    css += QStringLiteral("QDialog[ormailRole=\"dialog\"] { background: %1; border-radius: 16px; }\n").arg(card);
    css += QStringLiteral("QMenu { background: %1; color: %2; border-radius: 12px; font-size: 14px; }\n").arg(card, ink);
    css += QStringLiteral("QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %1; }\n").arg(accent);
    // A styled indicator draws no tick of its own.
    css += QStringLiteral("QCheckBox::indicator:checked { image: url(:/assets/icons/check.svg); }\n");
    css += QStringLiteral("QProgressBar::chunk { background: %1; }\n").arg(accent);
    // The accent stands in the first rule twice, as text and as underline: arg() replaces every %1
    // with the same value.
    css += QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; font-size: 14px; font-weight: 600; }\n"
                          "QTabBar::tab:!selected { color: %2; font-size: 14px; font-weight: 500; }\n")
               .arg(accent, muted);
    theme.styleSheet = css;
    return theme;
}

} // namespace ormail_kit
