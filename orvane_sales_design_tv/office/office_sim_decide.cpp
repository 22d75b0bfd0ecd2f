// The decisions: which intent a person or an agent carries, read from the
// live and world documents the simulation holds. Pure reads: nobody moves
// here, no random number is drawn, and missing or odd data falls through to
// the default intent.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world_build.h"

#include "framework/clock.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// One shared null that osAt returns by reference when a key is absent, so lookups can be chained,
// as in osAt(osAt(doc, "factory"), "roles"), without a test at each step. Being static, it
// outlives the references handed out.
const Json &osNull() {
    static const Json none;
    return none;
}

// The key's value of a map; null when absent.
const Json &osAt(const Json &map, const char *key) {
    const Json *v = oField(map, key);
    return v ? *v : osNull();
}

// The text of a value; empty for null.
QString osText(const Json &v) { return v.is_null() ? QString() : jsonText(v); }

// A whole number read as an id; none for anything else.
std::optional<qint64> osId(const Json &v) {
    // The JSON library counts unsigned numbers as integers too, so the two storage types are told
    // apart before the value is read.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? static_cast<qint64>(v.get<std::uint64_t>()) : v.get<std::int64_t>();
    // An id may arrive as a float: 12.0 gives 12, while 12.5 gives none. The bound of 9e18 stays
    // below the 64-bit limit of about 9.22e18, so the cast is defined.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e18)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

// Strict on the type: a number 1 or a text "true" counts as false.
bool osIsTrue(const Json &v) { return v.is_boolean() && v.get<bool>(); }

// The maps of a list entry of the live document.
std::vector<const Json *> osMaps(const Json &doc, const char *key) {
    // The pointers lead into the document itself, so they hold only while it lives unchanged. A
    // missing key or a value that is no list gives an empty result, and entries that are not maps
    // are skipped.
    std::vector<const Json *> out;
    const Json &list = osAt(doc, key);
    if (list.is_array())
        for (const Json &e : list)
            if (e.is_object())
                out.push_back(&e);
    return out;
}

const QTimeZone &osBackOfficeZone() {
    // 9 * 3600 is 32400 seconds, a fixed UTC+9 offset without daylight saving rules.
    static const QTimeZone zone(9 * 3600);
    return zone;
}

// Fills only what all intents share. Callers add worker, partner, conv, activity or requester to
// the result where the kind needs them.
OIntent osIntent(const char *kind, QString key, std::optional<QString> room, bool atFab = false) {
    OIntent i;
    i.kind = QString::fromLatin1(kind);
    i.key = std::move(key);
    i.room = std::move(room);
    i.atFab = atFab;
    return i;
}

} // namespace

bool OSim::hasRoom(const QString &key) const { return world.roomByKey(key) != nullptr; }

// A home spot may have no room, hence the double test. The fallback key is not checked here, but
// _floorSpot copes with an unknown key when the intent is applied.
QString OSim::homeRoomOr(const OActor &actor, const char *fallback) const {
    if (actor.home && actor.home->room)
        return actor.home->room->key;
    return QString::fromLatin1(fallback);
}

// ---------------------------------------------------------------------------
// People

QString OSim::roleOf(const OActor &person) const {
    const QString id = QString::number(person.id);
    if (worldDoc) {
        const Json &roles = osAt(osAt(*worldDoc, "factory"), "roles");
        // Once the world document has a roles map, that map alone decides: somebody missing from
        // it is "office", even with department 1. The department rule further down is reached only
        // without such a map.
        if (roles.is_object()) {
            const Json &entry = osAt(roles, id.toStdString().c_str());
            if (!entry.is_object())
                return QStringLiteral("office");
            const Json &kind = osAt(entry, "kind");
            return kind.is_null() ? QStringLiteral("office") : jsonText(kind);
        }
    }
    // Without a roles map, department 1 means "floor". Only a JSON number matches, so 1 and 1.0 do
    // and the text "1" does not.
    const Json &dept = osAt(person.data, "department_id");
    return dept.is_number() && dept.get<double>() == 1 ? QStringLiteral("floor") : QStringLiteral("office");
}

// Hands out a copy of the entry, so the result does not depend on the world document staying in
// place. The value is none unless the entry is a map.
std::optional<Json> OSim::visitOf(const OActor &person) const {
    if (!worldDoc)
        return std::nullopt;
    const Json &visits = osAt(osAt(*worldDoc, "factory"), "visits");
    if (!visits.is_object())
        return std::nullopt;
    const Json &entry = osAt(visits, QString::number(person.id).toStdString().c_str());
    if (!entry.is_object())
        return std::nullopt;
    return entry;
}

OIntent OSim::_decidePerson(const OActor &person) const {
    const Json &att = osAt(person.data, "attendance");
    const QString state = att.is_object() ? osText(osAt(att, "state")) : QString();
    const bool lunch = state == QLatin1String("lunch");
    const bool brk = state == QLatin1String("break");
    // A break counts as personal only if it is neither flagged as scheduled nor sourced from the
    // company schedule. State "lunch" with scheduled true gives false here, so a person listed in
    // fabWorkers stays at the station through it.
    const bool personalBreak = (lunch || brk) && !(att.is_object() && osIsTrue(osAt(att, "scheduled"))) &&
                               !(att.is_object() && osText(osAt(att, "source")) == QLatin1String("company_schedule"));
    // About one in three takes a break outside, always the same people.
    const bool breakOutside = ahash(QLatin1Char('b') + QString::number(person.id)) % 3 == 0;

    // The order of the tests is the ranking: station work, floor breaks, the lead's patrol, floor
    // idling, office visits. With the factory off, roles and visits are not consulted, and floor
    // staff use the dining room and cafe like the others.
    if (fabOn()) {
        const auto worker = fabWorkers.find(person.id);
        if (worker != fabWorkers.end() && !personalBreak) {
            const QString process = osText(osAt(worker->second, "process"));
            const QString room = QStringLiteral("fabp:") + process;
            // A process without a station room does not end the search. The person then falls
            // through to the rules for their role.
            if (hasRoom(room)) {
                const Json &ticket = osAt(worker->second, "ticket");
                const Json &ticketId = ticket.is_object() ? osAt(ticket, "id") : osNull();
                // The key names process and ticket, for example "fab:cut:42", or "fab:cut:0"
                // without a ticket. A new ticket at the same station therefore gives a different
                // key.
                const QString tid = ticketId.is_null() ? QStringLiteral("0") : jsonText(ticketId);
                OIntent i = osIntent("fab", QStringLiteral("fab:") + process + QLatin1Char(':') + tid, room);
                i.worker = worker->second;
                return i;
            }
        }
        const QString role = roleOf(person);
        const bool onFloor = role == QLatin1String("floor") || role == QLatin1String("lead");
        // The last argument sets atFab, which makes _applyIntent seat the person in the factory's
        // rest area instead of the dining room. These two tests must come before the patrol and
        // idle returns, or floor staff and leads would never take a break.
        if (onFloor && lunch)
            return osIntent("lunch", QStringLiteral("lunch-fab"), QStringLiteral("fabrest"), true);
        if (onFloor && brk)
            return osIntent("break", QStringLiteral("break-fab"),
                            breakOutside ? QStringLiteral("outside") : QStringLiteral("fabrest"), true);
        if (role == QLatin1String("lead"))
            return osIntent("patrol", QStringLiteral("patrol"), QStringLiteral("fab"));
        if (role == QLatin1String("floor"))
            return osIntent("fabidle", QStringLiteral("fabidle"), QStringLiteral("fabrest"));
        // Reached by people who are neither floor nor lead. Lunch and break outrank a visit, so
        // those fall on to the general rules below.
        if (const std::optional<Json> visit = visitOf(person); visit && !lunch && !brk) {
            const Json &process = osAt(*visit, "process");
            QString room = QStringLiteral("fab");
            // The visit goes to the process's own station when that room exists. Otherwise it
            // keeps the general "fab" room, for which _applyIntent looks for no worker to stand
            // beside.
            if (process.is_string() && !process.get_ref<const std::string &>().empty()) {
                const QString station = QStringLiteral("fabp:") + jsonText(process);
                if (hasRoom(station))
                    room = station;
            }
            const QString reason = osText(osAt(*visit, "reason"));
            return osIntent("fabvisit", QStringLiteral("fabvisit:") + room + QLatin1Char(':') + reason, room);
        }
    }
    if (lunch)
        return osIntent("lunch", QStringLiteral("lunch"), QStringLiteral("dining"));
    if (brk)
        return osIntent("break", QStringLiteral("break"), breakOutside ? QStringLiteral("outside") : QStringLiteral("cafe"));
    return osIntent("present", QStringLiteral("present"), homeRoomOr(person, "hub"));
}

// ---------------------------------------------------------------------------
// Agents

OIntent OSim::_decideAgent(const OActor &agent) const {
    // Collected once, because the lookup below serves both this agent and each possible talk
    // partner.
    const std::vector<const Json *> working = osMaps(live, "working");
    // Returns the first matching item, or null. An item without a readable agent_uid yields no id
    // and so matches nobody.
    const auto worksFor = [&working](qint64 uid) {
        for (const Json *item : working)
            if (osId(osAt(*item, "agent_uid")) == uid)
                return item;
        return static_cast<const Json *>(nullptr);
    };

    // Work comes first, then a recent conversation, then the last event, then idling at home. The
    // first that applies wins.
    if (const Json *item = worksFor(agent.id)) {
        const QString room = _roomForWork(*item, agent);
        const QString kind = osText(osAt(*item, "kind"));
        // The room is part of the key, so the same work item mapped to another room counts as a
        // different intent.
        OIntent i = osIntent("work", QStringLiteral("work:") + osText(osAt(*item, "key")) + QLatin1Char(':') + room, room);
        i.activity = kind == QLatin1String("ocr")      ? QStringLiteral("ocr")
                     : kind == QLatin1String("report") ? QStringLiteral("report")
                                                       : QStringLiteral("task");
        if (const Json &requester = osAt(*item, "requester"); requester.is_object())
            i.requester = requester;
        return i;
    }

    // Conversations are tried in document order, and the first that passes every test below is
    // taken.
    for (const Json *conv : osMaps(live, "conversations")) {
        const std::optional<qint64> a = osId(osAt(*conv, "a"));
        const std::optional<qint64> b = osId(osAt(*conv, "b"));
        if (a != agent.id && b != agent.id)
            continue;
        const double age = _minutesAgo(osAt(*conv, "created_at"));
        // 45 minutes still passes, 46 does not. A missing or unreadable time comes back as a huge
        // age and is dropped here too.
        if (std::isnan(age) || age > 45)
            continue;
        const QString key = QStringLiteral("talk:") + osText(osAt(*conv, "key"));
        // Conversations recorded in talksDone are passed over, so one of them is not picked a
        // second time.
        if (talksDone.contains(key))
            continue;
        const std::optional<qint64> other = a == agent.id ? b : a;
        if (!other || *other == agent.id)
            continue;  // nobody to talk with
        const auto partner = agents.find(*other);
        // The partner must exist in the simulation and have no work item of their own, since work
        // outranks talking for them as well.
        if (partner == agents.end() || worksFor(*other))
            continue;
        // No room is given: _applyIntent picks a talk place in the hub, as both partners need a
        // matching pair of spots.
        OIntent i = osIntent("talk", key, std::nullopt);
        i.partner = partner->second;
        i.conv = *conv;
        return i;
    }

    if (const auto ev = lastEvent.find(agent.id); ev != lastEvent.end()) {
        const Json &e = ev->second;
        const double age = _minutesAgo(osAt(e, "created_at"));
        // An event counts for 15 minutes. Its room comes from the room name and report, then from
        // the department, then from the agent's home.
        if (!std::isnan(age) && age <= 15) {
            std::optional<QString> room;
            if (const Json &name = osAt(e, "room"); !name.is_null())
                room = _mapRoom(jsonText(name), osAt(e, "report_id"));
            if (!room)
                room = _roomOfDept(osAt(e, "department_id"));
            const QString r = room ? *room : homeRoomOr(agent, "hub");
            OIntent i = osIntent("recent", QStringLiteral("recent:") + osText(osAt(e, "event_key")) + QLatin1Char(':') + r, r);
            i.activity = osText(osAt(e, "action")) == QLatin1String("ai_reply") ? QStringLiteral("chat")
                                                                                 : QStringLiteral("recent");
            return i;
        }
    }

    return osIntent("idle", QStringLiteral("idle"), homeRoomOr(agent, "hub"));
}

// ---------------------------------------------------------------------------
// Rooms

std::optional<QString> OSim::_roomOfDept(const Json &departmentId) const {
    // Department 4 becomes "dept:4", which is returned only if the world has such a room.
    const QString key = QStringLiteral("dept:") + jsonText(departmentId);
    if (hasRoom(key))
        return key;
    return std::nullopt;
}

std::optional<QString> OSim::_mapRoom(const std::optional<QString> &roomName, const Json &refId) const {
    QString mapped;
    // A room listed for the report outranks the name passed in, provided the world has it. The id
    // is turned into text for the lookup, so 12 finds the entry "12".
    if (worldDoc) {
        const Json &rooms = osAt(*worldDoc, "report_rooms");
        if (rooms.is_object())
            mapped = osText(osAt(rooms, jsonText(refId).toStdString().c_str()));
    }
    if (!mapped.isEmpty() && hasRoom(mapped))
        return mapped;
    // Once either source says "saas", the lobby is the only candidate. Without it the result is
    // none, and the caller goes on to the department or home.
    if (mapped == QLatin1String("saas") || roomName == QStringLiteral("saas")) {
        if (hasRoom(QStringLiteral("saaslobby")))
            return QStringLiteral("saaslobby");
        return std::nullopt;
    }
    // A "dxc:" room that exists was already returned above. One that does not is sent to the
    // shared clients room, or failing that to the first client room.
    if (roomName == QStringLiteral("clients") || mapped.startsWith(QLatin1String("dxc:"))) {
        if (hasRoom(QStringLiteral("clients")))
            return QStringLiteral("clients");
        if (!world.clientRooms.empty())
            return world.clientRooms.front()->key;
        return std::nullopt;
    }
    if (roomName && hasRoom(*roomName))
        return roomName;
    return std::nullopt;
}

QString OSim::_roomForWork(const Json &item, const OActor &agent) const {
    const Json &name = osAt(item, "room");
    std::optional<QString> room;
    // Only reports go through _mapRoom with its report list and substitutes. For other kinds the
    // name must be an exact room key, or the department decides.
    if (osText(osAt(item, "kind")) == QLatin1String("report")) {
        room = _mapRoom(name.is_null() ? std::nullopt : std::optional<QString>(jsonText(name)), osAt(item, "ref_id"));
    } else if (!name.is_null() && hasRoom(jsonText(name))) {
        room = jsonText(name);
    }
    if (!room) {
        if (const Json &dept = osAt(item, "department_id"); !dept.is_null())
            room = _roomOfDept(dept);
    }
    return room ? *room : homeRoomOr(agent, "hub");
}

// ---------------------------------------------------------------------------
// Time

double OSim::_minutesAgo(const Json &timestamp) {
    // 1e9 minutes is about 1900 years, far past the 45 and 15 minute limits, so an unreadable time
    // counts as long ago and not as fresh.
    constexpr double kNever = 1e9;
    QString text = osText(timestamp);
    if (text.isEmpty())
        return kNever;
    // The server writes a blank between date and time.
    if (const int blank = text.indexOf(QLatin1Char(' ')); blank >= 0)
        text[blank] = QLatin1Char('T');
    // Any time of day without an offset is back-office time, UTC+9, whatever
    // the length of the text (fractions of a second make it longer) and
    // whatever the zone of this machine.
    static const QRegularExpression offset(QStringLiteral("(?:[Zz]|[+-]\\d{2}(?::?\\d{2})?)\\z"));
    // The offset is searched from the T onwards, because the date's own hyphens look like one: the
    // "-01" ending 2024-05-01 would match.
    const int t = text.indexOf(QLatin1Char('T'));
    QDateTime at;
    if (t >= 0 && offset.match(text, t).hasMatch()) {
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
    } else {
        // The added Z makes the text parse as UTC, untouched by this machine's zone. The same date
        // and time are then placed in UTC+9, so 09:00 as written means 00:00 UTC.
        const QDateTime asWritten = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODateWithMs);
        if (asWritten.isValid())
            at = QDateTime(asWritten.date(), asWritten.time(), osBackOfficeZone());
    }
    if (!at.isValid())
        return kNever;
    const qint64 micros = framework::Clock::I().wallMicros() - at.toMSecsSinceEpoch() * 1000;
    // The integer division drops fractions of a second first: 90,500,000 microseconds become 90
    // seconds, then 1.5 minutes. A time in the future gives a negative age, which passes the
    // callers' upper limits.
    return static_cast<double>(micros / 1000000) / 60.0;
}

} // namespace orvane_sales_design_tv
