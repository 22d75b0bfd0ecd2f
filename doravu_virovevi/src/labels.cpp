/*
 * Supplies the calendar's words and date formats in four languages. of() reduces a language code
 * to one of four stored codes, column() turns that into an index, and pick() and the weekday table
 * read their text by it, so the order Portuguese, Japanese, English, Tagalog must be the same in
 * all three. The date and count formats branch on the same index, and an object holds no state
 * besides its code.
 */
#include "doravu_virovevi/src/labels.h"

namespace doravu_virovevi {

namespace {

// Portuguese months are stored in lower case for use inside a longer date; monthName() raises the
// first letter where the month stands first.
const char *const kMonthsPt[] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                 "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
const char *const kMonthsEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char *const kMonthsTl[] = {"Enero", "Pebrero", "Marso",     "Abril",   "Mayo",      "Hunyo",
                                 "Hulyo", "Agosto",  "Setyembre", "Oktubre", "Nobyembre", "Disyembre"};
const char *const kWeekdays[4][7] = {
    {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"},
    {"日", "月", "火", "水", "木", "金", "土"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Lin", "Lun", "Mar", "Miy", "Huw", "Biy", "Sab"},
};

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Only the start of the code counts, in upper or lower case: "pt-BR" gives pt and "fil-PH" gives
// tl, while "de" or an empty code gives ja.
QCalLabels QCalLabels::of(const QString &languageCode) {
    const QString c = languageCode.toLower();
    QCalLabels l;
    if (c.startsWith(QLatin1String("pt"))) l.code = QStringLiteral("pt");
    else if (c.startsWith(QLatin1String("en"))) l.code = QStringLiteral("en");
    else if (c.startsWith(QLatin1String("tl")) || c.startsWith(QLatin1String("fil"))) l.code = QStringLiteral("tl");
    else l.code = QStringLiteral("ja");
    return l;
}

int QCalLabels::column() const {
    if (code == QLatin1String("pt")) return 0;
    if (code == QLatin1String("en")) return 2;
    if (code == QLatin1String("tl")) return 3;
    return 1;
}

QString QCalLabels::pick(const char *pt, const char *ja, const char *en, const char *tl) const {
    const char *const all[] = {pt, ja, en, tl};
    return QString::fromUtf8(all[column()]);
}

QString QCalLabels::today() const { return pick("Hoje", "今日", "Today", "Ngayon"); }
QString QCalLabels::prev() const { return pick("Anterior", "前へ", "Previous", "Nakaraan"); }
QString QCalLabels::next() const { return pick("Próximo", "次へ", "Next", "Susunod"); }
QString QCalLabels::day() const { return pick("Dia", "日", "Day", "Araw"); }
QString QCalLabels::week() const { return pick("Semana", "週", "Week", "Linggo"); }
QString QCalLabels::month() const { return pick("Mês", "月", "Month", "Buwan"); }
QString QCalLabels::list() const { return pick("Lista", "一覧", "List", "Listahan"); }
QString QCalLabels::year() const { return pick("Ano", "年間", "Year", "Taon"); }
QString QCalLabels::weekdays() const { return pick("Dias úteis", "平日", "Weekdays", "Mga araw ng trabaho"); }
QString QCalLabels::workday() const { return pick("Dia de trabalho", "出勤日", "Workday", "Araw ng trabaho"); }
QString QCalLabels::emptyMonth() const {
    return pick("Nenhum item neste mês.", "この月の予定はありません。", "No items this month.",
                "Walang item ngayong buwan.");
}
QString QCalLabels::holidayLegend() const { return pick("Feriado", "国民の祝日", "Holiday", "Pista opisyal"); }
QString QCalLabels::itemsLegend() const {
    return pick("Quantidade de itens", "予定の数", "Number of items", "Bilang ng item");
}
QString QCalLabels::allDay() const { return pick("Dia todo", "終日", "All day", "Buong araw"); }

// The double modulo wraps numbers outside 0 to 6, negative ones too: 7 gives 0, Sunday, and -1
// gives 6, Saturday.
QString QCalLabels::weekdayShort(int weekday) const {
    return QString::fromUtf8(kWeekdays[column()][((weekday % 7) + 7) % 7]);
}

// Months outside 1 to 12 are clamped to keep the table index in range, so 0 reads as January and
// 13 as December. Japanese needs no table: 5 gives 5月.
QString QCalLabels::storedMonth(int month) const {
    const int i = qBound(1, month, 12) - 1;
    switch (column()) {
    case 0: return QString::fromUtf8(kMonthsPt[i]);
    case 2: return QString::fromUtf8(kMonthsEn[i]);
    case 3: return QString::fromUtf8(kMonthsTl[i]);
    default: return QString::number(i + 1) + QStringLiteral("月");
    }
}

QString QCalLabels::monthName(int month) const {
    QString s = storedMonth(month);
    if (column() == 0 && !s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

// The day in date is ignored. March gives "1 mar." in Portuguese, "3月1日" in Japanese and "Mar 1"
// in English. The cut counts QString characters, not UTF-8 bytes, so an accented letter is not
// split.
QString QCalLabels::firstOfMonth(QDate date) const {
    switch (column()) {
    case 0: return QStringLiteral("1 ") + storedMonth(date.month()).left(3) + QLatin1Char('.');
    case 1: return QString::number(date.month()) + QStringLiteral("月1日");
    default: return storedMonth(date.month()).left(3) + QStringLiteral(" 1");
    }
}

QString QCalLabels::title(const QString &kind, QDate date, std::optional<QDate> weekStart) const {
    if (!date.isValid()) return {};
    const int c = column();
    if (kind == QLatin1String("year")) return QString::number(date.year()) + (c == 1 ? QStringLiteral("年") : QString());
    if (kind == QLatin1String("week")) {
        // Without a valid weekStart the range begins at date itself. The end is six days on,
        // across month and year limits: a start of 29 December 2024 gives "12.29 - 01.04".
        const QDate s = weekStart && weekStart->isValid() ? *weekStart : date;
        const QDate e = s.addDays(6);
        return two(s.month()) + QLatin1Char('.') + two(s.day()) + QStringLiteral(" - ") + two(e.month()) +
               QLatin1Char('.') + two(e.day());
    }
    if (kind == QLatin1String("day")) {
        switch (c) {
        case 0:
            return QStringLiteral("%1 de %2 de %3").arg(date.day()).arg(storedMonth(date.month())).arg(date.year());
        case 1:
            // The year fills %1 first, then the three-part arg fills the places left. dayOfWeek()
            // counts Sunday as 7, which % 7 turns into 0. 15 May 2024 gives "2024.05.15 (水)".
            return QStringLiteral("%1.%2.%3 (%4)")
                .arg(date.year())
                .arg(two(date.month()), two(date.day()), weekdayShort(date.dayOfWeek() % 7));
        default: return QStringLiteral("%1 %2, %3").arg(storedMonth(date.month())).arg(date.day()).arg(date.year());
        }
    }
    switch (c) {
    case 0: return QStringLiteral("%1 de %2").arg(monthName(date.month())).arg(date.year());
    case 1: return QStringLiteral("%1.%2").arg(date.year()).arg(two(date.month()));
    default: return QStringLiteral("%1 %2").arg(storedMonth(date.month())).arg(date.year());
    }
}

// Japanese uses a 12-hour clock: 15:05 becomes "午後 3:05", 12:30 becomes "午後 12:30" and 0:05
// becomes "午前 0:05". The other languages keep 24 hours with two digits, as in "09:05".
QString QCalLabels::time(const QDateTime &moment) const {
    const QTime t = moment.time();
    if (!ja()) return two(t.hour()) + QLatin1Char(':') + two(t.minute());
    const int h = t.hour();
    const int h12 = h <= 12 ? h : h - 12;
    return (h < 12 ? QStringLiteral("午前 ") : QStringLiteral("午後 ")) + QString::number(h12) + QLatin1Char(':') +
           two(t.minute());
}

// In Japanese, midnight and noon are both written as 12, so each has its own case before the
// subtraction: 0 gives "午前 12時" and 13 gives "午後 1時".
QString QCalLabels::hour(int hour) const {
    if (!ja()) return two(hour) + QStringLiteral(":00");
    if (hour == 0) return QStringLiteral("午前 12時");
    if (hour < 12) return QStringLiteral("午前 ") + QString::number(hour) + QStringLiteral("時");
    if (hour == 12) return QStringLiteral("午後 12時");
    return QStringLiteral("午後 ") + QString::number(hour - 12) + QStringLiteral("時");
}

// Only exactly 1 takes the singular in Portuguese and English, so 0 gives "0 itens" and "0 items".
QString QCalLabels::items(int n) const {
    switch (column()) {
    case 0: return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" itens"));
    case 2: return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    case 3: return QString::number(n) + QStringLiteral(" item");
    default: return QString::number(n) + QStringLiteral("件");
    }
}

QString QCalLabelsEn::month(QDate date) const {
    // An invalid date has month 0, which would index before the start of the table, so it must
    // leave here. 15 May 2024 gives "May 2024".
    if (!date.isValid()) return {};
    return QString::fromUtf8(kMonthsEn[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.year());
}

} // namespace doravu_virovevi
