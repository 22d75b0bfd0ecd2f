// The document viewer in its states (download progress, a PDF, a picture,
// the no-preview and CAD messages, a failed download) and the case screen's
// own tabs (board, basic information with the quote block, products with
// their files, quote amounts), in English, from files and data made here.

#include "tools/screenshots/shots.h"

#include "zelto/api/document_cache.h"
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/document_viewer_views.h"
#include "zelto/screens/ziziza/case_tabs.h"
#include "testing/pdf_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>

namespace shots {

namespace {

using namespace zelto;

// Puts `bytes` in the cache as the complete copy of `address`, so the viewer opens it at once.
qint64 cacheDocument(const QString &address, const QString &name, const QByteArray &bytes) {
    // The path is asked for with both the address and the name, so a caller has to give the
    // viewer's input the same pair that it cached here. With another name or address the viewer
    // would not be pointed at this copy.
    const QString path = DocumentCache::cacheFile(address, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    // The callers pass this size on in the viewer's input, so the announced size and the bytes
    // handed in agree. For the small DXF below that is 16 bytes.
    return bytes.size();
}

// Paints a 1600 x 1000 picture in memory and returns it as JPEG bytes. The pale lines, 50 px
// apart, make scaling visible: 32 vertical ones at x = 0 to 1550 and 20 horizontal ones at y = 0
// to 950.
QByteArray shotPicture() {
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(0x1E, 0x3A, 0x8A));
    QPainter painter(&image);
    painter.setPen(QColor(0x93, 0xC5, 0xFD));
    for (int x = 0; x < image.width(); x += 50) painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 50) painter.drawLine(0, y, image.width(), y);
    // Painting ends before the image is encoded, so nothing still holds the image as a paint
    // device when save reads it.
    painter.end();
    QByteArray bytes;
    // QBuffer writes straight into `bytes`, so the array is complete once save returns, without a
    // close.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Builds a new viewer for each window size, waits until `ready` accepts it and takes the picture.
// Nothing carries over from one size to the next except the document cache. `settle` adds a short
// pause for states that come to rest; the progress picture turns it off.
void shootViewer(Shooter &shots, DocumentViewerScreen::Input input, const QString &name,
                 const std::function<bool(DocumentViewerScreen *)> &ready, bool settle = true) {
    for (const Size &size : kSizes) {
        auto viewer = std::make_unique<DocumentViewerScreen>(input);
        viewer->resize(size.width, size.height);
        viewer->show();
        // A timeout is reported, but the picture is still taken, so it shows the state in which
        // the viewer got stuck.
        if (!pumpUntil([&] { return ready(viewer.get()); }, 10s)) shots.fail(QStringLiteral("%1 did not settle").arg(name));
        // The condition is never true, so this is a plain wait of 300 ms during which events still
        // run.
        if (settle) pumpUntil([] { return false; }, 300ms);
        shots.shoot(viewer.get(), size, name);
    }
}

// Three products with less and less filled in: P1 has every field used here, P2 has no due date or
// link, and P3 has neither state nor quantity. The ids 11 and 12 are the keys under which
// shootCaseTabs adds files and a file error.
Json shotCaseData() {
    return Json::parse(R"({"products": [
        {"id": 11, "product_no": "P1", "title": "Steel frame, welded", "state_label": "Cutting", "state_color": "#2563EB",
         "qty": "4", "due": "2026-12-20", "file_count": 3, "web_url": "https://office.example/p/11"},
        {"id": 12, "product_no": "P2", "title": "Cover panel", "state_label": "Waiting", "state_color": "#D97706",
         "qty": "8", "file_count": 2},
        {"id": 13, "product_no": "P3", "title": "Bolts", "file_count": 0}]})");
}

void shootCaseTabs(Shooter &shots) {
    CaseTabsInput in;
    in.caseData = shotCaseData();
    in.listRow = Json::parse(R"({"state_label": "In production", "state_color": "#16A34A", "state_icon": "fa-industry",
                                 "section_label": "Factory", "section_color": "#7C3AED", "due": "2026-12-20",
                                 "overdue": true, "responsible": "Aiko Tanaka"})");
    in.ticket = Json::parse(R"({"description": "Two frames for the loading dock, galvanised.\nDelivery by truck.",
        "comments": [{"author": "Ren", "created_at": "2026-12-09 17:00", "body": "Material ordered."},
                     {"author": "Aiko", "created_at": "2026-12-10 09:12", "body": "Drawing rev. B attached."}],
        "sections": [{"key": "basic", "rows": [{"key": "client", "value": "Hoshino Logistics"}, {"key": "due_date", "value": "2026-12-20"}]},
                     {"key": "delivery", "rows": [{"key": "address", "value": "3-1 Minato, Osaka"}]}]})");
    in.quoteRow = Json::parse(R"({"status_label": "Sent", "status_color": "#2563EB", "blocked": "Waiting for the client's drawing",
        "client_no": "C-102", "client": "Hoshino Logistics", "end_user": "Port of Osaka", "responsible": "Aiko Tanaka",
        "due": "2026-12-20", "created": "2026-12-01", "amount": "¥1,240,000", "margin": "¥310,000", "margin_rate": "25%",
        "margin_color": "#16A34A", "unit": "¥310,000", "qty": "4", "subtotal": "¥1,240,000"})");
    // The key is the product id from shotCaseData, and the three entries match the file_count of 3
    // given there for product 11.
    in.files.insert(11, {{0, "frame-rev-b.pdf", "pdf", "application/pdf", 245760, "pdf", {}},
                         {1, "site-photo.jpg", "jpg", "image/jpeg", 1887436, "image", {}},
                         {2, "frame.dxf", "dxf", "", 52000, "file", {}}});
    // Product 12 announces two files but gets an error in place of a list, so the products tab has
    // a failed load to show next to a loaded one. Product 13 has neither entry.
    in.fileErrors.insert(12, QStringLiteral("No connection to the server."));
    // The builders are stored, not run, because each size needs its own page. They hold `in` by
    // reference, so it must stay alive and filled until the loops below are done.
    const std::pair<const char *, std::function<QWidget *()>> tabs[] = {
        {"case-tab-board", [&] { return CaseTabs::board(in); }},
        {"case-tab-basic", [&] { return CaseTabs::basic(in); }},
        {"case-tab-spec", [&] { return CaseTabs::spec(in); }},
        {"case-tab-money", [&] { return CaseTabs::quoteMoney(in); }},
    };
    for (const auto &[name, build] : tabs)
        for (const Size &size : kSizes) {
            // The builder returns a bare pointer; the unique_ptr takes it over and deletes the
            // page before the next size is built.
            std::unique_ptr<QWidget> page(build());
            // The selectors reach the scroll area, its viewport and the content widget inside the
            // viewport, which would otherwise each keep their own background.
            page->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #F1F5F9; }"));
            page->resize(size.width, size.height);
            page->show();
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(page.get(), size, QLatin1String(name));
        }
}

} // namespace

void shootDocumentViewer(Shooter &shots) {
    zelto::loadIconFonts();
    // The digit added to this base keeps the documents apart in the cache. Addresses 1 to 4 are
    // cached before their viewer opens; 5 is left out of the cache on purpose.
    const QString base = QStringLiteral("http://127.0.0.1:9/shots/file.php?att=");
    // Progress: a server that takes the request and never answers.
    QTcpServer silent;
    // No port is given, so the system picks a free one and serverPort() reports it. The server
    // lives to the end of this function, which keeps the connection open while the picture is
    // taken.
    silent.listen(QHostAddress::LocalHost);
    // The condition holds at once and settling is off, because a download that never ends has no
    // finished state to wait for.
    shootViewer(shots, {QStringLiteral("http://127.0.0.1:%1/shots/slow.pdf").arg(silent.serverPort()), QStringLiteral("frame-rev-b.pdf"), {}, {}, 245760, {}},
                QStringLiteral("document-viewer-progress"), [](DocumentViewerScreen *) { return true; }, false);
    const QByteArray pdf = testing_support::makePdf(4);
    const qint64 pdfSize = cacheDocument(base + u'1', QStringLiteral("frame-rev-b.pdf"), pdf);
    shootViewer(shots, {base + u'1', QStringLiteral("frame-rev-b.pdf"), QStringLiteral("pdf"), {}, pdfSize, QStringLiteral("pdf")},
                QStringLiteral("document-viewer-pdf"), [](DocumentViewerScreen *v) { return v->file().has_value(); });
    const qint64 jpgSize = cacheDocument(base + u'2', QStringLiteral("site-photo.jpg"), shotPicture());
    shootViewer(shots, {base + u'2', QStringLiteral("site-photo.jpg"), QStringLiteral("jpg"), {}, jpgSize, QStringLiteral("image")},
                QStringLiteral("document-viewer-picture"), [](DocumentViewerScreen *v) {
                    // Having the file is not enough for a picture, as decoding goes on after that.
                    // The wait ends once the image widget exists and has left its Decoding state.
                    auto *image = v->findChild<ZoomableImage *>();
                    return image && image->state() != ZoomableImage::State::Decoding;
                });
    // A DXF file with a section start and an end marker only. The input's type fields stay empty,
    // so the file name is the only hint about the format that the input carries.
    const qint64 dxfSize = cacheDocument(base + u'3', QStringLiteral("frame.dxf"), QByteArray("0\nSECTION\n0\nEOF\n"));
    shootViewer(shots, {base + u'3', QStringLiteral("frame.dxf"), {}, {}, dxfSize, {}}, QStringLiteral("document-viewer-cad"),
                [](DocumentViewerScreen *v) { return v->file().has_value(); });
    // Just the four-byte signature that opens a ZIP entry, with no entry behind it; the picture is
    // of the message, not of the content.
    const qint64 zipSize = cacheDocument(base + u'4', QStringLiteral("photos.zip"), QByteArray("PK\x03\x04", 4));
    shootViewer(shots, {base + u'4', QStringLiteral("photos.zip"), {}, {}, zipSize, {}}, QStringLiteral("document-viewer-no-preview"),
                [](DocumentViewerScreen *v) { return v->file().has_value(); });
    // Nothing listens on port 9: the connection failure with the resume hint.
    shootViewer(shots, {base + u'5', QStringLiteral("quote-2001.pdf"), {}, {}, 0, {}}, QStringLiteral("document-viewer-failed"),
                [](DocumentViewerScreen *v) { return v->error().has_value(); });
    shootCaseTabs(shots);
}

} // namespace shots
