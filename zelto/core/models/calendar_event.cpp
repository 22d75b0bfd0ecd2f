/*
 * Turns a calendar map whose values may stand under several names into one flat record, and writes
 * the record back under one name per value. Each name that toJson writes is also one that fromJson
 * looks for, so a written event can be read again. Names are listed in order of preference, so
 * moving one can change which value wins.
 */
#include "zelto/core/models/calendar_event.h"

#include "zelto/core/models/record_fields.h"

namespace zelto {

using fields::firstInteger;
using fields::firstText;
using fields::optionalInt;

namespace {

// A ready day key wins. Otherwise the first ten characters of the start are the day:
// "2024-05-01T18:00:00" gives "2024-05-01". A shorter start is passed over for the plain date
// names, whose text is returned uncut.
QString dateKeyOf(const Json &m) {
    if (QString k = firstText(m, {"dateKey"}); !k.isEmpty()) return k;
    if (QString start = firstText(m, {"startAt"}); start.size() >= 10) return start.left(10);
    return firstText(m, {"date", "event_date"});
}

// An ISO date-time ("2024-05-01T18:00:00") keeps only its hour and minute.
QString cutEndTime(const QString &v) {
    // Sixteen characters are the least that hold a date, the "T", an hour and a minute. Five
    // characters from position 11 of the example give "18:00"; a label already in that form is too
    // short and stays as it is.
    if (v.size() >= 16 && v.contains(QLatin1Char('T'))) return v.mid(11, 5);
    return v;
}

} // namespace

CalendarEvent CalendarEvent::fromJson(const Json &m, qint64 index) {
    CalendarEvent e;
    e.title = firstText(m, {"title", "name", "subject"});
    e.id = firstText(m, {"id", "event_id"});
    // The title must be read before this line. Index 3 and title "Review" give "event-3-Review",
    // so a made-up id changes when the event moves in its list. The title is filled in last, so a
    // "%1" inside it stays plain text.
    if (e.id.isEmpty()) e.id = QStringLiteral("event-%1-%2").arg(index).arg(e.title);
    e.location = firstText(m, {"location", "place", "local"});
    // Without a description the place stands in. Taking the place under any of
    // its names (not only "location") keeps a written event reading back the
    // same: the written map always carries the place as "location".
    e.description = firstText(m, {"description", "details", "body", "subtitle"});
    if (e.description.isEmpty()) e.description = e.location;
    e.dateKey = dateKeyOf(m);
    e.time = firstText(m, {"timeLabel", "time", "event_time", "hour"});
    e.siteUrl = firstText(m, {"site_url", "view_url", "public_url", "url", "link"});
    e.assignedUserName = firstText(m, {"assignedUserName", "assigned_user_name", "subtitle", "owner_name"});
    e.endTime = cutEndTime(firstText(m, {"endTimeLabel", "end_time", "endAt"}));
    e.typeLabel = firstText(m, {"typeLabel", "type_label", "calendarType", "type"});
    e.isMine = asBool(fields::firstPresent(m, {"isMine", "is_mine", "mine", "related_to_me"}));
    // The owner is the last resort for both the assignee and the creator, so a map that names only
    // an owner gives the same id to both fields.
    e.assignedUserId = firstInteger(m, {"assignedUserId", "assigned_user_id", "owner_user_id"});
    e.createdByUserId = firstInteger(m, {"createdByUserId", "created_by_user_id", "created_by", "owner_user_id"});
    return e;
}

Json CalendarEvent::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["title"] = title.toStdString();
    out["description"] = description.toStdString();
    out["dateKey"] = dateKey.toStdString();
    out["time"] = time.toStdString();
    out["site_url"] = siteUrl.toStdString();
    out["is_mine"] = isMine;
    out["assigned_user_id"] = optionalInt(assignedUserId);
    out["assigned_user_name"] = assignedUserName.toStdString();
    out["end_time"] = endTime.toStdString();
    out["location"] = location.toStdString();
    out["typeLabel"] = typeLabel.toStdString();
    out["created_by_user_id"] = optionalInt(createdByUserId);
    return out;
}

} // namespace zelto
