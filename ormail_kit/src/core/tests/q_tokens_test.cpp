#include "ormail_kit/src/core/q_tokens.h"

#include "ormail_kit/src/core/brand.h"

#include <gtest/gtest.h>

namespace ormail_kit {
namespace {

// The calendar badge's fill is the light tint and its text the strong ink of the embedded brand.
TEST(QTokensTest, TheBadgeTokensDeriveFromTheEmbeddedAccent) {
    const QTokens t = QTokens::of(nullptr);
    EXPECT_EQ(t.accent, QColor::fromRgba(0xFF0D6EFD));
    const Brand derived = Brand().withAccent(t.accent);
    EXPECT_EQ(t.accentWeak, derived.accentWeak);
    EXPECT_EQ(t.accentInk, derived.accentInk);
    EXPECT_GT(t.accentWeak.lightness(), t.accent.lightness());
    EXPECT_LT(t.accentInk.lightness(), t.accent.lightness());
    EXPECT_FALSE(t.dark);
}

} // namespace
} // namespace ormail_kit
