// The sign-in kit finds the icon font the application loads and draws its
// provider glyphs from it.

#include "zelto/widgets/icon_font.h"

#include "orvane_login_kit/social_row.h"

#include <QFontDatabase>
#include <QRawFont>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

TEST(LoginKitGlyphsTest, TheKitsIconFamilyIsLoadedAndHoldsItsGlyphs) {
    ASSERT_TRUE(loadIconFonts());
    const QString family = QString::fromLatin1(orvane_login_kit::kIconFontFamily);
    EXPECT_TRUE(QFontDatabase::families().contains(family));
    QFont font(family);
    font.setPixelSize(22);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), family);
    for (const char32_t cp : {orvane_login_kit::kAppleGlyph, orvane_login_kit::kFacebookGlyph})
        EXPECT_TRUE(raw.supportsCharacter(uint(cp))) << std::hex << uint(cp);
}

} // namespace
} // namespace zelto::test
