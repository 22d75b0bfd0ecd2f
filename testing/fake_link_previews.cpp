/*
 * Makes canned link preview replies from the requested address alone, keeping no state between
 * requests. fakeLinkPreview() refuses anything that is not http or https, starts from a plain
 * preview, and lets the last path segment replace it, change it, fail it or delay it.
 * fakeLinkAddress() builds addresses that end in such a segment.
 */
#include "testing/fake_link_previews.h"

namespace testing_support {

QString fakeLinkAddress(const QString &kind) { return QStringLiteral("https://links.zelto.test/") + kind; }

FakeResponse fakeLinkPreview(const RecordedRequest &request) {
    // A missing "url" field reads as empty and so gets the 400 below.
    const QString url = request.formValue(QStringLiteral("url")).trimmed();
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_url"}}, 400);
    // Only the path counts, so a query after "audio" still selects audio. A trailing slash leaves
    // an empty segment, which gets the plain preview.
    const QString kind = QUrl(url).path().section(u'/', -1);
    const std::string u = url.toStdString();
    Json preview = {{"url", u},
                    {"title", "Orchard planning notes"},
                    {"description", "How the team plans the orchard season: pruning, irrigation and the harvest calendar, with the "
                                    "checklists used on site."},
                    {"image_url", "https://images.zelto.test/orchard.png"},
                    {"site_name", "links.zelto.test"}};
    std::chrono::milliseconds delay{0};
    if (kind == u"image-only") {
        // Assigned as a whole, so title and description are absent rather than empty.
        preview = {{"url", u}, {"image_url", "https://images.zelto.test/orchard.png"}, {"site_name", "links.zelto.test"}};
    } else if (kind == u"audio") {
        preview = {{"url", u},
                   {"title", "Morning briefing (audio)"},
                   {"site_name", "links.zelto.test"},
                   {"media", {{"kind", "audio"}, {"provider", "file"}, {"play_url", "https://links.zelto.test/media/briefing.m4a"},
                              {"open_url", u}, {"duration_ms", 93000}}}};
    } else if (kind == u"video") {
        preview = {{"url", u},
                   {"title", "Site walk before the harvest"},
                   {"description", "Ten seconds along the rows."},
                   {"site_name", "links.zelto.test"},
                   {"media", {{"kind", "video"}, {"provider", "file"}, {"play_url", "https://links.zelto.test/media/walk.avi"},
                              {"thumbnail_url", "https://images.zelto.test/orchard.png"}, {"open_url", u}, {"duration_ms", 10000}}}};
    } else if (kind == u"youtube" || kind == u"short") {
        const bool isShort = kind == u"short";
        // No "play_url" here, unlike the audio and video kinds. The lengths are 31 seconds for a
        // short and 12 minutes 34 seconds otherwise.
        preview = {{"url", u},
                   {"title", isShort ? "Pruning in 30 seconds" : "How we plan the orchard season"},
                   {"description", isShort ? "" : "A talk from the growers' meeting."},
                   {"site_name", "YouTube"},
                   {"media", {{"kind", "youtube"}, {"provider", "YouTube"}, {"open_url", u},
                              {"thumbnail_url", "https://images.zelto.test/orchard.png"}, {"is_short", isShort},
                              {"duration_ms", isShort ? 31000 : 754000}}}};
    } else if (kind == u"moved") {
        // Only address and title change; description, image and site name stay those of the plain
        // preview.
        preview["url"] = "https://www.zelto.test/articles/orchard";
        preview["title"] = "Moved: orchard planning";
    } else if (kind == u"fails") {
        return FakeResponse::json(Json{{"ok", false}, {"error", "preview_failed"}}, 500);
    } else if (kind == u"slow") {
        // The preview stays the plain one; only the answer's delay, set at the end, differs.
        delay = kSlowLinkPreview;
    }
    FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"preview", preview}});
    r.delay = delay;
    return r;
}

} // namespace testing_support
