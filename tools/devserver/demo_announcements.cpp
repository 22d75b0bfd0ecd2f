/*
 * Serves a small set of announcements that is rebuilt for every request. A POST adds an id to the
 * set of read announcements, and the next rebuild takes the read flag and the reader count from
 * that set. The GET side filters the rebuilt list and wraps it with the page's labels and filter
 * chips. The read set and the back office's address last for the whole process.
 */
#include "tools/devserver/demo_announcements.h"

#include <QSet>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoAnnouncements::Json;

namespace {

// Those read before the run, whose readers are among the viewers already.
const QSet<qint64> kReadAtStart{501, 503};

// Empty until the setter runs; pictures then carry a relative path.
QString &revaveBase() {
    static QString base;
    return base;
}

// A picture served by the back office, as a full address once the server's is known.
std::string picture(const char *path) {
    // The path must have no leading slash, because the setter makes sure that the base ends with
    // one.
    return (revaveBase() + QString::fromLatin1(path)).toStdString();
}

// Starts as a copy of the initial set on first use. Ids are only ever added, so an announcement
// cannot become unread again during a run.
QSet<qint64> &readIds() {
    static QSet<qint64> ids = kReadAtStart;
    return ids;
}

// Gives n viewers, starting over with the first name after the fifth; 0 gives an empty list. Every
// photo is empty.
Json viewers(int n) {
    const char *names[] = {"Aiko Tanaka", "Bruno Lima", "Carla Souza", "Daiki Mori", "Erika Sato"};
    Json out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back({{"name", names[i % 5]}, {"photo", ""}});
    return out;
}

// Built anew on each call, so a base set later and ids read since then show up. The entries differ
// on purpose in which fields they have and how these are typed; adding the missing ones would lose
// those cases.
Json all() {
    Json items = Json::array();
    // The fullest entry: an HTML body with an entity, three translations of which the Portuguese
    // one has no title, and an empty name among the secondary people.
    items.push_back({{"id", 501}, {"title", "Year-end closing schedule"}, {"individual", false}, {"scope_label", "ALL STAFF"},
                     {"scope", "all"}, {"status_label", "Published"},
                     {"body", "<p>The office closes on <b>28 December</b>.<br>Reopening on 5 January &amp; normal hours.</p>"},
                     {"content_language", "en"},
                     {"translations", Json::array({{{"lang", "en"}, {"label", "English"}, {"title", "Year-end closing schedule"},
                                                    {"blocks", Json::array({{{"type", "text"}, {"text", "The office closes on 28 December. Reopening on 5 January."}}})}},
                                                   {{"lang", "ja"}, {"label", "日本語"}, {"title", "年末年始の休業日程"},
                                                    {"blocks", Json::array({{{"type", "text"}, {"text", "12月28日から休業し、1月5日に再開します。"}}})}},
                                                   {{"lang", "pt"}, {"label", "Português"}, {"title", ""},
                                                    {"blocks", Json::array({{{"type", "text"}, {"text", "O escritório fecha em 28 de dezembro."}}})}}})},
                     {"audience", 42}, {"viewers", viewers(5)}, {"expires_at", "2027-01-10"}, {"responsible", "Bruno Lima"},
                     {"secondary", Json::array({"Carla Souza", "", "Daiki Mori"})}, {"created_at", "2026-12-01 09:00"},
                     {"creator", "Bruno Lima"}, {"web_url", "https://revave.example/announcements/501"}});
    // Carries its content both as blocks, one of them an image, and as a plain body. Its audience
    // is the text "12" rather than a number, and its status is an identifier, not a display label.
    items.push_back({{"id", 502}, {"title", "New safety gloves in the warehouse"}, {"individual", false}, {"scope_label", "WAREHOUSE"},
                     {"scope", "team"}, {"status_label", "awaiting_review"},
                     {"blocks", Json::array({{{"type", "text"}, {"text", "The new gloves are on shelf 4."}},
                                             {{"type", "image"}, {"url", picture("api/mobile/v1/purchase_photo.php?id=1201")}}})},
                     {"body", "The new gloves are on shelf 4."}, {"audience", "12"}, {"viewers", viewers(2)},
                     {"attachment_url", "https://revave.example/files/gloves.pdf"}, {"attachment_name", "gloves-manual.pdf"},
                     {"attachment_is_image", false}, {"created_at", "2026-12-03 14:20"}, {"creator", "Carla Souza"}});
    // The individual case, read from the start. It has no status, and its attachment has an
    // address that is no full link and no name.
    items.push_back({{"id", 503}, {"title", "Your badge renewal"}, {"individual", true}, {"scope_label", "INDIVIDUAL"},
                     {"scope", "me"}, {"body", "Please bring your old badge to the front desk&nbsp;before Friday."},
                     {"audience", 1}, {"viewers", viewers(1)}, {"attachment_url", "x"}, {"created_at", "2026-12-05 08:10"},
                     {"creator", "Erika Sato"}});
    // Has nobody among its viewers and no creator, a long title, and a run of five line breaks in
    // the body.
    items.push_back({{"id", 504}, {"title", "Fire drill on Thursday at 10:00 — everyone gathers at the car park"}, {"individual", false},
                     {"scope_label", "ALL STAFF"}, {"scope", "all"}, {"status_label", "Urgent"},
                     {"body", "Leave by the nearest exit.<br><br><br><br><br>Do not use the lifts."}, {"audience", 42},
                     {"viewers", Json::array()}, {"created_at", "2026-12-08 11:00"}, {"scope_unknown", true}});
    // Has an expiry date but no status and no attachment.
    items.push_back({{"id", 505}, {"title", "Parking spaces for visitors"}, {"individual", false}, {"scope_label", "OFFICE"},
                     {"scope", "team"}, {"body", "Spaces 1 to 4 are kept for visitors from now on."}, {"audience", 20},
                     {"viewers", viewers(3)}, {"created_at", "2026-12-10 16:30"}, {"creator", "Daiki Mori"},
                     {"expires_at", "2027-03-31"}});
    // The read state is filled in after all entries are built, so the literals above need no
    // read_by_me or readers of their own.
    for (Json &item : items) {
        const qint64 id = item.value("id", 0);
        const bool read = readIds().contains(id);
        item["read_by_me"] = read;
        // One marked read during the run counts the demo user among its readers.
        item["readers"] = int(item["viewers"].size()) + (read && !kReadAtStart.contains(id) ? 1 : 0);
    }
    return items;
}

} // namespace

Json DemoAnnouncements::items() { return all(); }

void DemoAnnouncements::setRevaveBase(const QString &base) {
    // Adds a missing trailing slash so that paths can simply be appended. An empty base stays
    // empty rather than turning into "/".
    revaveBase() = base.isEmpty() || base.endsWith(u'/') ? base : base + u'/';
}

std::optional<FakeResponse> DemoAnnouncements::answer(const RecordedRequest &r) {
    // The whole path has to match; everything else is left unanswered with none.
    if (r.path != u"/api/mobile/revave/v1/announcements_page.php") return std::nullopt;
    if (r.method == u"POST") {
        // A POST without JSON is treated as an empty object and so ends as an unknown action with
        // status 400.
        const Json body = r.json.value_or(Json::object());
        if (body.value("action", "") != "mark_read") return FakeResponse::json({{"ok", false}, {"error", "unknown_action"}}, 400);
        const qint64 id = body.value("id", 0);
        // The id is looked up among the announcements first, so that only existing ones enter the
        // read set. A missing id becomes 0, which matches none.
        for (const Json &item : all())
            if (item.value("id", 0) == id) {
                // Marking the same one twice changes nothing and is answered with success again.
                readIds().insert(id);
                return FakeResponse::json({{"ok", true}});
            }
        return FakeResponse::json({{"ok", false}, {"error", "not_found"}});
    }
    // Any method other than POST gets the list. The filters combine: an announcement has to pass
    // all that are given, and an empty value filters nothing.
    const QString read = r.queryValue(QStringLiteral("read")), scope = r.queryValue(QStringLiteral("scope"));
    // Both sides are lowered, so the search ignores case. It looks at the title only, so "shelf"
    // finds nothing although a body contains it.
    const QString q = r.queryValue(QStringLiteral("q")).toLower();
    Json items = Json::array();
    for (const Json &item : all()) {
        // Values other than "read" and "unread" leave both kinds in the list.
        if (read == u"unread" && item.value("read_by_me", false)) continue;
        if (read == u"read" && !item.value("read_by_me", false)) continue;
        if (!scope.isEmpty() && QString::fromStdString(item.value("scope", "")) != scope) continue;
        if (!q.isEmpty() && !QString::fromStdString(item.value("title", "")).toLower().contains(q)) continue;
        items.push_back(item);
    }
    // The labels and chips do not depend on the filters. The chip lists include a plain string
    // among the objects and a scope with an empty value, so a reader of this reply meets entries
    // of an unusual shape. The summary text uses numbered placeholders, which lets a translation
    // change their order.
    return FakeResponse::json(
        {{"items", items}, {"title", "Announcements"}, {"subtitle", "From the company and your teams"},
         {"web_url", "https://revave.example/announcements"}, {"read", ""},
         {"filters", {{"labels", {{"search", "Search announcements"}}},
                      {"read", Json::array({{{"value", ""}, {"label", "All"}}, {{"value", "unread"}, {"label", "Unread"}},
                                            {{"value", "read"}, {"label", "Read"}}, "not a chip"})},
                      {"scope", Json::array({{{"value", "all"}, {"label", "All staff"}}, {{"value", "team"}, {"label", "My teams"}},
                                             {{"value", "me"}, {"label", "Just me"}}, {{"value", ""}, {"label", "hidden"}}})}}},
         {"labels", {{"empty", "No announcements match."}, {"readers", "Seen by"}, {"seen_by_summary", "%1$d of %2$d"}}}});
}

} // namespace devserver
