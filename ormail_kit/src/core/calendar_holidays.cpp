/*
 * Works out the Japanese holidays of a year as a map from day key to holiday key, and turns those
 * keys into names. computeJpHolidays works in three passes whose order matters: named days first,
 * then days caught between two holidays, then substitutes for Sundays, since each pass looks up
 * what the earlier ones stored. _jpHolidays caches the result per year behind a lock, and _holName
 * joins that cache with the name table.
 */
#include "ormail_kit/src/core/calendar_holidays.h"

#include <QDate>

#include <cmath>
#include <mutex>

namespace ormail_kit::cal {

namespace {

// One row for each holiday key; the keys are plain ASCII, the names UTF-8. A key stored by
// computeJpHolidays needs a row here, or its day would be a holiday with an empty name.
struct HolidayName {
    const char *key;
    const char *ja;
    const char *pt;
    const char *en;
    const char *fil;
};

// Calendar data, not texts of the kit's message tables.
constexpr HolidayName kHolidayNames[] = {
    {"ganjitsu", "元日", "Ano-Novo", "New Year's Day", "Bagong Taon"},
    {"seijin", "成人の日", "Dia da Maioridade", "Coming of Age Day", "Araw ng Pagtanda"},
    {"kenkoku", "建国記念の日", "Dia da Fundação Nacional", "National Foundation Day", "Araw ng Pagkakatatag ng Bansa"},
    {"tenno", "天皇誕生日", "Aniversário do Imperador", "Emperor's Birthday", "Kaarawan ng Emperador"},
    {"shunbun", "春分の日", "Equinócio da Primavera", "Vernal Equinox Day", "Araw ng Vernal Equinox"},
    {"showa", "昭和の日", "Dia de Showa", "Showa Day", "Araw ng Showa"},
    {"kenpo", "憲法記念日", "Dia da Constituição", "Constitution Day", "Araw ng Konstitusyon"},
    {"midori", "みどりの日", "Dia do Verde", "Greenery Day", "Araw ng Kalikasan"},
    {"kodomo", "こどもの日", "Dia das Crianças", "Children's Day", "Araw ng mga Bata"},
    {"umi", "海の日", "Dia do Mar", "Marine Day", "Araw ng Dagat"},
    {"yama", "山の日", "Dia da Montanha", "Mountain Day", "Araw ng Bundok"},
    {"keiro", "敬老の日", "Dia do Respeito aos Idosos", "Respect for the Aged Day", "Araw ng Paggalang sa Matatanda"},
    {"shubun", "秋分の日", "Equinócio de Outono", "Autumnal Equinox Day", "Araw ng Autumnal Equinox"},
    {"sports", "スポーツの日", "Dia do Esporte", "Sports Day", "Araw ng Palakasan"},
    {"taiiku", "体育の日", "Dia da Educação Física", "Health and Sports Day", "Araw ng Kalusugan at Palakasan"},
    {"bunka", "文化の日", "Dia da Cultura", "Culture Day", "Araw ng Kultura"},
    {"kinro", "勤労感謝の日", "Dia de Ação de Graças ao Trabalho", "Labor Thanksgiving Day", "Araw ng Pasasalamat sa Paggawa"},
    {"sokui", "即位の日", "Dia da Entronização", "Enthronement Day", "Araw ng Pagluklok"},
    {"sokuirei", "即位礼正殿の儀", "Cerimônia de Entronização", "Enthronement Ceremony", "Seremonya ng Pagluklok"},
    {"kokumin", "国民の休日", "Feriado nacional", "Citizens' Holiday", "Pambansang Holiday"},
    {"furikae", "振替休日", "Feriado compensatório", "Substitute Holiday", "Kapalit na Holiday"},
};

QString keyOf(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Day of the n-th Monday of `month` in `year`.
int nthMonday(int year, int month, int n) {
    const int w = QDate(year, month, 1).dayOfWeek();  // 1 = Monday .. 7 = Sunday
    // Days from the 1st to the first Monday, 0 to 6; the extra + 7 is needed because % keeps the
    // minus sign in C++. January 2023 starts on a Sunday (7): (-6 % 7 + 7) % 7 = 1, so the second
    // Monday is 1 + 1 + 7 = 9.
    const int offset = (((1 - w) % 7) + 7) % 7;
    return 1 + offset + 7 * (n - 1);
}

// The equinox drifts by 0.242194 day a year and falls back a day with each leap year, which the
// integer division y / 4 counts. March 2024: y = 44, 20.8431 + 10.6565 - 11 = 20.4996, so the
// 20th.
int equinoxDay(int year, double base) {
    const int y = year - 1980;
    return int(std::floor(base + 0.242194 * y - (y / 4)));
}

} // namespace

HolidayMap computeJpHolidays(int year) {
    HolidayMap map;
    if (year < 2000 || year > 2099) return map;
    // Storing by date means that a second holiday on the same day replaces the first one's key.
    auto put = [&](int month, int day, const char *key) { map[keyOf(QDate(year, month, day))] = QString::fromLatin1(key); };

    put(1, 1, "ganjitsu");
    put(1, nthMonday(year, 1, 2), "seijin");
    put(2, 11, "kenkoku");
    // Neither branch takes 2019, so that year has no "tenno" day.
    if (year >= 2020) put(2, 23, "tenno");
    else if (year <= 2018) put(12, 23, "tenno");
    put(3, equinoxDay(year, 20.8431), "shunbun");
    put(4, 29, "showa");
    put(5, 3, "kenpo");
    put(5, 4, "midori");
    put(5, 5, "kodomo");
    // 2020 and 2021 have their own dates, here and for "yama" and "sports" below; they must be
    // tested before the general year rules, which would match them too.
    if (year == 2020) put(7, 23, "umi");
    else if (year == 2021) put(7, 22, "umi");
    else if (year < 2003) put(7, 20, "umi");
    else put(7, nthMonday(year, 7, 3), "umi");
    // Years before 2016 match no branch and get no such day.
    if (year == 2020) put(8, 10, "yama");
    else if (year == 2021) put(8, 8, "yama");
    else if (year >= 2016) put(8, 11, "yama");
    if (year < 2003) put(9, 15, "keiro");
    else put(9, nthMonday(year, 9, 3), "keiro");
    put(9, equinoxDay(year, 23.2488), "shubun");
    // The day left October in 2020 and 2021 but already had its new key: "taiiku" is used up to
    // 2019, "sports" from 2020.
    if (year == 2020) put(7, 24, "sports");
    else if (year == 2021) put(7, 23, "sports");
    else put(10, nthMonday(year, 10, 2), year < 2020 ? "taiiku" : "sports");
    put(11, 3, "bunka");
    put(11, 23, "kinro");
    // These have to be in the map before the next pass: with 1 May 2019 a holiday, 30 April and 2
    // May each lie between two holidays and become "kokumin".
    if (year == 2019) {
        put(5, 1, "sokui");
        put(10, 22, "sokuirei");
    }

    // A working day between two holidays is a holiday too (not a Sunday).
    for (QDate d(year, 1, 2); d <= QDate(year, 12, 30); d = d.addDays(1)) {
        const QString key = keyOf(d);
        if (map.count(key) || d.dayOfWeek() == 7) continue;
        // Another example is 2015, when "keiro" on 21 September and "shubun" on the 23rd make the
        // 22nd a holiday. The loop's bounds, 2 January to 30 December, keep both neighbours inside
        // the year.
        if (map.count(keyOf(d.addDays(-1))) && map.count(keyOf(d.addDays(1)))) map[key] = QStringLiteral("kokumin");
    }

    // A holiday on a Sunday moves to the next day that is none.
    std::vector<std::pair<QString, QString>> sorted(map.begin(), map.end());
    const QString prefix = QString::number(year);
    // Walks a copy taken before this pass, so substitutes added on the way are not visited
    // themselves, though the search for a free day does see them.
    for (const auto &[key, name] : sorted) {
        if (name == QLatin1String("furikae")) continue;
        const QDate d = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        if (d.dayOfWeek() != 7) continue;
        // The Sunday itself is in the map, so the search moves at least one day. In 2020, 3 May
        // was a Sunday and the 4th and 5th were holidays, so the substitute fell on the 6th.
        QDate next = d;
        while (map.count(keyOf(next))) next = next.addDays(1);
        const QString nextKey = keyOf(next);
        // Keeps the map to keys of its own year.
        if (nextKey.startsWith(prefix)) map[nextKey] = QStringLiteral("furikae");
    }
    return map;
}

const HolidayMap &_jpHolidays(int year) {
    // The UI thread calls this; the lock keeps a benchmark or worker safe as well.
    static std::mutex lock;
    static std::map<int, HolidayMap> holCache;
    // Held during the computation as well, so a year is computed once even if two threads ask for
    // it together.
    std::lock_guard<std::mutex> guard(lock);
    auto it = holCache.find(year);
    if (it == holCache.end()) it = holCache.emplace(year, computeJpHolidays(year)).first;
    // The reference stays valid after the lock is released: std::map does not move its entries
    // when others are added, and none is ever erased here.
    return it->second;
}

// The table is short and searched in order; Portuguese is the last branch and so serves every
// language not tested before it.
QString holidayKeyName(const QString &key, const QString &lang) {
    for (const HolidayName &n : kHolidayNames) {
        if (key != QLatin1String(n.key)) continue;
        const char *text = lang == QLatin1String("ja")    ? n.ja
                           : lang == QLatin1String("en")  ? n.en
                           : lang == QLatin1String("fil") ? n.fil
                                                          : n.pt;
        return QString::fromUtf8(text);
    }
    return {};
}

QString _holName(const QString &dayKey, const QString &lang) {
    bool ok = false;
    const int year = dayKey.left(4).toInt(&ok);
    // A key that does not begin with a number asks for year 0, which lies outside the range and
    // yields an empty map, hence no name.
    const HolidayMap &map = _jpHolidays(ok ? year : 0);
    const auto it = map.find(dayKey);
    if (it == map.end()) return {};
    return holidayKeyName(it->second, lang);
}

} // namespace ormail_kit::cal
