/*
 * Checks how image, file, poster and link blocks are laid out and what their taps do. A layout()
 * call turns a JSON block into a RichLook, whose ids, texts and taps are inspected without
 * building a block widget. To test an action, tapRoute() runs a tap against a page in a real
 * Navigator and reports the route that came up. Addresses handed to the system end up in the fake
 * launcher's `calls`, and refusals show as a toast, so a test looks at one of these three places.
 * The launcher and toast keep earlier results, hence the resets between steps.
 */
#include "zelto/widgets/rich_blocks/media_blocks.h"

#include "zelto/screens/details/detail_screens.h"
#include "zelto/widgets/rich_blocks/rich_blocks.h"
#include "zelto/widgets/rich_blocks/rich_open.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "testing/fake_launcher.h"
#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

namespace zelto::rich::test {
namespace {

// Holds the surroundings a tap needs: a navigator with one base page, a toast host and a launcher
// that records. tapRoute() goes back to the base page first, so several taps can follow one
// another in a test.
class RichMediaTest : public RichFixture {
protected:
    // The base page makes the depth 1, which tapRoute() takes as "nothing pushed"; without it the
    // first page opened by a tap would go unnoticed.
    void SetUp() override {
        RichFixture::SetUp();
        nav.resize(800, 600);
        page = new QWidget;
        framework::detach(nav.push(page));
    }
    // Runs the tap `id` of `look` and returns the route then shown ("" when none was pushed).
    QString tapRoute(const RichLook &look, const QString &id) {
        while (nav.depth() > 1) nav.pop();
        // Lets the pops settle before the next tap, so that leftovers of the previous page do not
        // mix with its result.
        testing_support::pumpEvents();
        const RichTap *t = look.tap(id);
        // A missing tap and a tap without an action both give this marker. It differs from the
        // empty string, which means the action ran but no named route came up.
        if (!t || !t->run) return QStringLiteral("<no action>");
        t->run(page);
        testing_support::pumpEvents();
        return nav.depth() > 1 ? nav.currentRouteName() : QString();
    }
    // Null when the current page is of another type, so the result is good only right after a tap
    // that opened the viewer.
    AttachmentViewerScreen *viewer() const { return dynamic_cast<AttachmentViewerScreen *>(nav.currentPage()); }
    QString shownToast() const { return host.isShowing() ? host.currentText() : QString(); }

    testing_support::FakeLauncher launcher;
    QWidget window;
    // Must stay below `window`: members are constructed in order of declaration and destroyed in
    // reverse, so the window outlives the host that points to it.
    framework::ToastHost host{&window};
    framework::Navigator nav;
    QWidget *page = nullptr;
};

TEST_F(RichMediaTest, ImageBlockPictureCaptionAndPlaceholder) {
    const RichLook none = RichImageBlock::layout(context(400), Json{{"caption", "Front"}});
    EXPECT_TRUE(none.has(QStringLiteral("rich-broken")));
    EXPECT_EQ(none.tap(QStringLiteral("rich-image")), nullptr);
    EXPECT_TRUE(none.texts.contains(QStringLiteral("Front")));
    // The placeholder is 120 high, followed by a gap of 6 and the caption, which is the last
    // piece.
    EXPECT_DOUBLE_EQ(none.height, 120 + 6 + none.pieces.back().rect.height());

    // The blank `alt` is passed over and the caption names the file, with the extension taken from
    // the address: "Front view" and p.png give "Front view.png". The title is shown but does not
    // name it.
    const RichLook pic = RichImageBlock::layout(context(400), Json{{"url", "https://h.test/p.png"}, {"alt", "  "}, {"caption", "Front view"}, {"title", "Plan"}});
    EXPECT_FALSE(pic.has(QStringLiteral("rich-broken")));
    EXPECT_EQ(pic.texts.first(), QStringLiteral("Plan"));
    EXPECT_EQ(tapRoute(pic, QStringLiteral("rich-image")), QStringLiteral("attachment"));
    // Stops the test here, since the next lines dereference the viewer.
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->fileName(), QStringLiteral("Front view.png"));
    EXPECT_EQ(viewer()->mime(), QStringLiteral("image/png"));
    // The height does not grow in proportion to the width: ten times the width gives 340 instead
    // of 80, or 4.25 times the height.
    EXPECT_EQ(RichImageBlock::boxHeight(100), 80);
    EXPECT_EQ(RichImageBlock::boxHeight(1000), 340);
}

TEST_F(RichMediaTest, FileBlockFormsAndButtons) {
    const Json plain = {{"url", "https://h.test/files/report.final.PDF"}, {"size_bytes", 2048.4}};
    // The palette decides between card and dark box, but a preview picture comes before both: the
    // third check uses the dark palette and still expects Preview.
    EXPECT_EQ(RichFileBlock::formOf(plain, RichPalette::light()), RichFileBlock::Form::FileCard);
    EXPECT_EQ(RichFileBlock::formOf(plain, RichPalette::dark()), RichFileBlock::Form::DarkBox);
    EXPECT_EQ(RichFileBlock::formOf(Json{{"preview_url", "https://h.test/p.png"}}, RichPalette::dark()), RichFileBlock::Form::Preview);
    // The part after the last dot counts, so "report.final.PDF" gives PDF. Without an extension
    // the separator goes too, and a size of 0 adds no text, which leaves "README" with an empty
    // line.
    EXPECT_EQ(RichFileBlock::detailLine(QStringLiteral("report.final.PDF"), 2048), QStringLiteral("PDF · ") + bytesLabel(2048));
    EXPECT_EQ(RichFileBlock::detailLine(QStringLiteral("README"), 0), QString());
    EXPECT_EQ(RichFileBlock::detailLine(QStringLiteral("README"), 10), bytesLabel(10));

    const RichLook light = RichFileBlock::layout(context(400), plain);
    EXPECT_TRUE(light.has(QStringLiteral("attachment-card")));
    const RichLook dark = RichFileBlock::layout(context(400, RichPalette::dark()), plain);
    EXPECT_TRUE(dark.has(QStringLiteral("rich-file-dark")));
    EXPECT_TRUE(dark.texts.contains(QStringLiteral("report.final.PDF")));
    EXPECT_TRUE(dark.texts.contains(QStringLiteral("PDF · ") + bytesLabel(2048)));
    const RichLook preview = RichFileBlock::layout(context(400), Json{{"url", "https://h.test/a.zip"}, {"preview_url", "https://h.test/p.png"}});
    EXPECT_TRUE(preview.has(QStringLiteral("rich-file-card")));
    // The three forms look different but must offer the same Open and Download taps, both with an
    // action.
    for (const RichLook *look : {&light, &dark, &preview}) {
        ASSERT_NE(look->tap(QStringLiteral("rich-file-open")), nullptr);
        EXPECT_TRUE(look->tap(QStringLiteral("rich-file-open"))->run);
        EXPECT_TRUE(look->tap(QStringLiteral("rich-file-download"))->run);
    }
    EXPECT_EQ(tapRoute(dark, QStringLiteral("rich-file-open")), QStringLiteral("attachment"));
    EXPECT_EQ(viewer()->fileName(), QStringLiteral("report.final.PDF"));
    // The preview picture opens in the viewer under the file's name, whereas Open on the same zip
    // leads to the fallback page.
    EXPECT_EQ(tapRoute(preview, QStringLiteral("rich-file-preview")), QStringLiteral("attachment"));
    EXPECT_EQ(viewer()->fileName(), QStringLiteral("a.zip"));
    EXPECT_EQ(tapRoute(preview, QStringLiteral("rich-file-open")), QString());  // the fallback page: an unnamed route
    // An empty route would also come from a tap that pushed nothing, so the type of the page is
    // what proves that the fallback opened.
    EXPECT_NE(dynamic_cast<RichFileFallbackScreen *>(nav.currentPage()), nullptr);

    // A download address only: Open has no action, Download does, the file card does not react.
    const Json downloadOnly = {{"download_url", "https://h.test/d.bin"}, {"name", "d.bin"}};
    const RichLook d = RichFileBlock::layout(context(400), downloadOnly);
    // The Open tap is still in the look, with an empty `run`, while the card below has no tap at
    // all. Code that runs a tap has to test for both.
    EXPECT_FALSE(d.tap(QStringLiteral("rich-file-open"))->run);
    EXPECT_TRUE(d.tap(QStringLiteral("rich-file-download"))->run);
    EXPECT_EQ(d.tap(QStringLiteral("attachment-card")), nullptr);
    // Without a name the last path segment names the file.
    const RichLook unnamed = RichFileBlock::layout(context(400, RichPalette::dark()), Json{{"url", "https://h.test/x/q.csv?sig=1"}});
    // The query "?sig=1" is not part of the name.
    EXPECT_TRUE(unnamed.texts.contains(QStringLiteral("q.csv")));
}

TEST_F(RichMediaTest, PosterOpensTheViewerTheModelOrTheLink) {
    // The model is recognised in spite of the upper-case extension and the query after it. The
    // poster then opens the GLB route, while the separate viewer button sends the full address,
    // query included, to the launcher.
    const Json glb = {{"url", "https://h.test/m/Engine.GLB?v=2"}, {"poster_url", "https://h.test/p.png"}};
    const RichLook model = RichPosterCard::layout(context(400), glb, true);
    EXPECT_TRUE(model.has(QStringLiteral("rich-model3d")));
    EXPECT_TRUE(model.texts.contains(QStringLiteral("3D")));
    EXPECT_EQ(tapRoute(model, QStringLiteral("rich-poster")), QStringLiteral("attachment_glb"));
    launcher.calls.clear();
    EXPECT_EQ(tapRoute(model, QStringLiteral("rich-3d-viewer")), QString());
    testing_support::pumpEvents();
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open https://h.test/m/Engine.GLB?v=2")});

    const Json page3d = {{"url", "https://h.test/viewer/7"}, {"poster_url", "https://h.test/p.png"}};
    EXPECT_EQ(tapRoute(RichPosterCard::layout(context(400), page3d, true), QStringLiteral("rich-poster")), QStringLiteral("attachment"));
    // With no .glb in the address the tap shows the poster picture instead, under a fixed base
    // name with the poster's extension; neither "7" nor "viewer" is used.
    EXPECT_EQ(viewer()->fileName(), QStringLiteral("model3d.png"));

    const Json stream = {{"url", "https://h.test/live/stream"}, {"caption", "Demo"}};
    const RichLook video = RichPosterCard::layout(context(400), stream, false);
    EXPECT_TRUE(video.texts.contains(QStringLiteral("Demo")));
    EXPECT_EQ(tapRoute(video, QStringLiteral("rich-video-play")), QStringLiteral("attachment"));
    // The last path segment has no extension, so .mp4 is added. The caption is shown but does not
    // name the file.
    EXPECT_EQ(viewer()->fileName(), QStringLiteral("stream.mp4"));
    EXPECT_EQ(viewer()->mime(), QStringLiteral("video/mp4"));

    const RichLook empty = RichPosterCard::layout(context(400), Json::object(), false);
    EXPECT_EQ(tapRoute(empty, QStringLiteral("rich-poster")), QStringLiteral("<no action>"));
    EXPECT_EQ(tapRoute(empty, QStringLiteral("rich-video-play")), QStringLiteral("<no action>"));

    // A model or video address that names a file of this machine is refused.
    host.hideCurrent();
    EXPECT_EQ(tapRoute(RichPosterCard::layout(context(400), Json{{"url", "file:///tmp/m.glb"}}, true), QStringLiteral("rich-poster")), QString());
    // The toast is needed as evidence, because the empty route alone would not tell a refusal from
    // an action that did nothing.
    EXPECT_EQ(shownToast(), QStringLiteral("Could not open the link."));
    launcher.calls.clear();
    // The returned route is ignored here; what counts is that the launcher records no call.
    tapRoute(RichPosterCard::layout(context(400), Json{{"url", "file:///tmp/page"}}, true), QStringLiteral("rich-3d-viewer"));
    testing_support::pumpEvents();
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_F(RichMediaTest, LinkBlockTitleHostAndTap) {
    // Rows hold address, title and expected host. A mail address has no host, and an address that
    // cannot be parsed is shown as it stands.
    const std::tuple<const char *, const char *, const char *> hosts[] = {
        {"https://docs.example.test/a?b", "", "docs.example.test"},
        {"mailto:aiko@zelto.test", "", ""},
        {"http://[::1", "", "http://[::1"},
        {"https://x.test", "Title", "x.test"},
    };
    for (const auto &[url, title, host] : hosts) {
        SCOPED_TRACE(url);
        EXPECT_EQ(RichLinkBlock::hostOf(QString::fromLatin1(url)), QString::fromLatin1(host));
        const RichLook look = RichLinkBlock::layout(context(400), Json{{"url", url}, {"title", title}});
        // The title comes first and the host stands in when it is empty. The mail row has neither,
        // so nothing is checked for its text.
        const QString shownTitle = *title ? QString::fromLatin1(title) : QString::fromLatin1(host);
        if (!shownTitle.isEmpty()) {
            EXPECT_TRUE(look.texts.contains(shownTitle));
        }
    }
    const RichLook link = RichLinkBlock::layout(context(400), Json{{"url", "https://x.test/a"}, {"description", "About"}});
    launcher.calls.clear();
    link.tap(QStringLiteral("rich-link"))->run(page);
    testing_support::pumpEvents();
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open https://x.test/a")});
    // Without an address the tap remains but has no action.
    EXPECT_FALSE(RichLinkBlock::layout(context(400), Json::object()).tap(QStringLiteral("rich-link"))->run);
}

} // namespace
} // namespace zelto::rich::test
