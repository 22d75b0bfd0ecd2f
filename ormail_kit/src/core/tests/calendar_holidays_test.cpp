#include "ormail_kit/src/core/calendar_holidays.h"

#include <gtest/gtest.h>

#include <QDate>

namespace ormail_kit::cal {
namespace {

QString keyAt(const char *day) { return QString::fromLatin1(day); }

// What the holiday map holds on a day ("" for none).
QString holidayOn(const char *day) {
    const QString key = keyAt(day);
    const HolidayMap &map = _jpHolidays(key.left(4).toInt());
    const auto it = map.find(key);
    return it == map.end() ? QString() : it->second;
}

TEST(MailCalendarHolidays, EachRuleOverASpreadOfYears) {
    struct Case {
        const char *day;
        const char *key;  // "" : no holiday that day
    };
    const Case cases[] = {
        // Fixed days and the second Monday of January.
        {"2025-01-01", "ganjitsu"}, {"2025-01-13", "seijin"}, {"2000-01-10", "seijin"}, {"2025-02-11", "kenkoku"},
        // The Emperor's Birthday moved in 2019 and skipped that year.
        {"2018-12-23", "tenno"}, {"2018-12-24", "furikae"}, {"2017-12-23", "tenno"}, {"2019-12-23", ""}, {"2019-02-23", ""},
        {"2020-02-23", "tenno"}, {"2020-02-24", "furikae"},
        // Equinoxes by the formula.
        {"2024-03-20", "shunbun"}, {"2025-03-20", "shunbun"}, {"2024-09-22", "shubun"}, {"2025-09-23", "shubun"},
        // Golden week.
        {"2025-04-29", "showa"}, {"2025-05-03", "kenpo"}, {"2025-05-04", "midori"}, {"2025-05-05", "kodomo"}, {"2025-05-06", "furikae"},
        // Marine Day: fixed before 2003, the Olympic years, else the third Monday.
        {"2002-07-20", "umi"}, {"2003-07-21", "umi"}, {"2020-07-23", "umi"}, {"2021-07-22", "umi"}, {"2025-07-21", "umi"},
        // Mountain Day from 2016, moved in the Olympic years.
        {"2015-08-11", ""}, {"2016-08-11", "yama"}, {"2020-08-10", "yama"}, {"2021-08-08", "yama"}, {"2021-08-09", "furikae"},
        // Respect for the Aged Day.
        {"2002-09-15", "keiro"}, {"2002-09-16", "furikae"}, {"2001-09-15", "keiro"}, {"2025-09-15", "keiro"},
        // Sports Day: the old key before 2020, the Olympic dates, then the second Monday of October.
        {"2019-10-14", "taiiku"}, {"2020-07-24", "sports"}, {"2020-10-12", ""}, {"2021-07-23", "sports"}, {"2022-10-10", "sports"},
        {"2025-11-03", "bunka"}, {"2025-11-23", "kinro"}, {"2025-11-24", "furikae"},
        // 2019: the accession days and the citizens' holidays around them.
        {"2019-04-30", "kokumin"}, {"2019-05-01", "sokui"}, {"2019-05-02", "kokumin"}, {"2019-05-06", "furikae"}, {"2019-10-22", "sokuirei"},
        // Sandwiched days.
        {"2009-09-22", "kokumin"}, {"2026-09-22", "kokumin"}, {"2015-09-22", "kokumin"},
        // A Sunday Constitution Day moves its substitute past 4 and 5 May.
        {"2026-05-03", "kenpo"}, {"2026-05-06", "furikae"},
        // Ordinary days.
        {"2025-06-10", ""}, {"2025-12-31", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(holidayOn(c.day), QString::fromLatin1(c.key)) << c.day;
}

TEST(MailCalendarHolidays, RangeOfYearsAndTheCache) {
    EXPECT_TRUE(_jpHolidays(1999).empty());
    EXPECT_TRUE(_jpHolidays(2100).empty());
    EXPECT_FALSE(_jpHolidays(2000).empty());
    EXPECT_FALSE(_jpHolidays(2099).empty());
    EXPECT_EQ(&_jpHolidays(2025), &_jpHolidays(2025)) << "computed once, then served from the cache";
    EXPECT_EQ(_jpHolidays(2025), computeJpHolidays(2025));
    // A substitute never reaches into the next year.
    for (int year = 2000; year <= 2099; ++year)
        for (const auto &[key, name] : _jpHolidays(year)) ASSERT_TRUE(key.startsWith(QString::number(year))) << key.toStdString();
    // 2023: 1 January is a Sunday, so the 2nd is a substitute.
    EXPECT_EQ(holidayOn("2023-01-02"), QStringLiteral("furikae"));
}

TEST(MailCalendarHolidays, NamesPerLanguage) {
    struct Case {
        const char *day;
        const char *lang;
        const char *name;
    };
    const Case cases[] = {
        {"2025-01-01", "ja", "元日"},
        {"2025-01-01", "pt", "Ano-Novo"},
        {"2025-01-01", "en", "New Year's Day"},
        {"2025-01-01", "fil", "Bagong Taon"},
        {"2025-01-01", "zh", "Ano-Novo"},
        {"2025-01-01", "es", "Ano-Novo"},
        {"2025-05-06", "en", "Substitute Holiday"},
        {"2019-10-22", "ja", "即位礼正殿の儀"},
        {"2026-09-22", "fil", "Pambansang Holiday"},
        {"2025-06-10", "en", ""},
        {"abcd-01-01", "en", ""},
        {"", "en", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_holName(QString::fromLatin1(c.day), QString::fromLatin1(c.lang)), QString::fromUtf8(c.name)) << c.day << " " << c.lang;
}

} // namespace
} // namespace ormail_kit::cal
