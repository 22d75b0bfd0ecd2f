// The module view blocks rendered offscreen: which rows a money card shows,
// the tax label, the status block's button only with a label and an action,
// the no-permission text, and the fallback colours of tags and pills.

#include "zelto/screens/modules/module_blocks.h"

#include "zelto/l10n/app_lang.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelto {
namespace {

// Pins the app language to English around each test, because the tests compare literal labels such
// as "Tax (10%)". The language is app-wide state, so the previous value goes back in TearDown and
// later tests in the same process don't inherit "en".
class ModuleBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the set below, or TearDown would put "en" back instead of the
        // earlier language.
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override { AppLang::code().set(language); }

    // Reads the card's direct children in child order and keeps the widgets named "money-...",
    // cutting that six-character prefix: "money-row-tax" becomes "row-tax". Layouts fail the cast
    // and are skipped. A row nested inside another widget would be missed here, though findChild
    // would still find it.
    static QStringList rows(const MoneyCard &card) {
        QStringList out;
        for (QObject *child : card.children())
            if (auto *w = qobject_cast<QWidget *>(child); w && w->objectName().startsWith(QLatin1String("money-")))
                out << w->objectName().mid(6);
        return out;
    }
    QString language;
};

TEST_F(ModuleBlocksTest, TheMoneyCardShowsThePartsAboveZeroThenTheTotals) {
    QuoteMoney parts;
    parts.material = 100000;
    parts.labor = 4500;
    // A negative part gets no row, just like a zero one.
    parts.marginTotal = -1;
    parts.subtotal = 104500;
    parts.taxPercent = 10;
    parts.tax = 10450;
    parts.total = 114950;
    MoneyCard card(parts);
    // Comparing the whole list checks order as well as presence: parts, divider, totals, then the
    // note.
    EXPECT_EQ(rows(card), (QStringList{"row-material", "row-labor", "divider", "row-subtotal", "row-tax", "row-total", "tax-note"}));
    auto *total = card.findChild<MoneyRow *>(QStringLiteral("money-row-total"));
    ASSERT_NE(total, nullptr);
    EXPECT_TRUE(total->strong());
    EXPECT_EQ(total->label(), "Final amount with tax");
    EXPECT_EQ(total->amountText(), "¥114,950");
    EXPECT_FALSE(card.findChild<MoneyRow *>(QStringLiteral("money-row-labor"))->strong());
    EXPECT_EQ(card.findChild<MoneyRow *>(QStringLiteral("money-row-tax"))->label(), "Tax (10%)");

    // The label drops needless decimals, so 10 gives "10%", while 10.5 keeps its fraction.
    const std::pair<double, const char *> taxes[] = {{0, "Tax (0%)"}, {8, "Tax (8%)"}, {10.5, "Tax (10.5%)"}};
    for (const auto &[percent, label] : taxes) {
        QuoteMoney zero;
        zero.taxPercent = percent;
        MoneyCard empty(zero);
        // Only the parts are hidden at zero; the subtotal, tax and total rows stay, even at 0%
        // tax.
        EXPECT_EQ(rows(empty), (QStringList{"divider", "row-subtotal", "row-tax", "row-total", "tax-note"}));
        EXPECT_EQ(empty.findChild<MoneyRow *>(QStringLiteral("money-row-tax"))->label(), QLatin1String(label));
        EXPECT_EQ(empty.findChild<MoneyRow *>(QStringLiteral("money-row-subtotal"))->amountText(), "¥0");
    }
}

TEST_F(ModuleBlocksTest, TheStatusBlockHasAButtonOnlyWithALabelAndAnAction) {
    int runs = 0;
    // Both given, label alone, action alone: only the first may produce a button.
    const struct {
        std::optional<QString> label;
        bool action;
        bool button;
    } cases[] = {{QStringLiteral("Try again"), true, true}, {QStringLiteral("Try again"), false, false}, {std::nullopt, true, false}};
    for (const auto &c : cases) {
        StatusBlock block(StatusBlock::kErrorIcon, QStringLiteral("Could not load"), QStringLiteral("   "), c.label,
                          c.action ? std::function<void()>([&] { ++runs; }) : std::function<void()>());
        auto *button = block.findChild<QPushButton *>(QStringLiteral("status-block-action"));
        EXPECT_EQ(button != nullptr, c.button);
        EXPECT_EQ(block.findChild<QLabel *>(QStringLiteral("status-block-message")), nullptr);  // a blank message
        EXPECT_EQ(block.findChild<QLabel *>(QStringLiteral("status-block-title"))->text(), "Could not load");
        if (button) {
            EXPECT_EQ(button->text(), "Try again");
            // The count has to rise during click() itself, since the block is destroyed at the end
            // of this pass.
            button->click();
        }
    }
    EXPECT_EQ(runs, 1);
    StatusBlock withMessage(StatusBlock::kEmptyIcon, QStringLiteral("Nothing here yet."), QStringLiteral("Pull to refresh"));
    EXPECT_EQ(withMessage.findChild<QLabel *>(QStringLiteral("status-block-message"))->text(), "Pull to refresh");
}

TEST_F(ModuleBlocksTest, TheForbiddenTextAndTheFallbackColours) {
    const QString builtIn = QStringLiteral("Your REVAVE access does not include this module. Talk to management if you need it.");
    EXPECT_EQ(forbiddenBody(), builtIn);
    EXPECT_EQ(forbiddenBody(QString()), builtIn);
    // Whitespace alone counts as no text, but the next check shows that real text comes back with
    // its outer spaces untouched.
    EXPECT_EQ(forbiddenBody(QStringLiteral("  \n")), builtIn);
    EXPECT_EQ(forbiddenBody(QStringLiteral(" Ask Ren. ")), " Ask Ren. ");

    // Colours are looked for in the label's style sheet text, ignoring case because hex digits may
    // be written either way.
    auto colours = [](const QWidget &w) { return w.findChild<QLabel *>(QStringLiteral("pill-label"))->styleSheet(); };
    // "red" is a colour name rather than a hex value, so the tag uses its fallback.
    const TagChip plain(ModuleTag{QStringLiteral("A very long tag label that does not fit"), Tone{QStringLiteral("red"), QString()}});
    EXPECT_TRUE(colours(plain).contains(QStringLiteral("#475569"), Qt::CaseInsensitive)) << colours(plain).toStdString();
    // Five hex digits are not a valid colour length, so the pill falls back too, to a different
    // colour from the tag's.
    const StatusPill pill(QStringLiteral("Sent"), Tone{QStringLiteral("#12345"), QStringLiteral("#EFF")});
    EXPECT_TRUE(colours(pill).contains(QStringLiteral("#0a58ca"), Qt::CaseInsensitive)) << colours(pill).toStdString();
    // A well-formed six-digit colour is kept.
    const StatusPill own(QStringLiteral("Late"), Tone{QStringLiteral("#B45309"), QStringLiteral("#FFFBEB")});
    EXPECT_TRUE(colours(own).contains(QStringLiteral("#b45309"), Qt::CaseInsensitive));
}

} // namespace
} // namespace zelto
