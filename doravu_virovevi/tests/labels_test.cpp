// The kit's texts per language: the choice of set, the fixed texts, names and
// the date, time and count formats.

#include "doravu_virovevi/src/labels.h"

#include <gtest/gtest.h>

namespace doravu_virovevi {
namespace {

// Checks the text sets against tables of expected strings, with this helper reading the literals
// as UTF-8 so that accents and Japanese text compare correctly. Each test first gets a set through
// QCalLabels::of and then asks it for texts, so the choice of set is tested before the rest. The
// later tests move from fixed words to formatted titles, and from there to times, hours and
// counts. Most loops stream the language code, which names the failing row.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

TEST(QCalLabelsTest, OfPicksTheSetFromTheCode) {
    // Region suffixes, with hyphen or underscore, and letter case do not matter, and "fil" shares
    // the set of "tl". A language without its own set, such as "es", falls back to "ja".
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"pt-BR", "pt"}, {"pt", "pt"}, {"EN", "en"}, {"en_US", "en"}, {"fil", "tl"}, {"tl-PH", "tl"},
        {"zh", "ja"},    {"vi", "ja"}, {"es", "ja"}, {"", "ja"},      {"ja", "ja"},
    };
    for (const auto &[code, want] : cases) EXPECT_EQ(QCalLabels::of(s(code)).code, s(want)) << code;
    EXPECT_TRUE(QCalLabels::of(QStringLiteral("zh")).ja());
    EXPECT_FALSE(QCalLabels::of(QStringLiteral("en")).ja());
}

TEST(QCalLabelsTest, FixedTextsAndNames) {
    struct Case {
        const char *code;
        QStringList fixed; // today prev next day week month list year weekdays workday emptyMonth holiday items allDay
        QString sunday, saturday, march, firstOfMarch;
    };
    const std::vector<Case> cases = {
        {"pt",
         {s("Hoje"), s("Anterior"), s("Próximo"), s("Dia"), s("Semana"), s("Mês"), s("Lista"), s("Ano"),
          s("Dias úteis"), s("Dia de trabalho"), s("Nenhum item neste mês."), s("Feriado"), s("Quantidade de itens"),
          s("Dia todo")},
         s("Dom"), s("Sáb"), s("Março"), s("1 mar.")},
        {"ja",
         {s("今日"), s("前へ"), s("次へ"), s("日"), s("週"), s("月"), s("一覧"), s("年間"), s("平日"), s("出勤日"),
          s("この月の予定はありません。"), s("国民の祝日"), s("予定の数"), s("終日")},
         s("日"), s("土"), s("3月"), s("3月1日")},
        {"en",
         {s("Today"), s("Previous"), s("Next"), s("Day"), s("Week"), s("Month"), s("List"), s("Year"), s("Weekdays"),
          s("Workday"), s("No items this month."), s("Holiday"), s("Number of items"), s("All day")},
         s("Sun"), s("Sat"), s("March"), s("Mar 1")},
        {"tl",
         {s("Ngayon"), s("Nakaraan"), s("Susunod"), s("Araw"), s("Linggo"), s("Buwan"), s("Listahan"), s("Taon"),
          s("Mga araw ng trabaho"), s("Araw ng trabaho"), s("Walang item ngayong buwan."), s("Pista opisyal"),
          s("Bilang ng item"), s("Buong araw")},
         s("Lin"), s("Sab"), s("Marso"), s("Mar 1")},
    };
    for (const Case &c : cases) {
        const QCalLabels l = QCalLabels::of(s(c.code));
        // Must keep the order of the fixed lists above, since the two are compared whole. A text
        // added here needs a place at the same position for each language.
        const QStringList got = {l.today(),   l.prev(),    l.next(),       l.day(),           l.week(),
                                 l.month(),   l.list(),    l.year(),       l.weekdays(),      l.workday(),
                                 l.emptyMonth(), l.holidayLegend(), l.itemsLegend(), l.allDay()};
        EXPECT_EQ(got, c.fixed) << c.code;
        // Weekdays count from 0 for Sunday to 6 for Saturday, while months below count from 1.
        EXPECT_EQ(l.weekdayShort(0), c.sunday) << c.code;
        EXPECT_EQ(l.weekdayShort(6), c.saturday) << c.code;
        EXPECT_EQ(l.monthName(3), c.march) << c.code;
        EXPECT_EQ(l.firstOfMonth(QDate(2025, 3, 1)), c.firstOfMarch) << c.code;
    }
    // June is "Hun" here, so the short month comes from the language's own names and not from the
    // English ones, which "Mar" alone could not tell apart.
    EXPECT_EQ(QCalLabels::of("tl").firstOfMonth(QDate(2025, 6, 1)), s("Hun 1"));
    // January and December are the ends of the month range, where an index off by one would show.
    EXPECT_EQ(QCalLabels::of("pt").monthName(1), s("Janeiro"));
    EXPECT_EQ(QCalLabels::of("tl").monthName(12), s("Disyembre"));
    EXPECT_EQ(QCalLabels::of("ja").monthName(12), s("12月"));
}

TEST(QCalLabelsTest, TitlesPerKindAndLanguage) {
    const QDate d(2025, 3, 5);
    struct Case {
        const char *code, *kind;
        QString want;
    };
    // Without a third argument the week title starts at the date itself, not at its Sunday: 5
    // March plus 6 days gives 03.11. Portuguese writes the month in lower case inside a day title
    // but capitalised at the start of a month title.
    const std::vector<Case> cases = {
        {"pt", "year", s("2025")},          {"ja", "year", s("2025年")},
        {"en", "week", s("03.05 - 03.11")}, {"pt", "day", s("5 de março de 2025")},
        {"en", "day", s("March 5, 2025")},  {"tl", "day", s("Marso 5, 2025")},
        {"ja", "day", s("2025.03.05 (水)")}, {"pt", "month", s("Março de 2025")},
        {"en", "month", s("March 2025")},   {"tl", "list", s("Marso 2025")},
        {"ja", "month", s("2025.03")},
    };
    for (const Case &c : cases) EXPECT_EQ(QCalLabels::of(s(c.code)).title(s(c.kind), d), c.want) << c.code << c.kind;
    // The third argument is the first day of the week and replaces the date: 28 December plus 6
    // days is 3 January, and the title shows no year.
    EXPECT_EQ(QCalLabels::of("en").title("week", QDate(2025, 12, 31), QDate(2025, 12, 28)), s("12.28 - 01.03"));
}

TEST(QCalLabelsTest, TimesHoursAndCounts) {
    const QCalLabels ja = QCalLabels::of("ja"), en = QCalLabels::of("en"), pt = QCalLabels::of("pt"),
                     tl = QCalLabels::of("tl");
    const QDate d(2025, 3, 5);
    // Hours are not padded but minutes are. Midnight counts as 0 and noon stays 12; from 13 on, 12
    // is subtracted, so 13:05 becomes 1:05.
    const std::vector<std::pair<QTime, QString>> jaTimes = {
        {QTime(0, 5), s("午前 0:05")},   {QTime(9, 5), s("午前 9:05")},   {QTime(11, 59), s("午前 11:59")},
        {QTime(12, 30), s("午後 12:30")}, {QTime(13, 5), s("午後 1:05")}, {QTime(23, 0), s("午後 11:00")},
    };
    for (const auto &[t, want] : jaTimes) EXPECT_EQ(ja.time(QDateTime(d, t)), want);
    // The other languages tested use the 24-hour clock with a padded hour.
    EXPECT_EQ(en.time(QDateTime(d, QTime(9, 5))), s("09:05"));
    EXPECT_EQ(tl.time(QDateTime(d, QTime(21, 40))), s("21:40"));

    // Unlike the times above, hour 0 is written as 12 with the morning word; 13 becomes 1 in the
    // same way as there.
    const std::vector<std::pair<int, QString>> jaHours = {
        {0, s("午前 12時")}, {1, s("午前 1時")}, {11, s("午前 11時")}, {12, s("午後 12時")}, {13, s("午後 1時")}, {23, s("午後 11時")}};
    for (const auto &[h, want] : jaHours) EXPECT_EQ(ja.hour(h), want);
    EXPECT_EQ(pt.hour(7), s("07:00"));

    // Portuguese uses the plural for zero, so a test for "more than one" would give the wrong
    // word.
    EXPECT_EQ(pt.items(0), s("0 itens"));
    EXPECT_EQ(pt.items(1), s("1 item"));
    EXPECT_EQ(en.items(1), s("1 item"));
    EXPECT_EQ(en.items(2), s("2 items"));
    // This set keeps one form for every count tested.
    EXPECT_EQ(tl.items(0), s("0 item"));
    EXPECT_EQ(tl.items(5), s("5 item"));
    EXPECT_EQ(ja.items(3), s("3件"));
    // The English set can also be built directly, and month() gives the same text as the "month"
    // title.
    EXPECT_EQ(QCalLabelsEn().month(d), s("March 2025"));
}

} // namespace
} // namespace doravu_virovevi
