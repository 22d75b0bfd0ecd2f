/*
 * Checks that iconForFa turns Font Awesome style class names into glyphs of the lucide icon font,
 * and that the glyphs it picks exist in that font. The first test fixes the mapping by code point
 * and needs no font; the second loads the fonts and asks their metrics.
 */
#include "zelto/widgets/icon_names.h"

#include "zelto/widgets/icon_font.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace zelto {
namespace {

TEST(IconNames, TheFirstKeyFoundDecidesInTableOrder) {
    struct Case {
        const char *name;
        char32_t glyph;
    };
    // A name can contain several keys, and the earlier one in the table wins: fa-phone-megaphone
    // gives the phone glyph 57651, not the megaphone's 57909. Case makes no difference, and an
    // empty or unmatched name gives 58447.
    const Case cases[] = {
        {"fa-comments", 57622},          {"FA-COMMENTS", 57622},         {"fas fa-user-tie", 57500},
        {"fa-address-book", 57500},      {"fa-user-check", 57759},       {"fa-users", 58478},
        {"fa-calendar-check", 57443},    {"fa-check-square", 57894},     {"fa-file-invoice-dollar", 57548},
        {"fa-file-alt", 57927},          {"fa-map-marker", 58685},       {"fa-sitemap", 58685},
        {"fa-megaphone", 57909},         {"fa-phone", 57651},            {"fa-phone-megaphone", 57651},
        {"fa-tachometer-alt", 58018},    {"fa-home", 57589},             {"fa-house", 57589},
        {"fa-robot", 57787},             {"fa-handshake", 58816},        {"fa-book", 58774},
        {"fa-industry", 58015},          {"fa-truck", 57748},            {"fa-envelope", 57615},
        {"fa-clock", 57479},             {"fa-bell", 57433},             {"fa-gear", 57684},
        {"fa-globe", 57576},             {"fa-building", 58000},         {"fa-bag-shopping", 57691},
        {"fa-ticket", 57478},            {"fa-bug", 57747},              {"", 58447},
        {"fa-question", 58447},
    };
    for (const Case &c : cases) EXPECT_EQ(iconForFa(QString::fromLatin1(c.name)), c.glyph) << c.name;
}

TEST(IconNames, EveryGlyphIsInTheLoadedFont) {
    // The fonts must be registered before lucideFont is measured, or another font could be
    // measured in its place.
    loadIconFonts();
    const QFontMetrics fm(lucideFont(20));
    for (const char *name : {"comment", "users", "vcard", "user", "phone", "shopping-bag", "calendar", "task", "bug",
                             "yen", "list", "handshake", "book", "robot", "building", "cog", "globe", "map", "home",
                             "chart", "folder", "factory", "truck", "bullhorn", "mail", "clock", "bell", "unknown"}) {
        const char32_t glyph = iconForFa(QString::fromLatin1(name));
        EXPECT_TRUE(fm.inFontUcs4(glyph)) << name;
    }
}

} // namespace
} // namespace zelto
