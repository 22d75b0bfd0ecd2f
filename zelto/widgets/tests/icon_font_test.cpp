#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The glyph indexes a text is drawn with in `font` (index 0 is the font's "missing" box).
QList<quint32> glyphsOf(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> out;
    for (const QGlyphRun &run : layout.glyphRuns()) out << run.glyphIndexes();
    return out;
}

TEST(IconFontTest, TheFontsLoadAndDrawEveryGlyphTheViewsUse) {
    ASSERT_TRUE(loadIconFonts());
    const QRawFont lucide = QRawFont::fromFont(lucideFont(24));
    ASSERT_TRUE(lucide.isValid());
    EXPECT_EQ(lucide.familyName(), QStringLiteral("lucide"));
    for (const char32_t cp : lucide::kAll) EXPECT_TRUE(lucide.supportsCharacter(uint(cp))) << std::hex << uint(cp);

    // Material glyphs are names drawn as one ligature.
    for (const bool rounded : {false, true})
        for (const char *name : {"my_location", "mail"}) {
            const QList<quint32> glyphs = glyphsOf(QString::fromLatin1(name), materialFont(24, rounded));
            ASSERT_EQ(glyphs.size(), 1) << name << rounded;
            EXPECT_NE(glyphs.first(), 0u) << name << rounded;
        }
}

// The interface's own languages draw without missing boxes, Japanese and Chinese included.
TEST(IconFontTest, TheInterfaceFontCoversEveryLanguage) {
    for (const char *text : {"Entrar · Sign in", "ログインしてください", "登录 · 此消息已被删除", "Đăng nhập · Tin nhắn",
                             "Mag-sign in", "Iniciar sesión"}) {
        const QList<quint32> glyphs = glyphsOf(QString::fromUtf8(text), QApplication::font());
        ASSERT_FALSE(glyphs.isEmpty()) << text;
        EXPECT_FALSE(glyphs.contains(0u)) << text;
    }
}

} // namespace
} // namespace zelto::test
