/*
 * Builds a fixed conversation and draws its pictures on demand. The message list names files under
 * a demo path, and the serving step turns those names back into pictures: the number in a photo's
 * name is the seed for its colour and its digits. Nothing is stored except the back office's
 * address, which must be set before the conversation is opened because the notification photo's
 * link is built from it. Ids and times are counted up from constants, so each call gives the same
 * messages.
 */
#include "tools/devserver/demo_albums.h"

#include "tools/devserver/demo_room.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace devserver {
namespace {

// Empty until setRevaveBase is called; the photo's link would then be a bare relative one.
QString &revaveBaseSlot() {
    static QString base;
    return base;
}

// Seconds after 09:00 on the demo day: 30 gives 09:00:30 and 4000 gives 10:06:40.
std::string albumsTime(int seconds) {
    return QDateTime(QDate(2026, 12, 15), QTime(9, 0)).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// The number as seven-segment digits, centred in `area`. Drawn from shapes,
// not a font: fonts need a QGuiApplication, and the devserver has none.
void drawNumber(QPainter &p, const QRect &area, int number) {
    // One mask per digit, indexed by the digit: 0x06 sets bits 1 and 2, the two right-hand bars,
    // which draw a 1.
    static const int segments[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};  // bits a..g
    const QString digits = QString::number(number);
    // All sizes follow from the height. A picture 900 high gives digits 225 high and 112 wide,
    // bars 25 thick and gaps of 37, so two digits take 261 in width. The minimum of 2 keeps the
    // bars visible in small areas.
    const int h = area.height() / 4, w = h / 2, t = std::max(2, h / 9), gap = w / 3;
    const int total = int(digits.size()) * w + (int(digits.size()) - 1) * gap;
    int x = area.center().x() - total / 2;
    const int y = area.center().y() - h / 2;
    for (const QChar c : digits) {
        const int on = c.isDigit() ? segments[c.digitValue() % 10] : 0x40;  // a minus sign: the middle bar
        // The order must match the bits: top, upper right, lower right, bottom, lower left, upper
        // left, middle. The lower bars take h - h / 2, so an odd height loses no pixel.
        const QRect parts[] = {{x, y, w, t},         {x + w - t, y, t, h / 2}, {x + w - t, y + h / 2, t, h - h / 2},
                               {x, y + h - t, w, t}, {x, y + h / 2, t, h - h / 2}, {x, y, t, h / 2},
                               {x, y + h / 2 - t / 2, w, t}};
        for (int i = 0; i < 7; ++i)
            if (on & (1 << i)) p.fillRect(parts[i], Qt::white);
        x += w + gap;
    }
}

// The same seed always gives the same picture. Hues step by 53 degrees, so seeds 1, 2 and 7 give
// 53, 106 and 11; as 53 and 360 share no factor, a hue returns only after 360 seeds.
QByteArray albumsPicture(int seed, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((seed * 53) % 360, 150, 230));
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 8));
    // Starts at a quarter and spans half of each side, so the ellipse is centred around the
    // number.
    p.drawEllipse(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2));
    drawNumber(p, img.rect(), seed);
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 85);
    return bytes;
}

// A fixed line drawing: a frame, its two middle lines, and a circle in the centre of the upper
// left quarter, at (60 + 320) / 2 = 190 and (40 + 180) / 2 = 110.
QByteArray drawingPreview() {
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(QColor(0xF8FAFC));
    QPainter p(&img);
    p.setPen(QPen(QColor(0x1D4ED8), 3));
    p.drawRect(60, 40, 520, 280);
    p.drawLine(60, 180, 580, 180);
    p.drawLine(320, 40, 320, 320);
    p.drawEllipse(QPoint(190, 110), 40, 40);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void DemoAlbums::setRevaveBase(const QString &base) { revaveBaseSlot() = base; }

// Used both for the list entry and for the opened room, so the two show the same data.
Json DemoAlbums::conversation() {
    return Json{{"id", kAlbumsId}, {"type", "group"}, {"name", "Albums and cards"}, {"is_group", true},
                {"last_message_at", albumsTime(4000)}, {"unread_count", 0}};
}

// The helpers below share the running id and the clock t, so the order of the calls is the order
// of the messages. A message inserted in the middle shifts the ids of all later ones.
Json DemoAlbums::messages(qint64 me, const QString &revaveBase) {
    const qint64 c = kAlbumsId, aiko = 2;
    Json out = Json::array();
    qint64 id = 932100;
    int t = 0;
    // The extra fields are laid over the defaults and replace those with the same key. Sender 0
    // depends on this: without its own sender_name it would carry Aiko's. The clock is not moved
    // here, so callers advance t first.
    auto add = [&](qint64 sender, Json extra) {
        Json m = {{"id", ++id}, {"conversation_id", c}, {"sender_id", sender}, {"sender_name", sender == me ? "Me" : "Aiko Tanaka"},
                  {"is_mine", sender == me}, {"body", ""}, {"created_at", albumsTime(t)}};
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        out.push_back(m);
    };
    // The seed in the name is what the serving step reads back, so the "photo-<number>" form must
    // stay in step with it. Seed 7 reports 247000 bytes.
    auto photo = [&](int seed) {
        const std::string name = "photo-" + std::to_string(seed) + ".jpg";
        return Json{{"attachment_url", "/demo/albums/" + name}, {"attachment_name", name}, {"attachment_mime", "image/jpeg"},
                    {"attachment_size_bytes", 240000 + seed * 1000}};
    };
    auto text = [&](qint64 sender, const char *body) {
        t += 30;
        add(sender, {{"body", body}});
    };
    // Uses consecutive seeds, 20 seconds apart: first 10 and count 7 take seeds 10 to 16, and the
    // next album starts at 17. Keeping the ranges apart makes every photo different.
    auto album = [&](qint64 sender, int first, int count) {
        for (int i = 0; i < count; ++i) {
            t += 20;
            add(sender, photo(first + i));
        }
    };
    text(aiko, "Two photos:");
    album(aiko, 1, 2);
    text(me, "Three:");
    album(me, 3, 3);
    text(aiko, "Four:");
    album(aiko, 6, 4);
    text(aiko, "Seven from the site visit:");
    album(aiko, 10, 7);
    text(me, "Mixed with a video:");
    album(me, 17, 2);
    // The video sits between photos 18 and 19 with the same sender and the same 20 second step.
    // Its poster is a generated picture outside the album seeds, while the clip itself lies under
    // another path that is not served here.
    t += 20;
    add(me, {{"attachment_url", "/demo/room/clip.mp4"}, {"attachment_name", "clip.mp4"}, {"attachment_mime", "video/mp4"},
             {"attachment_size_bytes", 1200000}, {"attachment_media", {{"poster_url", "/demo/albums/photo-40.jpg"}, {"width", 1280}, {"height", 720}}}});
    album(me, 19, 1);
    text(aiko, "The drawings and the quote:");
    for (const char *name : {"plan-a.pdf", "layout.dxf", "quote.xlsx"}) {
        t += 20;
        // Only the drawing gets an image type and a preview; the other two carry an empty
        // thumbnail address.
        const bool dxf = std::string(name).ends_with(".dxf");
        add(aiko, {{"attachment_url", std::string("/demo/albums/") + name}, {"attachment_name", name},
                   {"attachment_mime", dxf ? "image/vnd.dxf" : "application/octet-stream"}, {"attachment_size_bytes", 88000},
                   {"attachment_thumbnail_url", dxf ? "/demo/albums/layout-preview.png" : ""}});
    }
    // With the loop's own 20 seconds, the first of these files comes 60 seconds after the last
    // drawing, and from the other sender.
    t += 40;
    for (const char *name : {"minutes.pdf", "budget.csv"}) {
        t += 20;
        add(me, {{"attachment_url", std::string("/demo/albums/") + name}, {"attachment_name", name},
                 {"attachment_mime", "application/pdf"}, {"attachment_size_bytes", 12000}});
    }
    // Notifications of every tone.
    const char *tones[] = {"red", "yellow", "green", "blue", "brand", "slate"};
    for (const char *tone : tones) {
        t += 60;
        add(0, {{"source", "notification_task"}, {"sender_name", "Tasks"},
                {"notification", {{"title", std::string("Task update (") + tone + ")"}, {"body", "The inspection report was approved."},
                                  {"url", "https://example.com/tasks/42"}, {"tone", tone}}}});
    }
    t += 60;
    // There is no notification object here: title, text and link are lines of the body, and a full
    // stop follows the link directly.
    add(0, {{"source", "notification_case"}, {"sender_name", "Cases"},
            {"body", "Case #118 was reopened\nThe customer replied to the last message.\nhttps://example.com/cases/118."}});
    t += 60;
    // The address is joined as plain text, so the base needs its trailing slash.
    add(0, {{"source", "notification_site"}, {"sender_name", "Site"},
            {"notification", {{"title", "New photo from the site"}, {"body", "Crane installed."}, {"tone", "green"}}},
            {"attachment_url", (revaveBase + "notification_object_media.php?o=7").toStdString()}, {"attachment_path", "notification-image:7.jpg"},
            {"attachment_name", "object"}, {"attachment_mime", "image/jpeg"}});
    t += 60;
    // Has no attachment_url at all; the status and the legacy entry are all that describe the
    // file.
    add(aiko, {{"body", ""}, {"attachment_status", "missing_legacy"}, {"legacy_attachment", {{"status", "missing_legacy"}, {"kind", "image"}, {"name", "whiteboard-2019.jpg"}}}});
    return out;
}

std::optional<testing_support::FakeResponse> DemoAlbums::serve(const testing_support::RecordedRequest &request, qint64 me, bool signedIn) {
    const QLatin1String prefix("/demo/albums/");
    // Files are answered before the sign-in check, so pictures load without a session.
    if (request.method == QLatin1String("GET") && request.path.startsWith(prefix)) {
        const QString name = request.path.mid(prefix.size());
        testing_support::FakeResponse r;
        // "photo-12.jpg" loses its first six characters and everything from the dot on, leaving
        // seed 12. A name without a number gives seed 0 and still a picture.
        if (name.startsWith(QLatin1String("photo-"))) r.body = albumsPicture(name.mid(6).section(u'.', 0, 0).toInt(), QSize(1200, 900));
        else if (name == u"layout-preview.png") r.body = drawingPreview();
        else r.body = QByteArray("demo file ") + name.toUtf8() + '\n';
        return r;
    }
    // From here on none means the request is for something else, be it another path, action or
    // conversation.
    if (!signedIn || request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != u"open_conversation" && action != u"load_older_messages") return std::nullopt;
    if (request.formValue(QStringLiteral("conversation_id")).toLongLong() != kAlbumsId) return std::nullopt;
    // Opening delivers the whole conversation at once, so older messages are an empty list and
    // has_more_history is false.
    const Json all = action == u"load_older_messages" ? Json::array() : messages(me, revaveBaseSlot());
    return testing_support::FakeResponse::json(Json{{"ok", true}, {"conversation", conversation()}, {"messages", all}, {"has_more_history", false}});
}

// Every notification image is the same picture, whatever object is asked for; only the kind is
// checked.
std::optional<testing_support::FakeResponse> DemoAlbums::revave(const testing_support::RecordedRequest &request) {
    if (request.method != QLatin1String("GET") || !request.path.endsWith(QLatin1String("/api/mobile/chat_media.php"))) return std::nullopt;
    if (request.queryValue(QStringLiteral("kind")) != u"notification_image") return std::nullopt;
    testing_support::FakeResponse r;
    r.body = albumsPicture(77, QSize(800, 500));
    return r;
}

void DemoAlbums::addTo(Json &workspace) {
    // Does nothing when the workspace has no conversation list.
    if (Json *list = bootstrapConversations(workspace)) list->push_back(conversation());
}

} // namespace devserver
