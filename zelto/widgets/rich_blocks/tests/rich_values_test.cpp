/*
 * Pins down the small conversions behind rich blocks: JSON values to numbers, maps and texts,
 * numbers to display text, file names from addresses, estimated progress, the choice of palette,
 * and whether a payload can be shown as rich at all. Tables of input and expected output drive
 * much of it, and the functions are called directly, without laying out a block. The palette test
 * alone creates a widget, and the last test takes its payloads from a JSON fixture file.
 */
#include "zelto/widgets/rich_blocks/rich_values.h"

#include "zelto/core/format.h"
#include "zelto/core/rich_renderable.h"

#include "testing/build_paths.h"

#include <QFile>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace zelto::rich::test {
namespace {

// ASSERT_TRUE works only in functions returning void, so a failed open is recorded here and the
// reading goes on.
Json fixtures() {
    QFile f(testing_support::fixturePath(QStringLiteral("rich_payloads.json")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Json::parse(f.readAll().toStdString());
}

TEST(RichValues, RnumReadsNumbersAndNumericTextsOnly) {
    // The whole text must be a plain decimal number, with spaces around it allowed. Grouping
    // commas, units and hex are refused rather than read in part, so "12%" is not 12. 1e999 is too
    // large for a double and is refused like the infinities, and true does not count as 1.
    const std::pair<Json, std::optional<double>> cases[] = {
        {Json(), std::nullopt},
        {3, 3.0},
        {-2.5, -2.5},
        {" 12.5 ", 12.5},
        {"1e3", 1000.0},
        {"-.5", -0.5},
        {"+7.", 7.0},
        {"1,234", std::nullopt},
        {"12%", std::nullopt},
        {"$5", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {true, std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &[in, want] : cases) {
        SCOPED_TRACE(in.dump());
        EXPECT_EQ(rnum(in), want);
    }
}

TEST(RichValues, RmapCopiesAndRstrSpellsAsJson) {
    // Changing the copy must leave the payload as it was. A value that is not a map gives an empty
    // object, so a caller can look up keys without checking the type first.
    Json payload = {{"m", {{"a", 1}}}};
    Json copy = rmap(payload["m"]);
    copy["a"] = 2;
    EXPECT_EQ(payload["m"]["a"], 1);
    EXPECT_EQ(rmap(Json::array({1, 2})), Json::object());
    EXPECT_EQ(rmap("x"), Json::object());

    // Null becomes an empty text while the text "null" stays. A floating 3.0 keeps its ".0", an
    // integer 7 has none, and spaces are not trimmed.
    const std::pair<Json, const char *> texts[] = {
        {Json(), ""}, {"null", "null"}, {7, "7"}, {2.5, "2.5"}, {3.0, "3.0"}, {1e21, "1e+21"},
        {false, "false"}, {true, "true"}, {" a ", " a "}, {-0.1, "-0.1"},
    };
    for (const auto &[in, want] : texts) {
        SCOPED_TRACE(in.dump());
        EXPECT_EQ(rstr(in), QString::fromUtf8(want));
    }
}

TEST(RichValues, NumberFormatsRoundHalvesAwayFromZero) {
    // Two decimals at most, without trailing zeros. Rounding comes before grouping, so 999.999
    // carries over to 1,000, and -0.004 rounds to zero and loses its sign.
    const std::pair<double, const char *> full[] = {
        {1234.5, "1,234.5"}, {1e6, "1,000,000"}, {0.126, "0.13"}, {-42, "-42"}, {0, "0"}, {0.005, "0.01"},
        {-0.005, "-0.01"}, {-0.004, "0"}, {999.999, "1,000"}, {12.10, "12.1"}, {123456789.125, "123,456,789.13"},
    };
    for (const auto &[in, want] : full) {
        SCOPED_TRACE(in);
        EXPECT_EQ(fullNumber(in), QString::fromLatin1(want));
    }
    // the largest numbers in full, grouped, without hundredths
    for (const double huge : {1e308, -1e308}) {
        SCOPED_TRACE(huge);
        const QString text = fullNumber(huge);
        EXPECT_TRUE(text.startsWith(QLatin1String(huge < 0 ? "-100,000,000,000,000,001,097," : "100,000,000,000,000,001,097,")));
        EXPECT_FALSE(text.contains(u'.'));
        // 1e308 has 309 digits, which take 102 commas, and the negative one adds its sign.
        EXPECT_EQ(text.size(), 309 + 102 + (huge < 0 ? 1 : 0));
    }
    // Shortening starts at 10,000 and keeps one decimal, dropped when it is zero. The unit is
    // picked before rounding: 999999 is still in thousands, 999.999 rounds to 1000, and the result
    // is 1000k, not 1M. B is the largest unit, so 1e15 becomes 1000000B.
    const std::pair<double, const char *> compact[] = {
        {950, "950"},          {9999, "9,999"},       {10000, "10k"},   {12345, "12.3k"}, {150000, "150k"},
        {1250000, "1.3M"},     {2000000000, "2B"},    {-12345, "-12.3k"}, {999999, "1000k"}, {10050, "10.1k"},
        {99950, "100k"},       {-950.5, "-950.5"},    {1e15, "1000000B"},
    };
    for (const auto &[in, want] : compact) {
        SCOPED_TRACE(in);
        EXPECT_EQ(compactNumber(in), QString::fromLatin1(want));
    }
}

TEST(RichValues, UnitsTimesSizesNamesAndEstimates) {
    const std::pair<const char *, const char *> units[] = {
        {"", "12"}, {"%", "12%"}, {"€", "€12"}, {"$", "$12"}, {"¥", "¥12"}, {"pcs", "12 pcs"}, {"件", "12 件"},
    };
    for (const auto &[unit, want] : units) EXPECT_EQ(withUnit(QStringLiteral("12"), QString::fromUtf8(unit)), QString::fromUtf8(want));
    // The currency sign goes before the finished number text, minus included.
    EXPECT_EQ(withUnit(QStringLiteral("-5"), QStringLiteral("$")), QStringLiteral("$-5"));

    EXPECT_EQ(hms(QDateTime(QDate(2026, 1, 2), QTime(7, 5, 9))), QStringLiteral("07:05:09"));
    EXPECT_EQ(bytesLabel(0), QString());
    EXPECT_EQ(bytesLabel(-3), QString());
    EXPECT_EQ(bytesLabel(512), formatBytes(512));

    // The last part of the path is decoded, with query and fragment left out and a closing slash
    // ignored. A broken escape, or bytes that are not UTF-8 such as %FF%FE, leaves the name as
    // written. With no path part, or an address that cannot be parsed, the default name is used.
    const std::pair<const char *, const char *> names[] = {
        {"https://x.test/files/Q1%20report.pdf?sig=1#top", "Q1 report.pdf"},
        {"https://x.test/%E5%A3%B2%E4%B8%8A.xlsx", "売上.xlsx"},
        {"/a/b/", "b"},
        {"https://x.test", "arquivo"},
        {"https://x.test/?q=1", "arquivo"},
        {"https://x.test/bad%zzname", "bad%zzname"},
        {"https://x.test/%FF%FE", "%FF%FE"},
        {"http://[::1", "arquivo"},
    };
    for (const auto &[in, want] : names) {
        SCOPED_TRACE(in);
        EXPECT_EQ(nameFromUrl(QString::fromUtf8(in)), QString::fromUtf8(want));
    }
    EXPECT_EQ(nameFromUrl(QStringLiteral("https://x.test/"), QStringLiteral("image.png")), QStringLiteral("image.png"));

    // 30 of 60 seconds have passed, which gives 50. Running over stops at 95, a clock behind the
    // start gives 0, and so does a missing duration or start.
    EXPECT_DOUBLE_EQ(etaProgress(60, 1030, 1000), 50);
    EXPECT_DOUBLE_EQ(etaProgress(60, 1100, 1000), 95);
    EXPECT_DOUBLE_EQ(etaProgress(60, 990, 1000), 0);
    EXPECT_DOUBLE_EQ(etaProgress(0, 1030, 1000), 0);
    EXPECT_DOUBLE_EQ(etaProgress(60, 1030, 0), 0);
}

TEST(RichValues, PalettesFollowTheTheme) {
    EXPECT_FALSE(RichPalette::light().isDark);
    EXPECT_TRUE(RichPalette::dark().isDark);
    EXPECT_EQ(RichPalette::light().accent, QColor(0x2A78D6));
    EXPECT_EQ(RichPalette::dark().warning, QColor(0xFAB219));
    QWidget w;
    QPalette dark = w.palette();
    dark.setColor(QPalette::Window, QColor(0x202020));
    w.setPalette(dark);
    EXPECT_TRUE(RichPalette::of(&w).isDark);
    QPalette light = w.palette();
    light.setColor(QPalette::Window, QColor(0xF0F0F0));
    w.setPalette(light);
    EXPECT_FALSE(RichPalette::of(&w).isDark);
}

// The version is read as a number and rounded half away from zero; unreadable counts as 1.
TEST(RichValues, RenderableByVersionAndBlocks) {
    // Payloads are grouped in the file by the answer they must get, so a new case can be added
    // there without touching this code.
    const Json f = fixtures();
    for (const Json &p : f["rich"]) {
        SCOPED_TRACE(p.dump());
        EXPECT_TRUE(richRenderable(p));
    }
    for (const Json &p : f["not rich"]) {
        SCOPED_TRACE(p.dump());
        EXPECT_FALSE(richRenderable(p));
    }
    EXPECT_TRUE(richRenderable(f["huge numbers"]["payload"]));
}

} // namespace
} // namespace zelto::rich::test
