#include "zelto/core/theme.h"
#include "zelto/core/tests/themed_app.h"

#include "testing/button_ink.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace zelto {
namespace {

QRgb rgba(const QColor &c) { return c.rgba(); }

TEST(QColoursTest, ToneReadsHexTexts) {
    const QColor fallback(0x12, 0x34, 0x56);
    struct Case {
        const char *text;
        QRgb expected;  // 0: the fallback
    };
    const std::vector<Case> cases = {
        {"#0d6efd", 0xFF0D6EFD},   {"0D6EFD", 0xFF0D6EFD},   {"80FF0000", 0x80FF0000}, {"#80ff0000", 0x80FF0000},
        {"  #0d6efd \n", 0xFF0D6EFD}, {"0d#6efd", 0xFF0D6EFD}, {"#12345", 0},          {"red", 0},
        {"", 0},                   {"#", 0},                 {"0d6efg", 0},            {"+12345", 0},
        {"##0d6efd", 0},           {"0d6efd0", 0},           {"ffffffffff", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QColor got = Q::tone(QString::fromUtf8(c.text), fallback);
        EXPECT_EQ(rgba(got), c.expected ? c.expected : rgba(fallback));
    }
    EXPECT_EQ(Q::tone(Json(), fallback), fallback);
    EXPECT_EQ(rgba(Q::tone(Json("#0d6efd"), fallback)), 0xFF0D6EFDu);
    EXPECT_EQ(rgba(Q::tone(Json(112233), fallback)), 0xFF112233u);  // a number by its text
    EXPECT_EQ(Q::tone(Json::object(), fallback), fallback);
}

TEST(QColoursTest, ColorForHashesTheTextForm) {
    struct Case {
        QString text;
        int index;
    };
    // h = h * 31 + unit (mod 2^32), index h mod 10.
    const std::vector<Case> cases = {
        {QString(), 0},
        {QStringLiteral("a"), 7},                  // 97
        {QStringLiteral("ab"), (97 * 31 + 98) % 10},
        {QStringLiteral("42"), (52 * 31 + 50) % 10},
        {QStringLiteral("田中"), static_cast<int>((0x7530u * 31u + 0x4E2Du) % 10u)},
        {QStringLiteral("😀"), static_cast<int>((0xD83Du * 31u + 0xDE00u) % 10u)},  // two UTF-16 units
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(rgba(Q::colorFor(c.text)), Q::kAvatarPalette[c.index]);
    }
    EXPECT_EQ(rgba(Q::colorFor(QString())), 0xFFF43F5Eu);
    EXPECT_EQ(rgba(Q::colorFor(QStringLiteral("a"))), 0xFF8B5CF6u);
    EXPECT_EQ(Q::colorFor(Json(42)), Q::colorFor(QStringLiteral("42")));
    EXPECT_EQ(Q::colorFor(qint64(42)), Q::colorFor(QStringLiteral("42")));
    EXPECT_EQ(Q::colorFor(Json("Aiko")), Q::colorFor(QStringLiteral("Aiko")));
    EXPECT_EQ(Q::colorFor(Json()), Q::colorFor(QStringLiteral("null")));
}

TEST(QColoursTest, ColorForWrapsAtThirtyTwoBits) {
    // 7 units push h past 2^32; a 64-bit or signed hash picks another entry.
    const QString text = QStringLiteral("zzzzzzzz");
    quint64 wide = 0;
    quint32 h = 0;
    for (QChar ch : text) {
        wide = wide * 31 + ch.unicode();
        h = h * 31u + ch.unicode();
    }
    ASSERT_NE(wide % 10, h % 10u);
    EXPECT_EQ(rgba(Q::colorFor(text)), Q::kAvatarPalette[h % 10u]);
}

TEST(QColoursTest, PhaseColours) {
    const std::vector<std::pair<const char *, QRgb>> cases = {
        {"thinking", 0xFF7C3AED},  {"searching", 0xFF0891B2}, {"analyzing", 0xFF0891B2},
        {"downloading", 0xFF0891B2}, {"comparing", 0xFF0891B2}, {"recording", 0xFF059669},
        {"drawing", 0xFF9333EA},   {"writing", 0xFF9333EA},   {"image", 0xFF9333EA},
        {"dxf", 0xFF9333EA},       {"model3d", 0xFF9333EA},   {"Thinking", 0xFF0D6EFD},
        {"", 0xFF0D6EFD},          {"typing", 0xFF0D6EFD},
    };
    for (const auto &[phase, colour] : cases) {
        SCOPED_TRACE(phase);
        EXPECT_EQ(rgba(Q::phaseColor(QString::fromLatin1(phase))), colour);
    }
}

TEST(ThemeTest, PaletteAndFontOfTheLightTheme) {
    const Theme t = buildTheme(QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK JP")});
    EXPECT_EQ(t.fontFamilies, (QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK JP")}));
    EXPECT_EQ(t.font.families(), t.fontFamilies);
    EXPECT_EQ(t.font.pixelSize(), 14);
    EXPECT_EQ(rgba(t.palette.color(QPalette::Window)), 0xFFFFFFFFu);
    EXPECT_EQ(rgba(t.palette.color(QPalette::WindowText)), ThemeColors::ink);
    EXPECT_EQ(rgba(t.palette.color(QPalette::Text)), ThemeColors::ink);
    EXPECT_EQ(rgba(t.palette.color(QPalette::Highlight)), ThemeColors::primary);
    EXPECT_EQ(rgba(t.palette.color(QPalette::PlaceholderText)), ThemeColors::hint);
    EXPECT_EQ(rgba(t.palette.color(QPalette::Link)), ThemeColors::link);
    EXPECT_TRUE(buildTheme().fontFamilies.isEmpty());
}

// The generated sheet reaches the widgets: variants by property, weights and sizes.
TEST(ThemeTest, StyleSheetStylesButtonsAndFields) {
    QWidget root;
    root.setStyleSheet(buildTheme().styleSheet);
    auto *filled = new QPushButton(QStringLiteral("OK"), &root);
    auto *outlined = new QPushButton(QStringLiteral("Cancel"), &root);
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto *chip = new QPushButton(QStringLiteral("Todos"), &root);
    chip->setProperty("variant", QStringLiteral("chip"));
    auto *field = new QLineEdit(&root);
    root.show();
    for (QWidget *w : std::initializer_list<QWidget *>{filled, outlined, chip, field}) w->ensurePolished();

    EXPECT_EQ(rgba(filled->palette().color(QPalette::ButtonText)), 0xFFFFFFFFu);
    EXPECT_EQ(filled->font().weight(), QFont::DemiBold);
    EXPECT_EQ(filled->font().pixelSize(), 14);
    EXPECT_EQ(rgba(outlined->palette().color(QPalette::ButtonText)), ThemeColors::inkSoft);
    EXPECT_EQ(outlined->font().weight(), QFont::Medium);
    EXPECT_EQ(chip->font().pixelSize(), 12);
    EXPECT_EQ(field->font().pixelSize(), 14);
}

// A combo box under the theme is one rounded field: its drop-down part has no
// frame of its own (the widget style's dark edge), and it still shows its arrow.
TEST(ThemeTest, AComboBoxHasNoFramedDropDown) {
    test::ThemedApp themed;
    QWidget root;
    root.resize(260, 80);
    auto *combo = new QComboBox(&root);
    combo->addItems({QStringLiteral("Stage: All"), QStringLiteral("Requested")});
    combo->setGeometry(10, 10, 220, 44);
    combo->setFocusPolicy(Qt::NoFocus);  // the focus ring is not what is looked for
    root.show();
    testing_support::pumpEvents();
    const QImage image = combo->grab().toImage();
    int dark = 0, arrow = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = image.width() - 40; x < image.width() - 2; ++x) {
            const int g = qGray(image.pixel(x, y));
            dark += g < 170;
            arrow += g < 200;
        }
    EXPECT_LT(dark, 25) << "a frame around the drop-down part";  // the arrow alone is about 12
    EXPECT_GT(arrow, 6) << "the arrow";
}

// A flat text button with a sheet of its own (colour and padding only) stands
// on the page: the theme's filled face would put blue words on blue.
TEST(ThemeTest, AFlatButtonHasNoFilledFace) {
    test::ThemedApp themed;
    QWidget root;
    root.resize(200, 60);
    auto *flat = new QPushButton(QStringLiteral("Clear"), &root);
    flat->setFlat(true);
    flat->setStyleSheet(QStringLiteral("QPushButton{color:#0A58CA;border:none;padding:4px 8px;}"));
    flat->setGeometry(10, 10, 120, 36);
    auto *filled = new QPushButton(QStringLiteral("OK"), &root);
    filled->setGeometry(10, 10, 1, 1);
    root.show();
    testing_support::pumpEvents();
    const QImage image = root.grab().toImage();
    EXPECT_EQ(image.pixel(13, 13), image.pixel(150, 50)) << "the corner of the flat button is the page";
    filled->resize(120, 36);
    testing_support::pumpEvents();
    EXPECT_LT(qGray(filled->grab().toImage().pixel(20, 18)), 160) << "a plain button keeps its face";
    // Without a colour of its own, a flat button's words are the page's ink, not the face's white.
    auto *heading = new QPushButton(QStringLiteral("Android"), &root);
    heading->setFlat(true);
    heading->setStyleSheet(QStringLiteral("text-align: left; border: none;"));
    heading->ensurePolished();
    EXPECT_EQ(rgba(heading->palette().color(QPalette::ButtonText)), ThemeColors::ink);
}

// A scroll bar shows where the page stands: its thumb, darker than its
// track, at the top while the page is at its top and at the bottom at its end.
// The widget style's own thumb took the theme's white button colour and
// vanished on its grey track, so only the uncovered track stood out, at the
// other end.
TEST(ThemeTest, AScrollBarsThumbStandsWhereThePageIs) {
    test::ThemedApp themed;
    QScrollArea area;
    area.resize(240, 300);
    auto *page = new QWidget;
    page->setFixedSize(200, 900);
    area.setWidget(page);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.show();
    testing_support::pumpEvents();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->width(), 14) << "the style's own thickness: the pages keep their width";
    // The rows of the bar whose middle is clearly darker than its lightest row.
    const auto thumbRows = [bar] {
        const QImage drawn = testing_support::drawnOnWhite(bar);
        std::vector<int> gray;
        for (int y = 0; y < drawn.height(); ++y) gray.push_back(qGray(drawn.pixel(drawn.width() / 2, y)));
        const int lightest = *std::max_element(gray.begin(), gray.end());
        std::pair<int, int> rows{-1, -1};
        for (int y = 0; y < int(gray.size()); ++y)
            if (gray[y] < lightest - 20) {
                if (rows.first < 0) rows.first = y;
                rows.second = y;
            }
        return rows;
    };
    const auto atTop = thumbRows();
    ASSERT_GE(atTop.first, 0) << "a thumb that can be seen";
    EXPECT_LT(atTop.first, 10);
    EXPECT_LT(atTop.second, bar->height() / 2);
    bar->setValue(bar->maximum());
    testing_support::pumpEvents();
    const auto atEnd = thumbRows();
    EXPECT_GT(atEnd.first, bar->height() / 2);
    EXPECT_GT(atEnd.second, bar->height() - 10);
}

TEST(ThemeTest, FontRulesScaleEverySize) {
    const QString at1 = Theme::fontRules(1.0);
    EXPECT_TRUE(at1.contains(QStringLiteral("font-size: 15px")));
    EXPECT_TRUE(at1.contains(QStringLiteral("font-size: 12px")));
    const QString at13 = Theme::fontRules(1.3);
    EXPECT_TRUE(at13.contains(QStringLiteral("font-size: 20px")));  // 15 * 1.3 = 19.5, half away from zero
    EXPECT_TRUE(at13.contains(QStringLiteral("font-size: 18px")));  // 14 * 1.3 = 18.2
    EXPECT_TRUE(at13.contains(QStringLiteral("font-size: 16px")));  // 12 * 1.3 = 15.6
    EXPECT_FALSE(at13.contains(QStringLiteral("font-size: 14px")));
    EXPECT_TRUE(buildTheme().styleSheet.contains(at1));
}

} // namespace
} // namespace zelto

namespace zelto::test {
namespace {

// The theme's body text is sized in pixels, where pointSizeF() is -1: a
// larger heading must come out larger, never as a negative point size.
TEST(ThemeTest, ScaledFontKeepsTheUnitOfItsSize) {
    struct Case {
        int pixels;
        double points;
        double factor;
        int wantPixels;
        double wantPoints;
    };
    const Case cases[] = {
        {14, 0, 1.3, 18, -1},   // 18.2 rounds to 18
        {14, 0, 0.8, 11, -1},   // 11.2
        {10, 0, 0.01, 1, -1},   // never below one pixel
        {0, 10.0, 1.6, -1, 16.0},
    };
    for (const Case &c : cases) {
        QFont f;
        if (c.pixels > 0) f.setPixelSize(c.pixels);
        else f.setPointSizeF(c.points);
        const QFont scaled = scaledFont(f, c.factor);
        EXPECT_EQ(scaled.pixelSize(), c.wantPixels) << c.pixels << " px x " << c.factor;
        EXPECT_DOUBLE_EQ(scaled.pointSizeF(), c.wantPoints) << c.points << " pt x " << c.factor;
    }
}

} // namespace
} // namespace zelto::test
