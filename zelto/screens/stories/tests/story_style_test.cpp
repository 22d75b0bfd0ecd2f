// The story labels and styles with a fixed now in a pinned time zone: the
// posted-time label across midnight, the time until expiry at its edges, the
// audience texts, the palette and the font table; and the viewers' time text.

#include "zelto/core/location_time_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/stories/story_style.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

// Holds what the labels depend on steady: the wall clock, the time zone and the language. Tests
// may switch the language halfway and leave it so, because SetUp saves the earlier one and
// TearDown puts it back. nowAt() must come before a check that compares a time with now.
class StoryStyleTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(savedLang);
        FakeClockTest::TearDown();
    }
    void nowAt(const QDateTime &t) { clock.setWall(t); }
    static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    }
    // As a member it is set before SetUp runs and lasts until after TearDown, so each date that
    // local() builds as Qt::LocalTime is read in the same zone the labels use.
    testing_support::ScopedTz tz{"Asia/Tokyo"};
    QString savedLang;
};

TEST_F(StoryStyleTest, TimeLabelsCountCalendarDays) {
    // Now is 00:01, only two minutes after the 23:59 of the first check. That one still reads
    // "Yesterday", so the label compares calendar dates and not elapsed hours.
    nowAt(local(2026, 1, 15, 0, 1));
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 14, 23, 59)), "Yesterday at 23:59");
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 15, 0, 0)), "Today at 00:00");
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 16, 8, 5)), "Today at 08:05");  // a date ahead counts as today
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 12, 9, 30)), "Jan 12 at 09:30");
    EXPECT_EQ(storyTimeLabel(std::nullopt), "");
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 14, 23, 59)), "昨日 23:59");
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(storyTimeLabel(local(2026, 1, 15, 0, 0)), "Hoje às 00:00");
}

TEST_F(StoryStyleTest, TimeUntilRoundsTowardZero) {
    const QDateTime now = local(2026, 1, 15, 10, 0);
    nowAt(now);
    struct Case {
        qint64 seconds;
        const char *text;
    };
    // Whole units are cut off, not rounded: 3599 s is 59 min, 3600 s turns into hours, and 23 h 59
    // min drops its minutes. 30 s would give 0 and -600 s a negative count; both are raised to 1
    // min.
    const std::vector<Case> cases{{59 * 60 + 59, "in 59 min"}, {60 * 60, "in 1 h"}, {23 * 3600 + 59 * 60, "in 23 h"},
                                  {30, "in 1 min"},           {-600, "in 1 min"}, {5 * 60 + 10, "in 5 min"}};
    for (const Case &c : cases) EXPECT_EQ(whenUntil(now.addSecs(c.seconds)), c.text) << c.seconds;
}

TEST_F(StoryStyleTest, AudienceTextsFollowModeAndCount) {
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("all"), 0), "My contacts");
    // A mode that is not known reads like "all", and the count of 3 given with it is ignored.
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("odd"), 3), "My contacts");
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("except"), 3), "My contacts except 3");
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("only"), 1), "Only 1 person");
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("only"), 4), "Only 4 people");
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(storyAudienceLabel(QStringLiteral("except"), 2), "連絡先（2人を除く）");
}

TEST_F(StoryStyleTest, PaletteAndFonts) {
    EXPECT_EQ(storyBackgrounds().first(), "sunset");
    EXPECT_EQ(storyBackgrounds().last(), "mint");
    EXPECT_EQ(storyBackgrounds().size(), 10);
    EXPECT_EQ(storyGradient(QStringLiteral("ocean")).first.rgba(), 0xFF0EA5E9u);
    EXPECT_EQ(storyGradient(QStringLiteral("ocean")).second.rgba(), 0xFF4F46E5u);
    // Names outside the palette, even one written as a colour, share one fallback gradient instead
    // of failing.
    for (const char *other : {"", "nope", "#7C3AED"}) EXPECT_EQ(storyGradient(QString::fromLatin1(other)).first.rgba(), 0xFF2563EBu) << other;

    // The size asked for is scaled by the font: 26 * 0.92 = 23.92 for this one.
    EXPECT_DOUBLE_EQ(storyTextStyle(QStringLiteral("mono"), 26).fontSize, 23.92);
    const StoryTextStyle bold = storyTextStyle(QStringLiteral("bold"), 10, QColor(Qt::red));
    EXPECT_EQ(bold.font.weight(), 900);
    EXPECT_DOUBLE_EQ(bold.lineHeight, 1.15);
    EXPECT_EQ(bold.color, QColor(Qt::red));
    const StoryTextStyle script = storyTextStyle(QStringLiteral("script"), 20);
    EXPECT_TRUE(script.font.italic());
    EXPECT_EQ(script.font.weight(), 300);
    EXPECT_EQ(script.color, QColor(Qt::white));
    EXPECT_EQ(storyTextStyle(QStringLiteral("serif"), 20).font.families().first(), "serif");
    EXPECT_EQ(storyTextStyle(QString(), 20).font.weight(), 700);
    EXPECT_EQ(storyFontLabel(QStringLiteral("mono")), "Typewriter");
    EXPECT_EQ(storyFontLabel(QStringLiteral("x")), "Standard");
}

TEST_F(StoryStyleTest, ViewerTimesShowTheDateOnlyForOtherDays) {
    nowAt(local(2026, 3, 5, 8, 0));
    EXPECT_EQ(whenText(local(2026, 3, 5, 7, 4)), "07:04");
    EXPECT_EQ(whenText(local(2026, 3, 4, 23, 50)), "3/4 23:50");
    // The year takes part in the comparison but is not printed, so a time from a year ago looks
    // like one of this year.
    EXPECT_EQ(whenText(local(2025, 3, 5, 7, 4)), "3/5 07:04");  // same day a year ago is another date
    EXPECT_EQ(whenText(std::nullopt), "");
}

} // namespace
} // namespace zelto
