/*
 * Checks three layers against expected values: the lookup from a language code to its entry, the
 * painted flags, and the list widget built on both. Flag tests paint into an image and compare
 * single pixels, with positions given in a 30 by 20 design space whatever the final size. List
 * tests put the widget in a shown host window, click its rows and read back names, checks, focus
 * and tint. The list reports a pick but leaves its selection alone, so a test that wants the
 * selection moved calls setSelected itself. The fade runs on an installed fake clock, which makes
 * its timing exact.
 */
#include "orvane_lang_picker/flags.h"
#include "orvane_lang_picker/languages.h"
#include "orvane_lang_picker/list.h"

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

namespace orvane_lang_picker {
namespace {

// An entry keeps the code exactly as it was passed, so " zh " finds the Chinese row with its
// spaces still in the code field. A code that resolves to nothing comes back in capitals as both
// name and label with an empty flag: "system" reads "SYSTEM". "ja-JP" is such a code although "ja"
// is known, while "pt-PT" and "en-GB" do resolve.
TEST(OrvaneLanguages, LooksCodesUpThroughAliasesThenTheFirstPart) {
    struct Case {
        const char *code, *name, *label, *flag;
    };
    const Case cases[] = {
        {"ja", "日本語", "JP", "jp"},           {"JA", "日本語", "JP", "jp"},         {"pt-BR", "Português", "PT", "br"},
        {"pt-PT", "Português", "PT", "br"},    {"en-GB", "English", "EN", "us"},    {"fil", "Tagalog", "TL", "ph"},
        {" zh ", "简体中文", "中文", "cn"},     {"vn", "Tiếng Việt", "VI", "vn"},    {"my", "မြန်မာ", "MY", "mm"},
        {"bn", "বাংলা", "BN", "bd"},           {"ja-JP", "JA-JP", "JA-JP", ""},     {"fil-PH", "FIL-PH", "FIL-PH", ""},
        {"system", "SYSTEM", "SYSTEM", ""},    {"", "", "", ""},
    };
    for (const Case &c : cases) {
        const OrvaneLanguage entry = orvaneLanguage(QString::fromUtf8(c.code));
        EXPECT_EQ(entry, (OrvaneLanguage{QString::fromUtf8(c.code), QString::fromUtf8(c.name), QString::fromUtf8(c.label),
                                         QString::fromLatin1(c.flag)}))
            << c.code;
    }
    // Repeated codes are kept, so the result has one entry per code passed in.
    EXPECT_EQ(orvaneLanguages({QStringLiteral("es"), QStringLiteral("es")}).size(), 2);
}

// Paints the flag at ten times the design size, so the design point (4.6, 10) is read at pixel
// (46, 100). The large scale keeps samples away from blended edges. The fill is needed because a
// new QImage holds uninitialised pixels, and the painter ends before the image is read.
QColor pixelOf(const QString &code, QPointF designPoint) {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintFlag(p, QRectF(0, 0, 300, 200), code);
    p.end();
    return image.pixelColor((designPoint * 10).toPoint());
}

TEST(OrvaneFlags, DrawTheirColoursAndAGlobeForUnknownCodes) {
    struct Case {
        const char *code;
        QPointF at;
        QRgb colour;
    };
    // Points are in design units. The thirteen stripes of "us" are 20/13, about 1.54, high, so y
    // 0.5 falls in the first, red one and y 2.3 in the second, white one. Unknown and empty codes
    // share a grey ground, with a darker line sampled at (15, 16).
    const Case cases[] = {
        {"jp", {15, 10}, 0xBC002D}, {"jp", {2, 2}, 0xFFFFFF},   {"JP", {15, 10}, 0xBC002D}, {"br", {15, 10}, 0x002776},
        {"br", {15, 4}, 0xFFDF00},  {"br", {1, 1}, 0x009B3A},   {"us", {1, 1}, 0x3C3B6E},   {"us", {20, 0.5}, 0xB22234},
        {"us", {20, 2.3}, 0xFFFFFF}, {"gb", {15, 10}, 0xC8102E}, {"gb", {2, 18}, 0xFFFFFF}, {"ph", {25, 5}, 0x0038A8},
        {"ph", {25, 15}, 0xCE1126}, {"ph", {4.6, 10}, 0xFCD116}, {"cn", {5, 5.2}, 0xFFDE00}, {"cn", {25, 15}, 0xDE2910},
        {"vn", {15, 10.4}, 0xFFFF00}, {"es", {15, 10}, 0xF1BF00}, {"es", {15, 2}, 0xAA151B}, {"mm", {2, 3}, 0xFECB00},
        {"mm", {2, 10}, 0x34B233},  {"mm", {2, 17}, 0xEA2839},  {"bd", {13.5, 10}, 0xF42A41}, {"bd", {28, 2}, 0x006A4E},
        {"xx", {2, 2}, 0xE5E7EB},   {"", {2, 2}, 0xE5E7EB},     {"xx", {15, 16}, 0x64748B},
    };
    // QColor::rgb() sets the alpha byte to 255, so it is masked off before comparing with a plain
    // six-digit colour.
    for (const Case &c : cases)
        EXPECT_EQ(pixelOf(QString::fromLatin1(c.code), c.at).rgb() & 0xFFFFFF, c.colour)
            << c.code << " at " << c.at.x() << "," << c.at.y();
    // The box is taller than the 3:2 design: 26 wide would give about 17 at that ratio, but the
    // height is 19.
    EXPECT_EQ(OrvaneFlag::heightFor(26), 19);
    EXPECT_EQ(OrvaneFlag::heightFor(22), 16);
}

// The widget at the widths the views use and one larger: its box, then a
// disc's centre and a stripe sampled in the scaled drawing.
TEST(OrvaneFlags, ScaleToTheirWidthInsideTheOutline) {
    struct Case {
        double width;
        QSize box;
    };
    for (const Case &c : {Case{22, {22, 16}}, Case{26, {26, 19}}, Case{60, {60, 43}}}) {
        SCOPED_TRACE(c.width);
        // Builds a fresh widget per sample. Its size is the box plus two pixels each way, one for
        // the outline on either side.
        const auto sample = [&](const char *code, QPointF design) {
            OrvaneFlag flag(QString::fromLatin1(code), c.width);
            EXPECT_EQ(flag.size(), c.box + QSize(2, 2));
            QImage image(flag.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            flag.render(&image);
            // The two axes scale apart because the box is not 3:2, and the leading 1 skips the
            // outline. For the 26 by 19 box, design point (15, 10) becomes (14, 10.5), which
            // rounds to pixel (14, 11).
            const QPointF at(1 + design.x() * c.box.width() / 30.0, 1 + design.y() * c.box.height() / 20.0);
            return image.pixelColor(at.toPoint()).rgb() & 0xFFFFFF;
        };
        EXPECT_EQ(sample("jp", {15, 10}), 0xBC002Du);
        EXPECT_EQ(sample("bd", {13.5, 10}), 0xF42A41u);
        EXPECT_EQ(sample("es", {15, 18}), 0xAA151Bu);
        EXPECT_EQ(sample("es", {15, 10}), 0xF1BF00u);
        EXPECT_EQ(sample("GB", {15, 10}), 0xC8102Eu);
        // A stripe is 19/13, about 1.5 pixels, high at width 26 but only about 1.2 at width 22, so
        // this thin detail is sampled from 26 up.
        if (c.width >= 26) EXPECT_EQ(sample("us", {20, 18.9}), 0xB22234u) << "the last red stripe";
    }
}

TEST(OrvaneLangList, OneRowPerCodeTheSelectedCheckedAndEveryTapPicks) {
    QStringList picked;
    QWidget host;
    // The options are given by position: current code, offered codes, pick action, replacement
    // names, flag size, autofocus. The empty code is a real choice here and takes its name from
    // the replacement table. The host window owns the list, so the test does not delete it.
    auto *list = new OrvaneLangList({QStringLiteral("ja"),
                                     {QStringLiteral("ja"), QStringLiteral("JA"), QString(), QStringLiteral("system"),
                                      QStringLiteral("pt")},
                                     [&](const QString &code) { picked << code; },
                                     {{QString(), QStringLiteral("Follow device")}},
                                     26,
                                     true},
                                    &host);
    host.show();
    // A widget reports focus only while its window is active, so the focus check below depends on
    // this call.
    QApplication::setActiveWindow(&host);
    const auto rows = list->rows();
    ASSERT_EQ(rows.size(), 5);
    QStringList names;
    QList<bool> selected;
    for (auto *row : rows) {
        names << row->name();
        selected << row->selected();
        EXPECT_GE(row->height(), 52);
        EXPECT_EQ(row->flag()->flagSize(), QSize(26, 19));
    }
    EXPECT_EQ(names, (QStringList{"日本語", "日本語", "Follow device", "SYSTEM", "Português"}));
    EXPECT_EQ(selected, (QList<bool>{true, false, false, false, false}));  // compared exactly
    // The flag has its own code, not the language's: "ja" draws "jp" and "pt" draws "br", while
    // the row's object name keeps the language code.
    EXPECT_EQ(rows[0]->flag()->code(), "jp");
    EXPECT_EQ(rows[2]->flag()->code(), "");
    EXPECT_EQ(rows[4]->flag()->code(), "br");
    EXPECT_EQ(rows[0]->objectName(), "lang-ja");
    EXPECT_TRUE(rows[0]->hasFocus());

    // The first click lands on the row that is already selected and is still reported, unlike in
    // the picker, whose action stays silent for the current language.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[4], Qt::LeftButton);
    EXPECT_EQ(picked, (QStringList{"ja", "pt"}));
    EXPECT_TRUE(rows[0]->selected()) << "the host decides what is selected";
    EXPECT_FALSE(rows[4]->selected());
}

TEST(OrvaneLangList, WithoutAutofocusNoRowTakesTheFocus) {
    QWidget host;
    auto *list = new OrvaneLangList({QStringLiteral("en"), {QStringLiteral("en")}, {}, {}, 26, false}, &host);
    host.show();
    EXPECT_FALSE(list->rows().front()->hasFocus());
    // Calling an empty std::function throws, so the row has to check for a missing action before
    // using it.
    QTest::mouseClick(list->rows().front(), Qt::LeftButton);  // no pick action: nothing happens
}

// Moving the selection changes the checks at once and the tint over 200 ms:
// the new row fades in while the old one fades out, and a tint is drawn in
// the primary colour at a tenth of its opacity once the change is done.
TEST(OrvaneLangList, AMovedSelectionTintsOverTwoHundredMilliseconds) {
    framework::FakeClock clock;
    // The fake clock is installed before the list exists, and the inner block destroys the widgets
    // before the clock is taken out again.
    framework::Clock::install(&clock);
    {
        QWidget host;
        auto *list = new OrvaneLangList({QStringLiteral("ja"), {QStringLiteral("ja"), QStringLiteral("pt")}, {}, {}, 26, false},
                                        &host);
        host.resize(300, 140);
        host.show();
        const auto rows = list->rows();
        ASSERT_EQ(rows.size(), 2);
        // The initial selection starts fully tinted; only a later change fades.
        EXPECT_EQ(rows[0]->tint(), 1.0);
        EXPECT_EQ(rows[1]->tint(), 0.0);
        const auto tintAlpha = [](OrvaneLangList::Row *row) {
            QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // The flags leave out DrawWindowBackground, which would otherwise fill the image and
            // hide the tint's own alpha.
            row->render(&image, {}, {}, QWidget::DrawChildren);  // the row alone, without the window's ground
            return qAlpha(image.pixel(4, row->height() / 2));  // left of the flag: only the tint
        };
        list->setSelected(QStringLiteral("pt"));
        EXPECT_FALSE(rows[0]->selected());
        EXPECT_TRUE(rows[1]->selected());
        // Halfway through the 200 ms both tints must lie strictly between 0 and 1; the exact value
        // is left open so the test does not fix the easing curve.
        clock.advance(std::chrono::milliseconds(100));
        EXPECT_GT(rows[1]->tint(), 0.0);
        EXPECT_LT(rows[1]->tint(), 1.0);
        EXPECT_GT(rows[0]->tint(), 0.0);
        EXPECT_LT(rows[0]->tint(), 1.0);
        const int halfway = tintAlpha(rows[1]);
        // Brings the total to 216 ms, just past the end of the fade, where both tints must have
        // landed exactly on their final values.
        clock.advance(std::chrono::milliseconds(116));
        EXPECT_EQ(rows[1]->tint(), 1.0);
        EXPECT_EQ(rows[0]->tint(), 0.0);
        const int done = tintAlpha(rows[1]);
        EXPECT_NEAR(done, 26, 1);  // 10 % of 255
        EXPECT_GT(halfway, 0);
        EXPECT_LT(halfway, done);
        EXPECT_EQ(tintAlpha(rows[0]), 0);
        list->setSelected(QStringLiteral("xx"));  // no row has it: none is selected
        EXPECT_FALSE(rows[0]->selected() || rows[1]->selected());
    }
    framework::Clock::install(nullptr);
}

} // namespace
} // namespace orvane_lang_picker
