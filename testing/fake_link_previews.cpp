#include "testing/fake_link_previews.h"

namespace testing_support {

QString fakeLinkAddress(const QString &kind) { return QStringLiteral("https://links.zelto.test/") + kind; }

FakeResponse fakeLinkPreview(const RecordedRequest &request) {
    const QString url = request.formValue(QStringLiteral("url")).trimmed();
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_url"}}, 400);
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
        preview = {{"url", u}, {"image_url", "https://images.zelto.test/orchard.png"}, {"site_name", "links.zelto.test"}};
    } else if (kind == u"audio") {
        preview = {{"url", u},
                   {"title", "Morning briefing (audio)"},
                   {"site_name", "links.zelto.test"},
                   {"media", {{"kind", "audio"}, {"provider", "file"}, {"play_url", "https://links.zelto.test/media/briefing.m4a"},
                              {"open_url", u}, {"duration_ms", 93000}}}};
    } else if (kind == u"moved") {
        preview["url"] = "https://www.zelto.test/articles/orchard";
        preview["title"] = "Moved: orchard planning";
    } else if (kind == u"fails") {
        return FakeResponse::json(Json{{"ok", false}, {"error", "preview_failed"}}, 500);
    } else if (kind == u"slow") {
        delay = kSlowLinkPreview;
    }
    FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"preview", preview}});
    r.delay = delay;
    return r;
}

} // namespace testing_support
