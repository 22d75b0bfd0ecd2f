/*
 * Dresses up the workspace's users with avatar rings, custom statuses and profile banners, and
 * draws the banner pictures. addDemoRings() edits the bootstrap JSON in place: it decorates the
 * signed-in user and the existing contacts by id, then appends ten colleagues who show the
 * remaining rings. The banners refer to /demo/banners/ paths, which demoRingsAnswer() turns into
 * PNG images when they are requested.
 */
#include "tools/devserver/demo_rings.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <string>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;

// Seconds since the epoch when the devserver first served decorations.
qint64 startedAt() {
    // Fixed by the first call, so every later bootstrap carries the same expiry time for the
    // status that is counted from it.
    static const qint64 at = QDateTime::currentSecsSinceEpoch();
    return at;
}

// "expires_at" is present in either case, as null for a status that does not run out. Both arms
// are wrapped in Json because the conditional needs a single type.
Json status(const char *emoji, const char *text, std::optional<qint64> expiresAt = std::nullopt) {
    return Json{{"emoji", emoji}, {"text", text}, {"expires_at", expiresAt ? Json(*expiresAt) : Json(nullptr)}};
}

Json banner(const char *colour, const std::string &image = {}) {
    return Json{{"color", colour}, {"image_url", image}};
}

// The decorations of the users the workspace already has, by id.
Json decorationsOf(qint64 id) {
    switch (id) {
    case 1:
        return Json{{"avatar_decoration", "orvane"},
                    {"custom_status", status("🚀", "Shipping the release")},
                    {"banner", banner("#0D6EFD")}};
    // This status runs out 60 seconds after the first call of startedAt(). A bootstrap fetched
    // later still contains it, with an expiry already in the past.
    case 2:
        return Json{{"avatar_decoration", "aurora"},
                    {"custom_status", status("☕", "Coffee break, back in a minute", startedAt() + 60)},
                    {"banner", banner("#14B8A6", "/demo/banners/1.png")}};
    case 3:
        return Json{{"avatar_ring", "mint"},
                    {"custom_status", status("🏖️", "On holiday until Monday")},
                    {"banner", banner("#F59E0B")}};
    case 4: return Json{{"avatar_decoration", "gold"}, {"banner", banner("", "/demo/banners/2.png")}};
    // An empty object makes merge() change nothing, so unknown ids keep their data as it is.
    default: return Json::object();
    }
}

// Replaces whole top-level values and keeps the user's other keys; a nested object such as the
// banner is not combined with an earlier one.
void merge(Json &user, const Json &extra) {
    for (const auto &[key, value] : extra.items()) user[key] = value;
}

} // namespace

void addDemoRings(Json &bootstrap) {
    if (bootstrap.contains("current_user") && bootstrap["current_user"].is_object()) {
        Json &me = bootstrap["current_user"];
        // A user without an id counts as 0, which has no decorations.
        merge(me, decorationsOf(me.value("id", 0LL)));
    }
    if (!bootstrap.contains("contacts") || !bootstrap["contacts"].is_array()) return;
    Json &contacts = bootstrap["contacts"];
    // Done before the colleagues are appended, because push_back may move the array's elements and
    // leave references to them dangling.
    for (Json &c : contacts)
        if (c.is_object()) merge(c, decorationsOf(c.value("id", 0LL)));
    // One colleague for every other ring, so each can be seen in the lists.
    struct Colleague {
        qint64 id;
        // `key` is the name of the JSON field that receives `ring`, either "avatar_decoration" or
        // "avatar_ring".
        const char *name, *handle, *key, *ring, *presence;
    };
    static const Colleague colleagues[] = {
        {611, "Daniel Costa", "daniel", "avatar_decoration", "sunset", "online"},
        {612, "Emi Watanabe", "emi.w", "avatar_decoration", "tide", "away"},
        {613, "Fernanda Reis", "fernanda", "avatar_decoration", "sakura", "busy"},
        {614, "Goro Yamada", "goro", "avatar_decoration", "neon", "online"},
        {615, "Helena Prado", "helena", "avatar_decoration", "orvane_night", "offline"},
        {616, "Ichiro Sato", "ichiro", "avatar_ring", "ocean", "online"},
        {617, "Julia Mendes", "julia", "avatar_ring", "amber", "away"},
        {618, "Kaito Ishii", "kaito", "avatar_ring", "violet", "online"},
        {619, "Lara Nunes", "lara", "avatar_ring", "coral", "busy"},
        {620, "Mario Tanaka", "mario", "avatar_ring", "slate", "offline"},
    };
    for (const Colleague &c : colleagues) {
        Json user{{"id", c.id},
                  {"name", c.name},
                  {"email", std::string(c.handle) + "@zelto.test"},
                  {"contact_handle", c.handle},
                  {"status", c.presence},
                  {c.key, c.ring}};
        if (c.id == 613) user["custom_status"] = status("🌸", "Cherry blossoms in Ueno today — anyone joining for lunch?");
        if (c.id == 616) user["banner"] = banner("#1E3A8A", "/demo/banners/3.png");
        contacts.push_back(std::move(user));
    }
}

std::optional<testing_support::FakeResponse> demoRingsAnswer(const testing_support::RecordedRequest &request) {
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/demo/banners/"))) return std::nullopt;
    // Takes the last path segment up to its first dot: "/demo/banners/2.png" gives 2. A name that
    // is not a number gives 0 and so ends in the 404 below.
    const int which = request.path.section(u'/', -1).section(u'.', 0, 0).toInt();
    if (which < 1 || which > 3) return testing_support::FakeResponse::text("no such banner", 404);
    // One pair of gradient colours for each banner; the range check above has to grow with this
    // table, since `which` - 1 indexes it.
    static const QColor tones[][2] = {{QColor(0x2DD4BF), QColor(0x6366F1)},
                                      {QColor(0xFDE68A), QColor(0xB45309)},
                                      {QColor(0x0EA5E9), QColor(0x1E3A8A)}};
    QImage image(720, 208, QImage::Format_RGB32);
    {
        // The painter has its own scope so that it is finished before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 720, 208);
        g.setColorAt(0, tones[which - 1][0]);
        g.setColorAt(1, tones[which - 1][1]);
        // A new QImage starts with undefined pixels, so the gradient has to cover all of it.
        p.fillRect(image.rect(), g);
        p.setPen(Qt::NoPen);
        // Seven circles from left to right, each less transparent than the one before, with alpha
        // from 28 to 76. The last has its centre at x 690 and a radius of 44, so it reaches 734
        // and is cut off at the right edge.
        for (int i = 0; i < 7; ++i) {
            p.setBrush(QColor(255, 255, 255, 28 + 8 * i));
            p.drawEllipse(QPointF(90 + 100 * i, 60 + (i % 3) * 45), 26 + 9 * (i % 4), 26 + 9 * (i % 4));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return testing_support::FakeResponse::text(bytes, 200, "image/png");
}

} // namespace devserver
