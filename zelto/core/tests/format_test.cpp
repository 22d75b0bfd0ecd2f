#include "zelto/core/format.h"

#include "zelto/l10n/tests/language_fixture.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

namespace zelto::test {
namespace {

// Friday 7 March 2025, 12:00 on a machine in UTC.
const QDateTime kFormatNow(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC);

class FormatTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        framework::Clock::install(&clock);
    }
    void TearDown() override {
        framework::Clock::install(nullptr);
        LanguageRestoringTest::TearDown();
    }
    // The server's form of a time `secondsAgo` before now (Japan time, no zone).
    static Json serverAgo(qint64 secondsAgo) {
        const QDateTime t = kFormatNow.addSecs(-secondsAgo).toOffsetFromUtc(9 * 3600);
        return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    }
    testing_support::ScopedTz tz{"UTC"};
    framework::FakeClock clock{kFormatNow};
};

struct FormatLangRow {
    const char *lang;
    const char *now, *zeroMin, *min59, *h1, *h5, *sameDay, *yesterday, *weekday, *sameYear, *otherYear;
};

// relTime through every step, per language: 44 s, 50 s, 59 min, 61 min,
// 5 h 59 min and 7 h ago (still today), yesterday, Wednesday of this week,
// 20 February (this year) and 3 March 2007.
TEST_F(FormatTest, RelTimeByLanguage) {
    const FormatLangRow rows[] = {
        {"pt", "agora", "0 min", "59 min", "1 h", "5 h", "05:00", "ontem", "qua.", "20 fev.", "03/03/07"},
        {"ja", "たった今", "0分", "59分", "1時間", "5時間", "05:00", "昨日", "水", "2/20", "07/03/03"},
        {"en", "now", "0 min", "59 min", "1 h", "5 h", "05:00", "yesterday", "Wed", "20 Feb", "03/03/07"},
        {"es", "ahora", "0 min", "59 min", "1 h", "5 h", "05:00", "ayer", "mié", "20 feb", "3/3/2007"},
    };
    const QDateTime feb20(QDate(2025, 2, 20), QTime(9, 30), Qt::UTC);
    const QDateTime old(QDate(2007, 3, 3), QTime(9, 30), Qt::UTC);
    for (const FormatLangRow &r : rows) {
        SCOPED_TRACE(r.lang);
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(relTime(serverAgo(44)), QString::fromUtf8(r.now));
        EXPECT_EQ(relTime(serverAgo(-3600)), QString::fromUtf8(r.now));  // the future counts as now
        EXPECT_EQ(relTime(serverAgo(50)), QString::fromUtf8(r.zeroMin));
        EXPECT_EQ(relTime(serverAgo(59 * 60)), QString::fromUtf8(r.min59));
        EXPECT_EQ(relTime(serverAgo(61 * 60)), QString::fromUtf8(r.h1));
        EXPECT_EQ(relTime(serverAgo(5 * 3600 + 59 * 60)), QString::fromUtf8(r.h5));
        EXPECT_EQ(relTime(serverAgo(7 * 3600)), QString::fromUtf8(r.sameDay));
        EXPECT_EQ(relTime(serverAgo(20 * 3600)), QString::fromUtf8(r.yesterday));
        EXPECT_EQ(relTime(serverAgo(2 * 86400)), QString::fromUtf8(r.weekday));
        EXPECT_EQ(relTime(feb20), QString::fromUtf8(r.sameYear));
        EXPECT_EQ(relTime(old), QString::fromUtf8(r.otherYear));
        EXPECT_EQ(relTime(Json("not a time")), QString());
        EXPECT_EQ(relTime(Json()), QString());
    }
}

// Seen just after midnight, last evening is yesterday, not a clock time.
TEST_F(FormatTest, RelTimeOfLastEveningAfterMidnight) {
    AppLang::code().set(QStringLiteral("en"));
    clock.setWall(QDateTime(QDate(2025, 3, 8), QTime(0, 10), Qt::UTC));
    EXPECT_EQ(relTime(QDateTime(QDate(2025, 3, 7), QTime(17, 10), Qt::UTC)), QStringLiteral("yesterday"));
    // Six days and some hours back is still a weekday; seven days is a date.
    EXPECT_EQ(relTime(QDateTime(QDate(2025, 3, 1), QTime(23, 0), Qt::UTC)), QStringLiteral("Sat"));
    EXPECT_EQ(relTime(QDateTime(QDate(2025, 3, 1), QTime(0, 5), Qt::UTC)), QStringLiteral("1 Mar"));
}

TEST_F(FormatTest, DayHeaderByLanguage) {
    struct Row {
        const char *lang, *today, *yesterday, *sameYear, *otherYear;
    };
    const Row rows[] = {
        {"pt", "Hoje", "Ontem", "5 de março", "03/03/2007"},
        {"ja", "今日", "昨日", "3月5日(水)", "2007年3月3日"},
        {"en", "Today", "Yesterday", "March 5", "03/03/2007"},
        {"es", nullptr, "Ayer", "miércoles, 5 de marzo", "3 de marzo de 2007"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.lang);
        AppLang::code().set(QString::fromLatin1(r.lang));
        if (r.today) {
            EXPECT_EQ(dayHeader(serverAgo(3600)), QString::fromUtf8(r.today));
        }
        EXPECT_EQ(dayHeader(QDateTime(QDate(2025, 3, 6), QTime(23, 59), Qt::UTC)), QString::fromUtf8(r.yesterday));
        EXPECT_EQ(dayHeader(serverAgo(2 * 86400)), QString::fromUtf8(r.sameYear));
        EXPECT_EQ(dayHeader(QDateTime(QDate(2007, 3, 3), QTime(8, 0), Qt::UTC)), QString::fromUtf8(r.otherYear));
        EXPECT_EQ(dayHeader(Json("")), QString());
        EXPECT_EQ(dayHeader(QDateTime()), QString());
    }
}

// The local day a list groups a message under is the day of its shown time.
TEST_F(FormatTest, LocalDayKeysAreTheDaysOfTheShownTimes) {
    struct Case {
        const char *zone;
        const char *text;
        const char *day;
    };
    const Case cases[] = {
        {"UTC", "2026-12-08 08:59:59", "2026-12-07"},  // Japan time, before UTC's midnight
        {"UTC", "2026-12-08 09:00:00", "2026-12-08"},
        {"UTC", "2026-12-08T09:00:00", "2026-12-08"},
        {"JST-9", "2026-12-08 08:59:59", "2026-12-08"},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-12-08 13:59:00", "2026-12-07"},
        {"JST-9", "2026-12-07T23:30:00Z", "2026-12-08"},  // a zone of its own
        {"UTC", "2026-12-08", "2026-12-08"},              // a date alone is local midnight
        {"UTC", "1765152000", "2025-12-08"},               // seconds since the epoch
        {"UTC", "2026-12-08 08:59", "2026-12-07"},         // without seconds
        {"UTC", "2026-12-08 soon", "2026-12-08"},          // a date with words after it: local midnight
        {"UTC", "later", ""},
        {"UTC", "", ""},
    };
    for (const Case &c : cases) {
        testing_support::ScopedTz zone(c.zone);
        EXPECT_EQ(localDayKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.day)) << c.zone << " " << c.text;
    }
}

TEST_F(FormatTest, ClockTimeFollowsTheMachineZone) {
    const Json serverText("2024-05-01 09:05:00");  // Japan time
    {
        testing_support::ScopedTz japan("JST-9");
        EXPECT_EQ(formatTime(serverText), QStringLiteral("09:05"));
    }
    {
        testing_support::ScopedTz plusOne("XXX-1");
        EXPECT_EQ(formatTime(serverText), QStringLiteral("01:05"));
    }
    {
        // A zone with summer time: each instant takes the offset of its own date.
        testing_support::ScopedTz eastern("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(formatTime(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC)), QStringLiteral("07:00"));
        EXPECT_EQ(formatTime(QDateTime(QDate(2025, 7, 15), QTime(12, 0), Qt::UTC)), QStringLiteral("08:00"));
        const QDateTime localSummer(QDate(2025, 7, 15), QTime(8, 0), Qt::LocalTime);
        EXPECT_EQ(formatTime(localSummer), QStringLiteral("08:00"));
        clock.setWall(QDateTime(QDate(2025, 7, 15), QTime(12, 30), Qt::UTC));  // 08:30 there
        AppLang::code().set(QStringLiteral("en"));
        EXPECT_EQ(relTime(localSummer), QStringLiteral("30 min"));
        EXPECT_EQ(dayHeader(QDateTime(QDate(2025, 7, 15), QTime(3, 59), Qt::UTC)), QStringLiteral("Yesterday"));
        EXPECT_EQ(dayHeader(QDateTime(QDate(2025, 7, 15), QTime(4, 0), Qt::UTC)), QStringLiteral("Today"));
    }
    EXPECT_EQ(formatTime(Json("no time")), QString());
    EXPECT_EQ(formatTime(QDateTime(QDate(2025, 1, 1), QTime(23, 7), Qt::UTC)), QStringLiteral("23:07"));
}

TEST(FormatPlainTest, BytesPadAndInitials) {
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},         {1024, "1 KB"},         {1536, "2 KB"},
        {1048575, "1024 KB"}, {1048576, "1.0 MB"},      {5400000, "5.1 MB"},
    };
    for (const auto &[n, text] : sizes) EXPECT_EQ(formatBytes(n), QString::fromLatin1(text)) << n;

    EXPECT_EQ(_pad(7), QStringLiteral("07"));
    EXPECT_EQ(_pad(123), QStringLiteral("123"));

    const std::pair<const char *, const char *> names[] = {
        {"jo silva", "JS"},       {"  Ana  Maria  Costa ", "AC"}, {"aiko", "A"},   {"山田 太郎", "山"},
        {"   ", "\u00B7"},        {"", "\u00B7"},                 {"élodie martin", "É"},
        {"\U0001D49C bc", "\U0001D49C"},  // a character outside the basic plane stays whole
    };
    for (const auto &[name, expected] : names)
        EXPECT_EQ(initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

} // namespace
} // namespace zelto::test
