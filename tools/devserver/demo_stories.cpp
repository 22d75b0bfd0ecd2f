/*
 * Answers the story requests of the chat API from a fixed table plus whatever was uploaded in this
 * run. demoStoriesAnswer picks the handler by method, path and action; the feed merges table and
 * uploads by author and leaves out deleted ids. Uploads, seen ids, deleted ids and preferences
 * live in function-level statics that the handlers share, so they last until the process ends. An
 * upload with media starts as processing and turns ready through repeated status requests.
 */
#include "tools/devserver/demo_stories.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <vector>

namespace devserver {
namespace {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

struct DemoStory {
    qint64 id;
    qint64 userId;
    const char *kind;
    const char *text;
    const char *bg;
    // Counted back from startedAt(), not from the time of the request.
    int minutesAgo;
};

// Stories of the demo user (1) and of Aiko (2), Bruno (3) and Chloe (4),
// each author's oldest first.
const DemoStory kStories[] = {
    {9101, 1, "image", "", "", 95},
    {9201, 2, "text", "Good morning from the Osaka office!", "grape", 300},
    {9202, 2, "image", "New booth for the fair", "", 40},
    {9301, 3, "image", "", "", 180},
    {9302, 3, "text", "Quarterly numbers are in. Thank you all!", "ocean", 120},
    {9401, 4, "image", "Team lunch", "", 600},
};

struct DemoAuthor {
    qint64 userId;
    const char *name;
};
// The feed lists authors in this order, and a story whose userId is missing here would not appear.
const DemoAuthor kAuthors[] = {{1, "Demo User"}, {2, "Aiko Tanaka"}, {3, "Bruno Silva"}, {4, "Chloe Martin"}};

// Chloe's story starts seen: the feed has one author in "viewed".
QSet<qint64> &seenStories() {
    static QSet<qint64> seen{9401};
    return seen;
}

bool flakyUploads = false;

// What the demo user chose: story notifications and the audience.
struct DemoPrefs {
    bool push = true;
    // One of all, except or only; savePrefs turns other values into all.
    std::string audience = "all";
    Json audienceIds = Json::array();
};
DemoPrefs &prefs() {
    static DemoPrefs p;
    return p;
}

// A story the client uploaded in this run.
struct Uploaded {
    Json story;
    QByteArray media;
    QByteArray contentType;
    int polls = 0;
};
std::vector<Uploaded> &uploaded() {
    static std::vector<Uploaded> list;
    return list;
}
// Deleting just records the id here: the table is constant, and the feed filters both sources by
// this set.
QSet<qint64> &deletedStories() {
    static QSet<qint64> deleted;
    return deleted;
}
// The first two status answers say processing and the third says ready.
constexpr int kPollsUntilReady = 3;

// Set at the first call and then constant, so a built-in story keeps the same created_at in every
// feed of a run.
QDateTime &startedAt() {
    static QDateTime at = QDateTime::currentDateTimeUtc();
    return at;
}

// A portrait picture of hills under a sky, coloured per story.
QImage storyPicture(qint64 id, QSize size) {
    // All shapes scale with the size, so the 54x96 thumbnail and the 540x960 picture of a story
    // show the same scene.
    QImage img(size, QImage::Format_RGB32);
    // The id alone picks the colours: 9101 * 47 = 427747, which leaves hue 67.
    const int hue = int((id * 47) % 360);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 160));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 180));
    const int sun = size.width() / 5;
    p.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 4), sun, sun);
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 160, 110));
    // The hills are ellipses that run past the edges and are clipped: at 540x960 this one starts
    // at x -270, y 576 and is 810 wide and 960 high.
    p.drawEllipse(QRect(-size.width() / 2, size.height() * 3 / 5, size.width() * 3 / 2, size.height()));
    p.setBrush(QColor::fromHsv((hue + 150) % 360, 170, 80));
    p.drawEllipse(QRect(size.width() / 3, size.height() * 7 / 10, size.width(), size.height()));
    p.end();
    return img;
}

QByteArray jpeg(const QImage &img, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", quality);
    return bytes;
}

Json storyJson(const DemoStory &s) {
    // A story 600 minutes old is created ten hours before the start and so expires 14 hours after
    // it.
    const QDateTime created = startedAt().addSecs(-60LL * s.minutesAgo);
    Json story{{"id", s.id},
               {"user_id", s.userId},
               {"kind", s.kind},
               {"status", "ready"},
               {"text", s.text},
               {"bg", s.bg},
               {"font", ""},
               {"mine", s.userId == 1},
               {"seen", s.userId == 1 || seenStories().contains(s.id)},
               {"audience", "all"},
               {"audience_count", 0},
               {"created_at", created.toString(Qt::ISODate).toStdString()},
               {"expires_at", created.addSecs(24 * 3600).toString(Qt::ISODate).toStdString()},
               {"duration_ms", 5000},
               {"views", s.userId == 1 ? 2 : 0},
               {"viewers_public", false}};
    if (QLatin1String(s.kind) == QLatin1String("image")) {
        story["media_url"] = "demo/stories/" + std::to_string(s.id) + ".jpg";
        // The thumbnail travels inside the feed, so the client needs no request for it; it is
        // drawn and encoded anew for each feed.
        story["thumb"] = "data:image/jpeg;base64," + jpeg(storyPicture(s.id, QSize(54, 96)), 70).toBase64().toStdString();
    }
    if (s.id == 9202) {  // a colleague who shows who has seen the story
        story["viewers_public"] = true;
        story["views"] = 3;
    }
    // The demo user's own stories report two views, the number of people listed here.
    if (s.userId == 1 || s.id == 9202)
        story["viewers_preview"] = Json::array({Json{{"user_id", 2}, {"name", "Aiko Tanaka"}, {"avatar_url", ""}},
                                                Json{{"user_id", 3}, {"name", "Bruno Silva"}, {"avatar_url", ""}}});
    return story;
}

} // namespace

Json demoStoriesFeed() {
    Json authors = Json::array();
    for (const DemoAuthor &a : kAuthors) {
        Json stories = Json::array();
        for (const DemoStory &s : kStories)
            if (s.userId == a.userId && !deletedStories().contains(s.id)) stories.push_back(storyJson(s));
        // Uploads belong to user 1 and follow the table's stories in upload order.
        if (a.userId == 1)
            for (const Uploaded &u : uploaded())
                if (!deletedStories().contains(u.story.value("id", 0LL))) stories.push_back(u.story);
        // An author whose stories are all deleted stays in the feed with an empty list.
        authors.push_back(Json{{"user_id", a.userId}, {"name", a.name}, {"avatar_url", ""}, {"mine", a.userId == 1}, {"stories", stories}});
    }
    return Json{{"ok", true},
                {"enabled", true},
                {"push_enabled", prefs().push},
                {"limits", Json{{"max_video_s", 15}, {"text_max", 700}, {"max_upload_image_mb", 8}, {"max_upload_video_mb", 40}}},
                {"audience", prefs().audience},
                {"audience_ids", prefs().audienceIds},
                {"authors", authors}};
}

void setFlakyStoryUploads(bool on) { flakyUploads = on; }

// Returns the folder, or an empty string when the folder or a photo cannot be written.
QString writeDemoStoryPhotos(const QString &folder) {
    if (!QDir().mkpath(folder)) return {};
    const struct {
        qint64 seed;
        QSize size;
        const char *name;
    } photos[] = {{9501, QSize(1600, 1200), "harbour.jpg"}, {9502, QSize(1080, 1920), "booth.jpg"}, {9503, QSize(2400, 1600), "team.jpg"}};
    for (const auto &photo : photos) {
        const QString path = QDir(folder).filePath(QLatin1String(photo.name));
        // Existing photos are kept, so repeated runs do not redraw them, and one replaced by hand
        // stays.
        if (QFileInfo::exists(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg(storyPicture(photo.seed, photo.size), 88)) < 0) return {};
    }
    return folder;
}

namespace {

// Skips file parts, so an uploaded file is not read as text; a missing field gives an empty
// string, just like an empty one.
QString partText(const RecordedRequest &r, const QString &name) {
    for (const auto &p : r.parts)
        if (p.name == name && p.fileName.isEmpty()) return QString::fromUtf8(p.bytes);
    return {};
}

FakeResponse createStory(const RecordedRequest &r) {
    static int turn = 0;
    // The counter moves only while the switch is on: uploads 5, 10 and 15 are refused. This
    // happens before an id is taken or anything is stored, so a retry makes no duplicate.
    if (flakyUploads && ++turn % 5 == 0) {
        std::fprintf(stderr, "[chat] flaky story upload refused\n");
        return FakeResponse::json(Json{{"ok", false}, {"error", "busy"}, {"message", "Server busy, try again."}}, 503);
    }
    static qint64 nextId = 9900;
    Uploaded u;
    // Stays text unless a file part arrives; with several file parts the last one wins.
    QString kind = QStringLiteral("text");
    for (const auto &p : r.parts)
        if (p.name == u"file" && !p.fileName.isEmpty()) {
            u.media = p.bytes;
            const QString name = p.fileName.toLower();
            const bool video = name.endsWith(u".mp4") || name.endsWith(u".webm") || name.endsWith(u".mov") || name.endsWith(u".mkv");
            kind = video ? QStringLiteral("video") : QStringLiteral("image");
            u.contentType = video ? (name.endsWith(u".webm") ? "video/webm" : "video/mp4") : "image/jpeg";
        }
    // The first upload gets 9901, above the table's ids, so the two kinds cannot share an id.
    const qint64 id = ++nextId;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString audience = partText(r, QStringLiteral("audience"));
    // The client's fields are echoed back. Text needs no conversion and is ready at once; media
    // waits for storyStatus. audience_count counts the non-empty ids, so 2,,3 gives 2.
    u.story = Json{{"id", id},
                   {"user_id", 1},
                   {"kind", kind.toStdString()},
                   {"status", kind == u"text" ? "ready" : "processing"},
                   {"text", partText(r, QStringLiteral("text")).toStdString()},
                   {"bg", partText(r, QStringLiteral("bg")).toStdString()},
                   {"font", partText(r, QStringLiteral("font")).toStdString()},
                   {"thumb", partText(r, QStringLiteral("thumb")).toStdString()},
                   {"mine", true},
                   {"seen", true},
                   {"audience", audience.isEmpty() ? "all" : audience.toStdString()},
                   {"audience_count", partText(r, QStringLiteral("audience_ids")).split(u',', Qt::SkipEmptyParts).size()},
                   {"created_at", now.toString(Qt::ISODate).toStdString()},
                   {"expires_at", now.addSecs(24 * 3600).toString(Qt::ISODate).toStdString()},
                   {"duration_ms", partText(r, QStringLiteral("duration_ms")).toLongLong()},
                   {"views", 0},
                   {"viewers_public", false}};
    // No file suffix here: the up/ segment tells the upload route from the picture route.
    if (kind != u"text") u.story["media_url"] = "demo/stories/up/" + std::to_string(id);
    uploaded().push_back(u);
    return FakeResponse::json(Json{{"ok", true}, {"story", u.story}});
}

FakeResponse storyStatus(const RecordedRequest &r) {
    Json stories = Json::array();
    // Ids that match no upload are left out of the answer instead of causing an error.
    for (const QString &text : r.formValue(QStringLiteral("ids")).split(u',', Qt::SkipEmptyParts))
        for (Uploaded &u : uploaded())
            if (u.story.value("id", 0LL) == text.toLongLong()) {
                // Each request counts for every story it names, so the client's polling is what
                // moves a story to ready, not time.
                if (++u.polls >= kPollsUntilReady) u.story["status"] = "ready";
                stories.push_back(u.story);
            }
    return FakeResponse::json(Json{{"ok", true}, {"stories", stories}});
}

// Gives the same two viewers for whichever story is asked, seen 10 minutes and 3 hours before the
// request.
FakeResponse storyViewers() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Json viewers = Json::array({Json{{"user_id", 2}, {"name", "Aiko Tanaka"}, {"avatar_url", ""},
                                     {"viewed_at", now.addSecs(-600).toString(Qt::ISODate).toStdString()}},
                                Json{{"user_id", 3}, {"name", "Bruno Silva"}, {"avatar_url", ""},
                                     {"viewed_at", now.addSecs(-3 * 3600).toString(Qt::ISODate).toStdString()}}});
    return FakeResponse::json(Json{{"ok", true}, {"viewers", viewers}});
}

FakeResponse savePrefs(const RecordedRequest &r) {
    DemoPrefs &p = prefs();
    const QString push = r.formValue(QStringLiteral("push_enabled"));
    // An absent value leaves the setting alone; false and 0 switch it off, and other values switch
    // it on.
    if (!push.isEmpty()) p.push = push != u"false" && push != u"0";
    const QString audience = r.formValue(QStringLiteral("audience"));
    if (!audience.isEmpty()) {
        p.audience = audience == u"except" || audience == u"only" ? audience.toStdString() : "all";
        // The old list goes first, so a change from except to all does not leave ids behind. Of
        // 3,x,-1,7 the loop keeps 3 and 7.
        p.audienceIds = Json::array();
        if (p.audience != "all")
            for (const QString &id : r.formValue(QStringLiteral("audience_ids")).split(u',', Qt::SkipEmptyParts))
                if (id.toLongLong() > 0) p.audienceIds.push_back(id.toLongLong());
        std::fprintf(stderr, "[chat] story audience %s (%d people)\n", p.audience.c_str(), int(p.audienceIds.size()));
    }
    return FakeResponse::json(Json{{"ok", true}, {"push_enabled", p.push}});
}

} // namespace

// std::nullopt passes the request on; a 404 is given for a story address whose id is unknown.
// authorized matters to the POST actions.
std::optional<FakeResponse> demoStoriesAnswer(const RecordedRequest &request, bool authorized) {
    static const QRegularExpression picture(QStringLiteral(R"(^/demo/stories/(\d+)\.jpg$)"));
    static const QRegularExpression upload(QStringLiteral(R"(^/demo/stories/up/(\d+)$)"));
    if (request.method == QLatin1String("GET")) {
        if (const auto up = upload.match(request.path); up.hasMatch()) {
            for (const Uploaded &u : uploaded())
                if (u.story.value("id", 0LL) == up.captured(1).toLongLong()) return FakeResponse::text(u.media, 200, u.contentType);
            return FakeResponse::json(Json{{"error", "not_found"}}, 404);
        }
        const auto m = picture.match(request.path);
        if (!m.hasMatch()) return std::nullopt;
        const qint64 id = m.captured(1).toLongLong();
        // A text story has no picture: 9202 gets one, 9201 falls through to the 404.
        for (const DemoStory &s : kStories)
            if (s.id == id && QLatin1String(s.kind) == QLatin1String("image"))
                return FakeResponse::text(jpeg(storyPicture(id, QSize(540, 960)), 85), 200, "image/jpeg");
        return FakeResponse::json(Json{{"error", "not_found"}}, 404);
    }
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api") || !authorized)
        return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action == QLatin1String("stories_feed")) return FakeResponse::json(demoStoriesFeed());
    if (action == QLatin1String("story_view")) {
        // The id is not looked up; one that fails to convert is stored as 0 and matches no story.
        seenStories().insert(request.formValue(QStringLiteral("story_id")).toLongLong());
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("story_create")) return createStory(request);
    if (action == QLatin1String("story_status")) return storyStatus(request);
    if (action == QLatin1String("story_viewers")) return storyViewers();
    if (action == QLatin1String("story_reply")) return FakeResponse::json(Json{{"ok", true}});
    if (action == QLatin1String("story_report"))
        return FakeResponse::json(Json{{"ok", true}, {"message", "Thank you. The story was reported."}});
    if (action == QLatin1String("story_translate")) {
        const qint64 id = request.formValue(QStringLiteral("story_id")).toLongLong();
        // Just marks the text: 9202 with target ja gives "[ja] New booth for the fair". 9101 has
        // no text, so it gets ok false.
        for (const DemoStory &s : kStories)
            if (s.id == id && *s.text)
                return FakeResponse::json(Json{{"ok", true},
                                               {"translated_text", "[" + request.formValue(QStringLiteral("target")).toStdString() + "] " + s.text}});
        return FakeResponse::json(Json{{"ok", false}});
    }
    if (action == QLatin1String("story_delete")) {
        deletedStories().insert(request.formValue(QStringLiteral("story_id")).toLongLong());
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (action == QLatin1String("story_prefs")) return FakeResponse::json(Json{{"ok", true}, {"push_enabled", prefs().push}});
    if (action == QLatin1String("story_prefs_save")) return savePrefs(request);
    return std::nullopt;
}

} // namespace devserver
