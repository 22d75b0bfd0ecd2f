/*
 * Answers the demo's chat actions for reactions, the media catalog, profile looks, link previews
 * and contexts, draws the pictures those answers link to, and takes two kinds of back office POST.
 * The public functions return nullopt for a request that is not theirs. The chat handlers share
 * one State that lasts as long as the process. The profile handlers write their change there, and
 * userWith lays the stored values over the user record they send back.
 */
#include "tools/devserver/demo_engops.h"
#include "tools/devserver/demo_calendar.h"
#include "tools/devserver/demo_replies.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <map>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;

// `alt` has several uses: it is the text searched, the label drawn on the picture and, for an
// emoji, the character itself. It is read as UTF-8, while `id` and `category` are read as Latin-1.
// An empty category means none.
struct CatalogEntry {
    const char *id;
    const char *kind;
    const char *alt;
    const char *category;
    const char *color;
};

// A small catalog: a few emoji, gifs and stickers in two categories each.
const CatalogEntry kCatalog[] = {
    {"e-smile", "emoji", "😀", "", "#F9A825"},     {"e-heart", "emoji", "❤️", "", "#E53935"},
    {"e-party", "emoji", "🎉", "", "#8E24AA"},     {"e-thumbs", "emoji", "👍", "", "#FB8C00"},
    {"g-wave", "gif", "Waving hand", "hello", "#1E88E5"},   {"g-hi", "gif", "Hi there", "hello", "#43A047"},
    {"g-clap", "gif", "Applause", "party", "#F4511E"},      {"g-dance", "gif", "Dancing", "party", "#6D4C41"},
    {"g-cake", "gif", "Birthday cake", "party", "#D81B60"}, {"s-cat", "sticker", "Cat", "animals", "#546E7A"},
    {"s-dog", "sticker", "Dog", "animals", "#8D6E63"},      {"s-ok", "sticker", "OK!", "work", "#00897B"},
    {"s-coffee", "sticker", "Coffee", "work", "#5D4037"},  {"s-cactus", "sticker", "Cactus", "animals", "#7CB342"},
};

// Kept in memory alone, so a restart forgets it. An empty decoration stands for none.
struct State {
    QSet<QString> favourites;
    std::map<qint64, Json> reactions;  // message id -> its reaction list
    Json customStatus;                  // null when none
    Json banner;
    QString decoration;
    bool profileSeeded = false;  // the three above taken from the demo user's own record
    QList<Json> contexts;
    // Incremented before use, so the first created context gets 901, clear of the seeded 801 to
    // 803.
    qint64 nextContext = 900;
};

State &state() {
    static State s;
    return s;
}



FakeResponse refused(const char *error, int status = 400) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}}, status);
}

// Built from the request's Host header, so links lead back to the address and port the client
// used. It ends with a slash, so the paths added to it must not start with one.
QString base(const RecordedRequest &r) { return QStringLiteral("http://") + QString::fromLatin1(r.header("Host")) + u'/'; }

// The id in the link is the name demoMediaImage looks up, so the two must stay in step. The
// favourite flag is read from the state at the time of the answer.
Json itemJson(const CatalogEntry &e, const RecordedRequest &r) {
    const std::string url = (base(r) + QStringLiteral("demo-media/") + QString::fromLatin1(e.id) + QStringLiteral(".svg")).toStdString();
    Json item{{"id", e.id}, {"kind", e.kind}, {"alt", e.alt}, {"url", url}, {"preview_url", url},
              {"animated", std::string(e.kind) == "gif"}, {"favorite", state().favourites.contains(QString::fromLatin1(e.id))}};
    if (std::string(e.kind) == "emoji") item["value"] = e.alt;
    return item;
}

FakeResponse catalog(const RecordedRequest &r) {
    const QString kind = formField(r, "kind");
    const QString q = formField(r, "q").trimmed().toLower();
    const QString category = formField(r, "category");
    // The cursor is an index into the filtered list, so it fits only the same filters. Missing or
    // unreadable text, "end" included, starts again at 0, and so does a negative number.
    const int cursor = std::max(0, formField(r, "cursor").toInt());
    // A missing limit reads as 0 and is raised to 1, which gives pages of a single item.
    const int limit = std::clamp(formField(r, "limit").toInt(), 1, 50);
    Json all = Json::array();
    QSet<QString> categories;
    for (const CatalogEntry &e : kCatalog) {
        if (kind != QLatin1String(e.kind)) continue;
        // Collected before the text and category filters, so narrowing the items does not shorten
        // the list of categories. The test of the kind comes first, which keeps out categories of
        // other kinds.
        if (*e.category) categories.insert(QString::fromLatin1(e.category));
        if (!q.isEmpty() && !QString::fromUtf8(e.alt).toLower().contains(q)) continue;
        // "favorites" is not a category of the table, so it is checked against the state here and
        // exempted from the comparison on the next line.
        if (category == QLatin1String("favorites") && !state().favourites.contains(QString::fromLatin1(e.id))) continue;
        if (!category.isEmpty() && category != QLatin1String("favorites") && category != QLatin1String(e.category)) continue;
        all.push_back(itemJson(e, r));
    }
    // Pages of at most 3 items, so that paging shows in the demo.
    const int page = std::min(limit, 3);
    Json items = Json::array();
    for (int i = cursor; i < int(all.size()) && i < cursor + page; ++i) items.push_back(all[std::size_t(i)]);
    // With the five gifs and a limit of 20, cursor 0 gives three items and next cursor 3. Cursor 3
    // gives the last two, and as 3 + 3 is not below 5, the answer says "end".
    const bool more = cursor + page < int(all.size());
    Json list = Json::array();
    if (kind != QLatin1String("emoji")) {
        // The client adds its own "mine", "recent", "favorites" and "all" in front.
        QStringList sorted(categories.cbegin(), categories.cend());
        // A QSet has no fixed order; sorting gives the same order in each answer.
        sorted.sort();
        for (const QString &c : sorted) list.push_back(Json{{"id", c.toStdString()}, {"icon", ""}, {"label", c.toStdString()}});
    }
    return ok(Json{{"items", items}, {"next_cursor", more ? Json(cursor + page) : Json("end")}, {"has_more", more},
                   {"categories", list}, {"credits_url", (base(r) + QStringLiteral("demo-media/credits")).toStdString()}});
}

// Toggles the user's own reaction: the same emoji sent twice adds it and takes it away again. The
// list is rebuilt in `next`, stored whole and returned, so the client gets the state after the
// change.
FakeResponse react(const RecordedRequest &r, qint64 me) {
    const qint64 message = formField(r, "message_id").toLongLong();
    const QString emoji = formField(r, "emoji");
    if (message <= 0 || emoji.isEmpty()) return refused("invalid_reaction");
    // operator[] creates a null entry for a message without reactions, which the next line turns
    // into an array. The check above comes first so that a refused request leaves no entry behind.
    Json &list = state().reactions[message];
    if (!list.is_array()) list = Json::array();
    bool found = false;
    Json next = Json::array();
    // `e` is a copy, so it can be edited while the stored list stays as it was until the end.
    for (Json e : list) {
        if (e.value("emoji", std::string()) != emoji.toStdString()) {
            next.push_back(e);
            continue;
        }
        found = true;
        const bool mine = e.value("mine", false);
        // A count of 2 becomes 1 if the user is part of it and 3 if not.
        const int count = e.value("count", 0) + (mine ? -1 : 1);
        // The last reaction taken back drops the emoji from the list. `found` is already set, so
        // it is not added again below.
        if (count <= 0) continue;
        e["count"] = count;
        e["mine"] = !mine;
        // The user's id is left out first and appended only when the reaction is being added, so
        // it cannot appear twice.
        Json ids = Json::array();
        for (const Json &id : e.value("user_ids", Json::array()))
            if (id != me) ids.push_back(id);
        if (!mine) ids.push_back(me);
        e["user_ids"] = ids;
        next.push_back(e);
    }
    if (!found) next.push_back(Json{{"emoji", emoji.toStdString()}, {"count", 1}, {"mine", true}, {"user_ids", {me}}});
    list = next;
    return ok(Json{{"reactions", next}});
}

// Takes the record by value, so the caller's user stays unchanged. The three fields are replaced
// even when the stored value is null or empty, which is how a cleared status reaches the client.
Json userWith(Json user) {
    user["custom_status"] = state().customStatus;
    user["banner"] = state().banner;
    user["avatar_decoration"] = state().decoration.toStdString();
    return user;
}

FakeResponse customStatus(const RecordedRequest &r, const Json &user) {
    // Marks the profile as changed, so that a later demoOwnProfile does not overwrite the new
    // value with the one from the user's record. The other profile setters do the same.
    state().profileSeeded = true;
    if (formField(r, "clear") == QLatin1String("1")) {
        state().customStatus = nullptr;
    } else {
        const QString text = formField(r, "text").trimmed();
        // The length is counted after trimming, in UTF-16 units, so an emoji outside the basic
        // plane counts as two. Sixty units pass; a longer text is refused and the earlier status
        // stays.
        if (text.size() > 60) return refused("text_too_long");
        const QString expires = formField(r, "expires_at");
        // Without "expires_at" the status gets a null expiry, not 0.
        state().customStatus = Json{{"emoji", formField(r, "emoji").trimmed().toStdString()}, {"text", text.toStdString()},
                                    {"expires_at", expires.isEmpty() ? Json() : Json(expires.toLongLong())}};
    }
    return ok(Json{{"user", userWith(user)}});
}

// The one picture shown for an uploaded banner. demoMediaImage accepts the name "banner" although
// the catalog has no such entry.
const char *const kBannerImage = "demo-media/banner.svg";

FakeResponse banner(const RecordedRequest &r, const Json &user) {
    state().profileSeeded = true;
    // Starts from the stored banner so that a new colour keeps the image. Removing the image
    // empties its link and leaves the key in place.
    Json b = state().banner.is_object() ? state().banner : Json::object();
    b["color"] = formField(r, "color").toStdString();
    if (formField(r, "remove_image") == QLatin1String("1")) b["image_url"] = "";
    state().banner = b;
    return ok(Json{{"user", userWith(user)}});
}

FakeResponse uploadBanner(const RecordedRequest &r, const Json &user) {
    state().profileSeeded = true;
    // The part must be named "file" and hold at least one byte. Its content is not stored; the
    // answer links to the fixed banner picture, and the colour is kept.
    const bool hasFile = std::any_of(r.parts.cbegin(), r.parts.cend(),
                                     [](const auto &p) { return p.name == QLatin1String("file") && !p.bytes.isEmpty(); });
    if (!hasFile) return refused("file_required");
    Json b = state().banner.is_object() ? state().banner : Json::object();
    b["image_url"] = (base(r) + QString::fromLatin1(kBannerImage)).toStdString();
    state().banner = b;
    return ok(Json{{"user", userWith(user)}});
}

FakeResponse decoration(const RecordedRequest &r, const Json &user) {
    state().profileSeeded = true;
    const QString d = formField(r, "decoration").trimmed().toLower();
    static const QStringList known = {"none", "aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane", "orvane_night",
                                      "ocean", "mint", "amber", "violet", "coral", "slate"};
    if (!known.contains(d)) return refused("unknown_decoration");
    // "none" is stored as empty text, the same form as a user who has no decoration. Other names
    // are stored trimmed and in lower case, so " Aurora " becomes "aurora".
    state().decoration = d == QLatin1String("none") ? QString() : d;
    return ok(Json{{"user", userWith(user)}});
}

// Nothing is fetched: the title and site name come from the host in the link, and the picture is a
// fixed one from the catalog.
FakeResponse linkPreview(const RecordedRequest &r) {
    const QString url = formField(r, "url").trimmed();
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) return refused("invalid_url");
    const QString host = QUrl(url).host();
    return ok(Json{{"preview",
                    {{"url", url.toStdString()},
                     {"title", ("Demo page on " + host).toStdString()},
                     {"description", "A preview made up by the demo server."},
                     {"image_url", (base(r) + QStringLiteral("demo-media/g-wave.svg")).toStdString()},
                     {"site_name", host.toStdString()}}}});
}

// An empty list is the sign that seeding is due. contextCreate therefore has to call this before
// it prepends, or the first created context would keep the seeded ones out for good.
void seedContexts() {
    if (!state().contexts.isEmpty()) return;
    const char *const titles[] = {"Case 1021: printer on floor 3", "Quote Q-2207 for Hoshino Ltd", "Production order PO-58"};
    const char *const types[] = {"case", "quote", "production_order"};
    // The index also fills the last digit of the minute, so the time stays well formed for up to
    // ten entries. The third gets id 803, record 1023 and 10:02:00.
    for (int i = 0; i < 3; ++i)
        state().contexts.push_back(Json{{"id", 801 + i},
                                        {"type", "context"},
                                        {"name", titles[i]},
                                        {"context", {{"type", types[i]}, {"id", 1021 + i}, {"title", titles[i]}}},
                                        {"last_message_at", "2026-12-14 10:0" + std::to_string(i) + ":00"}});
}

bool matches(const Json &c, const QString &q) {
    return q.isEmpty() || QString::fromStdString(c.value("name", std::string())).contains(q, Qt::CaseInsensitive);
}

FakeResponse contextList(const RecordedRequest &r) {
    seedContexts();
    const QString q = formField(r, "q").trimmed();
    Json items = Json::array();
    for (const Json &c : state().contexts)
        if (matches(c, q)) items.push_back(c);
    return ok(Json{{"items", items}});
}

// Searches fixed records that are independent of the stored contexts. The type and id of a hit are
// the two values contextCreate asks for: the quote is 1031, the second in the list.
FakeResponse contextSearch(const RecordedRequest &r) {
    const QString q = formField(r, "q").trimmed();
    Json items = Json::array();
    const char *const records[] = {"Case 1030: new laptop", "Quote Q-2210 for Aoki & Co", "Report R-17 monthly sales"};
    const char *const types[] = {"case", "quote", "report"};
    for (int i = 0; i < 3; ++i)
        if (q.isEmpty() || QString::fromLatin1(records[i]).contains(q, Qt::CaseInsensitive))
            items.push_back(Json{{"context_type", types[i]}, {"context_id", 1030 + i}, {"title", records[i]}});
    return ok(Json{{"items", items}});
}

FakeResponse contextCreate(const RecordedRequest &r) {
    seedContexts();
    const QString type = formField(r, "context_type").trimmed();
    const qint64 id = formField(r, "context_id").toLongLong();
    if (type.isEmpty() || id <= 0) return refused("invalid_context");
    // A record that already has a conversation gets that one back instead of a second: "case" with
    // id 1021 returns the seeded 801.
    for (const Json &c : state().contexts) {
        const Json ctx = c.value("context", Json::object());
        if (ctx.value("type", std::string()) == type.toStdString() && ctx.value("id", 0LL) == id)
            return ok(Json{{"conversation", c}});
    }
    // The title is made from the request alone: "report" and 1032 give "report 1032", not the
    // title shown by the search.
    const std::string title = type.toStdString() + " " + std::to_string(id);
    Json c{{"id", ++state().nextContext},
           {"type", "context"},
           {"name", title},
           {"context", {{"type", type.toStdString()}, {"id", id}, {"title", title}}}};
    state().contexts.prepend(c);
    return ok(Json{{"conversation", c}});
}

} // namespace

std::optional<FakeResponse> demoOwnProfile(const QString &action, const RecordedRequest &request, const Json &me) {
    if (action != QLatin1String("user_profile") || !me.is_object()) return std::nullopt;
    // A missing id, or one that is not an integer, becomes 0 and ends in nullopt on the next line.
    // Profiles of other users are declined there too.
    const qint64 id = me.value("id", Json(0)).is_number_integer() ? me["id"].get<qint64>() : 0;
    if (id <= 0 || formField(request, "user_id").toLongLong() != id) return std::nullopt;
    State &s = state();
    // Done once, so that later calls do not undo what the user has changed since.
    if (!s.profileSeeded) {
        // Until the user changes them, the decorations the demo gave the user.
        s.profileSeeded = true;
        s.customStatus = me.value("custom_status", Json());
        s.banner = me.value("banner", Json());
        const Json ring = me.value("avatar_decoration", Json(""));
        s.decoration = ring.is_string() ? QString::fromStdString(ring.get<std::string>()) : QString();
    }
    Json user = me;
    // Fills in a number for the demo only when the record has no such key.
    if (!user.contains("phone")) user["phone"] = "+81 3-1234-5678";
    return ok(Json{{"user", userWith(user)}});
}

std::optional<FakeResponse> demoEngops(const QString &action, const RecordedRequest &request, const Json &user) {
    // A user record without an id reacts as user 1.
    if (action == QLatin1String("react")) return react(request, user.value("id", 1LL));
    if (action == QLatin1String("forward_message")) {
        if (formField(request, "message_id").toLongLong() <= 0 || formField(request, "conversation_id").toLongLong() <= 0)
            return refused("invalid_forward");
        // Nothing is stored for a forward; the new id is derived from the old one, so message 42
        // gives 5042.
        return ok(Json{{"message_id", 5000 + formField(request, "message_id").toLongLong()}});
    }
    if (action == QLatin1String("media_catalog")) return catalog(request);
    if (action == QLatin1String("media_favorite")) {
        const QString id = formField(request, "media_id");
        if (id.isEmpty()) return refused("media_id_required");
        // Any value other than "1" removes the favourite. Repeating a request changes nothing, as
        // the ids form a set.
        if (formField(request, "favorite") == QLatin1String("1")) state().favourites.insert(id);
        else state().favourites.remove(id);
        return ok();
    }
    if (action == QLatin1String("set_custom_status")) return customStatus(request, user);
    if (action == QLatin1String("set_profile_banner")) return banner(request, user);
    if (action == QLatin1String("upload_profile_banner")) return uploadBanner(request, user);
    if (action == QLatin1String("set_avatar_decoration")) return decoration(request, user);
    if (action == QLatin1String("link_preview")) return linkPreview(request);
    // demoContextAnswer answers these three names as well, from a separate state, so a context
    // created here does not show up there.
    if (action == QLatin1String("context_list")) return contextList(request);
    if (action == QLatin1String("context_search")) return contextSearch(request);
    if (action == QLatin1String("context_create")) return contextCreate(request);
    return std::nullopt;
}

std::optional<FakeResponse> demoMediaImage(const RecordedRequest &request) {
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/demo-media/"))) return std::nullopt;
    // sizeof counts the closing null, so one less is the length of the prefix. The name ends at
    // its first dot: "/demo-media/g-wave.svg" gives "g-wave".
    const QString name = request.path.mid(int(sizeof("/demo-media/")) - 1).section(u'.', 0, 0);
    // The default label also marks a name that was not found in the catalog, so no entry may use
    // it as its `alt`.
    QString color = QStringLiteral("#3949AB"), label = QStringLiteral("ZELTO");
    for (const CatalogEntry &e : kCatalog)
        if (name == QLatin1String(e.id)) {
            color = QString::fromLatin1(e.color);
            label = QString::fromUtf8(e.alt);
        }
    if (name != QLatin1String("banner") && label == QLatin1String("ZELTO") && name != QLatin1String("credits"))
        return FakeResponse::text("not found", 404);
    if (name == QLatin1String("credits")) return FakeResponse::text("Demo media drawn by the ZELTO devserver.\n");
    // The label goes into XML, where a bare "&" or "<" would break the picture.
    label = label.toHtmlEscaped();
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='160' viewBox='0 0 160 160'>"
                            "<rect width='160' height='160' rx='24' fill='%1'/>"
                            "<text x='80' y='92' font-size='22' text-anchor='middle' fill='white' font-family='sans-serif'>%2</text>"
                            "</svg>")
                            .arg(color, label);
    return FakeResponse::text(svg.toUtf8(), 200, "image/svg+xml");
}

std::optional<FakeResponse> demoEngopsRevave(const RecordedRequest &request) {
    if (request.method != QLatin1String("POST")) return std::nullopt;
    if (request.path.endsWith(QLatin1String("/api/tasks.php")) && formField(request, "action") == QLatin1String("update_status")) {
        const QString id = formField(request, "task_id");
        const QString status = formField(request, "status");
        if (id.isEmpty()) return FakeResponse::json(Json{{"ok", false}, {"error", "task_id_required"}}, 400);
        // The status must be sent in lower case and is returned in upper case: "doing" comes back
        // as "DOING". It is printed but not kept.
        if (!QStringList{"todo", "doing", "done"}.contains(status))
            return FakeResponse::json(Json{{"ok", false}, {"error", "nothing_to_update"}}, 400);
        std::fprintf(stderr, "[revave] task %s -> %s\n", qPrintable(id), qPrintable(status));
        std::fflush(stderr);
        return ok(Json{{"task", {{"id", id.toStdString()}, {"status", status.toUpper().toStdString()}}}});
    }
    if (request.path.endsWith(QLatin1String("/api/calendar.php"))) {
        if (formField(request, "title").trimmed().isEmpty() || formField(request, "date").isEmpty())
            return FakeResponse::json(Json{{"ok", false}, {"error", "title_required"}}, 400);
        static qint64 nextEvent = 7000;
        // Passes the id that the answer below will carry: the counter is raised only there, so
        // both get 7001 for the first event. Moving the increment above this call would make them
        // differ.
        demoCalendarKeepPost(request, nextEvent + 1);
        return ok(Json{{"event", {{"id", ++nextEvent}, {"title", formField(request, "title").toStdString()},
                                  {"date", formField(request, "date").toStdString()}}}});
    }
    return std::nullopt;
}

} // namespace devserver
