// The document preview in each of its forms (a rendered PDF, an archive's
// listing, an e-mail, source and text files) and its failures (blocked, no
// preview, an error, still loading), and the 3D model screen, at both sizes.

#include "tools/screenshots/shots.h"

#include "testing/fake_previews.h"
#include "testing/fake_server.h"
#include "testing/pdf_fixtures.h"
#include "tools/devserver/demo_models.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "zelto/screens/details/doc_preview.h"
#include "zelto/screens/details/glb_viewer.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/pdf_document_view.h"

namespace shots {

// A local server plays both the file host and the preview service. The answers are registered
// first, then each row of the table is opened in a new window and shot, and the 3D model screen
// comes last for each size. A screen that does not come up is reported, but the run goes on.
void shootDocPreview(Shooter &shots) {
    using namespace std::chrono_literals;
    using testing_support::FakeResponse;
    using testing_support::Previews;
    using zelto::Json;
    zelto::loadIconFonts();
    testing_support::FakeServer server;
    if (!server.start()) return shots.fail(QStringLiteral("the preview server did not start"));
    // The paths are registered with a leading slash, while the addresses below append "f/"
    // directly, so this base has to end in a slash.
    const QString base = server.baseUrl().toString();
    Previews previews;
    // An answer is registered under the file's path and the kind of preview asked for. The
    // spreadsheet is answered with a PDF of three pages, so its row in the table has the kind pdf.
    previews.add(QStringLiteral("/f/budget-2026.xlsx"), QStringLiteral("pdf"),
                 FakeResponse::text(testing_support::makePdf(3, QSizeF(595, 842), true), 200, "application/pdf"));
    const Json entries = Json::array({Json{{"path", "plans/"}, {"dir", true}}, Json{{"path", "plans/floor-1.docx"}, {"size", 48200}},
                                      Json{{"path", "plans/notes.txt"}, {"size", 812}}, Json{{"path", "models/part.glb"}, {"size", 220000}},
                                      Json{{"path", "photos/site.png"}, {"size", 345000}}, Json{{"path", "readme.md"}, {"size", 240}}});
    previews.add(QStringLiteral("/f/drawings.zip"), QStringLiteral("list"), Previews::listing(entries, true));
    previews.add(QStringLiteral("/f/backup.rar"), QStringLiteral("list"), Previews::listing(entries, false, false, QStringLiteral("rar")));
    previews.add(QStringLiteral("/f/offer.eml"), QStringLiteral("email"),
                 FakeResponse::json(Json{{"from", "Bruno Costa <bruno@example.com>"}, {"to", "Aiko Tanaka <aiko@example.com>"},
                                         {"date", "2026-12-16 17:42"}, {"subject", "Revised offer for the Osaka line"},
                                         {"body", "Hello Aiko,\n\nplease find the revised offer attached.\n\nBest regards,\nBruno"},
                                         {"attachments", Json::array({Json{{"name", "offer-rev2.pdf"}, {"size", 182044}}})}}));
    previews.add(QStringLiteral("/f/totals.py"), QStringLiteral("text"),
                 FakeResponse::text("import csv\n\n\"\"\"Totals.\"\"\"\ndef total(path, column='amount'):\n    # Sum one column.\n"
                                    "    with open(path) as f:\n        return sum(float(r[column]) for r in csv.DictReader(f))\n\n"
                                    "print(total('orders.csv'), 0x1F, 3.14)\n"));
    previews.add(QStringLiteral("/f/landing.html"), QStringLiteral("text"),
                 FakeResponse::text("<!-- landing -->\n<html lang=\"en\">\n  <a href=\"/quote\" target=_blank>Quote</a><br/>\n</html>\n"));
    previews.add(QStringLiteral("/f/station.log"), QStringLiteral("text"),
                 FakeResponse::text("08:00:01 INFO starting\n08:03:40 WARN printer low on paper\n08:15:12 ERROR conveyor stopped\n"));
    // This file gets a verdict instead of a preview. Its row still asks for a pdf, and the verdict
    // is what leads to the blocked form.
    previews.flag(QStringLiteral("/f/macros.docm"), Json{{"status", "danger"}, {"reasons", Json::array({Json{{"code", "macro"}}})}});
    previews.add(QStringLiteral("/f/scan.tif"), QStringLiteral("pdf"), Previews::unavailable());
    previews.add(QStringLiteral("/f/broken.docx"), QStringLiteral("pdf"), FakeResponse::text("error", 500));
    FakeResponse slow = FakeResponse::text("late");
    // The delay is one hour, far longer than any wait here, so the screen is still loading when it
    // is shot.
    slow.delay = 3600000ms;
    previews.add(QStringLiteral("/f/slow.txt"), QStringLiteral("text"), slow);
    // The model is served as a plain file, since its viewer loads the file itself and not a
    // preview. Other requests go to the registered previews, and what they do not know gets a 404.
    server.setFallback([&](const testing_support::RecordedRequest &r) {
        if (r.path == u"/f/part.glb") return FakeResponse::text(*devserver::demoModel(QStringLiteral("plain.glb")), 200, "model/gltf-binary");
        return previews.answer(r).value_or(FakeResponse::text("not found", 404));
    });

    // Any phase other than loading counts as settled, because the failure forms are wanted
    // pictures too.
    const auto settled = [](zelto::DocPreviewScreen *s) { return s->phase() != zelto::DocPreviewScreen::Phase::loading; };
    // The kind must match the one the screen turns into a preview request: both archives use zip
    // and are answered by a "list" entry. waits is false only for the slow file, which would
    // otherwise use up the 15 s and be reported.
    const struct {
        const char *name, *file, *kind;
        bool waits;
    } list[] = {
        {"doc-preview-pdf", "budget-2026.xlsx", "pdf", true}, {"doc-preview-zip", "drawings.zip", "zip", true},
        {"doc-preview-zip-locked", "backup.rar", "zip", true}, {"doc-preview-email", "offer.eml", "email", true},
        {"doc-preview-code", "totals.py", "text", true},      {"doc-preview-markup", "landing.html", "text", true},
        {"doc-preview-text", "station.log", "text", true},    {"doc-preview-blocked", "macros.docm", "pdf", true},
        {"doc-preview-unavailable", "scan.tif", "pdf", true}, {"doc-preview-failed", "broken.docx", "pdf", true},
        {"doc-preview-loading", "slow.txt", "text", false},
    };
    for (const Size &size : kSizes) {
        for (const auto &s : list) {
            QWidget window;
            framework::Navigator *nav = rootNavigator(window, size);
            // An empty page goes in first, so the preview sits on top of another screen as it does
            // when opened from one.
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            auto *screen = new zelto::DocPreviewScreen(base + QStringLiteral("f/") + QLatin1String(s.file), QLatin1String(s.file),
                                                       QLatin1String(s.kind));
            framework::detach(nav->push(screen, QStringLiteral("attachment_preview")));
            window.show();
            // A timeout is reported without leaving the loop, so the screen is still shot in the
            // state it reached.
            if (s.waits && !pumpUntil([&] { return settled(screen); }, 15s))
                shots.fail(QStringLiteral("%1 did not come up").arg(QLatin1String(s.name)));
            // Only PDF previews have this view. The phase can settle before the pages are drawn,
            // and no pending renders is also true before the first one starts, so at least one
            // finished image is required as well.
            if (auto *pdf = screen->findChild<zelto::PdfDocumentView *>())
                pumpUntil([&] { return pdf->ready() && pdf->cachedImages() > 0 && pdf->rendersPending() == 0; }, 15s);
            pumpUntil([] { return false; }, 150ms);
            shots.shoot(&window, size, QLatin1String(s.name));
        }
        QWidget window;
        framework::Navigator *nav = rootNavigator(window, size);
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        auto *glb = new zelto::GlbViewerScreen(base + QStringLiteral("f/part.glb"), QStringLiteral("part.glb"));
        framework::detach(nav->push(glb, QStringLiteral("attachment_glb")));
        window.show();
        // A model that failed to load also ends this wait, since only the Loading state is tested.
        // The report is for a view that is still loading after 15 s.
        if (!pumpUntil([&] { return glb->view()->state() != orvane_sales_design_tv::Sdtv3dView::State::Loading; }, 15s))
            shots.fail(QStringLiteral("glb-screen did not come up"));
        pumpUntil([] { return false; }, 150ms);
        shots.shoot(&window, size, QStringLiteral("glb-screen"));
    }
}

} // namespace shots
