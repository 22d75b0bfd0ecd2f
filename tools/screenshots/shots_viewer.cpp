// The attachment viewer in each of its bodies (a picture, a PDF, a PDF that
// fails the check, a file, a voice note, a drawing's preview, a download under
// way) at both window sizes, and the small views of the detail screens.

#include "tools/screenshots/shots.h"

#include "testing/fake_audio.h"
#include "testing/fake_server.h"
#include "testing/pdf_fixtures.h"
#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/attachment_viewer_state.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/widgets/pdf_document_view.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shots {

namespace {

// Photographs the attachment viewer once per table row at each size in kSizes, then a gallery of
// small detail views. Pictures are painted in memory, encoded as PNG and registered on a fake file
// server, so the routes have to be in place before the first viewer gets its URL. Each table row
// pairs a shot name and file with a predicate that tells when that body is on screen. The loop
// gives each shot a fresh window, pushes the viewer over a home page and pumps events until the
// predicate holds.
QByteArray viewerPng(const QImage &img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    // The buffer writes through a pointer to bytes, which is why bytes is declared first, and
    // save() needs the device to be open for writing.
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Paints a 1600 by 1000 landscape. Later shapes cover earlier ones: where the hills overlap,
// between x 500 and 820, the second one wins.
QByteArray viewerPicture() {
    QImage img(1600, 1000, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x38, 0xBD, 0xF8));
    sky.setColorAt(1, QColor(0xF0, 0xF9, 0xFF));
    QPainter p(&img);
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFA, 0xCC, 0x15));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(1250, 260), 130, 130);
    p.setBrush(QColor(0x16, 0x65, 0x34));
    p.drawPolygon(QPolygon({QPoint(0, 1000), QPoint(420, 520), QPoint(820, 1000)}));
    p.setBrush(QColor(0x15, 0x80, 0x3D));
    p.drawPolygon(QPolygon({QPoint(500, 1000), QPoint(1050, 430), QPoint(1600, 1000)}));
    // Painting ends before the encoding; otherwise the painter would still be active on img while
    // viewerPng reads it.
    p.end();
    return viewerPng(img);
}

// Paints a line drawing centred on its sheet: the 800 by 480 frame starts at (240, 160), which
// leaves 240 on the right and 160 below in 1280 by 800. The dashed axis runs from y 120 to 680, so
// it passes the frame by 40 at both ends.
QByteArray viewerDrawing() {
    QImage img(1280, 800, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x0F, 0x17, 0x2A), 6));
    p.drawRect(240, 160, 800, 480);
    p.drawLine(240, 400, 1040, 400);
    p.drawEllipse(QPoint(640, 400), 120, 120);
    p.setPen(QPen(QColor(0x0A, 0x58, 0xCA), 3, Qt::DashLine));
    p.drawLine(640, 120, 640, 680);
    p.end();
    return viewerPng(img);
}

} // namespace

void shootAttachmentViewer(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    // Both fakes are declared ahead of the windows, so they outlive each viewer made in the loops.
    testing_support::FakeAudio audio;
    testing_support::FakeServer files;
    // No viewer body can load without the server, so the function stops here, and the gallery at
    // the end is skipped too.
    if (!files.start()) return shots.fail(QStringLiteral("the viewer's file server did not start"));
    // Routes are registered as "/f/name" while the viewer URLs are base + "f/" + name, so this
    // relies on base ending in a slash.
    const QString base = files.baseUrl().toString();
    files.on("GET", QStringLiteral("/f/lake.png"), testing_support::FakeResponse::text(viewerPicture(), 200, "image/png"));
    files.on("GET", QStringLiteral("/f/manual.pdf"), testing_support::FakeResponse::text(testing_support::makePdf(4, QSizeF(595, 842), true), 200, "application/pdf"));
    // The request itself succeeds with status 200, so it is the HTML body under a .pdf name that
    // has to bring up the error box.
    files.on("GET", QStringLiteral("/f/broken.pdf"), testing_support::FakeResponse::text("<html>Not found</html>", 200, "text/html"));
    files.on("GET", QStringLiteral("/f/budget-2026.xlsx"), testing_support::FakeResponse::text("sheet", 200, "application/octet-stream"));
    files.on("GET", QStringLiteral("/f/memo.m4a"), testing_support::FakeResponse::text("audio", 200, "audio/mp4"));
    files.on("GET", QStringLiteral("/f/plan-view.png"), testing_support::FakeResponse::text(viewerDrawing(), 200, "image/png"));
    testing_support::FakeResponse slow = testing_support::FakeResponse::text(QByteArray(4 << 20, 'x'), 200, "application/pdf");
    // One hour, far beyond the 15 seconds a shot waits, so the viewer is still downloading when
    // its picture is taken.
    slow.delay = 3600000ms;
    files.on("GET", QStringLiteral("/f/big-report.pdf"), std::move(slow));

    // An empty preview means that the viewer gets none. The file name serves both as the end of
    // the URL and as the name handed to the viewer.
    struct Shot {
        const char *name, *file, *preview;
        std::function<bool(zelto::AttachmentViewerScreen *)> ready;
    };
    // Makes a predicate that looks for a visible descendant by object name. isVisibleTo(v) asks
    // about visibility relative to the viewer, so the result does not depend on the window being
    // on screen.
    const auto shown = [](const char *child) {
        return [child](zelto::AttachmentViewerScreen *v) {
            for (QWidget *w : v->findChildren<QWidget *>(QLatin1String(child)))
                if (w->isVisibleTo(v)) return true;
            return false;
        };
    };
    // No pending renders would also be true before the first one has started, so at least one
    // cached image is required as well.
    const auto pdfReady = [](zelto::AttachmentViewerScreen *v) {
        auto *pdf = v->findChild<zelto::PdfDocumentView *>(QStringLiteral("viewer-pdf"));
        return pdf && pdf->ready() && pdf->cachedImages() > 0 && pdf->rendersPending() == 0;
    };
    const auto pictureReady = [](const char *child) {
        return [child](zelto::AttachmentViewerScreen *v) {
            auto *zoom = v->findChild<zelto::PanZoomImage *>(QLatin1String(child));
            return zoom && zoom->hasPicture();
        };
    };
    // The drawing has a route only for its PNG preview, none for the .dxf, and its predicate
    // therefore looks at the preview.
    const Shot list[] = {
        {"viewer-image", "lake.png", "", pictureReady("viewer-zoom")},
        {"viewer-pdf", "manual.pdf", "", pdfReady},
        {"viewer-pdf-invalid", "broken.pdf", "", shown("error-box")},
        {"viewer-file", "budget-2026.xlsx", "", shown("viewer-file-panel")},
        {"viewer-audio", "memo.m4a", "", shown("local-preview-audio")},
        {"viewer-cad", "plan-view.dxf", "plan-view.png", pictureReady("viewer-cad-preview")},
        {"viewer-downloading", "big-report.pdf", "", shown("viewer-pdf-loading")},
    };
    for (const Size &size : kSizes) {
        for (const Shot &s : list) {
            QWidget window;
            framework::Navigator *nav = rootNavigator(window, size);
            framework::detach(nav->push(new QWidget, QStringLiteral("home")));
            const QString url = base + QStringLiteral("f/") + QLatin1String(s.file);
            // Tests the first character: "" gives a null string, "plan-view.png" gives the full
            // URL.
            const QString preview = *s.preview ? base + QStringLiteral("f/") + QLatin1String(s.preview) : QString();
            auto *viewer = new zelto::AttachmentViewerScreen(url, QLatin1String(s.file), {}, [] {}, preview);
            framework::detach(nav->push(viewer, QStringLiteral("attachment")));
            window.show();
            // A timeout is recorded as a failure, but the shot is still taken and the loop goes
            // on.
            if (!pumpUntil([&] { return s.ready(viewer); }, 15s)) shots.fail(QStringLiteral("%1 did not come up").arg(s.name));
            // The condition never holds, so this simply runs the event loop for 150 ms to let the
            // view settle.
            pumpUntil([] { return false; }, 150ms);
            shots.shoot(&window, size, QLatin1String(s.name));
        }
    }

    // The small views of the detail screens.
    QWidget gallery;
    gallery.setAutoFillBackground(true);
    gallery.setPalette(QPalette(Qt::white));
    // The Size given to shoot() below repeats these numbers; change both together.
    gallery.resize(420, 780);
    auto *column = new QVBoxLayout(&gallery);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *badges = new QHBoxLayout;
    for (const char *p : {"online", "away", "busy", "offline"}) badges->addWidget(new zelto::PresenceBadge(QLatin1String(p)));
    badges->addStretch(1);
    column->addLayout(badges);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    // The two trailing flags are shown one at a time: neither for Message and Call, the first for
    // Muted, the second for leaving the group.
    tiles->addWidget(new zelto::QuickActionTile(0xe116, QStringLiteral("Message"), [] {}));
    tiles->addWidget(new zelto::QuickActionTile(0xe133, QStringLiteral("Call"), [] {}));
    tiles->addWidget(new zelto::QuickActionTile(0xe05a, QStringLiteral("Muted"), [] {}, true));
    tiles->addWidget(new zelto::QuickActionTile(0xe10e, QStringLiteral("Leave the group"), [] {}, false, true));
    column->addLayout(tiles);
    const zelto::Json person = {{"role_labels", {{"en", "Site engineer"}}}, {"department_name", "Works"},
                                {"email", "aiko@orvane.jp"}, {"phone", "+81 (03) 1234-5678"}};
    for (zelto::InfoLine *line : zelto::userInfoLines(person)) column->addWidget(line);
    // The second kind of record: a bot described by agent_about instead of a role, department and
    // contact data.
    const zelto::Json agent = {{"is_bot", true},
                               {"agent_about", {{"desc", {{"en", "Answers questions about quotes and stock."}}},
                                                {"how", {{"en", "Reads the back office and asks before it changes anything."}}},
                                                {"specialty", "Quotes"},
                                                {"domains", zelto::Json::array({"sales", "stock", "deliveries"})}}}};
    for (zelto::InfoLine *line : zelto::userInfoLines(agent)) column->addWidget(line);
    column->addWidget(new zelto::ErrorBox(QStringLiteral("The group name is too long.")));
    column->addStretch(1);
    gallery.show();
    shots.shoot(&gallery, Size{"narrow", 420, 780}, QStringLiteral("detail-views"));
}

} // namespace shots
