// The work pages' hints and blocks: colours, key-figure tones and icons by
// table, the label tables (server label first, unknown keys unchanged, the
// extra languages through their lookup), and what the chip and the cell show.

#include "zelto/screens/ziziza/gy_blocks.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace zelto {
namespace {

// Checks the helpers that turn server hints into colours, glyphs and labels, and the chip, cell
// and pill widgets. The helper tests walk tables of input and expected result, while the widget
// tests build a widget without showing it and look up its children by object name. The language
// and the extra lookup outlive a single test, so the fixture saves the language first, then drops
// the lookup and puts the language back; otherwise one test's choice would leak into the next.
class GyBlocksTest : public ::testing::Test {
protected:
    void SetUp() override { language = AppLang::current(); }
    void TearDown() override {
        setExtraLookup(nullptr);
        AppLang::code().set(language);
    }
    QString language;
};

TEST_F(GyBlocksTest, ColoursFromHexHintsElseTheFallback) {
    const QColor slate(0x64, 0x74, 0x8B);
    const QColor blue(0x25, 0x63, 0xEB);
    // Six hex digits pass with or without the hash, in either case and with spaces around them.
    // Eight digits carry the alpha first, so #802563EB is the same blue at alpha 0x80. A colour
    // name, five digits, a doubled hash and null all end in the fallback.
    const std::pair<Json, QColor> cases[] = {
        {Json("#2563EB"), blue}, {Json("2563eb"), blue}, {Json("  #2563EB "), blue},
        {Json("#802563EB"), QColor(0x25, 0x63, 0xEB, 0x80)},
        {Json("blue"), slate},   {Json("#25632"), slate}, {Json(""), slate}, {Json(), slate}, {Json("##2563EB"), slate},
    };
    for (const auto &[hint, colour] : cases) EXPECT_EQ(gyColor(hint).rgba(), colour.rgba()) << hint.dump();
    EXPECT_EQ(gyColor(Json("nope"), Qt::red), QColor(Qt::red));

    // Tones match by exact spelling: "red" gives DC2626, while "Red" gets the same slate 475569 as
    // an unlisted tone. This fallback differs from the 64748B of gyColor.
    const std::pair<const char *, QRgb> tones[] = {{"indigo", 0xFF4F46E5}, {"blue", 0xFF2563EB}, {"violet", 0xFF7C3AED},
                                                   {"red", 0xFFDC2626},    {"green", 0xFF16A34A}, {"Red", 0xFF475569},
                                                   {"", 0xFF475569},       {"amber", 0xFF475569}};
    for (const auto &[tone, rgb] : tones) EXPECT_EQ(gyKpiColor(QLatin1String(tone)).rgba(), rgb) << tone;
}

TEST_F(GyBlocksTest, IconsByTheFirstFragmentFound) {
    const char32_t package = gyFaIcon(QStringLiteral("fa-box")), truck = gyFaIcon(QStringLiteral("fa-truck"));
    const char32_t invoice = gyFaIcon(QStringLiteral("fa-dollar-sign")), file = gyFaIcon(QStringLiteral("fa-file"));
    const char32_t pen = gyFaIcon(QStringLiteral("fa-pen")), fallback = gyFaIcon(QString());
    // If these glyphs were equal, the cases below could not tell which fragment had won.
    EXPECT_NE(package, truck);
    EXPECT_NE(invoice, file);
    // A name can hold several fragments, so the order of the search decides: fa-truck-ramp-box
    // holds both "truck" and "box" and gives the package. Fragments match inside words too, which
    // is why fa-folder-open, through the "pen" in "open", gives the pen.
    const std::pair<const char *, char32_t> cases[] = {
        {"fa-solid fa-truck-ramp-box", package}, {"fa-file-invoice-dollar", invoice}, {"fa-user-pen", pen},
        {"fa-folder-open", pen},                 {"FA-TRUCK-RAMP-BOX", package},      {"fa-user-check", gyFaIcon(QStringLiteral("user-check"))},
        {"fa-circle-check", gyFaIcon(QStringLiteral("circle-check"))}, {"fa-paper-plane", gyFaIcon(QStringLiteral("paper-plane"))},
        {"fa-rocket", fallback},
    };
    for (const auto &[name, glyph] : cases) EXPECT_EQ(gyFaIcon(QLatin1String(name)), glyph) << name;
    EXPECT_NE(gyFaIcon(QStringLiteral("fa-user-check")), pen);
    EXPECT_NE(gyFaIcon(QStringLiteral("fa-inbox")), fallback);
}

TEST_F(GyBlocksTest, LabelsServerFirstThenTheTablesThenTheKey) {
    const struct {
        const char *lang;
        QString (*label)(const QString &);
        const char *key;
        const char *text;
    } cases[] = {
        {"en", gyFieldLabel, "order_no", "Case no."},  {"ja", gyFieldLabel, "order_no", "案件番号"},
        {"pt", gyTabLabel, "delivbill", "Entrega / Faturamento"}, {"en", gySectionLabel, "people", "People"},
        {"ja", gyTabLabel, "no_such_tab", "no_such_tab"}, {"pt", gyFieldLabel, "Order_No", "Order_No"},
    };
    // Keys are case-sensitive: Order_No is not order_no, so it comes back unchanged instead of as
    // a label.
    for (const auto &c : cases) {
        AppLang::code().set(QLatin1String(c.lang));
        EXPECT_EQ(c.label(QLatin1String(c.key)), QString::fromUtf8(c.text)) << c.lang << c.key;
    }
    AppLang::code().set(QStringLiteral("tl"));
    // The lookup receives the English text, not the key, and returns it unchanged when it has no
    // translation. So "board" becomes "Board ng kaso", while "quote" stays "Quote info".
    setExtraLookup([](const QString &en) { return en == u"Case board" ? QStringLiteral("Board ng kaso") : en; });
    EXPECT_EQ(gyTabLabel(QStringLiteral("board")), "Board ng kaso");
    EXPECT_EQ(gyTabLabel(QStringLiteral("quote")), "Quote info");

    AppLang::code().set(QStringLiteral("en"));
    // One map holds a usable label, a blank one, a null and a number: blank and null fall through
    // to the table, and 5 is shown as text.
    const Json labels{{"board", "Painel"}, {"quote", "  "}, {"basic", nullptr}, {"spec", 5}};
    EXPECT_EQ(gyTabLabel(QStringLiteral("board"), labels), "Painel");
    EXPECT_EQ(gyTabLabel(QStringLiteral("quote"), labels), "Quote info");  // a blank label is none
    EXPECT_EQ(gyTabLabel(QStringLiteral("basic"), labels), "Basic info");
    EXPECT_EQ(gyTabLabel(QStringLiteral("spec"), labels), "5");
    // Labels that are not a map are ignored rather than failing.
    EXPECT_EQ(gyFieldLabel(QStringLiteral("wo"), Json("not a map")), "Work order");
    EXPECT_EQ(gySectionLabel(QStringLiteral("x"), labels), "x");
}

TEST_F(GyBlocksTest, AChipShowsItsCountOnlyWhenGivenAndTapsWithoutKeepingState) {
    int taps = 0;
    // A count of 0 is still a given count and shows "0"; only nullopt leaves the count label out.
    GyChip zero({QStringLiteral("To do"), 0, std::nullopt, std::nullopt, false, [&] { ++taps; }});
    ASSERT_NE(zero.findChild<QLabel *>(QStringLiteral("gy-chip-count")), nullptr);
    EXPECT_EQ(zero.findChild<QLabel *>(QStringLiteral("gy-chip-count"))->text(), "0");
    EXPECT_EQ(zero.findChild<QWidget *>(QStringLiteral("gy-chip-dot")), nullptr);
    EXPECT_EQ(zero.background(), QColor(Qt::white));
    EXPECT_EQ(zero.border(), QColor(0xE2, 0xE8, 0xF0));
    EXPECT_EQ(zero.labelColor(), QColor(0x47, 0x55, 0x69));

    GyChip plain({QStringLiteral("Mech"), std::nullopt, QColor(0x7C, 0x3A, 0xED), std::nullopt, true, {}});
    EXPECT_EQ(plain.findChild<QLabel *>(QStringLiteral("gy-chip-count")), nullptr);
    EXPECT_NE(plain.findChild<QWidget *>(QStringLiteral("gy-chip-dot")), nullptr);
    EXPECT_EQ(plain.labelColor(), QColor(0x7C, 0x3A, 0xED));
    // Per channel, 255 - 0.1 * (255 - accent): 7C (124) gives 241.9, rounded to F2.
    EXPECT_EQ(plain.background(), QColor(0xF2, 0xEB, 0xFD));  // 10 % of the accent over white
    EXPECT_NEAR(plain.border().alphaF(), 0.55, 0.01);

    // Without a colour of its own, the chip falls back to the accent 0A58CA.
    GyChip selected({QStringLiteral("All"), 3, std::nullopt, gyFaIcon(QStringLiteral("fa-layer-group")), true, {}});
    EXPECT_EQ(selected.accent(), QColor(0x0A, 0x58, 0xCA));
    EXPECT_NE(selected.findChild<QLabel *>(QStringLiteral("gy-chip-icon")), nullptr);
    EXPECT_EQ(selected.findChild<QWidget *>(QStringLiteral("gy-chip-dot")), nullptr);

    zero.resize(zero.sizeHint());
    // The event is a release, sent with no press before it: the release alone counts as the tap.
    // sendEvent delivers it at once, so the counter can be read on the next line.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&zero, &press);
    EXPECT_EQ(taps, 1);
    // The tap only runs the callback; the selection stays as the chip was built.
    EXPECT_FALSE(zero.selected());
}

TEST_F(GyBlocksTest, ACellWithoutMainTextShowsALightDash) {
    GyCell2 empty{QString(), QString()};
    auto *main = empty.findChild<QLabel *>(QStringLiteral("gy-cell-main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->text(), "—");
    // The colour is looked for as #AARRGGBB text in the style sheet, so another notation for the
    // same colour would fail here.
    EXPECT_TRUE(main->styleSheet().contains(QColor(0xCB, 0xD5, 0xE1).name(QColor::HexArgb)));
    EXPECT_EQ(empty.findChild<QLabel *>(QStringLiteral("gy-cell-secondary")), nullptr);

    GyCell2 full(QStringLiteral("Kato"), QStringLiteral("K-01"));
    EXPECT_EQ(full.findChild<QLabel *>(QStringLiteral("gy-cell-main"))->text(), "Kato");
    EXPECT_TRUE(full.findChild<QLabel *>(QStringLiteral("gy-cell-main"))->styleSheet().contains(QColor(0x33, 0x41, 0x55).name(QColor::HexArgb)));
    EXPECT_EQ(full.findChild<QLabel *>(QStringLiteral("gy-cell-secondary"))->text(), "K-01");

    GyPill pill(QStringLiteral("Done"), QColor(0x16, 0xA3, 0x4A));
    // Per channel, 255 - 0.12 * (255 - colour): 16 (22) gives 227.04, so E3.
    EXPECT_EQ(pill.background(), QColor(0xE3, 0xF4, 0xE9));  // 12 % over white
}

} // namespace
} // namespace zelto
