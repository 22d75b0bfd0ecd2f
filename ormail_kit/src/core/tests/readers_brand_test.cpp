/*
 * Checks how loosely typed JSON becomes plain values, a brand's colours, a user's profile and a Qt
 * style sheet. The first two tests run the small readers and colour helpers over tables of inputs.
 * The Brand test then uses _mix itself to state the expected tints, so it relies on the table test
 * that pins _mix to fixed numbers. The theme tests build real widgets under the generated sheet
 * and measure the result, which needs the sheet and the role property in place before a widget is
 * polished.
 */
#include "ormail_kit/src/core/brand.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/theme.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "testing/button_ink.h"

#include <gtest/gtest.h>

namespace ormail_kit::test {
namespace {

TEST(MailReaders, TolerantValuesAsTables) {
    struct Case {
        const char *name;
        Json value;
        qint64 i;
        const char *s;
        bool b;
    };
    // No input throws: what a reader can't use becomes 0 or false. The big case is 2^53 + 1, which
    // a double can't hold, so it fails if the number ever passes through one. A real is not taken
    // as an integer even when whole (4.0 gives 0), while digits in a text are (42). For _b the
    // JSON value true counts and the text "true" does not.
    const Case cases[] = {
        {"none", Json(), 0, "", false},
        {"integer", Json(42), 42, "42", false},
        {"negative", Json(-7), -7, "-7", false},
        {"big", Json(9007199254740993LL), 9007199254740993LL, "9007199254740993", false},
        {"text 42", Json("42"), 42, "42", false},
        {"text 4.2", Json("4.2"), 0, "4.2", false},
        {"real 4.0", Json(4.0), 0, "4.0", false},
        {"text", Json("abc"), 0, "abc", false},
        {"true", Json(true), 0, "true", true},
        {"false", Json(false), 0, "false", false},
        {"text true", Json("true"), 0, "true", false},
        {"list", Json::array({1}), 0, "[1]", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(_i(c.value), c.i) << c.name;
        EXPECT_EQ(_s(c.value), QString::fromUtf8(c.s)) << c.name;
        EXPECT_EQ(_b(c.value), c.b) << c.name;
    }
}

TEST(MailBrand, HexAndMixAsTables) {
    const QColor fallback = QColor::fromRgba(0xFF142A44);
    struct HexCase {
        std::optional<QString> text;
        QRgb expected;
    };
    // Outer spaces and repeated leading # signs are dropped, and three digits are doubled, so abc
    // becomes AABBCC. Every other length gives the fallback, including eight digits, so a text
    // can't bring in its own alpha.
    const HexCase hexes[] = {
        {std::nullopt, 0xFF142A44},
        {QStringLiteral(""), 0xFF142A44},
        {QStringLiteral("#abc"), 0xFFAABBCC},
        {QStringLiteral("abc"), 0xFFAABBCC},
        {QStringLiteral(" #0D6EFD "), 0xFF0D6EFD},
        {QStringLiteral("##0d6efd"), 0xFF0D6EFD},
        {QStringLiteral("#12345"), 0xFF142A44},
        {QStringLiteral("#1234567"), 0xFF142A44},
        {QStringLiteral("#zzzzzz"), 0xFF142A44},
        {QStringLiteral("#80ff0000"), 0xFF142A44},
    };
    for (const HexCase &c : hexes)
        EXPECT_EQ(_hex(c.text, fallback).rgba(), c.expected) << c.text.value_or(QStringLiteral("<none>")).toStdString();

    struct MixCase {
        QRgb a, b;
        double t;
        QRgb expected;
    };
    // Each channel is a + (b − a) × t, rounded, then held to 0..255. For 0x14 towards white at
    // 0.88 that is 20 + 235 × 0.88 = 226.8, so 227 or 0xE3. The limit is on the channel and not on
    // t: with t = -1 the channel 0x10 doubles to 0x20, where a t held to 0 would have left it
    // alone.
    const MixCase mixes[] = {
        {0xFF000000, 0xFFFFFFFF, 0.5, 0xFF808080},  // 127.5 rounds half away from zero
        {0xFF142A44, 0xFFFFFFFF, 0.88, 0xFFE3E5E9},
        {0xFF142A44, 0xFF000000, 0.10, 0xFF12263D},
        {0x00FF0000, 0xFF00FF00, 0.0, 0xFFFF0000},   // always opaque
        {0xFF102030, 0xFFFFFFFF, 2.0, 0xFFFFFFFF},   // clamped
        {0xFF102030, 0xFF000000, -1.0, 0xFF204060},  // 255 × a − 255 × (0 − a) = 2a
    };
    for (const MixCase &c : mixes) {
        EXPECT_EQ(_mix(QColor::fromRgba(c.a), QColor::fromRgba(c.b), c.t).rgba(), c.expected) << c.t;
    }
}

TEST(MailBrand, FromJsonToJsonAndAccent) {
    const Brand defaults;
    const Json defaultJson = defaults.toJson();
    // The exact text fixes the order of the keys and the lower-case six-digit colours. The
    // built-in accentWeak and accentInk are constants of their own: mixing #142a44 as below would
    // give #e3e5e9 and #12263d instead.
    EXPECT_EQ(defaultJson.dump(),
              R"({"appName":"OrMail","name":"Or","nameAccent":"Mail","company":"ORVANE","tagline":"Seu e-mail Orvane, simples e seguro.","logo":"/revave-mail-mark.png","accent":"#142a44","accentWeak":"#e9f1f8","accentInk":"#0d2138","accent2":"#d8a33b"})");

    // With the accent alone given, both tints are mixed from it and accent2 copies it, so no
    // built-in colour is left beside a foreign accent.
    const Brand shortHex = Brand::fromJson(Json{{"accent", "#abc"}});
    EXPECT_EQ(shortHex.accent.rgba(), 0xFFAABBCCu);
    EXPECT_EQ(shortHex.accentWeak.rgba(), _mix(shortHex.accent, Qt::white, 0.88).rgba());
    EXPECT_EQ(shortHex.accentInk.rgba(), _mix(shortHex.accent, Qt::black, 0.10).rgba());
    EXPECT_EQ(shortHex.accent2.rgba(), 0xFFAABBCCu);
    EXPECT_EQ(shortHex.tagline, QString());  // absent: empty, unlike the built-in default
    EXPECT_EQ(shortHex.appName, QStringLiteral("OrMail"));

    // An unreadable accent falls back to the built-in one. An unreadable accentWeak falls back to
    // the mix from the accent in use, not to the built-in tint.
    const Brand broken = Brand::fromJson(Json{{"accent", "#12345"}, {"accentWeak", "nope"}, {"accent2", "#fff"}});
    EXPECT_EQ(broken.accent.rgba(), 0xFF142A44u);
    EXPECT_EQ(broken.accentWeak.rgba(), _mix(broken.accent, Qt::white, 0.88).rgba());
    EXPECT_EQ(broken.accent2.rgba(), 0xFFFFFFFFu);

    // Round trip of a full brand.
    const Brand full = Brand::fromJson(Json{{"appName", "X Mail"}, {"name", "X"}, {"nameAccent", "M"}, {"company", "XC"},
                                            {"tagline", "t"}, {"logo", "/l.png"}, {"accent", "#102030"},
                                            {"accentWeak", "#405060"}, {"accentInk", "#708090"}, {"accent2", "#a0b0c0"}});
    EXPECT_EQ(Brand::fromJson(full.toJson()), full);

    // A wrong JSON type throws, unlike a text that is merely no colour. Null counts as absent and
    // is accepted.
    for (const Json &bad : {Json{{"name", 5}}, Json{{"accent", true}}, Json{{"accentInk", Json::array()}}, Json::array()})
        EXPECT_THROW(Brand::fromJson(bad), std::invalid_argument) << bad.dump();
    EXPECT_NO_THROW(Brand::fromJson(Json{{"name", nullptr}}));

    // withAccent replaces all four colours, even tints that were given explicitly, and keeps the
    // names.
    const Brand tinted = full.withAccent(QColor::fromRgba(0xFF0D6EFD));
    EXPECT_EQ(tinted.appName, QStringLiteral("X Mail"));
    EXPECT_EQ(tinted.accent.rgba(), 0xFF0D6EFDu);
    EXPECT_EQ(tinted.accent2.rgba(), 0xFF0D6EFDu);
    EXPECT_EQ(tinted.accentWeak.rgba(), _mix(QColor::fromRgba(0xFF0D6EFD), Qt::white, 0.88).rgba());
    EXPECT_EQ(tinted.accentInk.rgba(), _mix(QColor::fromRgba(0xFF0D6EFD), Qt::black, 0.10).rgba());
}

TEST(MailMe, FromJsonIsTolerant) {
    // Addresses are matched without regard to case: identity keys are stored in lower case, and
    // SHARED@X makes the active Shared@x read-only. Odd entries are converted rather than dropped,
    // so the accounts list keeps its length: 7 becomes a text and null an empty one. An identity
    // that is not a map becomes an empty map.
    const Me me = Me::fromJson(Json{{"email", "Ana@Mail.test"},
                                    {"displayName", ""},
                                    {"accountIdentities", Json{{"Ana@Mail.TEST", Json{{"color", "#f00"}}}, {"b@x", 3}}},
                                    {"accounts", Json::array({"a@x", 7, nullptr})},
                                    {"readOnlyAccounts", Json::array({"SHARED@X"})},
                                    {"activeAccount", "Shared@x"},
                                    {"aiEnabled", "true"},
                                    {"free", true}});
    EXPECT_EQ(me.assistantName, QStringLiteral("Qeli"));
    // An empty displayName counts as none, so the address is shown with its case as received.
    EXPECT_EQ(me.shownName(), QStringLiteral("Ana@Mail.test"));
    EXPECT_TRUE(me.isReadOnly());
    EXPECT_EQ(me.accounts, QStringList({QStringLiteral("a@x"), QStringLiteral("7"), QString()}));
    EXPECT_EQ(me.accountIdentities.at(QStringLiteral("ana@mail.test")), Json({{"color", "#f00"}}));
    EXPECT_EQ(me.accountIdentities.at(QStringLiteral("b@x")), Json::object());
    EXPECT_FALSE(me.aiEnabled);
    EXPECT_TRUE(me.free);

    const Me named = Me::fromJson(Json{{"assistant", Json{{"name", "Iri"}, {"icon", "spark"}}}, {"displayName", "Ana"}});
    EXPECT_EQ(named.assistantName, QStringLiteral("Iri"));
    EXPECT_EQ(named.assistantIcon, QStringLiteral("spark"));
    EXPECT_EQ(named.shownName(), QStringLiteral("Ana"));
    EXPECT_FALSE(named.isReadOnly());

    // A document or an assistant entry of the wrong shape gives the defaults instead of throwing,
    // unlike Brand::fromJson.
    const Me notAMap = Me::fromJson(Json::array({1, 2}));
    EXPECT_EQ(notAMap.email, QString());
    EXPECT_EQ(Me::fromJson(Json{{"assistant", "x"}}).assistantName, QStringLiteral("Qeli"));
}

TEST(MailTheme, ARaisedButtonIsFortyEightPixelsHigh) {
    // The style's minimum height is the content's: with its padding the button is 48 high, not 74.
    QWidget root;
    root.setStyleSheet(ormailTheme(kitThemeBrand(), false, {}, root.font().family()).styleSheet);
    auto *button = new QPushButton(QStringLiteral("Save"), &root);
    // The property comes before ensurePolished() because Qt matches style rules on a property at
    // polishing and does not look again when it changes. The widget is never shown, so polishing
    // has to be asked for.
    button->setProperty("ormailRole", QStringLiteral("elevated"));
    button->ensurePolished();
    EXPECT_EQ(button->sizeHint().height(), 48);
}

// The kit's sheet fills a ticked box with its accent; the box still shows its tick.
TEST(MailTheme, ATickedCheckBoxShowsItsTick) {
    QWidget root;
    root.setStyleSheet(ormailTheme(kitThemeBrand(), false, {}, root.font().family()).styleSheet);
    auto *box = new QCheckBox(QStringLiteral("All day"), &root);
    // No layout ever sizes this box, so it takes its size hint before its pixels are counted.
    box->adjustSize();
    box->setChecked(true);
    EXPECT_GT(testing_support::indicatorMarkPixels(box), 6);
    box->setChecked(false);
    // Zero when unticked shows that the count above came from the tick and not from the
    // indicator's frame or fill.
    EXPECT_EQ(testing_support::indicatorMarkPixels(box), 0);
}

// A style sheet drops a font size in pixels that has a fraction ("12.5px"),
// and the text then takes its parent's size: the kit's sheet and its sizes
// in pixels are whole numbers, and each is taken.
TEST(MailTheme, FontSizesInPixelsAreWholeAndTaken) {
    const QString sheet = ormailTheme(kitThemeBrand(), false, {}, QString()).styleSheet;
    static const QRegularExpression size(QStringLiteral("font-size:\\s*([0-9.]+)px"));
    int sizes = 0;
    for (auto it = size.globalMatch(sheet); it.hasNext(); ++sizes) {
        const QString value = it.next().captured(1);
        EXPECT_FALSE(value.contains(QLatin1Char('.'))) << value.toStdString();
    }
    // Guards the loop above, which would pass without checking anything if the pattern stopped
    // matching.
    EXPECT_GT(sizes, 5);

    QWidget root;
    QFont big = root.font();
    // 20 differs from every size expected below, so a label that merely inherited its parent's
    // font can't pass.
    big.setPixelSize(20);
    root.setFont(big);
    root.setStyleSheet(sheet);
    auto *small = new QLabel(QStringLiteral("note"), &root);
    small->setProperty("ormailRole", QStringLiteral("bodySmall"));
    small->ensurePolished();
    EXPECT_EQ(QFontInfo(small->font()).pixelSize(), 13);

    // Halves round up, and 0.2 gives 1 rather than 0, so a size never vanishes.
    const struct {
        double px;
        int shown;
    } cases[] = {{12.5, 13}, {11.5, 12}, {40.8, 41}, {14, 14}, {0.2, 1}};
    for (const auto &c : cases) {
        auto *label = new QLabel(QStringLiteral("x"), &root);
        // cssFontPx supplies the unit along with the number, as the rule adds none.
        label->setStyleSheet(QStringLiteral("font-size: %1;").arg(cssFontPx(c.px)));
        label->ensurePolished();
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), c.shown) << c.px;
    }
}

} // namespace
} // namespace ormail_kit::test
