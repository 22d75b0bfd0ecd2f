/*
 * Answers the connection-location actions from one State kept in memory. The first action seeds
 * the demo user's history; pings then add to its front, and the history pages, the last record and
 * deletion all work on that same list. The list must stay newest first, since paging, grouping and
 * the last record depend on it. The team is built afresh on each request, relative to the current
 * time, and shares only the rules and the id counter with the rest.
 */
#include "tools/devserver/demo_location_history.h"

#include "framework/clock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace devserver {

// Named, not anonymous: the unity build puts other demo files beside this one.
namespace conn_demo {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// A spot that records can be made at. `key` is what the history groups by, and an empty `country`
// makes `record` leave out position and place names.
struct Place {
    const char *key;
    const char *en;
    const char *ja;
    double lat, lng;
    const char *country;  // empty: an IP-only record
    const char *countryName;
};

// Used by index in the seeded stretches, in `ping` and in `team`, so the order matters: 0 is the
// office and 4 the IP-only entry. Add new places at the end.
const Place kPlaces[] = {
    {"shinjuku-office", "Shinjuku, Tokyo, Japan", "新宿", 35.6909, 139.7003, "JP", "Japan"},
    {"shibuya", "Shibuya, Tokyo, Japan", "渋谷", 35.6580, 139.7016, "JP", "Japan"},
    {"setagaya", "Setagaya, Tokyo, Japan", "世田谷", 35.6464, 139.6533, "JP", "Japan"},
    {"osaka", "Osaka Prefecture, Japan", "大阪", 34.7025, 135.4959, "JP", "Japan"},
    {"ip-jp", "", "", 0, 0, "", "Japan"},
};

// One stretch of a demo day: where, on which device and app, from when, how many records.
struct Stretch {
    // Index into kPlaces.
    int place;
    const char *os;
    const char *app;
    // Minutes after local midnight: 7 * 60 + 40 is 07:40.
    int startMinute;
    // Records lie 15 minutes apart, so 10 of them from 09:00 end at 11:15.
    int records;
};

struct State {
    // Stays true after the history is deleted, so a cleared list isn't seeded again.
    bool ready = false;
    // Empty means not yet acknowledged; `prefs` sends that as null.
    QString noticeAckAt;
    bool enabled = true;
    int intervalMin = 15;
    int retentionDays = 45;
    qint64 nextId = 50000;
    std::vector<Json> records;  // newest first
};

State &state() {
    static State s;
    return s;
}

QDateTime now() { return framework::Clock::I().wallNow(); }

std::string iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODate).toStdString(); }

// Takes a fresh id on each call, even for team records that are not stored, so ids in the history
// can have gaps. The first one is 50001.
Json record(const Place &p, const char *os, const char *app, const QDateTime &at) {
    Json r{{"id", ++state().nextId}, {"created_at", iso(at)}, {"os", os}, {"platform", os}, {"app", app},
           {"policy", "company"}, {"place_key", p.key}};
    // An IP-only record has no lat, lng, accuracy or place names; historyDays tests for "lat"
    // before copying a position.
    if (*p.country) {
        r["source"] = "gps";
        r["lat"] = p.lat;
        r["lng"] = p.lng;
        // The conversion to std::string makes this compare the text; two `const char *` would
        // compare addresses.
        r["accuracy_m"] = std::string(os) == "android" ? 12 : 35;
        r["place_en"] = p.en;
        r["place_ja"] = p.ja;
        r["country_code"] = p.country;
    } else {
        r["source"] = "ip";
        r["country_code"] = "JP";
    }
    r["country_name"] = p.countryName;
    return r;
}

// About 40 days: office days on the desktop, the phone on the way and at lunch, a trip to Osaka,
// and mornings when only the connection's IP was known.
void seed() {
    // Runs its body once. Days go from the oldest to today and the stretches of a day are listed
    // by start time, so the records come out in time order and a single reversal puts the newest
    // first.
    State &s = state();
    if (s.ready) return;
    s.ready = true;
    const QDateTime today(now().toLocalTime().date(), QTime(0, 0));
    for (int day = 40; day >= 0; --day) {
        const QDate date = today.date().addDays(-day);
        const int dow = date.dayOfWeek();
        std::vector<Stretch> stretches;
        // Qt counts Monday as 1: Saturday gets three phone records, Sunday none.
        if (dow == 6) {
            stretches = {{2, "android", "zelto_app", 10 * 60, 3}};
        } else if (dow == 7) {
            continue;
        } else if (day % 9 == 4) {
            // The Osaka days are those 4, 13, 22, 31 and 40 days back, except where they fall on a
            // weekend.
            stretches = {{3, "android", "zelto_app", 9 * 60, 4}, {3, "windows", "revave_dock", 13 * 60, 6}};
        } else {
            // An ordinary workday of 22 records. When the number of days back divides by 3, the
            // morning at the desk uses entry 4, known by IP only, instead of the office.
            stretches = {{2, "android", "zelto_app", 7 * 60 + 40, 2},
                         {day % 3 == 0 ? 4 : 0, "windows", "zelto_app", 9 * 60, 10},
                         {1, "android", "zelto_app", 12 * 60 + 10, 2},
                         {0, "windows", "revave_dock", 13 * 60 + 15, 8}};
        }
        for (const Stretch &st : stretches)
            for (int i = 0; i < st.records; ++i) {
                const QDateTime at = QDateTime(date, QTime(0, 0)).addSecs(qint64(st.startMinute + 15 * i) * 60);
                // Keeps today's history from running into the future. The break leaves one
                // stretch; later ones stop at their own first record.
                if (at > now()) break;
                s.records.push_back(record(kPlaces[st.place], st.os, st.app, at));
            }
    }
    std::reverse(s.records.begin(), s.records.end());
}

// The interface language is sent as "jp", not the ISO code "ja".
bool japanese(const RecordedRequest &request) { return request.formValue(QStringLiteral("ui_lang")) == u"jp"; }

// The acknowledgement time and the last record are null when there is none. Also the answer to
// saving and deleting, so the client sees the state after its change.
Json prefs() {
    const State &s = state();
    Json body{{"ok", true}, {"policy", "company"}, {"enabled", s.enabled}, {"interval_min", s.intervalMin},
              {"retention_days", s.retentionDays}, {"can_view_team", true}};
    body["notice_ack_at"] = s.noticeAckAt.isEmpty() ? Json() : Json(s.noticeAckAt.toStdString());
    body["last"] = s.records.empty() ? Json() : s.records.front();
    return body;
}

// The known place nearest to a pinged position (within 30 km), or none.
const Place *nearest(double lat, double lng) {
    const Place *best = nullptr;
    // Doubles as the limit: a place has to be closer than 30 km to be taken at all, then closer
    // than the best so far.
    double bestKm = 30;
    for (const Place &p : kPlaces) {
        // The IP-only entry has 0, 0 for coordinates and would otherwise match pings around that
        // point.
        if (!*p.country) continue;
        // Flat-map distance at 111 km per degree, with longitude shrunk by the cosine of the
        // latitude: around Tokyo, at 35.7 degrees, one degree of longitude is about 90 km.
        const double dy = (p.lat - lat) * 111, dx = (p.lng - lng) * 111 * std::cos(lat * M_PI / 180);
        const double km = std::sqrt(dx * dx + dy * dy);
        if (km < bestKm) bestKm = km, best = &p;
    }
    return best;
}

FakeResponse ping(const RecordedRequest &request) {
    State &s = state();
    bool okLat = false, okLng = false;
    const double lat = request.formValue(QStringLiteral("lat")).toDouble(&okLat);
    const double lng = request.formValue(QStringLiteral("lng")).toDouble(&okLng);
    Json r;
    // NaN fails these comparisons and infinity exceeds them, so both end up in the IP-only branch
    // like a missing position.
    if (okLat && okLng && std::abs(lat) <= 90 && std::abs(lng) <= 180) {
        const Place *p = nearest(lat, lng);
        // With no known place nearby, the office only serves as a template; its names and key are
        // replaced below. Such records share the key "elsewhere", so consecutive ones fall into
        // one group.
        r = record(p ? *p : kPlaces[0], "windows", "zelto_app", now());
        r["lat"] = lat;
        r["lng"] = lng;
        if (!p) r["place_en"] = "", r["place_ja"] = "", r["place_key"] = "elsewhere";
        bool okAcc = false;
        const double acc = request.formValue(QStringLiteral("accuracy")).toDouble(&okAcc);
        if (okAcc && std::isfinite(acc)) r["accuracy_m"] = static_cast<qint64>(std::llround(acc));
    } else {
        r = record(kPlaces[4], "windows", "zelto_app", now());
    }
    // Goes in front to keep the list newest first; `prefs` reads its last record from there.
    s.records.insert(s.records.begin(), r);
    // The wait is given in seconds: 15 minutes become 900.
    return FakeResponse::json(Json{{"ok", true}, {"next_in_s", s.intervalMin * 60}});
}

// The records of another user: the demo user's days, moved to other places by the user id.
std::vector<Json> recordsOf(qint64 userId) {
    // A missing or unreadable id arrives as 0 and means the demo user.
    if (userId <= 1) return state().records;
    std::vector<Json> out;
    for (const Json &r : state().records) {
        // Thins the list by record id and leaves the places as they are: for user 2 each id
        // divisible by 3 drops out, so 50001 goes while 50002 and 50003 stay. The choice is the
        // same on every call, which keeps page cursors valid.
        if (r.value("id", 0LL) % (userId + 1) == 0) continue;
        out.push_back(r);
    }
    return out;
}

constexpr int kPageRecords = 40;

// Narrows the records by period, then by platform and app, and returns one page of the result
// grouped by day and place.
FakeResponse historyDays(const RecordedRequest &request) {
    const QString period = request.formValue(QStringLiteral("period"));
    const QString platform = request.formValue(QStringLiteral("platform"));
    const QString app = request.formValue(QStringLiteral("app"));
    const qint64 userId = request.formValue(QStringLiteral("user_id")).toLongLong();
    // An index into the filtered list, so it fits only a request with the same filters. Negative
    // or unreadable values start at the first record.
    const int cursor = std::max(0, request.formValue(QStringLiteral("cursor")).toInt());
    const bool ja = japanese(request);
    const QDate today = now().toLocalTime().date();
    // Today counts as a day of the period: "30d" goes back 29 days, and any value other than
    // "today" and "30d" gives the last seven.
    const QDate since = period == u"today" ? today : today.addDays(period == u"30d" ? -29 : -6);

    std::vector<Json> inPeriod;
    for (const Json &r : recordsOf(userId)) {
        // Stored times are UTC; the day a record belongs to is decided in local time, here and in
        // the grouping below.
        const QDateTime at = QDateTime::fromString(QString::fromStdString(r.value("created_at", "")), Qt::ISODate);
        if (at.toLocalTime().date() >= since) inPeriod.push_back(r);
    }
    // The facets count the period's records; the filters then narrow the list.
    Json platforms = Json::array(), apps = Json::array();
    // Raises the count of an id already listed or adds it with 1, so facets appear in the order of
    // their newest record.
    auto count = [](Json &facets, const std::string &id) {
        for (Json &f : facets)
            if (f["id"] == id) {
                f["count"] = f["count"].get<int>() + 1;
                return;
            }
        facets.push_back(Json{{"id", id}, {"count", 1}});
    };
    std::vector<Json> shown;
    for (const Json &r : inPeriod) {
        // Counted ahead of the filters, so choosing one platform doesn't make the others vanish
        // from the choices.
        count(platforms, r.value("os", ""));
        count(apps, r.value("app", ""));
        if (!platform.isEmpty() && r.value("os", "") != platform.toStdString()) continue;
        if (!app.isEmpty() && r.value("app", "") != app.toStdString()) continue;
        shown.push_back(r);
    }
    // One page of records, grouped by day and by runs of the same place; a run cut by the page's
    // end goes on with the same key on the next page.
    const int end = std::min<int>(int(shown.size()), cursor + kPageRecords);
    Json days = Json::array();
    // With 95 matching records the cursors run 0, 40, 80, and the third page holds 15. A cursor
    // past the end gives no days and no next page.
    for (int i = cursor; i < end; ++i) {
        const Json &r = shown[std::size_t(i)];
        const QDateTime at = QDateTime::fromString(QString::fromStdString(r.value("created_at", "")), Qt::ISODate);
        const std::string date = at.toLocalTime().date().toString(Qt::ISODate).toStdString();
        if (days.empty() || days.back()["date"] != date) days.push_back(Json{{"date", date}, {"count", 0}, {"groups", Json::array()}});
        // Taken after the push above, which may move the array's elements; the same holds for `g`
        // below. The day's count covers this page only, so a day split over two pages has a part
        // in each.
        Json &day = days.back();
        day["count"] = day["count"].get<int>() + 1;
        Json &groups = day["groups"];
        const std::string key = r.value("place_key", "");
        // Compared with the latest group alone: office, Shibuya and office again make three
        // groups, not two.
        if (groups.empty() || groups.back()["key"] != key) {
            Json g{{"key", key}, {"count", 0}, {"from", r["created_at"]}, {"to", r["created_at"]},
                   {"place", r.value(ja ? "place_ja" : "place_en", "")}, {"country_code", r.value("country_code", "")},
                   {"country_name", r.value("country_name", "")}, {"ip_only", r.value("source", "") == "ip"}};
            if (r.contains("lat")) g["lat"] = r["lat"], g["lng"] = r["lng"];
            g["platforms"] = Json::array();
            g["items"] = Json::array();
            groups.push_back(g);
        }
        Json &g = groups.back();
        g["count"] = g["count"].get<int>() + 1;
        // Records run backwards in time, so "to" keeps the group's first record while "from" moves
        // on to the oldest one.
        g["from"] = r["created_at"];
        if (std::find(g["platforms"].begin(), g["platforms"].end(), r["os"]) == g["platforms"].end())
            g["platforms"].push_back(r["os"]);
        g["items"].push_back(Json{{"created_at", r["created_at"]}, {"os", r["os"]}, {"app", r["app"]}, {"policy", r["policy"]}});
    }
    Json body{{"ok", true}, {"days", days}, {"facets", {{"platforms", platforms}, {"apps", apps}}},
              {"retention_days", state().retentionDays}};
    // Null tells the client that this was the last page.
    body["next"] = end < int(shown.size()) ? Json{{"cursor", end}} : Json();
    return FakeResponse::json(body);
}

// A team member's device is a location record with a key, the time it was seen and a stale mark;
// "net" is present only when given.
Json device(const char *key, const char *platform, const Place &p, const QDateTime &seen, const char *net = nullptr) {
    Json d = record(p, platform, "zelto_app", seen);
    d["key"] = key;
    d["seen_at"] = iso(seen);
    d["stale"] = false;
    if (net) d["net"] = net;
    return d;
}

// Five colleagues: two by their live devices (one with two of them), one seen hours ago, one by
// a last record in Osaka, and one who switched recording off (the last record by IP only).
FakeResponse team() {
    // Read once, so a member's seen_at agrees with the records built from the same offset.
    const QDateTime t = now();
    Json items = Json::array();
    {
        // The phone was seen 90 seconds ago and the PC 240, so the phone also serves as the
        // member's last record.
        Json d = device("aiko-phone", "android", kPlaces[1], t.addSecs(-90));
        Json pc = device("aiko-pc", "windows", kPlaces[1], t.addSecs(-240));
        items.push_back(Json{{"user_id", 2}, {"name", "Aiko Tanaka"}, {"avatar_url", ""}, {"last", d}, {"seen_at", iso(t.addSecs(-90))},
                             {"enabled", true}, {"pin", true}, {"active_s", 600}, {"devices", Json::array({d, pc})}});
    }
    {
        Json d = device("bruno-pc", "windows", kPlaces[0], t.addSecs(-120), "office");
        items.push_back(Json{{"user_id", 3}, {"name", "Bruno Silva"}, {"avatar_url", ""}, {"last", d}, {"seen_at", iso(t.addSecs(-120))},
                             {"enabled", true}, {"pin", true}, {"active_s", 600}, {"devices", Json::array({d})}});
    }
    {
        Json d = device("chloe-phone", "ios", kPlaces[2], t.addSecs(-3 * 3600));
        // `device` marks everything as fresh, so the one seen three hours ago is set stale by
        // hand.
        d["stale"] = true;
        items.push_back(Json{{"user_id", 4}, {"name", "Chloe Martin"}, {"avatar_url", ""}, {"last", d},
                             {"seen_at", iso(t.addSecs(-3 * 3600))}, {"enabled", true}, {"pin", true}, {"active_s", 600},
                             {"devices", Json::array({d})}});
    }
    {
        // Members known by a last record alone have no "devices", "pin" or "active_s" keys.
        Json last = record(kPlaces[3], "macos", "zelto_web", t.addSecs(-40 * 60));
        last["policy"] = "personal";
        items.push_back(Json{{"user_id", 5}, {"name", "Daichi Mori"}, {"avatar_url", ""}, {"last", last},
                             {"seen_at", iso(t.addSecs(-40 * 60))}, {"enabled", true}});
    }
    {
        Json last = record(kPlaces[4], "linux", "zelto_app", t.addSecs(-26 * 3600));
        last["policy"] = "personal";
        items.push_back(Json{{"user_id", 6}, {"name", "Elena Costa"}, {"avatar_url", ""}, {"last", last},
                             {"seen_at", iso(t.addSecs(-26 * 3600))}, {"enabled", false}});
    }
    return FakeResponse::json(Json{{"ok", true}, {"items", items}, {"interval_min", state().intervalMin},
                                   {"retention_days", state().retentionDays}});
}

// The company's rules, kept within what the server allows.
FakeResponse adminSave(const RecordedRequest &request) {
    State &s = state();
    bool okI = false, okR = false;
    const int interval = request.formValue(QStringLiteral("interval_min")).toInt(&okI);
    const int retention = request.formValue(QStringLiteral("retention_days")).toInt(&okR);
    // Both numbers must parse before either is stored, so a refusal changes nothing.
    if (!okI || !okR)
        return FakeResponse::json(Json{{"ok", false}, {"error", "bad_rules"}, {"message", "Give whole numbers."}}, 422);
    // Values out of range are pulled in, not refused: an interval of 3 becomes 5 and a retention
    // of 400 becomes 365. The answer returns what was stored.
    s.intervalMin = std::clamp(interval, 5, 240);
    s.retentionDays = std::clamp(retention, 1, 365);
    return FakeResponse::json(Json{{"ok", true}, {"interval_min", s.intervalMin}, {"retention_days", s.retentionDays}});
}

} // namespace conn_demo

// Needs no seeding, so it can be called before the first request; the state is created on first
// use.
void setDemoLocationNoticeAcknowledged(bool acknowledged) {
    conn_demo::state().noticeAckAt = acknowledged ? QString::fromStdString(conn_demo::iso(conn_demo::now())) : QString();
}

std::optional<testing_support::FakeResponse> demoConnectionLocation(const QString &action,
                                                                    const testing_support::RecordedRequest &request) {
    using conn_demo::FakeResponse;
    using conn_demo::Json;
    static const QStringList kActions = {"location_prefs",       "location_prefs_save",     "location_notice_ack",
                                         "location_ping",        "location_history_days",   "location_history_delete",
                                         "location_team",        "location_admin_save"};
    // Names not listed are left to the caller, without seeding. The last listed action has no test
    // of its own below, so a name added here without a branch would run adminSave.
    if (!kActions.contains(action)) return std::nullopt;
    conn_demo::seed();
    conn_demo::State &s = conn_demo::state();
    if (action == u"location_prefs") return FakeResponse::json(conn_demo::prefs());
    if (action == u"location_prefs_save") {
        // Anything but "true", a missing field included, switches recording off.
        s.enabled = request.formValue(QStringLiteral("enabled")) == u"true";
        return FakeResponse::json(conn_demo::prefs());
    }
    if (action == u"location_notice_ack") {
        s.noticeAckAt = QString::fromStdString(conn_demo::iso(conn_demo::now()));
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == u"location_ping") return conn_demo::ping(request);
    if (action == u"location_history_days") return conn_demo::historyDays(request);
    if (action == u"location_history_delete") {
        // Counted before clearing, as the answer reports how many records went. The list stays
        // empty until the next ping.
        const auto deleted = qint64(s.records.size());
        s.records.clear();
        Json body = conn_demo::prefs();
        body["deleted"] = deleted;
        return FakeResponse::json(body);
    }
    if (action == u"location_team") return conn_demo::team();
    return conn_demo::adminSave(request);
}

} // namespace devserver
