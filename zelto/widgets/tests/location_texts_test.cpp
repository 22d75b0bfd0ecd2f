// The time texts of the location views against a fixed now in a pinned zone,
// and how a connection-location record and its labels read.

#include "zelto/core/location_time_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/location_log.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using testing_support::ScopedTz;

// Runs tables of inputs through the time, record and label functions and compares the exact
// strings. The language is a setting the tests share, so the fixture puts English in place before
// a test and again after it; two tests end in Japanese. Time texts are measured against the fake
// clock, and a test that depends on the local date pins its zone with ScopedTz before building a
// local time. Records go in as JSON maps through LocationLogItem and come out as typed values and
// place names.
class LocationTextsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(QStringLiteral("en"));
        FakeClockTest::TearDown();
    }
    // The zone in force decides which instant this is, so a test creates its ScopedTz first: 18:40
    // on 7 March 2026 is 09:40 UTC under JST-9.
    static QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
    }
};

TEST_F(LocationTextsTest, ClockTextsFollowTheLocalDate) {
    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC, with no summer time.
    ScopedTz tz("JST-9");
    // Early on New Year's Day, so that a minute before midnight is another day, month and year.
    // The row of 1 January 2025 shares day and month with now, and only a comparison with the year
    // gives it a date.
    clock.setWall(local(2026, 1, 1, 8, 30));
    struct Case {
        const char *what;
        std::optional<QDateTime> at;
        QString when, hm;
    };
    const std::vector<Case> cases = {
        {"midnight today", local(2026, 1, 1, 0, 0), "00:00", "00:00"},
        {"later today", local(2026, 1, 1, 23, 59), "23:59", "23:59"},
        {"one minute before today", local(2025, 12, 31, 23, 59), "12/31 23:59", "23:59"},
        {"a year ago to the day", local(2025, 1, 1, 7, 3), "1/1 07:03", "07:03"},
        // 22:10 UTC on 31 December is 07:10 on 1 January in Tokyo
        {"UTC time converted first", QDateTime(QDate(2025, 12, 31), QTime(22, 10), Qt::UTC), "07:10", "07:10"},
        {"none", std::nullopt, "", ""},
        {"invalid", QDateTime(), "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(whenText(c.at), c.when) << c.what;
        EXPECT_EQ(hmText(c.at), c.hm) << c.what;
    }
}

TEST_F(LocationTextsTest, AgoTextCountsWholeUnitsInEachLanguage) {
    const QDateTime now = clock.wallNow();
    struct Case {
        qint64 secondsAgo;
        QString en, pt, ja;
    };
    // The steps: under 5 s is "just now", then whole seconds to 59, minutes to 59, and hours
    // without a limit of 24, so 259,200 s / 3,600 reads 72 h. A future time counts as just now.
    const std::vector<Case> cases = {
        {-30, "just now", "agora", "たった今"},  // the future
        {4, "just now", "agora", "たった今"},
        {5, "5s ago", "há 5 s", "5秒前"},
        {59, "59s ago", "há 59 s", "59秒前"},
        {3599, "59 min ago", "há 59 min", "59分前"},
        {3600, "1 h ago", "há 1 h", "1時間前"},
        {3 * 86400, "72 h ago", "há 72 h", "72時間前"},
    };
    for (const Case &c : cases) {
        // The row of 3599 becomes 3599.4 s, or 59.99 minutes, and must read 59 min; the row of 4
        // becomes 4.4 s and must not reach the 5 s step.
        const QDateTime at = now.addMSecs(-c.secondsAgo * 1000 - 400);  // fractions are cut, not rounded
        AppLang::code().set(QStringLiteral("en"));
        EXPECT_EQ(agoText(at), c.en) << c.secondsAgo;
        AppLang::code().set(QStringLiteral("pt"));
        EXPECT_EQ(agoText(at), c.pt) << c.secondsAgo;
        AppLang::code().set(QStringLiteral("ja"));
        EXPECT_EQ(agoText(at), c.ja) << c.secondsAgo;
    }
    EXPECT_EQ(agoText(std::nullopt), "");
}

TEST_F(LocationTextsTest, DateTimeParserReadsIsoFormsOnly) {
    ScopedTz tz("JST-9");
    struct Case {
        const char *text;
        std::optional<QDateTime> want;
    };
    // Texts without an offset are local time. Those with one are converted: 06:40 at -0300 is
    // 09:40 UTC, which is 18:40 in this zone. A bare number of seconds is refused.
    const std::vector<Case> cases = {
        {"2026-03-07 18:40:00", local(2026, 3, 7, 18, 40)},
        {"2026-03-07T18:40", local(2026, 3, 7, 18, 40)},
        {"2026-03-07", local(2026, 3, 7, 0, 0)},
        {"2026-03-07T09:40:00.250Z", QDateTime(QDate(2026, 3, 7), QTime(9, 40, 0, 250), Qt::UTC)},
        {"2026-03-07T18:40:00+09:00", local(2026, 3, 7, 18, 40)},
        {"2026-03-07T06:40:00-0300", local(2026, 3, 7, 18, 40)},
        {"1741340400", std::nullopt},
        {"2026-13-07", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto got = parseLocationDateTime(QString::fromUtf8(c.text));
        // An ASSERT, because the next line reads c.want whenever got holds a value; a mismatch
        // ends the test here.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) EXPECT_EQ(got->toMSecsSinceEpoch(), c.want->toMSecsSinceEpoch()) << c.text;
    }
}

TEST_F(LocationTextsTest, LogRecordReadsItsMapTolerantly) {
    struct Case {
        const char *what;
        Json map;
        const char *lang;
        bool ipOnly;
        QString place, near;
    };
    // An empty place or near means the row leaves that text unchecked, not that it should be
    // empty. Japanese names serve Japanese and Chinese; the other languages shown use the English
    // name.
    const std::vector<Case> cases = {
        {"English name cleaned", {{"lat", 34.7}, {"lng", 135.5}, {"place_en", " Osaka Prefecture, Japan "}}, "en", false, "Osaka",
         "near Osaka"},
        {"cleaned in Japanese too", {{"lat", 34.7}, {"place_en", "Osaka Prefecture, Japan"}}, "ja", false, "Osaka", "Osaka付近"},
        {"Japanese name in Japanese",
         {{"lat", 34.7}, {"place_en", "Osaka Prefecture, Japan"}, {"place_ja", "大阪府"}}, "ja", false, "大阪府", "大阪府付近"},
        {"Japanese name in Chinese", {{"lat", 34.7}, {"place_en", "Osaka"}, {"place_ja", "大阪府"}}, "zh", false, "大阪府", ""},
        {"English name elsewhere", {{"lat", 34.7}, {"place_en", "Osaka"}, {"place_ja", "大阪府"}}, "pt", false, "Osaka",
         "perto de Osaka"},
        {"no name", {{"lat", 1}}, "en", false, "unknown place", "near unknown place"},
        {"Japan inside a name stays", {{"lat", 1}, {"place_en", "Japan Alps, Nagano"}}, "en", false, "Japan Alps, Nagano", ""},
        {"IP record with a country", {{"source", "ip"}, {"lat", 35}, {"country_code", " JP "}}, "en", true, "",
         "approximate position unavailable · IP · JP"},
        {"IP record without a country", {{"source", "ip"}, {"country_code", ""}}, "en", true, "",
         "approximate position unavailable · IP"},
        {"no latitude is IP only", {{"source", "gps"}, {"lat", nullptr}, {"place_en", "Tokyo"}}, "en", true, "Tokyo", ""},
    };
    for (const Case &c : cases) {
        // Set before the record is built, so a row holds whether the name is chosen then or when
        // place() is called.
        AppLang::code().set(QString::fromLatin1(c.lang));
        const LocationLogItem item(c.map);
        EXPECT_EQ(item.isIpOnly(), c.ipOnly) << c.what;
        if (!c.place.isEmpty()) EXPECT_EQ(item.place(), c.place) << c.what;
        if (!c.near.isEmpty()) EXPECT_EQ(item.nearText(), c.near) << c.what;
    }
    AppLang::code().set(QStringLiteral("en"));
    // Numbers sent as strings are read; a longitude that is no number becomes 0, while an
    // unreadable date becomes no value.
    const LocationLogItem item(Json{{"id", "12"}, {"lat", "35.5"}, {"lng", "x"}, {"accuracy_m", "8"}, {"policy", "company"},
                                    {"created_at", "soon"}});
    EXPECT_EQ(item.id(), 12);
    EXPECT_DOUBLE_EQ(item.lat(), 35.5);
    EXPECT_DOUBLE_EQ(item.lng(), 0);
    EXPECT_EQ(item.accuracyM(), 8);
    EXPECT_TRUE(item.isCompany());
    EXPECT_FALSE(item.createdAt().has_value());
    EXPECT_FALSE(LocationLogItem(Json{{"accuracy_m", nullptr}}).accuracyM().has_value());
    EXPECT_FALSE(LocationLogItem(Json::array()).isCompany());
}

TEST_F(LocationTextsTest, AppAndPlatformLabels) {
    struct Case {
        const char *value;
        QString platform;
        char32_t icon;
    };
    // Matching is exact in case, so "Windows" falls to the browser entry like an unknown system.
    const std::vector<Case> cases = {
        {"android", "Android", 0xe163}, {"ios", "iOS", 0xe163},         {"windows", "Windows", 0xe11d},
        {"macos", "macOS", 0xe11d},     {"linux", "Linux", 0xe11d},     {"", "Browser", 0xe0e8},
        {"Windows", "Browser", 0xe0e8}, {"chromeos", "Browser", 0xe0e8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(locPlatformLabel(QString::fromLatin1(c.value)), c.platform) << c.value;
        EXPECT_EQ(locPlatformIcon(QString::fromLatin1(c.value)), c.icon) << c.value;
    }
    EXPECT_EQ(locAppLabel("zelto_app"), "ZELTO app");
    EXPECT_EQ(locAppLabel("revave_dock"), "REVAVE chat");
    // An unknown app keeps its raw value, unlike an unknown platform, which becomes the browser.
    EXPECT_EQ(locAppLabel("kiosk"), "kiosk");
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(locAppLabel("zelto_web"), "ZELTO（Web）");
    EXPECT_EQ(locPlatformLabel("beos"), "ブラウザ");
}

} // namespace
} // namespace zelto::test
