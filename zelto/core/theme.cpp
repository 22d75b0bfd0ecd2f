/*
 * Builds the application's look as a value, installs it, and turns data into colours. buildTheme
 * gathers a font, a palette and a style sheet into a Theme without changing the application, and
 * applyTheme then hands the three over. The sheet has two parts: shapeRules gives colours, borders
 * and spacing, Theme::fontRules gives sizes and weights, so textScaleSheet can repeat the sizes at
 * another scale without the shapes. The Q functions do not read a Theme; they map a phase name,
 * hex digits or a piece of text to a colour, and their Json forms reduce the value to text first.
 */
#include "zelto/core/theme.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// Writes a colour the way a style sheet reads it. Opaque colours become "#rrggbb"; the others need
// the rgba form, or their transparency would be lost: 0x611E293B gives "rgba(30,41,59,97)", with
// alpha on the 0 to 255 scale.
QString css(QRgb c) {
    const QColor color = QColor::fromRgba(c);
    if (color.alpha() == 255) return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The theme's type sizes (logical pixels) and weights, by selector.
struct FontRule {
    const char *selector;
    int px;
    int weight;  // 0: the inherited weight
};

// A row with a variant overrides the plain QPushButton row because a property selector is more
// specific. A variant without a row, such as "fab", takes the plain button's 14 px and 600.
// Selectors must stay Latin-1, as fontRules converts them that way.
constexpr FontRule kFontRules[] = {
    {"QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox", 14, 0},
    {"QPushButton", 14, 600},
    {"QPushButton[variant=\"outlined\"], QPushButton[variant=\"text\"]", 14, 500},
    {"QPushButton[variant=\"chip\"]", 12, 400},
    {"QLabel[role=\"appBarTitle\"], [textStyle=\"title\"]", 15, 600},
    {"[textStyle=\"headline\"]", 18, 700},
    {"[textStyle=\"caption\"]", 12, 0},
};

// Colours, borders, corners and padding: everything but the type sizes.
QString shapeRules() {
    using C = ThemeColors;
    // The arg calls below number their places from %1 in each rule, so the order of the arguments
    // must follow the numbers in that rule's text.
    const QString ink = css(C::ink), line = css(C::line), primary = css(C::primary), white = css(C::surface);
    QString s;
    // In Qt's QFrame, shape 4 is the horizontal line and 5 the vertical one. The background paints
    // the line, so the frame's own border is switched off.
    s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"], [role=\"divider\"] "
                        "{ border: none; background-color: %1; min-height: 1px; min-width: 1px; }\n")
             .arg(line);
    // Together with the minimum of 1px above, this fixes the thickness and leaves the length free.
    // A "divider" is held to 1px in height, so it is a horizontal line.
    s += QStringLiteral("QFrame[frameShape=\"4\"], [role=\"divider\"] { max-height: 1px; }\n");
    s += QStringLiteral("QFrame[frameShape=\"5\"] { max-width: 1px; }\n");
    s += QStringLiteral("[role=\"appBar\"] { background-color: %1; color: %2; border: none; border-bottom: 1px solid %3; }\n")
             .arg(white, ink, line);
    s += QStringLiteral("QLabel[role=\"appBarTitle\"] { color: %1; }\n").arg(ink);
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox "
                        "{ background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 10px 12px; }\n")
             .arg(css(C::fieldFill), ink, line);
    // The combo's drop-down part lies inside the field: without a rule of its
    // own the widget style frames it like a separate button.
    s += QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; "
                        "width: 20px; border: none; background: transparent; }\n");
    // The ":/" path names a file in the application's Qt resources; renaming it there means
    // changing it here too.
    s += QStringLiteral("QComboBox::down-arrow { image: url(:/assets/icons/combo-arrow.svg); width: 12px; height: 12px; }\n");
    // Only the border's colour changes. Its width stays the 1px of the unfocused field, so the
    // contents do not shift when focus moves.
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus "
                        "{ border: 1px solid %1; }\n")
             .arg(primary);
    // The filled button is the base for the variants below: whatever a variant's rule does not
    // name still comes from here.
    s += QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 8px; padding: 12px 16px; }\n")
             .arg(primary, css(C::onPrimary));
    // The disabled face is the ink's own red, green and blue at alpha 0x1F, 31 of 255, so the page
    // shows through it.
    s += QStringLiteral("QPushButton:disabled { background-color: %1; color: %2; }\n")
             .arg(css(0x1F1E293B), css(C::disabledInk));
    // A flat button draws no face of its own: its words or icon stand on the
    // page, in the page's ink (the filled face's white would not show there).
    s += QStringLiteral("QPushButton[flat=\"true\"] { background-color: transparent; color: %1; }\n").arg(ink);
    // The flat state needs its own disabled rule: the general disabled rule would otherwise
    // compete with the transparent background and ink of the flat one.
    s += QStringLiteral("QPushButton[flat=\"true\"]:disabled { background-color: transparent; color: %1; }\n").arg(css(C::disabledInk));
    // The radius of 8px and the padding of 12px 16px still come from the plain button rule.
    s += QStringLiteral("QPushButton[variant=\"outlined\"] { background-color: transparent; color: %1; border: 1px solid %2; }\n")
             .arg(css(C::inkSoft), line);
    s += QStringLiteral("QPushButton[variant=\"text\"] { background-color: transparent; color: %1; border: none; padding: 8px 12px; }\n")
             .arg(css(C::link));
    // A pill: at most half the chip's height (Qt draws a larger radius without any rounding).
    s += QStringLiteral("QPushButton[variant=\"chip\"] { background-color: %1; color: %2; border: 1px solid %3; "
                        "border-radius: 14px; padding: 6px 12px; min-height: 16px; }\n")
             .arg(white, css(C::inkSoft), line);
    // A checked chip changes its fill only; label colour, border, radius and padding keep coming
    // from the chip rule.
    s += QStringLiteral("QPushButton[variant=\"chip\"]:checked { background-color: %1; }\n").arg(css(C::selectedFill));
    s += QStringLiteral("QPushButton[variant=\"fab\"] { background-color: %1; color: %2; border-radius: 16px; padding: 16px; }\n")
             .arg(primary, css(C::onPrimary));
    s += QStringLiteral("[role=\"sheet\"] { background-color: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }\n")
             .arg(white);
    s += QStringLiteral("QDialog { background-color: %1; }\n").arg(white);
    s += QStringLiteral("QDialog[role=\"dialog\"] { border-radius: 16px; min-width: 280px; max-width: 560px; }\n");
    s += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 4px 0px; }\n")
             .arg(white, ink, line);
    s += QStringLiteral("QMenu::item { padding: 8px 16px; background-color: transparent; }\n");
    // Items are transparent until selected, so the menu's own background shows behind the others.
    s += QStringLiteral("QMenu::item:selected { background-color: %1; }\n").arg(css(C::selectedFill));
    // Scroll bars: a grey thumb on a clear track, at the widget style's own
    // thickness. The style's own thumb takes the white button colour and
    // vanishes on its light track, so only the uncovered track showed, at
    // the opposite end from where the page stood.
    s += QStringLiteral("QScrollBar:vertical { width: 14px; margin: 0px; border: none; background: transparent; }\n"
                        "QScrollBar:horizontal { height: 14px; margin: 0px; border: none; background: transparent; }\n"
                        "QScrollBar::handle:vertical { min-height: 28px; margin: 2px 3px; border-radius: 4px; background-color: %1; }\n"
                        "QScrollBar::handle:horizontal { min-width: 28px; margin: 3px 2px; border-radius: 4px; background-color: %1; }\n"
                        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background-color: %2; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: transparent; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(C::scrollThumb), css(C::scrollThumbActive));
    s += QStringLiteral("QProgressBar { border: none; background-color: %1; }\n").arg(line);
    s += QStringLiteral("QProgressBar::chunk { background-color: %1; }\n").arg(primary);
    return s;
}

// Gives 0 to 15 for an ASCII hex digit of either case, or -1 for another character. 'b' gives 98 -
// 97 + 10 = 11.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Gives the palette for whatever the style sheet has no rule for, from the same named colours, so
// that both agree. Colours go through QColor::fromRgba because QColor's plain QRgb constructor
// ignores alpha, which disabledInk depends on.
QPalette themePalette() {
    using C = ThemeColors;
    QPalette p;
    const QColor white = QColor::fromRgba(C::surface), ink = QColor::fromRgba(C::ink);
    p.setColor(QPalette::Window, white);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(C::fieldFill));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(C::hint));
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::Highlight, QColor::fromRgba(C::primary));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, QColor::fromRgba(C::link));
    p.setColor(QPalette::LinkVisited, QColor::fromRgba(C::link));
    // Tooltips are inverted: surface-coloured text on an ink background.
    p.setColor(QPalette::ToolTipBase, ink);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Light, white);
    p.setColor(QPalette::Midlight, QColor::fromRgba(C::fieldFill));
    p.setColor(QPalette::Mid, QColor::fromRgba(C::line));
    p.setColor(QPalette::Dark, QColor::fromRgba(C::hint));
    p.setColor(QPalette::Shadow, ink);
    const QColor disabledInk = QColor::fromRgba(C::disabledInk);
    // setColor without a group writes all the colour groups, so the disabled colours must be set
    // after the general ones or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledInk);
    return p;
}

} // namespace

// Sizes are rounded to whole pixels, halves upwards, and never fall below 1px. At scale 1.5 the
// 14px rows become 21px and the 15px title, at 22.5, becomes 23px. Weights do not scale, and a
// weight of 0 writes no font-weight at all.
QString Theme::fontRules(double scale) {
    QString s;
    for (const FontRule &r : kFontRules) {
        const int px = std::max(1, static_cast<int>(std::lround(r.px * scale)));
        s += QString::fromLatin1(r.selector) + QStringLiteral(" { font-size: %1px;").arg(px);
        if (r.weight) s += QStringLiteral(" font-weight: %1;").arg(r.weight);
        s += QStringLiteral(" }\n");
    }
    return s;
}

// The universal selector is the least specific one, so it sets the body size only where no font
// rule matches. At scale 1.5 plain text gets 21px while a "headline" gets 27px.
QString Theme::textScaleSheet(double scale) {
    const int body = std::max(1, static_cast<int>(std::lround(kBodyPx * scale)));
    return QStringLiteral("* { font-size: %1px; }\n").arg(body) + fontRules(scale);
}

// Needs a running QApplication, since the font starts as a copy of the application's font and
// keeps its other attributes. No list and an empty list have the same effect: the font's families
// stay as they are.
Theme buildTheme(const std::optional<QStringList> &fontFallback) {
    Theme t;
    if (fontFallback) t.fontFamilies = *fontFallback;
    t.font = QApplication::font();
    if (!t.fontFamilies.isEmpty()) t.font.setFamilies(t.fontFamilies);
    // A size in pixels replaces a size in points, so scaledFont later takes its pixel branch for
    // this font.
    t.font.setPixelSize(Theme::kBodyPx);
    t.palette = themePalette();
    t.styleSheet = shapeRules() + Theme::fontRules(1.0);
    return t;
}

// Where a style sheet rule and the palette or font both speak, the rule wins; the other two serve
// what the sheet leaves open.
void applyTheme(const Theme &theme, QApplication &app) {
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

// ---- Q

const QRgb Q::kAvatarPalette[10] = {0xFFF43F5E, 0xFFF59E0B, 0xFF84CC16, 0xFF10B981, 0xFF06B6D4,
                                    0xFF0EA5E9, 0xFF6366F1, 0xFF8B5CF6, 0xFFD946EF, 0xFFEC4899};

// The table is built once, on the first call. An unknown phase, or one in other letter case, gets
// kDefaultPhase.
QColor Q::phaseColor(const QString &phase) {
    static const QHash<QString, QRgb> colours = {
        {QStringLiteral("thinking"), 0xFF7C3AED},  {QStringLiteral("searching"), 0xFF0891B2},
        {QStringLiteral("analyzing"), 0xFF0891B2}, {QStringLiteral("downloading"), 0xFF0891B2},
        {QStringLiteral("comparing"), 0xFF0891B2}, {QStringLiteral("recording"), 0xFF059669},
        {QStringLiteral("drawing"), 0xFF9333EA},   {QStringLiteral("writing"), 0xFF9333EA},
        {QStringLiteral("image"), 0xFF9333EA},     {QStringLiteral("dxf"), 0xFF9333EA},
        {QStringLiteral("model3d"), 0xFF9333EA},
    };
    return QColor::fromRgba(colours.value(phase, kDefaultPhase));
}

// Reads the digits from left to right, four bits each. "#0D6EFD" leaves six digits, v becomes
// 0x0D6EFD, and the added 0xFF000000 makes it opaque. Eight digits bring their own alpha in the
// first two.
QColor Q::tone(const QString &value, const QColor &fallback) {
    QString s = value.trimmed();
    if (const qsizetype hash = s.indexOf(QLatin1Char('#')); hash >= 0) s.remove(hash, 1);
    // Besides rejecting other forms, the length check keeps v in range: eight digits fill its 32
    // bits exactly.
    if (s.size() != 6 && s.size() != 8) return fallback;
    quint32 v = 0;
    for (const QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) return fallback;
        v = (v << 4) | static_cast<quint32>(d);
    }
    return QColor::fromRgba(s.size() == 6 ? (0xFF000000u | v) : v);
}

// Null becomes the empty text, which fails the length check and so gives the fallback.
QColor Q::tone(const Json &value, const QColor &fallback) {
    if (value.is_null()) return tone(QString(), fallback);
    if (value.is_string()) return tone(QString::fromStdString(value.get_ref<const std::string &>()), fallback);
    return tone(asStr(value), fallback);
}

// The hash is h * 31 plus each UTF-16 unit, wrapping at 32 bits, which is well defined for
// unsigned numbers. "ab" gives 97 * 31 + 98 = 3105, and 3105 % 10 picks index 5. The empty text
// picks index 0. Changing the formula, or the palette's order or length, would give existing names
// other colours.
QColor Q::colorFor(const QString &value) {
    quint32 h = 0;
    for (const QChar c : value) h = h * 31u + c.unicode();
    return QColor::fromRgba(kAvatarPalette[h % 10u]);
}

// Null is hashed as the word "null", unlike in tone, where it counts as empty text.
QColor Q::colorFor(const Json &value) {
    if (value.is_null()) return colorFor(QStringLiteral("null"));
    if (value.is_string()) return colorFor(QString::fromStdString(value.get_ref<const std::string &>()));
    return colorFor(asStr(value));
}

// Goes through the decimal text, so the number 42 and the text "42" share a colour.
QColor Q::colorFor(qint64 value) { return colorFor(QString::number(value)); }

// A QFont holds its size in pixels or in points and reports -1 for the other, which tells the
// branches apart. Pixels are rounded, 14 * 1.25 = 17.5 giving 18, and kept at 1 or more; points
// may stay fractional.
QFont scaledFont(QFont font, double factor) {
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace zelto
