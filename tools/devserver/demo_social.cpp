/*
 * Serves one canned conversation on the chat side and the pictures, pages and posts behind it on
 * the back-office side. Both sides share one process-wide state: the back office's base address
 * and the page store, which is filled once, on first need. The chat side reads each post from that
 * store whenever it builds the messages, so a change made to a post there shows the next time the
 * conversation is loaded. The base address must be set before the first load, because the seeded
 * posts carry links built from it.
 */
#include "tools/devserver/demo_social.h"

#include "tools/devserver/demo_room.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <cstdio>

namespace devserver {
namespace {

struct SocialDemoState {
    QString base;
    testing_support::FakeBackOfficePages pages;
    // Stops later calls from putting the seeded posts back over ones changed since.
    bool seeded = false;
};

SocialDemoState &socialDemo() {
    static SocialDemoState *state = new SocialDemoState;  // lives as long as the servers
    return *state;
}

// Counts from a fixed start, so every run shows the same times: 60 gives 2026-12-16 11:01:00.
std::string socialTime(int seconds) {
    return QDateTime(QDate(2026, 12, 16), QTime(11, 0)).addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Strips trailing slashes, since the callers append paths that begin with one; an empty base stays
// empty.
QString socialBase() {
    QString base = socialDemo().base;
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

// A poster of shapes (the devserver has no fonts).
QByteArray socialPicture(const QColor &colour) {
    QImage img(1080, 720, QImage::Format_RGB32);
    img.fill(colour.lighter(170));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(760, 300), 220, 220);
    p.setBrush(colour.darker(130));
    p.drawRoundedRect(QRectF(120, 440, 520, 120), 24, 24);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

constexpr qint64 kSocialFirstMessage = DemoSocial::kFirstMessage;

// Runs its body once. The links are built from the base known at that moment, and the seeding does
// not run again for a base set later.
void seedPosts() {
    SocialDemoState &s = socialDemo();
    if (s.seeded) return;
    s.seeded = true;
    const QString base = socialBase();
    const auto queue = [&](int draft) {
        return (base + QStringLiteral("/modules/email_marketing/social_queue.php?id=%1").arg(draft)).toStdString();
    };
    const auto picture = [&](const char *name) { return (base + QStringLiteral("/uploads/social/") + QLatin1String(name)).toStdString(); };
    // Every post starts approvable and writable; a row that differs is changed after the call, as
    // the published one is.
    const auto post = [&](int draft, int version, const char *status, const char *title, const char *caption, std::string image,
                          Json platforms, const char *at) {
        return Json{{"draft_id", draft}, {"version", version}, {"status", status}, {"can_approve", true}, {"read_only", false},
                    {"title", title}, {"image_url", std::move(image)}, {"caption", caption}, {"platforms", std::move(platforms)},
                    {"suggested_at", at}, {"detail_url", queue(draft)}};
    };
    s.pages.setPost(kSocialFirstMessage + 2,
                    post(12, 3, "pending", "Winter catalogue is out",
                         "Our winter catalogue is here: 40 new fittings, lighter frames and shorter delivery times. "
                         "Ask your contact for the printed copy.",
                         picture("winter-catalogue.png"), Json::array({"instagram", "facebook"}), "2026-12-18 09:00"));
    s.pages.setPost(kSocialFirstMessage + 3,
                    post(13, 1, "pending", "Factory open day", "Visit the Nagoya plant on 20 January: tours every hour from 10:00.",
                         picture("open-day.png"), Json::array({"facebook"}), "2026-12-19 12:00"));
    Json approved = post(14, 2, "approved", "Holiday hours", "We close from 29 December to 3 January. Orders placed meanwhile ship on 5 January.",
                         std::string(), Json::array({"instagram", "x"}), "2026-12-22 08:30");
    s.pages.setPost(kSocialFirstMessage + 4, approved);
    Json published = post(11, 4, "published", "New colours for the frame series", "Three new colours, same delivery times.",
                          picture("frame-colours.png"), Json::array({"instagram"}), "2026-12-12 10:00");
    published["read_only"] = true;
    s.pages.setPost(kSocialFirstMessage + 5, published);
    // Written out in full instead of through the picture helper, so that the host is not the
    // base's.
    s.pages.setPost(kSocialFirstMessage + 6,
                    post(15, 1, "pending", "Picture from elsewhere", "This draft's picture lies on another server, so it is not shown.",
                         "https://cdn.example.com/social/other.png", Json::array({"instagram"}), "2026-12-20 09:00"));
}

} // namespace

Json DemoSocial::conversation() {
    return Json{{"id", kSocialId}, {"type", "dm"}, {"name", "Back office"}, {"last_message_at", socialTime(600)}, {"unread_count", 0}};
}

void DemoSocial::setRevaveBase(const QString &base) {
    socialDemo().base = base;
    socialDemo().pages.setBase(base);
}

// Builds the list afresh on each call: a question, an answer with links and five posts, 60 seconds
// apart from 11:01:00 to 11:07:00.
Json DemoSocial::messages(qint64 me) {
    seedPosts();
    const qint64 c = kSocialId, bot = 91;
    // Drawing-list links name the back office's host over https: the client
    // never opens them as they stand, only through a ticket.
    const std::string host = QUrl(socialDemo().base).host().toStdString();
    // QUrl::host() leaves out scheme and port, so the link names the bare host even when the base
    // has a port.
    const std::string bom = "https://" + host + "/api/ai/drawing_bom.php?id=3f2a9c0e5b7d41e8a6c2d9f0b1e4a7c3";
    Json out = Json::array();
    int t = 0;
    // The returned reference points into the array and holds until the next add, which may move
    // the elements.
    const auto add = [&](qint64 id, qint64 sender, std::string body) -> Json & {
        t += 60;
        out.push_back(Json{{"id", id}, {"conversation_id", c}, {"sender_id", sender}, {"sender_name", sender == me ? "Me" : "Assistant"},
                           {"is_mine", sender == me}, {"body", std::move(body)}, {"created_at", socialTime(t)}});
        return out.back();
    };
    add(kSocialFirstMessage, me, "Where is the bill of materials for the KX-200 frame?");
    add(kSocialFirstMessage + 1, bot,
        "The drawing list is ready. [Open the KX-200 list in Plandra](" + bom + "&action=plandra) or make it a case: " +
            "https://" + host + "/system/api/ai/drawing_bom.php?id=3F2A9C0E5B7D41E8A6C2D9F0B1E4A7C3&action=case");
    // Ids 934102 to 934106 must match those used in seedPosts, since the id is the key to the
    // post.
    for (qint64 id = kSocialFirstMessage + 2; id <= kSocialFirstMessage + 6; ++id) {
        Json &m = add(id, bot, "A post waits for the social-media desk.");
        m["social_post"] = socialDemo().pages.post(id);
    }
    return out;
}

std::optional<testing_support::FakeResponse> DemoSocial::serveChat(const testing_support::RecordedRequest &request, qint64 me,
                                                                    bool signedIn) {
    if (!signedIn || request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat/api")) return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    if (action != u"open_conversation" && action != u"load_older_messages") return std::nullopt;
    // A missing or non-numeric id converts to 0, which does not match.
    if (request.formValue(QStringLiteral("conversation_id")).toLongLong() != kSocialId) return std::nullopt;
    // Opening already returns the whole thread, so a request for older messages gets an empty
    // list.
    const Json all = action == u"load_older_messages" ? Json::array() : messages(me);
    return testing_support::FakeResponse::json(Json{{"ok", true}, {"conversation", conversation()}, {"messages", all}, {"has_more_history", false}});
}

std::optional<testing_support::FakeResponse> DemoSocial::serveRevave(const testing_support::RecordedRequest &request) {
    const QLatin1String pictures("/uploads/social/");
    if (request.method == u"GET" && request.path.startsWith(pictures)) {
        const QString name = request.path.mid(pictures.size());
        // winter-catalogue.png comes out blue, open-day.png green and other names pink; the
        // picture is drawn, so no file has to exist.
        const QColor colour = name.startsWith(u"winter") ? QColor(0x2563EB) : name.startsWith(u"open") ? QColor(0x16A34A) : QColor(0xDB2777);
        testing_support::FakeResponse r;
        r.body = socialPicture(colour);
        r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("image/png"));
        return r;
    }
    // The back office may be asked before the chat side has built any messages, so the posts are
    // seeded here too.
    seedPosts();
    auto answer = socialDemo().pages.answer(request);
    if (answer && request.path == u"/api/mobile/v1/browser_ticket.php")
        std::fprintf(stderr, "zelto_devserver: browser ticket for %s\n", qPrintable(socialDemo().pages.ticketTargets.last()));
    return answer;
}

// Does nothing when no conversation list is found in the workspace; calling it twice lists the
// conversation twice.
void DemoSocial::addTo(Json &workspace) {
    if (Json *list = bootstrapConversations(workspace)) list->push_back(conversation());
}

} // namespace devserver
