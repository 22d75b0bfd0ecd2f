/*
 * Reads a calendar reply into items, source groups and labels, and turns the back office's
 * wall-clock texts into comparable values. CalendarRange builds items, sources and labels once,
 * when it is made; weekdays, holidays, rights and the web address are read from the kept reply at
 * each call. CalItem holds its own JSON object and reads a field anew each time it is asked. Both
 * put an empty object in place of anything that is not a map, so the readers can rely on having
 * one.
 */
#include "zelto/api/work_calendar.h"

#include "zelto/api/work_records.h"

#include "framework/clock.h"

#include <QRegularExpression>

namespace zelto {

using json_fields::at;

namespace {

QString calText(const Json &m, const char *key) { return asStr(at(m, key)); }

// The first key that is present (not null, not the text "null"); an empty text counts as present.
QString calChained(const Json &m, const char *first, const char *second, const QString &fallback = {}) {
    for (const char *key : {first, second}) {
        const Json &v = at(m, key);
        if (v.is_null() || (v.is_string() && v.get_ref<const std::string &>() == "null")) continue;
        return asStr(v);
    }
    return fallback;
}

} // namespace

QDateTime revaveNow() {
    // The nine hours go into the epoch count itself, so the UTC fields read as the back office's
    // clock: 15:30 UTC gives 00:30 on the next day.
    const qint64 seconds = framework::Clock::I().wallMicros() / 1000000 + 9 * 3600;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

std::optional<QDateTime> revaveWall(const QString &input) {
    // Anchored at the start only, so "2024-05-01 09:30:15+09:00" gives 09:30:15 and the offset is
    // not applied. A date without a time does not match.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?)"));
    const QRegularExpressionMatch m = pattern.match(input.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    // The pattern checks digits, not ranges: "2024-02-30 10:00" and "2024-02-01 24:00" match it
    // and are turned away here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString CalItem::id() const { return calText(raw_, "id"); }
QString CalItem::title() const { return calText(raw_, "title"); }
QString CalItem::subtitle() const { return calText(raw_, "subtitle"); }
QString CalItem::description() const { return calText(raw_, "description"); }
// The fallback is for absent keys only: a "calendarType" of "" gives an empty type, not "event".
QString CalItem::type() const { return calChained(raw_, "calendarType", "type", QStringLiteral("event")); }
QString CalItem::typeLabel() const { return calText(raw_, "typeLabel"); }
QString CalItem::source() const { return calText(raw_, "source"); }
qint64 CalItem::sourceId() const { return asInt(at(raw_, "sourceId")); }
QString CalItem::dateKey() const { return calText(raw_, "dateKey"); }
std::optional<QDateTime> CalItem::start() const { return revaveWall(calText(raw_, "startAt")); }
std::optional<QDateTime> CalItem::end() const { return revaveWall(calText(raw_, "endAt")); }
bool CalItem::hasTime() const { return !calText(raw_, "timeLabel").isEmpty(); }
// Compares the whole text, so "00:00-23:59" without the spaces does not count. Neither start() nor
// end() is consulted.
bool CalItem::allDay() const { return calText(raw_, "time").trimmed() == u"00:00 - 23:59"; }
bool CalItem::closed() const { return asBool(at(raw_, "isClosed")); }
QString CalItem::assignedName() const { return calText(raw_, "assignedUserName"); }
QString CalItem::location() const { return calText(raw_, "location"); }
QString CalItem::webUrl() const { return calChained(raw_, "view_url", "site_url"); }
QColor CalItem::accent() const { return hexColor(calText(raw_, "accent"), QColor::fromRgba(0xFF1D4ED8)); }
QColor CalItem::surface() const { return rgbaColor(calText(raw_, "surface"), QColor::fromRgba(0x1F1D4ED8)); }
QString CalItem::statusLabel() const { return calText(raw_, "statusLabel"); }
QColor CalItem::statusFg() const { return hexColor(calText(raw_, "statusText"), QColor::fromRgba(0xFF475569)); }
QColor CalItem::statusBg() const { return rgbaColor(calText(raw_, "statusBg"), QColor::fromRgba(0x1F475569)); }

// The body must read raw_, because reply may already have been moved from.
CalendarRange::CalendarRange(Json reply) : raw_(reply.is_object() ? std::move(reply) : Json::object()) {
    for (const Json &e : asList(at(raw_, "events"))) items_.append(CalItem(e));
    for (const Json &s : asList(at(raw_, "sources")))
        sources_.append({calText(s, "type"), calText(s, "label"), hexColor(calText(s, "accent"))});
    labels_ = labelTexts(at(raw_, "labels"));
}

QString CalendarRange::l(const QString &key, const QString &fallback) const {
    const QString v = labels_.value(key);
    return v.isEmpty() ? fallback : v;
}

QList<int> CalendarRange::openWeekdays() const {
    QList<int> out;
    for (const Json &e : asList(at(raw_, "open_weekdays"))) {
        // An unreadable entry becomes -1 and fails the range check instead of passing for a day:
        // [1, 9, 1, 3] gives {1, 3}.
        const qint64 day = asInt(e, -1);
        if (day >= 0 && day <= 6 && !out.contains(int(day))) out.append(int(day));
    }
    if (out.isEmpty()) out = {1, 2, 3, 4, 5};
    return out;
}

QMap<QString, Json> CalendarRange::holidays() const {
    QMap<QString, Json> out;
    // The map sorts by key, so the reply's order is lost. A day whose value is not a map still
    // keeps its key.
    for (const auto &[key, value] : asMap(at(raw_, "holidays")).items()) out.insert(QString::fromStdString(key), asMap(value));
    return out;
}

bool CalendarRange::canCreate() const { return asBool(at(asMap(at(raw_, "caps")), "create")); }
QString CalendarRange::webUrl() const { return calText(raw_, "web_url"); }

} // namespace zelto
