/*
 * Turns event objects from the service into Ev records and does the day, clock and ordering work
 * on them. A loaded list goes through _byDay once; _forDay then answers for single days from that
 * index. The index holds positions, not events, so it fits only the exact list it was built from
 * and must be rebuilt when that list is changed or reordered. Day comparisons are plain text
 * comparisons, which hold because day keys are zero-padded to a fixed width.
 */
#include "ormail_kit/src/core/calendar_events.h"

#include "ormail_kit/src/core/json_read.h"

#include "framework/clock.h"
#include "platform/date_format.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace ormail_kit::cal {

Ev Ev::fromJson(const Json &object) {
    Ev e;
    e.event = CalEvent::fromJson(object);
    // A value that is not an object is replaced by an empty one, so the getters below look their
    // keys up in an object in every case.
    e.raw = object.is_object() ? object : Json::object();
    e.endDate_ = _s(member(e.raw, "endDate"));
    // The condition covers the whole "allDay or no start" test: -1 stands for both, and sorts
    // before midnight, which is 0.
    e.startMin_ = e.event.allDay || e.event.start.isEmpty() ? -1 : _toMin(e.event.start);
    return e;
}

bool Ev::readonly() const { return _b(member(raw, "readonly")); }
QString Ev::calendarName() const { return _s(member(raw, "calendarName")); }
QString Ev::calendarOwner() const { return _s(member(raw, "calendarOwner")); }
QString Ev::url() const { return _s(member(raw, "url")); }

QString Ev::audience() const {
    // An explicit null counts like a missing key; an empty text is not null and does not become
    // "everyone".
    const Json &v = member(raw, "audience");
    return v.is_null() ? QStringLiteral("everyone") : _s(v);
}

qint64 Ev::calendarId() const { return _i(member(raw, "calendarId")); }

std::vector<qint64> Ev::userIds() const {
    std::vector<qint64> ids;
    const Json &list = member(raw, "userIds");
    if (!list.is_array()) return ids;
    // Ids of 0 or below are dropped; duplicates are kept.
    for (const Json &v : list)
        if (const qint64 id = _i(v); id > 0) ids.push_back(id);
    return ids;
}

QDate today() { return framework::Clock::I().wallNow().toLocalTime().date(); }

// The zero padding is a rule, not decoration: without it "2024-9-30" would sort after "2024-10-01"
// and the range tests in _forDay would fail.
QString _ymd(const QDate &date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> _parseYmd(const QString &key) {
    // Read by hand: every view parses each event's days on every rebuild.
    if (key.size() != 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-')) return std::nullopt;
    // Year, month and day sit at offsets 0, 5 and 8 with lengths 4, 2 and 2; a single non-digit
    // there rejects the key.
    int fields[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f)
        for (int i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            const char16_t c = key[i].unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            fields[f] = fields[f] * 10 + (c - u'0');
        }
    // Digits alone do not make a date: "2024-02-30" gets this far and is refused by isValid().
    const QDate d(fields[0], fields[1], fields[2]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Goes through QDate, so month ends and leap days come out right: "2024-02-28" moved by 2 gives
// "2024-03-01".
QString _addDays(const QString &key, int n) { return _ymd(_parseYmd(key).value_or(today()).addDays(n)); }

// "9:30" gives 9 * 60 + 30 = 570, "9" gives 540 and "10:xx" gives 600. Values are not limited to a
// day: "25:00" gives 1500.
int _toMin(const QString &clock) {
    const QStringList parts = clock.split(QLatin1Char(':'));
    bool ok = false;
    int hours = parts.value(0).trimmed().toInt(&ok);
    if (!ok) hours = 0;
    int minutes = 0;
    if (parts.size() > 1) {
        minutes = parts[1].trimmed().toInt(&ok);
        if (!ok) minutes = 0;
    }
    return hours * 60 + minutes;
}

// Hours wrap at midnight: 1500 minutes are 25 hours, 25 % 24 = 1, so the text is "01:00".
QString _fmtMin(int m) {
    const int h = (((m / 60) % 24) + 24) % 24;
    const int min = ((m % 60) + 60) % 60;
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0'));
}

QString _fmt(const L &l, const QDate &date, const QString &pattern) {
    // Midnight is taken in UTC so that the machine's time zone does not enter the figure handed to
    // the formatter.
    const qint64 wall = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QString text = platform::formatWall(wall, l.icuLocale(), pattern, false);
    if (text.isEmpty()) text = platform::formatWall(wall, QLocale().name(), pattern, false);
    return text;
}

// "13:05" becomes "午後 1:05" in Japanese and "9:05" becomes "09:05" elsewhere. The minute part is
// passed on as written, and a text without a colon comes back unchanged.
QString _kTime(const QString &lang, const QString &clock) {
    if (!clock.contains(QLatin1Char(':'))) return clock;
    const QString hourPart = clock.section(QLatin1Char(':'), 0, 0);
    const QString minutePart = clock.section(QLatin1Char(':'), 1, 1);
    bool ok = false;
    int h = hourPart.trimmed().toInt(&ok);
    if (!ok) h = 0;
    if (lang == QLatin1String("ja")) {
        // Hours 0 and 12 both leave remainder 0 and are shown as 12.
        const int h12 = h % 12 == 0 ? 12 : h % 12;
        return QString::fromUtf8(h < 12 ? "午前" : "午後") + QLatin1Char(' ') + QString::number(h12) + QLatin1Char(':') + minutePart;
    }
    return QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) + QLatin1Char(':') + minutePart;
}

QString _kDow(const L &l, int weekday) {
    if (l.code() == QLatin1String("ja")) return QString::fromUtf8("日月火水木金土").mid(weekday, 1);
    // 2024-01-07 was a Sunday, so adding the weekday number lands on the wanted day: 3 gives
    // 2024-01-10, a Wednesday. Dots go first, so that they do not count towards the length tested
    // below.
    QString name = _fmt(l, QDate(2024, 1, 7).addDays(weekday), QStringLiteral("EEE")).remove(QLatin1Char('.'));
    name = _cap(name);
    if (name.size() >= 4) name = name.left(3);
    return name;
}

QString _cap(const QString &text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

// Each part brings its own leading separator, so the label can be appended to other text, and is
// empty for a single-day timeless event. An end without a start is not shown.
QString _timeLabel(const Ev &e) {
    QString label;
    if (e.multi()) label += QStringLiteral(" · ") + e.event.date + QStringLiteral(" – ") + e.last();
    if (!e.event.allDay && !e.event.start.isEmpty()) {
        label += QStringLiteral(" · ") + e.event.start;
        if (!e.event.end.isEmpty()) label += QStringLiteral("–") + e.event.end;
    }
    return label;
}

DayIndex _byDay(const std::vector<Ev> &events) {
    DayIndex index;
    for (int i = 0; i < int(events.size()); ++i) {
        // A multi-day event is filed under its first day and also in multi, which is why _forDay
        // has to skip it in one of the two.
        index.byDay[events[i].event.date].push_back(i);
        if (events[i].multi()) index.multi.push_back(i);
    }
    // The sort is stable: events with the same start minute keep their order in the list.
    for (auto &[key, list] : index.byDay)
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return events[a].startMin() < events[b].startMin(); });
    return index;
}

std::vector<int> _forDay(const std::vector<Ev> &events, const DayIndex &index, const QDate &day) {
    const QString key = _ymd(day);
    std::vector<int> out;
    // Both ends count: an event from 2024-03-30 to 2024-04-02 is listed on each of those four
    // days.
    for (int i : index.multi)
        if (events[i].event.date <= key && events[i].last() >= key) out.push_back(i);
    if (const auto it = index.byDay.find(key); it != index.byDay.end())
        for (int i : it->second)
            if (!events[i].multi()) out.push_back(i);
    return out;
}

// All-day events come first even if they carry a start text. With equal minutes the text decides,
// so "09:00" precedes "9:00", and the title settles the rest.
bool _sortDay(const Ev &a, const Ev &b) {
    const bool aTimeless = a.event.allDay || a.event.start.isEmpty();
    const bool bTimeless = b.event.allDay || b.event.start.isEmpty();
    if (aTimeless != bTimeless) return aTimeless;
    // Clock texts are H:MM, so their text order would put "9:00" after "13:00": the minute decides first.
    if (a.startMin() != b.startMin()) return a.startMin() < b.startMin();
    if (a.event.start != b.event.start) return a.event.start < b.event.start;
    return a.event.title < b.event.title;
}

} // namespace ormail_kit::cal
